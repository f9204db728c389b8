#!/bin/sh
# The README's recipe for using the backend from the build tree, run as written: its
# lines are taken from the README, with only the build directory and the scratch
# configuration directory put where this build has them.
# Arguments: README, build directory, scratch directory, this build's libdir.
set -eu
readme=$1 build=$2 work=$3 libdir=$4

rm -rf "$work"
mkdir -p "$work/system"
recipe=$(awk '/^From the build tree, without installing/ { inside = 1; next }
              inside && /^    / { sub(/^    /, ""); print; next }
              inside && NF && !/^    / { exit }' "$readme")
[ -n "$recipe" ] || { echo "no build-tree recipe in $readme"; exit 1; }
echo "$recipe" | grep -q "scanimage -L" || { echo "the recipe does not list the scanner"; exit 1; }
recipe=$(echo "$recipe" | sed -e "s#\$PWD/build/dev/lib/x86_64-linux-gnu#$build/$libdir#g" \
                                -e "s#\$PWD/build/dev#$build#g" -e "s#/tmp/sane.d#$work/sane.d#g")
echo "$recipe"
listed=$(cd "$work" && PELVANE_SYSTEM_DIR="$work/system" sh -eu -c "$recipe" 2>&1)
echo "$listed"
echo "$listed" | grep -q "device \`q480x:sim' is a Pelvane" || { echo "the recipe did not list q480x:sim"; exit 1; }
