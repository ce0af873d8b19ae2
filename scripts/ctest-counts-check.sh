#!/usr/bin/env bash
# test.sh's counting (ctest-counts.sh) against the real output of this machine's ctest, on a small
# project with one test of each kind: passed, failed, missing executable (counted as failed),
# skipped (in ctest's total, counted as neither) and disabled (in no total, counted as neither).
# Each row runs ctest with a filter and compares what count_ctest_log adds up with what it must.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/ctest-counts.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.19)
project(Counts NONE)
enable_testing()
add_test(NAME Passes COMMAND true)
add_test(NAME Fails COMMAND false)
add_test(NAME Missing COMMAND ${CMAKE_BINARY_DIR}/no-such-program)
add_test(NAME Skips COMMAND sh -c "exit 77")
set_tests_properties(Skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME "Off by default" COMMAND true)
set_tests_properties("Off by default" PROPERTIES DISABLED TRUE)
CMAKE
cmake -S "$work" -B "$work/build" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

errors=0
# row FILTER PASSED FAILED STATUS SKIPPED DISABLED: the counts of a run limited to the tests FILTER
# matches (coloured, as ctest prints when asked to), with the names listed as skipped and as
# disabled, each list joined by commas.
row() {
    local filter=$1 want="passed=$2 failed=$3 status=$4 skipped=[$5] disabled=[$6]"
    passed=0 failed=0 status=0 skipped=() disabled=()
    local rc
    CLICOLOR_FORCE=1 ctest --test-dir "$work/build" --no-tests=error -R "$filter" > "$work/ctest.log" 2>&1
    rc=$?
    count_ctest_log "$work/ctest.log" b "$rc" > "$work/count.log"
    local IFS=,
    local got="passed=$passed failed=$failed status=$status skipped=[${skipped[*]}] disabled=[${disabled[*]}]"
    if [ "$got" = "$want" ]; then
        echo "ok    -R '$filter': $got"
    else
        echo "FAIL  -R '$filter': $got, expected $want"
        sed 's/^/    ctest: /' "$work/ctest.log"
        echo
        sed 's/^/    counted: /' "$work/count.log"
        echo
        errors=$((errors + 1))
    fi
}

row '.'                1 2 1 'b: Skips' 'b: Off by default'
row 'Passes|Off'       1 0 0 ''         'b: Off by default'
row 'Skips|Off'        0 0 0 'b: Skips' 'b: Off by default'
# Nothing ran: one failure, whatever was disabled.
row 'Off'              0 1 1 ''         ''
row 'NoSuchTest'       0 1 1 ''         ''

[ "$errors" -eq 0 ]
