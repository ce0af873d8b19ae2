/*
 * Builds and caches the knob cap's outline. setParameter and useFineResolution only mark the
 * cached path stale, and getPath rebuilds it on its next call, so several changes in a row cost
 * one rebuild.
 */
#include "DentedKnobShape.h"

void DentedKnobShape::setParameter (const juce::String& name, float value)
{
    if (name.equalsIgnoreCase ("radiusScale"))
        radiusScale = value;
    else if (name.equalsIgnoreCase ("numberOfDents"))
        numberOfDents = value;
    else if (name.equalsIgnoreCase ("dentOffset"))
        dentOffset = value;
    else if (name.equalsIgnoreCase ("dentShape"))
        dentShape = value;
    else if (name.equalsIgnoreCase ("dentThickness"))
        dentThickness = value;
    else if (name.equalsIgnoreCase ("dentAsimmetry"))
        dentAsimmetry = value;

    needsRebuild = true;
}

void DentedKnobShape::useFineResolution()
{
    numberOfPoints = fineResolutionPoints;
    needsRebuild = true;
}

juce::Path DentedKnobShape::getPath()
{
    if (needsRebuild)
        rebuild();

    return outlinePath;
}

void DentedKnobShape::rebuild()
{
    outlinePath.clear();

    for (int i = 0; i < numberOfPoints; ++i)
    {
        // Angles step evenly over one full turn without reaching 2π, so no point repeats the
        // first; closeSubPath supplies the closing segment. With 70 points the step is 2π/70.
        const auto a = ((float) i / (float) numberOfPoints) * 6.2831855f;
        const auto s = std::sin (a * numberOfDents + dentOffset);
        const auto t = std::tanh (s * dentShape + dentAsimmetry);
        // With the defaults (1.12 and 0.16), the radius stays between 0.80 and 1.12.
        const auto r = (t - 1.0f) * dentThickness + radiusScale;
        const juce::Point<float> point (std::cos (a) * r, std::sin (a) * r);

        if (i == 0)
            outlinePath.startNewSubPath (point);
        else
            outlinePath.lineTo (point);
    }

    outlinePath.closeSubPath();
    needsRebuild = false;
}
