#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The closed outline of a knob cap with rounded dents, in units of the cap radius.

    The radius follows r(a) = (tanh (sin (a * numberOfDents + dentOffset) * dentShape
    + dentAsimmetry) - 1) * dentThickness + radiusScale, so it never exceeds radiusScale
    and a dent is at most 2 * dentThickness deep. The path is built on the first getPath
    after a change and then reused, so a paint costs a copy instead of sin, tanh and cos
    for every point.
*/
class DentedKnobShape
{
public:
    DentedKnobShape() = default;

    /** Sets one of the six style values by name, ignoring case: "radiusScale",
        "numberOfDents", "dentOffset", "dentShape", "dentThickness" or "dentAsimmetry".
        Any call marks the path for a rebuild, even with a name that matches none of them.
    */
    void setParameter (const juce::String& name, float value);

    /** Uses fineResolutionPoints outline points. */
    void useFineResolution();

    /** The outline, rebuilt first if a style value has changed. */
    juce::Path getPath();

    /** Builds the outline from the style values now. */
    void rebuild();

    //==============================================================================
    /** Stroke width of the cap outline, in pixels. */
    float outlineThickness = 1.0f;

    /** The cached outline; valid when needsRebuild is false. */
    juce::Path outlinePath;

    /** Number of outline points, at least 1. */
    int numberOfPoints = 70;

    /** The largest radius of the outline, which the ridges approach. */
    float radiusScale = 1.12f;

    /** Number of dents around the circle. */
    float numberOfDents = 7.0f;

    /** Phase of the dents, in radians. */
    float dentOffset = 0.0f;

    /** Gain of the sine inside tanh: higher values give flatter ridges and sharper dents. */
    float dentShape = 0.7f;

    /** Depth scale of the dents: the radius swings by up to twice this value. */
    float dentThickness = 0.16f;

    /** Offset added inside tanh: below 0 widens the dents, above 0 the ridges. */
    float dentAsimmetry = -1.0f;

    /** True when outlinePath must be rebuilt before use. */
    bool needsRebuild = true;

    /** Outline points given by useFineResolution. */
    static constexpr int fineResolutionPoints = 375;

private:
    JUCE_LEAK_DETECTOR (DentedKnobShape)
};
