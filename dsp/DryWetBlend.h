#pragma once

#include <juce_dsp/juce_dsp.h>

/** The saturation stage's blend of the saturated (wet) and the unsaturated (dry) oversampled
    audio, by the linear rule: out = wet x p + dry x (1 - p) for a wet proportion p of 0 to 1.
    Both gains ramp linearly over 50 ms to a new proportion, one step per sample position,
    shared by the channels.

    It computes what juce::dsp::DryWetMixer<double> does with its linear rule and no wet latency,
    value for value, and also hands out its two gains while they hold still, so that the stage
    can blend inside the loop that makes the wet samples instead of in passes of its own.

    Single-threaded: setWetMixProportion() and the processing must not run at the same time.
*/
class DryWetBlend
{
public:
    /** Starts fully wet, with 50 ms ramps at 44.1 kHz until prepared. */
    DryWetBlend();

    /** Sets the wet proportion, 0 (dry) to 1 (wet); values outside are limited. Both gains ramp
        to their new values. Allocates nothing. */
    void setWetMixProportion (double newWetMixProportion) noexcept;

    /** Sizes the dry store for the process spec's channels and block size and sets 50 ms ramps at its
        rate, ending any running ramp at its target. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Ends any running ramp at its target. */
    void reset() noexcept;

    /** Keeps a copy of the dry samples (at most the prepared channels and block size) for the
        following mixWetSamples(). */
    void pushDrySamples (const juce::dsp::AudioBlock<const double>& drySamples) noexcept;

    /** Replaces the wet samples with the blend of them and the dry samples pushed last, which
        must be of the same length. */
    void mixWetSamples (const juce::dsp::AudioBlock<double>& wetSamples) noexcept;

    /** True while either gain ramps; otherwise getDryGain() and getWetGain() hold for every
        sample of the next block. */
    bool isSmoothing() const noexcept { return dryVolume.isSmoothing() || wetVolume.isSmoothing(); }

    /** The gain of the dry samples while no ramp runs: 1 - p. */
    double getDryGain() const noexcept { return dryVolume.getTargetValue(); }

    /** The gain of the wet samples while no ramp runs: p. */
    double getWetGain() const noexcept { return wetVolume.getTargetValue(); }

    /** The length in seconds of the blend's own gain ramps, five times the chain's usual ramp. */
    static constexpr double blendRampSeconds = 0.05;

private:
    juce::SmoothedValue<double> dryVolume, wetVolume;
    juce::AudioBuffer<double> dryStore;
    double mix = 1.0;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetBlend)
};
