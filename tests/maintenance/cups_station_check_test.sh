#!/usr/bin/env bash
# The station check's printer page against a CUPS server of its own
# (tests/report/private_cupsd.sh): a raw queue that keeps its jobs, the
# default, and a stopped queue with a reason and a job waiting in it. The
# page's tests (PrinterPage.*) read both and cancel the waiting job, and
# print the test print and the calibration print on the raw queue, whose
# kept jobs they read back. Writes nothing outside its temporary directory.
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
chmod 1777 "$base/out"
lpstat -d -o

status=0
ETK_TEST_CUPS_SERVER=$CUPS_SERVER ETK_TEST_CUPS_OUT=$base/out QT_QPA_PLATFORM=offscreen "$program" \
  --gtest_filter='PrinterPage.*' > "$base/out.txt" || status=$?
cat "$base/out.txt"
[ "$status" -eq 0 ] || { echo "--- cupsd error_log"; cat "$base/log/error_log" 2>/dev/null; exit 1; }
for test in ARawQueueAndAStoppedOneWithAJobToCancel TestAndCalibrationPrintsLandOnTheDefaultQueue; do
  grep -q "^\[       OK \] PrinterPage.$test" "$base/out.txt" ||
    { echo "FAIL: the printer page's test $test did not run"; exit 1; }
done
echo PASS
