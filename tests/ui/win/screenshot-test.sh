#!/usr/bin/env bash
# Takes one screenshot of the real window under Wine and checks it against the layout.
#
#   screenshot-test.sh OUT_DIR IMAGES_DIR -- EMULATOR... HELPER.exe
#
# The helper (ScreenshotWindow.cpp) shows the window and lists what the picture must show; the
# screenshot is taken here, from outside Wine, with ImageMagick's import, and kept in OUT_DIR.
set -euo pipefail

out=$1
images=$2
[ "$3" = -- ] || { echo "usage: $0 OUT_DIR IMAGES_DIR -- EMULATOR... HELPER.exe" >&2; exit 2; }
shift 3
[ -n "${DISPLAY:-}" ] || { echo "screenshot-test: no DISPLAY; run under tools/with-xorg.sh" >&2; exit 1; }
for tool in import convert compare; do
  command -v "$tool" >/dev/null || { echo "screenshot-test: $tool missing (imagemagick)" >&2; exit 1; }
done

mkdir -p "$out"
checks=$out/screenshot-checks.txt
done_file=$out/screenshot-done
shot=$out/screenshot.png
rm -f "$checks" "$done_file" "$shot" "$out/window.png"

"$@" "$checks" "$done_file" &
helper=$!
finish() {
  touch "$done_file"
  wait "$helper" 2>/dev/null || true
}
trap finish EXIT

for _ in $(seq 600); do
  grep -qx ready "$checks" 2>/dev/null && break
  kill -0 "$helper" 2>/dev/null || { echo "screenshot-test: the helper ended early" >&2; exit 1; }
  sleep 0.1
done
grep -qx ready "$checks" || { echo "screenshot-test: the window did not come up" >&2; exit 1; }
import -window root "$shot"

failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}
ref=$out/header-picture-on-white.png
convert "$images/header_picture.xpm" -background white -flatten "$ref"

while read -r kind name a b c d e f; do
  case $kind in
  pixel)
    got=$(convert "$shot" -format "%[hex:p{$a,$b}]" info:)
    got=${got:0:6}
    [ "$got" = "$c" ] || fail "$name: pixel ($a,$b) is #$got, expected #$c"
    ;;
  ink)
    count=$(convert "$shot" -crop "${c}x${d}+${a}+${b}" +repage -fuzz 20% \
      -fill black +opaque "#$e" -fill white -opaque "#$e" -format "%[fx:round(mean*w*h)]" info:)
    [ "$count" -ge "$f" ] || fail "$name: $count pixels of #$e in ${c}x${d}+${a}+${b}, expected $f or more"
    ;;
  varied)
    colours=$(convert "$shot" -crop "${c}x${d}+${a}+${b}" +repage -format "%k" info:)
    [ "$colours" -gt 1 ] || fail "$name: ${c}x${d}+${a}+${b} is one flat colour"
    ;;
  picture)
    convert "$shot" -crop "${c}x${d}+${a}+${b}" +repage "$out/picture-shown.png"
    differ=$(compare -metric AE "$out/picture-shown.png" "$ref" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "$name: $differ pixels differ from the header picture"
    ;;
  ready) ;;
  *) fail "unknown check '$kind'" ;;
  esac
done <"$checks"

# The window with a margin, for a look at it.
convert "$shot" -crop 340x300+20+10 +repage "$out/window.png"
echo "screenshot: $shot (window: $out/window.png)"
if [ "$failures" -gt 0 ]; then
  echo "screenshot-test: $failures checks failed" >&2
  exit 1
fi
echo "screenshot-test: all checks passed"
