# Sourced by the application's end-to-end checks: a temporary home, a paced dummy JACK server
# instead of a sound card and a virtual display instead of a screen. Every wait polls for its
# condition instead of sleeping a fixed time, with a limit in seconds of wall-clock time that is
# generous (headless_limit, 90 s) because the machine may be busy with other builds: a wait
# that ends as soon as its condition holds costs nothing when it is not.
#
# As root the editor would write the machine-wide settings file (/var/.Quarle/Quarle.settings),
# so under root the application and its audio server run as an ordinary user, from a copy of the
# application that this user can reach (the build may sit in root's home). A check that starts the
# application its own way sets $app empty, and everything runs as the caller.
#
#   headless_prepare NAME         after setting $app: sets work, HOME, settings, size_file,
#                                 as_user and the exit trap
#   headless_start SCREEN [OPT…]  starts the audio server and a display WIDTHxHEIGHTxDEPTH on a
#                                 free display number that the X server picks (-displayfd);
#                                 extra Xvfb options may follow
#   headless_start_display SCREEN [OPT…]  only the display, as headless_start starts it
#   headless_seed_host_settings   the host's settings: the dummy JACK device, input unmuted
#   headless_seed_ratio RATIO     the editor's stored size ratio
#   headless_launch [CONTEXT]     starts the application and waits for its window and its
#                                 connection to the audio server
#   headless_window_geometry      sets X, Y, WIDTH and HEIGHT of the application's window
#   headless_editor_origin W H    waits until the window holds a W by H editor; sets ex and ey,
#                                 the editor's screen position
#   headless_grab FILE GEOMETRY   a screenshot of the part WxH+X+Y of the display, as FILE
#   headless_wait_painted GEOMETRY FILE [CHECK…]  waits until that part of the display shows a
#                                 picture (not one colour, CHECK FILE true) that stays the same
#                                 between two screenshots; keeps it as FILE
#   headless_window_or_exit PID   true once a window named Quarle is mapped (sets window) or PID
#                                 has ended
#   headless_click_redrawing X Y AREA WHAT  clicks at X,Y, waits until AREA is drawn anew
#   headless_stop SIGNAL [CONTEXT] sends the signal, waits for the exit; sets quit_status
#   headless_wait_exit WHEN       waits for the application's exit; sets quit_status
#   headless_quit SIGNAL [CONTEXT] sends the signal, waits for the exit, fails on a non-zero
#                                 status or a failed assertion
#   headless_expect_lost WHAT FILE CONTEXT  fails unless quit_status is 1 and the log says once,
#                                 and only, that WHAT could not be saved to FILE
#   click_bypass                  clicks the bypass toggle, waits until it is drawn anew
#   drag_corner [CONTEXT]         resizes a 100 % editor by its corner; sets editor_width
#   wait_for SECONDS COMMAND…     runs COMMAND every 0.1 s until it succeeds; fails after SECONDS
#   "${as_user[@]}" COMMAND       runs COMMAND as the application's user
#   fail MESSAGE                  prints the message, what the display shows (its windows, the
#                                 last screenshot looked at) and the application's log, exits 1

headless_prepare() {
    check_name=$1
    work=$(mktemp -d)
    chmod 755 "$work"
    export HOME=$work/home
    mkdir -p "$HOME/.config" "$HOME/.Quarle"
    # The session file and the user's own window-size file.
    settings=$HOME/.config/Quarle.settings
    size_file=$HOME/.Quarle/Quarle.settings
    export JACK_DEFAULT_SERVER=quarle-$check_name-$$
    export JACK_NO_AUDIO_RESERVATION=1

    as_user=()
    if [ "$(id -u)" -eq 0 ] && [ -n "$app" ]; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
        mkdir -p "$work/bin"
        cp "$app" "$work/bin/Quarle"
        chmod -R a+rx "$work/bin"
        app=$work/bin/Quarle
    fi

    trap headless_cleanup EXIT
}

