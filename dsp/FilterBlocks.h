#pragma once

#include "dsp/ChainConventions.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>

/*  Small second-order filter blocks used by the chain: the low cut, the input transformer's
    filters and the two tone shelves.

    Every block keeps one filter per channel (index = channel, two channels) in owned arrays.
    All filters that share a coefficient set point at one coefficient object, created with its
    final (second) order in the constructor. update() computes a new set with the array makers
    and copies it into that object in place: it neither allocates nor locks, so the owner may
    call it on the audio thread between blocks. It must not run while process() runs on another
    thread.

    The filters hold the coefficients; the recursion runs in processBiquadCascade() with the
    block's own BiquadState per section, both channels side by side and every section of a
    cascade within one pass over the samples. The arithmetic is that of the framework's
    second-order filter, operation for operation, so the output is the same as running each
    filter over the block in turn, only several times faster: a lone biquad's loop waits on its
    own recursion, while independent recursions in one loop overlap.

    After each block, state values of magnitude 1e-8 or less are set to 0, which keeps denormals
    out of the recursion.
*/

using BiquadCoefficients = std::array<double, 6>;

//==============================================================================
/** The running values of one second-order section, for channel 0 and 1, in transposed direct
    form II: y = b0 x + s1, then s1 = b1 x - a1 y + s2 and s2 = b2 x - a2 y.
*/
struct BiquadState
{
    std::array<double, 2> s1 {}, s2 {};

    /** Sets both channels' values to 0. */
    void reset() noexcept { *this = {}; }
};

/** What a cascade runs: one section's coefficient object (second order, b0 b1 b2 a1 a2
    normalised by a0, as the framework stores them) and its state. */
struct BiquadSection
{
    const juce::dsp::IIR::Coefficients<double>* coefficients = nullptr;
    BiquadState* state = nullptr;
};

/** One section's coefficients and its lanes' (channels') state in locals, for a per-sample loop
    that runs several sections and channels side by side. The operations are those of
    juce::dsp::IIR::Filter for second order, in the same order, so results are identical.
*/
template <int numLanes>
struct BiquadLanes
{
    explicit BiquadLanes (const BiquadSection& section) noexcept
        : state (*section.state)
    {
        jassert (section.coefficients->coefficients.size() == 5);
        const auto* c = section.coefficients->getRawCoefficients();

        for (int lane = 0; lane < numLanes; ++lane)
        {
            b0[lane] = c[0]; b1[lane] = c[1]; b2[lane] = c[2]; a1[lane] = c[3]; a2[lane] = c[4];
            s1[lane] = state.s1[(size_t) lane];
            s2[lane] = state.s2[(size_t) lane];
        }
    }

    /** Filters one sample per lane, in place. */
    inline void process (double (&x)[numLanes]) noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto input = x[lane];
            const auto output = (input * b0[lane]) + s1[lane];
            s1[lane] = (input * b1[lane]) - (output * a1[lane]) + s2[lane];
            s2[lane] = (input * b2[lane]) - (output * a2[lane]);
            x[lane] = output;
        }
    }

    /** Stores the lanes' values back, clearing those of magnitude 1e-8 or less. */
    void finish() noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            juce::dsp::util::snapToZero (s1[lane]);
            juce::dsp::util::snapToZero (s2[lane]);
            state.s1[(size_t) lane] = s1[lane];
            state.s2[(size_t) lane] = s2[lane];
        }
    }

    // One copy of each coefficient per lane, aligned, so that the lanes' multiplications can be
    // packed into vector instructions that read them straight from memory.
    alignas (16) double b0[numLanes], b1[numLanes], b2[numLanes], a1[numLanes], a2[numLanes];
    alignas (16) double s1[numLanes], s2[numLanes];
    BiquadState& state;
};

/** processBiquadCascade() for a known number of channels; the sections are unrolled. */
template <int numLanes, size_t numSections, size_t... index>
void processBiquadCascadeLanes (const std::array<BiquadSection, numSections>& sections,
                                double* const* channels, int numSamples,
                                std::index_sequence<index...>) noexcept
{
    BiquadLanes<numLanes> lanes[] = { BiquadLanes<numLanes> (sections[index])... };

    for (int i = 0; i < numSamples; ++i)
    {
        double x[numLanes];

        for (int lane = 0; lane < numLanes; ++lane)
            x[lane] = channels[lane][i];

        (lanes[index].process (x), ...);

        for (int lane = 0; lane < numLanes; ++lane)
            channels[lane][i] = x[lane];
    }

    (lanes[index].finish(), ...);
}

/** Runs the sections in series, in place, over the first numSamples samples of every channel
    (1 or 2) of the buffer: each sample goes through every section before the next sample, and
    the two channels run side by side. The same result as running each section's filter over
    the whole block in turn.
*/
template <size_t numSections>
void processBiquadCascade (const std::array<BiquadSection, numSections>& sections,
                           juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    jassert (buffer.getNumChannels() <= 2);
    jassert (numSamples >= 0 && numSamples <= buffer.getNumSamples());

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto order = std::make_index_sequence<numSections>();

    if (buffer.getNumChannels() == 2)
        processBiquadCascadeLanes<2> (sections, channels, numSamples, order);
    else if (buffer.getNumChannels() == 1)
        processBiquadCascadeLanes<1> (sections, channels, numSamples, order);
}

