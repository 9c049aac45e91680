#!/usr/bin/env bash
# Builds the ramp file parser's libFuzzer target and runs it for a bounded time. Fails on any
# crash, sanitizer report, leak or broken invariant.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
# clang 19: the parser answers with std::expected, which libstdc++ 12 offers clang from 19 on.
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" clang-19 libclang-rt-19-dev

seconds=${DCA_FUZZ_SECONDS:-30}
build=build/fuzz
cmake --preset fuzz
cmake --build --preset fuzz --target dca_fuzz_ramp_text

# Seeds: a few well-formed ramp files and near misses, made afresh for every run.
seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
rm -rf "$seeds" "$artifacts"
mkdir -p "$seeds" "$corpus" "$artifacts"
linear_word='v = i * 257; if (v > 32767) v -= 65536'
awk "BEGIN { for (i = 0; i < 256; i++) { $linear_word; printf \"%d,%d,%d\\r\\n\", v, v, v } }" \
  >"$seeds/levels.ms"
awk "BEGIN { for (i = 0; i < 768; i++) { v = (i * 40503) % 65536 - 32768; printf \"%d\\r\\n\", v } }" \
  >"$seeds/one-per-line.ms"
awk "BEGIN { for (i = 0; i < 768; i++) printf \"%s %d \", (i ? \",\" : \"\"), (i % 2 ? -32768 : 32767) }" \
  >"$seeds/single-line.ms"
awk "BEGIN { for (i = 0; i < 256; i++) { $linear_word; printf \"%d,%d,%d\\n\", v, v, v } }" \
  >"$seeds/lone-lf.ms"
head -c 2000 "$seeds/levels.ms" >"$seeds/short.ms"

log=$build/fuzz.log
status=0
"$build/tests/fuzz/dca_fuzz_ramp_text" "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -detect_leaks=1 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?

stats=$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" \
  | sed 's/^stat:://' | tr -s ' ' | paste -sd ' ' - || true)
if [ "$status" -ne 0 ] || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:' "$log" \
  || [ -n "$(ls -A "$artifacts")" ]; then
  tail -n 60 "$log" >&2
  echo "Fuzzing the ramp file parser FAILED (exit $status); inputs kept in $artifacts" >&2
  exit 1
fi
echo "Fuzzing the ramp file parser passed: ${seconds} s, ${stats:-no stats}"
