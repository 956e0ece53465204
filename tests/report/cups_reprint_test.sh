#!/usr/bin/env bash
# Prints a label and then the same label again (the reprint of the last
# label) through a CUPS server of its own with a PDF printer as the default
# printer: both jobs must reach the printer under the label's job title, and
# the two PDFs CUPS produced must carry the same barcode and render to the
# same pixels. Then the queue refuses jobs, and the reprint must go to
# REPORT.PRN with the operator's message and a line in FEHLER.LOG. Needs
# root (or sudo without a password) for cupsd and for the PDF backend's
# configuration in /etc/cups; skips otherwise.
#
#   cups_reprint_test.sh REPRINT_PROBE LABEL_RPT
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=private_cupsd.sh
source "$here/private_cupsd.sh"
probe=$1
template=$2

cupsd_require cupsd lpadmin lpstat cupsreject pdftoppm zbarimg gs cmp
python=/usr/bin/python3
[ -x "$python" ] || { echo "SKIP: python3 missing"; exit $SKIP; }
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -r "$ppd" ] && [ -e /usr/lib/cups/backend/cups-pdf ] || { echo "SKIP: printer-driver-cups-pdf missing"; exit $SKIP; }

name=etkreprint$$
printer=ETK_PDF_$$
backendconf=/etc/cups/cups-pdf-$name.conf
cupsd_remove_printer "$printer"
cupsd_remove_file "$backendconf"
cupsd_start etk-cupsreprint
mkdir -p "$base"/{out,station,png}
chmod 1777 "$base/out"

# The PDF backend reads /etc/cups/cups-pdf-NAME.conf for printer URI
# cups-pdf:/NAME. Its files are named "job_ID-TITLE.pdf" after the job's
# title as CUPS got it, so that two jobs of one title are both kept.
printf 'Out %s\nAnonDirName %s\nGrp root\nLabel 1\nTitlePref 1\n' "$base/out" "$base/out" |
  "${SUDO[@]}" tee "$backendconf" >/dev/null

# (lpadmin warns that printer drivers are deprecated; its log keeps that.)
lpadmin -p "$printer" -E -v "cups-pdf:/$name" -P "$ppd" 2>>"$base/log/lpadmin"
lpadmin -d "$printer"
lpstat -d

station=$base/station
coproc PROBE { QT_QPA_PLATFORM=offscreen exec "$probe" "$template" "$station" 2>>"$base/probe.err"; }
probe_in=${PROBE[1]}
probe_out=${PROBE[0]}
probe_pid=$PROBE_PID
answer=""
step() { # print | reprint
  echo "$1" >&"$probe_in"
  IFS= read -r answer <&"$probe_out" || { echo "FAIL: the probe ended"; cat "$base/probe.err"; exit 1; }
  echo "$1: $answer"
}
drained() { # the queue is empty: every job done
  for _ in $(seq 600); do
    [ -z "$(lpstat -o "$printer" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  echo "FAIL: jobs still queued"; lpstat -o "$printer"; exit 1
}
fail=0
expect() { # what, expected, got
  [ "$3" = "$2" ] || { echo "FAIL: $1: expected \"$2\", got \"$3\""; fail=1; }
}

# The bytes a job's document reached CUPS with (kept in the spool after the job).
document() { "${SUDO[@]}" cat "$base/spool/$(printf 'd%05d-001' "$1")"; }
# A job's title, media and sides as CUPS logged them on printing, in the
# page log's default format "... HOST JOB-NAME MEDIA SIDES".
logged() {
  sed -n "s/^$printer [^ ]* $1 \[[^]]*\] total [0-9]* - [^ ]* \(.*\) \([^ ]*\) \([^ ]*\)\$/\1|\2|\3/p" \
    "$base/log/page_log"
}
# The PDF CUPS produced for a job, rendered at 300 dpi in grey, and its barcode.
render() {
  local pdf
  pdf=$(find "$base/out" -name "*-job_$1.pdf" | head -n 1)
  [ -n "$pdf" ] || { echo "FAIL: CUPS produced no PDF for job $1"; ls "$base/out"; cat "$base/log/error_log"; exit 1; }
  pdftoppm -q -r 300 -gray -singlefile "$pdf" "$base/png/job$1"
  zbarimg -q --raw "$base/png/job$1.pgm" || true
}

step print
expect "the first print" "print 1 Printed $printer"$'\t' "$answer"
drained
step reprint
expect "the reprint" "reprint 1 $printer"$'\t' "$answer"
drained
[ ! -e "$station/REPORT.PRN" ] || { echo "FAIL: a label went to REPORT.PRN instead of the printer"; fail=1; }

jobs=$(lpstat -W completed -o "$printer" | wc -l)
expect "jobs the printer completed" 2 "$jobs"
printed=$(logged 1)
reprinted=$(logged 2)
echo "job 1: $printed"
echo "job 2: $reprinted"
expect "the first job's title, media and sides" "Druck Etikett ...|Custom.100x150mm|one-sided" "$printed"
expect "the reprint's title, media and sides" "$printed" "$reprinted"

# What CUPS got: the reprint is the document of the first print, byte for
# byte but for the moment it was made.
document 1 > "$base/job1.pdf"
document 2 > "$base/job2.pdf"
"$python" - "$base/job1.pdf" "$base/job2.pdf" <<'PY' || fail=1
import re
import sys
undated = [re.sub(rb"/CreationDate \(D:[^)]*\)", b"", open(p, "rb").read()) for p in sys.argv[1:]]
if not undated[0].startswith(b"%PDF-") or undated[0] != undated[1]:
    sys.exit("FAIL: the reprint reached CUPS as another document than the first print")
print("CUPS got the same %d-byte document twice" % len(undated[0]))
PY

# What CUPS made of it: the same barcode, the same pixels.
code1=$(render 1)
code2=$(render 2)
echo "barcodes: $code1 / $code2"
expect "the first label's barcode" 100815 "$code1"
expect "the reprint's barcode" 100815 "$code2"
if cmp -s "$base/png/job1.pgm" "$base/png/job2.pgm"; then
  echo "the two PDFs CUPS produced render to the same $(head -c 20 "$base/png/job1.pgm" | sed -n 2p) pixels"
else
  echo "FAIL: the reprint CUPS produced renders to other pixels than the first label"; fail=1
fi

# A queue that refuses jobs: the reprint goes to REPORT.PRN, as the very
# document the printer got, and FEHLER.LOG says which printer refused it.
cupsreject "$printer"
step reprint
expect "the refused reprint" "reprint 1 REPORT.PRN"$'\t'"Drucker $printer nimmt das Etikett nicht an – Etikett als PDF in REPORT.PRN gespeichert" "$answer"
if [ -e "$station/REPORT.PRN" ]; then
  cmp -s "$station/REPORT.PRN" "$base/job2.pdf" ||
    { echo "FAIL: REPORT.PRN is not the document the printer got for the reprint"; fail=1; }
else
  echo "FAIL: the refused reprint is not in REPORT.PRN"; fail=1
fi
grep -q "| Vorgang: Etikett nachdrucken | Datei: $printer | Fehler: Drucker nimmt den Auftrag nicht an\$" \
  "$station/FEHLER.LOG" 2>/dev/null || { echo "FAIL: FEHLER.LOG does not name the refusing printer"; fail=1; }
jobs=$(lpstat -W all -o "$printer" | wc -l)
expect "jobs after the refused reprint" 2 "$jobs"

exec {probe_in}>&-
wait "$probe_pid" || { echo "FAIL: the probe exited $?"; fail=1; }
[ "$fail" -eq 0 ] && echo PASS
exit "$fail"
