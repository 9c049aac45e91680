#!/usr/bin/env bash
# Makes the installable files in dist/: the Debian package (CPack, from the linux-package preset)
# and the Windows zip (the .exe from the windows-package preset and its Chinese README).
# The bytes depend only on the commit: SOURCE_DATE_EPOCH is the last commit's time unless it is
# set already. Works on Debian 12 as root or through sudo; installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh
dca_ensure_packages "${DCA_PACKAGE_BUILD_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "package.sh: not a git checkout; set SOURCE_DATE_EPOCH to the source's date" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
# CPack makes the package's folders by the umask: a stricter one would lock users out of them.
umask 022

cmake --preset linux-package >/dev/null
cmake --preset windows-package >/dev/null
# Both programs at once, and nothing but what goes into the packages.
cmake --build --preset linux-package &
linux_build=$!
windows_status=0
cmake --build --preset windows-package --target dca_windows_zip || windows_status=$?
linux_status=0
wait "$linux_build" || linux_status=$?
if [ "$linux_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
  echo "package.sh: the build failed" >&2
  exit 1
fi
(cd build/linux-package && cpack --config CPackConfig.cmake >/dev/null)

rm -rf dist
mkdir -p dist
cp build/linux-package/package/*.deb build/windows-package/package/*.zip dist/
echo "package.sh: made"
(cd dist && sha256sum -- *)
