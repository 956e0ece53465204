# shellcheck shell=bash
# A CUPS scheduler of the test's own, sourced by the CUPS tests: its own
# configuration, programs (ServerBin with the test's own backends), spool,
# logs and socket under one fresh temporary directory, so that the machine's
# printers (if any) are neither used nor changed and nothing is written
# outside that directory. Runs as the calling user; called as root, the
# scheduler runs as "nobody" instead, since a scheduler running as root
# would insist on root-owned programs and run the backends as "lp".
#
#   source private_cupsd.sh
#   cupsd_require TOOL ...     skip (exit 77) unless every tool is there
#   cupsd_start PREFIX         start it; sets $base, exports CUPS_SERVER,
#                              HOME and XDG_RUNTIME_DIR
#   cupsd_queue NAME BACKEND   a raw queue (no driver, the document goes to
#                              the backend as sent), enabled and accepting
#
# The backends (device URIs):
#   keep:DIR      keeps each job: DIR/job_ID.pdf is the document as CUPS
#                 passed it, DIR/job_ID.info its title (line 1) and options
#                 (line 2)
#   hold:DIR      like keep, but holds each job (printing) until the file
#                 DIR/release exists, as a slow printer does
#   paperout:DIR  reports "media-empty-error" with the message "Kein
#                 Papier" and stops its queue (CUPS_BACKEND_STOP), as a
#                 label printer out of paper does; DIR/stopped_ID marks it
#
# When the script exits the scheduler (only the one started here, by its
# pid) is stopped and the directory is removed.

SKIP=77

base=""
cupsd_pid=""

cupsd_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit $SKIP; }
  done
}

cupsd_cleanup() {
  set +e
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  [ -z "$base" ] || rm -rf "$base"
}

cupsd_backends() {
  local dir=$1
  cat > "$dir/keep" <<'SH'
#!/bin/sh
# keep JOB USER TITLE COPIES OPTIONS [FILE]
[ $# -eq 0 ] && { echo 'direct keep "Unknown" "Keeps each job"'; exit 0; }
out=${DEVICE_URI#keep:}
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$out/job_$1.tmp" || exit 1
printf '%s\n%s\n' "$3" "$5" > "$out/job_$1.info"
mv "$out/job_$1.tmp" "$out/job_$1.pdf"
exit 0
SH
  cat > "$dir/hold" <<'SH'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct hold "Unknown" "Holds each job until released"'; exit 0; }
out=${DEVICE_URI#hold:}
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$out/job_$1.tmp" || exit 1
for _ in $(seq 1200); do [ -e "$out/release" ] && break; sleep 0.1; done
printf '%s\n%s\n' "$3" "$5" > "$out/job_$1.info"
mv "$out/job_$1.tmp" "$out/job_$1.pdf"
exit 0
SH
  cat > "$dir/paperout" <<'SH'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct paperout "Unknown" "Out of paper"'; exit 0; }
out=${DEVICE_URI#paperout:}
if [ -z "$6" ]; then cat > /dev/null; fi
echo "STATE: +media-empty-error" >&2
echo "ERROR: Kein Papier" >&2
: > "$out/stopped_$1"
exit 4
SH
  chmod 755 "$dir/keep" "$dir/hold" "$dir/paperout"
}

cupsd_start() {
  local tmp=${TMPDIR:-/tmp} run_as=() user group d
  base=$(mktemp -d "$tmp/$1.XXXXXX")
  trap cupsd_cleanup EXIT
  mkdir -p "$base"/{conf,spool/tmp,cache,state,log,home,out,bin/backend}
  chmod 700 "$base/home"
  # The programs CUPS runs: its own helpers and filters, our backends.
  for d in daemon filter driver monitor notifier cgi-bin; do
    [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$base/bin/$d"
  done
  cupsd_backends "$base/bin/backend"

  user=$(id -un)
  group=$(id -gn)
  if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    group=$(id -gn nobody)
    run_as=(setpriv --reuid="$user" --regid="$group" --clear-groups --)
  fi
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
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
  cat > "$base/conf/cups-files.conf" <<CONF
ServerRoot $base/conf
ServerBin $base/bin
RequestRoot $base/spool
CacheDir $base/cache
StateDir $base/state
TempDir $base/spool/tmp
ErrorLog $base/log/error_log
AccessLog $base/log/access_log
PageLog $base/log/page_log
User $user
Group $group
SystemGroup $group
CONF
  if [ "$(id -u)" -eq 0 ]; then
    chown -R "$user:$group" "$base"
    chown root:root "$base/home" # the clients' own
  fi
  "${run_as[@]}" cupsd -f -c "$base/conf/cupsd.conf" -s "$base/conf/cups-files.conf" 2>>"$base/log/cupsd" &
  cupsd_pid=$!

  export CUPS_SERVER=$base/cups.sock
  export HOME=$base/home     # no personal lpoptions picking another default
  export XDG_RUNTIME_DIR=$base/home
  # The clients' own configuration (root's lpoptions live there, not in
  # the machine's /etc/cups).
  mkdir -p "$base/client"
  export CUPS_SERVERROOT=$base/client
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  lpstat -r | grep -q "is running" || { echo "FAIL: cupsd did not start"; cat "$base"/log/* 2>/dev/null; exit 1; }
}

cupsd_queue() { # NAME BACKEND
  lpadmin -p "$1" -E -v "$2:$base/out"
}