headless_cleanup() {
    [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}

# The limit of every wait, in seconds.
headless_limit=90

fail() {
    echo "$check_name: FAIL: $*"
    headless_describe
    [ -f "$work/app.log" ] && { echo "--- the application's log (last 20 lines):"; tail -20 "$work/app.log"; }
    exit 1
}

# headless_describe: what a failed check saw, for its message.
headless_describe() {
    # A check may have stopped the X server to block the application: it answers again here.
    [ -n "${xvfb_pid:-}" ] && kill -CONT "$xvfb_pid" 2>/dev/null
    if [ -n "${app_pid:-}" ]; then
        kill -0 "$app_pid" 2>/dev/null && echo "--- the application (pid $app_pid) is running" \
            || echo "--- the application (pid $app_pid) has exited"
    fi
    if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
        echo "--- the named windows mapped on $DISPLAY:"
        local id name
        for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null | head -20); do
            name=$(xdotool getwindowname "$id" 2>/dev/null)
            echo "    $id \"$name\" $(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n -E 's/^ *(Position|Geometry): //p' | tr '\n' ' ')"
        done
    elif [ -n "${DISPLAY:-}" ]; then
        echo "--- the display $DISPLAY does not answer"
    fi
    [ -n "${last_shot_seen:-}" ] && echo "--- the last screenshot looked at: $last_shot_seen"
    return 0
}

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false once SECONDS of wall-clock
# time have passed (however long each try takes on a busy machine); tried once more at the end.
wait_for() {
    local deadline=$(( SECONDS + $1 ))
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    "$@" > /dev/null 2>&1
}

headless_start() {
    local screen=$1
    shift
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$HOME"

    "${as_user[@]}" jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
    jack_pid=$!

    headless_start_display "$screen" "$@"
    wait_for "$headless_limit" "${as_user[@]}" jack_lsp \
        || { cat "$work/jack.log"; fail "the dummy JACK server did not start"; }
}

# headless_start_display SCREEN [OPT...]: a new virtual display, as in headless_start; sets
# DISPLAY and xvfb_pid.
headless_start_display() {
    local screen=$1
    shift
    rm -f "$work/display"
    # The server writes the number of the display it took to the descriptor once it is ready. It
    # runs in a process group of its own (job control for this one start): a check may stop it
    # (SIGSTOP), and the kernel hangs up (SIGHUP) every process of a group that becomes orphaned
    # while one of them is stopped, which would quit an application in the same group.
    set -m
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    set +m
    wait_for "$headless_limit" test -s "$work/display" \
        || { cat "$work/xvfb.log"; fail "the virtual display did not start"; }
    export DISPLAY=:$(head -1 "$work/display")

    wait_for "$headless_limit" xdpyinfo || { cat "$work/xvfb.log"; fail "the virtual display does not answer"; }
}

# env's options for the signals the application starts with. A command that a script starts in
# the background ignores SIGINT and SIGQUIT, and the application keeps a quit signal it inherited
# as ignored: as from a terminal, these go back to their default actions. A check sets it empty to
# start the application as a script's plain `Quarle &` does.
launch_signals=(--default-signal=INT,QUIT)

# headless_launch [CONTEXT]: starts $app as the application's user and waits for its window and
# its audio connection; sets app_pid and window.
headless_launch() {
    local context=${1:+ ($1)}
    "${as_user[@]}" env "${launch_signals[@]}" HOME="$HOME" DISPLAY="$DISPLAY" JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER" \
        JACK_NO_AUDIO_RESERVATION=1 "$app" > "$work/app.log" 2>&1 &
    app_pid=$!

    # Stops waiting also when the application died, which is told apart afterwards.
    wait_for "$headless_limit" headless_window_or_exit "$app_pid"
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited at start$context"
    [ -n "$window" ] || fail "no window named Quarle appeared$context"

    connected() { "${as_user[@]}" jack_lsp -c 2>/dev/null | grep -qi quarle; }
    wait_for "$headless_limit" connected || fail "the application did not connect to the audio server$context"
}

