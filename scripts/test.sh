#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#   1. the release build (application, tests, benchmarks) and all its tests, the application's
#      end-to-end run included;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang), plus a bounded
#      fuzzing run of the state loader;
#   3. the concurrency stress tests under ThreadSanitizer.
# The last line sums up every run as "N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

passed=0
failed=0
status=0

# run_ctest BUILD_DIR [ctest options...]: runs and adds its counts to the totals.
run_ctest() {
    local dir=$1; shift
    local log=$dir/ctest-summary.log
    # A virtual display, so the tests that move the mouse pointer can run.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log"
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
    local total fails
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$line")
    fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<< "$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
    [ "$fails" -eq 0 ] || status=1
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
echo "$passed passed, $failed failed"
exit $status
