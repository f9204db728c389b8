#!/bin/sh
# DoCopyFile (through bitmap_copy) against cp on the same file, in one run:
# hyperfine when it is installed, else a timed loop of both.
#   bench/bitmap/compare_copy.sh [build directory] [file size in MB]
set -eu
build=${1:-build/dev}
size_mb=${2:-200}
copier="$build/bin/bitmap_copy"
[ -x "$copier" ] || { echo "build bitmap_copy first: cmake --build $build --target bitmap_copy" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/pelvane-copy-XXXXXX")
trap 'rm -rf "$dir"' EXIT
head -c "${size_mb}M" /dev/urandom > "$dir/page.bmp"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 2 --runs 10 \
    -n DoCopyFile "$copier $dir/page.bmp $dir/a.bmp" \
    -n cp "cp $dir/page.bmp $dir/b.bmp"
  exit 0
fi

runs=10
mean_ms() {  # command... : mean wall time of $runs runs after one warm-up
  "$@"
  start=$(date +%s%N)
  i=0
  while [ $i -lt $runs ]; do "$@"; i=$((i + 1)); done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000000))
}
ours=$(mean_ms "$copier" "$dir/page.bmp" "$dir/a.bmp")
theirs=$(mean_ms cp "$dir/page.bmp" "$dir/b.bmp")
cmp -s "$dir/page.bmp" "$dir/a.bmp" || { echo "DoCopyFile's copy differs" >&2; exit 1; }
echo "file: ${size_mb} MB, $runs runs each"
echo "DoCopyFile: ${ours} ms"
echo "cp:         ${theirs} ms"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio:      %.2f x cp\n", a / b }'
