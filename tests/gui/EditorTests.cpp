#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
// The application's host window, to drag its borders as the user does.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/QuitSignals.h"
#include "gui/ResizeableAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"
#include "RenderTestHelpers.h"
#include "support/MessageLoop.h"
#include "support/TestNames.h"

#include <cstdlib>
#if JUCE_LINUX
 #include <dlfcn.h>
#endif
#include <functional>
#include <memory>
#include <optional>

namespace juce
{
/** Rectangles in failure messages as "x y width height". */
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
/** A mouse event as the window system delivers it to the peer, at a point in its window. */
void sendMouseEvent (juce::ComponentPeer& peer, juce::Point<int> where, juce::ModifierKeys modifiers)
{
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where.toFloat(), modifiers,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

/** Presses the mouse on the editor's resizable corner, drags it to target (screen coordinates)
    and releases it there, as the window system delivers it to the editor's window. */
void dragCornerTo (ResizeableAudioProcessorEditor& editor, juce::Component& window, juce::Point<int> target)
{
    auto* corner = editor.resizableCorner.get();
    ASSERT_NE (corner, nullptr);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto press = window.getLocalPoint (corner, juce::Point<int> (corner->getWidth() - 4, corner->getHeight() - 4));
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    sendMouseEvent (*peer, press, {});
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), corner);
    sendMouseEvent (*peer, press, held);
    sendMouseEvent (*peer, window.getLocalPoint (nullptr, target), held);
    sendMouseEvent (*peer, window.getLocalPoint (nullptr, target), {});
}

/** Points every editor made while it lives at a settings file in a folder of its own, so that no
    test reads or writes the user's settings; the folder goes with it. */
struct ScopedSettingsFolder
{
    ScopedSettingsFolder()
    {
        ResizeableAudioProcessorEditor::settingsOptions.folderName = folder.getFullPathName();
    }

    ~ScopedSettingsFolder()
    {
        ResizeableAudioProcessorEditor::settingsOptions = saved;
        folder.deleteRecursively();
    }

    juce::File getFile() const { return folder.getChildFile ("Quarle.settings"); }

    /** Puts a plain file where the folder would be: the settings file cannot be written, not even
        by root, whom permissions do not stop. */
    void makeUnwritable() const
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    }

    /** Writes a settings file holding only sizeRatio, as the framework would. */
    void storeRatioText (const juce::String& text) const
    {
        folder.createDirectory();
        juce::XmlElement xml ("PROPERTIES");
        auto* value = xml.createNewChildElement ("VALUE");
        value->setAttribute ("name", "sizeRatio");
        value->setAttribute ("val", text);
        ASSERT_TRUE (xml.writeTo (getFile()));
    }

    /** The sizeRatio text on disk, or "(none)". */
    juce::String readRatioText() const
    {
        if (auto xml = juce::XmlDocument::parse (getFile()))
            if (xml->hasTagName ("PROPERTIES"))
                for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                    if (value->getStringAttribute ("name") == "sizeRatio")
                        return value->getStringAttribute ("val");

        return "(none)";
    }

    const juce::PropertiesFile::Options saved = ResizeableAudioProcessorEditor::settingsOptions;
    // Unique per test, since the tests run in parallel processes.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("QuarleEditorTests-" + juce::Uuid().toString());
};

/** Runs the message loop until done() holds, with a generous limit; for the framework's
    asynchronous callbacks (button clicks, text-change messages). */
bool pumpMessagesUntil (const std::function<bool()>& done)
{
    return runMessagesUntil (done);
}

/** Delivers the messages already posted, e.g. a text box's own update after its text was set. */
void deliverPendingMessages()
{
    ASSERT_TRUE (deliverPostedMessages()) << "the posted messages were not delivered";
}

juce::Component* findChildNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;

    return nullptr;
}

juce::String storedRatio (ResizeableAudioProcessorEditor& editor)
{
    auto* settings = editor.appProperties.getCommonSettings (true);
    return settings != nullptr ? settings->getValue ("sizeRatio", "(none)") : "(no settings)";
}

/** Records what the preset handler tells its listener. */
struct NameRecorder : public PresetHandlerListener
{
    void programNameChanged (const juce::String& newName) override { names.add (newName); }
    juce::StringArray names;
};

/** Types the text key by key, as the user would. */
void typeInto (juce::TextEditor& box, const juce::String& text)
{
    for (auto c : text)
        box.keyPressed (juce::KeyPress ((int) c, {}, c));
}

std::string describe (juce::Rectangle<int> r) { return r.toString().toStdString(); }
} // namespace

//==============================================================================
/** A new editor whose settings file lives in a scratch folder of its own. */
class FreshEditor : public ::testing::Test
{
protected:
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor { processor, processor.apvts };
};

struct ResetButtonRow
{
    int width, height;
    float ratio;
    const char* text;
    juce::Rectangle<int> bounds;

    friend void PrintTo (const ResetButtonRow& row, std::ostream* os) { *os << row.text; }
};

class ResetButtonLayout : public FreshEditor, public ::testing::WithParamInterface<ResetButtonRow> {};

TEST_P (ResetButtonLayout, TextBoundsScaleAndStoredRatioFollowTheWidth)
{
    const auto row = GetParam();
    editor.setSize (row.width, row.height);

    EXPECT_EQ (editor.resetButton.getButtonText(), row.text);
    EXPECT_EQ (editor.resetButton.getBounds(), row.bounds) << describe (editor.resetButton.getBounds());

    // The composition keeps its design size; only its transform carries the scale.
    EXPECT_EQ (editor.composition.getBounds(), juce::Rectangle<int> (0, 0, 980, 295));
    const auto transform = editor.composition.getTransform();
    EXPECT_FLOAT_EQ (transform.mat00, row.ratio);
    EXPECT_FLOAT_EQ (transform.mat11, row.ratio);
    EXPECT_FLOAT_EQ (transform.mat01, 0.0f);
    EXPECT_FLOAT_EQ (transform.mat10, 0.0f);

    // Left at the size it opened at (980 wide), the editor stores nothing, and the next one
    // opens at 1.0 all the same.
    EXPECT_DOUBLE_EQ (editor.appProperties.getCommonSettings (true)->getDoubleValue ("sizeRatio", 1.0), (double) row.ratio);
}

// Rounding of the button's width, height and top is to nearest with halves to even (22.5 -> 22,
// 16.5 -> 16, 135.5 -> 136, 407.5 -> 408).
INSTANTIATE_TEST_SUITE_P (FiveScales, ResetButtonLayout, ::testing::Values (
    ResetButtonRow { 490, 147, 0.5f, "50%", { 448, 136, 22, 11 } },
    ResetButtonRow { 735, 221, 0.75f, "75%", { 681, 204, 34, 16 } },
    ResetButtonRow { 980, 295, 1.0f, "100%", { 915, 272, 45, 22 } },
    ResetButtonRow { 1470, 442, 1.5f, "150%", { 1382, 408, 68, 33 } },
    ResetButtonRow { 1960, 590, 2.0f, "200%", { 1850, 544, 90, 44 } }),
    [] (const auto& info) { return toTestName (info.param.text); });

//==============================================================================
// Between the table's sizes the text is the width's ratio to 980 as the nearest whole percent.
struct ResetTextRow
{
    int width, height;
    const char* text;

    friend void PrintTo (const ResetTextRow& row, std::ostream* os) { *os << row.width << " wide"; }
};

class ResetButtonText : public FreshEditor, public ::testing::WithParamInterface<ResetTextRow> {};

TEST_P (ResetButtonText, ShowsTheWidthAsTheNearestWholePercent)
{
    const auto row = GetParam();
    editor.setSize (row.width, row.height);

    EXPECT_EQ (editor.resetButton.getButtonText(), row.text);
}

INSTANTIATE_TEST_SUITE_P (SizesBetween, ResetButtonText, ::testing::Values (
    ResetTextRow { 500,  150, "51%" },    // 51.02
    ResetTextRow { 537,  162, "55%" },    // 54.80, rounded up
    ResetTextRow { 1000, 301, "102%" },   // 102.04
    ResetTextRow { 1234, 371, "126%" },   // 125.92, rounded up
    ResetTextRow { 1328, 400, "136%" },   // 135.51, just above a half
    ResetTextRow { 1900, 572, "194%" }),  // 193.88
    [] (const auto& info) { return toTestName (info.param.text); });

