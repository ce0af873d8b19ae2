/*
 * Draws an LED meter that a timer repaints every refreshIntervalMs. Each paint reads the level
 * that the audio thread publishes, writes a decayed copy of it back to the same atomic, turns the
 * level read into dB, and draws every segment. The segment positions come from getLayout() at the
 * meter's current size, and whether each lamp is lit comes from the static helpers. Those helpers
 * depend only on the size, the segment index and the mode, so thresholds, labels, colours and
 * geometry can be checked without painting anything.
 */
#include "Meter.h"

Meter::Meter()
{
    startTimer (refreshIntervalMs);
}

Meter::~Meter()
{
    stopTimer();
}

void Meter::timerCallback()
{
    repaint();
}

//==============================================================================
Meter::Layout Meter::getLayout (int width, int height) noexcept
{
    Layout layout;
    layout.width = width;
    layout.height = height;

    const auto smaller = juce::jmin (width, height);
    const auto larger = juce::jmax (width, height);

    // Layout starts value-initialised, so a meter with a zero or negative side keeps numSegments 0
    // and draws nothing.
    if (smaller <= 0)
        return layout;

    layout.vertical = width < height;
    // Example: a 20 by 200 meter is vertical with pitch 10, ring 7.5, lamp 6, label box 10 and
    // font height 6, and holds floor (200 / 10) = 20 segments.
    layout.pitch = (float) smaller * 0.5f;
    layout.ringDiameter = layout.pitch * 0.85f - 1.0f;
    layout.lampDiameter = 0.8f * layout.ringDiameter;
    layout.labelSize = (int) layout.pitch;
    layout.labelFontHeight = 0.8f * layout.ringDiameter;

    // Below about 3 pixels across the ring would have a negative size: draw nothing.
    if (layout.ringDiameter > 0.0f)
        layout.numSegments = (int) std::floor ((float) larger / layout.pitch);

    return layout;
}

juce::Rectangle<float> Meter::Layout::getRing (int segment) const noexcept
{
    const auto p = (float) segment * pitch;
    const auto l = ringDiameter;

    // The ring is centred a quarter of the way across, so the lamps fill the first half and the
    // label box starts at the middle; for a width of 20 the ring's left edge is 5 - 3.75 = 1.25.
    if (vertical)
        return { (float) width / 4.0f - l / 2.0f, p, l, l };

    return { p, (float) height / 4.0f - l / 2.0f, l, l };
}

juce::Rectangle<float> Meter::Layout::getLamp (int segment) const noexcept
{
    const auto p = (float) segment * pitch;
    const auto l = ringDiameter;
    const auto u = lampDiameter;

    // Inset by half the size difference along the meter's axis, which puts the lamp in the middle
    // of its ring.
    if (vertical)
        return { (float) width / 4.0f - u / 2.0f, p + (l - u) / 2.0f, u, u };

    return { p + (l - u) / 2.0f, (float) height / 4.0f - u / 2.0f, u, u };
}

juce::Rectangle<int> Meter::Layout::getLabelBox (int segment) const noexcept
{
    // Truncated to whole pixels, so with a fractional pitch the label boxes can drift by up to a
    // pixel against the rings.
    const auto p = (int) ((float) segment * pitch);

    if (vertical)
        return { width / 2, p, labelSize, labelSize };

    return { p, height / 2, labelSize, labelSize };
}

//==============================================================================
float Meter::levelToDecibels (float level) noexcept
{
    // The comparison is false for NaN as well, which then reads as the floor.
    if (level > 0.0f)
        return juce::jmax (20.0f * std::log10 (level), floorDecibels);

    // Reached for zero, negative and NaN levels. Positive levels take the branch above: 0.5 gives
    // about -6.02 dB, and 0.001 would give -60, which is raised to -48.
    return floorDecibels;
}

float Meter::getDecayedLevel (float level, float decayFactor, bool isGainReduction) noexcept
{
    // A gain-reduction value is a gain of 1 when nothing is reduced, so it is the
    // reduction that has to fade; scaling the gain itself towards 0 would show a stopped
    // stream as ever deeper reduction.
    if (isGainReduction)
        return 1.0f - (1.0f - level) * decayFactor;

    // Example with the default decay of about 0.0183: a gain-reduction value of 0.5 becomes 1 -
    // 0.5 * 0.0183, about 0.991, and a level of 0.5 becomes about 0.0092.
    return level * decayFactor;
}