//==============================================================================
/** Two cascaded second-order high-pass filters with one shared coefficient set (fourth order).
    Both stages filter at 0.666666 x cutoff with Q 0.777777.
*/
class TwoStageHighPass
{
public:
    TwoStageHighPass();

    /** Stores the rate, clears the filter state and recomputes the coefficients. */
    void prepare (double newSampleRate);

    /** Clears the state of every filter; coefficients are kept. */
    void reset();

    /** Recomputes the coefficients from cutoff and sampleRate. Never allocates. */
    void update();

    /** Filters the first numSamples samples of every channel (1 or 2) in place. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    /** The coefficients of one stage: a high-pass at cutoff x 0.666666 Hz, Q 0.777777. */
    static BiquadCoefficients makeCoefficients (double sampleRate, double cutoff);

    /** The first and the second stage, for running in a longer cascade. */
    std::array<BiquadSection, 2> getSections() noexcept;

    /** Nominal cut-off in Hz, above 0 and at most half the sample rate; the owner clamps it. */
    double cutoff = 10.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    /** First and second stage, one filter per channel. */
    juce::OwnedArray<juce::dsp::IIR::Filter<double>> firstStage, secondStage;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;
    BiquadState firstStageState, secondStageState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoStageHighPass)
};

//==============================================================================
/** One second-order Butterworth low-pass (Q 1/sqrt 2) per channel. */
class ButterworthLowPass
{
public:
    ButterworthLowPass();

    /** Clears the state of both filters. */
    void reset();

    /** Recomputes the coefficients from cutoff and sampleRate. Never allocates. */
    void update();

    /** Filters the first numSamples samples of every channel (1 or 2) in place. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    static BiquadCoefficients makeCoefficients (double sampleRate, double cutoff);

    /** The filter, for running in a longer cascade. */
    std::array<BiquadSection, 1> getSections() noexcept;

    /** Cut-off in Hz, above 0 and at most half the sample rate; the owner clamps it. */
    double cutoff = 1000.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> filters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;
    BiquadState filterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButterworthLowPass)
};

//==============================================================================
/** A second-order high-pass (Q 1/sqrt 2) followed by a second-order band-pass, both at the
    same frequency, per channel.
*/
class BandFilterPair
{
public:
    BandFilterPair();

    /** Clears the state of all four filters. */
    void reset();

    /** Recomputes both coefficient sets from frequency, q and sampleRate. Never allocates. */
    void update();

    /** Filters the first numSamples samples of every channel (1 or 2) in place. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    static BiquadCoefficients makeHighPassCoefficients (double sampleRate, double frequency);
    static BiquadCoefficients makeBandPassCoefficients (double sampleRate, double frequency, double q);

    /** The high-pass and the band-pass, for running in a longer cascade. */
    std::array<BiquadSection, 2> getSections() noexcept;

    /** Frequency of both filters in Hz, above 0 and at most half the sample rate. */
    double frequency = 1000.0;

    /** Band-pass quality factor, above 0. */
    double q = 0.707;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> highPassFilters, bandPassFilters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr highPassCoefficients, bandPassCoefficients;
    BiquadState highPassState, bandPassState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandFilterPair)
};

//==============================================================================
/** High shelf with its corner at 10 kHz (or 0.499 x the sample rate, if lower), Q 0.5. */
class AirShelf
{
public:
    AirShelf();

    /** Stores the rate, clears the filter state and recomputes the coefficients. */
    void prepare (double newSampleRate);

    /** Clears the state of both filters; coefficients are kept. */
    void reset();

    /** Recomputes the coefficients from gainFactor and sampleRate. Never allocates. */
    void update();

    /** Filters the first numSamples samples of every channel (1 or 2) in place. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    /** Gains below 1e-15 (-300 dB) are raised to 1e-15, so a gain of 0 still gives a usable
        filter rather than one whose numerator vanishes. */
    static BiquadCoefficients makeCoefficients (double sampleRate, double gainFactor);

    /** The shelf, for running in a longer cascade. */
    std::array<BiquadSection, 1> getSections() noexcept;

    /** Linear shelf gain, 0 or more (1 = flat). */
    double gainFactor = 1.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> filters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;
    BiquadState filterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AirShelf)
};

//==============================================================================
/** Low shelf with its corner at 60 Hz (or 0.499 x the sample rate, if lower), Q 0.46. */
class BassLiftShelf
{
public:
    BassLiftShelf();

    /** Stores the rate, clears the filter state and recomputes the coefficients. */
    void prepare (double newSampleRate);

    /** Clears the state of both filters; coefficients are kept. */
    void reset();

    /** Recomputes the coefficients from gainFactor and sampleRate. Never allocates. */
    void update();

    /** Filters the first numSamples samples of every channel (1 or 2) in place. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    /** Gains below 1e-15 (-300 dB) are raised to 1e-15, as for the air shelf. */
    static BiquadCoefficients makeCoefficients (double sampleRate, double gainFactor);

    /** The shelf, for running in a longer cascade. */
    std::array<BiquadSection, 1> getSections() noexcept;

    /** Linear shelf gain, 0 or more (1 = flat). */
    double gainFactor = 1.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> filters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;
    BiquadState filterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BassLiftShelf)
};