//==============================================================================
struct OpeningRow
{
    const char* stored; // nullptr: no settings file at all
    int width, height;

    friend void PrintTo (const OpeningRow& row, std::ostream* os) { *os << (row.stored == nullptr ? "no settings file" : row.stored); }
};

class EditorOpening : public ::testing::TestWithParam<OpeningRow> {};

TEST_P (EditorOpening, OpensAtTheStoredRatioTruncatedOrAtDesignSizeWhenItGivesNoWindow)
{
    const auto row = GetParam();
    ScopedSettingsFolder settings;

    if (row.stored != nullptr)
        settings.storeRatioText (row.stored);

    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor (processor, processor.apvts);

    EXPECT_EQ (editor.getWidth(), row.width);
    EXPECT_EQ (editor.getHeight(), row.height);
    EXPECT_NE (editor.composition.getTransform().getDeterminant(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (StoredRatios, EditorOpening, ::testing::Values (
    OpeningRow { nullptr, 980, 295 },
    OpeningRow { "0.5102040767669678", 500, 150 },  // 500 / 980 in single precision: 500 back
    OpeningRow { "1.5", 1470, 442 },                // 442.5 truncated, not rounded
    OpeningRow { "0.75", 735, 221 },
    OpeningRow { "3", 2940, 885 },                  // beyond the resize limits: not clamped
    OpeningRow { "0.25", 245, 73 },
    // Values that would give no window, or one of zero size with a singular transform.
    OpeningRow { "0", 980, 295 },
    OpeningRow { "-0.5", 980, 295 },
    OpeningRow { "wide", 980, 295 },
    OpeningRow { "nan", 980, 295 },
    OpeningRow { "inf", 980, 295 },
    OpeningRow { "0.001", 980, 295 },
    OpeningRow { "1e300", 980, 295 },
    // Hostile texts in a file every user can write: read without overflow, as the state's numbers.
    OpeningRow { "1e99999999999", 980, 295 },
    OpeningRow { "-1e99999999999", 980, 295 },
    OpeningRow { "1e-99999999999", 980, 295 },
    OpeningRow { "0.0000000000000000000015e2147483648", 980, 295 },
    OpeningRow { "0x1.8p0", 980, 295 },
    OpeningRow { " 1.5 wide", 1470, 442 },
    OpeningRow { "15000000000000000000000000e-25", 1470, 442 }),
    [] (const auto& info) { return info.param.stored == nullptr ? std::string ("NoSettingsFile") : "Stored" + toTestName (std::string (info.param.stored)); });

TEST (EditorOpeningRatio, KeepsEveryRatioThatGivesAWindowAndReplacesTheOthersByOne)
{
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (3.0), 3.0);
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (1.0 / 295.0), 1.0 / 295.0); // 3 by 1 pixels
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (0.99 / 295.0), 1.0);
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (-2.0), 1.0);
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (-std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (2.0e6), 2.0e6);   // 1.96e9 pixels still fit an int
    EXPECT_EQ (ResizeableAudioProcessorEditor::getOpeningRatio (2.2e6), 1.0);     // 2.156e9 would not
}

//==============================================================================
struct RoundTripRow
{
    int width, height;
    const char* stored;
    int reopenedWidth, reopenedHeight;

    friend void PrintTo (const RoundTripRow& row, std::ostream* os) { *os << row.width << " by " << row.height; }
};

class EditorSizeRoundTrip : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P (EditorSizeRoundTrip, TheLastSizeIsStoredAndTheNextEditorOpensFromIt)
{
    const auto row = GetParam();
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;

    {
        ResizeableAudioProcessorEditor editor (processor, processor.apvts);
        editor.setSize (row.width, row.height);
        EXPECT_EQ (storedRatio (editor), row.stored);
    }

    // The settings file reaches the disk when the editor goes.
    EXPECT_EQ (settings.readRatioText(), row.stored);

    ResizeableAudioProcessorEditor reopened (processor, processor.apvts);
    EXPECT_EQ (reopened.getWidth(), row.reopenedWidth);
    EXPECT_EQ (reopened.getHeight(), row.reopenedHeight);
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorSizeRoundTrip, ::testing::Values (
    // 500 / 980 in single precision, widened: 0.510204076766967..., which times 980 falls 4.8e-6
    // short of 500 and still opens 500 wide.
    RoundTripRow { 500, 150, "0.5102040767669678", 500, 150 },
    RoundTripRow { 735, 221, "0.75", 735, 221 },
    RoundTripRow { 1960, 590, "2.0", 1960, 590 }),
    [] (const auto& info) { return std::to_string (info.param.width) + "By" + std::to_string (info.param.height); });

// Every width from half to double size, in ranges that run side by side: each width costs two
// saves of the settings file, each synced to the disk.
class EditorWidthRoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P (EditorWidthRoundTrip, EveryWidthComesBackExactly)
{
    const auto [first, last] = GetParam();
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor (processor, processor.apvts);
    juce::StringArray changed;

    for (int width = first; width <= last; ++width)
    {
        // The height of the design at that width, truncated: width * 295 / 980 in whole numbers.
        const auto height = width * 295 / 980;
        editor.setSize (width, height);
        editor.appProperties.saveIfNeeded();

        ResizeableAudioProcessorEditor reopened (processor, processor.apvts);

        if (reopened.getWidth() != width || reopened.getHeight() != height)
            changed.add (juce::String (width) + " by " + juce::String (height) + " reopened "
                         + juce::String (reopened.getWidth()) + " by " + juce::String (reopened.getHeight()));
    }

    EXPECT_TRUE (changed.isEmpty()) << changed.size() << " sizes changed: " << changed.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (HalfToDoubleSize, EditorWidthRoundTrip, ::testing::Values (
    std::pair { 490, 673 }, std::pair { 674, 857 }, std::pair { 858, 1041 }, std::pair { 1042, 1225 },
    std::pair { 1226, 1409 }, std::pair { 1410, 1593 }, std::pair { 1594, 1777 }, std::pair { 1778, 1960 }),
    [] (const auto& info) { return "From" + std::to_string (info.param.first) + "To" + std::to_string (info.param.second); });

//==============================================================================
TEST (EditorSettingsFile, IsAnXmlPropertiesFileNamedAfterTheProductSharedByAllUsers)
{
    const auto options = ResizeableAudioProcessorEditor::getDefaultSettingsOptions();
    EXPECT_EQ (options.applicationName, "Quarle");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_TRUE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    // An editor writes exactly that file (here in a folder of the test's own), as XML.
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    {
        ResizeableAudioProcessorEditor editor (processor, processor.apvts);
        editor.setSize (735, 221);
    }
    auto xml = juce::XmlDocument::parse (settings.getFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (settings.readRatioText(), "0.75");
}

//==============================================================================
TEST (EditorResetButton, ReturnsToDesignSizeAtTheSamePositionAndStoresOne)
{
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor (processor, processor.apvts);

    editor.setBounds (37, 11, 1470, 442);
    ASSERT_EQ (storedRatio (editor), "1.5");

    // Another button is ignored.
    juce::TextButton other;
    editor.buttonClicked (&other);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (37, 11, 1470, 442));

    // A click reaches the editor through the button's listener, asynchronously.
    editor.resetButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.getWidth() == 980; }));

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (37, 11, 980, 295));
    EXPECT_EQ (storedRatio (editor), "1.0");
    EXPECT_EQ (editor.resetButton.getButtonText(), "100%");
    EXPECT_EQ (editor.resetButton.getBounds(), juce::Rectangle<int> (915, 272, 45, 22));
}

TEST (EditorResetButton, IsGreyWithItsTooltipAndTheEditorsLook)
{
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor (processor, processor.apvts);

    EXPECT_EQ (editor.resetButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff555555u);
    EXPECT_EQ (editor.resetButton.getTooltip(), "Reset plugin window size to 100%");
    EXPECT_EQ (editor.resetButton.getParentComponent(), &editor); // outside the composition's transform

    // The editor's look draws the reset button, the hint line's box and the resizable corner.
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.resizerLookAndFeel);
    EXPECT_EQ (&editor.resetButton.getLookAndFeel(), &editor.resizerLookAndFeel);
    EXPECT_EQ (&editor.composition.descriptionEditor.getLookAndFeel(), &editor.resizerLookAndFeel);
    EXPECT_TRUE (editor.isResizable());
}

