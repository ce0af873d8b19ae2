#include "gui/ResizeableAudioProcessorEditor.h"

#include "processor/NumberText.h"

#include <cmath>
#include <limits>

//==============================================================================
void ResizerLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    g.setColour (juce::Colour (0xff555555));
    const auto thickness = (float) juce::jmin (w, h) * 0.075f;

    // Single-precision steps: 0, 0.3, 0.6 and 0.90000004, four strokes.
    for (float i = 0.0f; i < 1.0f; i += 0.3f)
        g.drawLine ((float) w * i, (float) h + 1.0f, (float) w + 1.0f, (float) h * i, thickness);
}

//==============================================================================
juce::PropertiesFile::Options ResizeableAudioProcessorEditor::getDefaultSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quarle";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile::Options ResizeableAudioProcessorEditor::settingsOptions
    = ResizeableAudioProcessorEditor::getDefaultSettingsOptions();

double ResizeableAudioProcessorEditor::getOpeningRatio (double storedRatio) noexcept
{
    // A stored ratio that gives no usable window (for instance 0, which is also what a text that
    // is not a number reads as) would open a zero or negative size with a singular transform.
    const auto largest = (double) std::numeric_limits<int>::max() / (double) designWidth;

    if (! std::isfinite (storedRatio) || storedRatio * (double) designHeight < 1.0 || storedRatio > largest)
        return 1.0;

    return storedRatio;
}

juce::Rectangle<int> ResizeableAudioProcessorEditor::getSizeForRatio (double ratio) noexcept
{
    const auto pixels = [ratio] (int designSize) { return (int) (ratio * (double) designSize + sizeHair); };
    return { pixels (designWidth), pixels (designHeight) };
}

double ResizeableAudioProcessorEditor::getLargestRatioWithin (int maxWidth, int maxHeight) noexcept
{
    return juce::jmin ((double) maxWidth / (double) designWidth, (double) maxHeight / (double) designHeight);
}

juce::BorderSize<int> ResizeableAudioProcessorEditor::getWindowManagerFrame() const
{
    if (auto* peer = getTopLevelComponent()->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;

    return {};
}

juce::BorderSize<int> ResizeableAudioProcessorEditor::getFrameAroundEditor() const
{
    auto* window = getTopLevelComponent();
    const auto windowBounds = window->getScreenBounds();
    const auto editorBounds = getScreenBounds();

    // Above and left of the editor (title bar, border, the host's notice bar): where the editor
    // stands in its window, which a resize does not change.
    juce::BorderSize<int> frame (editorBounds.getY() - windowBounds.getY(), editorBounds.getX() - windowBounds.getX(), 0, 0);

    // Right of and below it, the window's own border. Not measured from the two sizes: while the
    // host lays out a window that was just resized, the window has its new size and the editor
    // still its old one, and the difference is no frame.
    if (auto* resizableWindow = dynamic_cast<juce::ResizableWindow*> (window))
    {
        const auto border = resizableWindow->getContentComponentBorder();
        frame.setRight (border.getRight());
        frame.setBottom (border.getBottom());
    }
    else
    {
        frame.setRight (juce::jmax (0, windowBounds.getRight() - editorBounds.getRight()));
        frame.setBottom (juce::jmax (0, windowBounds.getBottom() - editorBounds.getBottom()));
    }

    return frame.addedTo (getWindowManagerFrame());
}

std::optional<juce::Rectangle<int>> ResizeableAudioProcessorEditor::getRoomOnItsDisplay (bool growingLeft, bool growingUp) const
{
    if (! getTopLevelComponent()->isOnDesktop())
        return {};

    // Screen coordinates; the window with every frame around the editor.
    const auto frame = getFrameAroundEditor();
    const auto editorBounds = getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame.addedTo (editorBounds));

    if (display == nullptr)
        return {};

    // The area the editor itself may take: the user area less the frame on each side.
    const auto room = frame.subtractedFrom (display->userArea);

    // The editor grows from its fixed edges towards the far side of that area.
    const auto left = growingLeft ? room.getX() : editorBounds.getX();
    const auto right = growingLeft ? editorBounds.getRight() : room.getRight();
    const auto top = growingUp ? room.getY() : editorBounds.getY();
    const auto bottom = growingUp ? editorBounds.getBottom() : room.getBottom();

    // Back to the editor's own pixels (the same, unless the host scales the editor).
    return getLocalArea (nullptr, juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom)).withZeroOrigin();
}

juce::Rectangle<int> ResizeableAudioProcessorEditor::getLargestSizeOnItsDisplay (bool growingLeft, bool growingUp) const
{
    const auto room = getRoomOnItsDisplay (growingLeft, growingUp);

    if (! room.has_value())
        return getSizeForRatio (2.0);

    return getSizeForRatio (juce::jlimit (0.5, 2.0, getLargestRatioWithin (room->getWidth(), room->getHeight())));
}

