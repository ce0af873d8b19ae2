#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/**
    LED meter: a column (or row) of round lamps with a dB label beside each one.

    It shows a level that the audio thread publishes in a std::atomic<float>. Every paint
    reads that value and writes it back scaled towards "nothing to show", so the meter
    itself supplies the fall-back between peaks; the value lives in the atomic, not here.

    A timer repaints the whole meter every 40 ms. Until levelSource is set nothing is drawn.
*/
class Meter : public juce::Component,
              public juce::Timer
{
public:
    /** Sets the defaults (level mode, decay e^-4, no source) and starts the 40 ms timer. */
    Meter();

    /** Stops the timer. */
    ~Meter() override;

    /** Reads and decays the shared level, then draws every segment. */
    void paint (juce::Graphics&) override;

    /** Repaints the whole meter; nothing else. */
    void timerCallback() override;

    //==============================================================================
    /** True for a gain-reduction meter: 3 dB steps, lamps lit from the top down as the
        reduction grows, all lamps green. False for a level meter: 6 dB steps, lit from
        the bottom up, the top two lamps red and orange.
    */
    bool gainReductionMode = false;

    /** Factor, 0 to 1, by which each paint moves the shared value towards "nothing to
        show": in level mode the level is scaled by it, in gain-reduction mode the
        reduction (1 - gain) is. e^-4 is -34.74 dB per paint.
    */
    float decay = std::exp (-4.0f);

    /** The published level, a linear gain (1.0 = 0 dB); not owned and may be null.
        Its owner must keep it alive for as long as this meter exists.
    */
    std::atomic<float>* levelSource = nullptr;

    //==============================================================================
    /** Repaint interval in milliseconds. */
    static constexpr int refreshIntervalMs = 40;

    /** Lowest level shown, in dB; quieter levels, zero, negatives and NaN read as this. */
    static constexpr float floorDecibels = -48.0f;

    /** Where each part of a segment goes for a meter of a given size in pixels. */
    struct Layout
    {
        int numSegments = 0;              ///< lamps along the longer side; 0 draws nothing
        bool vertical = false;            ///< width < height; a square meter is horizontal
        float pitch = 0.0f;               ///< distance between segments, half the smaller side
        float ringDiameter = 0.0f;        ///< black ring around each lamp
        float lampDiameter = 0.0f;        ///< the lamp itself, 0.8 of the ring
        int labelSize = 0;                ///< side of the square label box
        float labelFontHeight = 0.0f;     ///< label text height, 0.8 of the ring
        int width = 0, height = 0;

        juce::Rectangle<float> getRing (int segment) const noexcept;
        juce::Rectangle<float> getLamp (int segment) const noexcept;
        juce::Rectangle<int> getLabelBox (int segment) const noexcept;
    };

    /** The layout of a meter of width by height pixels. Segment 0 is the top one of a
        vertical meter and the leftmost of a horizontal one.
    */
    static Layout getLayout (int width, int height) noexcept;

    /** A linear level as dB, limited to floorDecibels below; non-positive or NaN levels
        give floorDecibels.
    */
    static float levelToDecibels (float level) noexcept;

    /** The value a paint writes back after reading `level`: level * decay in level mode,
        1 - (1 - level) * decay in gain-reduction mode, so that a stopped stream shows no
        reduction instead of a growing one.
    */
    static float getDecayedLevel (float level, float decay, bool gainReductionMode) noexcept;

    /** Threshold of a segment in dB: -6 dB per segment from 0 in level mode, -3 dB per
        segment from -3 in gain-reduction mode.
    */
    static float getThreshold (int segment, bool gainReductionMode) noexcept;

    /** The text beside a segment: its threshold as an integer, with "-0" for 0 dB. */
    static juce::String getLabel (int segment, bool gainReductionMode);

    /** Level mode lights a segment at or above its threshold, gain-reduction mode at or
        below it (more reduction lights more lamps).
    */
    static bool isLit (float decibels, int segment, bool gainReductionMode) noexcept;

    /** The lamp's colour at the top of its gradient; unlit lamps are nearly black. */
    static juce::Colour getLampColour (int segment, bool gainReductionMode, bool lit) noexcept;

private:
    void paintSegment (juce::Graphics&, const Layout&, int segment, float decibels) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