//==============================================================================
TEST (EditorResizing, HoldsTheAspectRatioBetweenHalfAndDoubleSize)
{
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor (processor, processor.apvts);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 3.3220338983050848);

    editor.setBoundsConstrained ({ 0, 0, 4000, 4000 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1960, 590));

    editor.setBoundsConstrained ({ 0, 0, 100, 30 });
    EXPECT_GE (editor.getWidth(), 490);
    EXPECT_GE (editor.getHeight(), 147);
    EXPECT_LE (editor.getWidth(), 491);
    EXPECT_LE (editor.getHeight(), 148);

    editor.setBoundsConstrained ({ 0, 0, 1200, 200 });
    EXPECT_NEAR ((double) editor.getWidth() / (double) editor.getHeight(), 980.0 / 295.0, 0.02);
}

//==============================================================================
// On a screen smaller than the stored size the window opens at the largest ratio that fits; the
// stored ratio stays until the user resizes.

struct SmallScreenRow
{
    const char* label;
    const char* storedRatio;
    int maxWidth, maxHeight;      // what the screen leaves for the editor
    int openedWidth, openedHeight;
    const char* openedText;       // the reset button's text at the opened size
};

void PrintTo (const SmallScreenRow& row, std::ostream* os)  { *os << row.label; }

class EditorOnASmallScreen : public ::testing::TestWithParam<SmallScreenRow> {};

TEST_P (EditorOnASmallScreen, OpensAtTheLargestRatioThatFitsAndKeepsTheStoredOneUntilAResize)
{
    const auto row = GetParam();
    ScopedSettingsFolder settings;
    settings.storeRatioText (row.storedRatio);
    HalvaneAudioProcessor processor;

    {
        ResizeableAudioProcessorEditor editor (processor, processor.apvts);
        editor.shrinkToFit (row.maxWidth, row.maxHeight);

        EXPECT_EQ (editor.getWidth(), row.openedWidth);
        EXPECT_EQ (editor.getHeight(), row.openedHeight);
        EXPECT_EQ (storedRatio (editor), row.storedRatio);
        EXPECT_EQ (editor.resetButton.getButtonText(), row.openedText);

        // A resize by the user is stored as usual.
        editor.setSize (600, 180);
        EXPECT_EQ (storedRatio (editor), "0.6122449040412903");
    }

    ResizeableAudioProcessorEditor reopened (processor, processor.apvts);
    EXPECT_EQ (reopened.getWidth(), 600);
}

INSTANTIATE_TEST_SUITE_P (Screens, EditorOnASmallScreen, ::testing::Values (
    // 1280 by 1024 less the host window's frame: 1272 / 980 = 1.2979..., so 1272 by 382.
    SmallScreenRow { "DoubleOn1280Wide",   "2.0", 1272, 950,  1272, 382, "130%" },
    // 400 / 295 = 1.3559...: 1328.8 wide, truncated.
    SmallScreenRow { "DoubleOnAShortOne",  "2.0", 1900, 400,  1328, 400, "136%" },
    SmallScreenRow { "DesignSizeFits",     "1.0", 1272, 950,  980,  295, "100%" },
    SmallScreenRow { "DoubleOnALargeOne",  "2.0", 3000, 2000, 1960, 590, "200%" },
    SmallScreenRow { "NeverBelowHalfSize", "2.0", 400,  100,  490,  147, "50%" },
    // 1269 wide stored opens 381.99 high, truncated: it fits exactly, though 381 / 295 alone
    // would allow only 1265.7 wide.
    SmallScreenRow { "TruncatedHeightFitsExactly", "1.2948979139328", 1269, 381, 1269, 381, "129%" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// Pictures of the whole editor at three scales; the app tests compare the one at 100 % with a
// screenshot of the running application.

class EditorPicture : public ::testing::TestWithParam<float> {};

TEST_P (EditorPicture, ScalesTheCompositionAndKeepsButtonAndCornerInTheBottomRight)
{
    const auto r = GetParam();
    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    ResizeableAudioProcessorEditor editor (processor, processor.apvts);
    editor.setSize (juce::roundToInt (980.0f * r), juce::roundToInt (295.0f * r));

    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    renderTest::savePng (picture, "Editor-" + juce::String (juce::roundToInt (r * 100.0f)));

    const auto background = juce::Colour (0xff191919);
    const auto scaled = [r] (int x, int y, int w, int h)
    {
        return juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h).transformedBy (juce::AffineTransform::scale (r))
                                                                              .reduced (1.0f).getSmallestIntegerContainer();
    };

    // The hint row left of the box, and between the box and the reset button, shows the
    // composition's background at the scaled place.
    EXPECT_TRUE (renderTest::regionIsUniform (picture, scaled (0, 270, 16, 25), background));
    EXPECT_TRUE (renderTest::regionIsUniform (picture, juce::Rectangle<int> (scaled (911, 270, 1, 25).getX(), scaled (0, 270, 1, 25).getY(),
                                                                             editor.resetButton.getX() - scaled (911, 0, 1, 1).getX() - 1,
                                                                             scaled (0, 270, 1, 25).getHeight()),
                                                 background));
    // The black menu bar across the top.
    EXPECT_FALSE (renderTest::regionIsUniform (picture, scaled (0, 0, 980, 30), background));
    EXPECT_LT (renderTest::meanBrightness (picture, scaled (200, 2, 400, 26)), 0.1f);

    // The reset button draws something at its own, unscaled-margin bounds.
    EXPECT_FALSE (renderTest::regionIsUniform (picture, editor.resetButton.getBounds(), background));

    // The corner strokes reach the bottom-right pixel in grey.
    const auto corner = picture.getPixelAt (picture.getWidth() - 1, picture.getHeight() - 1);
    EXPECT_TRUE (renderTest::coloursClose (corner.withAlpha (1.0f), juce::Colour (0xff555555), 40))
        << corner.toDisplayString (true);
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorPicture, ::testing::Values (0.5f, 1.0f, 2.0f),
                          [] (const auto& info) { return "Percent" + std::to_string (juce::roundToInt (info.param * 100.0f)); });

//==============================================================================
namespace
{
juce::Image drawCorner (int w, int h, bool over, bool dragging)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    ResizerLookAndFeel look;
    look.drawCornerResizer (g, w, h, over, dragging);
    return image;
}

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

TEST (ResizerLookAndFeelCorner, DrawsFourParallelGreyStrokesWhateverTheMouseDoes)
{
    // Stroke k runs from (w * i, h + 1) to (w + 1, h * i) for i = 0, 0.3, 0.6, 0.9, and is
    // min (w, h) * 0.075 thick. Each pixel is judged by the distance of its centre from those
    // lines: one well inside a stroke is covered in opaque 0xff555555, one well clear of all four
    // is left empty, and pixels at a stroke's edge (antialiased) are not judged.
    for (auto [w, h] : { std::pair { 40, 40 }, std::pair { 80, 48 } })
    {
        const auto picture = drawCorner (w, h, false, false);
        EXPECT_TRUE (imagesEqual (drawCorner (w, h, true, false), picture)) << w << " by " << h;
        EXPECT_TRUE (imagesEqual (drawCorner (w, h, true, true), picture)) << w << " by " << h;

        const auto halfThickness = 0.5 * 0.075 * juce::jmin (w, h);
        const double positions[] = { 0.0, 0.3, 0.6, 0.9 };
        int inside[4] {}, clear = 0;

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto pixel = picture.getPixelAt (x, y);
                auto nearest = std::numeric_limits<double>::max();
                int stroke = 0;

                for (int k = 0; k < 4; ++k)
                {
                    // Distance of the pixel's centre from the line through the stroke's ends.
                    const auto startX = w * positions[k], startY = h + 1.0;
                    const auto dx = w + 1.0 - startX, dy = h * positions[k] - startY;
                    const auto distance = std::abs (dx * (y + 0.5 - startY) - dy * (x + 0.5 - startX)) / std::hypot (dx, dy);

                    if (distance < nearest)
                    {
                        nearest = distance;
                        stroke = k;
                    }
                }

                if (nearest <= halfThickness - 0.75)
                {
                    ++inside[stroke];
                    EXPECT_GT (pixel.getAlpha(), 0xc0) << x << ", " << y << " in " << w << " by " << h;
                    EXPECT_TRUE (renderTest::coloursClose (pixel.withAlpha ((juce::uint8) 0xff), juce::Colour (0xff555555), 2))
                        << x << ", " << y << ": " << pixel.toDisplayString (true);
                }
                else if (nearest >= halfThickness + 0.75)
                {
                    ++clear;
                    EXPECT_EQ (pixel.getAlpha(), 0) << x << ", " << y << " in " << w << " by " << h;
                }
            }
        }

        for (int k = 0; k < 4; ++k)
            EXPECT_GT (inside[k], 0) << "stroke " << k << " in " << w << " by " << h;

        // Most of the corner lies between the strokes or above the first.
        EXPECT_GT (clear, w * h / 2);
    }
}

