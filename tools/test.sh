#!/usr/bin/env bash
# Builds and runs every test: the Linux build (core, controller, Qt window on a private Xorg),
# the Wayland tests (a test compositor and a headless sway), the colour-profile tests (a real
# Mutter with colord), the Windows build under Wine, and a bounded fuzzing run of the ramp file
# parser.
# Works on Debian 12 as root or through sudo; installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
run_phase() {
  local name=$1
  shift
  echo "=== ${name} ==="
  if "$@"; then
    echo "=== ${name}: passed ==="
  else
    echo "=== ${name}: FAILED ===" >&2
    status=1
  fi
}

run_phase "Source formatting" bash tools/check-format.sh
run_phase "Linux build and tests" bash tools/test-linux.sh
run_phase "Wayland tests" bash tools/test-wayland.sh
run_phase "GNOME and KDE colour profiles" bash tools/test-colour-desktops.sh
run_phase "Windows build and tests" bash tools/test-windows.sh
run_phase "Fuzzing the ramp file parser" bash tools/test-fuzz.sh
run_phase "Packages: reproducible, installable, starting" bash tools/test-packages.sh

if [ "$status" -ne 0 ]; then
  echo "Some test phases failed." >&2
fi
exit "$status"
