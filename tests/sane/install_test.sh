#!/bin/sh
# The build installed as a package would be, with the prefix /usr into a DESTDIR
# staging, and Debian's scanimage lists the scanner from the staged files alone: the
# backend in /usr/<libdir>/sane, its configuration in /etc/sane.d (not /usr/etc), the
# driver and the platform library where the install put them.
# Arguments: cmake, build directory, libdir relative to the prefix, scanimage, scratch
# directory, sanitizer preload.
set -eu
cmake=$1 build=$2 libdir=$3 scanimage=$4 work=$5 preload=${6:-}

rm -rf "$work"
stage="$work/stage"
DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr >"$work.install.log" 2>&1 || { cat "$work.install.log"; exit 1; }
rm -f "$work.install.log"
backend="$stage/usr/$libdir/sane"
[ -f "$backend/libsane-q480x.so.1" ] || { echo "no backend in $backend"; exit 1; }
[ -f "$stage/etc/sane.d/dll.d/q480x" ] || { echo "no dll.d entry in /etc/sane.d"; exit 1; }
[ -f "$stage/etc/sane.d/q480x.conf" ] || { echo "no q480x.conf in /etc/sane.d"; exit 1; }
[ ! -e "$stage/usr/etc" ] || { echo "configuration installed under /usr/etc"; exit 1; }
[ -f "$stage/usr/share/man/man5/sane-q480x.5" ] || { echo "no sane-q480x(5) man page"; exit 1; }

mkdir -p "$work/system"
[ -n "$preload" ] && export LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0
listed=$(cd "$work" && SANE_CONFIG_DIR="$stage/etc/sane.d" LD_LIBRARY_PATH="$backend" \
  PELVANE_SYSTEM_DIR="$work/system" SANE_DEBUG_Q480X=1 "$scanimage" -L 2>&1)
echo "$listed"
echo "$listed" | grep -q "device \`q480x:sim' is a Pelvane" || { echo "the installed backend did not list q480x:sim"; exit 1; }
