// libFuzzer target for the state restore: every block of bytes, as a host or a preset file may
// hand it over, must either be applied or leave the processor exactly as it was.
//
// Beyond the sanitizers, each input is checked for:
//   - rejected: parameters, program name, description and undo history unchanged;
//   - accepted: every parameter finite and inside its range, and an empty undo history.
// A violation prints what differs and aborts, which libFuzzer reports as a crash.

#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"
#include "tests/support/StateSnapshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
    struct CountingListener final : public PresetHandlerListener
    {
        void programNameChanged (const juce::String&) override { ++notifications; }
        int notifications = 0;
    };

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "StateBlockFuzz: %s\n", what);
        std::abort();
    }

    struct Harness
    {
        Harness()
        {
            processor.presets.setListener (&listener);
        }

        ~Harness()
        {
            processor.presets.removeListener();
        }

        /** Gives the processor a non-default parameter and an undo history, so that a rejected
            input that touched either would show. */
        void prepareInput (juce::uint32 variation)
        {
            auto* parameter = processor.getParameters()[(int) (variation % 18)];
            processor.undoManager.beginNewTransaction();
            parameter->setValueNotifyingHost ((float) (variation % 7) / 7.0f);
            processor.apvts.copyState(); // records the change into the undo history
        }

        juce::ScopedJuceInitialiser_GUI juce;
        HalvaneAudioProcessor processor;
        CountingListener listener;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static Harness harness;
    auto& processor = harness.processor;

    juce::uint32 variation = 0;

    for (size_t i = 0; i < juce::jmin<size_t> (size, 16); ++i)
        variation = variation * 31 + data[i];

    harness.prepareInput (variation);

    const auto before = StateSnapshot::of (processor);
    const auto notificationsBefore = harness.listener.notifications;
    const auto sizeInBytes = (int) juce::jmin<size_t> (size, (size_t) std::numeric_limits<int>::max());

    const auto accepted = loadStateFromBinary (data, sizeInBytes, processor.apvts, processor.presets);

    if (! accepted)
    {
        if (StateSnapshot::of (processor) != before)
            fail ("a rejected block changed the parameters, the program texts or the undo history");

        if (harness.listener.notifications != notificationsBefore)
            fail ("a rejected block notified the listener");

        return 0;
    }

    if (processor.undoManager.canUndo())
        fail ("an accepted block left an undo history");

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();

        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fail ("an accepted block put a non-finite or out-of-range value into a parameter");
    }

    // Whatever was accepted must save again and load back to the same parameters.
    juce::MemoryBlock saved;
    saveStateToBinary (saved, processor.apvts, processor.presets);
    const auto afterLoad = StateSnapshot::of (processor);

    if (! loadStateFromBinary (saved.getData(), (int) saved.getSize(), processor.apvts, processor.presets))
    {
        std::fprintf (stderr, "saved text: %.*s\n", (int) saved.getSize() - 9, static_cast<const char*> (saved.getData()) + 8);
        fail ("the state saved after an accepted block was rejected");
    }

    const auto afterReload = StateSnapshot::of (processor);

    for (size_t i = 0; i < afterLoad.values.size(); ++i)
        if (afterReload.values[i] != afterLoad.values[i])
        {
            std::fprintf (stderr, "parameter %d: %g after the load, %g after saving and loading again\n",
                          (int) i, (double) afterLoad.values[i], (double) afterReload.values[i]);
            fail ("the state saved after an accepted block did not load back the same values");
        }

    if (afterReload.name != afterLoad.name || afterReload.description != afterLoad.description)
        fail ("the state saved after an accepted block did not load back the same program texts");

    return 0;
}
