/*
 * Tests for the menu bar built on the audio processor: its child layout and stacking, the preset
 * menu, menu choices and the previous/next steps, undo and redo, loading and saving presets
 * through scripted dialogs, its rendering and the wording of its save-failure alerts.
 * MenuBarFixture points the processor's preset root at a scratch folder. It writes preset files
 * from a second processor, and only then builds the bar, because the bar lists the folders when it
 * is constructed. Derived fixtures add attached controls or install ScriptedDialogs, which stand
 * in for the user. Button clicks go either straight to buttonClicked or through triggerClick,
 * which only takes effect once deliverPostedMessages has run the posted message.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include "gui/MenuBar.h"
#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/TestNames.h"

namespace
{
    // Looks only at direct children and returns the first one whose name matches, or nullptr. The
    // tests pass it the names the bar gives its children.
    juce::Component* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    /** The menu as one line: sub-menus as name{item=id,...}, separators as ---, items as text=id. */
    juce::String describe (const juce::PopupMenu& menu)
    {
        // Recurses into sub-menus, so an empty folder shows as "Ab{}". Entries are joined by
        // commas with no spaces, giving strings such as "A{x=1,Y=2},---,Randomize=-1".
        juce::StringArray entries;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                entries.add ("---");
            else if (item.subMenu != nullptr)
                entries.add (item.text + "{" + describe (*item.subMenu) + "}");
            else
                entries.add (item.text + "=" + juce::String (item.itemID));
        }

        return entries.joinIntoString (",");
    }

    /** A folder of its own below the system's temporary folder, removed again with the object.
        Its name is random, since tests run in parallel processes. */
    struct ScratchFolder
    {
        // The folder member is initialised before this body runs, so the directory is created at
        // the random path chosen below.
        ScratchFolder()  { folder.createDirectory(); }
        ~ScratchFolder() { folder.deleteRecursively(); }

        // The 64-bit random hex suffix keeps parallel test processes apart.
        // getNonexistentChildFile still picks a free name if that path happens to exist already.
        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("QuarleMenuBarTests-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false) };
    };

    /** Lets the process write at most maxBytes into any file while it exists (also as root), with
        the signal for an oversized write ignored so that the write just fails. */
    struct ScopedFileSizeLimit
    {
        // Only the soft limit is lowered; the hard limit is copied from the current one, so the
        // destructor may raise the soft limit again. SIGXFSZ is ignored before the limit takes
        // effect, so no write can meet the lower limit while the default handler would still end
        // the process.
        explicit ScopedFileSizeLimit (rlim_t maxBytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit = previous;
            limit.rlim_cur = maxBytes;
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        // The old limit comes back before the old handler, so no oversized write can raise SIGXFSZ
        // under the restored handler.
        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        // Filled by getrlimit in the constructor and written back unchanged by the destructor.
        rlimit previous {};
        // Whatever std::signal returned for SIGXFSZ; restored on destruction.
        void (*previousHandler) (int) = nullptr;
    };

    // A fresh block on each call. The tests compare written preset files with it byte for byte, so
    // any change to the state's contents between the save and this call shows up as a mismatch.
    juce::MemoryBlock stateOf (HalvaneAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}

//==============================================================================
/** A processor whose preset folders are a scratch folder, and a bar built on it. */
class MenuBarFixture : public ::testing::Test
{
protected:
    // Members are built in declaration order (scratch, source, processor, bar) and destroyed in
    // reverse. The bar therefore goes before the processor it listens to, and the scratch folder
    // is removed last.
    MenuBarFixture()
    {
        processor.presets.rootFolder = scratch.folder;
    }

    /** Folders A (x, Y), Ab (empty) and b (z): presetFiles A/x, A/Y, b/z with ids 1, 2, 3. */
    void makePresetFolders()
    {
        // The expected menu lists x before Y (ids 1 and 2), an order that a plain character-code
        // sort would reverse. "Ab" sits between "A" and "b" and holds nothing.
        writePreset (scratch.folder.getChildFile ("A/x.xml"), "x");
        writePreset (scratch.folder.getChildFile ("A/Y.xml"), "Y");
        scratch.folder.getChildFile ("Ab").createDirectory();
        writePreset (scratch.folder.getChildFile ("b/z.xml"), "z");
    }

    /** A preset file holding a state named programName (from a processor of its own). */
    void writePreset (const juce::File& file, const juce::String& programName)
    {
        // The name is set on the separate source processor, so the processor under test keeps its
        // own name and state. The ASSERTs below end only this helper on failure, not the calling
        // test.
        source.presets.setProgramName (programName);
        const auto state = stateOf (source);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
    }

    void buildBar()
    {
        // The preset-menu tests expect the folder listing right after construction, so folders
        // must exist before this is called.
        bar = std::make_unique<MenuBar> (processor, processor.apvts);
    }

    juce::Button& button (const juce::String& name)
    {
        // The name must be one of the bar's buttons; the jassert checks this only in debug builds.
        auto* found = dynamic_cast<juce::Button*> (findChild (*bar, name));
        jassert (found != nullptr);
        return *found;
    }

    juce::String labelText()
    {
        // A missing label yields a string that no expectation matches, so it shows as a failed
        // comparison instead of a null dereference.
        auto* label = dynamic_cast<juce::Label*> (findChild (*bar, "Name label"));
        return label != nullptr ? label->getText() : "(no label)";
    }

    // Shorthand for the processor's preset handler, whose index, names and folders the tests
    // inspect.
    PresetsHandler& presets() { return processor.presets; }

    // Declared first, so it is the last member destroyed; every file the tests write is gone by
    // then.
    ScratchFolder scratch;
    // Used only to produce preset files, so writing presets leaves the tested processor untouched.
    HalvaneAudioProcessor source;
    HalvaneAudioProcessor processor;
    // Null until buildBar; a test may reset it to check what happens after the bar is gone.
    std::unique_ptr<MenuBar> bar;
};

//==============================================================================
TEST_F (MenuBarFixture, ChildrenAreCreatedInOrderAsTransparentEmptyButtonsAndALabel)
{
    // The children are checked in the order the bar adds them, which is also their stacking order:
    // later children lie in front of earlier ones.
    buildBar();

    juce::StringArray names;
    for (auto* child : bar->getChildren())
        names.add (child->getName());

    // The presets button is added last although it is laid out left of previous and next, which
    // puts it in front of the label it overlaps.
    EXPECT_EQ (names.joinIntoString ("|"),
               "Undo button|Redo button|Name label|Previous button|Next button|Load button|"
               "Save button|Help button|Presets button");
    EXPECT_EQ (bar->getName(), "Menu bar");
    // Bounds the bar gives itself before anyone resizes it.
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 0, 1060, 30));

    for (auto* child : bar->getChildren())
    {
        EXPECT_TRUE (child->isVisible()) << child->getName();

        if (auto* textButton = dynamic_cast<juce::TextButton*> (child))
        {
            EXPECT_TRUE (textButton->getButtonText().isEmpty()) << child->getName();
            // Alpha 0x00: the buttons' fill colour is fully transparent, so only their
            // look-and-feel's drawing shows.
            EXPECT_EQ (textButton->findColour (juce::TextButton::buttonColourId).getARGB(), 0x00a45c94u)
                << child->getName();
        }
    }
}

//==============================================================================
struct ChildRow
{
    // The name passed to findChild and also used as the test name.
    const char* name;
    juce::Rectangle<int> bounds;
    // Compared only for text buttons; the label's zero is never checked.
    int connectedEdges;
    // An empty string stands for no tooltip; checked only for text buttons.
    const char* tooltip;

    friend void PrintTo (const ChildRow& row, std::ostream* os) { *os << row.name; }
};

// Combines the bar fixture with a row of layout data, so each row gets a freshly built bar.
class MenuBarChild : public MenuBarFixture, public ::testing::WithParamInterface<ChildRow> {};

