#!/usr/bin/env bash
# Runs a command in a desktop session that builds each output's ramp from its colord profile: a
# private system bus with colord on it, a private session bus, and the desktop's compositor, all
# as root (colord asks polkit about other users).
#
#   tools/with-colour-desktop.sh --desktop gnome [--night-light PROGRAM] [--] CMD [ARGS...]
#   tools/with-colour-desktop.sh --desktop gnome-wayland --compositor HOST
#       [--night-light PROGRAM] [--] CMD [ARGS...]
#   tools/with-colour-desktop.sh --desktop kde [--] CMD [ARGS...]
#
# gnome: `mutter --x11 --replace` on the X server named by DISPLAY (run it under
# tools/with-xorg.sh), with PROGRAM, the night-light stand-in of tests/support/gnome, in place of
# gnome-settings-daemon's colour plugin; without it Mutter stays at 6500 K. gnome-wayland: HOST,
# the libmutter test compositor of tests/support/gnome, nested in that X server, a Wayland
# session without Xwayland on one monitor (DP-1), its socket in WAYLAND_DISPLAY
# (mutter-test-display); its CRTC's gamma is read through Mutter's DisplayConfig. kde: KWin 5.27
# on two virtual outputs (`kwin_wayland --virtual`, a copy of the binary without its file
# capability, which stops it here), its socket in WAYLAND_DISPLAY.
#
# colord keeps its databases on a tmpfs of its own mount namespace, so every run starts from none
# and the machine's stay as they are. CMD runs once the compositor has made a colord device for
# each output, and sees DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS, XDG_DATA_HOME (whose
# icc/ Mutter watches), XDG_RUNTIME_DIR, WITH_COLOUR_DESKTOP (gnome, gnome-wayland or kde),
# WITH_COLOUR_DESKTOP_COLORD_PID and WITH_COLOUR_DESKTOP_COMPOSITOR_PID. Everything started here
# is stopped by its pid at the end; the exit status is CMD's.
# Environment: WITH_COLOUR_DESKTOP_TIMEOUT (seconds to wait for each part, default 30),
# WITH_COLOUR_DESKTOP_KEEP=1 keeps the folder with the logs.
set -euo pipefail

die() {
    echo "with-colour-desktop: error: $*" >&2
    exit 1
}

# shellcheck source=lib/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

readonly COLORD=/usr/libexec/colord
readonly KWIN=/usr/bin/kwin_wayland
ensure_tools() {
    local binary=mutter package=mutter
    if [ "$desktop" = kde ]; then
        binary=$KWIN
        package=kwin-wayland
    elif [ "$desktop" = gnome-wayland ]; then
        binary=$compositor
        package=libmutter-test-11
    fi
    if [ -x "$COLORD" ] && command -v "$binary" >/dev/null 2>&1 &&
        command -v dbus-daemon >/dev/null 2>&1 && command -v dbus-send >/dev/null 2>&1 &&
        command -v unshare >/dev/null 2>&1 && command -v xrandr >/dev/null 2>&1; then
        return 0
    fi
    dca_ensure_packages "$package" colord dbus-daemon dbus-bin util-linux x11-xserver-utils >&2 ||
        die "installing $package and colord failed"
    [ -x "$COLORD" ] || die "$COLORD missing after install"
}

