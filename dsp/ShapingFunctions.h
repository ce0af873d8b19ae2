#pragma once

/** Scalar wave-shaping functions of the processing chain: plain inline functions of one sample,
    so that the per-sample loops that call them can be inlined and tests can call them directly.
*/

//==============================================================================
/** Soft clipper with a cubic knee.

    Linear near 0 (slope 1), bends smoothly and reaches exactly +-limit where |x| >= 1.5 * |limit|,
    then stays there. Odd in x; the sign of limit only flips the roles of the two flat parts, so
    callers pass a limit of the same sign as x to get an output of the same sign.

    @param x      the sample
    @param limit  the level at which the output flattens, non-zero
*/
inline double cubicSoftClip (double x, double limit) noexcept
{
    const auto s = 2.0 / (limit * 3.0);
    const auto u = x * s;

    // Both values are computed and one is selected, so the loop that calls this stays free of
    // data-dependent branches.
    const auto cubic = u - (u * u * u) / 3.0;
    const auto r = u <= -1.0 ? -0.6666666666666666
                 : (u >= 1.0 ? 0.6666666666666666 : cubic);

    return r / s;
}
