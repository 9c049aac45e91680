#!/usr/bin/env bash
# Start-up time to the window being shown, and peak memory, of the program beside a bare Qt 6
# window with the program's Chinese title line as a label, and for comparison beside the same bare
# window without it, measured the same way in one run: each binary prints "shown" once its window
# is exposed and painted, then ends. Runs alternate between the three; medians are compared. The
# labelled window is the yardstick: any window that shows Chinese text pays for fontconfig and a
# CJK font, which the one without text never loads. Needs DISPLAY (bench/linux/run.sh starts a
# private Xorg server for it).
#   bench/linux/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-20}
program=$build/bench/linux/dca_bench_adjuster_startup
bare=$build/bench/linux/dca_bench_bare_window
[ -n "${DISPLAY:-}" ] || { echo "startup.sh: DISPLAY is not set" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "startup.sh: /usr/bin/time is missing (package time)" >&2; exit 1; }

# One run of a command: prints "<microseconds to shown> <max RSS in KiB>".
measure() {
  local out start end
  out=$(mktemp)
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$out.rss" "$@" >"$out" 2>/dev/null
  end=$(date +%s%N)
  grep -qx shown "$out" || { echo "startup.sh: $1 never showed its window" >&2; exit 1; }
  echo "$(((end - start) / 1000)) $(cat "$out.rss")"
  rm -f "$out" "$out.rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Warm the caches (fonts, libraries) for all three before measuring.
measure "$program" >/dev/null
measure "$bare" >/dev/null
measure "$bare" --label >/dev/null
for _ in $(seq "$runs"); do
  measure "$program" >>"$work/program"
  measure "$bare" >>"$work/bare"
  measure "$bare" --label >>"$work/label"
done
for k in program bare label; do
  declare "${k}_time=$(awk '{ print $1 }' "$work/$k" | median)"
  declare "${k}_rss=$(awk '{ print $2 }' "$work/$k" | median)"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t / 1000 }'; }
echo "runs: $runs of each, alternating; medians"
echo "start-up to shown: program $(ms "$program_time") ms, bare window with the Chinese label" \
  "$(ms "$label_time") ms, ratio $(ratio "$program_time" "$label_time") (goal <= 1.15)"
echo "peak RSS: program $program_rss KiB, bare window with the Chinese label $label_rss KiB," \
  "ratio $(ratio "$program_rss" "$label_rss") (goal <= 1.2)"
echo "for comparison, bare window without text: $(ms "$bare_time") ms, $bare_rss KiB;" \
  "program / it: start-up $(ratio "$program_time" "$bare_time")," \
  "peak RSS $(ratio "$program_rss" "$bare_rss")"