//==============================================================================
// The composition and its hint line.

class CompositionTest : public ::testing::Test
{
protected:
    HalvaneAudioProcessor processor;
    PluginEditorComposition composition { processor, processor.apvts };
    juce::TextEditor& box = composition.descriptionEditor;

    juce::uint32 boxColour() const { return box.findColour (juce::TextEditor::textColourId).getARGB(); }
};

TEST_F (CompositionTest, StacksMenuBarPanelAndHintLineWithTheMenuBarInFront)
{
    EXPECT_EQ (composition.getBounds(), juce::Rectangle<int> (0, 0, 980, 295));

    ASSERT_EQ (composition.getNumChildComponents(), 3);
    EXPECT_EQ (composition.getChildComponent (0), &composition.descriptionEditor);
    EXPECT_EQ (composition.getChildComponent (1), &composition.gui);
    EXPECT_EQ (composition.getChildComponent (2), &composition.menuBar);

    EXPECT_EQ (composition.menuBar.getBounds(), juce::Rectangle<int> (0, 0, 980, 30));
    EXPECT_EQ (composition.menuBar.getName(), "Menu bar");
    EXPECT_EQ (composition.gui.getBounds(), juce::Rectangle<int> (0, 30, 980, 240));
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (16, 270, 895, 25));
    EXPECT_EQ (box.getName(), "");

    // One editable line on a transparent box.
    EXPECT_FALSE (box.isMultiLine());
    EXPECT_FALSE (box.getReturnKeyStartsNewLine());
    EXPECT_FALSE (box.isReadOnly());
    EXPECT_TRUE (box.isCaretVisible());
    EXPECT_FALSE (box.isPopupMenuEnabled());
    EXPECT_EQ (box.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (box.findColour (juce::TextEditor::outlineColourId).getARGB(), 0u);
    EXPECT_EQ (box.findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), 0u);
}

TEST_F (CompositionTest, HintRowShowsTheDarkBackgroundBesideTheBox)
{
    const auto picture = composition.createComponentSnapshot (composition.getLocalBounds(), true, 1.0f);
    renderTest::savePng (picture, "EditorComposition");

    // Left of the box, and the strip right of it that the editor's reset button uses.
    EXPECT_TRUE (renderTest::regionIsUniform (picture, { 0, 270, 16, 25 }, juce::Colour (0xff191919)));
    EXPECT_TRUE (renderTest::regionIsUniform (picture, { 911, 270, 69, 25 }, juce::Colour (0xff191919)));
    // The box draws text over it.
    EXPECT_FALSE (renderTest::regionIsUniform (picture, { 16, 270, 895, 25 }, juce::Colour (0xff191919)));
}

TEST_F (CompositionTest, ShowsTheInitialTextUntilTheFirstTickThenTheProgramDescription)
{
    const juce::String initial ("Current settings are based on the default program. Click here to enter a description.");
    EXPECT_EQ (box.getText(), initial);
    EXPECT_EQ (boxColour(), 0x80ffffffu);
    EXPECT_TRUE (composition.isTimerRunning());
    EXPECT_EQ (composition.getTimerInterval(), 200);

    processor.presets.setProgramDescription ("Warm tape on the bus.", true);
    EXPECT_EQ (box.getText(), initial); // nothing before the tick

    composition.timerCallback(); // no mouse over any window here
    EXPECT_EQ (box.getText(), "Warm tape on the bus.");
    EXPECT_EQ (boxColour(), 0x90ffffffu);

    // A program change reaches the hint line at the next tick.
    processor.loadDefaultProgram();
    processor.presets.setProgramDescription ("Second program.", true);
    composition.timerCallback();
    EXPECT_EQ (box.getText(), "Second program.");
}

TEST_F (CompositionTest, AnEmptyDescriptionAtTheFirstTickLeavesTheInitialText)
{
    processor.presets.programDescription = {};
    const auto before = box.getText();

    composition.timerCallback();

    // The text to show (empty) equals the last tooltip (empty) and nothing is hovered: no change.
    EXPECT_EQ (box.getText(), before);
    EXPECT_EQ (boxColour(), 0x80ffffffu);
}

TEST_F (CompositionTest, TypingStoresTheDescriptionWithoutTellingTheListener)
{
    NameRecorder recorder;
    processor.presets.setListener (&recorder);
    recorder.names.clear();
    const auto name = processor.presets.programName;

    // Ticks are driven by hand here, so none can overwrite the box while the edit is delivered;
    // the box's own pending update of its initial text is delivered before typing starts.
    composition.stopTimer();
    deliverPendingMessages();

    // Select everything and type over it; the return key adds no line.
    box.setHighlightedRegion ({ 0, box.getTotalNumChars() });
    typeInto (box, "Bassy");
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.presets.programDescription == "Bassy"; }))
        << processor.presets.programDescription;
    EXPECT_EQ (box.getText(), "Bassy");
    EXPECT_TRUE (recorder.names.isEmpty());
    EXPECT_EQ (processor.presets.programName, name);

    // The edited description is what a saved state carries.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    HalvaneAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (other.presets.programDescription, "Bassy");

    processor.presets.removeListener();
}

TEST_F (CompositionTest, PastingOrTypingStopsAtTheLongestDescriptionWhoseSaveLoadsBack)
{
    composition.stopTimer();
    deliverPendingMessages();
    const auto longest = PresetsHandler::maxProgramDescriptionLength;

    // 600,000 CJK characters pasted over the text (a paste inserts at the caret, as here): written
    // as references they would take 4.8 MB, more than the loader reads.
    box.setHighlightedRegion ({ 0, box.getTotalNumChars() });
    box.insertTextAtCaret (juce::String::repeatedString (juce::String::charToString (0x4e2d), 600000));

    EXPECT_EQ (box.getTotalNumChars(), longest);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.presets.programDescription.length() == longest; }))
        << processor.presets.programDescription.length();

    // A full box takes no more keys, and a paste over a selection no more than it replaces.
    box.moveCaretToEnd();
    typeInto (box, "xy");
    box.setHighlightedRegion ({ 10, 13 });
    box.insertTextAtCaret ("abcdef");
    EXPECT_EQ (box.getTotalNumChars(), longest);
    EXPECT_EQ (box.getText().substring (10, 13), "abc");

    // (The texts are compared as a whole, and never printed.)
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.presets.programDescription == box.getText(); }));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    HalvaneAudioProcessor other;
    ASSERT_TRUE (loadStateFromBinary (state.getData(), (int) state.getSize(), other.apvts, other.presets))
        << "a state of " << state.getSize() << " bytes was refused";
    EXPECT_TRUE (other.presets.programDescription == box.getText());
}

TEST_F (CompositionTest, TooltipsComeFromTooltipClientsNotBlockedByAModalComponent)
{
    auto* knob = findChildNamed (composition.gui, "saturation");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (PluginEditorComposition::getTooltipForComponent (*knob),
               "Input saturation, the dynamic behavior will let transients pass through.");

    juce::Component plain;
    EXPECT_EQ (PluginEditorComposition::getTooltipForComponent (plain), "");
    EXPECT_EQ (PluginEditorComposition::getTooltipForComponent (composition.gui), "");

    juce::Component modal;
    modal.enterModalState (false);
    EXPECT_EQ (PluginEditorComposition::getTooltipForComponent (*knob), "");
    modal.exitModalState (0);
    EXPECT_NE (PluginEditorComposition::getTooltipForComponent (*knob), "");
}

//==============================================================================
// The hint line against the real mouse and keyboard focus: these need a display (the app tests
// run them under a virtual one) and are skipped without one.

