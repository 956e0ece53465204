#!/usr/bin/env bash
# installed_designer_test.sh SOURCE_DIR
# The designer as a station installs it: a build configured for a prefix of
# this test's own, the designer installed there and started as its desktop
# entry starts it (no --workdir). It must work in the station's directory,
# $XDG_DATA_HOME/etikettendruck, never beside its program file.
set -uo pipefail
src=$1
scratch=$(mktemp -d)
# The designer's scratch folders too: it is ended by a signal, before it
# could remove them.
mkdir "$scratch/tmp" && export TMPDIR=$scratch/tmp
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$scratch/prefix
cmake -S "$src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DETK_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "configure"; }
cmake --build "$scratch/build" --target etikettendesigner -j "$(nproc 2>/dev/null || echo 2)" \
  >"$scratch/build.log" 2>&1 || { tail -30 "$scratch/build.log"; fail "build"; }
cmake --install "$scratch/build" --component designer >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "install"; }
designer=$prefix/bin/etikettendesigner
[ -x "$designer" ] || fail "not installed at $designer"

home=$scratch/home
mkdir -p "$home"
# As the desktop entry starts it: the program's own directory is not the
# current one, and no option names a station.
(cd / && HOME=$home XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=offscreen exec "$designer") >"$scratch/run.log" 2>&1 &
pid=$!
station=$home/data/etikettendruck
for _ in $(seq 200); do
  [ -d "$station" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -d "$station" ] || { cat "$scratch/run.log"; fail "the designer made no station directory $station"; }
kill -0 "$pid" 2>/dev/null || { cat "$scratch/run.log"; fail "the designer ended"; }
others=$(ls -A "$prefix/bin" | grep -vx etikettendesigner)
[ -z "$others" ] || fail "the designer wrote beside its program file: $others"
echo "installed designer works in $station"
