# Sourced by the application's end-to-end checks: a temporary home, a paced dummy JACK server
# instead of a sound card and a virtual display instead of a screen.
#
# As root the editor would write the machine-wide settings file (/var/.Quarle/Quarle.settings),
# so under root the application and its audio server run as an ordinary user, from a copy of the
# application that this user can reach (the build may sit in root's home).
#
#   headless_prepare NAME         after setting $app: sets work, HOME, as_user and the exit trap
#   headless_start SCREEN BASE    starts the audio server and a display WIDTHxHEIGHTxDEPTH on
#                                 :BASE + (pid mod 100); extra Xvfb options may follow
#   headless_seed_host_settings   the host's settings: the dummy JACK device, input unmuted
#   headless_launch [CONTEXT]     starts the application and waits for its window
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

headless_start() {
    local screen=$1 base=$2
    shift 2
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$HOME"

    "${as_user[@]}" jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
    jack_pid=$!

    local display=:$(( base + $$ % 100 ))
    Xvfb "$display" -screen 0 "$screen" -nolisten tcp "$@" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display

    for _ in $(seq 50); do
        "${as_user[@]}" jack_lsp > /dev/null 2>&1 && xdpyinfo > /dev/null 2>&1 && break
        sleep 0.2
    done
    xdpyinfo > /dev/null 2>&1 || fail "the virtual display did not start"
    "${as_user[@]}" jack_lsp > /dev/null 2>&1 || fail "the dummy JACK server did not start"
}

# headless_launch [CONTEXT]: starts $app as the application's user and waits for its window;
# sets app_pid and window.
headless_launch() {
    local context=${1:+ ($1)}
    "${as_user[@]}" env HOME="$HOME" DISPLAY="$DISPLAY" JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER" \
        JACK_NO_AUDIO_RESERVATION=1 "$app" > "$work/app.log" 2>&1 &
    app_pid=$!

    window=""
    for _ in $(seq 50); do
        window=$(xdotool search --name '^Quarle$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the application exited at start$context"
        sleep 0.2
    done
    fail "no window named Quarle appeared$context"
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
}
