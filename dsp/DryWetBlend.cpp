/*
 * Blends the saturated and dry signals in two calls per block: pushDrySamples() copies the dry
 * block into dryStore, then mixWetSamples() scales the wet block by wetVolume and that copy by
 * dryVolume and adds them. setWetMixProportion() only moves the two ramp targets, while prepare()
 * and reset() fix the ramp length at the current rate. So the dry copy must be pushed before each
 * mix, and prepare() must size the store first.
 */
#include "dsp/DryWetBlend.h"

DryWetBlend::DryWetBlend()
{
    // With mix at 1 the targets become dry 0 and wet 1, and reset() then jumps both gains there,
    // so the first block is fully wet instead of ramping in.
    setWetMixProportion (mix);
    reset();
}

void DryWetBlend::setWetMixProportion (double newWetMixProportion) noexcept
{
    jassert (newWetMixProportion >= 0.0 && newWetMixProportion <= 1.0);

    // Limits the value where the assertion is compiled out: 1.2 becomes wet 1, dry 0.
    mix = juce::jlimit (0.0, 1.0, newWetMixProportion);
    dryVolume.setTargetValue (1.0 - mix);
    wetVolume.setTargetValue (mix);
}

void DryWetBlend::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0 && spec.numChannels > 0);

    sampleRate = spec.sampleRate;
    dryStore.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);
    // The ramps take their length from the new rate, for example 2205 steps at 44.1 kHz.
    reset();
}

void DryWetBlend::reset() noexcept
{
    dryVolume.reset (sampleRate, blendRampSeconds);
    wetVolume.reset (sampleRate, blendRampSeconds);
}

void DryWetBlend::pushDrySamples (const juce::dsp::AudioBlock<const double>& drySamples) noexcept
{
    jassert (drySamples.getNumChannels() <= (size_t) dryStore.getNumChannels());
    jassert (drySamples.getNumSamples() <= (size_t) dryStore.getNumSamples());

    // Fills only the store's first channels and samples, so a shorter block leaves the rest
    // unused.
    juce::dsp::AudioBlock<double> (dryStore).getSubsetChannelBlock (0, drySamples.getNumChannels())
                                            .getSubBlock (0, drySamples.getNumSamples())
                                            .copyFrom (drySamples);
}

void DryWetBlend::mixWetSamples (const juce::dsp::AudioBlock<double>& wetSamples) noexcept
{
    jassert (wetSamples.getNumChannels() <= (size_t) dryStore.getNumChannels());
    jassert (wetSamples.getNumSamples() <= (size_t) dryStore.getNumSamples());

    auto dry = juce::dsp::AudioBlock<double> (dryStore).getSubsetChannelBlock (0, wetSamples.getNumChannels())
                                                       .getSubBlock (0, wetSamples.getNumSamples());

    // Each gain steps once per sample position while it ramps, the same step for all channels.
    wetSamples.multiplyBy (wetVolume);
    dry.multiplyBy (dryVolume);
    // With p = 0.25, a wet 0.8 and a dry 0.4 give 0.2 + 0.3 = 0.5.
    wetSamples.add (dry);
}
