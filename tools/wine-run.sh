#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine; the emulator of the mingw
# toolchain file.
#
#   tools/wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]
#
# The prefix is $WINEPREFIX when set, else DIR. It is created on first use
# (tools/setup-wine.sh, serialised with a lock so parallel tests share it).
# Needs DISPLAY from tools/with-xorg.sh. Exits with the program's status.
# WINE_RUN_DEBUG overrides the WINEDEBUG channels (default: loader and memory errors).
set -euo pipefail

die() {
    echo "wine-run: error: $*" >&2
    exit 1
}

default_prefix=""
if [ "${1:-}" = --prefix ]; then
    [ $# -ge 2 ] || die "--prefix needs a directory"
    default_prefix=$2
    shift 2
fi
[ $# -ge 1 ] || die "usage: wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]"
[ -n "${DISPLAY:-}" ] || die "DISPLAY is not set; run under tools/with-xorg.sh"

prefix=${WINEPREFIX:-$default_prefix}
[ -n "$prefix" ] || die "no Wine prefix: set WINEPREFIX or pass --prefix"

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ ! -f "$prefix/.setup-wine-complete" ]; then
    mkdir -p "$(dirname "$prefix")"
    flock "$prefix.lock" "$script_dir/setup-wine.sh" "$prefix" ||
        die "could not create Wine prefix $prefix"
fi

export WINEPREFIX="$prefix"
export WINEARCH=win64
# Keep loader and memory errors: a missing DLL otherwise only shows as exit status 53, a
# failed start as status 1.
export WINEDEBUG=${WINE_RUN_DEBUG:--all,err+module,err+virtual}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER=/usr/lib/wine/wine64
# Debian's wine64 has no preloader, so nothing reserves Wine's fixed addresses before the C
# library starts. With address space randomisation its heap starts anywhere in the gigabyte
# above the loader (at 0x7d000000); now and then it covers the shared user data page
# (0x7ffe0000), and Wine ends at once with status 1 ("failed to map the shared user data",
# an error of the virtual channel), before the program runs. Without randomisation the heap
# always starts right after the loader.
exec setarch -R wine "$@"
