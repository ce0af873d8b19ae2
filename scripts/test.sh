#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#   1. the release build (application, tests, benchmarks) and all its tests, the application's
#      end-to-end run included;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang), plus a bounded
#      fuzzing run of the state loader;
#   3. the same tests under UndefinedBehaviorSanitizer built with GCC;
#   4. the concurrency stress tests under ThreadSanitizer.
# The last line sums up every run as "N passed, N failed"; tests that skipped themselves (e.g.
# the allocation counters under AddressSanitizer) and disabled tests (GoogleTest's DISABLED_ prefix)
# count as neither and are listed by name above it.
# A build that failed, a ctest run that found no test or ended before its summary (see
# ctest-counts.sh) each count as one failed test.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

passed=0
failed=0
skipped=()
disabled=()
status=0
source "$(dirname "${BASH_SOURCE[0]}")/ctest-counts.sh"

step() { echo; echo "=== $* ==="; }

step "Release build"
if configure build compiler=gcc sanitize= fuzz=OFF bench=ON && cmake --build build -j "$jobs"; then
    run_ctest build
else
    count_failure "release build failed"
fi

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
if configure build-asan compiler=clang sanitize="address;undefined" fuzz=ON bench=OFF \
   && cmake --build build-asan -j "$jobs"; then
    # Leak checking is off: the X libraries that JUCE loads at run time and unloads at exit leave
    # allocations behind that LeakSanitizer can no longer attribute to any module.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest build-asan -LE app
else
    count_failure "sanitizer build failed"
fi

# GCC, the default compiler, treats some constant expressions differently under its
# UndefinedBehaviorSanitizer, so the option is built and run with it too.
step "UndefinedBehaviorSanitizer build with GCC"
if configure build-gcc-ubsan compiler=gcc sanitize=undefined fuzz=OFF bench=OFF \
   && cmake --build build-gcc-ubsan --target QuarleTests -j "$jobs"; then
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-gcc-ubsan -LE app
else
    count_failure "GCC sanitizer build failed"
fi

step "ThreadSanitizer build"
if configure build-tsan compiler=clang sanitize=thread fuzz=OFF bench=OFF \
   && cmake --build build-tsan --target QuarleTests -j "$jobs"; then
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -R Concurrency
else
    count_failure "thread sanitizer build failed"
fi

echo
if [ ${#skipped[@]} -gt 0 ]; then
    echo "${#skipped[@]} skipped, counted as neither passed nor failed:"
    printf '    %s\n' "${skipped[@]}"
fi
if [ ${#disabled[@]} -gt 0 ]; then
    echo "${#disabled[@]} disabled, counted as neither passed nor failed:"
    printf '    %s\n' "${disabled[@]}"
fi
echo "$passed passed, $failed failed"
exit $status
