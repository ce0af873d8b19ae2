#!/usr/bin/env bash
# End-to-end check of the built standalone application as a new user meets it, with no sound card
# and no display: a paced dummy JACK server drives the audio callback, Xvfb provides a 1280 by
# 1024 screen, and the home folder is new.
#   1. A stored size ratio of 2.0 (a 1960-pixel-wide editor) opens inside the screen, and the
#      stored ratio stays 2.0; the application runs audio and quits on Ctrl+C (SIGINT), saving
#      the session: the effect's state, the audio set-up and the window position.
#   2. A click turns bypass on; Ctrl+C saves a state that differs from the default one.
#   3. After a restart the change is back: quitting with SIGTERM saves the same state again.
#   4. A second click turns bypass off; Ctrl+C twice, 20 ms apart, still saves that change, and
#      a restart brings it back.
#   5. A resize by the editor's corner, then Ctrl+C twice, the second as soon as the session file
#      is written: the new size is on disk too.
#   6. A change, then SIGHUP (the terminal closed): saved like SIGTERM, and back after a restart.
#   7. A change with ~/.config read-only: the quit says on standard error that the session could
#      not be saved, naming the file, and exits with status 1.
#   8. A first start with the editor's size folder (~/.Quarle) read-only, nothing touched, then
#      SIGTERM: nothing the user did is lost, so no line and status 0.
#   9. The same with a resize by the editor's corner: the quit says the window size could not be
#      saved and exits with status 1.
#  10. A first start (no session file) with ~/.config read-only, nothing touched, then SIGTERM:
#      the quit would store only the defaults, so no line and status 0.
#  11. The same with a click on bypass, and again with the window dragged by its title bar: the
#      quit says the session could not be saved and exits with status 1.
#  12. A first start with ~/.config writable and the window dragged: the window opens where it was
#      left at the next start.
# Usage: standalone-smoke.sh PATH_TO_APP [SCREENSHOT.png]
set -u
app=$1
shot=${2:-}

source "$(dirname "${BASH_SOURCE[0]}")/headless-session.sh"
headless_prepare standalone-smoke
screen_width=1280
screen_height=1024

headless_seed_host_settings
headless_seed_ratio 2.0
headless_start ${screen_width}x${screen_height}x24

saved_state() { grep -o 'name="filterState" val="[^"]*"' "$settings" 2>/dev/null; }

# 1. First start: inside the screen, audio running, the session saved on SIGINT.
headless_launch "first start"
# The host may map its window before it gives it the editor's size: wait for a window that fits.
fits_and_wide() {
    headless_window_geometry
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le $screen_width ] && [ $(( Y + HEIGHT )) -le $screen_height ] \
        && [ "$WIDTH" -ge 1200 ]
}
wait_for "$headless_limit" fits_and_wide
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le $screen_width ] && [ $(( Y + HEIGHT )) -le $screen_height ] \
    || fail "the window, $WIDTH by $HEIGHT at $X,$Y, does not fit the $screen_width by $screen_height screen"
[ "$WIDTH" -ge 1200 ] || fail "the window is $WIDTH wide: smaller than the screen needs"
echo "standalone-smoke: a stored 200 % opens as a $WIDTH by $HEIGHT window at $X,$Y"

# Audio runs through the effect for a while; the application must stay alive. (A lower bound, not
# a wait for a state: a busy machine only makes it longer.)
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the application died while processing audio"

headless_quit INT "first start"
default_state=$(saved_state)
[ -n "$default_state" ] || fail "Ctrl+C saved no state of the effect"
grep -q 'deviceType="JACK"' "$settings" || fail "Ctrl+C saved no audio set-up"
grep -q 'name="windowX"' "$settings" || fail "Ctrl+C saved no window position"
grep -q 'name="sizeRatio" val="2.0"' "$HOME/.Quarle/Quarle.settings" \
    || fail "the stored size ratio was replaced by the one that fits the screen"

# 2. A change, then Ctrl+C.
headless_launch "second start"
click_bypass

headless_quit INT "after the change"
changed_state=$(saved_state)
[ -n "$changed_state" ] && [ "$changed_state" != "$default_state" ] \
    || fail "Ctrl+C did not save the changed state"

