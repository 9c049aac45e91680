#!/usr/bin/env bash
# Builds the linux-bench preset and runs the Linux benchmarks on a private Xorg server (dummy
# driver): the slider change through the controller and through the window with 1, 4 and 16
# CRTCs beside bare XCB writes to those CRTCs and one round trip, the slider change through the
# Wayland backend and the gamma holder beside a bare set_gamma and roundtrip to the test
# compositor, a slider step under GNOME until Mutter's write beside the bare colord calls, then
# start-up and peak memory beside a bare Qt window. Prints the ratios to the
# goals.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}" dbus-daemon time

cmake --preset linux-bench
cmake --build --preset linux-bench
export QT_QPA_PLATFORM=xcb
bash tools/with-xorg.sh --monitors 16 -- build/linux-bench/bench/linux/dca_bench_slider_change \
  --benchmark_repetitions=5 --benchmark_min_time=1 --benchmark_report_aggregates_only=true
# Repetitions interleaved: the compositor's and the holder's wake-ups follow the machine's load.
build/linux-bench/bench/linux/dca_bench_wayland_slider_change --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
# A slider step under a real Mutter with colord on two monitors, until Mutter's CRTC write.
bash tools/with-xorg.sh --second-monitor -- bash tools/with-colour-desktop.sh --desktop gnome -- \
  build/linux-bench/bench/linux/dca_bench_gnome_latency
bash tools/with-xorg.sh -- bash bench/linux/startup.sh build/linux-bench "${DCA_STARTUP_RUNS:-20}"
