/*
 * These tests check that parameter values reach the processing chain's fields, along two routes.
 * One goes through the host-facing parameter (setValueNotifyingHost or setPlainValue), after which
 * a processBlock call applies it. The other calls parameterChanged with a raw value and then
 * applyPendingParameterChanges. Each case reads fields on the saturation stage, compressor,
 * shelves, filters and gains after the change. Rule tests then cover the defaults at construction,
 * which changes trigger recomputation, clamping of blend and low cut, rejection of non-finite
 * values, and equality between a fresh processor and one with its defaults set by hand. The last
 * test checks that processBlock never allocates or frees memory.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <functional>

namespace
{
    struct MappingCase
    {
        const char* label;
        // Points at one of the ParamIDs strings, which is used both to look up the parameter and
        // to pass to parameterChanged.
        const juce::String* id;
        float plainValue;
        // Runs after the change has been applied, and reads the chain's fields directly.
        std::function<void (HalvaneAudioProcessor&)> check;

        friend void PrintTo (const MappingCase& row, std::ostream* os) { *os << row.label; }
    };

    // Every channel's makeup gain must be the exact reciprocal of its drive gain, so the product
    // of the two is 1. The cases map decibels to drive as a power ratio: 10 dB gives 10, 0 dB
    // gives 1, and 5 dB gives √10.
    void expectDrive (HalvaneAudioProcessor& p, double drive)
    {
        for (auto* channel : p.saturationStage.channels)
        {
            EXPECT_DOUBLE_EQ (channel->driveGain.getTargetValue(), drive * SaturationChannel::inputScaling);
            EXPECT_DOUBLE_EQ (channel->makeupGain.getTargetValue(), 1.0 / (drive * SaturationChannel::inputScaling));
        }
    }

    // Single-precision dB conversion, as the shelves and the output level use it.
    double floatGain (float dB) { return (double) std::pow (10.0f, dB * 0.05f); }

    // Choice indices map to times: release 0, 1 and 2 give 0.8, 0.25 and 0.05, and attack 0, 1 and
    // 2 give 0.035, 0.005 and 0.0003.
    const MappingCase mappingCases[] = {
        { "byp_on",       &ParamIDs::byp,   1.0f,   [] (auto& p) { EXPECT_TRUE (p.bypassOn); } },
        { "tract_on",     &ParamIDs::tract, 1.0f,   [] (auto& p) { EXPECT_TRUE (p.transformerOn); } },
        { "imp",          &ParamIDs::imp,   0.5f,   [] (auto& p) { EXPECT_DOUBLE_EQ (p.inputTransformer.impedance, 0.5); } },
        { "tun",          &ParamIDs::tun,   40.0f,  [] (auto& p) { EXPECT_DOUBLE_EQ (p.inputTransformer.tuning, 40.0); } },
        { "gain_10dB",    &ParamIDs::gain,  10.0f,  [] (auto& p) { expectDrive (p, 10.0); } },
        { "gain_0dB",     &ParamIDs::gain,  0.0f,   [] (auto& p) { expectDrive (p, 1.0); } },
        // sqrt (10) in double precision; in single precision it would differ from the eighth digit.
        { "gain_5dB",     &ParamIDs::gain,  5.0f,   [] (auto& p) { expectDrive (p, 3.1622776601683795); } },
        // Scales are the parameter to the power 1.75: 0.5^1.75, 2^1.75 and 0.25^1.75 = 2^-3.5.
        { "caps_half",    &ParamIDs::caps,  0.5f,   [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_NEAR (c->powerCapScale, 0.297301778750680, 1e-12); } },
        { "caps_two",     &ParamIDs::caps,  2.0f,   [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_NEAR (c->powerCapScale, 3.363585661014858, 1e-12); } },
        { "bias_zero",    &ParamIDs::bias,  0.0f,   [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_EQ (c->biasCapScale, 0.0); } },
        { "bias_quarter", &ParamIDs::bias,  0.25f,  [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_NEAR (c->biasCapScale, 0.08838834764831845, 1e-12); } },
        { "soft_on",      &ParamIDs::soft,  1.0f,   [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_TRUE (c->softMode); } },
        { "dw_quarter",   &ParamIDs::dw,    0.25f,  [] (auto& p) {
              EXPECT_EQ (p.saturationStage.dryWetMixer.getWetGain(), 0.25);
              // Dry gain is 1 minus wet gain, so at a blend of 0.25 the two sum to 1.
              EXPECT_EQ (p.saturationStage.dryWetMixer.getDryGain(), 0.75); } },
        { "hpf",          &ParamIDs::hpf,   120.0f, [] (auto& p) { EXPECT_DOUBLE_EQ (p.lowCut.cutoff, 120.0); } },
        { "air_minus12",  &ParamIDs::air,   -12.0f, [] (auto& p) {
              EXPECT_EQ (p.airShelf.gainFactor, floatGain (-12.0f));
              EXPECT_NE (p.airShelf.gainFactor, std::pow (10.0, -0.6));
              // The shelf gain must be the single-precision result, and must differ from the
              // double-precision power, while staying within 1e-7 of it.
              EXPECT_NEAR (p.airShelf.gainFactor, std::pow (10.0, -0.6), 1e-7); } },
        { "lift",         &ParamIDs::lift,  6.0f,   [] (auto& p) { EXPECT_EQ (p.bassLiftShelf.gainFactor, floatGain (6.0f)); } },
        { "out",          &ParamIDs::out,   -6.0f,  [] (auto& p) { EXPECT_EQ (p.outputGain.getTargetValue(), floatGain (-6.0f)); } },
        { "thres",        &ParamIDs::thres, -24.0f, [] (auto& p) { EXPECT_DOUBLE_EQ (p.saturationStage.compressor.thresholdDb, -24.0); } },
        { "reles_slow",   &ParamIDs::reles, 0.0f,   [] (auto& p) { EXPECT_EQ (p.saturationStage.compressor.releaseTime, 0.8); } },
        { "reles_medium", &ParamIDs::reles, 1.0f,   [] (auto& p) { EXPECT_EQ (p.saturationStage.compressor.releaseTime, 0.25); } },
        { "reles_fast",   &ParamIDs::reles, 2.0f,   [] (auto& p) { EXPECT_EQ (p.saturationStage.compressor.releaseTime, 0.05); } },
        { "attak_slow",   &ParamIDs::attak, 0.0f,   [] (auto& p) { EXPECT_EQ (p.saturationStage.compressor.attackTime, 0.035); } },
        { "attak_fast",   &ParamIDs::attak, 1.0f,   [] (auto& p) { EXPECT_EQ (p.saturationStage.compressor.attackTime, 0.005); } },
        { "attak_limit",  &ParamIDs::attak, 2.0f,   [] (auto& p) { EXPECT_EQ (p.saturationStage.compressor.attackTime, 0.0003); } },
        { "amt",          &ParamIDs::amt,   0.75f,  [] (auto& p) { EXPECT_DOUBLE_EQ (p.saturationStage.compressor.amount, 0.75); } },
        { "lnk_off",      &ParamIDs::lnk,   0.0f,   [] (auto& p) { EXPECT_FALSE (p.saturationStage.compressor.linkChannels); } },
    };

    class ParameterMapping : public ::testing::TestWithParam<MappingCase> {};
}

TEST_P (ParameterMapping, ReachesTheChainByTheNextBlock)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 128);

    // Move away first, so that the value under test is a real change.
    const auto& c = GetParam();
    auto* parameter = processor.apvts.getParameter (*c.id);
    // The move is made in normalised space. If the target lies above 0.5 the parameter first goes
    // to 0, otherwise to 1. For example, bypass on is 1.0, so it starts from 0. Gain at 10 dB is
    // about 0.707 on the square-law 0 to 20 range, so it also starts from 0.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.plainValue) > 0.5f ? 0.0f : 1.0f);
    setPlainValue (processor, *c.id, c.plainValue);

    juce::AudioBuffer<float> block (2, 128);
    block.clear();
    juce::MidiBuffer midi;
    // A silent block is enough, since the checks read the chain's settings, not the audio.
    processor.processBlock (block, midi);

    c.check (processor);
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, ParameterMapping, ::testing::ValuesIn (mappingCases),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
namespace
{
    /** A value handed to parameterChanged directly, as a host may, after a first value that
        puts the setting elsewhere. */
    struct RawValueCase
    {
        const char* label;
        const juce::String* id;
        float before, value;
        std::function<void (HalvaneAudioProcessor&)> check;

        friend void PrintTo (const RawValueCase& row, std::ostream* os) { *os << row.label; }
    };

    // The smallest float greater than 0.5; switches must turn on here although 0.5 itself leaves
    // them off.
    const float justAboveHalf = std::nextafter (0.5f, 1.0f);

    double releaseOf (HalvaneAudioProcessor& p) { return p.saturationStage.compressor.releaseTime; }
    double attackOf (HalvaneAudioProcessor& p)  { return p.saturationStage.compressor.attackTime; }

    // Switches are on only strictly above one half; choices take the nearest index, and any index
    // other than 0 and 1 the third choice.
    const RawValueCase rawValueCases[] = {
        { "byp_half_is_off",             &ParamIDs::byp,   1.0f, 0.5f,          [] (auto& p) { EXPECT_FALSE (p.bypassOn); } },
        { "byp_just_above_half_is_on",   &ParamIDs::byp,   0.0f, justAboveHalf, [] (auto& p) { EXPECT_TRUE (p.bypassOn); } },
        { "tract_half_is_off",           &ParamIDs::tract, 1.0f, 0.5f,          [] (auto& p) { EXPECT_FALSE (p.transformerOn); } },
        { "tract_just_above_half_is_on", &ParamIDs::tract, 0.0f, justAboveHalf, [] (auto& p) { EXPECT_TRUE (p.transformerOn); } },
        { "soft_half_is_off",            &ParamIDs::soft,  1.0f, 0.5f,          [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_FALSE (c->softMode); } },
        { "soft_just_above_half_is_on",  &ParamIDs::soft,  0.0f, justAboveHalf, [] (auto& p) { for (auto* c : p.saturationStage.channels) EXPECT_TRUE (c->softMode); } },
        { "lnk_half_is_off",             &ParamIDs::lnk,   1.0f, 0.5f,          [] (auto& p) { EXPECT_FALSE (p.saturationStage.compressor.linkChannels); } },
        { "lnk_just_above_half_is_on",   &ParamIDs::lnk,   0.0f, justAboveHalf, [] (auto& p) { EXPECT_TRUE (p.saturationStage.compressor.linkChannels); } },
        { "reles_1_4_is_medium",         &ParamIDs::reles, 0.0f, 1.4f,          [] (auto& p) { EXPECT_EQ (releaseOf (p), 0.25); } },
        { "reles_1_6_is_fast",           &ParamIDs::reles, 0.0f, 1.6f,          [] (auto& p) { EXPECT_EQ (releaseOf (p), 0.05); } },
        { "reles_3_is_fast",             &ParamIDs::reles, 0.0f, 3.0f,          [] (auto& p) { EXPECT_EQ (releaseOf (p), 0.05); } },
        { "reles_minus_1_is_fast",       &ParamIDs::reles, 0.0f, -1.0f,         [] (auto& p) { EXPECT_EQ (releaseOf (p), 0.05); } },
        { "attak_0_4_is_slow",           &ParamIDs::attak, 2.0f, 0.4f,          [] (auto& p) { EXPECT_EQ (attackOf (p), 0.035); } },
        { "attak_0_6_is_fast",           &ParamIDs::attak, 2.0f, 0.6f,          [] (auto& p) { EXPECT_EQ (attackOf (p), 0.005); } },
        { "attak_5_is_limiter",          &ParamIDs::attak, 0.0f, 5.0f,          [] (auto& p) { EXPECT_EQ (attackOf (p), 0.0003); } },
    };

    class ParameterMappingOfRawValues : public ::testing::TestWithParam<RawValueCase> {};
}

