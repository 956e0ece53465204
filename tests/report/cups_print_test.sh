#!/usr/bin/env bash
# Prints the default label through a CUPS server of its own with a PDF
# printer as the default printer, and reads the barcode back from the PDF
# that CUPS produced. Needs root (or sudo without a password) for cupsd and
# for the PDF backend's configuration in /etc/cups; skips otherwise.
#
#   cups_print_test.sh ETK_PRINTLABEL LABEL_RPT
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=private_cupsd.sh
source "$here/private_cupsd.sh"
printlabel=$1
template=$2

cupsd_require cupsd lpadmin lpstat pdftoppm zbarimg gs
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -r "$ppd" ] && [ -e /usr/lib/cups/backend/cups-pdf ] || { echo "SKIP: printer-driver-cups-pdf missing"; exit $SKIP; }
/usr/bin/python3 -c 'import dbf' 2>/dev/null || { echo "SKIP: python3-dbf missing"; exit $SKIP; }

name=etktest$$
printer=ETK_PDF_$$
backendconf=/etc/cups/cups-pdf-$name.conf
cupsd_remove_printer "$printer"
cupsd_remove_file "$backendconf"
cupsd_start etk-cups
mkdir -p "$base"/{out,station}
chmod 1777 "$base/out"

# The PDF backend reads /etc/cups/cups-pdf-NAME.conf for printer URI cups-pdf:/NAME.
printf 'Out %s\nAnonDirName %s\nGrp root\n' "$base/out" "$base/out" | "${SUDO[@]}" tee "$backendconf" >/dev/null

# (lpadmin warns that printer drivers are deprecated; its log keeps that.)
lpadmin -p "$printer" -E -v "cups-pdf:/$name" -P "$ppd" 2>>"$base/log/lpadmin"
lpadmin -d "$printer"
lpstat -d

# The working directory of a station that has just looked up branch 4711.
station=$base/station
cp "$template" "$station/Label.RPT"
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

# The job is done when the queue is empty.
for _ in $(seq 600); do
  [ -z "$(lpstat -o "$printer" 2>/dev/null)" ] && break
  sleep 0.1
done
pdf=$(find "$base/out" -name '*.pdf' | head -n 1)
[ -n "$pdf" ] || { echo "FAIL: CUPS produced no PDF"; cat "$base/log/error_log" 2>/dev/null; exit 1; }
echo "CUPS wrote $(basename "$pdf")"
case "$(basename "$pdf")" in
  *Druck_Etikett*) ;;
  *) echo "FAIL: job title is not \"Druck Etikett ...\""; exit 1 ;;
esac

pdftoppm -q -r 200 -png -singlefile "$pdf" "$base/page"
code=$(zbarimg -q --raw "$base/page.png" || true)
echo "barcode: $code"
[ "$code" = "4711" ] || { echo "FAIL: barcode reads \"$code\", expected 4711"; exit 1; }
echo "PASS"
