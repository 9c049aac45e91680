#!/usr/bin/env bash
# The command line's --apply-ramp as a whole process beside ArgyllCMS's dispwin (the same ramp as
# a .cal file), xrandr --gamma and gammastep's one-shot mode on one private Xorg server (dummy
# driver), in one run. Builds the linux-bench preset (release, as installed).
#   bash bench/linux/command-line.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}" argyll gammastep \
  x11-xserver-utils

cmake --preset linux-bench
cmake --build --preset linux-bench --target display-colour-adjuster dca_bench_command_line
build=build/linux-bench
program=$build/programs/linux/display-colour-adjuster
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The ramp to apply is the display's own, saved by the program.
bash tools/with-xorg.sh -- bash -c '
  "$1" --save-ramp "$2/ramp.ms" &&
  "$3" "$1" "$2/ramp.ms" "$4"' _ "$program" "$work" \
  "$build/bench/linux/dca_bench_command_line" "${1:-200}"
