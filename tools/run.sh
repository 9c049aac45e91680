#!/usr/bin/env bash
# Builds the program (release build) and starts it in your desktop session (X11 or Wayland).
# Installs the Debian packages it needs when missing (as root or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "Run it from a terminal of an X11 or Wayland desktop session." >&2
  exit 1
fi

source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh
dca_ensure_packages build-essential cmake ninja-build "${DCA_QT_PACKAGES[@]}"

cmake --preset linux-release
cmake --build --preset linux-release
exec build/linux-release/programs/linux/display-colour-adjuster
