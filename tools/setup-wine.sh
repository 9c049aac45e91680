#!/usr/bin/env bash
# Creates a 64-bit Wine prefix for running the cross-built Windows programs.
#
#   tools/setup-wine.sh [--force] PREFIX_DIR
#
# Needs a display: run it under tools/with-xorg.sh. Installs Debian's wine
# (64-bit only, no i386 multiarch) when missing. A complete prefix left by an
# earlier run is reused; --force (or an incomplete prefix) recreates it.
# Mono and Gecko are never installed (no prompts).
set -euo pipefail

readonly WINE64_LOADER=/usr/lib/wine/wine64
readonly MARKER=.setup-wine-complete

die() {
    echo "setup-wine: error: $*" >&2
    exit 1
}

# shellcheck source=lib/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

apt_install() {
    dca_ensure_packages "$@" >&2 || die "apt-get install $* failed"
}

# grep reads the whole list: with -q it could stop early, and ldconfig, cut off, would fail the
# pipe under pipefail.
have_lib() {
    ldconfig -p | grep -F "$1" >/dev/null
}

# winex11 loads the X extension libraries with dlopen, so the package
# dependencies alone do not pull them in; libXxf86vm carries the gamma ramp.
wine_present() {
    command -v wine >/dev/null 2>&1 && command -v wineboot >/dev/null 2>&1 &&
        command -v wineserver >/dev/null 2>&1 && [ -x "$WINE64_LOADER" ] &&
        have_lib libXxf86vm.so.1 && have_lib libXrandr.so.2 &&
        have_lib libXrender.so.1 && have_lib libXi.so.6 &&
        have_lib libXcursor.so.1 && have_lib libXinerama.so.1 &&
        have_lib libXcomposite.so.1 && have_lib libXfixes.so.3 &&
        [ -f /usr/share/wine/fonts/tahoma.ttf ]
}

ensure_wine() {
    wine_present && return 0
    apt_install wine wine64 fonts-wine libxxf86vm1 libxrandr2 libxrender1 \
        libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3
    wine_present || die "wine (64-bit) or its X libraries still missing after install"
}

force=0
case ${1:-} in
--force) force=1; shift ;;
esac
[ $# -eq 1 ] || die "usage: setup-wine.sh [--force] PREFIX_DIR"
[ -n "${DISPLAY:-}" ] || die "DISPLAY is not set; run under tools/with-xorg.sh"

mkdir -p "$(dirname "$1")"
prefix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

ensure_wine

if [ -f "$prefix/$MARKER" ] && [ "$force" = 0 ]; then
    echo "setup-wine: reusing $prefix" >&2
    exit 0
fi
if [ -e "$prefix" ]; then
    # Only ever delete something that is recognisably a Wine prefix.
    if [ -d "$prefix" ] && { [ -z "$(ls -A "$prefix")" ] ||
        [ -f "$prefix/system.reg" ] || [ -d "$prefix/drive_c" ]; }; then
        rm -rf "$prefix"
    else
        die "$prefix exists and is not a Wine prefix; not touching it"
    fi
fi

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER="$WINE64_LOADER"

started=$SECONDS
# Without wine32, wineboot reports that syswow64\rundll32.exe cannot start;
# that only concerns 32-bit programs.
# Without address space randomisation, as tools/wine-run.sh explains: a start can fail otherwise.
setarch -R wineboot -i || die "wineboot -i failed for $prefix"
wineserver -w || die "wineserver -w failed for $prefix"
if [ ! -f "$prefix/system.reg" ] || [ ! -f "$prefix/drive_c/windows/system32/user32.dll" ]; then
    die "wineboot finished but $prefix is incomplete"
fi
touch "$prefix/$MARKER"
echo "setup-wine: created $prefix in $((SECONDS - started))s" >&2
