# shellcheck shell=bash
# The headless GNOME Wayland session of session.sh (ZURORU_SESSION=wayland); sourced by it and
# using its helpers (zs_spawn, zs_wait_for, ZS_DIR). The parts, in the order they need each
# other:
#   a private system bus with a login-manager stand-in (GNOME Shell will not start without
#     org.freedesktop.login1, and these machines run no login manager);
#   the session bus, the keyring and the accessibility bus, as in the X11 session;
#   PipeWire, then WirePlumber (the screen-cast streams);
#   GNOME Shell on a virtual monitor, not bare mutter: the portal's window picker gets its
#     window list from the shell. It starts XWayland and is the notification service;
#   the portal backend of GNOME and the portal frontend, started here with the Wayland display
#     (a bus activation would start them without it), and a GlobalShortcuts backend for tests
#     (tests/support/session/GlobalShortcutsBackend.cpp), which the frontend finds through
#     XDG_DESKTOP_PORTAL_DIR.

ZS_WAYLAND_NAME=wayland-zuroru
ZS_SHELL_PID=""
ZS_GLOBAL_SHORTCUTS_NAME=org.freedesktop.impl.portal.desktop.zurorutest
ZS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# zs_stand_in TARGET: the path of a stand-in program the build made (tests/CMakeLists.txt).
zs_stand_in() {
    local build path
    build=$(realpath -m "${ZURORU_BUILD_DIR:-$ZS_ROOT/build}")
    path="$build/tests/$1"
    if [ ! -x "$path" ]; then
        zs_log "no $path; build it first: cmake --build $build --target $1"
        return 1
    fi
    echo "$path"
}

zs_system_bus_has_name() {
    gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# A system bus of the session's own: its own socket and a policy that allows everything.
zs_start_system_bus() {
    local conf="$ZS_DIR/system-bus.conf" logind
    logind=$(zs_stand_in zuroru-logind-stand-in) || return 1
    cat >"$conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
    zs_spawn system-bus dbus-daemon --config-file="$conf" --nofork --nopidfile --print-address=1
    zs_wait_for 60 "the system bus" sh -c "grep -q '^unix:' '$ZS_DIR/logs/system-bus.log'" ||
        return 1
    DBUS_SYSTEM_BUS_ADDRESS=$(grep -m1 '^unix:' "$ZS_DIR/logs/system-bus.log")
    export DBUS_SYSTEM_BUS_ADDRESS
    zs_spawn logind "$logind"
    zs_wait_for 60 "the login-manager stand-in" zs_system_bus_has_name org.freedesktop.login1
}

zs_pipewire_has_wireplumber() {
    pw-dump 2>/dev/null | grep -q '"application.name": "WirePlumber"'
}

zs_start_pipewire() {
    zs_spawn pipewire pipewire
    zs_wait_for 60 "PipeWire" test -S "$XDG_RUNTIME_DIR/pipewire-0" || return 1
    zs_spawn wireplumber wireplumber
    zs_wait_for 60 "WirePlumber" zs_pipewire_has_wireplumber
}

# The `:N` argument of the compositor's XWayland child, once it runs.
zs_xwayland_display() {
    local shell=$1 dir arg
    for dir in /proc/[0-9]*; do
        [ "$(awk '{print $4}' "$dir/stat" 2>/dev/null)" = "$shell" ] || continue
        [ "$(cat "$dir/comm" 2>/dev/null)" = Xwayland ] || continue
        while IFS= read -r -d '' arg; do
            if [[ $arg =~ ^:[0-9]+$ ]]; then
                echo "$arg"
                return 0
            fi
        done <"$dir/cmdline"
    done
    return 1
}

zs_shell_ready() {
    [ -S "$XDG_RUNTIME_DIR/$ZS_WAYLAND_NAME" ] && zs_bus_has_name org.gnome.Shell &&
        zs_bus_has_name org.freedesktop.Notifications &&
        zs_xwayland_display "$1" >/dev/null &&
        compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" >/dev/null
}

zs_shell_overview() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<$1>" \
        >/dev/null 2>&1
}

zs_shell_overview_is() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive |
        grep -q "<$1>"
}

