#!/usr/bin/env bash
# End-to-end check of the built standalone application, with no sound card and no display:
# a paced dummy JACK server drives the audio callback, Xvfb provides the screen. The application
# runs for a few seconds, must show its window and stay alive, then stops on SIGINT and must have
# written its settings file (the audio set-up and window position; JUCE's host saves the effect's
# state there only when the window is closed, not on SIGINT).
# Usage: standalone-smoke.sh PATH_TO_APP [SCREENSHOT.png]
set -u
app=$1
shot=${2:-}

source "$(dirname "${BASH_SOURCE[0]}")/headless-session.sh"
headless_prepare standalone-smoke
settings=$HOME/.config/Quarle.settings

headless_seed_host_settings
seeded=$(stat -c %Y "$settings")

headless_start 1280x800x24 90

sleep 1
headless_launch

# Let audio run through the effect.
sleep 4
kill -0 "$app_pid" 2>/dev/null || fail "the application died while processing audio"
"${as_user[@]}" jack_lsp -c 2>/dev/null | grep -qi quarle || fail "the application is not connected to the audio server"

if [ -n "$shot" ]; then
    xwd -root -display "$DISPLAY" 2>/dev/null | convert xwd:- "$shot" 2>/dev/null || echo "standalone-smoke: no screenshot taken"
fi

# Sleep at least a second past the seeded time so a rewritten file is recognisable by its time.
sleep 1
kill -INT "$app_pid"
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not stop on SIGINT"
wait "$app_pid"; rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "the application exited with status $rc"

[ -f "$settings" ] || fail "no settings file written"
[ "$(stat -c %Y "$settings")" -gt "$seeded" ] || fail "the settings file was not rewritten at exit"
grep -q 'deviceType="JACK"' "$settings" || fail "the settings file holds no audio set-up"

echo "standalone-smoke: PASS"
