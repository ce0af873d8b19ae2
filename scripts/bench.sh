#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them: ten repetitions of each, in random
# order so that a change in the machine's load falls on every benchmark alike. The last lines are
# the table of the whole processor's cost against its oversampling floor (medians).
# Extra arguments go to the benchmark, e.g. --benchmark_filter=Floor\|AllStages.
set -Eeuo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/stop-on-error.sh"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure build
cmake --build build --target QuarleBench -j "$jobs"
exec build/bench/QuarleBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_display_aggregates_only=true "$@"
