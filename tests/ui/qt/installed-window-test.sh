#!/usr/bin/env bash
# The installed program finds its window module: installed into a fresh prefix and started
# without a display, it gets as far as the window's own start (which then reports the missing
# display), not the loader's complaint about the module.
#   installed-window-test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: installed-window-test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/display-colour-adjuster
[ -x "$program" ] || { echo "no installed program at $program" >&2; exit 1; }
status=0
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1) || status=$?
if [ "$status" -ne 1 ] || grep -q '无法加载窗口模块' <<<"$output" || ! grep -q DISPLAY <<<"$output"; then
  echo "the installed program did not start its window (status $status): $output" >&2
  exit 1
fi
echo "the installed program loads its window module"
