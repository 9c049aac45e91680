#!/usr/bin/env bash
# The Wayland tests on the Linux test build: the test compositor and the program against it (its
# window on a private Xorg server, its gamma through WAYLAND_DISPLAY), then the program under a
# real headless sway and its Xwayland.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/linux-test-build.sh
dca_build_linux_tests

jobs=$(nproc 2>/dev/null || echo 2)
status=0
echo "--- against the test compositor ---"
bash tools/with-xorg.sh -- ctest --preset linux-test --no-tests=error -j "$jobs" -L "^wayland$" ||
  status=1
echo "--- under a headless sway ---"
bash tools/with-sway.sh -- ctest --preset linux-test --no-tests=error -j "$jobs" -L "^sway$" ||
  status=1
exit "$status"
