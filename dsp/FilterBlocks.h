#pragma once

#include "dsp/ChainConventions.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>

/*  Small second-order filter blocks used by the chain: the low cut, the input transformer's
    filters and the two tone shelves.

    A block is a short series of second-order sections. Each section keeps one Biquad per channel
    (index = channel, two channels) in an owned array, and the channels' filters share one
    coefficient object, created with its final (second) order in the constructor. update()
    computes new values with the framework's array makers and copies them into those objects in
    place: it neither allocates nor locks, so the owner may call it on the audio thread between
    blocks. It must not run while the block's sections are being processed on another thread.

    A block does not run itself: its owner passes the block's filter arrays, together with those
    of the blocks around it, to processBiquadCascade() or to BiquadLanes in a longer per-sample
    loop, so that every section of a cascade runs within one pass over the samples with both
    channels side by side. The arithmetic is that of the framework's second-order filter,
    operation for operation, so the output is the same as running each filter over the block in
    turn, only several times faster: a lone biquad's loop waits on its own recursion, while
    independent recursions in one loop overlap.

    After each block, state values of magnitude 1e-8 or less are set to 0, which keeps denormals
    out of the recursion.
*/

using BiquadCoefficients = std::array<double, 6>;

//==============================================================================
/** One channel's second-order section: the coefficient object that it shares with the other
    channels (b0 b1 b2 a1 a2 normalised by a0, as the framework stores them) and its running
    values in transposed direct form II: y = b0 x + s1, then s1 = b1 x - a1 y + s2 and
    s2 = b2 x - a2 y.
*/
struct Biquad
{
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients;
    double s1 = 0.0, s2 = 0.0;
};

/** One section of a block: a Biquad per channel, index = channel. */
using BiquadArray = juce::OwnedArray<Biquad>;

/** One section's coefficients and its lanes' (channels') running values in locals, for a
    per-sample loop that runs several sections and channels side by side. The operations are
    those of juce::dsp::IIR::Filter for second order, in the same order, so results are identical.
*/
template <int numLanes>
struct BiquadLanes
{
    explicit BiquadLanes (const BiquadArray& section) noexcept
    {
        jassert (section.size() >= numLanes);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& filter = *(filters[lane] = section.getUnchecked (lane));
            jassert (filter.coefficients->coefficients.size() == 5);
            const auto* c = filter.coefficients->getRawCoefficients();

            b0[lane] = c[0]; b1[lane] = c[1]; b2[lane] = c[2]; a1[lane] = c[3]; a2[lane] = c[4];
            s1[lane] = filter.s1;
            s2[lane] = filter.s2;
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

            filters[lane]->s1 = s1[lane];
            filters[lane]->s2 = s2[lane];
        }
    }

    // One copy of each coefficient per lane, aligned, so that the lanes' multiplications can be
    // packed into vector instructions that read them straight from memory.
    alignas (16) double b0[numLanes], b1[numLanes], b2[numLanes], a1[numLanes], a2[numLanes];
    alignas (16) double s1[numLanes], s2[numLanes];
    Biquad* filters[numLanes];
};