namespace
{
/** The framework ignores X errors only in an application of its own (for instance when a property
    it sets names an atom that exists only under a window manager); a test process gets Xlib's
    default handler, which ends the process. This installs an ignoring handler, as the application
    has. */
void ignoreXErrorsAsTheApplicationDoes()
{
   #if JUCE_LINUX
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
   #endif
}
} // namespace

/** Tests that need a real display: skipped without one, as in the sanitizer builds. */
class NeedsADisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";

        ignoreXErrorsAsTheApplicationDoes();

        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "DISPLAY is set but no display could be opened";
    }
};

class EditorOnScreen : public NeedsADisplay
{
protected:
    void SetUp() override
    {
        NeedsADisplay::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        editor = std::make_unique<ResizeableAudioProcessorEditor> (processor, processor.apvts);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);

        // Ticks are driven by hand.
        editor->composition.stopTimer();
    }

    void TearDown() override
    {
        editor = nullptr;
    }

    /** Moves the main mouse source to a point of a top-level component, as its window would. */
    static void moveMouseTo (juce::Component& topLevel, juce::Point<float> position)
    {
        topLevel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation,
                                              juce::Time::currentTimeMillis());
        ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(),
                   topLevel.getComponentAt (position.roundToInt()));
    }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    juce::uint32 boxColour() const { return box().findColour (juce::TextEditor::textColourId).getARGB(); }
    juce::TextEditor& box() const { return editor->composition.descriptionEditor; }
    void tick() { editor->composition.timerCallback(); }

    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    std::unique_ptr<ResizeableAudioProcessorEditor> editor;

    // A point over the panel's background, away from every control.
    const juce::Point<float> panelBackground { 530.0f, 50.0f };
};

TEST_F (EditorOnScreen, ShowsTheTooltipUnderTheMouseAndOtherwiseTheDescription)
{
    processor.presets.programDescription = "Glue for drums.";
    auto* knob = findChildNamed (editor->composition.gui, "saturation");
    ASSERT_NE (knob, nullptr);

    moveMouseTo (*editor, centreOf (*knob));
    tick();
    EXPECT_EQ (box().getText(), "Input saturation, the dynamic behavior will let transients pass through.");
    EXPECT_EQ (boxColour(), 0x60ffffffu);

    moveMouseTo (*editor, panelBackground);
    tick();
    EXPECT_EQ (box().getText(), "Glue for drums.");
    EXPECT_EQ (boxColour(), 0x90ffffffu);

    // The editor's own reset button, outside the composition, shows its tooltip too.
    moveMouseTo (*editor, centreOf (editor->resetButton));
    tick();
    EXPECT_EQ (box().getText(), "Reset plugin window size to 100%");

    // A label has no tooltip: the description.
    moveMouseTo (*editor, centreOf (*findChildNamed (editor->composition.menuBar, "Name label")));
    tick();
    EXPECT_EQ (box().getText(), "Glue for drums.");
}

TEST_F (EditorOnScreen, KeepsTheUsersEditWhileTheBoxHasFocusUntilATooltipTakesIt)
{
    moveMouseTo (*editor, panelBackground);
    tick();

    deliverPendingMessages();
    box().grabKeyboardFocus();
    ASSERT_TRUE (box().hasKeyboardFocus (true));
    box().setHighlightedRegion ({ 0, box().getTotalNumChars() });
    typeInto (box(), "My mx");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.presets.programDescription == "My mx"; }));

    // While the user edits, even a program change does not touch the box.
    processor.presets.programDescription = "Loaded meanwhile.";
    tick();
    EXPECT_EQ (box().getText(), "My mx");
    EXPECT_TRUE (box().hasKeyboardFocus (true));

    // A control with a tooltip takes the focus from the box and shows its tooltip...
    moveMouseTo (*editor, centreOf (*findChildNamed (editor->composition.gui, "hpf")));
    tick();
    EXPECT_FALSE (box().hasKeyboardFocus (true));
    EXPECT_EQ (box().getText(), "Low-cut frequency (off when set to 20 Hz).");

    // ...and moving off shows the description again.
    moveMouseTo (*editor, panelBackground);
    tick();
    EXPECT_EQ (box().getText(), "Loaded meanwhile.");
}

TEST_F (EditorOnScreen, LeavesTheHintLineAloneWhileTheMouseIsOverAnotherWindow)
{
    auto* knob = findChildNamed (editor->composition.gui, "threshold");
    ASSERT_NE (knob, nullptr);
    moveMouseTo (*editor, centreOf (*knob));
    tick();
    const auto shown = box().getText();
    ASSERT_EQ (shown, "Compressor threshold. Compressor is before EQ!");

    // A window of its own, like the preset menu or a knob's value popup, with a tooltip.
    juce::TextButton popup ("popup");
    popup.setTooltip ("Not the editor's");
    popup.setBounds (1100, 600, 80, 30);
    popup.addToDesktop (0);
    popup.setVisible (true);

    moveMouseTo (popup, { 40.0f, 15.0f });
    processor.presets.programDescription = "Changed meanwhile.";
    tick();
    EXPECT_EQ (box().getText(), shown);
    EXPECT_EQ (boxColour(), 0x60ffffffu);

    // Back over the editor's background the description returns.
    moveMouseTo (*editor, panelBackground);
    tick();
    EXPECT_EQ (box().getText(), "Changed meanwhile.");
}

//==============================================================================
// The editor in a window like the host's (a 26-pixel title bar inside a 4-pixel resizable
// border, so the window is 8 pixels wider and 34 taller than the editor) on displays of given
// sizes. The displays are stood in for while a test runs: the windows stay on the virtual screen,
// but where they stand is judged against these displays. These need a display and are skipped
// without one.

namespace
{
/** Replaces the desktop's displays while it lives by ones with the given total and user areas
    (screen coordinates, pixels, one logical pixel per physical one); the first is the main one. */
class ScopedDisplays
{
public:
    struct Area
    {
        juce::Rectangle<int> total, user;
    };

    explicit ScopedDisplays (const std::vector<Area>& areas)
    {
        auto& list = getDisplays().displays;
        const auto model = saved.getFirst();
        list.clearQuick();

        for (const auto& area : areas)
        {
            auto display = model;
            display.isMain = list.isEmpty();
            display.totalArea = area.total;
            display.userArea = area.user;
            display.topLeftPhysical = area.total.getTopLeft();
            display.scale = 1.0;
            list.add (display);
        }
    }

    ~ScopedDisplays() { getDisplays().displays = saved; }

private:
    static juce::Displays& getDisplays()
    {
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    }

    const juce::Array<juce::Displays::Display> saved = getDisplays().displays;
};

ScopedDisplays::Area wholeDisplay (int x, int y, int w, int h) { return { { x, y, w, h }, { x, y, w, h } }; }
} // namespace

class EditorInAWindow : public NeedsADisplay
{
protected:
    /** The editor with the frame a window manager would draw around its window (none unless a
        test sets windowManagerFrame before open()). */
    struct FramedEditor : public ResizeableAudioProcessorEditor
    {
        FramedEditor (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& s, juce::BorderSize<int> f)
            : ResizeableAudioProcessorEditor (p, s), frame (f) {}

        juce::BorderSize<int> getWindowManagerFrame() const override { return frame; }

        const juce::BorderSize<int> frame;
    };

    juce::BorderSize<int> windowManagerFrame;

    void TearDown() override
    {
        window = nullptr;
        editor = nullptr;
    }

    /** Opens a new editor in a new window whose top left corner is at position (screen
        coordinates), as the host does: the window takes the editor's size, then its place. */
    void open (juce::Point<int> position)
    {
        editor = std::make_unique<FramedEditor> (processor, processor.apvts, windowManagerFrame);
        window = std::make_unique<juce::DocumentWindow> ("Quarle", juce::Colours::black, juce::DocumentWindow::closeButton);
        window->setResizable (true, false);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (position);
        window->setVisible (true);
        deliverPendingMessages();
        editor->composition.stopTimer();
    }

    /** Presses the mouse on the editor's resizable corner, drags it to target (screen
        coordinates) and releases it there. */
    void dragCornerTo (juce::Point<int> target)
    {
        ::dragCornerTo (*editor, *window, target);
    }

