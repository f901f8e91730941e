#!/usr/bin/env bash
# The desktop program under a real X server, as a user meets it: the window shows the same
# picture as the headless renderer, the About button opens the about box, Escape closes it, and
# Ctrl+Q ends the program with exit code 0. Also prints how long the first picture took. Then a
# scene file named on the command line shows the headless renderer's picture of it, and one
# that does not read is refused with the reader's message and exit code 1. Then the preview at
# sizes past the screen: a live enlargement shown whole and fitted, a bad edit's panel, and a
# geometry kept on a screen that is gone brought back on this one.
#
# Usage: vemblo-e2e.sh VEMBLO [REFERENCE...]
#   VEMBLO     the program under test
#   REFERENCE  a command, with its arguments, that writes the reference picture to the file
#              named by one more argument (e.g. vemblo-render -o); without it the comparison
#              is skipped and the test ends with code 77.
set -uo pipefail

app=$(realpath "$1")
reference=("${@:2}")
if ((${#reference[@]} > 0)) && [[ -e "${reference[0]}" ]]; then
    reference[0]=$(realpath "${reference[0]}")
fi
skip=77

for tool in Xvfb xdotool import convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit "$skip"
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vemblo-e2e.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
    if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    if [[ -n "${KEEP_E2E_FILES:-}" ]]; then
        echo "files kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$work/app.log" "$work/xvfb.log"; do
        if [[ -s "$log" ]]; then
            echo "--- $(basename "$log")"
            tail -n 40 "$log"
        fi
    done
    exit 1
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# A free display: Xvfb picks it and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb gave no display"
export DISPLAY=":$(head -n 1 "$work/display")"

# A fresh home, and the X11 platform whatever the caller's environment says.
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

compare_picture=1
if ((${#reference[@]} == 0)); then
    compare_picture=0
    echo "SKIP: no headless renderer to compare the window's picture with"
else
    (cd "$work" && "${reference[@]}" "$work/reference.png") >"$work/reference.log" 2>&1 ||
        fail "the reference renderer failed: $(cat "$work/reference.log")"
    [[ "$(identify -format '%wx%h' "$work/reference.png" 2>/dev/null)" == "200x320" ]] ||
        fail "the reference picture is not 200 by 320"
    corner=$(convert "$work/reference.png" -format '%[hex:p{0,0}]' info:)
fi

started=$(now_ms)
"$app" >"$work/app.log" 2>&1 &
app_pid=$!

# Polled every 20 ms rather than with --sync, which looks only twice a second, so that the
# times below mean something.
window=""
deadline=$(($(now_ms) + 30000))
while [[ -z "$window" ]] && (($(now_ms) < deadline)); do
    kill -0 "$app_pid" 2>/dev/null || fail "vemblo ended before showing its window"
    window=$(xdotool search --onlyvisible --name ' - Vemblo$' 2>/dev/null | head -n 1)
    [[ -n "$window" ]] || sleep 0.02
done
[[ -n "$window" ]] || fail "no window titled '... - Vemblo' appeared"
mapped=$(now_ms)
echo "window mapped after $((mapped - started)) ms"

# Where the picture starts in a screenshot of the window: the first pixel, top to bottom and
# left to right, of the reference's top-left colour.
find_picture() {
    local shot=$1 height at
    height=$(identify -format '%h' "$shot")
    at=$(convert "$shot" -crop "1x${height}+0+0" +repage -depth 8 txt:- |
        grep -m 1 -i "#${corner}" | cut -d: -f1)
    if [[ -z "$at" ]]; then
        at=$(convert "$shot" -depth 8 txt:- | grep -m 1 -i "#${corner}" | cut -d: -f1)
    fi
    echo "$at"
}

shot="$work/window.png"
if ((compare_picture)); then
    matched=""
    missed=$mapped
    deadline=$(($(now_ms) + 60000))
    while (($(now_ms) < deadline)); do
        kill -0 "$app_pid" 2>/dev/null || fail "vemblo ended before showing its picture"
        taken=$(now_ms)
        if import -window "$window" "$shot" 2>/dev/null; then
            at=$(find_picture "$shot")
            if [[ -n "$at" ]]; then
                convert "$shot" -crop "200x320+${at%,*}+${at#*,}" +repage "$work/picture.png"
                differing=$(compare -metric AE "$work/picture.png" "$work/reference.png" null: 2>&1)
                if [[ "$differing" == "0" ]]; then
                    matched=$taken
                    break
                fi
            fi
        fi
        missed=$taken
        sleep 0.02
    done
    [[ -n "$matched" ]] ||
        fail "the window's picture differs from the reference in ${differing:-every} pixel(s)"
    echo "picture at ${at} in the window equals the reference (AE 0)"
    echo "first picture on screen between $((missed - started)) and $((matched - started)) ms" \
        "after launch"
else
    sleep 1
    import -window "$window" "$shot" || fail "cannot take a screenshot of the window"
fi

# The About button: its image is the only one with this blue, above the picture.
at=${at:-}
picture_top=${at#*,}
picture_top=${picture_top:-$(identify -format '%h' "$shot")}
about=$(convert "$shot" -crop "x${picture_top}+0+0" +repage -depth 8 txt:- |
    grep -m 1 -i '#1D4ED8' | cut -d: -f1)
[[ -n "$about" ]] || fail "no About button in the toolbar"
xdotool mousemove --window "$window" $((${about%,*} + 2)) $((${about#*,} + 4)) click 1

dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^About Vemblo$' 2>/dev/null | head -n 1)
[[ -n "$dialog" ]] || fail "the about box did not open"
echo "about box opened"
# A key can reach a window that has just been mapped before it takes input, so each key is
# pressed again, as a user would, when nothing happened after a while: presses KEY on WINDOW
# up to three times, waiting TENTHS tenths of a second after each, until the command after
# them fails.
press_until_not() {
    local window=$1 key=$2 tenths=$3 press
    shift 3
    for press in 1 2 3; do
        xdotool windowfocus --sync "$window" 2>/dev/null
        xdotool key "$key"
        for _ in $(seq "$tenths"); do
            "$@" || return 0
            sleep 0.1
        done
        "$@" || return 0
        echo "still waiting after $key number $press"
    done
}
app_running() {
    kill -0 "$app_pid" 2>/dev/null
}
dialog_open() {
    xdotool search --onlyvisible --name '^About Vemblo$' >/dev/null 2>&1
}
press_until_not "$dialog" Escape 50 dialog_open
! dialog_open || fail "the about box did not close"
echo "about box closed"

press_until_not "$window" ctrl+q 100 app_running
kill -0 "$app_pid" 2>/dev/null && fail "vemblo did not end after Ctrl+Q"
wait "$app_pid"
status=$?
app_pid=""
((status == 0)) || fail "vemblo ended with exit code $status"
echo "Ctrl+Q ended vemblo with exit code 0"

if ((!compare_picture)); then
    exit "$skip"
fi

# A scene file named on the command line: the window shows the headless renderer's picture of
# it, and Ctrl+Q ends the program.
cat >"$work/scene.vsc" <<'SCENE'
picture { width 240  height 180  background 30 60 90 }
light   { position -65 50 100  colour 255 255 255 }
sphere  { centre 0 0 0  radius 40  colour 220 100 100
          ambient 0.3  diffuse 0.7  diffuse_exponent 2  specular 0.9  specular_exponent 50
          reflectance 0.065 }
plane   { equation 0 1 0 -40  tiles  colour 150 175 150
          ambient 0.3  diffuse 0.7  diffuse_exponent 20  specular 0.9  specular_exponent 100
          reflectance 0.65 }
SCENE
(cd "$work" && "${reference[@]}" "$work/scene-reference.png" "$work/scene.vsc") \
    >"$work/reference.log" 2>&1 ||
    fail "the reference renderer failed on the scene: $(cat "$work/reference.log")"
corner=$(convert "$work/scene-reference.png" -format '%[hex:p{0,0}]' info:)

"$app" "$work/scene.vsc" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
deadline=$(($(now_ms) + 30000))
while [[ -z "$window" ]] && (($(now_ms) < deadline)); do
    kill -0 "$app_pid" 2>/dev/null || fail "vemblo ended before showing the scene's window"
    window=$(xdotool search --onlyvisible --name '^scene\.vsc - Vemblo$' 2>/dev/null | head -n 1)
    [[ -n "$window" ]] || sleep 0.02
done
[[ -n "$window" ]] || fail "no window titled 'scene.vsc - Vemblo' appeared"
matched=""
deadline=$(($(now_ms) + 60000))
while [[ -z "$matched" ]] && (($(now_ms) < deadline)); do
    kill -0 "$app_pid" 2>/dev/null || fail "vemblo ended before showing the scene"
    if import -window "$window" "$shot" 2>/dev/null; then
        at=$(find_picture "$shot")
        if [[ -n "$at" ]]; then
            convert "$shot" -crop "240x180+${at%,*}+${at#*,}" +repage "$work/picture.png"
            differing=$(compare -metric AE "$work/picture.png" "$work/scene-reference.png" null: 2>&1)
            [[ "$differing" == "0" ]] && matched=1
        fi
    fi
    [[ -n "$matched" ]] || sleep 0.05
done
[[ -n "$matched" ]] ||
    fail "the scene's picture differs from the reference in ${differing:-every} pixel(s)"
echo "scene file from the command line: its picture at ${at} equals the reference (AE 0)"
press_until_not "$window" ctrl+q 100 app_running
kill -0 "$app_pid" 2>/dev/null && fail "vemblo did not end after Ctrl+Q on the scene"
wait "$app_pid"
status=$?
app_pid=""
((status == 0)) || fail "vemblo ended with exit code $status after showing the scene"

# A scene file that does not read: the reader's message in a message box and on standard
# error, and exit code 1 once the box is answered.
printf 'light { position 0 0 0  colour 255 255 255 }\nsphere { radiuss 3 }\n' >"$work/bad.vsc"
"$app" "$work/bad.vsc" >"$work/app.log" 2>"$work/bad.err" &
app_pid=$!
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vemblo$' 2>/dev/null | head -n 1)
[[ -n "$box" ]] || fail "no message box about the bad scene file appeared"
press_until_not "$box" Return 50 app_running
kill -0 "$app_pid" 2>/dev/null && fail "vemblo did not end after the bad scene's message"
wait "$app_pid"
status=$?
app_pid=""
((status == 1)) || fail "vemblo ended with exit code $status on a bad scene file, not 1"
grep -q "^$work/bad.vsc:2:10: " "$work/bad.err" ||
    fail "standard error does not give the reader's message: $(cat "$work/bad.err")"
echo "bad scene file: $(head -n 1 "$work/bad.err"); exit code 1"

# The preview at sizes past the screen. A live edit that makes the picture larger than the
# screen: the window grows no further than the screen, and the whole picture shows, fitted, on
# the surround's grey.
surround="3A3D41"
screen_w=1024
screen_h=768
window_on_screen() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    ((X >= 0 && Y >= 0 && X + WIDTH <= screen_w && Y + HEIGHT <= screen_h))
}
# The first and last x of row Y of SHOT that are not the surround: the picture's extent.
picture_columns() {
    convert "$1" -crop "x1+0+$2" +repage -depth 8 txt:- | grep -v '^#' | grep -vi "#${surround}" |
        sed -n '1p;$p' | cut -d, -f1 | tr '\n' ' '
}
# The first and last y of column 2 of SHOT that are the surround: the view's extent.
view_rows() {
    convert "$1" -crop "1x+2+0" +repage -depth 8 txt:- | grep -i "#${surround}" |
        sed -n '1p;$p' | cut -d: -f1 | cut -d, -f2 | tr '\n' ' '
}
launch() {
    "$app" "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=""
    deadline=$(($(now_ms) + 30000))
    while [[ -z "$window" ]] && (($(now_ms) < deadline)); do
        kill -0 "$app_pid" 2>/dev/null || fail "vemblo ended before showing its window"
        window=$(xdotool search --onlyvisible --name ' - Vemblo$' 2>/dev/null | head -n 1)
        [[ -n "$window" ]] || sleep 0.05
    done
    [[ -n "$window" ]] || fail "no window appeared for $*"
}
quit_app() {
    press_until_not "$window" ctrl+q 100 app_running
    kill -0 "$app_pid" 2>/dev/null && fail "vemblo did not end after Ctrl+Q"
    wait "$app_pid"
    app_pid=""
}

cp "$work/scene.vsc" "$work/live.vsc"
launch "$work/live.vsc"
sleep 1
sed 's/width 240  height 180/width 1600  height 2400/' "$work/scene.vsc" >"$work/large.vsc"
(cd "$work" && "${reference[@]}" "$work/large-reference.png" "$work/large.vsc") \
    >"$work/reference.log" 2>&1 || fail "the reference renderer failed on the large scene"
cp "$work/large.vsc" "$work/live.vsc.new" && mv "$work/live.vsc.new" "$work/live.vsc"
fitted=""
deadline=$(($(now_ms) + 60000))
while [[ -z "$fitted" ]] && (($(now_ms) < deadline)); do
    sleep 0.2
    import -window "$window" "$shot" 2>/dev/null || continue
    window_on_screen "$window" || continue
    read -r top bottom <<<"$(view_rows "$shot")"
    [[ -n "${top:-}" && -n "${bottom:-}" ]] || continue
    read -r left right <<<"$(picture_columns "$shot" $(((top + bottom) / 2)))"
    [[ -n "${left:-}" && -n "${right:-}" ]] || continue
    shown_w=$((right - left + 1))
    shown_h=$((bottom - top + 1))
    # Fitted to the view's height, the width follows the picture's proportions.
    expected_w=$(((shown_h * 1600 + 1200) / 2400))
    ((shown_w >= expected_w - 1 && shown_w <= expected_w + 1)) || continue
    convert "$shot" -crop "${shown_w}x${shown_h}+${left}+${top}" +repage "$work/fitted.png"
    convert "$work/large-reference.png" -resize "${shown_w}x${shown_h}!" "$work/fitted-reference.png"
    error=$(compare -metric RMSE "$work/fitted.png" "$work/fitted-reference.png" null: 2>&1 |
        sed 's/.*(\(.*\))/\1/')
    awk -v e="$error" 'BEGIN { exit !(e < 0.08) }' && fitted=1
done
[[ -n "$fitted" ]] || fail "the enlarged picture is not shown whole on the screen (last: ${shown_w:-?}x${shown_h:-?}, error ${error:-?})"
echo "live enlargement to 1600x2400: the window stays on the ${screen_w}x${screen_h} screen" \
    "and shows the whole picture at ${shown_w}x${shown_h} (RMSE ${error} against the reference)"

# A bad edit: the panel under the picture, with the reader's message, the line and a caret.
sed 's/radius 40/radiuss 40/' "$work/large.vsc" >"$work/live.vsc.new" &&
    mv "$work/live.vsc.new" "$work/live.vsc"
panel=""
deadline=$(($(now_ms) + 10000))
while [[ -z "$panel" ]] && (($(now_ms) < deadline)); do
    sleep 0.2
    import -window "$window" "$shot" 2>/dev/null || continue
    rows=$(convert "$shot" -crop "1x+8+0" +repage -depth 8 txt:- | grep -i '#FDECEA' | cut -d: -f1 |
        cut -d, -f2)
    [[ -n "$rows" ]] || continue
    first=$(head -n 1 <<<"$rows")
    last=$(tail -n 1 <<<"$rows")
    # Rows of the panel with ink in them, grouped into lines of text.
    lines=$(convert "$shot" -crop "x$((last - first + 1))+0+${first}" +repage -colorspace gray \
        -threshold 50% -negate -scale "1x$((last - first + 1))!" -depth 8 txt:- | grep -v '^#' |
        awk -F'[(,)]' '{ ink = $4 > 0; if (ink && !before) n++; before = ink } END { print n + 0 }')
    ((lines >= 3)) && panel=1
done
[[ -n "$panel" ]] || fail "no panel with the reader's message, the line and a caret after a bad edit"
echo "bad edit: a panel of ${lines} lines of text under the picture"
quit_app

# A geometry kept on a larger screen that is no longer there: the window opens on this one.
Xvfb -displayfd 4 -screen 0 3000x2000x24 -nolisten tcp 4>"$work/display-large" 2>>"$work/xvfb.log" &
large_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display-large" ]] && break
    sleep 0.1
done
[[ -s "$work/display-large" ]] || fail "the second Xvfb gave no display"
small_display=$DISPLAY
export DISPLAY=":$(head -n 1 "$work/display-large")"
kept_before=$(grep '^geometry=' "$work/config/vemblo/Vemblo.conf" 2>/dev/null)
launch "$work/scene.vsc"
sleep 0.5
xdotool windowmove --sync "$window" 2400 1500 2>/dev/null || xdotool windowmove "$window" 2400 1500
sleep 0.5
quit_app
kill "$large_pid" 2>/dev/null
wait "$large_pid" 2>/dev/null
export DISPLAY=$small_display
kept_after=$(grep '^geometry=' "$work/config/vemblo/Vemblo.conf" 2>/dev/null)
[[ -n "$kept_after" && "$kept_after" != "$kept_before" ]] ||
    fail "the geometry on the larger screen was not kept in $work/config/vemblo/Vemblo.conf"
launch "$work/scene.vsc"
sleep 0.5
window_on_screen "$window" ||
    fail "the window opened off the screen: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
echo "geometry kept at 2400,1500 on a 3000x2000 screen: opened on the ${screen_w}x${screen_h} one at" \
    "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([^ ]*\).*/\1/p')"
quit_app

echo "1 passed, 0 failed"
