#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One channel of the saturation model, run at the oversampled rate.

    Per sample: drive, a bias that drifts negative with the level above a knee, two supply rails
    that sag while the biased sample passes the knee, hard or soft clipping at the rails, then the
    make-up gain that undoes the drive. The rails and the bias are one-pole smoothers whose time
    constants are 8 ms (upper rail) and 12 ms (lower rail) times powerCapScale, and biasCapScale
    seconds.

    Single-threaded: the setters and softMode must not be changed while process() runs. The
    setters allocate nothing and work before prepare(), which keeps what they stored.
*/
struct SaturationChannel
{
    SaturationChannel();

    /** Sets the rate, derives the coefficients from the stored cap scales, puts the rails and the
        bias at rest and ends the drive ramps at their targets (10 ms ramps from now on).

        @param oversampledRate  the rate process() runs at in Hz, > 0
    */
    void prepare (double oversampledRate);

    /** Runs the model in place over numSamples samples. */
    void process (double* samples, int numSamples) noexcept;

    /** Runs two channels' models side by side: the same result as left.process() and
        right.process(), at about half the cost when both have the same softMode.
    */
    static void processStereo (SaturationChannel& left, SaturationChannel& right,
                               double* leftSamples, double* rightSamples, int numSamples) noexcept;

    /** Steady gains of a dry/wet blend: each result becomes (result x wetGain) + (input x
        dryGain), with the input as it came in, before the drive. */
    struct Blend
    {
        double dryGain = 0.0, wetGain = 1.0;
    };

    /** process(), then the blend, in the same loop. Only while hasSteadyGains(). */
    void processAndBlend (double* samples, int numSamples, Blend blend) noexcept;

    /** processStereo(), then the blend, in the same loop. Only while both hasSteadyGains(). */
    static void processStereoAndBlend (SaturationChannel& left, SaturationChannel& right,
                                       double* leftSamples, double* rightSamples, int numSamples,
                                       Blend blend) noexcept;

    /** True while neither the drive nor the make-up gain ramps. */
    bool hasSteadyGains() const noexcept { return ! driveGain.isSmoothing() && ! makeupGain.isSmoothing(); }

    /** Sets the drive as a linear gain (1 to 100 in use, > 0): both the input scaling and the
        reciprocal make-up gain ramp to their new values over the prepared ramp length.
    */
    void setDrive (double linearDrive) noexcept;

    /** Scales the rails' time constants (0 to 1 in use; 0 makes the rails follow at once). */
    void setPowerCapScale (double scale) noexcept;

    /** Sets the bias time constant in seconds (0 to 1 in use; 0 makes the bias follow at once). */
    void setBiasCapScale (double scale) noexcept;

    /** One-pole coefficient for a time constant given in samples: exp (-1 / (samples + offset)).
        The small offset keeps a time constant of 0 finite (coefficient in effect 0).
    */
    static double smootherCoefficient (double timeConstantInSamples, double offset) noexcept;

    //==============================================================================
    /** Input scaling that sets the operating point; 0.0914226 times the linear drive. */
    juce::SmoothedValue<double> driveGain { inputScaling };

    /** Output gain, the reciprocal of driveGain's target. */
    juce::SmoothedValue<double> makeupGain { 1.0 / inputScaling };

    /** The rate the model runs at in Hz. */
    double sampleRate = 192000.0;

    /** Current upper rail (positive). */
    double positiveRail = positiveRailRest;

    /** Current lower rail (negative). */
    double negativeRail = negativeRailRest;

    /** Per-sample smoothing of the upper rail, 0 to 1. */
    double positiveRailCoefficient = 0.0;

    /** Per-sample smoothing of the lower rail, 0 to 1. */
    double negativeRailCoefficient = 0.0;

    /** Per-sample smoothing of the bias, 0 to 1. */
    double biasCoefficient = 0.0;

    /** Current bias added to the driven sample, <= 0. */
    double biasState = 0.0;

    /** Bias time constant in seconds, >= 0. */
    double biasCapScale = 1.0;

    /** Scale of the rails' time constants, >= 0. */
    double powerCapScale = 1.0;

    /** Soft (cubic) clipping at the rails when true, hard clipping when false. */
    bool softMode = false;

    //==============================================================================
    /** Input scaling at a drive of 1 (0 dB): full scale enters the model just above the knee. */
    static constexpr double inputScaling = 0.0914226;

    /** Level of the biased sample above which the rails sag and below which the bias rests. */
    static constexpr double knee = 0.0889589;

    /** Values the upper rail heads for: at rest and sagged. */
    static constexpr double positiveRailSagged = 0.151124;
    static constexpr double positiveRailRest = 0.151124 + 0.135589;

    /** Values the lower rail heads for: at rest and sagged. */
    static constexpr double negativeRailSagged = -0.0457113;
    static constexpr double negativeRailRest = -0.0457113 - 0.1492007;

    /** The smallest linear drive taken (-100 dB), which keeps the make-up gain finite. */
    static constexpr double minimumDrive = 1.0e-5;

private:
    void updateRailCoefficients() noexcept;
    void updateBiasCoefficient() noexcept;

    template <int numLanes>
    static void processLanes (SaturationChannel* const* lanes, double* const* samples, int numSamples) noexcept;

    template <int numLanes>
    static void processLanesAndBlend (SaturationChannel* const* lanes, double* const* samples,
                                      int numSamples, Blend blend) noexcept;

    template <int numLanes, bool soft, bool steadyGains, bool blended>
    static void shape (SaturationChannel* const* lanes, double* const* samples, int numSamples,
                       Blend blend) noexcept;

    JUCE_LEAK_DETECTOR (SaturationChannel)
};
