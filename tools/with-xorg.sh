#!/usr/bin/env bash
# Runs a command against a private headless Xorg server (dummy video driver).
#
#   tools/with-xorg.sh [--second-monitor | --monitors N] [--] CMD [ARGS...]
#
# Starts Xorg with tools/xorg/dummy.conf on a free display number (never the
# caller's DISPLAY), waits until it answers, optionally switches on more
# 1024x768 monitors, each right of the one before (--second-monitor is
# --monitors 2; the dummy driver has 16 outputs), runs CMD with DISPLAY set,
# stops the server by its pid and exits with CMD's status.
#
# CMD sees DISPLAY=:N and WITH_XORG_LOG=<server log>. WAYLAND_DISPLAY is
# unset so toolkits cannot fall back to the caller's session.
# Environment: WITH_XORG_TIMEOUT (seconds to wait for the server, default 30),
# WITH_XORG_KEEP=1 keeps the temporary directory with the server log.
set -euo pipefail

readonly XORG_BIN=/usr/lib/xorg/Xorg
readonly DUMMY_DRV=/usr/lib/xorg/modules/drivers/dummy_drv.so
readonly SECOND_MODE=1024x768

die() {
    echo "with-xorg: error: $*" >&2
    exit 1
}

# shellcheck source=lib/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

apt_install() {
    dca_ensure_packages "$@" >&2 || die "apt-get install $* failed"
}

tools_present() {
    [ -x "$XORG_BIN" ] && [ -f "$DUMMY_DRV" ] && command -v setpriv >/dev/null 2>&1 &&
        command -v xrandr >/dev/null 2>&1 &&
        command -v xdpyinfo >/dev/null 2>&1
}

ensure_tools() {
    tools_present && return 0
    apt_install xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils x11-utils
    [ -x "$XORG_BIN" ] || die "$XORG_BIN missing after install"
    [ -f "$DUMMY_DRV" ] || die "$DUMMY_DRV missing after install"
    command -v xrandr >/dev/null 2>&1 || die "xrandr missing after install"
    command -v xdpyinfo >/dev/null 2>&1 || die "xdpyinfo missing after install"
    command -v setpriv >/dev/null 2>&1 || die "setpriv (util-linux) missing"
}

# Display number of the caller's DISPLAY (":0", "host:10.0"), or empty.
caller_display_number() {
    local d=${DISPLAY:-}
    d=${d##*:}
    d=${d%%.*}
    case $d in
    '' | *[!0-9]*) echo "" ;;
    *) echo "$d" ;;
    esac
}

# First display number >= $1 with no socket and no lock file.
free_display_number() {
    local n=$1 caller
    caller=$(caller_display_number)
    while [ "$n" -lt 1000 ]; do
        if [ "$n" != "$caller" ] && [ ! -e "/tmp/.X11-unix/X$n" ] &&
            [ ! -e "/tmp/.X$n-lock" ]; then
            echo "$n"
            return 0
        fi
        n=$((n + 1))
    done
    die "no free X display number between $1 and 999"
}

server_pid=""
work_dir=""

