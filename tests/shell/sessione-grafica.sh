#!/usr/bin/env bash
# Runs a command in a graphical session of its own: a session bus, a virtual X display (the
# display number chosen by Xvfb itself, so that parallel tests never collide) and a
# notification server. Everything started here is ended by its pid.
set -euo pipefail
if [ -z "${VELMASTA_SESSIONE_PROVA:-}" ]; then
  exec env VELMASTA_SESSIONE_PROVA=1 dbus-run-session -- "$0" "$@"
fi
cartella=$(mktemp -d /tmp/sessione-XXXXXX)
pids=()
fine() {
  local rc=$?
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$cartella"
  exit "$rc"
}
trap fine EXIT
# Tenths of a second to wait for each server: generous, a loaded machine may start them slowly.
limite=1200
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$cartella/display" 2>"$cartella/xvfb.log" &
pids+=($!)
for _ in $(seq 1 "$limite"); do
  [ -s "$cartella/display" ] && break
  sleep 0.1
done
[ -s "$cartella/display" ] || { echo "Xvfb did not start:" >&2; cat "$cartella/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$cartella/display")"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
# The locked containers of CI cannot run WebKit's sandbox; only the tests switch it off.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
/usr/lib/notification-daemon/notification-daemon >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 "$limite"); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null |
    grep -q true && break
  sleep 0.1
done
"$@"
