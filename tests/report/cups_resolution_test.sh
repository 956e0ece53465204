#!/usr/bin/env bash
# The resolution labels are laid out for is the default queue's, as CUPS
# has it: a queue with CUPS's own sample driver for Zebra ZPL label
# printers (203 dpi unless set otherwise), in a CUPS server of the test's
# own. Needs root (or sudo without a password) for cupsd; skips otherwise.
#
#   cups_resolution_test.sh PRINTER_RESOLUTION_PROBE
set -euo pipefail

SKIP=77
probe=$1

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  echo "SKIP: needs root or sudo for cupsd"; exit $SKIP
fi
for tool in cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit $SKIP; }
done
[ -r /usr/share/cups/drv/sample.drv ] || { echo "SKIP: CUPS's sample drivers missing"; exit $SKIP; }

base=$(mktemp -d /tmp/etk-cupsres.XXXXXX)
chmod 755 "$base"
pid=""
cleanup() {
  set +e
  if [ -n "$pid" ]; then
    "${SUDO[@]}" kill "$pid"
    for _ in $(seq 50); do "${SUDO[@]}" kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  "${SUDO[@]}" rm -rf "$base"
}
trap cleanup EXIT

mkdir -p "$base"/{conf,spool,cache,state,log,tmp,home}
chmod 700 "$base/home"
chmod 1777 "$base/tmp"
# A scheduler of our own, so that the machine's printers are neither used nor changed.
cat > "$base/conf/cupsd.conf" <<CONF
Listen $base/cups.sock
LogLevel warn
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
cat > "$base/conf/cups-files.conf" <<CONF
ServerRoot $base/conf
RequestRoot $base/spool
CacheDir $base/cache
StateDir $base/state
TempDir $base/tmp
ErrorLog $base/log/error_log
AccessLog $base/log/access_log
PageLog $base/log/page_log
SystemGroup root
CONF
"${SUDO[@]}" cupsd -f -c "$base/conf/cupsd.conf" -s "$base/conf/cups-files.conf" 2>>"$base/log/cupsd" &
pid=$!

export CUPS_SERVER=$base/cups.sock
export HOME=$base/home     # no personal lpoptions picking another default
export XDG_RUNTIME_DIR=$base/home
export QT_QPA_PLATFORM=offscreen
for _ in $(seq 100); do
  lpstat -r 2>/dev/null | grep -q "is running" && break
  sleep 0.1
done
lpstat -r | grep -q "is running" || { echo "FAIL: cupsd did not start"; cat "$base/log/error_log" 2>/dev/null; exit 1; }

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
lpadmin -p ETK_ZEBRA -E -v socket://127.0.0.1:9 -m drv:///sample.drv/zebra.ppd 2>>"$base/log/lpadmin"
lpadmin -d ETK_ZEBRA
expect "Zebra ZPL driver as shipped" 203

lpadmin -p ETK_ZEBRA -o Resolution=300dpi 2>>"$base/log/lpadmin"
expect "the queue set to 300 dpi" 300

# The user's own saved option for the queue counts as well.
lpoptions -p ETK_ZEBRA -o Resolution=600dpi >/dev/null
expect "the user's lpoptions at 600 dpi" 600

[ "$fail" -eq 0 ] && echo PASS
exit "$fail"
