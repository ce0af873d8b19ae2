#!/usr/bin/env bash
# End-to-end check of the built standalone application against what surrounds it: a display that
# is missing or goes away, and a script that starts it in the background. A paced dummy JACK
# server, Xvfb and a new home folder stand for the machine, as in standalone-smoke.sh.
#   1. Started with DISPLAY unset or empty, and naming a display where no server runs: one line
#      on standard error that says so, naming the value, status 1, and nothing written to the home
#      folder.
#   2. A change (bypass on) and a resize by the editor's corner, then the display server ends
#      under the application: it writes the session and the window size and exits with status 0.
#      A restart on a new display followed by Ctrl+C leaves the session file as it was.
#   3. The same with ~/.config read-only: the usual line on standard error and status 1.
#   4. Started by a script as a background job, which ignores SIGINT: SIGINT stays ignored while
#      SIGTERM and SIGHUP are handled; after a Ctrl+C the application still takes a click, and
#      SIGTERM then saves that change.
# Usage: standalone-environment.sh PATH_TO_APP
set -u
app=$1

source "$(dirname "${BASH_SOURCE[0]}")/headless-session.sh"
headless_prepare standalone-environment
headless_seed_host_settings
headless_seed_ratio 1.0

saved_state() { grep -o 'name="filterState" val="[^"]*"' "$settings" 2>/dev/null; }
home_listing() { find "$HOME" -printf '%p %s %T@\n' | sort; }

# run_without_display CONTEXT ENV_OPTION...: runs the application to its end with env's options
# for DISPLAY; fails unless it exits with status 1, says only that there is no display to open the
# window on, ending with what the context names, and leaves the home folder as it was.
run_without_display() {
    local context=$1
    shift
    local home_before expected_line="Quarle: there is no display to open the window on: $context"
    home_before=$(home_listing)
    "${as_user[@]}" env "$@" HOME="$HOME" JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER" "$app" > "$work/app.log" 2>&1 &
    app_pid=$!
    headless_wait_exit "by itself with $context"
    [ "$quit_status" -eq 1 ] || fail "with $context the application exited with status $quit_status, not 1"
    [ "$(cat "$work/app.log")" = "$expected_line" ] || fail "with $context the application did not say only: $expected_line"
    [ "$(home_listing)" = "$home_before" ] || fail "with $context the application wrote to the home folder"
    echo "$check_name: $context: the application said \"$expected_line\" and exited with status 1"
}

# 1. No display: DISPLAY unset, and a display number where no server runs.
run_without_display "DISPLAY is not set" -u DISPLAY
run_without_display "DISPLAY is empty" DISPLAY=
unused=77
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$(( unused + 1 )); done
run_without_display "DISPLAY=:$unused cannot be opened" DISPLAY=":$unused"

# lose_display CONTEXT: ends the display server under the application and waits for the
# application's exit; sets quit_status.
lose_display() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    headless_wait_exit "after the display went away${1:-}"
}

# 2. The session as Ctrl+C leaves it at first, then a change and a resize, and the display goes.
headless_start 1280x1024x24
headless_launch "first start"
headless_quit INT "first start"
default_state=$(saved_state)
[ -n "$default_state" ] || fail "Ctrl+C saved no state of the effect"

headless_launch "before the display goes away"
click_bypass
drag_corner
lose_display
[ "$quit_status" -eq 0 ] || fail "after the display went away the application exited with status $quit_status, not 0"
grep -q "JUCE Assertion failure" "$work/app.log" && fail "an assertion failed in the application as the display went away"
lost_state=$(saved_state)
[ -n "$lost_state" ] && [ "$lost_state" != "$default_state" ] || fail "the change was not saved as the display went away"
ratio=$(sed -n 's/.*name="sizeRatio" val="\([^"]*\)".*/\1/p' "$size_file")
[ -n "$ratio" ] && [ "$(awk "BEGIN { print int ($ratio * 980 + 0.5) }")" -eq "$editor_width" ] \
    || fail "after a resize to $editor_width pixels wide and the display gone the stored size ratio is '$ratio'"
cp "$settings" "$work/session-as-lost"
echo "$check_name: the display went away: status 0, the change and the size ratio $ratio saved"

# What the lost display wrote is what Ctrl+C writes: a restart, then Ctrl+C, leaves the same file.
headless_start_display 1280x1024x24
headless_launch "restart after the display went away"
headless_quit INT "restart after the display went away"
cmp -s "$settings" "$work/session-as-lost" \
    || fail "Ctrl+C after a restart wrote another session than the lost display: $(diff "$work/session-as-lost" "$settings" | head -10)"
echo "$check_name: Ctrl+C after a restart left the session file as the lost display wrote it"

# 3. A session that cannot be written as the display goes: the usual line, status 1.
chmod a-w "$HOME/.config"
headless_launch "with ~/.config read-only"
click_bypass
lose_display " with ~/.config read-only"
headless_expect_lost "session" "$settings" "after the display went away with ~/.config read-only"
chmod u+w "$HOME/.config"
cmp -s "$settings" "$work/session-as-lost" || fail "the session file changed though ~/.config was read-only"

# 4. A script's background job: bash starts it with SIGINT (and SIGQUIT) ignored.
headless_start_display 1280x1024x24
launch_signals=()
headless_launch "as a script's background job"
launch_signals=(--default-signal=INT,QUIT)
ignored=0x$(sed -n 's/^SigIgn:\s*//p' "/proc/$app_pid/status")
caught=0x$(sed -n 's/^SigCgt:\s*//p' "/proc/$app_pid/status")
# Bit n - 1 of each mask stands for signal n: SIGHUP 1, SIGINT 2, SIGTERM 15.
(( ignored & 0x2 )) || fail "started with SIGINT ignored, the application handles it (ignored: $ignored, caught: $caught)"
(( (caught & 0x4001) == 0x4001 )) || fail "started with SIGINT ignored, the application does not handle SIGTERM and SIGHUP (caught: $caught)"
before_ctrl_c=$(saved_state)
kill -INT "$app_pid"
click_bypass
headless_quit TERM "after Ctrl+C to a background job"
background_state=$(saved_state)
[ -n "$background_state" ] && [ "$background_state" != "$before_ctrl_c" ] \
    || fail "the change made after Ctrl+C to a background job was not saved on SIGTERM"
echo "$check_name: a background job kept SIGINT ignored, took a click after Ctrl+C and saved it on SIGTERM"

echo "$check_name: PASS"
