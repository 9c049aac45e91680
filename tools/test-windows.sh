#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64 (preset "windows") and runs every
# test of that build under Wine, on a private Xorg server with a fresh Wine prefix: first with one
# monitor, then the tests labelled two-monitors on a server with both dummy monitors switched on.
# Works on Debian 12 as root or through sudo; installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
source tools/lib/wine-test-prefix.sh

if [ "${1:-}" != --inside-display ]; then
  # imagemagick takes and checks the window's screenshot; the WenQuanYi font draws the Chinese
  # texts where the table's fonts (SimSun, YouYuan) are not installed.
  dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
    imagemagick fonts-wqy-zenhei
  cmake --preset windows
  cmake --build --preset windows
  exec bash tools/with-xorg.sh -- bash "$0" --inside-display
fi

prefix=$PWD/build/windows/wineprefix
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64
export WINEDLLOVERRIDES="mscoree,mshtml="
# Without address space randomisation, as tools/wine-run.sh explains: a start can fail otherwise.
wine() { setarch -R wine "$@"; }

# One server, Wine's background services and one desktop for the whole pass, started with no
# terminal or pipe of ctest's open, so that no test's output stays open through them; stopped on
# every way out, failures before ctest included.
# Wine closes its desktop, and explorer /desktop with it, a second after the last program on it
# has ended, and the next program to open a window starts a new explorer. Between two window tests
# that happened every time: ctest waited out that second and started the next test just as the
# old desktop was going away. A program that stays on the desktop for the whole pass (cmd, waiting
# for a line on its standard input) keeps the desktop and its explorer from first test to last.
start_wine_session() {
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  coproc DESKTOP_HOLDER { wine cmd /c "echo holding the desktop& set /p _=" 2>/dev/null; }
  local line=""
  read -r -t 60 -u "${DESKTOP_HOLDER[0]}" line || true
  if [ "${line%$'\r'}" != "holding the desktop" ]; then
    echo "test-windows: the program holding Wine's desktop did not start" >&2
    exit 1
  fi
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# The second pass reuses the prefix made by the first; a fresh server finds the two monitors.
if [ "${2:-}" = --two-monitors ]; then
  start_wine_session
  ctest --preset windows --no-tests=error -L two-monitors
  exit
fi

started=$SECONDS
dca_make_wine_test_prefix "$prefix"
echo "Wine prefix ready in $((SECONDS - started))s"

start_wine_session
status=0
ctest --preset windows -LE two-monitors || status=$?
wineserver -k 2>/dev/null || true
wineserver -w
echo "--- Windows tests with two monitors ---"
bash tools/with-xorg.sh --second-monitor -- bash "$0" --inside-display --two-monitors || status=1
exit "$status"

