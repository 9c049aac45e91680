#!/usr/bin/env bash
# Linux build with ASan+UBSan and every Linux test, on a private Xorg server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
dca_ensure_packages "${DCA_BASE_PACKAGES[@]}"

cmake --preset linux-test
cmake --build --preset linux-test
bash tools/with-xorg.sh -- ctest --preset linux-test