float Meter::getThreshold (int segment, bool isGainReduction) noexcept
{
    const auto step = isGainReduction ? -3 : -6;
    const auto k = isGainReduction ? segment + 1 : segment;
    // Level mode: segment 0 is 0 dB and segment 3 is -18 dB. Gain-reduction mode is shifted by one
    // step, so segment 0 is -3 dB and segment 3 is -12 dB.
    return (float) (k * step);
}

juce::String Meter::getLabel (int segment, bool isGainReduction)
{
    const auto step = isGainReduction ? -3 : -6;
    const auto k = isGainReduction ? segment + 1 : segment;

    // k is 0 only for segment 0 in level mode; that case is spelled out here because juce::String
    // (0) would give "0".
    if (k == 0)
        return "-0";

    return juce::String (k * step);
}

bool Meter::isLit (float decibels, int segment, bool isGainReduction) noexcept
{
    const auto threshold = getThreshold (segment, isGainReduction);
    // Example at -10 dB in level mode: the 0 and -6 segments stay dark and every segment from -12
    // down is lit. At -7 dB in gain-reduction mode the -3 and -6 segments are lit and the rest are
    // dark.
    return isGainReduction ? decibels <= threshold : decibels >= threshold;
}

juce::Colour Meter::getLampColour (int segment, bool isGainReduction, bool lit) noexcept
{
    auto colour = juce::Colour (0xff00aa00);

    if (! isGainReduction)
    {
        // Only level mode's first two segments, at 0 and -6 dB, get their own colours; every other
        // lamp keeps the green set above.
        if (segment == 0)
            colour = juce::Colour (0xffff0000);
        else if (segment == 1)
            colour = juce::Colour (0xffffa500);
    }

    // Darkened by 0.99, an unlit lamp keeps just a trace of its hue.
    return lit ? colour : colour.darker (0.99f);
}

//==============================================================================
void Meter::paint (juce::Graphics& g)
{
    // With no source there is nothing to read or decay, so not even the rings are drawn.
    if (levelSource == nullptr)
        return;

    // Two separate atomic operations: a block stored in between is overwritten by the
    // decayed old value, which the next block replaces again.
    const auto level = levelSource->load();
    levelSource->exchange (getDecayedLevel (level, decay, gainReductionMode));

    // The value read before the decay is what gets shown, so a new peak is drawn at full height
    // once before it starts to fade.
    const auto decibels = levelToDecibels (level);
    // Recomputed on every paint, so a resized meter needs no other call to lay itself out again.
    const auto layout = getLayout (getWidth(), getHeight());

    for (int segment = 0; segment < layout.numSegments; ++segment)
        paintSegment (g, layout, segment, decibels);
}

void Meter::paintSegment (juce::Graphics& g, const Layout& layout, int segment, float decibels) const
{
    const auto ring = layout.getRing (segment);

    // Painted in this order: the black ring, its shaded edge, the label, then the lamp on top.
    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (ring);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x54000000), ring.getX(), ring.getY(),
                                             juce::Colour (0x54ffffff), ring.getX(), ring.getBottom(),
                                             false));
    g.drawEllipse (ring, 1.0f);

    g.setColour (juce::Colour (0xffd1d1d1));
    g.setFont (layout.labelFontHeight);
    g.drawFittedText (getLabel (segment, gainReductionMode), layout.getLabelBox (segment),
                      juce::Justification::topLeft, 1, 0.0f);

    const auto lit = isLit (decibels, segment, gainReductionMode);
    const auto colour = getLampColour (segment, gainReductionMode, lit);
    const auto lamp = layout.getLamp (segment);
    const auto topCentreX = lamp.getX() + lamp.getWidth() / 2.0f;

    // The last argument makes the gradient radial, centred at the lamp's top. A lit lamp darkens
    // only slightly towards its rim; an unlit one darkens a lot.
    g.setGradientFill (juce::ColourGradient (colour, topCentreX, lamp.getY(),
                                             colour.darker (lit ? 0.2f : 0.8f), topCentreX, lamp.getY() + lamp.getHeight(),
                                             true));
    g.fillEllipse (lamp);
}
