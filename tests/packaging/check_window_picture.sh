#!/usr/bin/env bash
# Checks that a committed picture of the window is what tools/window-picture.sh makes of the
# window today, in substance:
#
#   check_window_picture.sh PICTURE.png WORK_DIR --layout LAYOUT_CMD... --render MODE ARGS...
#
# LAYOUT_CMD (WindowPictureLayout.cpp) gives the client area's size and the boxes that show text;
# `tools/window-picture.sh MODE WORK_DIR/fresh.png ARGS...` draws the window afresh on DISPLAY.
# - The picture is the client area at 96 DPI, or that area in a frame as wide on the left, right
#   and bottom (and at least as deep on top, where the caption is), the size of the fresh one.
# - Outside the boxes with text and the caption, where no font shows, it is the fresh picture:
#   at most 0.1 % of its pixels differ by more than 3 %. This is where a moved or resized
#   control, another colour, image or slider position shows.
# - Inside them it shows text much like the fresh one: in the colour the table gives, and,
#   blurred, differing by at most 0.2 (root mean square, 0..1, over all boxes). The same font
#   drawn without antialiasing and with full hinting gives 0.15, the text a pixel to the side
#   0.06, Chinese characters drawn as boxes 0.24.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ $# -ge 5 ] && [ "$3" = --layout ] ||
  fail "usage: $0 PICTURE.png WORK_DIR --layout LAYOUT_CMD... --render MODE ARGS..."
picture=$1
work=$2
shift 3
layout_cmd=()
while [ $# -gt 0 ] && [ "$1" != --render ]; do
  layout_cmd+=("$1")
  shift
done
[ $# -ge 2 ] || fail "no --render MODE ARGS..."
shift
mode=$1
shift

repo=$(cd "$(dirname "$0")/../.." && pwd)
for tool in convert compare identify; do
  command -v "$tool" >/dev/null || fail "$tool missing (imagemagick)"
done
[ -f "$picture" ] || fail "no picture $picture; tools/window-picture.sh makes it"
mkdir -p "$work"
rm -f "$work"/*.png "$work/layout.txt"

# The Windows helper writes CR LF.
"${layout_cmd[@]}" | tr -d '\r' >"$work/layout.txt" || fail "${layout_cmd[*]} failed"
read -r _ client_width client_height < <(grep '^window ' "$work/layout.txt") ||
  fail "the layout gives no window size"
fresh=$work/fresh.png
bash "$repo/tools/window-picture.sh" "$mode" "$fresh" "$@" || fail "the window could not be drawn"

read -r width height < <(identify -format '%w %h\n' "$picture")
read -r fresh_width fresh_height < <(identify -format '%w %h\n' "$fresh")
echo "picture ${width}x${height}, drawn now ${fresh_width}x${fresh_height}," \
  "client area ${client_width}x${client_height}"
[ "$width" = "$fresh_width" ] && [ "$height" = "$fresh_height" ] ||
  fail "$picture is ${width}x${height}, the window drawn now ${fresh_width}x${fresh_height}"

# Where the client area lies in the picture: a frame has the same width left, right and below.
boxes=()
if [ "$width" = "$client_width" ] && [ "$height" = "$client_height" ]; then
  left=0
  top=0
else
  border=$(((width - client_width) / 2))
  left=$border
  top=$((height - client_height - border))
  [ "$width" -gt "$client_width" ] && [ $((width - client_width)) -eq $((2 * border)) ] &&
    [ "$top" -ge "$border" ] ||
    fail "a ${width}x${height} picture is not the ${client_width}x${client_height} client area in a frame"
  boxes+=("caption 0 0 $width $top")
fi
while read -r kind name x y w h colour; do
  [ "$kind" = text ] && boxes+=("$name $((left + x)) $((top + y)) $w $h ${colour:--}")
done <"$work/layout.txt"
[ "${#boxes[@]}" -ge 3 ] || fail "the layout gives only ${#boxes[@]} boxes with text"

colours=$(identify -format '%k' "$picture")
[ "$colours" -ge 16 ] || fail "$picture has $colours colours: it is blank"

# Outside the text, with the boxes one pixel larger for the edges of the letters.
draw=""
for box in "${boxes[@]}"; do
  read -r _ x y w h _ <<<"$box"
  draw+="rectangle $((x - 1)),$((y - 1)) $((x + w)),$((y + h)) "
done
convert "$picture" -fill magenta -draw "$draw" "$work/picture-without-text.png"
convert "$fresh" -fill magenta -draw "$draw" "$work/fresh-without-text.png"
differing=$(compare -fuzz 3% -metric AE "$work/picture-without-text.png" \
  "$work/fresh-without-text.png" "$work/difference-without-text.png" 2>&1 || true)
limit=$((width * height / 1000))
echo "outside the text: $differing pixels differ (at most $limit)"
[[ "$differing" =~ ^[0-9]+$ ]] || fail "compare: $differing"
[ "$differing" -le "$limit" ] ||
  fail "$differing pixels outside the text differ from the window drawn now" \
    "($work/difference-without-text.png); run tools/window-picture.sh"

# Pixels of about colour $3 in box $2 of picture $1.
ink() {
  read -r _ x y w h _ <<<"$2"
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 20% -fill black +opaque "#$3" \
    -fill white -opaque "#$3" -format "%[fx:round(mean*w*h)]" info:
}

# The text, blurred, box by box; the boxes' errors summed by area. Where the table gives the
# text's colour, the text has that colour.
sum=0
area=0
for box in "${boxes[@]}"; do
  read -r name x y w h colour <<<"$box"
  if [ "$colour" != - ]; then
    fresh_ink=$(ink "$fresh" "$box" "$colour")
    picture_ink=$(ink "$picture" "$box" "$colour")
    echo "text $name: $picture_ink pixels of #$colour, $fresh_ink drawn now"
    [ "$fresh_ink" -ge 15 ] || fail "the window drawn now shows $name in no #$colour"
    [ "$picture_ink" -ge 15 ] || fail "$picture shows $name in no #$colour; run tools/window-picture.sh"
  fi
  convert "$picture" -crop "${w}x${h}+${x}+${y}" +repage -blur 0x1.5 "$work/picture-$name.png"
  convert "$fresh" -crop "${w}x${h}+${x}+${y}" +repage -blur 0x1.5 "$work/fresh-$name.png"
  [ "$(identify -format '%k' "$work/picture-$name.png")" -gt 1 ] || fail "$name shows no text"
  error=$(compare -metric RMSE "$work/picture-$name.png" "$work/fresh-$name.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\))$/\1/p' || true)
  [ -n "$error" ] || fail "compare gave no error for $name"
  echo "text $name: $error"
  read -r sum area < <(awk -v s="$sum" -v a="$area" -v e="$error" -v n=$((w * h)) \
    'BEGIN { print s + e * e * n, a + n }')
done
text_error=$(awk -v s="$sum" -v a="$area" 'BEGIN { printf "%.3f", sqrt(s / a) }')
echo "inside the text: $text_error (at most 0.2)"
awk -v e="$text_error" 'BEGIN { exit !(e <= 0.2) }' ||
  fail "the text differs by $text_error from the window drawn now ($work); run tools/window-picture.sh"
echo "$picture is the window as drawn now"