TEST_P (ParameterMappingOfRawValues, SwitchesAndChoicesTakeTheirThresholds)
{
    const auto& c = GetParam();
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 64);

    // Each value is applied before the next one. A before value of 1 turns a switch on, so reading
    // it as off after 0.5 shows that 0.5 really switched it off. For choices, 1.4 rounds to index
    // 1, Medium. 1.6 rounds to 2, Fast. 3 and -1 are neither 0 nor 1, so both take Fast.
    processor.parameterChanged (*c.id, c.before);
    processor.applyPendingParameterChanges();
    processor.parameterChanged (*c.id, c.value);
    processor.applyPendingParameterChanges();

    c.check (processor);
}

INSTANTIATE_TEST_SUITE_P (SwitchesAndChoices, ParameterMappingOfRawValues, ::testing::ValuesIn (rawValueCases),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST (ParameterMappingRules, DefaultsReachTheChainAtConstruction)
{
    // The compressor's own initial settings differ from what the defaults map to; the processor
    // applies the defaults before anything is processed.
    HalvaneAudioProcessor processor;
    // The expected values are the mapped defaults from the layout: release index 1 gives 0.25,
    // attack index 2 (Limiter) gives 0.0003, and the link switch at 1 gives linked.
    processor.applyPendingParameterChanges();

    const auto& compressor = processor.saturationStage.compressor;
    EXPECT_EQ (compressor.releaseTime, 0.25);
    EXPECT_EQ (compressor.attackTime, 0.0003);
    EXPECT_TRUE (compressor.linkChannels);
    EXPECT_EQ (processor.presets.programName, juce::String ("Default program"));
}

TEST (ParameterMappingRules, LinkAloneRecomputesNothing)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 64);
    processor.applyPendingParameterChanges();

    auto& compressor = processor.saturationStage.compressor;
    compressor.thresholdDb = -30.0; // changed behind the mapping's back: only an update would use it
    // The gain is saved so the test can show whether the threshold was recomputed from -30.
    const auto thresholdGain = compressor.thresholdGain;

    setPlainValue (processor, ParamIDs::lnk, 0.0f);
    processor.applyPendingParameterChanges();
    EXPECT_FALSE (compressor.linkChannels);
    // An unchanged threshold gain shows that a change to the link switch alone did not recompute
    // it.
    EXPECT_EQ (compressor.thresholdGain, thresholdGain);

    setPlainValue (processor, ParamIDs::amt, 0.5f);
    processor.applyPendingParameterChanges();
    // Changing the amount does run the update, which picks up the -30 dB threshold, so the gain
    // moves.
    EXPECT_NE (compressor.thresholdGain, thresholdGain);
}

