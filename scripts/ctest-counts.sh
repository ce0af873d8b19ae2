# Sourced by test.sh: runs ctest on a virtual display and adds up what it reports. Kept apart so
# that the counting can be tried on its own, against a small project's ctest runs.
#
#   run_ctest BUILD_DIR [ctest options...]   runs the tests of BUILD_DIR and counts them
#   count_ctest_log LOG BUILD_DIR STATUS     counts one ctest run from its output and exit status
#
# The totals: passed, failed (numbers), skipped and disabled (names) and status (0 or 1). A run
# counts as one failure more, whatever its summary says, when it found no test (a run that matched
# only disabled tests finds none), when ctest or the virtual display ended before the summary, or
# when it exited non-zero with no failed test in its summary: the last line can never read
# "0 failed" for tests that did not run.
passed=${passed:-0}
failed=${failed:-0}
declare -p skipped > /dev/null 2>&1 || skipped=()
declare -p disabled > /dev/null 2>&1 || disabled=()
status=${status:-0}

# count_failure MESSAGE: one failure that no test's count shows.
count_failure() {
    echo "test.sh: $*"
    failed=$((failed + 1))
    status=1
}

# count_ctest_log LOG BUILD_DIR STATUS: adds the counts of one ctest run's output (colours
# removed first) and its exit status to the totals. ctest's "N tests failed out of M" includes the
# skipped tests in M (a test that ran but skipped itself, such as a GTEST_SKIP, is listed as
# "(Skipped)" under "The following tests did not run:"); a test whose executable is missing is
# listed as "(Not Run)" among the failed ones. A disabled test (a GoogleTest DISABLED_ one, or the
# CTest property DISABLED) is listed there as "(Disabled)" and is in neither number of the summary.
count_ctest_log() {
    local log=$1 dir=$2 rc=$3
    local text line
    text=$(sed -E 's/\x1b\[[0-9;?]*[ -\/]*[@-~]//g; s/\r$//' "$log")
    if grep -q "No tests were found" <<< "$text"; then
        count_failure "no test matched in $dir (ctest exited with status $rc)"
        return
    fi
    line=$(grep -E "^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+" <<< "$text" | tail -1)
    if [ -z "$line" ]; then
        count_failure "no test summary from $dir: ctest ended before it, with status $rc"
        return
    fi
    local total fails skips=0 name reason
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$line")
    fails=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<< "$line")
    if [ "$total" -eq 0 ]; then
        count_failure "no test ran in $dir"
        return
    fi
    # Skipped tests are in the total, disabled ones are not.
    while IFS=$'\t' read -r reason name; do
        if [ "$reason" = Skipped ]; then
            skipped+=("$dir: $name")
            skips=$((skips + 1))
        else
            disabled+=("$dir: $name")
        fi
    done < <(sed -n '/^The following tests did not run:/,/^$/p' <<< "$text" \
                 | sed -n -E 's/^[[:space:]]+[0-9]+ - (.*) \((Skipped|Disabled)\)$/\2\t\1/p')
    passed=$((passed + total - fails - skips))
    failed=$((failed + fails))
    [ "$fails" -eq 0 ] || status=1
    if [ "$rc" -ne 0 ] && [ "$fails" -eq 0 ]; then
        count_failure "ctest in $dir exited with status $rc though its summary counts no failed test"
    fi
}

# run_ctest BUILD_DIR [ctest options...]: runs the tests on a virtual display (for the tests that
# move the mouse pointer) and adds their counts to the totals. ctest is told to print no colours
# and to fail when no test matches; its exit status is the pipeline's first (set -o pipefail would
# only give the last non-zero one).
run_ctest() {
    local dir=$1; shift
    local log=$dir/ctest-summary.log
    env -u CLICOLOR_FORCE CLICOLOR=0 xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" -j "${jobs:-$(nproc)}" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    count_ctest_log "$log" "$dir" "$rc"
}