desktop=""
night_light=""
compositor=""
while [ $# -gt 0 ]; do
    case $1 in
    --desktop)
        [ $# -ge 2 ] || die "--desktop needs gnome or kde"
        desktop=$2
        shift 2 ;;
    --night-light)
        [ $# -ge 2 ] || die "--night-light needs a program"
        night_light=$2
        shift 2 ;;
    --compositor)
        [ $# -ge 2 ] || die "--compositor needs a program"
        compositor=$2
        shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
    esac
done
case $desktop in
gnome | gnome-wayland | kde) ;;
*) die "--desktop gnome, gnome-wayland or kde, not '$desktop'" ;;
esac
[ $# -gt 0 ] || die "no command given (usage: with-colour-desktop.sh --desktop gnome|gnome-wayland|kde [--compositor HOST] [--night-light PROGRAM] -- CMD [ARGS...])"
[ -z "$night_light" ] || [ -x "$night_light" ] || die "$night_light is no program"
if [ "$desktop" = gnome-wayland ]; then
    [ -n "$compositor" ] || die "--desktop gnome-wayland needs --compositor HOST"
    [ -x "$compositor" ] || die "$compositor is no program"
fi
[ "$desktop" = kde ] || [ -n "${DISPLAY:-}" ] || die "DISPLAY is not set: run under tools/with-xorg.sh"
[ "$(id -u)" -eq 0 ] || die "run as root: colord lets root change devices without polkit"
ensure_tools

pids=()
work_dir=""
# shellcheck disable=SC2317 # the EXIT trap
cleanup() {
    local rc=$? pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$work_dir" ]; then
        if [ "${WITH_COLOUR_DESKTOP_KEEP:-0}" = 1 ] || [ "$rc" -ne 0 ]; then
            echo "with-colour-desktop: logs kept in $work_dir" >&2
        else
            rm -rf "$work_dir"
        fi
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

timeout=${WITH_COLOUR_DESKTOP_TIMEOUT:-30}
# wait_for WHAT CMD...: runs CMD until it succeeds, for at most $timeout seconds.
wait_for() {
    local what=$1 deadline=$((SECONDS + timeout))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || die "$what did not come within ${timeout}s (logs in $work_dir)"
        sleep 0.05
    done
}

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/with-colour-desktop.XXXXXX")
mkdir -m 700 "$work_dir/runtime"
mkdir -p "$work_dir/data/icc" "$work_dir/config" "$work_dir/cache"

cat >"$work_dir/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work_dir/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
# pdeathsig: nothing outlives this script even when it is killed outright.
setpriv --pdeathsig TERM -- dbus-daemon --config-file="$work_dir/system.conf" --nofork \
    --nopidfile >"$work_dir/system-bus.log" 2>&1 &
pids+=($!)
setpriv --pdeathsig TERM -- dbus-daemon --session --address="unix:path=$work_dir/session_bus" \
    --nofork --nopidfile >"$work_dir/session-bus.log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work_dir/system_bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work_dir/session_bus"
bus_answers() {
    dbus-send "--$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetId
}
wait_for "the private system bus" bus_answers system
wait_for "the private session bus" bus_answers session

# colord's databases (/var/lib/colord) on a tmpfs that only it sees.
setpriv --pdeathsig TERM -- unshare --mount --propagation private -- sh -c \
    "mount -t tmpfs tmpfs /var/lib/colord && exec $COLORD --verbose" \
    >"$work_dir/colord.log" 2>&1 &
colord_pid=$!
pids+=("$colord_pid")
colord_answers() {
    dbus-send --system --print-reply --dest=org.freedesktop.ColorManager \
        /org/freedesktop/ColorManager org.freedesktop.ColorManager.GetDevices
}
wait_for "colord" colord_answers

if [ -n "$night_light" ]; then
    setpriv --pdeathsig TERM -- "$night_light" >"$work_dir/night-light.log" 2>&1 &
    pids+=($!)
    night_light_answers() {
        dbus-send --session --print-reply --dest=org.gnome.SettingsDaemon.Color \
            /org/gnome/SettingsDaemon/Color org.freedesktop.DBus.Properties.Get \
            string:org.gnome.SettingsDaemon.Color string:Temperature
    }
    wait_for "the night-light stand-in" night_light_answers
fi

export XDG_DATA_HOME="$work_dir/data"
export XDG_RUNTIME_DIR="$work_dir/runtime"
export XDG_CONFIG_HOME="$work_dir/config"
export XDG_CACHE_HOME="$work_dir/cache"
if [ "$desktop" = gnome ]; then
    export GSETTINGS_BACKEND=memory
    MUTTER_DEBUG=color setpriv --pdeathsig TERM -- \
        mutter --x11 --replace >"$work_dir/compositor.log" 2>&1 &
    compositor_pid=$!
    pids+=("$compositor_pid")
    outputs=$(xrandr --listmonitors | awk 'NR == 1 { print $2 }')
    devices_ready() {
        [ "$(grep -c "Color device '.*' is ready" "$work_dir/compositor.log")" -eq "$outputs" ]
    }
elif [ "$desktop" = gnome-wayland ]; then
    export GSETTINGS_BACKEND=memory
    # Leaks at the end of a compositor that is stopped by a signal are no finding of the tests'.
    MUTTER_DEBUG=color ASAN_OPTIONS=detect_leaks=0 setpriv --pdeathsig TERM -- \
        "$compositor" >"$work_dir/compositor.log" 2>&1 &
    compositor_pid=$!
    pids+=("$compositor_pid")
    export WAYLAND_DISPLAY=mutter-test-display
    outputs=1
    # Mutter's test log handler writes each message twice, once with this prefix.
    devices_ready() {
        [ "$(grep -c "^# libmutter-MESSAGE: COLOR: Color device '.*' is ready" \
            "$work_dir/compositor.log")" -eq "$outputs" ] &&
            [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]
    }
else
    # The copy keeps the binary's name: KWin looks itself up by it.
    mkdir "$work_dir/bin"
    cp "$KWIN" "$work_dir/bin/kwin_wayland"
    socket=wayland-dca-$$
    setpriv --pdeathsig TERM -- "$work_dir/bin/kwin_wayland" --virtual --socket "$socket" \
        --output-count 2 >"$work_dir/compositor.log" 2>&1 &
    compositor_pid=$!
    pids+=("$compositor_pid")
    export WAYLAND_DISPLAY=$socket
    outputs=2
    devices_ready() {
        [ "$(dbus-send --system --print-reply --dest=org.freedesktop.ColorManager \
            /org/freedesktop/ColorManager org.freedesktop.ColorManager.GetDevicesByKind \
            string:display | grep -c 'object path')" -eq "$outputs" ]
    }
fi
wait_for "the compositor's colord devices for $outputs outputs" devices_ready

export WITH_COLOUR_DESKTOP=$desktop
export WITH_COLOUR_DESKTOP_COLORD_PID=$colord_pid
export WITH_COLOUR_DESKTOP_COMPOSITOR_PID=$compositor_pid
export WITH_COLOUR_DESKTOP_LOG_DIR=$work_dir
"$@" <&0 &
cmd_pid=$!
pids+=("$cmd_pid")
status=0
wait "$cmd_pid" || status=$?
exit "$status"
