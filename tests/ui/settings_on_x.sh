#!/bin/sh
# The settings sheet on a real X server, on the path a user takes: pelvane-scan
# --settings opens it, a keypress closes it (Escape cancels, Return is OK), and the
# end code is printed. Starts its own Xvfb; skips (77) where none can start.
# Usage: settings_on_x.sh PELVANE_SCAN
set -u
program=$1
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: Xvfb is not installed (Debian package xvfb)"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "skipped: xdotool is not installed"; exit 77; }

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: the first without a lock file.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "skipped: no free X display number"; exit 77; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X${display#:}" ] || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

export DISPLAY="$display" PELVANE_SYSTEM_DIR="$work/system" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM PELVANE_UI
mkdir -p "$PELVANE_SYSTEM_DIR"

# Opens the sheet of `host`, waits for its window titled `caption`, sends `key`
# and checks the end code printed.
check() {
  host=$1 caption=$2 key=$3 expected=$4
  "$program" --settings --host "$host" >"$work/out" 2>"$work/err" &
  scan=$!
  window=$(timeout 30 xdotool search --sync --name "^$caption\$" | head -n 1)
  if [ -z "$window" ]; then
    kill "$scan" 2>/dev/null
    echo "FAIL: no window \"$caption\" appeared"; cat "$work/err"; exit 1
  fi
  sleep 0.5
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key "$key"
  wait "$scan"
  status=$?
  if [ "$status" -ne 0 ] || ! grep -qx "settings: end code $expected" "$work/out"; then
    echo "FAIL: $host with $key: exit $status"; cat "$work/out" "$work/err"; exit 1
  fi
  echo "ok: $host, $key: end code $expected"
}

check Quillet "Quillet TWAIN 32 V.2.1" Escape -1
check Larkspire "Larkspire" Return 500
grep -q "^\[Untitle_SET\]" "$PELVANE_SYSTEM_DIR/Larkspir.INI" || { echo "FAIL: OK saved nothing"; exit 1; }
