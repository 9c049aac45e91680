#!/usr/bin/env bash
# The tests of the colour-profile backend on the Linux test build, each desktop started by
# tools/with-colour-desktop.sh: a real Mutter with colord on a private Xorg server with two
# monitors (label gnome; the tests that stop colord or replace Mutter each get a session of their
# own after the others), real libmutter as a Wayland compositor nested in a private Xorg server
# with colord (label gnome-wayland), then KWin 5.27 on two virtual outputs with colord (label
# kde).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/linux-test-build.sh
dca_build_linux_tests
dca_ensure_packages mutter libmutter-test-11 qt6-wayland kwin-wayland colord dbus-daemon dbus-bin \
  util-linux coreutils

night_light=build/linux-test/tests/support/gnome/dca_test_night_light
in_gnome() {
  bash tools/with-xorg.sh --second-monitor -- bash tools/with-colour-desktop.sh --desktop gnome \
    --night-light "$night_light" -- "$@"
}
status=0
for label in gnome gnome-colord-stop gnome-log-out; do
  echo "--- ${label} ---"
  in_gnome ctest --preset linux-test --no-tests=error -L "^${label}\$" || status=1
done
echo "--- gnome-wayland ---"
bash tools/with-xorg.sh -- bash tools/with-colour-desktop.sh --desktop gnome-wayland \
  --compositor build/linux-test/tests/support/gnome/dca_test_mutter_compositor \
  --night-light "$night_light" -- \
  ctest --preset linux-test --no-tests=error -L '^gnome-wayland$' || status=1
echo "--- kde ---"
bash tools/with-colour-desktop.sh --desktop kde -- \
  ctest --preset linux-test --no-tests=error -L '^kde$' || status=1
exit "$status"
