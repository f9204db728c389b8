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

# Xvfb picks a free display itself and names it on descriptor 3, so tests started
# side by side never share a server.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
number=$(head -n 1 "$work/display" 2>/dev/null)
[ -n "$number" ] || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
started=":$number"

export DISPLAY="$started" PELVANE_SYSTEM_DIR="$work/system" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM PELVANE_UI
mkdir -p "$PELVANE_SYSTEM_DIR"
"$@"
