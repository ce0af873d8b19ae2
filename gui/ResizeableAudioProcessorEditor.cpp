#include "gui/ResizeableAudioProcessorEditor.h"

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

std::optional<juce::Rectangle<int>> ResizeableAudioProcessorEditor::getRoomOnItsDisplay (bool growingLeft, bool growingUp) const
{
    auto* window = getTopLevelComponent();

    if (! window->isOnDesktop())
        return {};

    // Screen coordinates; the window's bounds include the frame a window manager draws around it.
    auto windowBounds = window->getScreenBounds();

    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            windowBounds = frame->addedTo (windowBounds);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (windowBounds);

    if (display == nullptr)
        return {};

    // The area the editor itself may take: the user area less the window's frame on each side
    // (title bar, borders, the host's notice bar).
    const auto editorBounds = getScreenBounds();
    const auto room = juce::BorderSize<int> (editorBounds.getY() - windowBounds.getY(),
                                             editorBounds.getX() - windowBounds.getX(),
                                             windowBounds.getBottom() - editorBounds.getBottom(),
                                             windowBounds.getRight() - editorBounds.getRight())
                          .subtractedFrom (display->userArea);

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

//==============================================================================
void ResizeableAudioProcessorEditor::DisplayConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                     const juce::Rectangle<int>& previousBounds,
                                                                     const juce::Rectangle<int>& limits,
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

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    // Holding the aspect ratio rounds, and may overshoot the maximum by a pixel; the screen wins.
    if (bounds.getWidth() > getMaximumWidth())
    {
        if (growingLeft)
            bounds.setLeft (bounds.getRight() - getMaximumWidth());
        else
            bounds.setWidth (getMaximumWidth());
    }

    if (bounds.getHeight() > getMaximumHeight())
    {
        if (growingUp)
            bounds.setTop (bounds.getBottom() - getMaximumHeight());
        else
            bounds.setHeight (getMaximumHeight());
    }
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
        ratio = getOpeningRatio (settings->getDoubleValue (sizeRatioKey, 1.0));

    setResizable (true, true);

    // Truncated, not rounded, and not clamped to the limits: those act on resizing. A window too
    // large for its display is reduced once the editor is in it (fitToItsDisplay).
    const auto size = getSizeForRatio (ratio);
    setSize (size.getWidth(), size.getHeight());
}

ResizeableAudioProcessorEditor::~ResizeableAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void ResizeableAudioProcessorEditor::resized()
{
    const auto r = (float) getWidth() / (float) designWidth;

    // A size chosen to fit a small screen is not the user's choice: the stored
    // ratio stays until the user resizes.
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