TEST_P (MenuBarChild, HasItsBoundsEdgesAndTooltip)
{
    buildBar();
    bar->setBounds (0, 0, 980, 30);    // as the composition places it: the children stay put

    const auto& row = GetParam();
    auto* child = findChild (*bar, row.name);
    ASSERT_NE (child, nullptr);

    // After the resize to 980, the label spans x 120 to 666 and the presets button starts at 659,
    // so the two overlap by seven columns.
    EXPECT_EQ (child->getBounds(), row.bounds);

    if (auto* textButton = dynamic_cast<juce::TextButton*> (child))
    {
        // Every button from presets to help is connected on its right, so they draw as one strip;
        // undo and redo stand alone.
        EXPECT_EQ (textButton->getConnectedEdgeFlags(), row.connectedEdges);
        EXPECT_EQ (textButton->getTooltip(), juce::String (row.tooltip));
    }
}

// Save ends at x 939 and help starts at 940, so column 939 is covered by no child. The buttons
// span y 1 to 28, leaving rows 0 and 29 to the bar.
INSTANTIATE_TEST_SUITE_P (Layout, MenuBarChild, ::testing::Values (
    ChildRow { "Undo button",     { 0, 1, 60, 28 },   0, "Undo last action" },
    ChildRow { "Redo button",     { 60, 1, 60, 28 },  0, "Redo last undone action" },
    ChildRow { "Name label",      { 120, 0, 546, 30 }, 0, "" },
    ChildRow { "Presets button",  { 659, 1, 80, 28 }, juce::Button::ConnectedOnRight,
               "Show presets list (if present in the user documents folder)" },
    ChildRow { "Previous button", { 739, 1, 40, 28 }, juce::Button::ConnectedOnRight, "" },
    ChildRow { "Next button",     { 779, 1, 40, 28 }, juce::Button::ConnectedOnRight, "" },
    ChildRow { "Load button",     { 819, 1, 60, 28 }, juce::Button::ConnectedOnRight, "Load preset from XML file" },
    ChildRow { "Save button",     { 879, 1, 60, 28 }, juce::Button::ConnectedOnRight,
               "Save preset to XML file (the file name will be copied to the preset metadata as preset name)" },
    ChildRow { "Help button",     { 940, 1, 40, 28 }, juce::Button::ConnectedOnRight,
               "Open user guide (if present in the user documents folder)" }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });

//==============================================================================
struct HitRow
{
    juce::Point<int> point;
    const char* expectedName;

    // Prints the point, since these rows carry no label.
    friend void PrintTo (const HitRow& row, std::ostream* os) { *os << row.point.x << ", " << row.point.y; }
};

class MenuBarHit : public MenuBarFixture, public ::testing::WithParamInterface<HitRow> {};

TEST_P (MenuBarHit, ReachesTheFrontmostChildThere)
{
    buildBar();
    bar->setBounds (0, 0, 980, 30);
    // getComponentAt gives nothing for a component that is not visible, so the bar is shown first.
    bar->setVisible (true);    // as the composition shows it

    // Returns the frontmost child whose bounds hold the point, or the bar itself where no child
    // does.
    auto* hit = bar->getComponentAt (GetParam().point);
    ASSERT_NE (hit, nullptr);
    EXPECT_EQ (hit->getName(), GetParam().expectedName);
}

// x 660 and 665 fall both in the label (120 to 665) and in the presets button (659 and on); 658
// lies only in the label.
INSTANTIATE_TEST_SUITE_P (ZOrder, MenuBarHit, ::testing::Values (
    HitRow { { 660, 15 }, "Presets button" },   // inside the label, but the button lies in front
    HitRow { { 665, 15 }, "Presets button" },
    HitRow { { 658, 15 }, "Name label" },
    HitRow { { 30, 15 },  "Undo button" },
    HitRow { { 30, 0 },   "Menu bar" },         // rows 0 and 29 lie under no button
    HitRow { { 900, 29 }, "Menu bar" },
    HitRow { { 939, 15 }, "Menu bar" },         // nor does the column between save and help
    HitRow { { 940, 15 }, "Help button" }),
    [] (const auto& info) { return "At" + std::to_string (info.param.point.x) + "And" + std::to_string (info.param.point.y); });

//==============================================================================
TEST_F (MenuBarFixture, LabelShowsANameRestoredBeforeTheBarWasBuiltAndListeningEndsWithTheBar)
{
    // The name is restored into the processor before any bar exists, so the label must read the
    // current name when the bar is built, not wait for a change.
    source.presets.setProgramName ("Restored Warmth");
    const auto state = stateOf (source);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    buildBar();
    EXPECT_EQ (labelText(), "Restored Warmth");

    presets().setProgramName ("Later");
    // A later name change reaches the label, so the bar listens to the preset handler while it
    // lives.
    EXPECT_EQ (labelText(), "Later");

    bar.reset();
    // Destroying the bar leaves the handler's listener pointer null, which the next call relies
    // on.
    EXPECT_EQ (presets().presetListener.load(), nullptr);
    presets().setProgramName ("After the bar");   // must not reach the deleted bar
}

//==============================================================================
enum class Folders { threeWithOneEmpty, onlyAnEmptyOne, noPresetRoot };

// One row per folder layout, with the menu string that describe must return.
struct MenuRow
{
    const char* label;
    Folders folders;
    const char* expectedMenu;

    friend void PrintTo (const MenuRow& row, std::ostream* os) { *os << row.label; }
};

// Combines the bar fixture with a folder layout row.
class MenuBarPresetMenu : public MenuBarFixture, public ::testing::WithParamInterface<MenuRow> {};

TEST_P (MenuBarPresetMenu, ListsFoldersThenTheTwoPrograms)
{
    // Each case arranges the scratch folder before buildBar, since the bar reads it when built.
    switch (GetParam().folders)
    {
        case Folders::threeWithOneEmpty: makePresetFolders(); break;
        case Folders::onlyAnEmptyOne:    scratch.folder.getChildFile ("Empty").createDirectory(); break;
        // Removes the preset root itself; the ScratchFolder destructor then has nothing left to
        // delete.
        case Folders::noPresetRoot:      scratch.folder.deleteRecursively(); break;
    }

    buildBar();
    // Ids count files across folders in listing order; Randomize and Default carry the fixed ids
    // -1 and -2.
    EXPECT_EQ (describe (bar->getPresetMenu()), GetParam().expectedMenu);

    // A rebuild gives the same menu, not a second copy of the programs.
    bar->refreshPresetMenu();
    EXPECT_EQ (describe (bar->getPresetMenu()), GetParam().expectedMenu);
}

