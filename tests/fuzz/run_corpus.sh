#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each once over every file of its
# committed corpus (no fuzzing: the same inputs every time). Fails on any
# sanitizer finding or crash. Usage: run_corpus.sh BUILD-DIR [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: run_corpus.sh BUILD-DIR [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(table index template telegram)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run_corpus: clang++ is missing; scripts/setup installs it" >&2
  exit 1
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$here/standalone" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
       && cmake --build "$out" -j "${FUZZ_JOBS:-4}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run_corpus: building the fuzz targets failed" >&2
  exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$here/suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$here/suppressions/ubsan.supp:halt_on_error=1:print_stacktrace=1:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

status=0
for target in "${targets[@]}"; do
  mapfile -t inputs < <(find "$here/corpus/$target" -type f | LC_ALL=C sort)
  if "$out/fuzz_$target" -timeout=60 -rss_limit_mb=2048 "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz_$target: ${#inputs[@]} inputs, no finding"
  else
    cat "$log" >&2
    echo "fuzz_$target: FINDING (see above)" >&2
    status=1
  fi
done
exit $status
