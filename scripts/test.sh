#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#   1. the release build (application, tests, benchmarks) and all its tests, the application's
#      end-to-end run included;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang), plus a bounded
#      fuzzing run of the state loader;
#   3. the same tests under UndefinedBehaviorSanitizer built with GCC;
#   4. the concurrency stress tests under ThreadSanitizer.
# The last line sums up every run as "N passed, N failed"; tests that skipped themselves (e.g.
# the allocation counters under AddressSanitizer) count as neither and are listed by name above it.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

passed=0
failed=0
skipped=()
status=0

# count_ctest_log LOG BUILD_DIR: adds the counts of one ctest run's output to the totals. ctest's
# "N tests failed out of M" includes the skipped tests in M (a test that ran but skipped itself,
# such as a GTEST_SKIP, is listed as "(Skipped)" under "The following tests did not run:");
# a test whose executable is missing is listed as "(Not Run)" among the failed ones.
count_ctest_log() {
    local log=$1 dir=$2
    local line
    line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
    if [ -z "$line" ] && grep -q "No tests were found" "$log"; then
        return
    fi
    if [ -z "$line" ]; then
        echo "test.sh: no test summary from $dir"
        status=1
        return
    fi
    local total fails skips=0 name
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$line")
    fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<< "$line")
    while IFS= read -r name; do
        skipped+=("$dir: $name")
        skips=$((skips + 1))
    done < <(sed -n '/^The following tests did not run:/,/^$/p' "$log" \
                 | sed -n -E 's/^[[:space:]]+[0-9]+ - (.*) \(Skipped\)$/\1/p')
    passed=$((passed + total - fails - skips))
    failed=$((failed + fails))
    [ "$fails" -eq 0 ] || status=1
}

# run_ctest BUILD_DIR [ctest options...]: runs and adds its counts to the totals.
run_ctest() {
    local dir=$1; shift
    local log=$dir/ctest-summary.log
    # A virtual display, so the tests that move the mouse pointer can run.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log"
    count_ctest_log "$log" "$dir"
}

step() { echo; echo "=== $* ==="; }

step "Release build"
mkdir -p build
if configure build && cmake --build build -j "$jobs"; then
    run_ctest build
else
    echo "test.sh: release build failed"; status=1; failed=$((failed + 1))
fi

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
mkdir -p build-asan
if configure build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQUARLE_SANITIZE="address;undefined" -DQUARLE_FUZZ=ON -DQUARLE_BUILD_BENCH=OFF \
   && cmake --build build-asan -j "$jobs"; then
    # Leak checking is off: the X libraries that JUCE loads at run time and unloads at exit leave
    # allocations behind that LeakSanitizer can no longer attribute to any module.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest build-asan -LE app
else
    echo "test.sh: sanitizer build failed"; status=1; failed=$((failed + 1))
fi

# GCC, the default compiler, treats some constant expressions differently under its
# UndefinedBehaviorSanitizer, so the option is built and run with it too.
step "UndefinedBehaviorSanitizer build with GCC"
mkdir -p build-gcc-ubsan
if configure build-gcc-ubsan -DQUARLE_SANITIZE=undefined -DQUARLE_BUILD_BENCH=OFF \
   && cmake --build build-gcc-ubsan --target QuarleTests -j "$jobs"; then
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-gcc-ubsan -LE app
else
    echo "test.sh: GCC sanitizer build failed"; status=1; failed=$((failed + 1))
fi

step "ThreadSanitizer build"
mkdir -p build-tsan
if configure build-tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQUARLE_SANITIZE=thread -DQUARLE_BUILD_BENCH=OFF \
   && cmake --build build-tsan --target QuarleTests -j "$jobs"; then
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -R Concurrency
else
    echo "test.sh: thread sanitizer build failed"; status=1; failed=$((failed + 1))
fi

echo
if [ ${#skipped[@]} -gt 0 ]; then
    echo "${#skipped[@]} skipped, counted as neither passed nor failed:"
    printf '    %s\n' "${skipped[@]}"
fi
echo "$passed passed, $failed failed"
exit $status
