#!/usr/bin/env bash
# Builds the ramp file parser's libFuzzer target and runs it for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}"
echo "fuzz target not built yet" >&2
exit 1
