#!/bin/sh
# The build installed into a scratch prefix, and Debian's scanimage lists the scanner
# from the installed files alone: the backend in libdir/sane, its configuration in
# etc/sane.d, the driver and the platform library where the install put them.
# Arguments: cmake, build directory, libdir relative to the prefix, scanimage, scratch
# directory, sanitizer preload.
set -eu
cmake=$1 build=$2 libdir=$3 scanimage=$4 work=$5 preload=${6:-}

rm -rf "$work"
"$cmake" --install "$build" --prefix "$work/prefix" >"$work.install.log" 2>&1 || { cat "$work.install.log"; exit 1; }
rm -f "$work.install.log"
backend="$work/prefix/$libdir/sane"
[ -f "$backend/libsane-q480x.so.1" ] || { echo "no backend in $backend"; exit 1; }
[ -f "$work/prefix/etc/sane.d/dll.d/q480x" ] || { echo "no dll.d entry"; exit 1; }
[ -f "$work/prefix/etc/sane.d/q480x.conf" ] || { echo "no q480x.conf"; exit 1; }

mkdir -p "$work/system"
[ -n "$preload" ] && export LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0
listed=$(cd "$work" && SANE_CONFIG_DIR="$work/prefix/etc/sane.d" LD_LIBRARY_PATH="$backend" \
  PELVANE_SYSTEM_DIR="$work/system" SANE_DEBUG_Q480X=1 "$scanimage" -L 2>&1)
echo "$listed"
echo "$listed" | grep -q "device \`q480x:sim' is a Pelvane" || { echo "the installed backend did not list q480x:sim"; exit 1; }
