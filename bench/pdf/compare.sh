#!/bin/sh
# The desk's PDF beside img2pdf (lossless) and Tesseract's own searchable PDF, on
# the same 11 mixed pages scanned from the virtual scanner: colour at 300, 200 and
# 150 dpi, two 256-colour copies, gray, black-and-white and halftone. Prints size and
# time of each export, where the bytes go page by page and by kind, and the PSNR of
# every page the default export keeps wholly or partly lossy (JPEG or JPEG 2000)
# against its scan.
#   bench/pdf/compare.sh [build directory] [--ocr]
# Needs pelvane-scan, pelvane-desk, make_document and q480x built in that directory,
# and img2pdf, poppler-utils, mupdf-tools, imagemagick and tesseract-ocr (scripts/setup --test).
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
# The document's pages in order, as kind, resolution and paper where not Letter.
kinds="colour:300 256-colour:300 colour:200:notepad colour:150 256-colour:150 colour:300:card gray:300
  gray:150 black-and-white:300 black-and-white:200 halftone:300"

echo "machine: $(getconf _NPROCESSORS_ONLN) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The processor time of this shell's finished commands (user and system), in ms:
# unlike the time on the clock it does not grow when other work shares the machine.
ticks=$(getconf CLK_TCK)
children_ms() { awk -v tick="$ticks" '{ print int(($16 + $17) * 1000 / tick) }' /proc/$$/stat; }
# label, output file, command...: runs the command once, prints size, time on the
# clock and processor time
measure() {
  label=$1 out=$2
  shift 2
  start=$(now_ms) cpu=$(children_ms)
  "$@" >/dev/null 2>&1
  end=$(now_ms)
  last_ms=$(($(children_ms) - cpu))
  printf '%-28s %9d bytes %7d ms (processor %7d ms)\n' "$label" "$(stat -c %s "$out")" $((end - start)) "$last_ms"
}

echo "pages: $(echo "$pages" | wc -l), $(du -cb $pages | tail -1 | cut -f1) bytes of BMP"
measure "img2pdf (lossless)" img2pdf.pdf img2pdf $pages -o img2pdf.pdf
measure "pelvane-desk --lossless" lossless.pdf "$build/bin/pelvane-desk" --export doc.dc lossless.pdf --lossless
measure "pelvane-desk (38 dB)" default.pdf "$build/bin/pelvane-desk" --export doc.dc default.pdf
default_ms=$last_ms
awk -v a="$(stat -c %s lossless.pdf)" -v d="$(stat -c %s default.pdf)" -v i="$(stat -c %s img2pdf.pdf)" \
  'BEGIN { printf "lossless / img2pdf: %.2f   default / img2pdf: %.2f\n", a / i, d / i }'

# One line per page: its images' encodings in the order drawn (the page's own first,
# then the pictures drawn over it) and their size in bytes (pdfimages rounds sizes
# to a tenth of a kilobyte below 100K, to a kilobyte above).
images() {
  pdfimages -list "$1" | tail -n +3 | awk '{
    size = $15; unit = substr(size, length(size)); value = substr(size, 1, length(size) - 1)
    bytes[$1] += int(value * (unit == "M" ? 1048576 : unit == "K" ? 1024 : 1) + 0.5)
    as[$1] = as[$1] ? as[$1] "+" $9 : $9; last = $1 }
    END { for (page = 1; page <= last; page++) print as[page], bytes[page] }'
}
# The PSNR against its scan of each page the default export keeps partly lossy (JPEG
# or JPEG 2000), or "-". The page's images are drawn as the PDF places them (mutool
# trace tells where, in points from the top left) and the result compared.
psnrs() {
  n=0
  images default.pdf | while read -r encodings size; do
    n=$((n + 1))
    page=$(echo "$pages" | sed -n "${n}p")
    case $encodings in
      *jpeg* | *jpx*)
        pdfimages -png -f $n -l $n default.pdf "page$n"
        dpi=$(pdfimages -list -f $n -l $n default.pdf | awk 'NR == 3 { print $13 }')
        set -- $(mutool trace default.pdf $n 2>/dev/null | sed -n 's/.*<fill_image .*transform="[^ ]* [^ ]* [^ ]* [^ ]* \([^ ]*\) \([^"]*\)".*/\1 \2/p' |
          awk -v dpi="$dpi" '{ printf "%d %d\n", $1 * dpi / 72 + 0.5, $2 * dpi / 72 + 0.5 }')
        drawn="page$n-000.png"
        i=1
        while [ $# -ge 4 ]; do
          drawn="$drawn $(printf 'page%d-%03d.png' $n $i) -geometry +$3+$4 -composite"
          i=$((i + 1))
          shift 2
        done
        # shellcheck disable=SC2086
        convert $drawn "drawn$n.png"
        compare -metric PSNR "$page" "drawn$n.png" null: 2>&1 || true
        ;;
      *) printf -- - ;;
    esac
    echo
  done
}
echo "$kinds" | tr ' ' '\n' | grep . >kinds.txt
images img2pdf.pdf >img2pdf.txt
images lossless.pdf >lossless.txt
images default.pdf >default.txt
psnrs >psnr.txt
echo "== bytes by page (default's encodings, the page's own first; PSNR of lossy pages against the scan)"
paste -d' ' kinds.txt img2pdf.txt lossless.txt default.txt psnr.txt | awk '
  BEGIN { printf "%4s %-28s %10s %10s %10s %-12s %s\n", "page", "kind", "img2pdf", "lossless", "default", "as", "PSNR dB" }
  { split($1, kind, ":")
    printf "%4d %-28s %10d %10d %10d %-12s %s\n", NR, kind[1] " " kind[2] " dpi" (kind[3] ? ", " kind[3] : ""),
      $3, $5, $7, $6, $8
    i[kind[1]] += $3; l[kind[1]] += $5; d[kind[1]] += $7; order[kind[1]] = order[kind[1]] ? order[kind[1]] : NR }
  END {
    print "== bytes by kind"
    printf "%-20s %10s %10s %10s %s\n", "kind", "img2pdf", "lossless", "default", "default / img2pdf"
    for (k in i) printf "%-20s %10d %10d %10d %.2f\n", k, i[k], l[k], d[k], d[k] / i[k] | "sort -k2 -n -r"
  }'

if [ "$with_ocr" = "--ocr" ]; then
  echo "== searchable (OCR, English, one thread each)"
  echo "$pages" >pages.txt
  measure "tesseract ... pdf" tesseract.pdf tesseract pages.txt tesseract -l eng pdf
  tesseract_ms=$last_ms
  measure "pelvane-desk --ocr eng" ocr.pdf "$build/bin/pelvane-desk" --export doc.dc ocr.pdf --ocr eng
  printf 'text layer: %d ms of processor time more than the default export (tesseract: %d ms)\n' \
    $((last_ms - default_ms)) "$tesseract_ms"
  printf 'words found: tesseract %d, pelvane-desk %d\n' "$(pdftotext tesseract.pdf - | wc -w)" "$(pdftotext ocr.pdf - | wc -w)"
fi
