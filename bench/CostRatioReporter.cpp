/*
 * ReportRuns prints each batch as the console reporter does, then files the runs' counters by
 * argument string. printCostTable must come after all runs, because it reads what ReportRuns
 * gathered, takes medians and prints one row per case.
 */
#include "bench/CostRatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace
{
    const std::string floorName = "BM_OversamplingFloor";
    const std::string processorName = "BM_ProcessorAllStages";
    const std::string pairedName = "BM_ProcessorAgainstFloor";
}

void CostRatioReporter::ReportRuns (const std::vector<Run>& runs)
{
    benchmark::ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        const auto& function = run.run_name.function_name;
        const auto isPaired = function == pairedName;
        // The paired benchmark reports a "ratio" counter, and the other two report "realtime".
        const auto counter = run.counters.find (isPaired ? "ratio" : "realtime");

        // This skips failed runs, runs without the counter, and every other benchmark, such as
        // BM_SaturationStage.
        if (run.error_occurred || counter == run.counters.end()
            || (function != floorName && function != processorName && ! isPaired))
            continue;

        // A missing key such as "rate:48000/block:512" creates an empty Case.
        auto& entry = cases[run.run_name.args];
        auto& samples = isPaired ? entry.paired : (function == floorName ? entry.floor : entry.processor);

        // Each repetition is kept, and the median aggregate serves only as a fallback for when
        // repetitions are not reported.
        if (run.run_type == Run::RT_Iteration)
            samples.repetitions.push_back (counter->second.value);
        else if (run.aggregate_name == "median")
        {
            samples.medianAggregate = counter->second.value;
            samples.aggregatedRepetitions = run.repetitions;
        }
    }
}

double CostRatioReporter::median (const Samples& samples)
{
    auto values = samples.repetitions;

    // With nothing collected, this returns medianAggregate, which stays at -1 unless a median
    // aggregate arrived.
    if (values.empty())
        return samples.medianAggregate;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    // {3, 1, 2} gives 2, and {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5.
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void CostRatioReporter::printCostTable (std::ostream& out) const
{
    struct Row
    {
        long rate, block;
        double floor, processor, paired;
        size_t repetitions;
    };

    std::vector<Row> rows;
    const std::regex arguments ("rate:([0-9]+)/block:([0-9]+)");

    for (const auto& [args, entry] : cases)
    {
        std::smatch match;
        const auto floor = median (entry.floor);
        const auto processor = median (entry.processor);

        // A case without a positive median on both sides gets no row, and neither does one whose
        // arguments do not match the pattern.
        if (std::regex_match (args, match, arguments) && floor > 0.0 && processor > 0.0)
            rows.push_back ({ std::stol (match[1]), std::stol (match[2]), floor, processor, median (entry.paired),
                              std::min (entry.floor.count(), entry.processor.count()) });
    }

    if (rows.empty())
        return;

    // Rows run by rate, then by block size.
    std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b)
               { return a.rate != b.rate ? a.rate < b.rate : a.block < b.block; });

    out << "\nWhole processor against its oversampling floor, stereo "
           "(realtime = seconds of audio per second of CPU, median of the repetitions):\n\n"
        << "| rate (Hz) | block | repetitions | floor realtime | processor realtime | cost ratio | paired ratio |\n"
        << "|---:|---:|---:|---:|---:|---:|---:|\n";

    for (const auto& row : rows)
    {
        char line[160];
        // Floor realtime 200 against processor realtime 50 gives a cost ratio of 4.00, meaning the
        // processor uses four times the floor's CPU.
        std::snprintf (line, sizeof (line), "| %ld | %ld | %zu | %.1f | %.1f | %.2f |",
                       row.rate, row.block, row.repetitions, row.floor, row.processor,
                       row.floor / row.processor);
        out << line;

        // A paired median of -1 means no paired run arrived, and the row shows "-".
        if (row.paired > 0.0)
        {
            std::snprintf (line, sizeof (line), " %.2f |\n", row.paired);
            out << line;
        }
        else
        {
            out << " - |\n";
        }
    }

    out << std::flush;
}
