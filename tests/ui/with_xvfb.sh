#!/bin/sh
# Runs a command on a real X server of its own: starts Xvfb on a free display,
# runs the command with DISPLAY pointing there (and a scratch system and data
# directory), stops the server. Skips (77) where Xvfb or xdotool is missing.
# Usage: with_xvfb.sh COMMAND [ARGUMENTS...]
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: Xvfb is not installed (Debian package xvfb)"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "skipped: xdotool is not installed"; exit 77; }

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: the first without a lock file. Xvfb refuses a number
# another test took meanwhile; the next one is tried then.
started=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$server" 2>/dev/null; then started=":$n"; break; fi
  server=""
done
[ -n "$started" ] || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

export DISPLAY="$started" PELVANE_SYSTEM_DIR="$work/system" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM PELVANE_UI
mkdir -p "$PELVANE_SYSTEM_DIR"
"$@"