    /** The user area of the display the window stands on. */
    juce::Rectangle<int> userArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
    }

    /** Every edge of the window inside the user area of its display. */
    void expectWindowInsideItsDisplay() const
    {
        EXPECT_TRUE (userArea().contains (window->getScreenBounds()))
            << describe (window->getScreenBounds()) << " leaves " << describe (userArea());
    }

    ScopedSettingsFolder settings;
    HalvaneAudioProcessor processor;
    std::unique_ptr<ResizeableAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

//==============================================================================
struct CornerLimitRow
{
    const char* label;
    std::vector<ScopedDisplays::Area> displays;
    juce::Point<int> windowPosition;
    int largestWidth, largestHeight;  // of the editor, for growth to the right and down
    bool fits;                        // false where even half size leaves the display

    friend void PrintTo (const CornerLimitRow& row, std::ostream* os) { *os << row.label; }
};

class EditorCornerLimit : public EditorInAWindow,
                          public ::testing::WithParamInterface<CornerLimitRow> {};

TEST_P (EditorCornerLimit, FollowsWhereTheWindowStandsAndKeepsEveryEdgeOnItsDisplay)
{
    const auto row = GetParam();
    ScopedDisplays displays (row.displays);

    // Opened on the main display, then moved: the limit must follow the window.
    open (row.displays.front().user.getTopLeft());
    window->setTopLeftPosition (row.windowPosition);
    deliverPendingMessages();
    ASSERT_EQ (window->getPosition(), row.windowPosition);

    EXPECT_EQ (editor->getLargestSizeOnItsDisplay(), juce::Rectangle<int> (row.largestWidth, row.largestHeight));

    // Dragged far beyond the display's bottom right corner.
    dragCornerTo (row.displays.back().total.getBottomRight() + juce::Point<int> (3000, 3000));

    if (row.fits)
    {
        expectWindowInsideItsDisplay();
        EXPECT_TRUE (userArea().contains (editor->resizableCorner->getScreenBounds()));

        // As large as the display leaves, but for the rounding that holds the aspect ratio.
        EXPECT_NEAR (editor->getWidth(), row.largestWidth, 3);
        EXPECT_NEAR (editor->getHeight(), row.largestHeight, 1);
        EXPECT_LE (editor->getWidth(), row.largestWidth);
        EXPECT_LE (editor->getHeight(), row.largestHeight);
    }
    else
    {
        // Half size, but for the rounding that holds the aspect ratio.
        EXPECT_NEAR (editor->getWidth(), 490, 3);
        EXPECT_EQ (editor->getHeight(), 147);
    }

    EXPECT_EQ (window->getPosition(), row.windowPosition);
}

// The room for the editor is the user area less the window's frame (4 pixels on the left, right
// and bottom, 30 on top) right and down of where the window stands; the largest size is the
// largest ratio within that room, its products truncated, between half and double size.
INSTANTIATE_TEST_SUITE_P (Positions, EditorCornerLimit, ::testing::Values (
    // 1272 by 990 of room: 1272 / 980 = 1.29796, 382.9 high.
    CornerLimitRow { "AtTheTopLeftOf1280By1024", { wholeDisplay (0, 0, 1280, 1024) }, { 0, 0 }, 1272, 382, true },
    // 1123 by 790: 1123 / 980 = 1.14592, 338.04 high.
    CornerLimitRow { "149PixelsFromTheLeft", { wholeDisplay (0, 0, 1280, 1024) }, { 149, 200 }, 1123, 338, true },
    // 1172 by 190: the height binds, 190 / 295 = 0.64407, 631.19 wide.
    CornerLimitRow { "LowOnTheScreen", { wholeDisplay (0, 0, 1280, 1024) }, { 100, 800 }, 631, 190, true },
    // 272 by 90: even half size does not fit.
    CornerLimitRow { "NoRoomKeepsHalfSize", { wholeDisplay (0, 0, 1280, 1024) }, { 1000, 900 }, 490, 147, false },
    // 792 by 566: 792 / 980 = 0.80816, 238.4 high.
    CornerLimitRow { "AtTheTopLeftOf800By600", { wholeDisplay (0, 0, 800, 600) }, { 0, 0 }, 792, 238, true },
    // A panel takes the top 40 and bottom 40 pixels: 1272 by 350, 350 / 295 = 1.18644, 1162.7 wide.
    CornerLimitRow { "AboveABottomPanel", { { { 0, 0, 1280, 1024 }, { 0, 40, 1280, 944 } } }, { 0, 600 }, 1162, 350, true },
    // 2452 by 1306: double size.
    CornerLimitRow { "On2560By1440", { wholeDisplay (0, 0, 2560, 1440) }, { 100, 100 }, 1960, 590, true },
    // Moved onto an 800 by 600 display right of the main one: 672 by 466, 202.3 high.
    CornerLimitRow { "OnASecondDisplayToTheRight", { wholeDisplay (0, 0, 1280, 1024), wholeDisplay (1280, 0, 800, 600) },
                     { 1400, 100 }, 672, 202, true },
    // Moved onto an 800 by 600 display left of the main one: 692 by 516, 208.3 high.
    CornerLimitRow { "OnASecondDisplayToTheLeft", { wholeDisplay (0, 0, 1280, 1024), wholeDisplay (-800, 0, 800, 600) },
                     { -700, 50 }, 692, 208, true }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (EditorInAWindow, GrowingLeftOrUpTheLimitFollowsTheEdgeThatStays)
{
    ScopedDisplays displays ({ wholeDisplay (0, 0, 1280, 1024) });
    open ({ 700, 100 });
    editor->setSize (490, 147);
    ASSERT_EQ (editor->getScreenBounds(), juce::Rectangle<int> (704, 130, 490, 147));

    // Left: 1194 - 4 = 1190 of room, 1190 / 980 = 1.21429, 358.2 high; right: 1276 - 704 = 572.
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (true, false), juce::Rectangle<int> (1190, 358));
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (false, false), juce::Rectangle<int> (572, 172));

    // The host's window border dragged to the left checks the editor's bounds, in screen
    // coordinates, with the right edge fixed.
    auto bounds = editor->getScreenBounds().withLeft (-2000);
    editor->getConstrainer()->checkBounds (bounds, editor->getScreenBounds(), userArea(), false, true, false, false);
    EXPECT_EQ (bounds.getRight(), 1194);
    EXPECT_EQ (bounds.getWidth(), 1190);

    // Up: 877 - 30 = 847 of room and 1172 to the right, 1172 / 980 = 1.19592, 352.8 high; down:
    // 1020 - 730 = 290, 290 / 295 = 0.98305, 963.4 wide.
    window->setTopLeftPosition (100, 700);
    ASSERT_EQ (editor->getScreenBounds(), juce::Rectangle<int> (104, 730, 490, 147));
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (false, true), juce::Rectangle<int> (1172, 352));
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (false, false), juce::Rectangle<int> (963, 290));
}

TEST_F (EditorInAWindow, PercentageButtonReturnsToTheLargestSizeThatFitsWhere100PercentDoesNot)
{
    ScopedDisplays displays ({ wholeDisplay (0, 0, 800, 600) });
    settings.storeRatioText ("2.0");
    open ({ 50, 50 });

    // 742 by 516 of room: 742 / 980 = 0.75714, 223.4 high. The stored ratio stays.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (742, 223));
    EXPECT_EQ (storedRatio (*editor), "2.0");
    expectWindowInsideItsDisplay();

    editor->setSize (600, 180);
    editor->resetButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->getWidth() != 600; }));

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (742, 223));
    expectWindowInsideItsDisplay();
    EXPECT_EQ (window->getPosition(), juce::Point<int> (50, 50));
    EXPECT_EQ (editor->resetButton.getButtonText(), "76%");

    // What the user asked for is stored, and comes back where it fits.
    EXPECT_EQ (storedRatio (*editor), "1.0");
}

TEST_F (EditorInAWindow, ANewEditorInAWindowOnASmallDisplayOpensWithinIt)
{
    ScopedDisplays displays ({ wholeDisplay (0, 0, 800, 600) });
    settings.storeRatioText ("2.0");
    open ({ 0, 0 });
    ASSERT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (792, 238));

    // The old editor goes first, then the new one opens at the stored 2.0 in the same window.
    window->clearContentComponent();
    editor = nullptr;
    editor = std::make_unique<ResizeableAudioProcessorEditor> (processor, processor.apvts);
    window->setContentNonOwned (editor.get(), true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->getWidth() < 1960; }));

    // 792 by 566 of room: 792 / 980 = 0.80816, 238.4 high.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (792, 238));
    expectWindowInsideItsDisplay();
    EXPECT_EQ (storedRatio (*editor), "2.0");
}

