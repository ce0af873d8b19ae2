#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/*  What the realtime benchmarks share: the host rates and block sizes they run at, the test
    signal and the "realtime" counter.
*/

/** Host rates in Hz and block sizes in samples of the realtime cases, stereo throughout. */
inline const std::vector<std::vector<int64_t>> realtimeCases { { 44100, 48000, 96000 }, { 64, 512 } };

/** Stereo pink-like noise (about -3 dB per octave over the audio band) at an RMS level of
    -12 dBFS, two different seeded sequences for the two channels. Long enough that every block
    of a run sees new audio, as a host would feed; a whole multiple of every block size.
*/
inline juce::AudioBuffer<double> makePinkNoise (int numSamples = 1 << 16)
{
    juce::AudioBuffer<double> noise (2, numSamples);

    for (int c = 0; c < 2; ++c)
    {
        juce::Random random (1 + c);
        auto* samples = noise.getWritePointer (c);

        // Three one-pole low-passes of white noise, weighted so their sum falls by about 3 dB
        // per octave from about 10 Hz up.
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumOfSquares = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto white = 2.0 * random.nextDouble() - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            samples[i] = b0 + b1 + b2 + white * 0.1848;
            sumOfSquares += samples[i] * samples[i];
        }

        const auto rms = std::sqrt (sumOfSquares / numSamples);
        noise.applyGain (c, 0, numSamples, juce::Decibels::decibelsToGain (-12.0) / rms);
    }

    return noise;
}

/** Seconds of audio processed per second of CPU time, for blocks of blockSize at sampleRate. */
inline void setRealtimeCounter (benchmark::State& state, int blockSize, double sampleRate)
{
    state.counters["realtime"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
