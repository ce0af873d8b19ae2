#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

/** The console reporter, which also keeps the "realtime" counter of every run of the oversampling
    floor and of the whole processor, and the "ratio" counter of the two timed in turn, so that
    after the runs it can print what the effect costs against its own oversampling, case by case.

    Runs are matched by their arguments ("rate:48000/block:512"). Each value is the median over
    the repetitions (or the median aggregate, when only aggregates are shown). The cost ratio is
    floor realtime / processor realtime, 1 meaning the effect costs no more than its
    oversampling; the paired ratio is the same measured block by block in turn.
*/
class CostRatioReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns (const std::vector<Run>& runs) override;

    /** Prints a Markdown table: rate, block, both realtime factors, their ratio and the paired
        ratio, one row per case that ran on both sides. Prints nothing when no case did. */
    void printCostTable (std::ostream& out) const;

private:
    struct Samples
    {
        std::vector<double> repetitions;
        double medianAggregate = -1.0;
        int64_t aggregatedRepetitions = 0;

        /** How many repetitions the median was taken over. */
        size_t count() const noexcept
        {
            return repetitions.empty() ? (size_t) aggregatedRepetitions : repetitions.size();
        }
    };

    struct Case
    {
        Samples floor, processor, paired;
    };

    static double median (const Samples& samples);

    std::map<std::string, Case> cases;
};