TEST_F (EditorInAWindow, AMoveOrACheckWithNoEdgeDraggedKeepsTheSizeEvenOffTheDisplay)
{
    ScopedDisplays displays ({ wholeDisplay (0, 0, 800, 600) });
    open ({ 0, 0 });

    // What a stored 740 pixels opens at: 222.76 high, truncated, where holding the aspect ratio
    // would round to 223 and then make the width 741.
    editor->setSize (740, 222);
    ASSERT_EQ (storedRatio (*editor), "0.7551020383834839");

    // The user may move the window partly off the display.
    window->setTopLeftPosition (500, 450);

    // The host's window, dragged by its title bar, checks the editor's bounds with no edge
    // dragged...
    const auto before = editor->getScreenBounds();
    auto bounds = before;
    editor->getConstrainer()->checkBounds (bounds, before, userArea(), false, false, false, false);
    EXPECT_EQ (bounds, before);

    // ...as does the host when it lays out the editor it holds.
    editor->setBoundsConstrained (editor->getBounds());
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (740, 222));
    EXPECT_EQ (storedRatio (*editor), "0.7551020383834839");
}

TEST_F (EditorInAWindow, AnEditorThatFitsKeepsItsStoredSizeToThePixel)
{
    // 1269 wide stored opens 1269 by 381 (381.99, truncated), which fills the room below and
    // right of the window exactly: 1276 - 7 by 1020 - 639.
    ScopedDisplays displays ({ wholeDisplay (0, 0, 1280, 1024) });
    settings.storeRatioText ("1.2948979139328");
    open ({ 3, 609 });

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1269, 381));
    expectWindowInsideItsDisplay();
}

TEST_F (EditorInAWindow, TheWindowManagersFrameTakesItsShareOfTheRoom)
{
    // A title bar of 20 and borders of 3 (left), 5 (bottom) and 6 (right) outside the window,
    // around its own 30 on top and 4 on each other side.
    ScopedDisplays displays ({ wholeDisplay (0, 0, 1280, 1024) });
    windowManagerFrame = juce::BorderSize<int> (20, 3, 5, 6);
    open ({ 700, 300 });
    editor->setSize (490, 147);
    ASSERT_EQ (editor->getScreenBounds(), juce::Rectangle<int> (704, 330, 490, 147));

    // Right: 1280 - 6 - 4 - 704 = 566, 566 / 980 = 0.57755, 170.4 high. Left: 1194 - 4 - 3 =
    // 1187, 1187 / 980 = 1.21122, 357.3 high, and 1024 - 5 - 4 - 330 = 685 down.
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (false, false), juce::Rectangle<int> (566, 170));
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (true, false), juce::Rectangle<int> (1187, 357));

    // Up: 377 - 30 - 20 = 327, 327 / 295 = 1.10847, 1086.3 wide. Right: 1280 - 6 - 4 - 104 =
    // 1166, 1166 / 980 = 1.18980, 351.0 high (350.99, truncated).
    window->setTopLeftPosition (100, 200);
    ASSERT_EQ (editor->getScreenBounds(), juce::Rectangle<int> (104, 230, 490, 147));
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (false, true), juce::Rectangle<int> (1086, 327));
    EXPECT_EQ (editor->getLargestSizeOnItsDisplay (false, false), juce::Rectangle<int> (1166, 350));

    // The corner dragged far beyond the display leaves the frame on it.
    dragCornerTo ({ 3000, 3000 });
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1166, 350));
    EXPECT_EQ (windowManagerFrame.addedTo (window->getScreenBounds()).getRight(), 1280);
}

TEST_F (EditorInAWindow, OnAScreenNarrowerThanHalfSizeTheStartKeepsTheStoredSize)
{
    // 480 by 360: even half size (498 wide with the window's border) does not fit.
    ScopedDisplays displays ({ wholeDisplay (0, 0, 480, 360) });
    settings.storeRatioText ("1.0");
    open ({ 100, 50 });
    editor->fitWindowInsideItsDisplay();
    deliverPendingMessages();

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (490, 147));
    // Moved left as far as it goes; it fits below.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 50, 498, 181));
    EXPECT_EQ (storedRatio (*editor), "1.0");

    window = nullptr;
    editor = nullptr;
    EXPECT_EQ (settings.readRatioText(), "1.0");
}

//==============================================================================
// The editor in the application's own host window (title bar and 4-pixel border, so the editor
// stands 4, 30 from the window's top left corner and the window is 8 wider and 34 taller) on a
// 1280 by 1024 display, its borders dragged with the mouse.

struct BorderDragRow
{
    const char* label;
    juce::Point<int> windowPosition;
    int editorWidth, editorHeight;     // before the drag
    char edge;                         // 'l', 't', 'r' or 'b'
    int distance;                      // pixels outward
    int width, height;                 // of the editor after the drag
    bool staysOnTheDisplay;

    friend void PrintTo (const BorderDragRow& row, std::ostream* os) { *os << row.label; }
};

/** The editor in the application's host window, opened by openWindow(). */
class EditorInTheHostWindow : public NeedsADisplay
{
protected:
    void openWindow()
    {
        // Input not muted, as the application's checks run it: no notice bar above the editor.
        auto* hostSettings = new juce::PropertySet();
        hostSettings->setValue ("shouldMuteInput", false);
        window = std::make_unique<juce::StandaloneFilterWindow> ("Quarle", juce::Colours::black, hostSettings, true);
        editor = dynamic_cast<ResizeableAudioProcessorEditor*> (window->getAudioProcessor()->getActiveEditor());
        ASSERT_NE (editor, nullptr);
        window->setVisible (true);
        deliverPendingMessages();
    }

    void TearDown() override { window = nullptr; }

    /** Presses the mouse on the middle of one border of the window, moves it distance pixels
        outward and releases it. */
    void dragBorder (char edge, int distance)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto w = window->getWidth(), h = window->getHeight();
        const auto press = edge == 'l' ? juce::Point<int> (1, h / 2) : edge == 'r' ? juce::Point<int> (w - 2, h / 2)
                         : edge == 't' ? juce::Point<int> (w / 2, 1) : juce::Point<int> (w / 2, h - 2);
        const auto offset = edge == 'l' ? juce::Point<int> (-distance, 0) : edge == 'r' ? juce::Point<int> (distance, 0)
                          : edge == 't' ? juce::Point<int> (0, -distance) : juce::Point<int> (0, distance);
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto send = [peer] (juce::Point<int> where, juce::ModifierKeys modifiers)
        {
            sendMouseEvent (*peer, where, modifiers);
        };

        send (press, {});
        ASSERT_NE (dynamic_cast<juce::ResizableBorderComponent*> (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()), nullptr);
        send (press, held);
        // The window moves under the mouse as its top or left border follows it.
        const auto start = window->getPosition();
        send (press + offset - (window->getPosition() - start), held);
        send (press + offset - (window->getPosition() - start), {});
        deliverPendingMessages();
    }

    ScopedSettingsFolder settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    ResizeableAudioProcessorEditor* editor = nullptr;
};

class EditorBorderDrag : public EditorInTheHostWindow,
                         public ::testing::WithParamInterface<BorderDragRow>
{
protected:
    void SetUp() override
    {
        NeedsADisplay::SetUp();

        if (! (IsSkipped() || HasFatalFailure()))
            openWindow();
    }
};

