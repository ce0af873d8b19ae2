#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/*  Small second-order filter blocks used by the chain: the low cut, the input transformer's
    filters and the two tone shelves.

    Every block keeps one filter per channel (index = channel, two channels) in owned arrays.
    All filters that share a coefficient set point at one coefficient object, created with its
    final (second) order in the constructor, so the filter state is sized once and never again.
    update() computes a new set with the array makers and copies it into that object in place:
    it neither allocates nor locks, so the owner may call it on the audio thread between blocks.
    It must not run while process() runs on another thread.

    After each filter has run over a block, state values of magnitude 1e-8 or less are set to 0,
    which keeps denormals out of the recursion.
*/

using BiquadCoefficients = std::array<double, 6>;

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

    /** Nominal cut-off in Hz, above 0 and at most half the sample rate; the owner clamps it. */
    double cutoff = 10.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    /** First and second stage, one filter per channel. */
    juce::OwnedArray<juce::dsp::IIR::Filter<double>> firstStage, secondStage;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;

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

    /** Cut-off in Hz, above 0 and at most half the sample rate; the owner clamps it. */
    double cutoff = 1000.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> filters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;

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

    /** Frequency of both filters in Hz, above 0 and at most half the sample rate. */
    double frequency = 1000.0;

    /** Band-pass quality factor, above 0. */
    double q = 0.707;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> highPassFilters, bandPassFilters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr highPassCoefficients, bandPassCoefficients;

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

    /** Linear shelf gain, 0 or more (1 = flat). */
    double gainFactor = 1.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> filters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;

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

    /** Linear shelf gain, 0 or more (1 = flat). */
    double gainFactor = 1.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    juce::OwnedArray<juce::dsp::IIR::Filter<double>> filters;

private:
    juce::dsp::IIR::Coefficients<double>::Ptr sharedCoefficients;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BassLiftShelf)
};
