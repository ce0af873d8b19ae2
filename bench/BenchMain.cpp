#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "bench/CostRatioReporter.h"

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    // The processor's parameter tree starts a timer, which needs the message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // The console output as usual, then the processor's cost against its oversampling floor.
    CostRatioReporter reporter (isatty (STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                       : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printCostTable (std::cout);

    benchmark::Shutdown();
    return 0;
}
