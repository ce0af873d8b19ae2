/*
 * Gives each filter block its constructor and its coefficients. Each constructor calls
 * createFilters() once the block's fields hold their initial values. makeSectionCoefficients()
 * turns the block's cut-off, frequency, Q or gain, together with sampleRate, into one coefficient
 * set per section in running order. FilterBlock::update() then copies those sets into the shared
 * coefficient objects.
 */
#include "dsp/FilterBlocks.h"

using Makers = juce::dsp::IIR::ArrayCoefficients<double>;

// Lowest linear shelf gain (-300 dB): a gain of exactly 0 would zero the whole numerator.
static constexpr double minimumShelfGain = 1.0e-15;

//==============================================================================
TwoStageHighPass::TwoStageHighPass()
{
    createFilters();
}

std::array<BiquadCoefficients, 2> TwoStageHighPass::makeSectionCoefficients() const
{
    // Each stage sits at two thirds of the nominal cut-off; the constants are part of the sound.
    const auto stage = Makers::makeHighPass (sampleRate, cutoff * 0.666666, 0.777777);
    // The same stage is used twice, so the two halves of the fourth-order slope match exactly.
    return { stage, stage };
}

//==============================================================================
ButterworthLowPass::ButterworthLowPass()
{
    createFilters();
}

std::array<BiquadCoefficients, 1> ButterworthLowPass::makeSectionCoefficients() const
{
    return { Makers::makeLowPass (sampleRate, cutoff) };
}

//==============================================================================
BandFilterPair::BandFilterPair()
{
    createFilters();
}

std::array<BiquadCoefficients, 2> BandFilterPair::makeSectionCoefficients() const
{
    // The high-pass takes the maker's default Q, while only the band-pass uses q.
    return { Makers::makeHighPass (sampleRate, frequency), Makers::makeBandPass (sampleRate, frequency, q) };
}

//==============================================================================
ToneShelf::ToneShelf (Maker shelfMaker, double cornerHz, double shelfQ)
    : maker (shelfMaker), corner (cornerHz), q (shelfQ)
{
    // The initialiser list has already set maker, corner and q, which makeSectionCoefficients()
    // needs at this call.
    createFilters();
}

std::array<BiquadCoefficients, 1> ToneShelf::makeSectionCoefficients() const
{
    // At a 16 kHz rate the 10 kHz air corner becomes 0.499 x 16000 = 7984 Hz.
    return { maker (sampleRate, limitCornerToRate (corner, sampleRate), q, juce::jmax (gainFactor, minimumShelfGain)) };
}

AirShelf::AirShelf()
    : ToneShelf (Makers::makeHighShelf, 10000.0, 0.5)
{
}

BassLiftShelf::BassLiftShelf()
    : ToneShelf (Makers::makeLowShelf, 60.0, 0.46)
{
}
