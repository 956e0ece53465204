#!/usr/bin/env bash
# The station check's printer page against a CUPS server of its own
# (tests/report/private_cupsd.sh): a raw queue that keeps its jobs, the
# default, and a stopped queue with a reason and a job waiting in it. The
# page's tests (PrinterPage.*) read both and cancel the waiting job.
# Writes nothing outside its temporary directory.
#
#   cups_station_check_test.sh TEST_PROGRAM
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=../report/private_cupsd.sh
source "$here/../report/private_cupsd.sh"
program=$1

cupsd_require cupsd lpadmin lp lpstat cupsdisable setpriv

cupsd_start etk-stationcheck
cupsd_queue ETK_RAW keep
cupsd_queue ETK_STOPPED keep
cupsdisable -r "Rolle wechseln" ETK_STOPPED
printf 'Probe\n' > "$base/probe.txt"
lp -d ETK_STOPPED -t "Etikett Probe" "$base/probe.txt"
lpadmin -d ETK_RAW
lpstat -d -o

ETK_TEST_CUPS_SERVER=$CUPS_SERVER QT_QPA_PLATFORM=offscreen "$program" --gtest_filter='PrinterPage.*' |
  tee "$base/out.txt"
grep -q '^\[       OK \] PrinterPage.ARawQueueAndAStoppedOneWithAJobToCancel' "$base/out.txt" ||
  { echo "FAIL: the printer page's test did not run"; exit 1; }
echo PASS