/** processBiquadCascade() for a known number of channels; the sections are unrolled. */
template <int numLanes, size_t numSections, size_t... index>
void processBiquadCascadeLanes (const std::array<BiquadArray*, numSections>& sections,
                                double* const* channels, int numSamples,
                                std::index_sequence<index...>) noexcept
{
    BiquadLanes<numLanes> lanes[] = { BiquadLanes<numLanes> (*sections[index])... };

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
    the two channels run side by side. The same result as running each section's filters over
    the whole block in turn.
*/
template <size_t numSections>
void processBiquadCascade (const std::array<BiquadArray*, numSections>& sections,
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
/** What every filter block shares: its filters' creation, reset, update and prepare.

    The Block names its filter arrays in running order (getSections()), gives their
    coefficients for its current settings (makeSectionCoefficients(), from its own fields and
    sampleRate), and calls createFilters() from its constructor.
*/
template <typename Block>
class FilterBlock
{
public:
    /** Sets every filter's running values to 0; coefficients are kept. */
    void reset() noexcept
    {
        for (auto* section : block().getSections())
            for (auto* filter : *section)
                filter->s1 = filter->s2 = 0.0;
    }

    /** Recomputes every section's coefficients from the block's settings. Never allocates. */
    void update() noexcept
    {
        const auto sections = block().getSections();
        const auto values = block().makeSectionCoefficients();
        static_assert (std::tuple_size<decltype (values)>::value == std::tuple_size<decltype (sections)>::value);

        // The channels' filters share the object, so one assignment serves them all.
        for (size_t i = 0; i < sections.size(); ++i)
            *sections[i]->getFirst()->coefficients = values[i];
    }

    /** The number of channels every block holds filters for. */
    static constexpr int numChannels = 2;

protected:
    FilterBlock() = default;

    /** Stores the rate, clears the filter state and recomputes the coefficients. Public in the
        blocks whose owner does not do these steps itself. */
    void prepare (double newSampleRate) noexcept
    {
        block().sampleRate = newSampleRate;
        reset();
        update();
    }

    /** Gives every section one filter per channel, all sharing one coefficient object made from
        the block's initial settings. */
    void createFilters()
    {
        const auto sections = block().getSections();
        const auto values = block().makeSectionCoefficients();

        for (size_t i = 0; i < sections.size(); ++i)
        {
            const juce::dsp::IIR::Coefficients<double>::Ptr shared (new juce::dsp::IIR::Coefficients<double> (values[i]));

            for (int channel = 0; channel < numChannels; ++channel)
                sections[i]->add (new Biquad { shared });
        }
    }

private:
    Block& block() noexcept { return static_cast<Block&> (*this); }
};

//==============================================================================
/** Two cascaded second-order high-pass filters with the same coefficients (fourth order).
    Both stages filter at 0.666666 x cutoff with Q 0.777777.
*/
class TwoStageHighPass : public FilterBlock<TwoStageHighPass>
{
public:
    TwoStageHighPass();

    using FilterBlock::prepare;

    /** The coefficients of the first and the second stage. */
    std::array<BiquadCoefficients, 2> makeSectionCoefficients() const;

    std::array<BiquadArray*, 2> getSections() noexcept { return { &firstStage, &secondStage }; }

    /** Nominal cut-off in Hz, above 0 and at most half the sample rate; the owner clamps it. */
    double cutoff = 10.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    BiquadArray firstStage, secondStage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoStageHighPass)
};

//==============================================================================
/** One second-order Butterworth low-pass (Q 1/sqrt 2). */
class ButterworthLowPass : public FilterBlock<ButterworthLowPass>
{
public:
    ButterworthLowPass();

    std::array<BiquadCoefficients, 1> makeSectionCoefficients() const;

    std::array<BiquadArray*, 1> getSections() noexcept { return { &filters }; }

    /** Cut-off in Hz, above 0 and at most half the sample rate; the owner clamps it. */
    double cutoff = 1000.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    BiquadArray filters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButterworthLowPass)
};

//==============================================================================
/** A second-order high-pass (Q 1/sqrt 2) followed by a second-order band-pass, both at the
    same frequency.
*/
class BandFilterPair : public FilterBlock<BandFilterPair>
{
public:
    BandFilterPair();

    /** The coefficients of the high-pass and of the band-pass. */
    std::array<BiquadCoefficients, 2> makeSectionCoefficients() const;

    std::array<BiquadArray*, 2> getSections() noexcept { return { &highPassFilters, &bandPassFilters }; }

    /** Frequency of both filters in Hz, above 0 and at most half the sample rate. */
    double frequency = 1000.0;

    /** Band-pass quality factor, above 0. */
    double q = 0.707;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    BiquadArray highPassFilters, bandPassFilters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandFilterPair)
};

//==============================================================================
/** A tone shelf: one second-order shelf whose corner is fixed (and limited to 0.499 x the
    sample rate) and whose gain the user sets. AirShelf and BassLiftShelf give the maker, the
    corner and the Q.
*/
class ToneShelf : public FilterBlock<ToneShelf>
{
public:
    using FilterBlock::prepare;

    std::array<BiquadCoefficients, 1> makeSectionCoefficients() const;

    std::array<BiquadArray*, 1> getSections() noexcept { return { &filters }; }

    /** Linear shelf gain, 0 or more (1 = flat). Gains below 1e-15 (-300 dB) are raised to
        1e-15, so a gain of 0 still gives a usable filter rather than one whose numerator
        vanishes. */
    double gainFactor = 1.0;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    BiquadArray filters;

protected:
    using Maker = BiquadCoefficients (*) (double sampleRate, double corner, double q, double gainFactor);

    ToneShelf (Maker shelfMaker, double cornerHz, double shelfQ);

private:
    Maker maker;
    double corner, q;
};

/** High shelf with its corner at 10 kHz (or 0.499 x the sample rate, if lower), Q 0.5. */
class AirShelf : public ToneShelf
{
public:
    AirShelf();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AirShelf)
};

/** Low shelf with its corner at 60 Hz (or 0.499 x the sample rate, if lower), Q 0.46. */
class BassLiftShelf : public ToneShelf
{
public:
    BassLiftShelf();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BassLiftShelf)
};
