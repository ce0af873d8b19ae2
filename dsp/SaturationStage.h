#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/Compressor.h"
#include "dsp/DryWetBlend.h"
#include "dsp/SaturationChannel.h"

#include <memory>

//==============================================================================
/** How the saturation stage oversamples at one host rate: the factor that brings the rate
    nearest to 192 kHz in powers of two, never below 1.
*/
struct OversamplingPlan
{
    /** Number of 2x half-band stages, 0 (a pass-through stage) or more. */
    int numStages = 0;

    /** 2 to the power numStages. */
    int factor = 1;

    /** factor times the host rate, in Hz. */
    double oversampledRate = 0.0;
};

/** The oversampling plan for a host rate in Hz (> 0): 44.1 and 48 kHz give factor 4, 88.2 and
    96 kHz factor 2, 176.4 kHz and above factor 1, 32 and 64 kHz run at 256 kHz.
*/
OversamplingPlan getOversamplingPlan (double hostSampleRate) noexcept;

/** Design of one 2x equiripple half-band stage: normalised transition widths and stop-band
    levels in dB for the way up and the way down.
*/
struct HalfBandStageDesign
{
    float transitionWidthUp = 0.0f;
    float stopbandDbUp = 0.0f;
    float transitionWidthDown = 0.0f;
    float stopbandDbDown = 0.0f;
};

/** The design of stage `stageIndex` (0 = the stage at the host rate): the first stage is the
    steepest and deepest, each later one 10 dB shallower with twice the transition width.
*/
HalfBandStageDesign getHalfBandStageDesign (int stageIndex) noexcept;

/** Builds the oversampler the saturation stage uses at a host rate: integer latency on, the
    plan's half-band stages, or one pass-through stage when the plan has none. The caller runs
    initProcessing() and reset(). Allocates.
*/
std::unique_ptr<juce::dsp::Oversampling<double>> createOversampling (double hostSampleRate,
                                                                    size_t numChannels);

//==============================================================================
/** The oversampled heart of the chain: raises the block to a rate near 192 kHz, keeps the
    upsampled input as the dry part of a blend, runs each channel through its SaturationChannel,
    blends wet and dry, compresses the blend and brings the result back to the host rate.

    The oversampling filters' latency (a whole number of host samples) is the only latency.

    Single-threaded: settings (channels' setters and softMode, dryWetMixer.setWetMixProportion(),
    the compressor's settings and updateCoefficients()) are changed between blocks, on the thread
    that processes or before prepare(). None of them allocates. Stereo at most.
*/
class SaturationStage
{
public:
    SaturationStage();
    ~SaturationStage();

    /** Builds the oversampling for the rate and prepares the mixer, both channels and the
        compressor at the oversampled rate. Allocates. Keeps the settings, the compressor's
        envelope and its minGain.

        @param newSpec  host rate (> 0), maximum block size, 1 or 2 channels
    */
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Processes a block in place: at most the prepared maximum block size and channel count. */
    void process (const juce::dsp::ProcessContextReplacing<double>& context) noexcept;

    /** The oversampling latency in host samples, a whole number; 0 before prepare(). */
    double getLatencyInSamples() const noexcept;

    //==============================================================================
    /** Rate of the oversampled stream in Hz: oversamplingFactor times the host rate. */
    double oversampledRate = 0.0;

    /** The ProcessSpec given to the last prepare(). */
    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };

    /** Rebuilt by every prepare(). */
    std::unique_ptr<juce::dsp::Oversampling<double>> oversampling;

    /** 2 to the power of the number of half-band stages. */
    int oversamplingFactor = 1;

    /** Number of oversampled samples of the block being processed. */
    int oversampledLength = 0;

    /** One model per audio channel, two entries. */
    juce::OwnedArray<SaturationChannel> channels;

    /** Runs on the blended oversampled audio. */
    Compressor compressor;

    /** Blend of the saturated (wet) and upsampled (dry) audio; linear rule, no wet latency. */
    DryWetBlend dryWetMixer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationStage)
};
