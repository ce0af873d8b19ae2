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

double ResizeableAudioProcessorEditor::getLargestRatioWithin (int maxWidth, int maxHeight) noexcept
{
    return juce::jmin ((double) maxWidth / (double) designWidth, (double) maxHeight / (double) designHeight);
}

void ResizeableAudioProcessorEditor::limitSizeTo (int maxWidth, int maxHeight)
{
    const auto ratio = juce::jlimit (0.5, 2.0, getLargestRatioWithin (maxWidth, maxHeight));
    const auto width = (int) (ratio * (double) designWidth);
    const auto height = (int) (ratio * (double) designHeight);

    if (auto* constrainer = getConstrainer())
        constrainer->setMaximumSize (width, height);

    if (getWidth() > width || getHeight() > height)
    {
        unstoredWidth = width;
        setSize (width, height);
    }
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

    if (auto* constrainer = getConstrainer())
    {
        constrainer->setSizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    }

    auto ratio = 1.0;

    if (auto* settings = appProperties.getCommonSettings (true))
        ratio = getOpeningRatio (settings->getDoubleValue (sizeRatioKey, 1.0));

    setResizable (true, true);

    // Truncated, not rounded, and not clamped to the limits: those act on resizing.
    setSize ((int) (ratio * (double) designWidth), (int) (ratio * (double) designHeight));
}

ResizeableAudioProcessorEditor::~ResizeableAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void ResizeableAudioProcessorEditor::resized()
{
    const auto r = (float) getWidth() / (float) designWidth;

    // A size that limitSizeTo() chose for a small screen is not the user's choice: the stored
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

void ResizeableAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &resetButton)
    {
        unstoredWidth = -1;
        setBounds (getX(), getY(), designWidth, designHeight);
    }
}
