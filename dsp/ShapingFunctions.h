#pragma once

#include <algorithm>
#include <cmath>

/** Scalar wave-shaping functions of the processing chain: plain inline functions of one sample,
    so that the per-sample loops that call them inline them, and tests can call them directly.

    They are written without data-dependent branches: compilers turn a comparison with a constant
    into a jump, which a signal crossing a knee at random would mispredict.
*/

//==============================================================================
/** max (v, 0) computed without a comparison; exact for every finite v. */
inline double positivePart (double v) noexcept
{
    return (v + std::abs (v)) * 0.5;
}

//==============================================================================
/** Soft clipper with a cubic knee.

    Linear near 0 (slope 1), bends as x - 4 x^3 / (27 limit^2) and reaches exactly +-|limit| where
    |x| >= 1.5 |limit|, then stays there; odd in x, so the output keeps the sign of x. Infinite x
    gives +-|limit|.

    @param x      the sample
    @param limit  the level at which the output flattens, non-zero (its sign does not matter)
*/
inline double cubicSoftClip (double x, double limit) noexcept
{
    // With X = 1.5 |limit| the curve is X f(|x| / X), f(t) = t - t^3 / 3 for t up to 1, where
    // f(1) = 2/3 and X f(1) = |limit|. Clamping |x| to X (a min of two variables, which compiles to
    // one instruction) keeps t at 1 beyond the knee.
    const auto kneeLevel = 1.5 * std::abs (limit);
    const auto t = std::min (std::abs (x), kneeLevel) / kneeLevel;
    const auto shaped = (t - t * t * t * (1.0 / 3.0)) * kneeLevel;

    return std::copysign (shaped, x);
}
