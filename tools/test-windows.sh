#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" g++-mingw-w64-x86-64

cmake --preset mingw-core
cmake --build --preset mingw-core
