#!/usr/bin/env bash
# Fails when a C++ source differs from what the checked-in .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
dca_ensure_packages clang-format git
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
echo "All C++ sources are formatted."
