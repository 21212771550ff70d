# shellcheck shell=bash
# A private desktop session for running and testing the application: temporary HOME and XDG
# folders, and when there is no usable display (or ZURORU_HEADLESS=1) a virtual X display
# with a window manager; always a private D-Bus session bus with an unlocked keyring, the
# accessibility bus and a notification daemon, so nothing touches the user's own files,
# keyring or desktop services.
#
#   source scripts/lib/session.sh
#   trap zuroru_session_stop EXIT
#   zuroru_session_start            # exports HOME, XDG_*, DISPLAY, DBUS_SESSION_BUS_ADDRESS, ...
#
# With ZURORU_SESSION=wayland it starts a headless GNOME Wayland session instead (always
# headless, whatever display there is): a private system bus with a login-manager stand-in, the
# session bus, keyring and accessibility bus, PipeWire and WirePlumber, GNOME Shell on a
# virtual monitor (with XWayland and its notification service) and the desktop portals.
# Clients get WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DISPLAY and XAUTHORITY (XWayland's),
# XDG_CURRENT_DESKTOP=GNOME, XDG_SESSION_TYPE=wayland, DBUS_SYSTEM_BUS_ADDRESS and
# ZURORU_GLOBAL_SHORTCUTS_CONTROL (the test backend's bus name, see below).
#
# Settings: ZURORU_HEADLESS=1 always starts a virtual display; ZURORU_SESSION_KEEP=1 keeps the
# session's folder (logs, home) after stopping; ZURORU_SCREEN (default 1600x1000x24, the
# Wayland session's monitor takes its width and height); ZURORU_BUILD_DIR (default build) holds
# the Wayland session's stand-ins (the targets zuroru-logind-stand-in and
# zuroru-global-shortcuts-backend).
# shellcheck source=scripts/lib/wayland-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/wayland-session.sh"

ZS_PIDS=()
ZS_DIR=""
ZS_KEYRING_PASSWORD="zuroru-session"

zs_log() { echo "session: $*" >&2; }

# zs_wait_for SECONDS DESCRIPTION COMMAND...: runs COMMAND until it succeeds, giving up after
# SECONDS (then returns 1).
zs_wait_for() {
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            zs_log "gave up waiting for $what"
            return 1
        fi
        sleep 0.1
    done
}

# zs_spawn NAME COMMAND...: starts COMMAND in its own process group, output to the session's
# log folder, and remembers it for zuroru_session_stop.
zs_spawn() {
    local name=$1
    shift
    setsid "$@" >"$ZS_DIR/logs/$name.log" 2>&1 </dev/null &
    ZS_PIDS+=("$!")
}

zs_bus_has_name() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# Running and not a zombie (our own children stay zombies until waited for).
zs_alive() {
    local state
    state=$(grep -s '^State:' "/proc/$1/status") || return 1  # gone, even while it is read
    [[ ! $state =~ ^State:[[:space:]]*Z ]]
}

