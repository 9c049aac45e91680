#!/usr/bin/env bash
# Draws the pictures of the window that the README and the AppStream metainfo show, from the
# real programs on a private Xorg server, each cut to the window alone:
#   packaging/screenshots/window-linux.png    the Qt window's client area (no window manager
#                                             runs on the server, so it has no frame)
#   packaging/screenshots/window-windows.png  the Win32 window under Wine, with the frame Wine
#                                             draws, from the window shown by the screenshot
#                                             test (tests/ui/win/screenshot-test.sh)
# Only this script writes them; tests/packaging/check_window_picture.sh checks that they are
# current.
#
#   tools/window-picture.sh                builds the linux-release and windows presets and
#                                          refreshes both pictures
#   tools/window-picture.sh --linux OUT.png PROGRAM
#   tools/window-picture.sh --windows OUT.png -- EMULATOR... HELPER.exe
#                                          one picture, on the server in DISPLAY (paths from
#                                          the current folder)
#
# The programs run with an empty home folder, the Linux one in an environment of its own, so
# that a user's font, Qt or desktop settings do not show.
# Works on Debian 12 as root or through sudo; installs what it needs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# The Linux window's temporary folder, which goes also when the picture fails.
linux_work=""

fail() {
  echo "window-picture: $*" >&2
  [ -z "$linux_work" ] || rm -rf "$linux_work"
  exit 1
}

# A PNG whose bytes depend only on its pixels: no time stamps, no colour profile.
write_png() {
  convert "$1" -strip -define png:exclude-chunks=date,time "$2"
}

# Without a Chinese font every label would be boxes.
check_chinese_font() {
  HOME=$1 XDG_CONFIG_HOME=$1/.config fc-list :lang=zh-cn family | grep -q . ||
    fail "fontconfig finds no font with Chinese characters (install fonts-wqy-zenhei)"
}

need_display() {
  [ -n "${DISPLAY:-}" ] || fail "no DISPLAY; run under tools/with-xorg.sh"
  for tool in import convert compare xwininfo fc-list; do
    command -v "$tool" >/dev/null || fail "$tool missing (imagemagick, x11-utils, fontconfig)"
  done
}

# The top-level window titled $1, once it is viewable, or nothing.
window_titled() {
  local id
  id=$(xwininfo -root -children |
    awk -v name="\"$1\":" 'index($0, name) { print $1; exit }')
  [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
}

render_linux() {
  local out=$1 program=$2 work title pid id status
  need_display
  /usr/bin/python3 -c 'import Xlib' 2>/dev/null || fail "python3-xlib missing"
  [ -x "$program" ] || fail "$program is not a program"
  program=$(realpath "$program")
  title=$(sed -n 's/^#define DCA_WINDOW_TITLE "\([^"]*\)".*/\1/p' "$repo/app/WindowTitle.h")
  [ -n "$title" ] || fail "no window title in app/WindowTitle.h"
  work=$(mktemp -d "${TMPDIR:-/tmp}/window-picture.XXXXXX")
  linux_work=$work
  mkdir -m 0700 "$work/home" "$work/run"
  check_chinese_font "$work/home"
  # Only what the program needs, and the sanitizers' settings of a test build.
  local environment=(PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
    DISPLAY="$DISPLAY" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb)
  local name
  for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -z "${!name:-}" ] || environment+=("$name=${!name}")
  done
  (cd / && exec env -i "${environment[@]}" "$program") &
  pid=$!
  id=""
  for _ in $(seq 300); do
    id=$(window_titled "$title") && break
    kill -0 "$pid" 2>/dev/null || fail "$program ended before its window appeared"
    sleep 0.1
  done
  if [ -z "$id" ]; then
    kill "$pid" 2>/dev/null || true
    fail "no window titled $title appeared"
  fi
  # The window is drawn once two grabs a moment apart agree.
  local previous=$work/previous.png current=$work/current.png same=""
  import -window "$id" "$previous"
  for _ in $(seq 50); do
    sleep 0.2
    import -window "$id" "$current"
    if [ "$(compare -metric AE "$previous" "$current" null: 2>&1)" = 0 ]; then
      same=yes
      break
    fi
    mv "$current" "$previous"
  done
  if [ -z "$same" ]; then
    kill "$pid" 2>/dev/null || true
    fail "the window kept changing for 10 s"
  fi
  # Closed the way a window manager closes it.
  /usr/bin/python3 "$repo/tests/packaging/close_window.py" "$title" 10 >/dev/null ||
    { kill "$pid" 2>/dev/null || true; fail "could not close the window"; }
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$program closed with status $status"
  write_png "$current" "$out"
  rm -rf "$work"
  linux_work=""
  echo "window-picture: $out ($(identify -format '%wx%h' "$out"), window $id)"
}