// The separator appears only when there is at least one folder, even an empty one; with no root,
// only the two programs are listed.
INSTANTIATE_TEST_SUITE_P (Folders, MenuBarPresetMenu, ::testing::Values (
    MenuRow { "ThreeFolders", Folders::threeWithOneEmpty, "A{x=1,Y=2},Ab{},b{z=3},---,Randomize=-1,Default=-2" },
    MenuRow { "OnlyAnEmptyFolder", Folders::onlyAnEmptyOne, "Empty{},---,Randomize=-1,Default=-2" },
    MenuRow { "NoPresetRoot", Folders::noPresetRoot, "Randomize=-1,Default=-2" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct ChoiceRow
{
    // One menu choice, given as the id the popup would return, with an optional file to delete
    // first.
    const char* label;
    // Menu ids are 1-based (id 3 is presetFiles[2]); 0 is what a dismissed popup menu returns.
    int result;
    // 0-based, unlike the menu ids: index 2 is the file behind id 3.
    int fileToDeleteFirst;     // index into presetFiles, or -1
    int expectedIndex;
    const char* expectedName;

    friend void PrintTo (const ChoiceRow& row, std::ostream* os) { *os << row.label; }
};

// Combines the bar fixture with a choice row.
class MenuBarPresetChoice : public MenuBarFixture, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P (MenuBarPresetChoice, LoadsTheChosenFileAndMovesTheIndexOnlyWhenItWasRead)
{
    // Choosing id 2 first puts the index at 1 and the name at "Y", so each row can show whether
    // its choice moved them.
    makePresetFolders();
    buildBar();
    bar->handlePresetMenuResult (2);
    ASSERT_EQ (presets().currentPresetIndex, 1);
    ASSERT_EQ (presets().programName, "Y");

    const auto& row = GetParam();
    if (row.fileToDeleteFirst >= 0)
    {
        // The file goes after the menu was built, so presetFiles still lists it while its read
        // fails.
        ASSERT_TRUE (presets().presetFiles[row.fileToDeleteFirst].deleteFile());
    }

    // The menu is captured to check that a choice neither rebuilds nor changes it, even when its
    // file has vanished.
    const auto menuBefore = describe (bar->getPresetMenu());
    bar->handlePresetMenuResult (row.result);

    EXPECT_EQ (presets().currentPresetIndex, row.expectedIndex);
    EXPECT_EQ (presets().programName, row.expectedName);
    EXPECT_EQ (labelText(), row.expectedName);
    EXPECT_EQ (describe (bar->getPresetMenu()), menuBefore);
}

// VanishedThirdFile: id 3 points at the deleted z, so index 1 and "Y" stay. Randomize and Default
// replace the name but keep the index.
INSTANTIATE_TEST_SUITE_P (Entries, MenuBarPresetChoice, ::testing::Values (
    ChoiceRow { "ThirdFile",         3, -1, 2, "z" },
    ChoiceRow { "VanishedThirdFile", 3,  2, 1, "Y" },
    ChoiceRow { "Dismissed",         0, -1, 1, "Y" },
    ChoiceRow { "Randomize",        -1, -1, 1, "Randomized program" },
    ChoiceRow { "Default",          -2, -1, 1, "Default program" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct StepRow
{
    // One previous or next click from a given starting file, with an optional file to delete after
    // the start.
    const char* label;
    // A menu id, so 1 loads presetFiles[0] and 3 loads presetFiles[2].
    int startId;               // menu entry loaded first
    const char* buttonName;
    int fileToDeleteFirst;     // index into presetFiles, or -1
    int expectedIndex;
    const char* expectedName;

    friend void PrintTo (const StepRow& row, std::ostream* os) { *os << row.label; }
};

class MenuBarStep : public MenuBarFixture, public ::testing::WithParamInterface<StepRow> {};

// Unlike a menu choice, a step moves the index even when the file it lands on cannot be read.
TEST_P (MenuBarStep, WrapsAroundAndMovesTheIndexEvenWhenTheLoadFails)
{
    makePresetFolders();
    buildBar();

    const auto& row = GetParam();
    bar->handlePresetMenuResult (row.startId);

    if (row.fileToDeleteFirst >= 0)
    {
        ASSERT_TRUE (presets().presetFiles[row.fileToDeleteFirst].deleteFile());
    }

    // Calls the listener method directly, so no message loop is needed.
    bar->buttonClicked (&button (row.buttonName));

    EXPECT_EQ (presets().currentPresetIndex, row.expectedIndex);
    EXPECT_EQ (presets().programName, row.expectedName);
}

// NextFromLast: from index 2, next wraps to 0, giving "x". PreviousFromFirst: from 0, previous
// wraps to 2, giving "z". NextOntoVanishedFile and PreviousOntoVanished land on a deleted file:
// the index moves there while the name stays "x".
INSTANTIATE_TEST_SUITE_P (Steps, MenuBarStep, ::testing::Values (
    StepRow { "NextFromLast",           3, "Next button",     -1, 0, "x" },
    StepRow { "PreviousFromFirst",      1, "Previous button", -1, 2, "z" },
    StepRow { "NextOntoVanishedFile",   1, "Next button",      1, 1, "x" },
    StepRow { "PreviousOntoVanished",   1, "Previous button",  2, 2, "x" }),
    [] (const auto& info) { return std::string (info.param.label); });

// No preset folders exist here, so presetFiles is empty.
TEST_F (MenuBarFixture, StepsWithoutPresetFilesDoNothing)
{
    buildBar();
    presets().setProgramName ("Untouched");

    bar->buttonClicked (&button ("Next button"));
    bar->buttonClicked (&button ("Previous button"));

    // Both steps leave the index at 0 and the name untouched.
    EXPECT_EQ (presets().currentPresetIndex, 0);
    EXPECT_EQ (presets().programName, "Untouched");
}

//==============================================================================
TEST_F (MenuBarFixture, UndoAndRedoButtonsRestoreValuesAndMarkTheName)
{
    buildBar();
    // "gain" must exist in the tree state; the test stops here if it does not.
    auto* gain = processor.apvts.getParameter ("gain");
    ASSERT_NE (gain, nullptr);
    const auto original = gain->getValue();
    // Picks a value on the far side of 0.5, so it always differs from the original.
    const auto changed = original < 0.5f ? 0.75f : 0.25f;

    // Clearing first means the only undoable step is the gain change made below.
    processor.undoManager.clearUndoHistory();
    processor.undoManager.beginNewTransaction();
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (changed);
    gain->endChangeGesture();
    processor.apvts.copyState();    // writes the new value into the tree, which records it for undo
    // Closes the step, so the undo click below takes back exactly the gain change.
    processor.undoManager.beginNewTransaction();

    // Through real clicks, so the bar must be the buttons' listener.
    const auto click = [] (juce::Button& b)
    {
        // triggerClick only posts the click; deliverPostedMessages runs it. The ASSERT ends only
        // this lambda.
        b.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
    };

    // The name is reset before each click, so the trailing "*" shows what that click alone did.
    presets().setProgramName ("Clean");
    click (button ("Undo button"));
    EXPECT_NEAR (gain->getValue(), original, 1.0e-6f);
    EXPECT_EQ (presets().programName, "Clean*");
    EXPECT_EQ (labelText(), "Clean*");

    presets().setProgramName ("Clean");
    click (button ("Redo button"));
    EXPECT_NEAR (gain->getValue(), changed, 1.0e-6f);
    EXPECT_EQ (presets().programName, "Clean*");

    // Nothing left to redo: nothing changes.
    presets().setProgramName ("Clean");
    // The click with nothing left to redo leaves the name without "*", so the mark is added only
    // when something was redone.
    click (button ("Redo button"));
    EXPECT_NEAR (gain->getValue(), changed, 1.0e-6f);
    EXPECT_EQ (presets().programName, "Clean");
}

//==============================================================================
enum class QuickGesture { knobDrag, parameterGesture, toggleClick };

// Names one of the three gestures and labels its test instance.
struct QuickGestureRow
{
    const char* label;
    QuickGesture gesture;
};

/** A first step that the tree state has already written into the undo history, then a gesture on
    a control whose values it has not written yet: undo and redo clicked at once after a gesture,
    before the tree state's timer ticks. No test here runs the message loop, so that timer never
    ticks; a click is the bar's own button callback, called directly. */
class MenuBarQuickUndo : public MenuBarFixture, public ::testing::WithParamInterface<QuickGestureRow>
{
protected:
    // The base fixture is built before this class's members, so the attachments below can refer to
    // the processor. The bar is built first and the history is cleared after the attachments
    // exist.
    MenuBarQuickUndo()
    {
        buildBar();
        // Gives the slider a 200-pixel width, the span that the mouse x positions in dragKnob
        // refer to.
        knob.setBounds (0, 0, 200, 20);
        processor.undoManager.clearUndoHistory();

        beforeFirstStep = snapshot();
        // Moves "amt" to the far side of 0.5 as a single gesture. The attachment carries the undo
        // manager, so the gesture becomes its own step.
        amountAttachment.setValueAsCompleteGesture (processor.apvts.getParameter ("amt")->getValue() < 0.5f ? 0.9f : 0.1f);
        processor.apvts.copyState();    // the tree state's timer: the step reaches the history
        afterFirstStep = snapshot();
    }

    /** Every parameter's plain value, in parameter order. */
    std::vector<float> snapshot()
    {
        // Plain values, compared later as whole vectors with exact equality, so undo must restore
        // every parameter exactly.
        std::vector<float> values;

        for (const auto* id : parameterOrder)
            values.push_back (processor.apvts.getParameter (*id)->convertFrom0to1 (processor.apvts.getParameter (*id)->getValue()));

        return values;
    }

    /** The row's gesture, moving its parameter to the far side of where it is. */
    void makeGesture()
    {
        // Each gesture moves a different parameter (gain, hpf or tract) that the first step on
        // "amt" did not touch.
        switch (GetParam().gesture)
        {
            case QuickGesture::knobDrag:
                // Drags toward the far end of the 200-pixel knob from where it is now.
                dragKnob (knob.getValue() < 10.0 ? 180.0f : 20.0f);
                break;

            case QuickGesture::parameterGesture:
            {
                auto& parameter = *processor.apvts.getParameter ("hpf");
                const auto target = parameter.getValue() < 0.5f ? 0.8f : 0.2f;
                // As the controls do: a gesture begins a step of its own.
                processor.undoManager.beginNewTransaction();
                parameter.beginChangeGesture();
                parameter.setValueNotifyingHost (target);
                parameter.endChangeGesture();
                break;
            }

            case QuickGesture::toggleClick:
                // A synchronous notification lets the button attachment write the parameter now,
                // without a message loop.
                toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
                break;
        }
    }

    /** Presses the knob at x = 100, drags it to toX and lets go, as a quick flick of the mouse. */
    void dragKnob (float toX)
    {
        // All events carry the same time and the same press position, with one click. They go
        // straight to the knob's handlers, not through the desktop's dispatch.
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> downAt { 100.0f, 10.0f };

        const auto at = [&] (float x, bool dragged)
        {
            return juce::MouseEvent (source, { x, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &knob, &knob, now, downAt, now, 1, dragged);
        };

        // Press, a drag halfway, a drag to the end, then release, so the slider sees one complete
        // gesture.
        knob.mouseDown (at (downAt.x, false));
        knob.mouseDrag (at ((downAt.x + toX) / 2.0f, true));
        knob.mouseDrag (at (toX, true));
        knob.mouseUp (at (toX, true));
    }

    // Direct listener calls, so undo and redo run before any timer could copy the state.
    void clickUndo()  { bar->buttonClicked (&button ("Undo button")); }
    void clickRedo()  { bar->buttonClicked (&button ("Redo button")); }

    // The callback does nothing, since only the parameter's value and its recorded gesture matter
    // here.
    juce::ParameterAttachment amountAttachment { *processor.apvts.getParameter ("amt"), [] (float) {},
                                                 &processor.undoManager };
    // Declared before its attachment, so the attachment is destroyed first, while the slider still
    // exists.
    juce::Slider knob { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::AudioProcessorValueTreeState::SliderAttachment knobAttachment { processor.apvts, "gain", knob };
    // Declared before its attachment for the same reason as the knob.
    juce::ToggleButton toggle;
    juce::AudioProcessorValueTreeState::ButtonAttachment toggleAttachment { processor.apvts, "tract", toggle };
    // Filled by the constructor: every parameter's value before and after the first step.
    std::vector<float> beforeFirstStep, afterFirstStep;
};

TEST_P (MenuBarQuickUndo, UndoAtOnceTakesBackTheGestureAndRedoBringsItBack)
{
    // Guards the premise that the first step changed something.
    ASSERT_NE (beforeFirstStep, afterFirstStep);
    makeGesture();
    const auto afterGesture = snapshot();
    // Guards the premise that the gesture changed something.
    ASSERT_NE (afterGesture, afterFirstStep);

    clickUndo();
    EXPECT_EQ (snapshot(), afterFirstStep) << "UNDO took back the step before the gesture";

    clickRedo();
    EXPECT_EQ (snapshot(), afterGesture) << "REDO did not bring the gesture back";
    EXPECT_FALSE (processor.undoManager.canRedo());

    // When the timer does tick, the history is still the user's two steps.
    processor.apvts.copyState();
    clickUndo();
    EXPECT_EQ (snapshot(), afterFirstStep);
    clickUndo();
    EXPECT_EQ (snapshot(), beforeFirstStep);
}

// Two undos reaching the start with canUndo false show that the gesture and the first step are
// exactly two history entries.
TEST_P (MenuBarQuickUndo, TwoQuickUndosTakeBackTheGestureThenTheStepBefore)
{
    makeGesture();
    const auto afterGesture = snapshot();

    clickUndo();
    clickUndo();
    EXPECT_EQ (snapshot(), beforeFirstStep);
    EXPECT_FALSE (processor.undoManager.canUndo());

    clickRedo();
    EXPECT_EQ (snapshot(), afterFirstStep);
    clickRedo();
    EXPECT_EQ (snapshot(), afterGesture);
}

// Undoes the only step, so the history now holds nothing but a redoable entry.
TEST_P (MenuBarQuickUndo, RedoAtOnceAfterAGestureOnAnUndoneStepFindsNothingToRedo)
{
    clickUndo();
    ASSERT_EQ (snapshot(), beforeFirstStep);
    // Lets the tree state record the undone values before the gesture comes.
    processor.apvts.copyState();

    // The gesture replaces the undone step as the user's last one; redo has nothing left.
    makeGesture();
    const auto afterGesture = snapshot();

    // Redo must leave the gesture's values in place.
    clickRedo();
    EXPECT_EQ (snapshot(), afterGesture) << "REDO brought back the step that the gesture replaced";

    // One undo reaches the start, so the gesture is the only undoable step.
    clickUndo();
    EXPECT_EQ (snapshot(), beforeFirstStep);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Each gesture runs all three quick-undo tests.
INSTANTIATE_TEST_SUITE_P (Gestures, MenuBarQuickUndo, ::testing::Values (
    QuickGestureRow { "knob drag", QuickGesture::knobDrag },
    QuickGestureRow { "parameter gesture", QuickGesture::parameterGesture },
    QuickGestureRow { "toggle click", QuickGesture::toggleClick }),
    [] (const auto& info) { return toTestName (info.param.label); });

//==============================================================================
TEST_F (MenuBarFixture, LoadThroughTheDialogPathKeepsTheIndexAndRemembersTheFolder)
{
    makePresetFolders();
    buildBar();
    // The menu sets index 1; the file load below must not move it.
    bar->handlePresetMenuResult (2);
    ASSERT_EQ (presets().currentPresetIndex, 1);

    const auto z = scratch.folder.getChildFile ("b/z.xml");
    // Loads a file the same way as after the load dialog; this sets the name from the file and
    // remembers its folder.
    bar->loadPresetFromChosenFile (z);
    EXPECT_EQ (presets().programName, "z");
    EXPECT_EQ (presets().currentPresetIndex, 1);
    EXPECT_EQ (presets().lastFolder, z.getParentDirectory());

    // The next step counts from the index the menu set, not from the loaded file.
    bar->buttonClicked (&button ("Next button"));
    // Counts from index 1, as the menu set it, giving 2.
    EXPECT_EQ (presets().currentPresetIndex, 2);

    // A file that holds no state changes nothing but the remembered folder.
    const auto text = scratch.folder.getChildFile ("elsewhere/notes.xml");
    ASSERT_TRUE (text.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (text.replaceWithText ("<not a state/>"));
    // Text that holds no state leaves the name "z", yet the folder is still remembered.
    bar->loadPresetFromChosenFile (text);
    EXPECT_EQ (presets().programName, "z");
    EXPECT_EQ (presets().lastFolder, text.getParentDirectory());
}

//==============================================================================
struct SaveNameRow
{
    // File name to save under, with the program name the bar must derive from it.
    const char* label;
    const char* fileName;
    const char* expectedProgramName;

    friend void PrintTo (const SaveNameRow& row, std::ostream* os) { *os << row.label; }
};

class MenuBarSaveName : public MenuBarFixture, public ::testing::WithParamInterface<SaveNameRow> {};

TEST_P (MenuBarSaveName, NamesTheProgramAfterTheFileAndWritesExactlyTheState)
{
    buildBar();
    // The description must survive the save and appear in the written XML.
    presets().setProgramDescription ("Bright and loud", false);
    const auto folder = scratch.folder.getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile (GetParam().fileName);

    // Returns whether the write succeeded.
    EXPECT_TRUE (bar->savePresetToChosenFile (file));

    const juce::String expectedName (GetParam().expectedProgramName);
    EXPECT_EQ (presets().programName, expectedName);
    EXPECT_EQ (labelText(), expectedName);
    EXPECT_EQ (presets().lastFolder, folder);

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The program name is set before the state is written, so the file equals the processor's
    // state afterwards.
    EXPECT_TRUE (written == stateOf (processor));

    // Decodes the binary-wrapped XML that processor state blocks use.
    auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("ProgramName"), expectedName);
    EXPECT_EQ (xml->getStringAttribute ("ProgramDescription"), "Bright and loud");

    // Nothing but the preset is left behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

// Four characters are always dropped, so "abc", with fewer than four, gives an empty program name.
INSTANTIATE_TEST_SUITE_P (Names, MenuBarSaveName, ::testing::Values (
    SaveNameRow { "WithExtension", "My Preset.xml", "My Preset" },
    SaveNameRow { "NoExtension",   "Preset1",       "Pre" },     // the last four characters go, whatever they are
    SaveNameRow { "ShortName",     "abc",           "" }),
    [] (const auto& info) { return std::string (info.param.label); });

// The old file holds 11000 bytes of text, longer than a state block.
TEST_F (MenuBarFixture, SavingOverAPresetReplacesItWhole)
{
    makePresetFolders();
    buildBar();
    const auto x = scratch.folder.getChildFile ("A/x.xml");
    // Makes the target longer than the state that will replace it.
    ASSERT_TRUE (x.replaceWithText (juce::String::repeatedString ("old preset ", 1000)));

    EXPECT_TRUE (bar->savePresetToChosenFile (x));

    juce::MemoryBlock written;
    ASSERT_TRUE (x.loadFileAsData (written));
    // Equality with the state shows that no tail of the longer old content is left.
    EXPECT_TRUE (written == stateOf (processor));
    EXPECT_EQ (presets().programName, "x");

    bar->refreshPresetMenu();
    EXPECT_EQ (describe (bar->getPresetMenu()), "A{x=1,Y=2},Ab{},b{z=3},---,Randomize=-1,Default=-2");
    // Only x.xml and Y.xml remain in the folder, so the save leaves no extra file behind.
    EXPECT_EQ (x.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
}

// Saving into a path below a regular file cannot create anything there.
TEST_F (MenuBarFixture, SaveIntoAFolderThatCannotBeWrittenKeepsTheName)
{
    buildBar();
    presets().setProgramName ("Before");

    // A "folder" that is a regular file: nothing can be created in it, not even by root.
    const auto notAFolder = scratch.folder.getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("a file"));

    EXPECT_FALSE (bar->savePresetToChosenFile (notAFolder.getChildFile ("My Preset.xml")));

    EXPECT_EQ (presets().programName, "Before");
    EXPECT_EQ (labelText(), "Before");
    // The remembered folder is updated even though the save failed.
    EXPECT_EQ (presets().lastFolder, notAFolder);
    EXPECT_EQ (notAFolder.loadFileAsString(), "a file");
}

// The write is capped at 64 bytes by the size limit below.
TEST_F (MenuBarFixture, AShortWriteLeavesTheOldPresetAndTheName)
{
    makePresetFolders();
    buildBar();
    presets().setProgramName ("Before");
    const auto x = scratch.folder.getChildFile ("A/x.xml");
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (x.loadFileAsData (oldBytes));

    bool saved = true;
    {
        // Far less than a state block: the write stops part of the way, as on a full disk.
        const ScopedFileSizeLimit limit (64);
        // The limit's scope ends right after the call, so the reads and checks below run under the
        // old limit.
        saved = bar->savePresetToChosenFile (x);
    }

    EXPECT_FALSE (saved);
    juce::MemoryBlock afterwards;
    ASSERT_TRUE (x.loadFileAsData (afterwards));
    // The test expects the original bytes intact after the cut-off write, so the old file is never
    // partly overwritten.
    EXPECT_TRUE (afterwards == oldBytes);
    EXPECT_EQ (presets().programName, "Before");
    EXPECT_EQ (labelText(), "Before");
    // Two entries, as before, so no partial file remains beside the preset.
    EXPECT_EQ (x.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
}

//==============================================================================
TEST (MenuLookAndFeel, WashesTheWholeButtonOnlyWhileItIsDown)
{
    // Checks every pixel for each pair of down and highlighted: alpha 0x3f over the whole button
    // when down and 0 otherwise, whatever the highlight. The passed colour is itself fully
    // transparent.
    MenuLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (40, 28);

    for (const auto down : { false, true })
    {
        for (const auto highlighted : { false, true })
        {
            juce::Image image (juce::Image::ARGB, 40, 28, true);
            {
                juce::Graphics g (image);
                lookAndFeel.drawButtonBackground (g, button, juce::Colour (0x00a45c94), highlighted, down);
            }

            const auto expectedAlpha = down ? 0x3f : 0x00;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), expectedAlpha)
                        << "down " << down << " highlighted " << highlighted << " at " << x << ", " << y;

            if (down)
            {
                // The wash is light: full red at the button's centre.
                EXPECT_EQ (image.getPixelAt (20, 14).getRed(), 0xff);
            }
        }
    }

    // The look also gives popup menus a black background, and their highlight the same alpha 0x3f
    // white as the wash.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x3fffffffu);
}

//==============================================================================
namespace
{
    // Only the green channel is measured, as the brightness level.
    int level (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getGreen();
    }

    /** Ink of the symbol in cell [left, right) of the rendered bar: columns and rows brighter
        than the background, away from the cell lines and the frame. */
    juce::Rectangle<int> inkIn (const juce::Image& image, int left, int right)
    {
        // Rows 3 to 26 and a three-pixel inset from each side skip the frame and the cell lines;
        // anything above 0x20 counts as ink.
        juce::Rectangle<int> ink;

        for (int y = 3; y < 27; ++y)
            for (int x = left + 3; x < right - 3; ++x)
                if (level (image, x, y) > 0x20)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                        : ink.getUnion ({ x, y, 1, 1 });

        return ink;
    }
}

TEST_F (MenuBarFixture, RendersTheStripsOnBlackWithTheCellLinesOnTheButtonEdges)
{
    // The bar is resized to its composition width before the snapshot, so the cell lines fall on
    // the 980-wide layout.
    buildBar();
    bar->setBounds (0, 0, 980, 30);
    const auto image = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 980);
    ASSERT_EQ (image.getHeight(), 30);

    const auto outputFolder = juce::File (QUARLE_TEST_OUTPUT_DIR);
    outputFolder.createDirectory();
    juce::FileOutputStream png (outputFolder.getChildFile ("menubar.png"));
    // FileOutputStream appends to an existing file, so the position is reset and the file
    // truncated first; otherwise an older, longer picture would leave bytes behind.
    png.setPosition (0);
    png.truncate();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));

    // Black where nothing is drawn (left of the centred program name, above the letters).
    EXPECT_EQ (image.getPixelAt (200, 15).getARGB(), 0xff000000u);
    // Row 5 lies above the capitals (rows 10 to 20), so it stays black inside the undo cell.
    EXPECT_EQ (level (image, 30, 5), 0);

    // The frame, squeezed to 980 by 30, runs round the edge.
    for (const auto& edge : { juce::Point<int> (200, 0), juce::Point<int> (200, 29),
                              juce::Point<int> (0, 15), juce::Point<int> (979, 15) })
        EXPECT_GT (level (image, edge.x, edge.y), 0x50) << edge.toString();

    // Cell lines on the button edges: the strips start at x 0 and x 658.9.
    for (const auto lineX : { 60, 120, 659, 739, 779, 819, 879, 939 })
    {
        // A line may fall in column lineX - 1 or lineX, since the strip starts at x 658.9 and is
        // anti-aliased. Four columns to the left and three to the right are black.
        EXPECT_GT (juce::jmax (level (image, lineX - 1, 5), level (image, lineX, 5)), 0x30) << lineX;
        EXPECT_EQ (level (image, lineX - 4, 5), 0) << lineX;
        EXPECT_EQ (level (image, lineX + 3, 5), 0) << lineX;
    }

    // Each symbol stands centred in its cell, capitals from row 10 to row 20.
    struct Cell { int left, right; };
    // The cells follow the button edges, from x 0 to 980.
    for (const auto cell : { Cell { 0, 60 }, Cell { 60, 120 }, Cell { 659, 739 }, Cell { 739, 779 },
                             Cell { 779, 819 }, Cell { 819, 879 }, Cell { 879, 939 }, Cell { 939, 980 } })
    {
        const auto ink = inkIn (image, cell.left, cell.right);
        ASSERT_FALSE (ink.isEmpty()) << cell.left;
        // The ink's centre must lie within one pixel of the cell's centre.
        EXPECT_NEAR (ink.getX() + ink.getWidth() * 0.5, (cell.left + cell.right) * 0.5, 1.0) << cell.left;
        EXPECT_GE (ink.getY(), 9) << cell.left;
        EXPECT_LE (ink.getBottom(), 21) << cell.left;
    }

    // Undo's symbol must run from about row 10 to row 20.
    const auto undoInk = inkIn (image, 0, 60);
    EXPECT_NEAR (undoInk.getY(), 10, 1);
    EXPECT_NEAR (undoInk.getBottom(), 20, 1);
}

//==============================================================================
/** The smallest rectangle holding every pixel that differs between a and b; empty when none does. */
static juce::Rectangle<int> changedPixels (const juce::Image& a, const juce::Image& b)
{
    // Compares whole colours pixel by pixel, looping over a's size; b is taken to be the same
    // size.
    juce::Rectangle<int> changed;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

    return changed;
}

// One button state, and whether it must change the picture.
struct PressRow
{
    const char* label;
    juce::Button::ButtonState state;
    bool washed;

    friend void PrintTo (const PressRow& row, std::ostream* os) { *os << row.label; }
};

class MenuBarPress : public MenuBarFixture, public ::testing::WithParamInterface<PressRow> {};

// The state is set directly on the button, without a mouse, so only the drawing is tested.
TEST_P (MenuBarPress, WashesExactlyTheHeldButton)
{
    buildBar();
    bar->setBounds (0, 0, 980, 30);
    const auto plain = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);

    auto& presetsButton = button ("Presets button");
    presetsButton.setState (GetParam().state);
    const auto held = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);

    const auto area = presetsButton.getBounds();
    // Down changes exactly the button's bounds; hover changes nothing at all.
    EXPECT_EQ (changedPixels (plain, held), GetParam().washed ? area : juce::Rectangle<int>());

    presetsButton.setState (juce::Button::buttonNormal);
    const auto released = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
    // Back in the normal state, the picture equals the first one pixel for pixel.
    EXPECT_TRUE (changedPixels (plain, released).isEmpty());
}

// The two rows are hover and down.
INSTANTIATE_TEST_SUITE_P (States, MenuBarPress, ::testing::Values (
    PressRow { "Hover", juce::Button::buttonOver, false },
    PressRow { "Down",  juce::Button::buttonDown, true }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** Answers the bar's dialogs as a user would and records what the bar asked and told. */
struct ScriptedDialogs : public MenuBar::UserDialogs
{
    // Records where the dialog would open; a default File in fileToLoad acts as a cancel.
    juce::File chooseFileToLoad (const juce::File& startFolder) override
    {
        loadStartFolder = startFolder;
        return fileToLoad;
    }

    // Each call records its start folder. Queued answers are used one per call, an empty answer
    // acting as a cancel. Then comes the typed name, which is placed in folderToSaveIn when one is
    // set.
    juce::File chooseFileToSave (const juce::File& startFolder) override
    {
        saveStartFolder = startFolder;
        saveStartFolders.add (startFolder);

        // A user who answers several dialogs in a row: each answer once, then cancel.
        if (! answers.isEmpty())
        {
            const auto answer = answers[0];
            answers.remove (0);
            return answer.isEmpty() ? juce::File() : startFolder.getChildFile (answer);
        }

        if (typedName.isEmpty())
            return {};

        // The user types a name where the dialog opened, or first goes to another folder.
        return (folderToSaveIn != juce::File() ? folderToSaveIn : startFolder).getChildFile (typedName);
    }

    // Records every file the bar asks about and answers with the replace flag.
    bool confirmReplacing (const juce::File& file) override
    {
        askedToReplace.add (file);
        return replace;
    }

    // Stored as "title: message", so an alert read back starts "Preset not saved: File: ..." when
    // the title is "Preset not saved".
    void showSaveFailure (const juce::String& title, const juce::String& message) override
    {
        alerts.add (title + ": " + message);
    }

    // Scripted answers, set by each test before it triggers a dialog.
    juce::File fileToLoad;
    juce::String typedName;
    juce::StringArray answers;
    juce::File folderToSaveIn;
    bool replace = false;

    // Records of what the bar asked for, read back after the dialogs ran.
    juce::File loadStartFolder, saveStartFolder;
    juce::Array<juce::File> saveStartFolders;
    juce::Array<juce::File> askedToReplace;
    juce::StringArray alerts;
};

/** The bar with scripted dialogs, its preset folders in a scratch folder whose "User" folder
    does not exist yet, as on a new account. */
class MenuBarDialogs : public MenuBarFixture
{
protected:
    // The remembered folder is the User folder, which does not exist yet. The bar owns the dialogs
    // after the move; the raw pointer stays valid as long as the bar lives.
    MenuBarDialogs()
    {
        presets().lastFolder = userFolder;
        buildBar();
        auto owned = std::make_unique<ScriptedDialogs>();
        dialogs = owned.get();
        bar->dialogs = std::move (owned);
    }

    // An empty name makes the save dialog cancel unless answers are queued. The ASSERT ends only
    // this helper.
    void save (const juce::String& typedName)
    {
        dialogs->typedName = typedName;
        button ("Save button").triggerClick();
        // The click is delivered by a message; run it.
        ASSERT_TRUE (deliverPostedMessages());
    }

    /** One "Preset not saved" alert, naming the file, its whole folder and the reason. */
    void expectOneAlertFor (const juce::File& file, const juce::String& reason)
    {
        // The file name must stand unbroken on the first line. Removing line breaks rejoins a
        // folder path split across lines.
        ASSERT_EQ (dialogs->alerts.size(), 1);
        const auto& alert = dialogs->alerts[0];
        EXPECT_TRUE (alert.startsWith ("Preset not saved: File: " + file.getFileName() + "\nFolder: ")) << alert;
        // The folder may be broken across lines; read back it is whole.
        EXPECT_TRUE (alert.removeCharacters ("\n").contains ("Folder: " + file.getParentDirectory().getFullPathName()))
            << alert;
        EXPECT_TRUE (alert.contains (reason)) << alert;
    }

    const juce::File userFolder { scratch.folder.getChildFile ("User") };
    ScriptedDialogs* dialogs = nullptr;
};

TEST_F (MenuBarDialogs, FirstSaveMakesTheUserFolderOpensThereAndListsThePreset)
{
    // Guards the new-account premise: no User folder yet.
    ASSERT_FALSE (userFolder.exists());

    save ("My Drums");

    EXPECT_TRUE (userFolder.isDirectory());
    EXPECT_EQ (dialogs->saveStartFolder, userFolder);
    EXPECT_TRUE (userFolder.getChildFile ("My Drums.xml").existsAsFile());
    EXPECT_EQ (presets().programName, "My Drums");
    EXPECT_EQ (labelText(), "My Drums");
    // The bar rebuilds its menu after the save, so the new preset is listed at once.
    EXPECT_EQ (describe (bar->getPresetMenu()), "User{My Drums=1},---,Randomize=-1,Default=-2");
    EXPECT_TRUE (dialogs->alerts.isEmpty());
    // Nothing but the user folder was made.
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F (MenuBarDialogs, CancellingTheSaveDialogWritesNothingButLeavesTheUserFolderReady)
{
    // The User folder is made before the dialog opens, so it exists even after a cancel.
    save ({});

    EXPECT_TRUE (userFolder.isDirectory());
    EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (presets().programName, PresetsHandler::defaultProgramName);
    EXPECT_TRUE (dialogs->alerts.isEmpty());
}

// What is typed, the file that must appear and the program name derived from it.
struct ExtensionRow
{
    const char* typed;
    const char* savedAs;
    const char* programName;
};

// Prints the typed name in quotes for test output.
void PrintTo (const ExtensionRow& row, std::ostream* os)  { *os << '"' << row.typed << '"'; }

class MenuBarTypedName : public MenuBarDialogs, public ::testing::WithParamInterface<ExtensionRow> {};

// Exactly one file must appear, so the extension is never added twice.
TEST_P (MenuBarTypedName, GetsTheExtensionOnceAndNamesTheProgramWithoutIt)
{
    save (GetParam().typed);

    EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (userFolder.getChildFile (GetParam().savedAs).existsAsFile());
    EXPECT_EQ (presets().programName, juce::String (GetParam().programName));
}

// ".xml" is recognised whatever its case and never added twice; any other extension is kept and
// ".xml" appended after it. Test names keep only letters and digits plus the index, so "Loud.xml"
// becomes "Loudxml_2".
INSTANTIATE_TEST_SUITE_P (Names, MenuBarTypedName, ::testing::Values (
    ExtensionRow { "My Drums",     "My Drums.xml",     "My Drums" },
    ExtensionRow { "Preset1",      "Preset1.xml",      "Preset1" },
    ExtensionRow { "Loud.xml",     "Loud.xml",         "Loud" },
    ExtensionRow { "LOUD.XML",     "LOUD.XML",         "LOUD" },
    ExtensionRow { "take.2",       "take.2.xml",       "take.2" },
    ExtensionRow { "notes.txt",    "notes.txt.xml",    "notes.txt" }),
    [] (const auto& info)
    {
        return juce::String (info.param.typed).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                 .toStdString() + "_" + std::to_string (info.index);
    });

// "Kit" is typed without its extension, so the dialog never saw Kit.xml and the bar asks itself
// before replacing.
TEST_F (MenuBarDialogs, ANameTypedWithoutExtensionAsksBeforeReplacingThePresetItLandsOn)
{
    save ("Kit");
    const auto kit = userFolder.getChildFile ("Kit.xml");
    juce::MemoryBlock first;
    ASSERT_TRUE (kit.loadFileAsData (first));
    // Changes a parameter so that a replaced file can be told apart from the first one.
    processor.apvts.getParameter ("out")->setValueNotifyingHost (0.9f);

    dialogs->replace = false;
    save ("Kit");

    ASSERT_EQ (dialogs->askedToReplace.size(), 1);
    EXPECT_EQ (dialogs->askedToReplace[0], kit);
    juce::MemoryBlock afterDeclining;
    ASSERT_TRUE (kit.loadFileAsData (afterDeclining));
    EXPECT_TRUE (afterDeclining == first);

    dialogs->replace = true;
    save ("Kit");

    juce::MemoryBlock afterReplacing;
    ASSERT_TRUE (kit.loadFileAsData (afterReplacing));
    EXPECT_TRUE (afterReplacing == stateOf (processor));
    EXPECT_FALSE (afterReplacing == first);

    // Typed with its extension, the dialog itself asked: no second question.
    save ("Kit.xml");
    // Still two questions: the save typed with its extension asked nothing.
    EXPECT_EQ (dialogs->askedToReplace.size(), 2);
}

// The dialog answer points below a regular file, so opening the file fails.
TEST_F (MenuBarDialogs, ASaveThatCannotOpenTheFileSaysSoAndKeepsTheName)
{
    presets().setProgramName ("Before");
    // A "folder" that is a regular file: nothing can be created in it, not even by root.
    const auto notAFolder = scratch.folder.getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("a file"));
    dialogs->folderToSaveIn = notAFolder;

    save ("My Drums");

    expectOneAlertFor (notAFolder.getChildFile ("My Drums.xml"), "could not be created: Not a directory");
    EXPECT_EQ (presets().programName, "Before");
    EXPECT_EQ (labelText(), "Before");
    EXPECT_EQ (notAFolder.loadFileAsString(), "a file");
}

// The first save creates Kit.xml; the second, typed with its extension, asks no question and
// writes under the size limit.
TEST_F (MenuBarDialogs, AShortWriteSaysSoAndKeepsTheOldPresetAndTheName)
{
    save ("Kit");
    const auto kit = userFolder.getChildFile ("Kit.xml");
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (kit.loadFileAsData (oldBytes));
    presets().setProgramName ("Before");

    {
        // Far less than a state block: the write stops part of the way, and the alert gives the
        // system's reason.
        const ScopedFileSizeLimit limit (64);
        save ("Kit.xml");
    }

    // The reason ends with the system's message for EFBIG, the error a write gets past the size
    // limit.
    expectOneAlertFor (kit, "could not be written in full: " + juce::String::fromUTF8 (std::strerror (EFBIG)));
    EXPECT_TRUE (dialogs->alerts[0].contains ("unchanged"));
    juce::MemoryBlock afterwards;
    ASSERT_TRUE (kit.loadFileAsData (afterwards));
    EXPECT_TRUE (afterwards == oldBytes);
    EXPECT_EQ (presets().programName, "Before");
    // Still one file in the folder, so the cut-off write leaves nothing beside the preset.
    EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Two missing levels below the scratch folder, so the dialog must climb to the scratch folder
// itself.
TEST_F (MenuBarDialogs, TheLoadDialogOpensAtTheNearestFolderThatExists)
{
    presets().lastFolder = scratch.folder.getChildFile ("gone/deeper");
    button ("Load button").triggerClick();
    ASSERT_TRUE (deliverPostedMessages());

    EXPECT_EQ (dialogs->loadStartFolder, scratch.folder);
    // Loading makes no folder.
    EXPECT_FALSE (userFolder.exists());
    // With nothing on the way existing, the climb ends at the root.
    EXPECT_EQ (MenuBar::nearestExistingFolder (juce::File ("/no/such/folder")), juce::File ("/"));
}

// An answer that names an existing folder reopens the dialog in that folder instead of saving
// "Drums.xml" beside it.
TEST_F (MenuBarDialogs, ANameThatIsAnExistingFolderOpensThatFolderInsteadOfSavingBesideIt)
{
    const auto drums = userFolder.getChildFile ("Drums");
    ASSERT_TRUE (drums.createDirectory().wasOk());
    dialogs->answers = { "Drums", "Kick" };

    save ({});

    // Two dialogs were opened, the second one in Drums.
    ASSERT_EQ (dialogs->saveStartFolders.size(), 2);
    EXPECT_EQ (dialogs->saveStartFolders[1], drums);
    EXPECT_FALSE (userFolder.getChildFile ("Drums.xml").exists());
    EXPECT_TRUE (drums.getChildFile ("Kick.xml").existsAsFile());
    EXPECT_EQ (presets().programName, "Kick");

    // Cancelled in the folder it opened: nothing is written anywhere.
    presets().lastFolder = userFolder;
    dialogs->answers = { "Drums", "" };
    save ({});
    EXPECT_FALSE (userFolder.getChildFile ("Drums.xml").exists());
    // Only Kick.xml is in Drums, so the cancel in the reopened dialog wrote nothing.
    EXPECT_EQ (drums.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (dialogs->alerts.isEmpty());
}

/** How a preset that is a symbolic link leads to its file. */
struct LinkRow
{
    // Names the chain shape for the test output.
    const char* label;
    int links;          // links in the chain from the preset to the file
    bool relative;      // each link names its target relative to its own folder
};

void PrintTo (const LinkRow& row, std::ostream* os)  { *os << row.label; }

class MenuBarLinkedPreset : public MenuBarDialogs, public ::testing::WithParamInterface<LinkRow> {};

// The real file lives in Shared and the chain ends in User, so saving must write through the links
// while keeping them.
TEST_P (MenuBarLinkedPreset, SavingWritesThroughTheLinkAndKeepsIt)
{
    const auto elsewhere = scratch.folder.getChildFile ("Shared");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    const auto realFile = elsewhere.getChildFile ("Kit.xml");
    ASSERT_TRUE (realFile.replaceWithText ("old"));

    auto next = realFile;

    // Counts i down to 0, each new link pointing at the previous one. With three links: link2 and
    // link1 in Shared lead to Kit.xml and link2, and link0 in User leads to link1.
    for (int i = GetParam().links; --i >= 0;)
    {
        const auto link = (i == 0 ? userFolder : elsewhere).getChildFile ("link" + juce::String (i) + ".xml");
        // A relative target is taken from the link's own folder, so it resolves as the system
        // reads it.
        const auto path = GetParam().relative ? next.getRelativePathFrom (link.getParentDirectory())
                                              : next.getFullPathName();
        ASSERT_EQ (symlink (path.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        next = link;
    }

    dialogs->replace = true;
    // The name is link0.xml, typed with its extension; replace is set in case the bar asks.
    save (next.getFileName());

    EXPECT_TRUE (dialogs->alerts.isEmpty()) << dialogs->alerts.joinIntoString ("; ");
    EXPECT_TRUE (next.isSymbolicLink()) << "the preset is no longer a link";
    juce::MemoryBlock written;
    ASSERT_TRUE (realFile.loadFileAsData (written));
    EXPECT_TRUE (written == stateOf (processor)) << "the file the link leads to was not written";
    // Named after the link the user chose, and nothing left beside either end.
    EXPECT_EQ (presets().programName, "link0");
    EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    // Shared holds the real file plus links - 1 links, which makes links entries in all.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), GetParam().links);
}

INSTANTIATE_TEST_SUITE_P (Links, MenuBarLinkedPreset, ::testing::Values (
    LinkRow { "OneAbsoluteLink", 1, false },
    LinkRow { "OneRelativeLink", 1, true },
    LinkRow { "ChainOfThreeRelativeLinks", 3, true }),
    [] (const auto& info) { return std::string (info.param.label); });

/** A save that cannot go ahead, from the dialog: what the alert names and says. */
struct RefusedSaveRow
{
    // A setup that blocks the save, the file the alert must name and the replace questions
    // expected.
    const char* label;
    void (*build) (const juce::File& scratch);
    const char* alertNames;   // relative to the scratch folder
    const char* reason;
    int questions;            // replace questions asked
};

void PrintTo (const RefusedSaveRow& row, std::ostream* os)  { *os << row.label; }

class MenuBarRefusedSave : public MenuBarDialogs, public ::testing::WithParamInterface<RefusedSaveRow> {};

// User is created before the row's setup, which places a link or a folder inside it.
TEST_P (MenuBarRefusedSave, AlertNamesTheFileTheSaveMeantToWriteAndTheNameStays)
{
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    GetParam().build (scratch.folder);
    presets().setProgramName ("Before");
    // Any replace question is accepted, so the failure comes from the setup alone.
    dialogs->replace = true;

    save ("Kit");

    expectOneAlertFor (scratch.folder.getChildFile (GetParam().alertNames), GetParam().reason);
    EXPECT_EQ (dialogs->askedToReplace.size(), GetParam().questions);
    EXPECT_EQ (presets().programName, "Before");
    EXPECT_EQ (labelText(), "Before");
}

// DanglingLinkIntoAMissingFolder and FolderOfThatName ask no replace question;
// ReadOnlyPresetThroughALink asks once and is then refused.
INSTANTIATE_TEST_SUITE_P (Cases, MenuBarRefusedSave, ::testing::Values (
    // Not the link's folder, User: the folder where the missing file was to be.
    RefusedSaveRow { "DanglingLinkIntoAMissingFolder",
                     [] (const juce::File& scratch)
                     {
                         // Shared exists but "gone" does not, so the link resolves into a missing
                         // folder.
                         scratch.getChildFile ("Shared").createDirectory();
                         if (symlink ("../Shared/gone/Kit.xml", scratch.getChildFile ("User/Kit.xml").getFullPathName().toRawUTF8()) != 0)
                             ADD_FAILURE() << "no link made";
                     },
                     "Shared/gone/Kit.xml", "could not be created: No such file or directory", 0 },
    RefusedSaveRow { "ReadOnlyPresetThroughALink",
                     [] (const juce::File& scratch)
                     {
                         const auto real = scratch.getChildFile ("Shared/Kit.xml");
                         real.getParentDirectory().createDirectory();
                         real.replaceWithText ("old");
                         // Read permission for everyone and write permission for no one.
                         chmod (real.getFullPathName().toRawUTF8(), 0444);
                         if (symlink ("../Shared/Kit.xml", scratch.getChildFile ("User/Kit.xml").getFullPathName().toRawUTF8()) != 0)
                             ADD_FAILURE() << "no link made";
                     },
                     "Shared/Kit.xml", "The preset is read-only; it was left as it was.", 1 },
    // No question about replacing what will not be replaced.
    RefusedSaveRow { "FolderOfThatName",
                     [] (const juce::File& scratch) { scratch.getChildFile ("User/Kit.xml").createDirectory(); },
                     "User/Kit.xml", "A folder of that name is there", 0 }),
    [] (const auto& info) { return std::string (info.param.label); });

/** A file whose name or folder is longer than an alert's line. */
struct FailureTextRow
{
    // Sizes a made-up path for one alert text.
    const char* label;
    int folderDepth;          // folders below the temporary folder
    int folderNameLength;     // characters in each of them
    int fileNameLength;       // characters in the file's name, ".xml" included
    bool breaksAtSeparators;  // every folder line but the last ends with a separator
};

void PrintTo (const FailureTextRow& row, std::ostream* os)  { *os << row.label; }

class SaveFailureText : public ::testing::TestWithParam<FailureTextRow> {};

// Only the text is built, so none of these folders needs to exist.
TEST_P (SaveFailureText, ShowsTheWholeNameAndFolderOnLinesThatFitTheAlert)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // Folders are named a, b, c, ... each repeated folderNameLength times.
    for (int i = 0; i < GetParam().folderDepth; ++i)
        folder = folder.getChildFile (juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + i)),
                                                                    GetParam().folderNameLength));

    // The length counts ".xml", so fileNameLength - 4 letters come before it.
    const auto name = juce::String::repeatedString ("n", GetParam().fileNameLength - 4) + ".xml";
    const auto reason = juce::String ("The file could not be created: Permission denied");
    const auto lines = juce::StringArray::fromLines (MenuBar::describeSaveFailure (folder.getChildFile (name), reason));

    // Every line except the reason must fit the alert's line width in the default look's alert
    // font.
    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();

    for (const auto& line : lines)
    {
        if (line != reason)
        {
            EXPECT_LE (font.getStringWidthFloat (line), MenuBar::maxSaveFailureLineWidth) << line;
        }
    }

    // The name's lines, then the folder's, an empty line and the reason: read back, both are whole.
    const auto gap = lines.indexOf ({});
    ASSERT_GT (gap, 1);
    EXPECT_EQ (lines[gap + 1], reason);

    int folderStart = 0;

    // The first line that starts "Folder: " ends the file name's lines.
    while (folderStart < gap && ! lines[folderStart].startsWith ("Folder: "))
        ++folderStart;

    ASSERT_LT (folderStart, gap) << "no line begins with the folder";
    juce::StringArray nameLines, folderLines;
    nameLines.addArray (lines, 0, folderStart);
    folderLines.addArray (lines, folderStart, gap - folderStart);

    // Joining with no separator must give back the full text, so a line break adds or drops no
    // character.
    EXPECT_EQ (nameLines.joinIntoString ({}), "File: " + name);
    EXPECT_EQ (folderLines.joinIntoString ({}), "Folder: " + folder.getFullPathName());

    if (GetParam().breaksAtSeparators)
    {
        // Each folder line but the last must end with a separator, so the path breaks only between
        // folder names.
        for (int i = 0; i < folderLines.size() - 1; ++i)
            EXPECT_TRUE (folderLines[i].endsWithChar (juce::File::getSeparatorChar())) << folderLines[i];
    }
}

// A 150-character folder name cannot fit one line, so it must break inside the name. The
// 200-character file name breaks across lines too.
INSTANTIATE_TEST_SUITE_P (Paths, SaveFailureText, ::testing::Values (
    FailureTextRow { "ShortPath", 1, 4, 12, true },
    FailureTextRow { "DeepPath", 14, 12, 20, true },
    FailureTextRow { "FolderNameLongerThanALine", 2, 150, 20, false },
    FailureTextRow { "FileNameLongerThanALine", 1, 4, 200, true }),
    [] (const auto& info) { return std::string (info.param.label); });