zuroru_display_usable() {
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

# Temporary HOME and XDG folders.
zs_private_dirs() {
    ZS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zuroru-session.XXXXXX")
    mkdir -p "$ZS_DIR/logs" "$ZS_DIR/home" "$ZS_DIR/runtime"
    chmod 700 "$ZS_DIR/runtime"
    # A real display's X authority usually sits in the real home, which is about to change.
    if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
        export XAUTHORITY="$HOME/.Xauthority"
    fi
    export HOME="$ZS_DIR/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
    export XDG_RUNTIME_DIR="$ZS_DIR/runtime"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
        "$HOME/Downloads" "$HOME/Desktop"
    export ZURORU_SESSION_DIR="$ZS_DIR"
}

# A virtual display with openbox as its window manager. Xvfb chooses a free display number
# itself (-displayfd) and writes it once it accepts connections, so sessions started side by
# side never share a display and nothing has to guess which server won a number. -noreset:
# by default the server resets when its last client leaves, and a client connecting meanwhile
# (the window manager just after the readiness check) is refused.
zs_start_display() {
    local screen=${ZURORU_SCREEN:-1600x1000x24} numberfile="$ZS_DIR/display-number" n
    : >"$numberfile"
    setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$numberfile" >"$ZS_DIR/logs/xvfb.log" 2>&1 </dev/null &
    ZS_PIDS+=("$!")
    zs_wait_for 60 "the virtual display" grep -qx '[0-9][0-9]*' "$numberfile" || return 1
    n=$(head -n1 "$numberfile")
    DISPLAY=":$n" zs_wait_for 30 "the virtual display :$n" xdpyinfo || return 1
    zs_spawn openbox env DISPLAY=":$n" openbox --sm-disable
    DISPLAY=":$n" zs_wait_for 30 "the window manager on :$n" \
        sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
    export DISPLAY=":$n"
    unset XAUTHORITY WAYLAND_DISPLAY
    zs_log "virtual display $DISPLAY ($screen) with openbox"
}

# The session bus and the services on it.
zs_start_bus() {
    zs_start_session_bus || return 1
    zs_start_keyring || return 1
    zs_start_accessibility || return 1
    if [ -n "${DISPLAY:-}" ]; then
        zs_spawn dunst dunst
        zs_wait_for 60 "the notification daemon" zs_bus_has_name org.freedesktop.Notifications \
            || return 1
    fi
}

zs_start_session_bus() {
    local addrfile="$ZS_DIR/bus-address"
    zs_spawn dbus dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=1
    # The address is the daemon's first line of output.
    zs_wait_for 60 "the session bus" sh -c "grep -q '^unix:' '$ZS_DIR/logs/dbus.log'" || return 1
    DBUS_SESSION_BUS_ADDRESS=$(grep -m1 '^unix:' "$ZS_DIR/logs/dbus.log")
    export DBUS_SESSION_BUS_ADDRESS
    echo "$DBUS_SESSION_BUS_ADDRESS" >"$addrfile"
}

# The keyring works headless only when started unlocked; on a new home this creates the
# "login" keyring with that password and makes it the default collection.
zs_start_keyring() {
    setsid sh -c "printf '%s' '$ZS_KEYRING_PASSWORD' | exec gnome-keyring-daemon --foreground --unlock --components=secrets" \
        >"$ZS_DIR/logs/keyring.log" 2>&1 </dev/null &
    ZS_PIDS+=("$!")
    zs_wait_for 60 "the secret service" zs_bus_has_name org.freedesktop.secrets || return 1
}

zs_start_accessibility() {
    local launcher
    for launcher in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
        [ -x "$launcher" ] && break
    done
    if [ -x "$launcher" ]; then
        zs_spawn at-spi "$launcher" --launch-immediately
        zs_wait_for 60 "the accessibility bus" zs_bus_has_name org.a11y.Bus || return 1
    else
        zs_log "no at-spi-bus-launcher; accessibility starts on demand"
    fi
    unset NO_AT_BRIDGE
}

# Checks that a secret can be stored and read back without a prompt.
zuroru_keyring_check() {
    printf 'ok' | timeout 10 secret-tool store --label="session check" zuroru-check 1 &&
        [ "$(timeout 10 secret-tool lookup zuroru-check 1)" = ok ] &&
        timeout 10 secret-tool clear zuroru-check 1
}

# Starts the private session (see the top of this file). Returns non-zero when a part failed;
# the caller's trap then stops what was started.
zuroru_session_start() {
    zs_private_dirs
    if [ "${ZURORU_SESSION:-x11}" = wayland ]; then
        # GTK chooses its Wayland backend by itself when WAYLAND_DISPLAY is set.
        unset GDK_BACKEND
        zs_start_wayland_session || return 1
    else
        if [ "${ZURORU_HEADLESS:-0}" = 1 ] || ! zuroru_display_usable; then
            zs_start_display || return 1
        else
            zs_log "using display $DISPLAY"
        fi
        export GDK_BACKEND=x11
        zs_start_bus || return 1
    fi
    if ! zuroru_keyring_check; then
        zs_log "the keyring does not store secrets; see $ZS_DIR/logs/keyring.log"
        return 1
    fi
    zs_log "ready: HOME=$HOME DISPLAY=$DISPLAY logs in $ZS_DIR/logs"
}

# zs_wait_gone SECONDS PID: waits until PID has ended (polling), at most SECONDS.
zs_wait_gone() {
    local deadline=$((SECONDS + $1))
    while zs_alive "$2" && ((SECONDS < deadline)); do
        sleep 0.1
    done
}

# The processes of this session: what it started and whatever those started in turn, all of
# which carry the session's own runtime folder in their environment. (Services a bus starts on
# demand leave the process tree: the bus daemon's helper hands them to init.)
zs_session_processes() {
    local file pid
    [ -n "$ZS_DIR" ] || return 0
    grep -lzx -- "XDG_RUNTIME_DIR=$ZS_DIR/runtime" /proc/[0-9]*/environ 2>/dev/null |
        while IFS= read -r file; do
            pid=${file#/proc/}
            pid=${pid%/environ}
            [ "$pid" != "$$" ] && [ "$pid" != "$BASHPID" ] && echo "$pid"
        done
}

# zs_stop SECONDS PID...: asks the processes to end (SIGTERM), waits until they have, at most
# SECONDS each, then ends those left (SIGKILL).
zs_stop() {
    local grace=$1 pid
    shift
    for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "$@"; do
        zs_wait_gone "$grace" "$pid"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Stops everything zuroru_session_start started (newest first, each process before the rest of
# its group, so the compositor ends its XWayland itself), then what the buses started on demand
# (the settings store, the document portal...), and removes the session's folder. A second
# interrupt while it runs does not cut it short.
zuroru_session_stop() {
    local i pid traps
    traps=$(trap -p INT TERM)
    trap '' INT TERM
    for ((i = ${#ZS_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${ZS_PIDS[i]}
        zs_stop 3 "$pid"
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    mapfile -t ZS_PIDS < <(zs_session_processes)
    [ ${#ZS_PIDS[@]} -eq 0 ] || zs_stop 3 "${ZS_PIDS[@]}"
    zs_remove_xwayland_locks
    # The document portal's file system, should its process have gone without unmounting it.
    if [ -n "$ZS_DIR" ] && mountpoint -q "$ZS_DIR/runtime/doc" 2>/dev/null; then
        fusermount -u -z "$ZS_DIR/runtime/doc" 2>/dev/null || umount -l "$ZS_DIR/runtime/doc" 2>/dev/null || true
    fi
    ZS_PIDS=()
    if [ -n "$ZS_DIR" ] && [ -d "$ZS_DIR" ]; then
        if [ "${ZURORU_SESSION_KEEP:-0}" = 1 ]; then
            zs_log "kept $ZS_DIR"
        else
            rm -rf "$ZS_DIR"
        fi
    fi
    ZS_DIR=""
    trap - INT TERM
    eval "$traps"
}
