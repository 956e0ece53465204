#!/usr/bin/env bash
# Prints the default label through a CUPS server of its own whose default
# queue keeps each job (tests/report/private_cupsd.sh), and reads the
# barcode back from the document the printer got. Runs as any user and
# writes nothing outside its temporary directory.
#
#   cups_print_test.sh ETK_PRINTLABEL LABEL_RPT
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=private_cupsd.sh
source "$here/private_cupsd.sh"
printlabel=$1
template=$2

cupsd_require cupsd lpadmin lpstat setpriv pdftoppm zbarimg
/usr/bin/python3 -c 'import dbf' 2>/dev/null || { echo "SKIP: python3-dbf missing"; exit $SKIP; }

printer=ETK_KEEP
cupsd_start etk-cups
cupsd_queue "$printer" keep
lpadmin -d "$printer"
lpstat -d
mkdir -p "$base/station"

# The working directory of a station that has just looked up branch 4711.
station=$base/station
# The queue is a raw one that stands for a printer taking PDF: the template
# says so (output=pdf), as a station with such a printer does.
sed 's/^label .*/& output=pdf/' "$template" > "$station/Label.RPT"
/usr/bin/python3 - "$station/ARTP.DBF" <<'PY'
import sys
import dbf
fields = ('DRU L; KUNR C(10); FINR C(10); NAME C(30); STRASSE C(30); PLZ C(6); ORT C(20); '
          + '; '.join(d + ' C(40)' for d in ('MO', 'DI', 'MI', 'DO', 'FR', 'SA', 'SO')) + '; '
          + '; '.join('T' + d + ' C(4)' for d in ('MO', 'DI', 'MI', 'DO', 'FR', 'SA', 'SO')))
t = dbf.Table(sys.argv[1], fields, dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append({'kunr': '        42', 'finr': '4711', 'name': 'Kiosk am Dom', 'strasse': 'Domkloster 4',
          'plz': '50667', 'ort': 'Köln', 'mi': 'Mittwoch früh', 'tmi': 'T1'})
t.close()
PY

status=0
QT_QPA_PLATFORM=offscreen "$printlabel" "$station" "VKUNR=        42" "VNAME=Snack Müller" "VSTRASSE=Hauptstraße 5" \
  "VPLZ=50667" "VORT=Köln" "VLANGFINR=2" "VKURZ=MÜLLER" "VBE=Mittwoch früh" "VTOUR=T1" "Gewicht=1.25 kg" \
  2> "$base/printlabel.err" || status=$?
cat "$base/printlabel.err"
[ "$status" -eq 0 ] || { echo "FAIL: etk-printlabel exited $status (0 = printed)"; exit 1; }
[ ! -e "$station/REPORT.PRN" ] || { echo "FAIL: label went to REPORT.PRN instead of the printer"; exit 1; }

# The job is done when the printer kept it.
for _ in $(seq 600); do
  [ -e "$base/out/job_1.pdf" ] && break
  sleep 0.1
done
doc=$base/out/job_1.pdf
[ -e "$doc" ] || { echo "FAIL: the printer got no job"; cat "$base/log/error_log" 2>/dev/null; exit 1; }
title=$(sed -n 1p "$base/out/job_1.info")
echo "the printer got \"$title\", $(head -c 8 "$doc" | head -n 1), $(wc -c < "$doc") bytes"
[ "$title" = "Druck Etikett ..." ] || { echo "FAIL: job title is not \"Druck Etikett ...\""; exit 1; }
# A queue without a driver gets the label's own PDF.
[ "$(head -c 5 "$doc")" = "%PDF-" ] || { echo "FAIL: the printer got no PDF"; exit 1; }

pdftoppm -q -r 200 -png -singlefile "$doc" "$base/page"
code=$(zbarimg -q --raw "$base/page.png" || true)
echo "barcode: $code"
[ "$code" = "4711" ] || { echo "FAIL: barcode reads \"$code\", expected 4711"; exit 1; }
echo "PASS"