render_windows() {
  local out=$1 work
  shift
  [ "${1:-}" = -- ] || fail "usage: window-picture.sh --windows OUT.png -- EMULATOR... HELPER.exe"
  shift
  need_display
  work=$(mktemp -d "${TMPDIR:-/tmp}/window-picture.XXXXXX")
  mkdir -m 0700 "$work/home"
  check_chinese_font "$work/home"
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
    bash "$repo/tests/ui/win/screenshot-test.sh" "$work" "$repo/app/images" -- "$@" >&2 ||
    fail "the screenshot test failed; its pictures are in $work"
  # The helper puts the window's client area at 40,40 of a black screen; the window with its
  # frame is all that is not black.
  local geometry width height left top
  geometry=$(convert "$work/screenshot.png" -trim -format '%w %h %X %Y' info:)
  read -r width height left top <<<"${geometry//+/}"
  [ "$left" -le 40 ] && [ "$top" -le 40 ] && [ $((left + width)) -gt 40 ] &&
    [ $((top + height)) -gt 40 ] ||
    fail "the window found (${width}x${height} at $left,$top) does not hold the client area at 40,40"
  convert "$work/screenshot.png" -crop "${width}x${height}+${left}+${top}" +repage "$work/window.png"
  write_png "$work/window.png" "$out"
  rm -rf "$work"
  echo "window-picture: $out (${width}x${height})"
}

case ${1:-} in
--linux)
  [ $# -eq 3 ] || fail "usage: window-picture.sh --linux OUT.png PROGRAM"
  render_linux "$2" "$3"
  exit
  ;;
--windows)
  [ $# -ge 4 ] || fail "usage: window-picture.sh --windows OUT.png -- EMULATOR... HELPER.exe"
  shift
  render_windows "$@"
  exit
  ;;
--inside-display)
  cd "$repo"
  pictures=$repo/packaging/screenshots
  mkdir -p "$pictures"
  render_linux "$pictures/window-linux.png" build/linux-release/programs/linux/display-colour-adjuster
  source tools/lib/wine-test-prefix.sh
  dca_make_wine_test_prefix "$repo/build/windows/picture-wineprefix" >/dev/null
  status=0
  render_windows "$pictures/window-windows.png" -- bash tools/wine-run.sh \
    build/windows/tests/ui/win/dca_window_for_screenshot.exe || status=$?
  wineserver -k 2>/dev/null || true
  exit "$status"
  ;;
'') cd "$repo" ;;
*) fail "unknown option $1 (usage: window-picture.sh [--linux OUT.png PROGRAM | --windows OUT.png -- EMULATOR... HELPER.exe])" ;;
esac

source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}" g++-mingw-w64-x86-64 \
  binutils-mingw-w64-x86-64 imagemagick x11-utils fontconfig python3-xlib
cmake --preset linux-release
cmake --build --preset linux-release
cmake --preset windows
cmake --build --preset windows --target dca_window_for_screenshot
bash tools/with-xorg.sh -- bash "$0" --inside-display
git status --short -- packaging/screenshots