TEST_P (EditorBorderDrag, GrowsFromTheEdgesNotDraggedToTheLargestSizeThatFitsAndNeverShrinks)
{
    const auto row = GetParam();
    ScopedDisplays displays ({ wholeDisplay (0, 0, 1280, 1024) });
    editor->setSize (row.editorWidth, row.editorHeight);
    window->setTopLeftPosition (row.windowPosition);
    deliverPendingMessages();
    ASSERT_EQ (window->getBounds(), juce::Rectangle<int> (row.windowPosition.x, row.windowPosition.y,
                                                          row.editorWidth + 8, row.editorHeight + 34));
    const auto before = window->getBounds();

    // Where the display stops it, twice: a second drag the same way must not make it swing.
    const auto limited = row.width < row.editorWidth + (row.edge == 'l' || row.edge == 'r' ? row.distance : 0)
                      || row.height < row.editorHeight + (row.edge == 't' || row.edge == 'b' ? row.distance : 0);

    for (int drag = 0; drag < (limited ? 2 : 1); ++drag)
    {
        SCOPED_TRACE (drag == 0 ? "first drag" : "second drag");
        dragBorder (row.edge, row.distance);

        EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (row.width, row.height));
        EXPECT_EQ (window->getBounds().withZeroOrigin(), juce::Rectangle<int> (row.width + 8, row.height + 34));

        // The edges not dragged stay: the left one but for a drag of it, the top one but for a
        // drag of it, the right one for a drag of the left, the bottom one for a drag of the top.
        const auto after = window->getBounds();
        EXPECT_EQ (row.edge == 'l' ? after.getRight() : after.getX(), row.edge == 'l' ? before.getRight() : before.getX());
        EXPECT_EQ (row.edge == 't' ? after.getBottom() : after.getY(), row.edge == 't' ? before.getBottom() : before.getY());

        if (row.staysOnTheDisplay)
        {
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1280, 1024).contains (after)) << describe (after);
        }
    }
}

// The room for the editor is the display less the window's frame, from the edges that stay; the
// largest size is the largest ratio within it, its products truncated.
INSTANTIATE_TEST_SUITE_P (NearEachScreenEdge, EditorBorderDrag, ::testing::Values (
    // 1276 - 84 = 1192 of room: 1192 / 980 = 1.21633, 358.8 high.
    BorderDragRow { "RightBorderNearTheRightEdge", { 80, 100 }, 1180, 355, 'r', 39, 1192, 358, true },
    // 1020 - 670 = 350 of room below: 350 / 295 = 1.18644, 1162.7 wide.
    BorderDragRow { "RightBorderNearTheBottomEdge", { 100, 640 }, 980, 295, 'r', 200, 1162, 350, true },
    // 1020 - 680 = 340 below: 340 / 295 = 1.15254, 1129.5 wide.
    BorderDragRow { "BottomBorderNearTheBottomEdge", { 50, 650 }, 980, 295, 'b', 100, 1129, 340, true },
    // 1276 - 254 = 1022 to the right: 1022 / 980 = 1.04286, 307.6 high.
    BorderDragRow { "BottomBorderNearTheRightEdge", { 250, 100 }, 980, 295, 'b', 100, 1022, 307, true },
    // 365 - 30 = 335 above the editor's bottom: 335 / 295 = 1.13559, 1112.9 wide.
    BorderDragRow { "TopBorderNearTheTopEdge", { 100, 40 }, 980, 295, 't', 100, 1112, 335, true },
    BorderDragRow { "TopBorderNearTheRightEdge", { 250, 500 }, 980, 295, 't', 100, 1022, 307, true },
    // 1044 - 4 = 1040 left of the editor's right edge: 1040 / 980 = 1.06122, 313.1 high.
    BorderDragRow { "LeftBorderNearTheLeftEdge", { 60, 100 }, 980, 295, 'l', 100, 1040, 313, true },
    BorderDragRow { "LeftBorderNearTheBottomEdge", { 250, 640 }, 980, 295, 'l', 200, 1162, 350, true },
    // 1180 by 355 (355.2) fills the 355 below it: the largest ratio there, 355 / 295, gives only
    // 1179.3 wide, but the window keeps the pixel it has.
    BorderDragRow { "RightBorderOfAWindowThatFillsTheHeight", { 50, 635 }, 1180, 355, 'r', 20, 1180, 355, true },
    // Half size low on the screen, where even that leaves the display: it stays half size; holding
    // the aspect ratio by rounding would make it 148 high.
    BorderDragRow { "BottomBorderAtHalfSizeWithoutRoom", { 100, 900 }, 490, 147, 'b', 10, 490, 147, false },
    // Room to spare: the dragged side leads, 780 / 980 x 295 = 234.8, 235 x 980 / 295 = 780.7.
    BorderDragRow { "RightBorderWithRoomToSpare", { 100, 100 }, 735, 221, 'r', 45, 780, 235, true },
    BorderDragRow { "TopBorderWithRoomToSpare", { 100, 300 }, 735, 221, 't', 14, 781, 235, true }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// The size is stored once the user sets one, and only then: the size the editor opens at and a
// reduction to fit a small display are not the user's. A quit whose size file cannot be written
// (here its folder is a plain file) says so, and exits with status 1, only when the user set a
// size that is lost.

enum class SizeAction
{
    none,
    fitToItsDisplay,    // as the application does when it opens its window
    cornerDrag,
    borderDrag,
    percentageButton    // at 100 %: the size stays, but the user asked for it
};

struct SizeStoringRow
{
    const char* label;
    juce::Rectangle<int> display;
    SizeAction action;
    int width;                  // of the editor after the action
    bool userSetTheSize;

    friend void PrintTo (const SizeStoringRow& row, std::ostream* os) { *os << row.label; }
};

class EditorSizeStoring : public EditorInTheHostWindow,
                          public ::testing::WithParamInterface<SizeStoringRow>
{
protected:
    void SetUp() override
    {
        NeedsADisplay::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        settings.makeUnwritable();
        displays.emplace (std::vector<ScopedDisplays::Area> { { GetParam().display, GetParam().display } });
        openWindow();
    }

    void TearDown() override
    {
        EditorInTheHostWindow::TearDown();
        displays.reset();
    }

    std::optional<ScopedDisplays> displays;
};

TEST_P (EditorSizeStoring, AQuitSaysTheSizeIsLostOnlyWhenTheUserSetOne)
{
    const auto row = GetParam();
    window->setTopLeftPosition (20, 20);
    deliverPendingMessages();

    switch (row.action)
    {
        case SizeAction::none:              break;
        case SizeAction::fitToItsDisplay:   editor->fitWindowInsideItsDisplay(); break;
        // The corner is pressed 4 pixels in from the editor's bottom right: 245 by 74 smaller.
        case SizeAction::cornerDrag:        dragCornerTo (*editor, *window, editor->getScreenBounds().getBottomRight() - juce::Point<int> (249, 78)); break;
        case SizeAction::borderDrag:        dragBorder ('r', 98); break;
        case SizeAction::percentageButton:
            editor->resetButton.triggerClick();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return storedRatio (*editor) == "1.0"; }));
            break;
    }

    deliverPendingMessages();
    EXPECT_EQ (editor->getWidth(), row.width);

    // The quit's save step, as the application does it.
    juce::StringArray lines;
    UnsavedSettingsReport report ([&lines] (const juce::String& line) { lines.add (line); });
    auto* sizeSettings = editor->getSizeSettings();
    ASSERT_NE (sizeSettings, nullptr);
    const auto written = report.write (*sizeSettings, "window size");

    if (row.userSetTheSize)
    {
        EXPECT_FALSE (written);
        EXPECT_EQ (lines.joinIntoString ("\n"),
                   "Quarle: the window size could not be saved to " + settings.getFile().getFullPathName() + ": Not a directory");
        EXPECT_EQ (report.getExitStatus(), UnsavedSettingsReport::failureExitStatus);
    }
    else
    {
        EXPECT_TRUE (written);
        EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
        EXPECT_EQ (report.getExitStatus(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Actions, EditorSizeStoring, ::testing::Values (
    SizeStoringRow { "OnlyOpened",               { 0, 0, 1280, 1024 }, SizeAction::none,             980, false },
    // 800 less the window's 8 pixels of border: 792 / 980 x 295 = 238.4.
    SizeStoringRow { "FittedToASmallDisplay",    { 0, 0, 800, 600 },   SizeAction::fitToItsDisplay,  792, false },
    SizeStoringRow { "CornerDragged",            { 0, 0, 1280, 1024 }, SizeAction::cornerDrag,       735, true },
    SizeStoringRow { "BorderDragged",            { 0, 0, 1280, 1024 }, SizeAction::borderDrag,       1078, true },
    SizeStoringRow { "PercentageButtonClicked",  { 0, 0, 1280, 1024 }, SizeAction::percentageButton, 980, true }),
    [] (const auto& info) { return std::string (info.param.label); });