void ResizeableAudioProcessorEditor::setSizeUnstored (juce::Rectangle<int> size)
{
    unstoredWidth = size.getWidth();
    setSize (size.getWidth(), size.getHeight());
}

void ResizeableAudioProcessorEditor::shrinkToFit (int maxWidth, int maxHeight)
{
    // An editor opened from a stored ratio has its height truncated: it may fit where the largest
    // size at the exact aspect ratio is a pixel or more narrower. Only an editor beyond the area
    // shrinks.
    if (getWidth() <= maxWidth && getHeight() <= maxHeight)
        return;

    const auto size = getSizeForRatio (juce::jlimit (0.5, 2.0, getLargestRatioWithin (maxWidth, maxHeight)));

    if (size.getWidth() < getWidth() || size.getHeight() < getHeight())
        setSizeUnstored (size);
}

void ResizeableAudioProcessorEditor::fitToItsDisplay()
{
    if (const auto room = getRoomOnItsDisplay (false, false))
        shrinkToFit (room->getWidth(), room->getHeight());
}

void ResizeableAudioProcessorEditor::fitWindowInsideItsDisplay()
{
    auto* window = getTopLevelComponent();
    const auto frame = getFrameAroundEditor();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame.addedTo (getScreenBounds()));

    if (display == nullptr)
        return;

    const auto userArea = display->userArea;
    shrinkToFit (userArea.getWidth() - frame.getLeftAndRight(), userArea.getHeight() - frame.getTopAndBottom());

    // Only moved: a resize of the window would come back to the editor as a new size, stored
    // as if the user had chosen it. What does not fit keeps the area's top left corner.
    const auto outer = getWindowManagerFrame().addedTo (window->getScreenBounds());
    const auto x = juce::jmax (userArea.getX(), juce::jmin (outer.getX(), userArea.getRight() - outer.getWidth()));
    const auto y = juce::jmax (userArea.getY(), juce::jmin (outer.getY(), userArea.getBottom() - outer.getHeight()));
    window->setTopLeftPosition (window->getPosition() + juce::Point<int> (x - outer.getX(), y - outer.getY()));
}

//==============================================================================
void ResizeableAudioProcessorEditor::DisplayConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                     const juce::Rectangle<int>& previousBounds,
                                                                     const juce::Rectangle<int>&,
                                                                     bool isStretchingTop, bool isStretchingLeft,
                                                                     bool isStretchingBottom, bool isStretchingRight)
{
    // Dragging only the left (top) edge keeps the right (bottom) one: the window grows that way.
    const auto growingLeft = isStretchingLeft && ! isStretchingRight;
    const auto growingUp = isStretchingTop && ! isStretchingBottom;

    // Only a resize is held to the display, and only a resize re-rounds the size to the aspect
    // ratio. Without an edge being dragged the window is moved (it may leave the display, as the
    // user wishes) or the host checks the size it gave the editor: the size the editor made from
    // its stored ratio (its height truncated) must come through unchanged, and a new editor must
    // not be shrunk and stored halfway through being put into its window.
    if (! (isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight))
    {
        setMaximumSize (designWidth * 2, designHeight * 2);
        bounds.setSize (juce::jlimit (getMinimumWidth(), getMaximumWidth(), bounds.getWidth()),
                        juce::jlimit (getMinimumHeight(), getMaximumHeight(), bounds.getHeight()));
        return;
    }

    const auto largest = editor.getLargestSizeOnItsDisplay (growingLeft, growingUp);
    setMaximumSize (largest.getWidth(), largest.getHeight());

    const auto aspect = getFixedAspectRatio();
    const auto horizontal = isStretchingLeft || isStretchingRight;
    const auto vertical = isStretchingTop || isStretchingBottom;
    auto width = bounds.getWidth();
    auto height = bounds.getHeight();

    // A size at the aspect ratio but for the rounding of one side stays as it is: the host checks
    // again the size this gave its window, and the size an editor opens at has its height
    // truncated. Otherwise the dragged side leads; dragging a corner, the side that asks more.
    if (std::abs ((double) width / aspect - (double) height) >= 1.0)
    {
        if (horizontal && (! vertical || (double) width / aspect >= (double) height))
            height = juce::roundToInt ((double) width / aspect);
        else
            width = juce::roundToInt ((double) height * aspect);
    }

    // Within half and double the design size, then within the room the display leaves. Holding
    // the aspect ratio by rounding would take either a pixel beyond it.
    if (width < getMinimumWidth() || height < getMinimumHeight())
    {
        width = getMinimumWidth();
        height = getMinimumHeight();
    }

    if (width > largest.getWidth() || height > largest.getHeight())
    {
        width = largest.getWidth();
        height = largest.getHeight();
    }

    // Dragged outward, a window on its display may stop where the display ends, but never gets
    // smaller, not even by the pixel that the truncated largest size may lack. One that already
    // leaves the display (moved there by the user) is brought back onto it.
    const auto outward = (horizontal && bounds.getWidth() > previousBounds.getWidth())
                      || (vertical && bounds.getHeight() > previousBounds.getHeight());
    const auto room = editor.getRoomOnItsDisplay (growingLeft, growingUp);
    const auto previousFits = ! room.has_value() || (previousBounds.getWidth() <= room->getWidth()
                                                     && previousBounds.getHeight() <= room->getHeight());

    if (outward && previousFits && (width < previousBounds.getWidth() || height < previousBounds.getHeight()))
    {
        width = previousBounds.getWidth();
        height = previousBounds.getHeight();
    }

    // The edges that are not dragged stay where they were.
    bounds = { growingLeft ? previousBounds.getRight() - width : previousBounds.getX(),
               growingUp ? previousBounds.getBottom() - height : previousBounds.getY(),
               width, height };
}

