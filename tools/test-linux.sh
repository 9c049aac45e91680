#!/usr/bin/env bash
# Linux build with ASan+UBSan and every Linux test on private Xorg servers (dummy driver): first
# with one monitor, then the tests labelled two-monitors with a second monitor switched on, then
# those labelled three-monitors with three. The tests labelled wayland and sway need compositors
# and run in tools/test-wayland.sh, those labelled gnome and kde in tools/test-colour-desktops.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/linux-test-build.sh
dca_build_linux_tests

jobs=$(nproc 2>/dev/null || echo 2)
status=0
echo "--- tests with one monitor ---"
bash tools/with-xorg.sh -- ctest --preset linux-test --no-tests=error -j "$jobs" \
  -LE 'two-monitors|three-monitors|wayland|sway|gnome|kde' || status=1
echo "--- tests with two monitors ---"
bash tools/with-xorg.sh --second-monitor -- \
  ctest --preset linux-test --no-tests=error -j "$jobs" -L two-monitors || status=1
echo "--- tests with three monitors ---"
bash tools/with-xorg.sh --monitors 3 -- \
  ctest --preset linux-test --no-tests=error -j "$jobs" -L three-monitors || status=1
exit "$status"
