#!/usr/bin/env bash
# command_line_test.sh VERSION ETIKETTENDRUCK SCALE_SIM [ETIKETTENDESIGNER]
# --help and --version print and exit 0 with no display at all; --workdir
# makes the station directory and the program works in it.
set -uo pipefail
version=$1 etk=$2 sim=$3 designer=${4:-}
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM a program that opened
# its window system would abort instead of exiting 0.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

# expect NAME CODE PATTERN COMMAND...: exit code and a line of stdout+stderr.
expect() {
  local name=$1 code=$2 pattern=$3
  shift 3
  local out rc
  out=$(nodisplay "$@" 2>&1)
  rc=$?
  [ "$rc" -eq "$code" ] || fail "$name: exit $rc, wanted $code; output: $out"
  grep -qE -- "$pattern" <<<"$out" || fail "$name: no line matching '$pattern' in: $out"
}

expect "etikettendruck --version" 0 "^etikettendruck $version\$" "$etk" --version
expect "etikettendruck -v" 0 "^etikettendruck $version\$" "$etk" -v
expect "etikettendruck --help" 0 "--workdir VERZEICHNIS" "$etk" --help
expect "etikettendruck -h" 0 "XDG_DATA_HOME" "$etk" -h
expect "--workdir without a directory" 2 "--workdir braucht ein Verzeichnis" "$etk" --workdir
expect "--workdir= empty" 2 "--workdir braucht ein Verzeichnis" "$etk" --workdir=
expect "--version after --workdir" 0 "^etikettendruck $version\$" "$etk" --workdir "$scratch/not-made" --version
[ -e "$scratch/not-made" ] && fail "--version made the station directory"
expect "scale-sim --version" 0 "^scale-sim $version\$" "$sim" --version
expect "scale-sim --help" 0 "LINK" "$sim" --help
if [ -n "$designer" ]; then
  expect "etikettendesigner --version" 0 "^etikettendesigner $version\$" "$designer" --version
  expect "etikettendesigner -v" 0 "^etikettendesigner $version\$" "$designer" -v
  expect "etikettendesigner unknown option" 2 "unbekanntes Argument --frobnicate" env QT_QPA_PLATFORM=offscreen "$designer" --frobnicate
  expect "etikettendesigner --help" 0 "." "$designer" --help
fi

# An unknown argument is refused once Qt has taken its own options.
out=$(QT_QPA_PLATFORM=offscreen "$etk" -platform offscreen --workdir "$scratch/st0" --frobnicate 2>&1)
rc=$?
[ "$rc" -eq 2 ] && grep -q -- "--frobnicate" <<<"$out" || fail "unknown argument: exit $rc: $out"

# --workdir DIR: the program makes DIR, copies the default template in and
# creates its tables there, then waits in the weekday dialog.
station="$scratch/neu/station"
XDG_DATA_HOME="$scratch/xdg" QT_QPA_PLATFORM=offscreen "$etk" --workdir "$station" >"$scratch/run.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  ls "$station" 2>/dev/null | grep -qix EINST3.DBF && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
for f in Label.RPT KUNDEN.DBF FILIALE.DBF EINST.DBF EINST2.DBF EINST3.DBF; do
  ls "$station" 2>/dev/null | grep -qix "$f" || fail "--workdir: no $f in the station directory; log: $(cat "$scratch/run.log")"
done
[ -e "$scratch/xdg" ] && fail "--workdir: something was made in XDG_DATA_HOME"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=

[ "$failed" -eq 0 ] && echo "command line: all checks passed"
exit "$failed"
