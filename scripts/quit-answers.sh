#!/usr/bin/env bash
# End-to-end check that nothing a user can put in the application's way keeps it from starting or
# from answering a quit signal, with the built standalone application on a virtual display and a
# paced dummy JACK server, as a new user:
#   1. FIFOs at ~/.config/Quarle.settings and at the window-size file ~/.Quarle/Quarle.settings:
#      each is passed over with one line naming it and the window opens. Untouched, SIGTERM quits
#      with status 0; after a click on bypass it says the session could not be saved to the FIFO,
#      with status 1. Both FIFOs are left as they were.
#   2. A 17 MB session file and a link to a device as the window-size file: passed over the same
#      way, and left as they were by a quit after a change.
#   3. Options > "Load a saved state..." given a FIFO: refused with a message ("Error whilst
#      loading"), and the application still quits on SIGTERM with status 0.
#   4. The message thread blocked (the display stopped answering): SIGTERM ends the application
#      10 s later with status 1 and one line saying the session could not be saved because the
#      application did not respond; the session file is left as it was.
# Usage: quit-answers.sh PATH_TO_APP
set -u
app=$1

source "$(dirname "${BASH_SOURCE[0]}")/headless-session.sh"
headless_prepare quit-answers
headless_start 1280x1024x24

# expect_lines CONTEXT LINE...: fails unless the application's log holds each LINE once, and no
# other line that starts with "Quarle:".
expect_lines() {
    local context=$1 line
    shift
    for line in "$@"; do
        [ "$(grep -c -F -x "$line" "$work/app.log")" -eq 1 ] || fail "$context: the application did not say once: $line"
    done
    [ "$(grep -c '^Quarle:' "$work/app.log")" -eq $# ] \
        || fail "$context: the application said more than expected: $(grep '^Quarle:' "$work/app.log" | tr '\n' '|')"
}

# still_fifo PATH: fails unless PATH is still a FIFO.
still_fifo() { [ -p "$1" ] || fail "$1 is no longer a FIFO"; }

# 1. FIFOs in the place of both settings files.
mkfifo "$settings" "$size_file"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$HOME"
passed_over_session="Quarle: passed over $settings: it is a FIFO, not a plain file"
passed_over_size="Quarle: passed over $size_file: it is a FIFO, not a plain file"

headless_launch "FIFOs as settings files"
headless_quit TERM "FIFOs as settings files, untouched"
expect_lines "FIFOs as settings files, untouched" "$passed_over_session" "$passed_over_size"
still_fifo "$settings"
still_fifo "$size_file"
echo "quit-answers: FIFOs as both settings files were passed over; untouched, SIGTERM quit with status 0"

headless_launch "FIFOs as settings files, a change"
click_bypass
headless_stop TERM " after a change with FIFOs as settings files"
[ "$quit_status" -eq 1 ] || fail "after a change with FIFOs as settings files the application exited with status $quit_status, not 1"
expect_lines "FIFOs as settings files, a change" "$passed_over_session" "$passed_over_size" \
    "Quarle: the session could not be saved to $settings: it is a FIFO, not a plain file"
still_fifo "$settings"
still_fifo "$size_file"
echo "quit-answers: after a change, SIGTERM said the session could not be saved to the FIFO; status 1"

# 2. An over-large session file (sparse: it takes no room) and a device as the window-size file.
rm -f "$settings" "$size_file"
truncate -s 17M "$settings"
ln -s /dev/zero "$size_file"
[ ${#as_user[@]} -eq 0 ] || chown -h -R nobody:nogroup "$HOME"
before=$(stat -c '%s %Y %i' "$settings")
headless_launch "a 17 MB session file and a device as the window-size file"
click_bypass
headless_stop TERM " with a 17 MB session file"
[ "$quit_status" -eq 1 ] || fail "with a 17 MB session file the application exited with status $quit_status, not 1"
expect_lines "a 17 MB session file" "Quarle: passed over $settings: it is larger than 16.0 MB" \
    "Quarle: passed over $size_file: it is a device, not a plain file" \
    "Quarle: the session could not be saved to $settings: it is larger than 16.0 MB"
[ "$(stat -c '%s %Y %i' "$settings")" = "$before" ] || fail "the 17 MB session file was changed"
[ "$(readlink "$size_file")" = /dev/zero ] || fail "the link to a device was replaced"
echo "quit-answers: a 17 MB session file and a device were passed over and left as they were"

# 3. Options > "Load a saved state..." given a FIFO. The host's dialog opens on the last state
# file, so Return in it chooses the FIFO.
rm -f "$settings" "$size_file"
headless_seed_host_settings
mkfifo "$work/home/state.fifo"
sed -i "s|</PROPERTIES>|  <VALUE name=\"lastStateFile\" val=\"$HOME/state.fifo\"/>\n</PROPERTIES>|" "$settings"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$HOME"
headless_launch "before loading a FIFO"

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -q .; }
headless_window_geometry
# The Options button sits at the left of the host's title bar; the menu opens below the pointer,
# "Load a saved state..." its third item.
headless_click_redrawing $(( X + 38 )) $(( Y + 15 )) "150x90+$(( X + 60 ))+$(( Y + 30 ))" "clicking Options"
# The pointer on "Load a saved state...": the menu highlights it once it follows the pointer.
item_x=$(( X + 38 + 89 )) item_y=$(( Y + 15 + 65 ))
item_area="120x12+$(( item_x - 60 ))+$(( item_y - 6 ))"
headless_grab rgb:"$work/item-before.rgb" "$item_area" || fail "no screenshot of the menu item"
xdotool mousemove "$item_x" "$item_y"
highlighted() { headless_grab rgb:"$work/item-highlighted.rgb" "$item_area" && ! cmp -s "$work/item-highlighted.rgb" "$work/item-before.rgb"; }
wait_for "$headless_limit" highlighted || fail "the menu item at $item_x,$item_y was not highlighted"
# The framework takes no click in a menu's first 250 ms: while the menu still shows the item
# highlighted, the click is made again.
choose_item() {
    window_named "Load a saved state" && return 0
    headless_grab rgb:"$work/item-now.rgb" "$item_area" && cmp -s "$work/item-now.rgb" "$work/item-highlighted.rgb" \
        && xdotool click 1
    return 1
}
wait_for "$headless_limit" choose_item || fail "the dialog \"Load a saved state\" did not open"
# Return goes to the dialog again while it is still open: one sent before it takes keys is lost.
load_refused() {
    window_named "Error whilst loading" && return 0
    window_named "Load a saved state" && xdotool key Return
    return 1
}
wait_for "$headless_limit" load_refused \
    || fail "loading the FIFO $HOME/state.fifo was not refused with a message"
headless_quit TERM "after a FIFO was refused"
still_fifo "$HOME/state.fifo"
echo "quit-answers: Options > Load a saved state... refused a FIFO with a message; SIGTERM quit with status 0"

# 4. The message thread blocked: the display stops answering (SIGSTOP to the X server), so the
# application's next request to it never returns. Blocked is when the thread has not woken for a
# second: the application polls for a quit signal ten times a second. (A failure lets the X
# server go on before it describes the display.)
headless_launch "before the display stops answering"
before=$(stat -c '%s %Y %i' "$settings")
main_thread_wakeups() { sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "/proc/$app_pid/task/$app_pid/status"; }
message_thread_blocked() {
    local wakeups
    wakeups=$(main_thread_wakeups)
    sleep 1
    [ -n "$wakeups" ] && [ "$(main_thread_wakeups)" = "$wakeups" ]
}
kill -STOP "$xvfb_pid"
wait_for "$headless_limit" message_thread_blocked || fail "the message thread did not block on the stopped display"
signalled=$(date +%s%N)
headless_stop TERM " with the message thread blocked"
waited_ms=$(( ($(date +%s%N) - signalled) / 1000000 ))
kill -CONT "$xvfb_pid"
[ "$quit_status" -eq 1 ] || fail "with the message thread blocked the application exited with status $quit_status, not 1"
expect_lines "the message thread blocked" \
    "Quarle: the session could not be saved because the application did not respond to SIGTERM within 10 s"
[ "$waited_ms" -ge 10000 ] || fail "the application ended $waited_ms ms after SIGTERM, before the 10 s it has to answer"
[ "$(stat -c '%s %Y %i' "$settings")" = "$before" ] || fail "the session file was changed by a quit that did not respond"
echo "quit-answers: with the message thread blocked, SIGTERM ended the application after $waited_ms ms with status 1"

echo "quit-answers: PASS"
