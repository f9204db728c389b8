#!/bin/sh
# The page transforms and the 256-colour copy side by side with ImageMagick
# (convert) and vips on the same files in one run, with a plain cp of each page
# as the floor. Every figure is the best of $RUNS runs: wall seconds and peak
# resident memory (/usr/bin/time). Our transforms end by flushing the result to
# disk before it replaces the page; the other tools and cp do not, so the table
# also shows cp followed by sync.
#
#   bench/transform/compare.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR holds bin/transform_driver; WORK_DIR (default: a new directory under
# $TMPDIR or /tmp) receives the pages, some hundreds of megabytes.
set -eu

build=${1:?usage: compare.sh BUILD_DIR [WORK_DIR]}
driver=$build/bin/transform_driver
[ -x "$driver" ] || { echo "compare.sh: no $driver (build target transform_driver)" >&2; exit 1; }
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/pelvane-compare-XXXXXX")}
mkdir -p "$work"
runs=${RUNS:-3}
have_convert=$(command -v convert >/dev/null 2>&1 && echo yes || echo no)
have_vips=$(command -v vips >/dev/null 2>&1 && echo yes || echo no)

# best SETUP COMMAND...: runs SETUP (untimed) then COMMAND $runs times; prints
# "seconds KB" of the fastest run, or "failed".
best() {
  setup=$1
  shift
  fastest=""
  memory=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    sh -c "$setup"
    if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1; then
      echo "failed"
      return
    fi
    read -r seconds kb <"$work/time"
    if [ -z "$fastest" ] || [ "$(echo "$seconds < $fastest" | bc)" = 1 ]; then
      fastest=$seconds
      memory=$kb
    fi
    i=$((i + 1))
  done
  echo "$fastest $memory"
}

cell() {
  set -- $1
  if [ "$1" = failed ]; then printf '%16s' "failed"; else printf '%7.2fs %6.1fMB' "$1" "$(echo "$2 / 1024" | bc -l)"; fi
}

imagemagick_args() {
  case $1 in
    l90) echo "-rotate -90" ;;
    r90) echo "-rotate 90" ;;
    180) echo "-rotate 180" ;;
    vmirror) echo "-flip" ;;
    hmirror) echo "-flop" ;;
  esac
}

vips_args() {
  case $1 in
    l90) echo "rot IN OUT d270" ;;
    r90) echo "rot IN OUT d90" ;;
    180) echo "rot IN OUT d180" ;;
    vmirror) echo "flip IN OUT vertical" ;;
    hmirror) echo "flip IN OUT horizontal" ;;
  esac
}

printf '%-22s %-9s %16s %16s %16s %16s %16s\n' page operation pelvane convert vips cp cp+sync
for spec in "1 2550 3300" "8 2550 3300" "24 2550 3300" "24 5100 6600"; do
  set -- $spec
  bits=$1 width=$2 height=$3
  page=$work/page-$bits-$width.bmp
  "$driver" make "$bits" "$width" "$height" "$page"
  label="${width}x${height} ${bits}-bit"
  copy=$(best "rm -f '$work/copy.bmp'" cp "$page" "$work/copy.bmp")
  synced=$(best "rm -f '$work/copy.bmp'" sh -c "cp '$page' '$work/copy.bmp' && sync '$work/copy.bmp'")
  operations="l90 r90 180 vmirror hmirror"
  [ "$bits" = 24 ] && operations="$operations color256"
  for op in $operations; do
    if [ "$op" = color256 ]; then
      ours=$(best "rm -f '$work/out.bmp'" "$driver" color256 "$page" "$work/out.bmp")
      im=failed
      [ "$have_convert" = yes ] &&
        im=$(best "rm -f '$work/out.bmp'" convert "$page" -ordered-dither o8x8,6 -type Palette "BMP3:$work/out.bmp")
      vp="n/a"
    else
      ours=$(best "cp '$page' '$work/work.bmp'" "$driver" "$op" "$work/work.bmp")
      im=failed
      [ "$have_convert" = yes ] &&
        im=$(best "rm -f '$work/out.bmp'" convert "$page" $(imagemagick_args "$op") "BMP3:$work/out.bmp")
      vp=failed
      if [ "$have_vips" = yes ]; then
        args=$(vips_args "$op" | sed "s|IN|$page|; s|OUT|$work/out.v|")
        vp=$(best "rm -f '$work/out.v'" vips $args)
      fi
    fi
    printf '%-22s %-9s ' "$label" "$op"
    cell "$ours"
    printf ' '
    cell "$im"
    printf ' '
    if [ "$vp" = "n/a" ]; then printf '%16s' "n/a"; else cell "$vp"; fi
    printf ' '
    cell "$copy"
    printf ' '
    cell "$synced"
    printf '\n'
  done
done
rm -f "$work/time" "$work/copy.bmp" "$work/work.bmp" "$work/out.bmp" "$work/out.v"
[ -n "${2:-}" ] || rm -rf "$work"
