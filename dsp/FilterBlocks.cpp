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

// The filters carry the block's coefficient object (for inspection, and as the framework's
// record of the design); the block runs the recursion itself, with its own state.
static void addFilter (juce::OwnedArray<Filter>& filters, const Coefficients::Ptr& coefficients)
{
    filters.add (new Filter (coefficients));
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
    firstStageState.reset();
    secondStageState.reset();
}

void TwoStageHighPass::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, cutoff);
}

void TwoStageHighPass::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processBiquadCascade (getSections(), buffer, numSamples);
}

std::array<BiquadSection, 2> TwoStageHighPass::getSections() noexcept
{
    return { { { sharedCoefficients.get(), &firstStageState }, { sharedCoefficients.get(), &secondStageState } } };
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
    filterState.reset();
}

void ButterworthLowPass::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, cutoff);
}

void ButterworthLowPass::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processBiquadCascade (getSections(), buffer, numSamples);
}

std::array<BiquadSection, 1> ButterworthLowPass::getSections() noexcept
{
    return { { { sharedCoefficients.get(), &filterState } } };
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
    highPassState.reset();
    bandPassState.reset();
}

void BandFilterPair::update()
{
    *highPassCoefficients = makeHighPassCoefficients (sampleRate, frequency);
    *bandPassCoefficients = makeBandPassCoefficients (sampleRate, frequency, q);
}

void BandFilterPair::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processBiquadCascade (getSections(), buffer, numSamples);
}

std::array<BiquadSection, 2> BandFilterPair::getSections() noexcept
{
    return { { { highPassCoefficients.get(), &highPassState }, { bandPassCoefficients.get(), &bandPassState } } };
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
    filterState.reset();
}

void AirShelf::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, gainFactor);
}

void AirShelf::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processBiquadCascade (getSections(), buffer, numSamples);
}

std::array<BiquadSection, 1> AirShelf::getSections() noexcept
{
    return { { { sharedCoefficients.get(), &filterState } } };
}

BiquadCoefficients AirShelf::makeCoefficients (double sampleRate, double gainFactor)
{
    return Makers::makeHighShelf (sampleRate, limitCornerToRate (10000.0, sampleRate), 0.5,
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
    filterState.reset();
}

void BassLiftShelf::update()
{
    *sharedCoefficients = makeCoefficients (sampleRate, gainFactor);
}

void BassLiftShelf::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    processBiquadCascade (getSections(), buffer, numSamples);
}

std::array<BiquadSection, 1> BassLiftShelf::getSections() noexcept
{
    return { { { sharedCoefficients.get(), &filterState } } };
}

BiquadCoefficients BassLiftShelf::makeCoefficients (double sampleRate, double gainFactor)
{
    return Makers::makeLowShelf (sampleRate, limitCornerToRate (60.0, sampleRate), 0.46,
                                 juce::jmax (gainFactor, minimumShelfGain));
}
