#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** Compressor of the effect, reaching from no compression (amount 0) to brick-wall limiting at the
    threshold (amount 1). Stereo at most.

    Static curve: a fixed ratio of 17 with a soft knee just below the threshold. With T the linear
    threshold and R the ratio the knee lies at |x| = T R / (R - 1); below it the gain is
    1 - (|x| (R - 1) / (R T))^(R - 1) / R, above it (R - 1) / (R s) with s the scaled level, which
    settles the output at T. An envelope with its own attack and release follows the wanted
    reduction; the amount blends the compressed and the dry signal through a 10 ms ramp of
    sqrt (amount).

    The settings are plain public members: write them, then call updateCoefficients(). The object
    is single-threaded: settings, updateCoefficients() and process() must not run at the same time.
    updateCoefficients() allocates nothing and may be called on the audio thread between blocks.
*/
class Compressor
{
public:
    Compressor();

    /** Sizes the side-chain buffer and derives the coefficients for the rate; the amount takes
        its target at once. Keeps the envelope and minGain.

        @param newSampleRate      the rate the compressor runs at in Hz, > 0
        @param maximumNumSamples  the longest block process() will be given
    */
    void prepare (double newSampleRate, int maximumNumSamples);

    /** Derives every coefficient from thresholdDb, ratio, releaseTime, attackTime, amount and the
        prepared rate. Allocation-free and cheap; starts a 10 ms ramp of the amount when prepared.
    */
    void updateCoefficients() noexcept;

    /** Compresses a block of one or two channels in place, at most the prepared number of
        samples. Channel 0 runs before channel 1: the amount ramp advances on channel 0 only.
    */
    void process (const juce::dsp::AudioBlock<double>& block) noexcept;

    /** Compresses one channel whose rectified (and possibly linked) level is already in
        sideChain's channel `channel`.
    */
    void processChannel (double* samples, int channel, int numSamples) noexcept;

    //==============================================================================
    /** Per block: |x| (where the levels are taken before the compressing loop), finally the
        gain; 2 channels x prepared length. */
    juce::AudioBuffer<double> sideChain;

    /** Threshold in dB, -48 to 0 in use. At or below -100 dB the curve is held at -100 dB. */
    double thresholdDb = 0.0;

    /** Ratio of the static curve, > 1; fixed at 17. */
    double ratio = 17.0;

    /** Release time constant in seconds, > 0. */
    double releaseTime = 0.4;

    /** Attack time in seconds, > 0. */
    double attackTime = 0.0002;

    /** How much of the compressed signal is heard, 0 (dry) to 1 (fully compressed). */
    double amount = 0.0;

    /** Linear threshold: 10^(thresholdDb / 20), or 0 at or below -100 dB. */
    double thresholdGain = 1.0;

    /** Per-sample decay factor of the envelope, 0 to 1. */
    double releaseCoefficient = 1.0;

    /** Fraction of the distance to the wanted reduction covered per sample, 0 to 1. */
    double attackCoefficient = 1.0;

    /** The ratio as last taken by updateCoefficients(). */
    double curveRatio = 1.0;

    /** curveRatio - 1. */
    double curveRatioMinusOne = 1.0;

    /** Scales |x| so that 1 is the knee: (ratio - 1) / (ratio * threshold), always finite. */
    double curveScale = 1.0;

    /** Blend factor a of compressed against dry, ramping linearly towards sqrt (amount). */
    juce::SmoothedValue<double> smoothedAmount { 0.0 };

    /** Both channels take their gain from the louder one; read at the start of each block. */
    bool linkChannels = false;

    /** The rate process() runs at in Hz (1 until prepared). */
    double sampleRate = 1.0;

    /** Current gain reduction per channel, 0 = none, up to 1. */
    std::array<double, 2> envelope { 0.0, 0.0 };

    /** Smallest gain applied (1 = none) since the owner last set it back to 1. */
    double minGain = 1.0;

    /** The threshold used for the curve when thresholdDb is at or below -100 dB, where the
        linear threshold is 0 and the curve's scale would be infinite.
    */
    static constexpr double lowestThresholdGain = 1.0e-5;

private:
    /** Where the compressing loop takes each sample's level from: the side chain as filled
        before the loop, the sample's own magnitude, or the louder of the two lanes' magnitudes. */
    enum class LevelSource { sideChain, ownSample, louderLane };

    template <int numLanes, bool amountRamps, LevelSource levelSource>
    void compressWithCurve (double* const* samples, int firstChannel, int numSamples) noexcept;

    template <int numLanes, bool amountRamps, LevelSource levelSource, typename PowerFunction>
    void compress (double* const* samples, int firstChannel, int numSamples,
                   PowerFunction&& powerOfLevel) noexcept;

    JUCE_LEAK_DETECTOR (Compressor)
};