# 3. The change survives the restart.
xdotool mousemove 0 0
headless_launch "restart"
if [ -n "$shot" ]; then
    headless_window_geometry
    headless_wait_painted "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shot" \
        || echo "standalone-smoke: no screenshot taken: $last_shot_seen"
fi
headless_quit TERM "restart"
[ "$(saved_state)" = "$changed_state" ] || fail "the state after a restart is not the one saved before it"

# 4. Another change, then Ctrl+C twice in quick succession. The second signal is ignored until the
# session is on disk; if it comes later, it ends the process at once (status 130).
headless_launch "before Ctrl+C twice"
click_bypass
kill -INT "$app_pid"
sleep 0.02
kill -INT "$app_pid"
wait_for "$headless_limit" eval '! kill -0 "$app_pid"' || fail "the application did not stop on Ctrl+C twice"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || [ "$rc" -eq 130 ] || fail "the application exited with status $rc on Ctrl+C twice"
grep -q "JUCE Assertion failure" "$work/app.log" && fail "an assertion failed in the application (Ctrl+C twice)"
twice_state=$(saved_state)
[ -n "$twice_state" ] && [ "$twice_state" != "$changed_state" ] \
    || fail "Ctrl+C twice did not save the change (the application exited with status $rc)"
echo "standalone-smoke: Ctrl+C twice, 20 ms apart, saved the change; exit status $rc"

xdotool mousemove 0 0
headless_launch "restart after Ctrl+C twice"
headless_quit TERM "restart after Ctrl+C twice"
[ "$(saved_state)" = "$twice_state" ] || fail "the change saved on Ctrl+C twice is not back after a restart"

# 5. A resize, then Ctrl+C twice: the second signal comes as soon as the session file is written,
# when it may end the process at once. The editor's size is written with the session, before it.
limit=${headless_limit:-30}
stored_ratio() { sed -n 's/.*name="sizeRatio" val="\([^"]*\)".*/\1/p' "$size_file" 2>/dev/null; }
headless_seed_ratio 1.0
headless_launch "before the resize"
click_bypass
drag_corner
# The session file is replaced by a new one when written. Descriptor 7 holds the one before:
# polled with the shell's own test, without pausing, the second signal follows the write by
# microseconds, before the quit goes on to delete the window and its editor.
exec 7< "$settings"
kill -INT "$app_pid"
deadline=$(( SECONDS + limit ))
while [ "$settings" -ef /dev/fd/7 ] && [ "$SECONDS" -lt "$deadline" ]; do :; done
kill -INT "$app_pid" 2>/dev/null
exec 7<&-
wait_for "$limit" eval '! kill -0 "$app_pid"' || fail "the application did not stop on Ctrl+C twice after a resize"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || [ "$rc" -eq 130 ] || fail "the application exited with status $rc on Ctrl+C twice after a resize"
ratio=$(stored_ratio)
[ -n "$ratio" ] && [ "$(awk "BEGIN { print int ($ratio * 980 + 0.5) }")" -eq "$editor_width" ] \
    || fail "after a resize to $editor_width pixels wide and Ctrl+C twice the stored size ratio is '$ratio' (exit status $rc)"
echo "standalone-smoke: a resize to $editor_width pixels wide, then Ctrl+C twice, stored $ratio; exit status $rc"

# 6. A change, then SIGHUP: the terminal was closed. Saved, and back after a restart.
xdotool mousemove 0 0
headless_launch "before SIGHUP"
before_hup=$(saved_state)
click_bypass
headless_quit HUP "after a change"
hup_state=$(saved_state)
[ -n "$hup_state" ] && [ "$hup_state" != "$before_hup" ] || fail "SIGHUP did not save the change"
xdotool mousemove 0 0
headless_launch "restart after SIGHUP"
headless_quit TERM "restart after SIGHUP"
[ "$(saved_state)" = "$hup_state" ] || fail "the change saved on SIGHUP is not back after a restart"
echo "standalone-smoke: SIGHUP saved the change, and a restart brought it back"

# quit_losing SIGNAL WHAT FILE CONTEXT: sends the signal and waits for the exit; fails unless the
# exit status is 1 and standard error says once, and says nothing else, that WHAT ("session",
# "window size") could not be saved to FILE.
quit_losing() {
    local signal=$1 what=$2 file=$3 context=$4
    headless_stop "$signal" " $context"
    headless_expect_lost "$what" "$file" "$context"
}

