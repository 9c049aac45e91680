#!/usr/bin/env bash
# Runs a command against a private headless sway (wlroots) with its Xwayland.
#
#   tools/with-sway.sh [--] CMD [ARGS...]
#
# sway refuses to run as root, so it runs as the unprivileged user dca-sway (created when
# missing) with a runtime directory of its own and the headless backend, pixman renderer and no
# input devices; its configuration forces Xwayland to start. Once sway's socket and Xwayland
# answer, Xwayland admits root (xhost +SI:localuser:root, run as dca-sway) and CMD runs as the
# caller with:
#   WAYLAND_DISPLAY  sway's socket, as an absolute path
#   DISPLAY          sway's Xwayland
#   XDG_RUNTIME_DIR  a fresh private directory for CMD (not sway's)
#   SWAYSOCK         sway's IPC socket, for swaymsg (seat cursor commands give real input)
#   WITH_SWAY_USER   the user sway runs as
# sway and Xwayland are stopped by their pids on every way out; the script exits with CMD's
# status. Xwayland is launched detached by sway, and its /tmp/.X<n>-lock holds sway's pid, so
# Xwayland's own pid is looked up in /proc by its user, program and display.
# Environment: WITH_SWAY_TIMEOUT (seconds to wait for sway and Xwayland, default 30),
# WITH_SWAY_KEEP=1 keeps the temporary directory with sway's log.
set -euo pipefail

readonly SWAY_USER=dca-sway
readonly XWAYLAND_BIN=/usr/bin/Xwayland

die() {
    echo "with-sway: error: $*" >&2
    exit 1
}

# shellcheck source=lib/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

ensure_tools() {
    if command -v sway >/dev/null 2>&1 && [ -x "$XWAYLAND_BIN" ] &&
        command -v xhost >/dev/null 2>&1 && command -v xdpyinfo >/dev/null 2>&1 &&
        command -v setpriv >/dev/null 2>&1 && command -v swaymsg >/dev/null 2>&1; then
        return 0
    fi
    dca_ensure_packages sway xwayland x11-xserver-utils x11-utils >&2 ||
        die "installing sway and Xwayland failed"
    command -v sway >/dev/null 2>&1 || die "sway missing after install"
    [ -x "$XWAYLAND_BIN" ] || die "$XWAYLAND_BIN missing after install"
    command -v xhost >/dev/null 2>&1 || die "xhost missing after install"
    command -v setpriv >/dev/null 2>&1 || die "setpriv (util-linux) missing"
}

ensure_user() {
    id -u "$SWAY_USER" >/dev/null 2>&1 && return 0
    dca_as_root useradd --system --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$SWAY_USER" 2>/dev/null || true
    # Another run may have created it at the same moment.
    id -u "$SWAY_USER" >/dev/null 2>&1 || die "could not create the user $SWAY_USER"
}

# Runs "$@" as the sway user with sway's environment.
as_sway_user() {
    setpriv --reuid="$sway_uid" --regid="$sway_gid" --clear-groups -- \
        env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work_dir/home" \
        XDG_RUNTIME_DIR="$sway_runtime" "$@"
}

# Pids of the Xwayland servers of the sway user on display :$1.
xwayland_pids() {
    local proc pid exe args
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$(stat -c %u "$proc" 2>/dev/null)" = "$sway_uid" ] || continue
        exe=$(readlink "$proc/exe" 2>/dev/null) || continue
        [ "$exe" = "$XWAYLAND_BIN" ] || continue
        args=$(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null) || continue
        case " $args " in
        *" :$1 "*) echo "$pid" ;;
        esac
    done
}

