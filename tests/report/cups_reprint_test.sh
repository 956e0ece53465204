#!/usr/bin/env bash
# Prints a label and then the same label again (the reprint of the last
# label) through a CUPS server of its own whose default queue keeps each job
# (tests/report/private_cupsd.sh): both jobs must reach the printer under
# the label's job title with the label's media, as the same document, with
# the same barcode and the same pixels. Then queues that cannot print: one
# refusing jobs, one stopped, one out of paper (its backend stops it); none
# gets a job or a REPORT.PRN, the probe says why, FEHLER.LOG has the state.
# Runs as any user and writes nothing outside its temporary directory.
#
#   cups_reprint_test.sh REPRINT_PROBE LABEL_RPT
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=private_cupsd.sh
source "$here/private_cupsd.sh"
probe=$1
template=$2

cupsd_require cupsd lpadmin lpstat cupsreject cupsaccept cupsdisable cupsenable setpriv pdftoppm zbarimg cmp

printer=ETK_KEEP
cupsd_start etk-cupsreprint
cupsd_queue "$printer" keep
lpadmin -d "$printer"
lpstat -d
mkdir -p "$base"/{station,png}

station=$base/station
# The raw queue stands for a printer taking PDF: the template says so
# (output=pdf), as a station with such a printer does.
sed 's/^label .*/& output=pdf/' "$template" > "$base/Label.RPT"
coproc PROBE { QT_QPA_PLATFORM=offscreen exec "$probe" "$base/Label.RPT" "$station" 2>>"$base/probe.err"; }
probe_in=${PROBE[1]}
probe_out=${PROBE[0]}
probe_pid=$PROBE_PID
answer=""
step() { # print | reprint
  echo "$1" >&"$probe_in"
  IFS= read -r answer <&"$probe_out" || { echo "FAIL: the probe ended"; cat "$base/probe.err"; exit 1; }
  echo "$1: $answer"
}
kept() { # JOB: wait until the printer kept that job
  for _ in $(seq 600); do
    [ -e "$base/out/job_$1.pdf" ] && return 0
    sleep 0.1
  done
  echo "FAIL: job $1 never reached the printer"; lpstat -o; cat "$base/log/error_log"; exit 1
}
fail=0
expect() { # what, expected, got
  [ "$3" = "$2" ] || { echo "FAIL: $1: expected \"$2\", got \"$3\""; fail=1; }
}
# A job's title, media and sides as the printer got them.
received() {
  local options
  options=$(sed -n 2p "$base/out/job_$1.info")
  printf '%s|%s|%s' "$(sed -n 1p "$base/out/job_$1.info")" \
    "$(grep -o 'media=[^ ]*' <<<"$options" | cut -d= -f2)" "$(grep -o 'sides=[^ ]*' <<<"$options" | cut -d= -f2)"
}
# A job's document rendered at 300 dpi in grey, and its barcode.
render() {
  pdftoppm -q -r 300 -gray -singlefile "$base/out/job_$1.pdf" "$base/png/job$1"
  zbarimg -q --raw "$base/png/job$1.pgm" || true
}

step print
expect "the first print" "print 1 Printed $printer"$'\t' "$answer"
kept 1
step reprint
expect "the reprint" "reprint 1 $printer"$'\t' "$answer"
kept 2
[ ! -e "$station/REPORT.PRN" ] || { echo "FAIL: a label went to REPORT.PRN instead of the printer"; fail=1; }

printed=$(received 1)
reprinted=$(received 2)
echo "job 1: $printed"
echo "job 2: $reprinted"
expect "the first job's title, media and sides" "Druck Etikett ...|Custom.100x150mm|one-sided" "$printed"
expect "the reprint's title, media and sides" "$printed" "$reprinted"

# What the printer got: a queue without a driver gets the label's PDF, and
# the reprint is the very document of the first print.
expect "the first job's document" "%PDF-" "$(head -c 5 "$base/out/job_1.pdf")"
if cmp -s "$base/out/job_1.pdf" "$base/out/job_2.pdf"; then
  echo "the printer got the same $(wc -c < "$base/out/job_1.pdf")-byte document twice"