TEST (ParameterMappingRules, BlendAboveOneActsAsOne)
{
    auto render = [] (float blend)
    {
        HalvaneAudioProcessor processor;
        setPlainValue (processor, ParamIDs::gain, 15.0f);
        // A raw 1.5 is passed straight to parameterChanged, bypassing the parameter's range,
        // before prepare is called.
        processor.parameterChanged (ParamIDs::dw, blend);
        prepare (processor, 48000.0, 256);
        return processInBlocks (processor, makeNoise (2, 2048, 0.5f), { 256 });
    };

    EXPECT_EQ (maxDifference (render (1.5f), render (1.0f)), 0.0f);
    // Gain at 15 dB makes the wet signal differ from the dry one, so the 0.5 blend must sound
    // different from 1.0, while 1.5 must sound identical to 1.0.
    EXPECT_GT (maxDifference (render (0.5f), render (1.0f)), 0.0f);
}

TEST (ParameterMappingRules, LowCutIsLimitedBelowHalfTheRate)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 8000.0, 64);
    processor.parameterChanged (ParamIDs::hpf, 5000.0f);
    processor.applyPendingParameterChanges();
    // At 8000 Hz the requested 5000 Hz is beyond half the rate (4000), so the cutoff is held at
    // 0.499 × 8000 = 3992 Hz.
    EXPECT_DOUBLE_EQ (processor.lowCut.cutoff, 0.499 * 8000.0);
}

