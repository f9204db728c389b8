#!/bin/sh
# The desk's PDF beside img2pdf (lossless) and Tesseract's own searchable PDF, on
# the same 11 mixed pages scanned from the virtual scanner: colour at 300, 200 and
# 150 dpi, two 256-colour copies, gray, black-and-white and halftone. Prints size and
# time of each, and the PSNR of every JPEG page against its scan.
#   bench/pdf/compare.sh [build directory] [--ocr]
# Needs pelvane-scan, pelvane-desk, make_document and q480x built in that directory,
# and img2pdf, poppler-utils, imagemagick and tesseract-ocr (scripts/setup --test).
set -eu
build=$(cd "${1:-build/dev}" && pwd)
with_ocr=${2:-}
for program in pelvane-scan pelvane-desk make_document; do
  [ -x "$build/bin/$program" ] || { echo "build $program first: cmake --build $build --target $program q480x" >&2; exit 1; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/pelvane-pdf-XXXXXX")
trap 'rm -rf "$dir"' EXIT
export PELVANE_SYSTEM_DIR="$dir/system" PELVANE_UI=console OMP_THREAD_LIMIT=1
mkdir -p "$PELVANE_SYSTEM_DIR"
printf '[Port]\nService=sim\n' >"$PELVANE_SYSTEM_DIR/q480x.ini"
scan() { "$build/bin/pelvane-scan" "$@" >/dev/null 2>&1; }
Q480X_SIM_SHEET=white scan --calibrate

echo "== scanning 9 sheets (the other two pages are 256-colour copies)" >&2
cd "$dir"
scan -m color -r 300 -a letter c300.bmp
scan -m color -r 200 -a notepad1 c200.bmp
scan -m color -r 150 -a letter c150.bmp
scan -m color -r 300 -a card card.bmp
scan -m gray -r 300 -a letter g300.bmp
scan -m gray -r 150 -a letter g150.bmp
scan -m bw -r 300 -a letter b300.bmp
scan -m bw -r 200 -a letter b200.bmp
scan -m halftone -r 300 -a letter h300.bmp
"$build/bin/make_document" doc.dc c300.bmp --256 c200.bmp c150.bmp --256 card.bmp g300.bmp g150.bmp \
  b300.bmp b200.bmp h300.bmp >/dev/null 2>&1
pages=$(ls doc.dc/*.bmp)

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# label, output file, command...: runs the command once, prints size and time
measure() {
  label=$1 out=$2
  shift 2
  start=$(now_ms)
  "$@" >/dev/null 2>&1
  end=$(now_ms)
  printf '%-28s %9d bytes %7d ms\n' "$label" "$(stat -c %s "$out")" $((end - start))
}

echo "pages: $(echo "$pages" | wc -l), $(du -cb $pages | tail -1 | cut -f1) bytes of BMP"
measure "img2pdf (lossless)" img2pdf.pdf img2pdf $pages -o img2pdf.pdf
measure "pelvane-desk --lossless" lossless.pdf "$build/bin/pelvane-desk" --export doc.dc lossless.pdf --lossless
measure "pelvane-desk (38 dB JPEG)" default.pdf "$build/bin/pelvane-desk" --export doc.dc default.pdf
awk -v a="$(stat -c %s lossless.pdf)" -v d="$(stat -c %s default.pdf)" -v i="$(stat -c %s img2pdf.pdf)" \
  'BEGIN { printf "lossless / img2pdf: %.2f   default / img2pdf: %.2f\n", a / i, d / i }'

echo "== the default export's pages"
pdfimages -list default.pdf | tail -n +3 | awk '{ printf "page %2d: %-7s %-5s %4d x %-4d %3d dpi %s\n", $1, $6, $9, $4, $5, $13, $15 }'
pdfimages -j default.pdf page
n=0
for page in $pages; do
  image=$(printf 'page-%03d.jpg' $n)
  if [ -f "$image" ]; then
    printf 'page %2d JPEG PSNR: %s dB\n' $((n + 1)) "$(compare -metric PSNR "$page" "$image" null: 2>&1 || true)"
  fi
  n=$((n + 1))
done

if [ "$with_ocr" = "--ocr" ]; then
  echo "== searchable (OCR, English, one thread each)"
  echo "$pages" >pages.txt
  measure "tesseract ... pdf" tesseract.pdf tesseract pages.txt tesseract -l eng pdf
  measure "pelvane-desk --ocr eng" ocr.pdf "$build/bin/pelvane-desk" --export doc.dc ocr.pdf --ocr eng
  printf 'words found: tesseract %d, pelvane-desk %d\n' "$(pdftotext tesseract.pdf - | wc -w)" "$(pdftotext ocr.pdf - | wc -w)"
fi