# shellcheck disable=SC2317 # reached through the EXIT trap
stop_server() {
    [ -n "$server_pid" ] || return 0
    if kill -0 "$server_pid" 2>/dev/null; then
        kill -TERM "$server_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$server_pid" 2>/dev/null; then
            echo "with-xorg: Xorg (pid $server_pid) ignored SIGTERM, killing it" >&2
            kill -KILL "$server_pid" 2>/dev/null || true
        fi
    fi
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

# shellcheck disable=SC2317 # the EXIT trap
cleanup() {
    local rc=$?
    stop_server
    if [ -n "$work_dir" ]; then
        if [ "${WITH_XORG_KEEP:-0}" = 1 ] || [ "$rc" -ne 0 ]; then
            echo "with-xorg: server log kept in $work_dir" >&2
        else
            rm -rf "$work_dir"
        fi
    fi
}

show_log_tail() {
    echo "---- last lines of $work_dir/xorg.log ----" >&2
    tail -n 30 "$work_dir/xorg.log" >&2 2>/dev/null || true
    echo "---- Xorg stderr ----" >&2
    tail -n 10 "$work_dir/xorg.stderr" >&2 2>/dev/null || true
}

# Starts the server on display $1; returns 0 once it answers, 2 when the
# display number turned out to be taken, dies on any other failure.
start_server() {
    local n=$1 timeout=${WITH_XORG_TIMEOUT:-30}
    # -sharevts/-novtswitch: never switch or grab a real virtual terminal.
    # -configdir: keep snippets from /etc/X11/xorg.conf.d out.
    # pdeathsig: the server also goes away if this script is killed outright.
    setpriv --pdeathsig TERM -- \
        "$XORG_BIN" ":$n" -config "$conf" -configdir "$work_dir/conf.d" \
            -noreset -nolisten tcp -novtswitch -sharevts \
            -logfile "$work_dir/xorg.log" \
            </dev/null >"$work_dir/xorg.stderr" 2>&1 &
    server_pid=$!
    local deadline=$((SECONDS + timeout))
    while :; do
        if xdpyinfo -display ":$n" >/dev/null 2>&1; then
            # A server we did not start may own this number.
            kill -0 "$server_pid" 2>/dev/null && return 0
        fi
        if ! kill -0 "$server_pid" 2>/dev/null; then
            wait "$server_pid" 2>/dev/null || true
            server_pid=""
            if grep -q "already active" "$work_dir/xorg.stderr" "$work_dir/xorg.log" 2>/dev/null; then
                return 2
            fi
            show_log_tail
            die "Xorg exited before display :$n answered"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            show_log_tail
            die "display :$n did not answer within ${timeout}s"
        fi
        sleep 0.1
    done
}

# Switches on outputs until $1 monitors are on, in the server's order of outputs.
switch_on_monitors() {
    local wanted=$1 outputs first previous name count
    outputs=$(xrandr | awk '$2 == "connected" || $2 == "disconnected" { print $1, $3, $4 }')
    # The first output is the one showing a geometry (WxH+X+Y).
    first=$(awk '$2 ~ /^[0-9]+x[0-9]+\+/ || $3 ~ /^[0-9]+x[0-9]+\+/ { print $1; exit }' <<<"$outputs")
    [ -n "$first" ] || die "no active RandR output found"
    previous=$first
    count=1
    for name in $(awk -v f="$first" '$1 != f { print $1 }' <<<"$outputs"); do
        [ "$count" -lt "$wanted" ] || break
        xrandr --addmode "$name" "$SECOND_MODE" ||
            die "xrandr --addmode $name $SECOND_MODE failed"
        xrandr --output "$name" --mode "$SECOND_MODE" --right-of "$previous" ||
            die "xrandr could not switch on $name"
        previous=$name
        count=$((count + 1))
    done
    local monitors
    monitors=$(xrandr --listmonitors | awk 'NR == 1 { print $2 }')
    [ "$monitors" = "$wanted" ] || die "expected $wanted monitors, got $monitors"
}

monitors=1
while [ $# -gt 0 ]; do
    case $1 in
    --second-monitor) monitors=2; shift ;;
    --monitors)
        [ $# -ge 2 ] || die "--monitors needs a number"
        case $2 in
        [1-9] | 1[0-6]) monitors=$2 ;;
        *) die "--monitors takes 1 to 16, not $2" ;;
        esac
        shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1 (usage: with-xorg.sh [--second-monitor | --monitors N] -- CMD [ARGS...])" ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || die "no command given (usage: with-xorg.sh [--second-monitor | --monitors N] -- CMD [ARGS...])"

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
conf=$script_dir/xorg/dummy.conf
[ -f "$conf" ] || die "missing $conf"

ensure_tools

cmd_pid=""
# shellcheck disable=SC2317 # signal traps
on_signal() {
    if [ -n "$cmd_pid" ]; then
        # Background commands ignore SIGINT, so always pass on SIGTERM.
        kill -TERM "$cmd_pid" 2>/dev/null || true
        wait "$cmd_pid" 2>/dev/null || true
    fi
    exit "$1"
}
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/with-xorg.XXXXXX")
mkdir "$work_dir/conf.d"
echo "# no extra configuration" >"$work_dir/conf.d/00-none.conf"
if [ ! -d /tmp/.X11-unix ]; then
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
fi

display_number=""
candidate=90
for _ in 1 2 3 4 5; do
    candidate=$(free_display_number "$candidate")
    rc=0
    start_server "$candidate" || rc=$?
    if [ "$rc" -eq 0 ]; then
        display_number=$candidate
        break
    fi
    candidate=$((candidate + 1))
done
[ -n "$display_number" ] || die "could not start Xorg: display numbers kept being taken"

export DISPLAY=":$display_number"
export WITH_XORG_LOG="$work_dir/xorg.log"
unset WAYLAND_DISPLAY

if [ "$monitors" -gt 1 ]; then
    switch_on_monitors "$monitors"
fi

# In the background so that a signal reaches the traps at once; stdin is
# passed on explicitly (background jobs would get /dev/null).
"$@" <&0 &
cmd_pid=$!
status=0
wait "$cmd_pid" || status=$?
cmd_pid=""
exit "$status"
