#!/usr/bin/env bash
# The GNOME tests on the Linux test build: a real Mutter and colord (tools/with-gnome.sh) on a
# private Xorg server with two monitors. The tests that stop colord or replace Mutter each get a
# session of their own after the others.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/linux-test-build.sh
dca_build_linux_tests
dca_ensure_packages mutter colord dbus-daemon dbus-bin util-linux coreutils

night_light=build/linux-test/tests/support/gnome/dca_test_night_light
in_gnome_session() {
  bash tools/with-xorg.sh --second-monitor -- \
    bash tools/with-gnome.sh --night-light "$night_light" -- "$@"
}
status=0
for label in gnome gnome-colord-stop gnome-log-out; do
  echo "--- ${label} ---"
  in_gnome_session ctest --preset linux-test --no-tests=error -L "^${label}\$" || status=1
done
exit "$status"
