/*
 * These tests pin down the processor's parameter layout: the host index, ID, display name and
 * default of each of its 18 parameters. They also check how chosen normalised values map to plain
 * ones, and the choice lists, intervals and skew. Each case builds a fresh HalvaneAudioProcessor.
 * The checks reach each parameter both through getParameters by index and through apvts by ID, so
 * they also confirm that the two routes give the same object.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
    struct ParameterCase
    {
        int index;
        const char* id;
        const char* name;
        float plainDefault;
        float normalisedDefault;

        friend void PrintTo (const ParameterCase& row, std::ostream* os) { *os << row.id; }
    };

    // The normalised defaults follow from each plain default through its range. For example, tun's
    // 18.5 maps to 8.5 / 70, which is consistent with the linear 10 to 80 range that rangeCases
    // also reaches at 1. hpf's 20 at 0 marks its lower end. out's 0 at 0.5 is the middle of its
    // range.
    const ParameterCase parameterCases[] = {
        {  0, "byp",   "Bypass unit",              0.0f,   0.0f },
        {  1, "tract", "Input transformer",        0.0f,   0.0f },
        {  2, "soft",  "Soft mode",                0.0f,   0.0f },
        {  3, "imp",   "Input impedence",          0.0f,   0.0f },
        {  4, "tun",   "Transformer tuning (Hz)",  18.5f,  8.5f / 70.0f },
        {  5, "gain",  "Saturation (dB)",          0.0f,   0.0f },
        {  6, "caps",  "Power cap scale",          1.0f,   0.5f },
        {  7, "bias",  "Bias cap scale",           1.0f,   1.0f },
        {  8, "dw",    "Blend (%)",                1.0f,   1.0f },
        {  9, "hpf",   "Low cut (Hz)",             20.0f,  0.0f },
        { 10, "air",   "Air (dB)",                 0.0f,   0.5f },
        { 11, "lift",  "Bass lift (dB)",           0.0f,   0.0f },
        { 12, "out",   "Out level (dB)",           0.0f,   0.5f },
        { 13, "lnk",   "Comp. linked channels",    1.0f,   1.0f },
        { 14, "thres", "Threshold (dB)",           0.0f,   1.0f },
        { 15, "amt",   "Amount (%)",               0.0f,   0.0f },
        { 16, "reles", "Release",                  1.0f,   0.5f },
        { 17, "attak", "Attack",                   2.0f,   1.0f },
    };

    class ParameterLayoutTest : public ::testing::TestWithParam<ParameterCase>
    {
    protected:
        // googletest creates a new fixture for every case, so each row reads a processor that has
        // never been touched.
        HalvaneAudioProcessor processor;
    };
}

TEST_P (ParameterLayoutTest, IndexNameAndDefaults)
{
    const auto& expected = GetParam();
    const auto& parameters = processor.getParameters();
    // The count is asserted before indexing, so a wrong index in the table cannot read past the
    // parameter array.
    ASSERT_EQ (parameters.size(), 18);

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[expected.index]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getParameterID(), juce::String (expected.id));
    EXPECT_EQ (parameter->getName (100), juce::String (expected.name));
    EXPECT_NEAR (parameter->getDefaultValue(), expected.normalisedDefault, 1e-6f);
    // The current value equals the default, which shows that a new processor starts at its
    // defaults.
    EXPECT_NEAR (parameter->getValue(), expected.normalisedDefault, 1e-6f);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.plainDefault, 1e-5f);
    // Looking the parameter up by ID must return the same object as looking it up by index.
    EXPECT_EQ (processor.apvts.getParameter (expected.id), parameter);
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterLayoutTest, ::testing::ValuesIn (parameterCases),
                          [] (const auto& info) { return std::string (info.param.id); });

namespace
{
    struct RangeCase
    {
        const char* id;
        float normalised;
        float plain;

        friend void PrintTo (const RangeCase& row, std::ostream* os) { *os << row.id << " at " << row.normalised; }
    };

    // Skewed ranges grow with the square of the normalised value; choices round to the index.
    const RangeCase rangeCases[] = {
        { "gain",  0.5f, 5.0f },
        { "caps",  0.5f, 1.0f },
        { "bias",  0.5f, 0.25f },
        { "gain",  1.0f, 20.0f },
        { "tun",   1.0f, 80.0f },
        { "hpf",   0.0f, 20.0f },
        { "thres", 1.0f, 0.0f },
        { "reles", 0.5f, 1.0f },
        { "attak", 1.0f, 2.0f },
        { "dw",    1.0f, 1.0f },
        { "amt",   1.0f, 1.0f },
        { "air",   0.0f, -12.0f },
    };

    class ParameterRangeTest : public ::testing::TestWithParam<RangeCase> {};
}

TEST_P (ParameterRangeTest, NormalisedToPlain)
{
    HalvaneAudioProcessor processor;
    const auto& c = GetParam();
    auto* parameter = processor.apvts.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);
    EXPECT_NEAR (parameter->convertFrom0to1 (c.normalised), c.plain, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (SkewAndChoices, ParameterRangeTest, ::testing::ValuesIn (rangeCases),
                          [] (const auto& info) { return std::string (info.param.id) + "_" + std::to_string (info.index); });

TEST (ParameterLayout, ChoiceListsAndIntervals)
{
    // The list order is the choice index: for attack, 0 is Slow, 1 is Fast and 2 is Limiter. The
    // mapping tests rely on that order.
    EXPECT_EQ (attackChoices, juce::StringArray ({ "Slow", "Fast", "Limiter" }));
    EXPECT_EQ (releaseChoices, juce::StringArray ({ "Slow", "Medium", "Fast" }));

    HalvaneAudioProcessor processor;
    auto range = [&] (const char* id) { return processor.apvts.getParameterRange (id); };
    EXPECT_EQ (range ("gain").interval, 0.01f);
    EXPECT_EQ (range ("caps").interval, 0.001f);
    EXPECT_EQ (range ("tun").interval, 0.1f);
    EXPECT_EQ (range ("hpf").interval, 1.0f);
    EXPECT_EQ (range ("gain").skew, 0.5f);
    // Skew 0.5 is applied over the whole range, not mirrored about its centre.
    EXPECT_FALSE (range ("gain").symmetricSkew);
}
