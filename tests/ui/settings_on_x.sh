#!/bin/sh
# The settings sheet on a real X server, on the path a user takes: pelvane-scan
# --settings opens it, a keypress closes it (Escape cancels, Return is OK), and the
# end code is printed. Run on an X server of its own (with_xvfb.sh).
# Usage: with_xvfb.sh settings_on_x.sh PELVANE_SCAN
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Opens the sheet of `host`, waits for its window titled `caption`, sends `keys`
# (a space-separated sequence, each after the last has been answered) and checks
# the end code printed. A sheet that stops answering is killed after 20 seconds.
check() {
  host=$1 caption=$2 keys=$3 expected=$4
  "$program" --settings --host "$host" >"$work/out" 2>"$work/err" &
  scan=$!
  window=$(timeout 30 xdotool search --sync --name "^$caption\$" | head -n 1)
  if [ -z "$window" ]; then
    kill "$scan" 2>/dev/null
    echo "FAIL: no window \"$caption\" appeared"; cat "$work/err"; exit 1
  fi
  sleep 0.5
  xdotool windowfocus --sync "$window" 2>/dev/null
  for key in $keys; do
    xdotool key "$key"
    if [ "$key" = F1 ]; then
      timeout 10 xdotool search --sync --onlyvisible --name '^Help$' >/dev/null ||
        { kill "$scan"; echo "FAIL: $host: F1 showed no help pop-up"; exit 1; }
    else
      # The key after F1 closes the pop-up; the next one reaches the sheet.
      for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name '^Help$' >/dev/null 2>&1 || break
        sleep 0.1
      done
    fi
  done
  ( sleep 20; kill "$scan" 2>/dev/null ) &
  watchdog=$!
  wait "$scan"
  status=$?
  kill "$watchdog" 2>/dev/null
  if [ "$status" -ne 0 ] || ! grep -qx "settings: end code $expected" "$work/out"; then
    echo "FAIL: $host with $keys: exit $status"; cat "$work/out" "$work/err"; exit 1
  fi
  echo "ok: $host, $keys: end code $expected"
}

check Quillet "Quillet TWAIN 32 V.2.1" Escape -1
check Quillet "Quillet TWAIN 32 V.2.1" Return 500
# F1 opens the help pop-up, Escape closes it, and the sheet answers the next key.
check Quillet "Quillet TWAIN 32 V.2.1" "F1 Escape Escape" -1
check Larkspire "Larkspire" "F1 a Escape" -1
check Larkspire "Larkspire" Return 500
grep -q "^\[Untitle_SET\]" "$PELVANE_SYSTEM_DIR/Larkspir.INI" || { echo "FAIL: OK saved nothing"; exit 1; }
