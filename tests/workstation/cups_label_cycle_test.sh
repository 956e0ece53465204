#!/usr/bin/env bash
# Runs the main window's printer cases (test_printercycle) against a CUPS
# server of their own (tests/report/private_cupsd.sh): the queue ETK_KEEP
# keeps each job, ETK_SLOW holds each job until released, ETK_EMPTY runs
# out of paper and stops. Runs as
# any user and writes nothing outside its temporary directory.
#
#   cups_label_cycle_test.sh TEST_PRINTERCYCLE [GTEST ARGUMENTS]
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=../report/private_cupsd.sh
source "$here/../report/private_cupsd.sh"
tests=$1
shift

cupsd_require cupsd lpadmin lpstat cupsenable cupsdisable cupsaccept cupsreject cancel setpriv
cupsd_start etk-cupscycle
cupsd_queue ETK_KEEP keep
cupsd_queue ETK_EMPTY paperout
cupsd_queue ETK_SLOW hold
lpadmin -d ETK_KEEP
chmod 1777 "$base/out"

status=0
ETK_TEST_CUPS_SERVER=$CUPS_SERVER ETK_TEST_CUPS_OUT=$base/out QT_QPA_PLATFORM=offscreen "$tests" "$@" || status=$?
[ "$status" -eq 0 ] || { echo "--- cupsd error_log"; cat "$base/log/error_log" 2>/dev/null; }
exit "$status"