# The display number whose lock file holds sway's pid (the lock ends in a NUL byte).
sway_display_number() {
    local lock n owner
    for lock in /tmp/.X[0-9]*-lock; do
        [ -f "$lock" ] || continue
        owner=$(tr -d '\0 \n' <"$lock" 2>/dev/null) || continue
        [ "$owner" = "$sway_pid" ] || continue
        n=${lock#/tmp/.X}
        echo "${n%-lock}"
        return 0
    done
    return 1
}

# Stops pid $1 (named $2): TERM, then KILL after five seconds.
stop_pid() {
    local pid=$1 name=$2
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "with-sway: $name (pid $pid) ignored SIGTERM, killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
}

sway_pid=""
xwayland_pid=""
display_number=""
work_dir=""
cmd_pid=""

# shellcheck disable=SC2317 # reached through the EXIT trap
cleanup() {
    local rc=$?
    if [ -n "$sway_pid" ] && [ -z "$xwayland_pid" ] && [ -z "$display_number" ]; then
        display_number=$(sway_display_number) || display_number=""
    fi
    if [ -n "$display_number" ] && [ -z "$xwayland_pid" ]; then
        xwayland_pid=$(xwayland_pids "$display_number" | head -n 1)
    fi
    [ -z "$xwayland_pid" ] || stop_pid "$xwayland_pid" Xwayland
    if [ -n "$sway_pid" ]; then
        stop_pid "$sway_pid" sway
        wait "$sway_pid" 2>/dev/null || true
    fi
    if [ -n "$work_dir" ]; then
        if [ "${WITH_SWAY_KEEP:-0}" = 1 ] || [ "$rc" -ne 0 ]; then
            echo "with-sway: sway's log kept in $work_dir/sway.log" >&2
        else
            rm -rf "$work_dir"
        fi
    fi
}

# shellcheck disable=SC2317 # signal traps
on_signal() {
    if [ -n "$cmd_pid" ]; then
        kill -TERM "$cmd_pid" 2>/dev/null || true
        wait "$cmd_pid" 2>/dev/null || true
    fi
    exit "$1"
}

show_log_tail() {
    echo "---- last lines of sway's log ----" >&2
    tail -n 30 "$work_dir/sway.log" >&2 2>/dev/null || true
}

[ "${1:-}" != "--" ] || shift
[ $# -gt 0 ] || die "no command given (usage: with-sway.sh [--] CMD [ARGS...])"

ensure_tools
ensure_user
sway_uid=$(id -u "$SWAY_USER")
sway_gid=$(id -g "$SWAY_USER")

trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/with-sway.XXXXXX")
# The sway user must reach its own directories below this one.
chmod 0711 "$work_dir"
sway_runtime=$work_dir/sway-runtime
mkdir -m 0700 "$sway_runtime" "$work_dir/home" "$work_dir/cmd-runtime"
chown "$sway_uid:$sway_gid" "$sway_runtime" "$work_dir/home"
cat >"$work_dir/sway.conf" <<'EOF'
# Headless test session: Xwayland from the start, nothing else.
xwayland force
EOF
chmod 0644 "$work_dir/sway.conf"
if [ ! -d /tmp/.X11-unix ]; then
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
fi

# pdeathsig: sway also goes away if this script is killed outright.
setpriv --reuid="$sway_uid" --regid="$sway_gid" --clear-groups --pdeathsig TERM -- \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work_dir/home" \
    XDG_RUNTIME_DIR="$sway_runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman \
    sway --config "$work_dir/sway.conf" </dev/null >"$work_dir/sway.log" 2>&1 &
sway_pid=$!

timeout=${WITH_SWAY_TIMEOUT:-30}
deadline=$((SECONDS + timeout))
wait_step() {
    if ! kill -0 "$sway_pid" 2>/dev/null; then
        wait "$sway_pid" 2>/dev/null || true
        sway_pid=""
        show_log_tail
        die "sway exited while $1"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        show_log_tail
        die "timed out after ${timeout}s while $1"
    fi
    sleep 0.05
}

wayland_socket=""
while [ -z "$wayland_socket" ]; do
    for s in "$sway_runtime"/wayland-*; do
        [ -S "$s" ] && wayland_socket=$s && break
    done
    [ -n "$wayland_socket" ] || wait_step "waiting for its Wayland socket"
done
until display_number=$(sway_display_number); do
    wait_step "waiting for Xwayland's display"
done
until as_sway_user xdpyinfo -display ":$display_number" >/dev/null 2>&1; do
    wait_step "waiting for Xwayland on :$display_number to answer"
done
until xwayland_pid=$(xwayland_pids "$display_number" | head -n 1) && [ -n "$xwayland_pid" ]; do
    wait_step "looking for Xwayland's pid"
done
as_sway_user DISPLAY=":$display_number" xhost +SI:localuser:root >/dev/null ||
    die "xhost on :$display_number failed"
swaysock=""
for s in "$sway_runtime"/sway-ipc.*.sock; do
    [ -S "$s" ] && swaysock=$s
done
[ -n "$swaysock" ] || die "sway's IPC socket is missing"

export WAYLAND_DISPLAY=$wayland_socket
export DISPLAY=":$display_number"
export XDG_RUNTIME_DIR=$work_dir/cmd-runtime
export SWAYSOCK=$swaysock
export WITH_SWAY_USER=$SWAY_USER

# In the background so that a signal reaches the traps at once.
"$@" <&0 &
cmd_pid=$!
status=0
wait "$cmd_pid" || status=$?
cmd_pid=""
exit "$status"
