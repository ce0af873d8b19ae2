#!/usr/bin/env bash
# The editor in the real application, on a virtual display with a paced dummy JACK server:
#   1. the hint-line tests that need real windows, the mouse and the keyboard focus (QuarleTests,
#      EditorOnScreen) run on the virtual display;
#   2. the standalone opens three times, at 50 %, 100 % and 200 % (the size ratio seeded in the
#      editor's settings file); each time its window must have the editor's size, and a screenshot
#      app-editor-<percent>.png is written to OUTPUT_DIR for a person to look at;
#   3. at 100 % the panel's area of the screenshot must match the headless render of the editor
#      (QuarleTests, EditorPicture) to within a small tolerance.
# Usage: editor-screenshots.sh PATH_TO_APP PATH_TO_QUARLETESTS OUTPUT_DIR
set -u
app=$1
tests=$2
out=$3
mkdir -p "$out"

source "$(dirname "${BASH_SOURCE[0]}")/headless-session.sh"
headless_prepare editor-screenshots
# The display is kept between clients (-noreset), so the pointer stays where a check put it.
headless_start 2200x1000x24 -noreset

# 1. Hint line against real windows. Every test must run: a skip means no display was found.
"$tests" --gtest_filter='EditorOnScreen.*' > "$work/onscreen.log" 2>&1
rc=$?
cat "$work/onscreen.log"
[ "$rc" -eq 0 ] || fail "the on-screen editor tests failed"
grep -q "SKIPPED" "$work/onscreen.log" && fail "the on-screen editor tests were skipped"
grep -q "JUCE Assertion failure" "$work/onscreen.log" && fail "an assertion failed in the on-screen editor tests"
grep -q "PASSED" "$work/onscreen.log" || fail "no on-screen editor test ran"

# 3 (first half). The headless render, made without any display.
env -u DISPLAY "$tests" --gtest_filter='Scales/EditorPicture.*/Percent100' > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the headless render of the editor failed"; }
render=$out/Editor-100.png
[ -f "$render" ] || fail "no headless render at $render"

# 2. The application at three scales.
# shoot PERCENT RATIO WIDTH HEIGHT: runs the application and writes app-editor-PERCENT.png.
shoot() {
    local percent=$1 ratio=$2 width=$3 height=$4
    headless_seed_host_settings
    headless_seed_ratio "$ratio"
    # The pointer away from the window, so that no control is hovered (the display keeps it there
    # between clients: -noreset).
    xdotool mousemove 0 0
    headless_launch "$percent %"
    headless_editor_origin "$width" "$height"

    # Wait until the editor is painted, and still: its whole area of more than one colour, with
    # the panel's red near its top left corner (design 8, 45).
    local probe="1x1+$(( width * 8 / 980 ))+$(( height * 45 / 295 ))"
    panel_red() {
        local red
        red=$(convert "$1" -crop "$probe" -format "%[fx:int(255*r)]" info:)
        last_shot_seen+=", red ${red:-unreadable} at $probe"
        [ "${red:-0}" -gt 100 ]
    }
    headless_wait_painted "${width}x${height}+${ex}+${ey}" "$out/app-editor-$percent.png" panel_red \
        || fail "no screenshot of the painted editor taken within $headless_limit s ($percent %)"

    headless_quit INT "$percent %"
    echo "editor-screenshots: $out/app-editor-$percent.png ($width by $height in a $WIDTH by $HEIGHT window)"
}

shoot 50 0.5 490 147
shoot 100 1.0 980 295
shoot 200 2.0 1960 590

# 3 (second half). The panel's area, 980 by 240 from y = 30, less the two meters, whose lamps
# show live levels: pixels whose colours differ by more than the fuzz are counted. Text is drawn
# by the same renderer on screen and off, so hardly any pixel may differ.
panel=980x240+0+30
meters=(-fill black -draw "rectangle 776,48 805,159" -draw "rectangle 936,48 965,159")
convert "$out/app-editor-100.png" -alpha off -crop "$panel" +repage "${meters[@]}" "$work/app-panel.png"
convert "$render" -background black -alpha remove -alpha off -crop "$panel" +repage "${meters[@]}" "$work/render-panel.png"
differing=$(compare -metric AE -fuzz 4% "$work/app-panel.png" "$work/render-panel.png" "$out/app-editor-100-diff.png" 2>&1 >/dev/null)
differing=${differing%% *}
limit=470   # 0.2 % of the panel's 235200 pixels
echo "editor-screenshots: $differing of the panel's pixels differ from the headless render (limit $limit)"
[[ "$differing" =~ ^[0-9]+$ ]] || fail "could not compare the screenshot with the render: $differing"
[ "$differing" -le "$limit" ] || fail "the application's panel differs from the headless render in $differing pixels"

echo "editor-screenshots: PASS"