TEST (ParameterMappingRules, NonFiniteValuesNeverReachTheChain)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 64);
    processor.applyPendingParameterChanges();

    processor.parameterChanged (ParamIDs::thres, std::numeric_limits<float>::quiet_NaN());
    processor.parameterChanged (ParamIDs::gain, std::numeric_limits<float>::infinity());
    processor.applyPendingParameterChanges();

    // NaN and infinity are dropped, so the threshold stays at its default of 0 dB and the drive
    // stays at 1 (0 dB).
    EXPECT_EQ (processor.saturationStage.compressor.thresholdDb, 0.0);
    expectDrive (processor, 1.0);
}

TEST (ParameterMappingRules, FreshProcessorEqualsDefaultsSetByHand)
{
    HalvaneAudioProcessor fresh, byHand;

    for (auto* parameter : byHand.getParameters())
    {
        parameter->beginChangeGesture();
        // Each default is set through a full host gesture, which is the path an automation host
        // takes.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }

    prepare (fresh, 44100.0, 512);
    prepare (byHand, 44100.0, 512);

    const auto input = makeNoise (2, 44100, 0.7f);
    // A second of noise must come out bit-identical, so any state the constructor sets differently
    // from the host path shows up.
    EXPECT_EQ (maxDifference (processInBlocks (fresh, input, { 512 }), processInBlocks (byHand, input, { 512 })), 0.0f);
}

TEST (ParameterMappingRules, AudioThreadNeitherAllocatesNorFrees)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();

    HalvaneAudioProcessor processor;
    setEveryStageOn (processor);
    prepare (processor, 48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    };

    fill();
    // This first block runs outside the counter so that one-time sizing is not counted.
    processor.processBlock (buffer, midi); // the first block may size filter state

    auto& parameters = processor.getParameters();

    // In each block, each parameter has a one-in-four chance of a new random value, so the mapping
    // runs under varied changes.
    for (int block = 0; block < 3000; ++block)
    {
        // Parameter changes happen on the message thread; only processBlock is counted.
        for (auto* parameter : parameters)
            if (random.nextInt (4) == 0)
                parameter->setValueNotifyingHost (random.nextFloat());

        fill();

        // The counter is scoped around processBlock alone, so the parameter changes above, which
        // belong to the message thread, are not counted.
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        const auto counts = counter.counts();
        // ASSERT ends the loop at the first block that allocates, and the message names that
        // block.
        ASSERT_EQ (counts.allocations, 0u) << "block " << block;
        ASSERT_EQ (counts.frees, 0u) << "block " << block;
    }

    EXPECT_TRUE (allFinite (buffer));
}
