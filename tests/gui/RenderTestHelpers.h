#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small helpers for tests that look at rendered pictures. */
struct renderTest
{
    /** True when every channel of a and b differs by at most `tolerance` levels of 255. */
    static bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
            && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
    }

    /** True when every pixel of the area (clipped to the picture) has exactly this colour. */
    static bool regionIsUniform (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() != colour.getARGB())
                    return false;

        return true;
    }

    /** Mean brightness (0 to 1) of the pixels of an area. */
    static float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getPerceivedBrightness();

        return area.isEmpty() ? 0.0f : (float) (sum / (double) (area.getWidth() * area.getHeight()));
    }

    /** Writes the picture as a PNG into the build tree's test output folder, for a person
        to look at; returns the file.
    */
    static juce::File savePng (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (QUARLE_TEST_OUTPUT_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return {};

        return file;
    }
};