headless_window_geometry() {
    local SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# headless_editor_origin W H: the host draws its own title bar and border around the editor (there
# is no window manager): the editor sits centred horizontally, with the bottom border as wide as
# the side ones. Waits until the window has taken the editor's size (the host may map it before it
# sizes it); sets ex and ey; fails when the window holds no W by H editor.
headless_editor_origin() {
    local width=$1 height=$2
    holds_editor() {
        headless_window_geometry
        border=$(( (WIDTH - width) / 2 ))
        top=$(( HEIGHT - height - border ))
        [ "$border" -ge 0 ] && [ "$border" -le 10 ] && [ "$top" -ge 0 ] && [ "$top" -le 40 ] \
            && [ $(( WIDTH - width )) -eq $(( 2 * border )) ]
    }
    local border top
    wait_for "$headless_limit" holds_editor \
        || fail "the window is $WIDTH by $HEIGHT, which holds no $width by $height editor"
    ex=$(( X + border ))
    ey=$(( Y + top ))
}

# headless_grab FILE GEOMETRY: a screenshot of the part GEOMETRY (WxH+X+Y) of the display, written
# to FILE (its type by its extension, e.g. rgb:FILE for raw pixels); sets last_shot_seen to what the
# screenshot showed (its size, its number of colours and their mean level), or why there is none.
headless_grab() {
    local file=$1 geometry=$2
    local xwd_file=$work/grab.xwd
    if ! xwd -root -display "$DISPLAY" -out "$xwd_file" 2> "$work/grab.err"; then
        last_shot_seen="xwd failed: $(head -3 "$work/grab.err" | tr '\n' ' ')"
        return 1
    fi
    local seen
    if ! seen=$(convert "$xwd_file" -crop "$geometry" +repage -write "$file" \
                    -format '%w by %h pixels, %k colour(s), mean level %[fx:int(255*mean)] of 255' info: 2> "$work/grab.err"); then
        last_shot_seen="convert failed on a $(stat -c %s "$xwd_file") byte screen dump: $(head -3 "$work/grab.err" | tr '\n' ' ')"
        return 1
    fi
    last_shot_seen="$geometry of the display: $seen"
}

# headless_wait_painted GEOMETRY FILE [CHECK...]: waits until the part GEOMETRY (WxH+X+Y) of the
# display shows the application's pixels: a screenshot of that size, of more than one colour, the
# same as the screenshot before it (so a paint in progress is not taken), and for which CHECK (if
# given) with the screenshot's PNG file added succeeds. Keeps that screenshot as FILE (a PNG).
headless_wait_painted() {
    local geometry=$1 file=$2
    shift 2
    local width=${geometry%%x*} rest=${geometry#*x}
    local height=${rest%%+*}
    rm -f "$work/painted-before.rgb"
    painted_and_still() {
        headless_grab rgb:"$work/painted.rgb" "$geometry" || return 1
        [[ "$last_shot_seen" == *" $width by $height pixels, "* ]] && [[ "$last_shot_seen" != *" 1 colour(s)"* ]] \
            || return 1
        if ! { [ -f "$work/painted-before.rgb" ] && cmp -s "$work/painted.rgb" "$work/painted-before.rgb"; }; then
            mv "$work/painted.rgb" "$work/painted-before.rgb"
            return 1
        fi
        convert -size "${width}x${height}" -depth 8 rgb:"$work/painted.rgb" "$work/painted.png" || return 1
        [ $# -eq 0 ] || "$@" "$work/painted.png"
    }
    wait_for "$headless_limit" painted_and_still "$@" || return 1
    cp "$work/painted.png" "$file"
}

# headless_window_or_exit PID: true once a window named Quarle is mapped, or once PID has ended
# (which the caller tells apart afterwards), for a wait_for; sets window to the one found (empty
# when none), so that the caller does not search again.
headless_window_or_exit() {
    window=""
    kill -0 "$1" 2>/dev/null || return 0
    window=$(xdotool search --onlyvisible --name '^Quarle$' 2>/dev/null | head -1)
    [ -n "$window" ]
}

# headless_stop SIGNAL [CONTEXT]: sends the signal to the application and waits for its exit;
# sets quit_status to its exit status.
headless_stop() {
    local signal=$1 context=${2:-}
    kill "-$signal" "$app_pid"
    headless_wait_exit "on SIG$signal$context"
}

# headless_wait_exit WHEN: waits for the application's exit; sets quit_status. Fails, saying that
# it did not stop WHEN, after the limit.
headless_wait_exit() {
    wait_for "$headless_limit" eval '! kill -0 "$app_pid"' || fail "the application did not stop $1"
    wait "$app_pid"
    quit_status=$?
    app_pid=""
}

# headless_quit SIGNAL [CONTEXT]: stops the application with the signal and waits for it.
headless_quit() {
    local signal=$1 context=${2:+ ($2)}
    headless_stop "$signal" "$context"
    [ "$quit_status" -eq 0 ] || fail "the application exited with status $quit_status on SIG$signal$context"
    grep -q "JUCE Assertion failure" "$work/app.log" && fail "an assertion failed in the application$context"
    return 0
}

# headless_expect_lost WHAT FILE CONTEXT: after the application exited with quit_status, fails
# unless that is 1 and standard error said once, and said nothing else, that WHAT ("session",
# "window size") could not be saved to FILE.
headless_expect_lost() {
    local what=$1 file=$2 context=$3
    local expected_line="Quarle: the $what could not be saved to $file: Permission denied"
    [ "$quit_status" -eq 1 ] || fail "$context the application exited with status $quit_status, not 1"
    [ "$(grep -c -F -x "$expected_line" "$work/app.log")" -eq 1 ] && [ "$(grep -c "could not be saved" "$work/app.log")" -eq 1 ] \
        || fail "$context the application did not say once, and only: $expected_line"
    echo "$check_name: $context the quit said \"$expected_line\" and exited with status 1"
}

# headless_seed_host_settings: the standalone host's settings file, opening the dummy JACK device
# unmuted, so audio really flows through the effect and no notification bar shifts the editor.
headless_seed_host_settings() {
    cat > "$HOME/.config/Quarle.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$HOME"
}

# headless_seed_ratio RATIO: the editor's settings file holding only its size ratio (the user's
# own file: the application's user cannot write the machine-wide one).
headless_seed_ratio() {
    cat > "$HOME/.Quarle/Quarle.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="sizeRatio" val="$1"/>
</PROPERTIES>
XML
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$HOME"
}

# headless_click_redrawing X Y AREA WHAT: clicks at X,Y and waits until the part AREA (WxH+X+Y)
# of the display is drawn anew; WHAT names the click in a failure. The area must be drawn and
# still before the click, so that its first paint is not taken for the click's.
headless_click_redrawing() {
    local x=$1 y=$2 area=$3 what=$4
    headless_wait_painted "$area" "$work/click-before.png" || fail "$what at $x,$y: the area $area was not drawn"
    convert "$work/click-before.png" rgb:"$work/click-before.rgb"
    xdotool mousemove "$x" "$y" click 1
    redrawn() { headless_grab rgb:"$work/click-after.rgb" "$area" && ! cmp -s "$work/click-after.rgb" "$work/click-before.rgb"; }
    wait_for "$headless_limit" redrawn || fail "$what at $x,$y changed nothing on screen"
}

# click_bypass: clicks the bypass toggle and waits until it is drawn anew.
click_bypass() {
    headless_window_geometry
    # The editor fills the window's width and its lower part; the bypass toggle's centre is at
    # 871, 202 of the 980 by 295 design. A few pixels of frame do not matter at the toggle's size.
    scale=$(awk "BEGIN { print $WIDTH / 980 }")
    toggle_x=$(awk "BEGIN { printf \"%d\", $X + 871 * $scale }")
    toggle_y=$(awk "BEGIN { printf \"%d\", $Y + $HEIGHT - (295 - 202) * $scale }")
    headless_click_redrawing "$toggle_x" "$toggle_y" "40x20+$(( toggle_x - 20 ))+$(( toggle_y - 10 ))" "clicking the bypass toggle"
}

# drag_corner [CONTEXT]: drags the corner of a 980 by 295 editor (a size ratio of 1.0) a quarter of
# the way in and waits until the window has taken the new size; sets editor_width to the editor's
# new width.
drag_corner() {
    headless_editor_origin 980 295
    headless_window_geometry
    local width_before=$WIDTH
    # The editor's resizable corner is its bottom right 16 pixels.
    xdotool mousemove $(( ex + 975 )) $(( ey + 290 )) mousedown 1 \
        mousemove $(( ex + 900 )) $(( ey + 270 )) mousemove $(( ex + 730 )) $(( ey + 218 )) mouseup 1
    # The drag passes 900 on its way: wait for the size of its end (about 740 wide), not that one.
    resized() { headless_window_geometry; [ "$WIDTH" -lt $(( width_before - 200 )) ]; }
    wait_for "$headless_limit" resized || fail "dragging the editor's corner did not resize the window${1:-}"
    editor_width=$(( 980 - (width_before - WIDTH) ))
}
