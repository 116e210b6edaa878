#!/bin/sh
# Runs a test program on a D-Bus session bus of its own, with a GNOME Keyring on it whose
# "login" collection (the default one) is unlocked, so that nothing asks for a password:
#   with-keyring.sh [--without-keyring] program [arguments...]
# --without-keyring: the same private bus, with nothing on it that keeps secrets.
# HOME and the XDG directories are a new temporary directory, removed afterwards, so the
# user's own keyring and settings are never touched. Needs no display; works as root too.
set -eu

if [ "${1:-}" = "--inside" ]; then
    # On the private bus (dbus-run-session set DBUS_SESSION_BUS_ADDRESS).
    mode=$2
    shift 2
    if [ "$mode" = keyring ]; then
        # --unlock creates the "login" collection with this password, or unlocks it; the
        # daemon prints the variables its clients look for.
        variables=$(printf 'vellmo-tests' | gnome-keyring-daemon --unlock --components=secrets)
        for line in $variables; do
            case $line in
            GNOME_KEYRING_CONTROL=* | SSH_AUTH_SOCK=*) export "$line" ;;
            esac
        done
    fi
    exec "$@"
fi

mode=keyring
if [ "${1:-}" = "--without-keyring" ]; then
    mode=none
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--without-keyring] program [arguments...]" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellmo-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/runtime"
mkdir "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" \
    XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
# QtKeychain takes KWallet on a KDE desktop: here it is the Secret Service.
export XDG_CURRENT_DESKTOP=GNOME
unset KDE_SESSION_VERSION KDE_FULL_SESSION DESKTOP_SESSION GNOME_KEYRING_CONTROL

# A session bus with no service directories: nothing is started on demand, so without the
# daemon started above no Secret Service answers (the system's would otherwise be started).
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

status=0
dbus-run-session --config-file="$scratch/bus.conf" -- "$0" --inside "$mode" "$@" || status=$?
exit "$status"