zs_start_gnome_shell() {
    local screen=${ZURORU_SCREEN:-1600x1000x24} shell
    # The compositor refuses to start XWayland unless the X socket folder is world-writable
    # and sticky, as on a desktop.
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix 2>/dev/null
    if [ "$(stat -c %a /tmp/.X11-unix)" != 1777 ]; then
        zs_log "/tmp/.X11-unix is not mode 1777 (and cannot be made so): no XWayland"
        return 1
    fi
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
    zs_spawn gnome-shell gnome-shell --headless --wayland \
        --virtual-monitor "${screen%x*}" --wayland-display "$ZS_WAYLAND_NAME"
    shell=${ZS_PIDS[-1]}
    ZS_SHELL_PID=$shell
    # Mutter 43 crashes in its teardown when stopped (a segfault in meta_context_destroy, once
    # it serves no one); out of the job table, the shell does not report that as a fault here.
    disown "$shell"
    zs_wait_for 120 "GNOME Shell" zs_shell_ready "$shell" || return 1
    # The shell opens its overview at start, as after a login; the tests' windows show as on a
    # desktop in use.
    zs_shell_overview false
    zs_wait_for 30 "GNOME Shell to leave its overview" zs_shell_overview_is false || return 1
    export WAYLAND_DISPLAY=$ZS_WAYLAND_NAME
    DISPLAY=$(zs_xwayland_display "$shell")
    XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n1)
    export DISPLAY XAUTHORITY
    # What the bus starts on demand (the settings store, the GTK portal backend) sees the
    # session, as a desktop's session manager arranges.
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR DBUS_SYSTEM_BUS_ADDRESS
}

zs_portal_version() {
    gdbus call --session --dest org.freedesktop.portal.Desktop \
        --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.DBus.Properties.Get "org.freedesktop.portal.$1" version
}

# The frontend reads its backends from XDG_DESKTOP_PORTAL_DIR when it is set: GNOME's and
# GTK's as installed, and the test backend of GlobalShortcuts, which GNOME 43 lacks.
zs_portal_dir() {
    local dir="$ZS_DIR/portals" installed=/usr/share/xdg-desktop-portal/portals
    mkdir -p "$dir"
    cp "$installed/gnome.portal" "$installed/gtk.portal" "$dir/" || return 1
    cat >"$dir/zurorutest.portal" <<EOF
[portal]
DBusName=$ZS_GLOBAL_SHORTCUTS_NAME
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=gnome
EOF
    echo "$dir"
}

zs_start_portals() {
    local backend dir
    backend=$(zs_stand_in zuroru-global-shortcuts-backend) || return 1
    dir=$(zs_portal_dir) || return 1
    zs_spawn global-shortcuts "$backend"
    zs_wait_for 60 "the GlobalShortcuts test backend" zs_bus_has_name "$ZS_GLOBAL_SHORTCUTS_NAME" ||
        return 1
    zs_spawn portal-gnome /usr/libexec/xdg-desktop-portal-gnome
    zs_wait_for 60 "the GNOME portal backend" \
        zs_bus_has_name org.freedesktop.impl.portal.desktop.gnome || return 1
    # A frontend the bus starts later (should this one end) reads the same folder.
    export XDG_DESKTOP_PORTAL_DIR=$dir
    dbus-update-activation-environment XDG_DESKTOP_PORTAL_DIR
    zs_spawn portal /usr/libexec/xdg-desktop-portal
    # The frontend exports ScreenCast a moment after it owns its name. Asked before, the bus
    # would start a second frontend to answer.
    zs_wait_for 60 "the portal's ScreenCast" zs_portal_ready "${ZS_PIDS[-1]}" || return 1
    zs_wait_for 60 "the portal's GlobalShortcuts" zs_portal_version GlobalShortcuts
}

zs_portal_ready() {
    [ "$(zs_bus_owner_pid org.freedesktop.portal.Desktop)" = "$1" ] && zs_portal_version ScreenCast
}

zs_bus_owner_pid() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null |
        sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

zs_start_wayland_session() {
    # Nothing here may reach a display of another session (one of an X11 session stopped just
    # before, say): the accessibility registry would open it and end with it.
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
    zs_start_system_bus || return 1
    zs_start_session_bus || return 1
    zs_start_keyring || return 1
    zs_start_accessibility || return 1
    zs_start_pipewire || return 1
    zs_start_gnome_shell || return 1
    zs_start_portals || return 1
    zs_log "Wayland session: WAYLAND_DISPLAY=$WAYLAND_DISPLAY (XWayland $DISPLAY); portal versions:" \
        "ScreenCast $(zs_portal_version ScreenCast), RemoteDesktop $(zs_portal_version RemoteDesktop)," \
        "GlobalShortcuts $(zs_portal_version GlobalShortcuts)"
}

# The compositor leaves its X display's lock file and socket behind when it is stopped; a lock
# of a process that is gone would only be taken over, but the folder stays tidy without them.
zs_remove_xwayland_locks() {
    local lock n
    [ -n "$ZS_SHELL_PID" ] || return 0
    for lock in /tmp/.X[0-9]*-lock; do
        if [ ! -f "$lock" ] || [ "$(tr -d ' \n' <"$lock")" != "$ZS_SHELL_PID" ]; then continue; fi
        n=${lock#/tmp/.X}
        n=${n%-lock}
        rm -f "$lock" "/tmp/.X11-unix/X$n"
    done
    ZS_SHELL_PID=""
}
