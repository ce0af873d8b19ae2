#pragma once

#include "dsp/FilterBlocks.h"
#include "dsp/PowerShaper.h"

#include <array>

/** Input-transformer stage: adds low-frequency harmonics, then high-passes the whole audio.

    A doubled copy of the input is low-passed at 1 kHz and copied into four bands. Each band is
    high-passed and band-passed at the tuning frequency, raised to the power 2, 3, 4 or 9 by
    powerShaper, scaled by its band gain and added back to the input; the sum is high-passed at
    0.666666 x the tuning frequency. The impedance sets the band gains and the band-pass Q
    (a higher impedance gives louder and narrower bands).

    All of it runs in one pass over the block, sample by sample, so it needs no scratch buffers.

    update() neither allocates nor locks, so the owner may call it on the audio thread between
    blocks; it must not run while process() runs on another thread.
*/
class InputTransformer
{
public:
    InputTransformer() = default;

    /** Clears all filter state, ends any band-gain ramp and sets 10 ms ramps, then recomputes
        everything from impedance and tuning. Blocks may then be up to maximumBlockSize long. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Recomputes the band filters, the final high-pass and the band-gain targets from impedance
        and tuning. Once prepared, the band gains ramp to their new targets over 10 ms. */
    void update();

    /** Adds the harmonics to the first numSamples samples of every channel (1 or 2) and
        high-passes the result, in place. numSamples is at most the prepared block size. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    /** Ends processing; prepare must run before the next process. */
    void release();

    /** Power of each band, band 0 to 3. */
    static constexpr std::array<int, 4> bandPowers { 2, 3, 4, 9 };

    /** Band gain in dB for band 0 to 3 at an impedance of 0 to 1. */
    static double bandGainDecibels (int band, double impedance) noexcept;

    /** Band-pass Q at an impedance of 0 to 1: from 1 to 4. */
    static double bandQ (double impedance) noexcept;

    /** Input impedance, 0 (low) to 1 (high). Call update after changing it. */
    double impedance = 0.0;

    /** Tuning (band frequency) in Hz, 10 to 80. Call update after changing it. */
    double tuning = 18.5;

    /** Band filters, one pair per band. */
    std::array<BandFilterPair, 4> bands;

    /** Linear gain of each band; no ramp until prepared. */
    std::array<juce::SmoothedValue<double>, 4> bandGains;

    /** Final high-pass over the whole audio. */
    TwoStageHighPass highPass;

    /** Low-pass of the doubled copy. */
    ButterworthLowPass lowPass;

private:
    template <int numLanes, bool rampingGains>
    void processLanes (double* const* channels, int numSamples) noexcept;

    /** The longest block process() takes; 0 until prepared and after release(). */
    int maximumBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputTransformer)
};
