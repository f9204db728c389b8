#!/bin/sh
# A calibration on a sheet that is not white (the sample sheet) or without a sheet
# fails with a message saying so and keeps the calibration there was, through the
# SANE backend's button and through pelvane-scan --calibrate (SCAN_CalibrateScanner,
# the wizard's calibration); one measured on white that cannot be saved says that,
# not "insert a white sheet".
# Arguments: pelvane-scan, scanimage, backend directory, scratch directory, sanitizer preload.
set -eu
pelvane_scan=$1 scanimage=$2 lib=$3 work=$4 preload=${5:-}

rm -rf "$work"
mkdir -p "$work/sane.d/dll.d" "$work/system" "$work/blocked/q480x.shd"
echo q480x >"$work/sane.d/dll.d/q480x"
export SANE_CONFIG_DIR="$work/sane.d" LD_LIBRARY_PATH="$lib" PELVANE_SYSTEM_DIR="$work/system" PELVANE_UI=console
unset Q480X_SIM_SHEET Q480X_SIM_FAULT
[ -n "$preload" ] && export LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs "$@" that must fail and say $1 (a fixed string) on standard error; the
# calibration file must stay as it was.
expect_refused() {
  said=$1
  shift
  cp "$work/system/q480x.shd" "$work/before.shd"
  if "$@" >"$work/out.txt" 2>&1; then fail "$* succeeded"; fi
  cat "$work/out.txt"
  grep -qF "$said" "$work/out.txt" || fail "$* did not say: $said"
  cmp -s "$work/system/q480x.shd" "$work/before.shd" || fail "$* changed the calibration file"
}

Q480X_SIM_SHEET=white "$scanimage" -d q480x:sim -n --calibrate
[ "$(stat -c %s "$work/system/q480x.shd")" -eq 11496 ] || fail "no calibration from the white sheet"

expect_refused "the calibration sheet is not white" "$scanimage" -d q480x:sim -n --calibrate
expect_refused "no sheet was found" env Q480X_SIM_FAULT=nopaper "$scanimage" -d q480x:sim -n --calibrate
expect_refused "The calibration sheet is not white" "$pelvane_scan" --calibrate
expect_refused "No sheet was found for the calibration" env Q480X_SIM_FAULT=nopaper "$pelvane_scan" --calibrate

# The scanner still scans with the calibration kept.
"$scanimage" -d q480x:sim --mode Gray --resolution 50 -o "$work/page.pnm" || fail "no scan after the refusals"

# A calibration file that cannot be replaced (a directory stands in its place).
for program in "$scanimage -d q480x:sim -n --calibrate" "$pelvane_scan --calibrate"; do
  if PELVANE_SYSTEM_DIR="$work/blocked" Q480X_SIM_SHEET=white $program >"$work/out.txt" 2>&1; then
    fail "$program saved where it cannot"
  fi
  cat "$work/out.txt"
  grep -qi "could not be saved as $work/blocked/q480x.shd" "$work/out.txt" || fail "$program did not say it could not save"
  if grep -qi "insert a clean white sheet" "$work/out.txt"; then fail "$program blamed the sheet"; fi
done
[ "$failures" -eq 0 ]
