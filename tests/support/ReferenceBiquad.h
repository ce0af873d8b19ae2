#pragma once

#include <array>
#include <cmath>

/** A plain transposed direct form II biquad, sample by sample, as the reference the filter blocks
    are compared with. Coefficients are { b0, b1, b2, a0, a1, a2 }; the state carries on when they
    change. */
struct ReferenceBiquad
{
    void setCoefficients (const std::array<double, 6>& c)
    {
        const auto a0Inverse = 1.0 / c[3];
        b0 = c[0] * a0Inverse; b1 = c[1] * a0Inverse; b2 = c[2] * a0Inverse;
        a1 = c[4] * a0Inverse; a2 = c[5] * a0Inverse;
    }

    double process (double x)
    {
        const auto y = x * b0 + s1;
        s1 = x * b1 - y * a1 + s2;
        s2 = x * b2 - y * a2;
        return y;
    }

    /** States this small are set to zero, as the shelves do after every block. */
    void snap()
    {
        for (auto* s : { &s1, &s2 })
            if (std::abs (*s) <= 1.0e-8)
                *s = 0.0;
    }

    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
};
