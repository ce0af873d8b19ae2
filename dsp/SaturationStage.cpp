/*
 * Runs the saturation stage at a rate near 192 kHz: the host rate picks a power-of-two
 * oversampling factor, the JUCE oversampler is built from half-band FIR stages, and each block is
 * upsampled, saved as dry, saturated, mixed dry/wet, compressed and downsampled in place.
 * prepare() must run before process(), since it creates the oversampler and sizes the mixer and
 * compressor for the oversampled block length.
 */
#include "dsp/SaturationStage.h"

#include <algorithm>
#include <cmath>

OversamplingPlan getOversamplingPlan (double hostSampleRate) noexcept
{
    jassert (hostSampleRate > 0.0);

    // roundToInt rounds halves to even: 192000 / 128000 = 1.5 gives 2, 192000 / 384000 = 0.5
    // gives 0, which the floor of 1 lifts.
    const auto ratio = std::max (juce::roundToInt (192000.0 / hostSampleRate), 1);

    OversamplingPlan plan;
    // The ratio is rounded to a power of two: 44100 Hz gives 4.35, then 4, so 2 stages, factor 4
    // and 176400 Hz; a ratio of 3 has log2 1.585, which rounds to 2 stages and factor 4.
    plan.numStages = juce::roundToInt (std::log2 ((double) ratio));
    plan.factor = 1 << plan.numStages;
    plan.oversampledRate = plan.factor * hostSampleRate;
    return plan;
}

HalfBandStageDesign getHalfBandStageDesign (int stageIndex) noexcept
{
    const auto first = stageIndex == 0;
    const auto n = (float) stageIndex;

    // Stage 0 uses transition widths 0.05 up and 0.06 down with stopbands of -90 and -75 dB; later
    // stages use 0.1 and 0.12, and their stopbands rise by 10 dB per index (stage 1: -80 and -65
    // dB).
    return { first ? 0.05f : 0.1f, 10.0f * n - 90.0f,
             first ? 0.06f : 0.12f, 10.0f * n - 75.0f };
}

std::unique_ptr<juce::dsp::Oversampling<double>> createOversampling (double hostSampleRate,
                                                                    size_t numChannels)
{
    using Oversampling = juce::dsp::Oversampling<double>;

    const auto plan = getOversamplingPlan (hostSampleRate);
    auto result = std::make_unique<Oversampling> (numChannels);

    // The constructor puts in a pass-through stage; the stages are chosen here instead.
    result->clearOversamplingStages();
    // Integer latency lets getLatencyInSamples() report a whole number of host samples.
    result->setUsingIntegerLatency (true);

    if (plan.numStages == 0)
    {
        // With a factor of 1, a pass-through stage keeps the up and down calls working.
        result->addDummyOversamplingStage();
    }
    else
    {
        for (int n = 0; n < plan.numStages; ++n)
        {
            const auto design = getHalfBandStageDesign (n);
            result->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                          design.transitionWidthUp, design.stopbandDbUp,
                                          design.transitionWidthDown, design.stopbandDbDown);
        }
    }

    return result;
}

//==============================================================================
SaturationStage::SaturationStage()
{
    channels.add (new SaturationChannel());
    channels.add (new SaturationChannel());
    dryWetMixer.setWetMixProportion (1.0);
}

SaturationStage::~SaturationStage() = default;

void SaturationStage::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    jassert (newSpec.numChannels >= 1 && newSpec.numChannels <= 2);

    spec = newSpec;

    const auto plan = getOversamplingPlan (spec.sampleRate);
    oversamplingFactor = plan.factor;
    oversampledRate = plan.oversampledRate;

    oversampling = createOversampling (spec.sampleRate, spec.numChannels);
    oversampling->initProcessing (spec.maximumBlockSize);
    oversampling->reset();

    // For example, 512 host samples at factor 4 give 2048.
    const auto maximumOversampledLength = (juce::uint32) oversamplingFactor * spec.maximumBlockSize;
    dryWetMixer.prepare ({ oversampledRate, maximumOversampledLength, spec.numChannels });

    for (auto* channel : channels)
        channel->prepare (oversampledRate);

    compressor.prepare (oversampledRate, (int) maximumOversampledLength);
}

void SaturationStage::process (const juce::dsp::ProcessContextReplacing<double>& context) noexcept
{
    jassert (oversampling != nullptr);
    jassert (context.getInputBlock().getNumSamples() <= spec.maximumBlockSize);
    jassert (context.getInputBlock().getNumChannels() <= spec.numChannels);

    // A host may send an empty block; the oversampling filters must not see one.
    if (context.getInputBlock().getNumSamples() == 0)
        return;

    auto oversampledBlock = oversampling->processSamplesUp (context.getInputBlock());
    oversampledLength = (int) oversampledBlock.getNumSamples();

    // The dry copy is taken at the oversampled rate, so it lines up sample for sample with the wet
    // block; the constructor's wet proportion of 1.0 leaves only the wet signal unless it is
    // changed.
    dryWetMixer.pushDrySamples (oversampledBlock);

    // A two-channel block runs both models side by side; a mono block uses channel 0 only.
    if (oversampledBlock.getNumChannels() == 2)
        SaturationChannel::processStereo (*channels.getUnchecked (0), *channels.getUnchecked (1),
                                          oversampledBlock.getChannelPointer (0),
                                          oversampledBlock.getChannelPointer (1), oversampledLength);
    else if (oversampledBlock.getNumChannels() == 1)
        channels.getUnchecked (0)->process (oversampledBlock.getChannelPointer (0), oversampledLength);

    dryWetMixer.mixWetSamples (oversampledBlock);
    compressor.process (oversampledBlock);

    auto outputBlock = context.getOutputBlock();
    oversampling->processSamplesDown (outputBlock);
}

double SaturationStage::getLatencyInSamples() const noexcept
{
    // Before prepare() no oversampler exists, so the latency is 0.
    return oversampling != nullptr ? oversampling->getLatencyInSamples() : 0.0;
}