# 7. ~/.config read-only: a change cannot be saved. One line on standard error says so, and the
# exit status is 1.
xdotool mousemove 0 0
chmod a-w "$HOME/.config"
headless_launch "with ~/.config read-only"
click_bypass
quit_losing INT "session" "$settings" "with ~/.config read-only"
chmod u+w "$HOME/.config"
[ "$(saved_state)" = "$hup_state" ] || fail "the session file changed though ~/.config was read-only"

# 8. A first start with the editor's size folder read-only (the user's own: the one shared by all
# users cannot be written either). The size the editor opens at is not the user's: nothing is
# lost, so SIGTERM quits with status 0 and says nothing.
rm -f "$size_file"
chmod a-w "$(dirname "$size_file")"
xdotool mousemove 0 0
headless_launch "first start with the size folder read-only"
headless_quit TERM "first start with the size folder read-only"
grep -q "could not be saved" "$work/app.log" \
    && fail "with nothing touched the application said: $(grep "could not be saved" "$work/app.log")"
echo "standalone-smoke: a first start with the size folder read-only, nothing touched, quit on SIGTERM with status 0"

# 9. The same with a resize by the editor's corner: the size the user set is lost, and the quit
# says so.
headless_launch "a resize with the size folder read-only"
drag_corner " (size folder read-only)"
quit_losing TERM "window size" "$size_file" "after a resize with the size folder read-only"
chmod u+w "$(dirname "$size_file")"
[ -e "$size_file" ] && fail "a size file was written though its folder was read-only"

# 10. A first start with ~/.config read-only: nothing touched, nothing lost.
rm -f "$settings"
chmod a-w "$HOME/.config"
xdotool mousemove 0 0
headless_launch "first start with ~/.config read-only"
headless_quit TERM "first start with ~/.config read-only"
grep -q "could not be saved" "$work/app.log" \
    && fail "on a first start with nothing touched the application said: $(grep "could not be saved" "$work/app.log")"
[ -e "$settings" ] && fail "a session file was written though ~/.config was read-only"
echo "standalone-smoke: a first start with ~/.config read-only, nothing touched, quit on SIGTERM with status 0"

# 11. The same with a change: the effect's state, then the window's position.
headless_launch "a change on a first start with ~/.config read-only"
click_bypass
quit_losing TERM "session" "$settings" "after a change on a first start with ~/.config read-only"

# drag_window: drags the window by the middle of its title bar (drawn by the host: there is no
# window manager) and waits until it has moved; sets X and Y to where it went.
drag_window() {
    headless_window_geometry
    local from_x=$(( X + WIDTH / 2 )) from_y=$(( Y + 8 )) x_before=$X y_before=$Y
    xdotool mousemove "$from_x" "$from_y" mousedown 1 mousemove $(( from_x + 20 )) $(( from_y + 10 )) \
        mousemove $(( from_x + 90 )) $(( from_y + 60 )) mouseup 1
    moved() { headless_window_geometry; [ "$X" -eq $(( x_before + 90 )) ] && [ "$Y" -eq $(( y_before + 60 )) ]; }
    wait_for "$limit" moved || fail "dragging the title bar at $from_x,$from_y did not move the window by 90,60"
}

xdotool mousemove 0 0
headless_launch "a move on a first start with ~/.config read-only"
drag_window
quit_losing TERM "session" "$settings" "after a move on a first start with ~/.config read-only"
chmod u+w "$HOME/.config"
[ -e "$settings" ] && fail "a session file was written though ~/.config was read-only"

# 12. A first start that can write its session: the window opens where it was left.
xdotool mousemove 0 0
headless_launch "a move on a first start"
drag_window
moved_to="$X,$Y"
headless_quit TERM "after a move on a first start"
headless_launch "restart after a move"
placed() { headless_window_geometry; [ "$X,$Y" = "$moved_to" ]; }
wait_for "$limit" placed || fail "the window moved to $moved_to opened at $X,$Y after a restart"
headless_quit TERM "restart after a move"
echo "standalone-smoke: the window moved to $moved_to on a first start opened there again"

echo "standalone-smoke: PASS"
