# Sourced by the application's end-to-end checks: a temporary home, a paced dummy JACK server
# instead of a sound card and a virtual display instead of a screen. Every wait polls for its
# condition, with a limit, instead of sleeping a fixed time.
#
# As root the editor would write the machine-wide settings file (/var/.Quarle/Quarle.settings),
# so under root the application and its audio server run as an ordinary user, from a copy of the
# application that this user can reach (the build may sit in root's home).
#
#   headless_prepare NAME         after setting $app: sets work, HOME, as_user and the exit trap
#   headless_start SCREEN [OPT…]  starts the audio server and a display WIDTHxHEIGHTxDEPTH on a
#                                 free display number that the X server picks (-displayfd);
#                                 extra Xvfb options may follow
#   headless_seed_host_settings   the host's settings: the dummy JACK device, input unmuted
#   headless_seed_ratio RATIO     the editor's stored size ratio
#   headless_launch [CONTEXT]     starts the application and waits for its window and its
#                                 connection to the audio server
#   headless_window_geometry      sets X, Y, WIDTH and HEIGHT of the application's window
#   headless_editor_origin W H    sets ex and ey, the screen position of a W by H editor in it
#   headless_quit SIGNAL [CONTEXT] sends the signal, waits for the exit, fails on a non-zero
#                                 status or a failed assertion
#   wait_for SECONDS COMMAND…     runs COMMAND every 0.1 s until it succeeds; fails after SECONDS
#   "${as_user[@]}" COMMAND       runs COMMAND as the application's user
#   fail MESSAGE                  prints the message and the application's log, exits 1

headless_prepare() {
    check_name=$1
    work=$(mktemp -d)
    chmod 755 "$work"
    export HOME=$work/home
    mkdir -p "$HOME/.config" "$HOME/.Quarle"
    export JACK_DEFAULT_SERVER=quarle-$check_name-$$
    export JACK_NO_AUDIO_RESERVATION=1

    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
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

fail() {
    echo "$check_name: FAIL: $*"
    [ -f "$work/app.log" ] && tail -20 "$work/app.log"
    exit 1
}

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false once SECONDS have passed.
wait_for() {
    local tries=$(( $1 * 10 ))
    shift
    for _ in $(seq "$tries"); do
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

    # The server writes the number of the display it took to the descriptor once it is ready.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 10 test -s "$work/display" || fail "the virtual display did not start"
    export DISPLAY=:$(head -1 "$work/display")

    wait_for 10 xdpyinfo || fail "the virtual display does not answer"
    wait_for 10 "${as_user[@]}" jack_lsp || fail "the dummy JACK server did not start"
}

# headless_launch [CONTEXT]: starts $app as the application's user and waits for its window and
# its audio connection; sets app_pid and window.
headless_launch() {
    local context=${1:+ ($1)}
    "${as_user[@]}" env HOME="$HOME" DISPLAY="$DISPLAY" JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER" \
        JACK_NO_AUDIO_RESERVATION=1 "$app" > "$work/app.log" 2>&1 &
    app_pid=$!

    # Stops waiting also when the application died, which is told apart afterwards.
    window_or_exit() {
        kill -0 "$app_pid" 2>/dev/null || return 0
        xdotool search --onlyvisible --name '^Quarle$' 2>/dev/null | grep -q .
    }
    wait_for 15 window_or_exit
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited at start$context"
    window=$(xdotool search --onlyvisible --name '^Quarle$' 2>/dev/null | head -1)
    [ -n "$window" ] || fail "no window named Quarle appeared$context"

    connected() { "${as_user[@]}" jack_lsp -c 2>/dev/null | grep -qi quarle; }
    wait_for 15 connected || fail "the application did not connect to the audio server$context"
}

headless_window_geometry() {
    local SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# headless_editor_origin W H: the host draws its own title bar and border around the editor (there
# is no window manager): the editor sits centred horizontally, with the bottom border as wide as
# the side ones. Sets ex and ey; fails when the window holds no W by H editor.
headless_editor_origin() {
    local width=$1 height=$2
    headless_window_geometry
    local border=$(( (WIDTH - width) / 2 ))
    local top=$(( HEIGHT - height - border ))
    [ "$border" -ge 0 ] && [ "$border" -le 10 ] && [ "$top" -ge 0 ] && [ "$top" -le 40 ] \
        && [ $(( WIDTH - width )) -eq $(( 2 * border )) ] \
        || fail "the window is $WIDTH by $HEIGHT, which holds no $width by $height editor"
    ex=$(( X + border ))
    ey=$(( Y + top ))
}

# headless_quit SIGNAL [CONTEXT]: stops the application with the signal and waits for it.
headless_quit() {
    local signal=$1 context=${2:+ ($2)}
    kill "-$signal" "$app_pid"
    wait_for 15 eval '! kill -0 "$app_pid"' || fail "the application did not stop on SIG$signal$context"
    wait "$app_pid"
    local rc=$?
    app_pid=""
    [ "$rc" -eq 0 ] || fail "the application exited with status $rc on SIG$signal$context"
    grep -q "JUCE Assertion failure" "$work/app.log" && fail "an assertion failed in the application$context"
    return 0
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