else
  echo "FAIL: the reprint reached the printer as another document than the first print"; fail=1
fi
code1=$(render 1)
code2=$(render 2)
echo "barcodes: $code1 / $code2"
expect "the first label's barcode" 100815 "$code1"
expect "the reprint's barcode" 100815 "$code2"
cmp -s "$base/png/job1.pgm" "$base/png/job2.pgm" ||
  { echo "FAIL: the reprint renders to other pixels than the first label"; fail=1; }

# Queues that cannot print: no job, no REPORT.PRN, the reason said.
notready() { # what, step, expected answer, expected FEHLER.LOG reason
  local jobs_before log_before
  jobs_before=$(find "$base/out" -name 'job_*.pdf' | wc -l)
  log_before=0
  [ ! -e "$station/FEHLER.LOG" ] || log_before=$(wc -l < "$station/FEHLER.LOG")
  step "$2"
  expect "$1" "$3" "$answer"
  [ ! -e "$station/REPORT.PRN" ] || { echo "FAIL: $1: REPORT.PRN written"; fail=1; rm -f "$station/REPORT.PRN"; }
  expect "$1: jobs the printer got" "$jobs_before" "$(find "$base/out" -name 'job_*.pdf' | wc -l)"
  tail -n +"$((log_before + 1))" "$station/FEHLER.LOG" 2>/dev/null | grep -qF -- "$4" ||
    { echo "FAIL: $1: FEHLER.LOG does not say \"$4\""; tail -n 3 "$station/FEHLER.LOG"; fail=1; }
}
cupsreject "$printer"
notready "a queue refusing jobs" reprint \
  "reprint 0 $printer"$'\t'"Drucker $printer nimmt keine Aufträge an – kein Etikett gedruckt" \
  "| Vorgang: Etikett nachdrucken | Datei: $printer | Fehler: Drucker nicht bereit (nimmt keine Aufträge an"
cupsaccept "$printer"
cupsdisable "$printer"
notready "a stopped queue" print \
  "print 0 Stopped REPORT.PRN"$'\t'"Drucker $printer angehalten – kein Etikett gedruckt" \
  "| Vorgang: Etikett drucken | Datei: $printer | Fehler: Drucker nicht bereit (angehalten"
cupsdisable -r "Rolle wechseln" "$printer"
notready "a stopped queue with a reason" reprint \
  "reprint 0 $printer"$'\t'"Drucker $printer angehalten: Rolle wechseln – kein Etikett gedruckt" \
  "Fehler: Drucker nicht bereit (angehalten"
cupsenable "$printer"

# Out of paper: CUPS learns it from the first job, which the printer keeps,
# and stops the queue; the next label gets no job.
cupsd_queue ETK_EMPTY paperout
lpadmin -d ETK_EMPTY
step print
expect "the first print on the queue out of paper" "print 1 Printed ETK_EMPTY"$'\t' "$answer"
for _ in $(seq 600); do
  lpstat -p ETK_EMPTY | grep -q disabled && break
  sleep 0.1
done
lpstat -p ETK_EMPTY
notready "a queue out of paper" print \
  "print 0 Stopped REPORT.PRN"$'\t'"Drucker ETK_EMPTY Papier leer: Kein Papier – kein Etikett gedruckt" \
  "Fehler: Drucker nicht bereit (angehalten, media-empty-error"
notready "the reprint on a queue out of paper" reprint \
  "reprint 0 ETK_EMPTY"$'\t'"Drucker ETK_EMPTY Papier leer: Kein Papier – kein Etikett gedruckt" \
  "media-empty-error"

exec {probe_in}>&-
wait "$probe_pid" || { echo "FAIL: the probe exited $?"; fail=1; }
[ "$fail" -eq 0 ] && echo PASS
exit "$fail"
