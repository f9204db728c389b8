#!/bin/sh
# saned on the loopback address of a private network namespace serves the virtual
# scanner; scanimage scans a page through SANE's net backend, and the page must be
# byte for byte the page scanned locally.
# Arguments: backend directory, scanimage, saned, scratch directory, sanitizer preload.
set -eu
lib=$1 scanimage=$2 saned=$3 work=$4 preload=${5:-}

if ! unshare -n true 2>/dev/null; then
  echo "skipped: no private network namespace can be made here (unshare -n)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/server/dll.d" "$work/client" "$work/system"
: >"$work/server/dll.conf"
echo q480x >"$work/server/dll.d/q480x"
echo net >"$work/client/dll.conf"
echo 127.0.0.1 >"$work/client/net.conf"
export LD_LIBRARY_PATH="$lib" PELVANE_SYSTEM_DIR="$work/system" WORK="$work" SCANIMAGE="$scanimage" SANED="$saned"
[ -n "$preload" ] && export LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0

exec unshare -n sh -eu -c '
  ip link set lo up
  page="-d q480x:sim --mode Gray --resolution 100"
  SANE_CONFIG_DIR=$WORK/server Q480X_SIM_SHEET=white "$SCANIMAGE" -d q480x:sim -n --calibrate
  SANE_CONFIG_DIR=$WORK/server "$SCANIMAGE" $page >"$WORK/local.pnm"

  SANE_CONFIG_DIR=$WORK/server "$SANED" -l -e -b 127.0.0.1 2>"$WORK/saned.log" &
  saned=$!
  trap "kill $saned 2>/dev/null || true" EXIT
  tries=0
  until SANE_CONFIG_DIR=$WORK/client "$SCANIMAGE" -L 2>/dev/null | grep -q "net:127.0.0.1:q480x:sim"; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ]; then echo "saned never listed the scanner"; cat "$WORK/saned.log"; exit 1; fi
    sleep 0.2
  done
  SANE_CONFIG_DIR=$WORK/client "$SCANIMAGE" -d net:127.0.0.1:q480x:sim --mode Gray --resolution 100 >"$WORK/net.pnm"
  if ! cmp "$WORK/local.pnm" "$WORK/net.pnm"; then echo "the page through saned differs"; exit 1; fi
  echo "the page through saned is the local page, $(wc -c <"$WORK/net.pnm") bytes"
'
