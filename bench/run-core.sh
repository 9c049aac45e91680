#!/usr/bin/env bash
# Builds and runs the core benchmarks (release build) and prints the medians of ten repetitions:
# one full recompute (three AdjustChannel calls) beside a memcpy of one GammaRamp measured in the
# same run and their ratio, and the parsing of a 768-number ramp file from memory. The arithmetic is
# plain code on purpose: what a slider move costs is set by the display's round trip, which
# bench/linux/ measures beside bare writes.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}"

cmake --preset linux-bench >/dev/null
cmake --build --preset linux-bench --target dca_bench_core

out=build/linux-bench/core-bench.txt
build/linux-bench/bench/core/dca_bench_core --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true --benchmark_time_unit=ns "$@" | tee "$out"

# Median real time in ns of one benchmark, from the console table.
median() { awk -v name="$1_median" '$1 == name { print $2 }' "$out"; }
recompute=$(median BM_Recompute)
copy=$(median BM_memcpy)
parse=$(median BM_ParseRampText)
if [ -z "$recompute" ] || [ -z "$copy" ] || [ -z "$parse" ]; then
  echo "run-core.sh: a benchmark is missing from the output" >&2
  exit 1
fi
awk -v r="$recompute" -v c="$copy" -v p="$parse" 'BEGIN {
  printf "median recompute %.0f ns, memcpy %.1f ns: %.1f x the copy; parse %.0f ns\n",
    r, c, r / c, p
}'
