#!/usr/bin/env bash
# The resolution labels are laid out for is the default queue's, as CUPS
# has it: a queue with CUPS's own sample driver for Zebra ZPL label
# printers (203 dpi unless set otherwise), in a CUPS server of the test's
# own (tests/report/private_cupsd.sh). Runs as any user and writes nothing
# outside its temporary directory.
#
#   cups_resolution_test.sh PRINTER_RESOLUTION_PROBE
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=private_cupsd.sh
source "$here/private_cupsd.sh"
probe=$1

cupsd_require cupsd lpadmin lpstat lpoptions setpriv
[ -r /usr/share/cups/drv/sample.drv ] || { echo "SKIP: CUPS's sample drivers missing"; exit $SKIP; }

cupsd_start etk-cupsres
export QT_QPA_PLATFORM=offscreen

fail=0
expect() { # what, expected dpi
  local got
  got=$("$probe")
  echo "$1: $got"
  set -- "$1" "$2" $got
  [ "$4" = "$2" ] && [ "$5" = yes ] || { echo "FAIL: $1: expected $2 dpi found in CUPS"; fail=1; }
}

# Without a default printer: nothing known, laid out for 203 dpi.
got=$("$probe"); echo "no printer: $got"
[ "$got" = "- 203 no -" ] || { echo "FAIL: without a printer expected \"- 203 no -\""; fail=1; }

# (lpadmin warns that printer drivers are deprecated; its log keeps that.)
lpadmin -p ETK_ZEBRA -E -v "keep:$base/out" -m drv:///sample.drv/zebra.ppd 2>>"$base/log/lpadmin"
lpadmin -d ETK_ZEBRA
expect "Zebra ZPL driver as shipped" 203

lpadmin -p ETK_ZEBRA -o Resolution=300dpi 2>>"$base/log/lpadmin"
expect "the queue set to 300 dpi" 300

# The user's own saved option for the queue counts as well.
lpoptions -p ETK_ZEBRA -o Resolution=600dpi >/dev/null
expect "the user's lpoptions at 600 dpi" 600

[ "$fail" -eq 0 ] && echo PASS
exit "$fail"
