#include "dsp/FilterBlocks.h"

using Filter       = juce::dsp::IIR::Filter<double>;
using Coefficients = juce::dsp::IIR::Coefficients<double>;
using Makers       = juce::dsp::IIR::ArrayCoefficients<double>;

// Lowest linear shelf gain (-300 dB): a gain of exactly 0 would zero the whole numerator.
static constexpr double minimumShelfGain = 1.0e-15;

static Coefficients::Ptr makeSharedCoefficients (const BiquadCoefficients& values)
{
    return *new Coefficients (values);
}

// The filter's constructor sizes its state for the order of the coefficients it is given, so
// handing it second-order coefficients here means process() never has to resize it.
static void addFilter (juce::OwnedArray<Filter>& filters, const Coefficients::Ptr& coefficients)
{
    filters.add (new Filter (coefficients));
}

static void resetFilters (juce::OwnedArray<Filter>& filters)
{
    for (auto channel = filters.size(); --channel >= 0;)
        filters.getUnchecked (channel)->reset();
}

static void filterChannel (Filter& filter, double* samples, int numSamples) noexcept
{
    juce::dsp::AudioBlock<double> block (&samples, 1, (size_t) numSamples);
    filter.process (juce::dsp::ProcessContextReplacing<double> (block));
    filter.snapToZero();
}

static void checkBuffer ([[maybe_unused]] const juce::AudioBuffer<double>& buffer,
                         [[maybe_unused]] int numSamples) noexcept
{
    jassert (buffer.getNumChannels() <= 2);
    jassert (numSamples >= 0 && numSamples <= buffer.getNumSamples());
}

// One filter per channel, the channels in reverse order.
static void processSingle (juce::OwnedArray<Filter>& filters,
                           juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    checkBuffer (buffer, numSamples);

    for (auto channel = buffer.getNumChannels(); --channel >= 0;)
        filterChannel (*filters.getUnchecked (channel), buffer.getWritePointer (channel), numSamples);
}

// Two filters in series per channel, the channels in reverse order.
static void processCascade (juce::OwnedArray<Filter>& first, juce::OwnedArray<Filter>& second,
                            juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    checkBuffer (buffer, numSamples);

    for (auto channel = buffer.getNumChannels(); --channel >= 0;)
    {
        auto* samples = buffer.getWritePointer (channel);
        filterChannel (*first.getUnchecked (channel), samples, numSamples);
        filterChannel (*second.getUnchecked (channel), samples, numSamples);
    }
}

//==============================================================================
TwoStageHighPass::TwoStageHighPass()
    : sharedCoefficients (makeSharedCoefficients (makeCoefficients (sampleRate, cutoff)))
{
    for (int channel = 0; channel < 2; ++channel)
    {
        addFilter (firstStage, sharedCoefficients);
        addFilter (secondStage, sharedCoefficients);
    }
}

void TwoStageHighPass::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
    update();
}

void TwoStageHighPass::reset()
{
    resetFilters (firstStage);
    resetFilters (secondStage);
}

void TwoStageHighPass::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, cutoff);
}

void TwoStageHighPass::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processCascade (firstStage, secondStage, buffer, numSamples);
}

BiquadCoefficients TwoStageHighPass::makeCoefficients (double sampleRate, double cutoff)
{
    // Each stage sits at two thirds of the nominal cut-off; the constants are part of the sound.
    return Makers::makeHighPass (sampleRate, cutoff * 0.666666, 0.777777);
}

//==============================================================================
ButterworthLowPass::ButterworthLowPass()
    : sharedCoefficients (makeSharedCoefficients (makeCoefficients (sampleRate, cutoff)))
{
    for (int channel = 0; channel < 2; ++channel)
        addFilter (filters, sharedCoefficients);
}

void ButterworthLowPass::reset()
{
    resetFilters (filters);
}

void ButterworthLowPass::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, cutoff);
}

void ButterworthLowPass::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processSingle (filters, buffer, numSamples);
}

BiquadCoefficients ButterworthLowPass::makeCoefficients (double sampleRate, double cutoff)
{
    return Makers::makeLowPass (sampleRate, cutoff);
}

//==============================================================================
BandFilterPair::BandFilterPair()
    : highPassCoefficients (makeSharedCoefficients (makeHighPassCoefficients (sampleRate, frequency))),
      bandPassCoefficients (makeSharedCoefficients (makeBandPassCoefficients (sampleRate, frequency, q)))
{
    for (int channel = 0; channel < 2; ++channel)
    {
        addFilter (highPassFilters, highPassCoefficients);
        addFilter (bandPassFilters, bandPassCoefficients);
    }
}

void BandFilterPair::reset()
{
    resetFilters (highPassFilters);
    resetFilters (bandPassFilters);
}

void BandFilterPair::update()
{
    *highPassCoefficients = makeHighPassCoefficients (sampleRate, frequency);
    *bandPassCoefficients = makeBandPassCoefficients (sampleRate, frequency, q);
}

void BandFilterPair::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processCascade (highPassFilters, bandPassFilters, buffer, numSamples);
}

BiquadCoefficients BandFilterPair::makeHighPassCoefficients (double sampleRate, double frequency)
{
    return Makers::makeHighPass (sampleRate, frequency);
}

BiquadCoefficients BandFilterPair::makeBandPassCoefficients (double sampleRate, double frequency, double q)
{
    return Makers::makeBandPass (sampleRate, frequency, q);
}

//==============================================================================
AirShelf::AirShelf()
    : sharedCoefficients (makeSharedCoefficients (makeCoefficients (sampleRate, gainFactor)))
{
    for (int channel = 0; channel < 2; ++channel)
        addFilter (filters, sharedCoefficients);
}

void AirShelf::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
    update();
}

void AirShelf::reset()
{
    resetFilters (filters);
}

void AirShelf::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, gainFactor);
}

void AirShelf::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processSingle (filters, buffer, numSamples);
}

BiquadCoefficients AirShelf::makeCoefficients (double sampleRate, double gainFactor)
{
    return Makers::makeHighShelf (sampleRate, juce::jmin (0.499 * sampleRate, 10000.0), 0.5,
                                  juce::jmax (gainFactor, minimumShelfGain));
}

//==============================================================================
BassLiftShelf::BassLiftShelf()
    : sharedCoefficients (makeSharedCoefficients (makeCoefficients (sampleRate, gainFactor)))
{
    for (int channel = 0; channel < 2; ++channel)
        addFilter (filters, sharedCoefficients);
}

void BassLiftShelf::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
    update();
}

void BassLiftShelf::reset()
{
    resetFilters (filters);
}

void BassLiftShelf::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, gainFactor);
}

void BassLiftShelf::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processSingle (filters, buffer, numSamples);
}

BiquadCoefficients BassLiftShelf::makeCoefficients (double sampleRate, double gainFactor)
{
    return Makers::makeLowShelf (sampleRate, juce::jmin (0.499 * sampleRate, 60.0), 0.46,
                                 juce::jmax (gainFactor, minimumShelfGain));
}
