#!/bin/sh
# Runs a command against a keyring of its own: a private session bus with a fresh GNOME Keyring
# whose "login" collection is unlocked and the default, its files in a temporary folder that is
# removed afterwards. The user's own keyring is never reached. The keyring daemon ends with the
# bus, which ends with the command.
set -eu

if [ "${1:-}" != --on-private-bus ]; then
    exec dbus-run-session -- sh "$0" --on-private-bus "$@"
fi
shift

root=$(mktemp -d "${TMPDIR:-/tmp}/orvell-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"
mkdir -m 700 "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

# Tests unlock the collection again with this after locking it.
export ORVELL_TEST_KEYRING_PASSWORD=orvell-test-keyring
# Returns once the daemon serves on the bus; with no keyring yet it creates "login" with this
# password and makes it the default collection.
printf '%s' "$ORVELL_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

"$@"