void ResizeableAudioProcessorEditor::WindowWatcher::componentPeerChanged()
{
    // The window takes the editor's size only after the editor is in it: fit afterwards.
    if (editor.getPeer() != nullptr)
        triggerAsyncUpdate();
}

void ResizeableAudioProcessorEditor::WindowWatcher::handleAsyncUpdate()
{
    editor.fitToItsDisplay();
}

//==============================================================================
ResizeableAudioProcessorEditor::ResizeableAudioProcessorEditor (juce::AudioProcessor& processor,
                                                                juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (processor),
      composition (processor, state)
{
    addAndMakeVisible (composition);
    addAndMakeVisible (resetButton);

    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff555555));
    resetButton.addListener (this);
    resetButton.setTooltip (juce::translate ("Reset plugin window size to 100%"));

    setLookAndFeel (&resizerLookAndFeel);

    appProperties.setStorageParameters (settingsOptions);

    // The framework's default constrainer cannot follow the display; this one does, and the
    // resizable corner added below uses it.
    displayConstrainer.setSizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    displayConstrainer.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setConstrainer (&displayConstrainer);

    auto ratio = 1.0;

    if (auto* settings = appProperties.getCommonSettings (true))
        // The file lies in a folder every user can write: its text is read as the state's
        // numbers are, by a reader that cannot overflow.
        ratio = getOpeningRatio (readNumber (settings->getValue (sizeRatioKey, "1")));

    setResizable (true, true);

    // Truncated, not rounded, and not clamped to the limits: those act on resizing. A window too
    // large for its display is reduced once the editor is in it (fitToItsDisplay). Not stored:
    // the size is stored once the user sets one, so a quit that cannot write the settings file
    // loses nothing the user did.
    setSizeUnstored (getSizeForRatio (ratio));
}

ResizeableAudioProcessorEditor::~ResizeableAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void ResizeableAudioProcessorEditor::resized()
{
    const auto r = (float) getWidth() / (float) designWidth;

    // The size the editor opened at, or one chosen to fit a small screen, is not the user's
    // choice: the stored ratio stays until the user resizes.
    if (getWidth() != unstoredWidth)
    {
        unstoredWidth = -1;

        if (auto* settings = appProperties.getCommonSettings (true))
            settings->setValue (sizeRatioKey, (double) r);
    }

    // The composition keeps its design size; only its transform follows the window.
    composition.setTransform (juce::AffineTransform::scale (r));
    composition.setBounds (0, 0, designWidth, designHeight);

    resetButton.setButtonText (juce::String (juce::roundToInt ((double) r * 100.0)) + "%");

    // The button is the editor's child, outside the composition's transform, so it is sized here;
    // its 20-pixel right margin is not scaled.
    const auto w = juce::roundToInt (r * 45.0f);
    const auto h = juce::roundToInt (r * 22.0f);
    const auto x = getWidth() - w - 20;
    const auto y = juce::roundToInt ((double) ((float) getHeight() - ((float) h - 3.0f * r)) - 4.0 * (double) r);
    resetButton.setBounds (x, y, w, h);
}

juce::PropertiesFile* ResizeableAudioProcessorEditor::getSizeSettings()
{
    return appProperties.getCommonSettings (true);
}

void ResizeableAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &resetButton)
    {
        // The user asked for 100 %: that is stored even where the display only leaves room for
        // less, and comes back on a larger one.
        if (auto* settings = appProperties.getCommonSettings (true))
            settings->setValue (sizeRatioKey, 1.0);

        const auto largest = getLargestSizeOnItsDisplay();

        if (largest.getWidth() < designWidth || largest.getHeight() < designHeight)
        {
            setSizeUnstored (largest);
        }
        else
        {
            unstoredWidth = -1;
            setBounds (getX(), getY(), designWidth, designHeight);
        }
    }
}
