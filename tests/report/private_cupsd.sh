# shellcheck shell=bash
# A CUPS scheduler of the test's own, sourced by the CUPS tests: its own
# configuration, spool and socket under a fresh directory in /tmp, so that
# the machine's printers (if any) are neither used nor changed. Needs root
# (or sudo without a password); skips the test (exit 77) otherwise.
#
#   source private_cupsd.sh
#   cupsd_require TOOL ...     skip unless every tool is there
#   cupsd_start PREFIX         start it; sets $base, exports CUPS_SERVER,
#                              HOME and XDG_RUNTIME_DIR
#   cupsd_remove_printer NAME  delete that queue when the test ends
#   cupsd_remove_file PATH     delete that file (as root) when the test ends
#
# When the script exits the queues are deleted, the scheduler (and only the
# one started here, by its pid) is stopped, and the directory is removed.

SKIP=77

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  echo "SKIP: needs root or sudo for cupsd"; exit $SKIP
fi

base=""
cupsd_pid=""
cupsd_printers=()
cupsd_files=()

cupsd_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit $SKIP; }
  done
}

cupsd_cleanup() {
  set +e
  local printer file
  if [ -n "$cupsd_pid" ]; then
    for printer in "${cupsd_printers[@]}"; do
      CUPS_SERVER=$base/cups.sock lpadmin -x "$printer" 2>/dev/null
    done
    "${SUDO[@]}" kill "$cupsd_pid"
    for _ in $(seq 50); do "${SUDO[@]}" kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  for file in "${cupsd_files[@]}"; do "${SUDO[@]}" rm -f "$file"; done
  [ -z "$base" ] || "${SUDO[@]}" rm -rf "$base"
}

cupsd_remove_printer() { cupsd_printers+=("$1"); }
cupsd_remove_file() { cupsd_files+=("$1"); }

cupsd_start() {
  base=$(mktemp -d "/tmp/$1.XXXXXX")
  chmod 755 "$base"
  trap cupsd_cleanup EXIT

  mkdir -p "$base"/{conf,spool,cache,state,log,tmp,home}
  chmod 700 "$base/home"
  chmod 1777 "$base/tmp"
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
<Location /admin>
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
  cupsd_pid=$!

  export CUPS_SERVER=$base/cups.sock
  export HOME=$base/home     # no personal lpoptions picking another default
  export XDG_RUNTIME_DIR=$base/home
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  lpstat -r | grep -q "is running" || { echo "FAIL: cupsd did not start"; cat "$base/log/error_log" 2>/dev/null; exit 1; }
}
