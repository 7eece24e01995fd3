#!/usr/bin/env bash
# Builds the libFuzzer target tests/fuzz/fuzz_translate (clang++, with
# AddressSanitizer and UndefinedBehaviorSanitizer), replays the regression
# fixtures tests/fuzz/regressions/*, and fuzzes the whole translation.
#
#   scripts/fuzz.sh --ci                 bounded run for CI: about 2 minutes
#   scripts/fuzz.sh [--time S] [--jobs N] [-- LIBFUZZER-ARGS...]
#                                        longer run (default 3600 s, 1 job)
#   scripts/fuzz.sh --replay FILE...     runs the target on the given inputs
#
# Input layout: one options byte (bit 0: a formula is given, bit 1: --core,
# bit 2: --aig-strategy, (bits 3..5) % 5 - 1: verbosity, bit 6: GRAT buffer
# spilled after every line beyond 64 values, bit 7: --aiger, whose dependency
# check is then part of the judge), the proof, then a NUL byte and
# the formula. A translation that reports success must also
# pass the independent checker tests/tools/grat_check, linked into the target.
#
# Seeds are built into build/fuzz/seeds from the trace/formula pairs under
# tests/data and, when present, ../shared/{corpus,corpus-zorv,cases} (each
# pair with and without its formula; files above 64 KiB and .gz are left out).
# Longer runs keep their corpus in build/fuzz/corpus, so a second run goes on
# where the first stopped; findings (crash-*, timeout-*, oom-*, leak-*) land
# in build/fuzz/artifacts. Reproduce one with
#   scripts/fuzz.sh --replay build/fuzz/artifacts/crash-...
# and KELVORN_FUZZ_STDOUT=1 to see what kelvorn printed; shrink it with
#   build/fuzz/build/tests/fuzz/fuzz_translate -minimize_crash=1 -runs=5000 \
#       -exact_artifact_path=small build/fuzz/artifacts/crash-...
# A fixed finding is kept as a fixture in tests/fuzz/regressions/ with its
# row in tests/test_fuzz_regressions.cpp. Several jobs (--jobs 2) write
# their logs to build/fuzz/fuzz-<n>.log; to go on after findings, pass
#   -- -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1
#
# KELVORN_WERROR=ON in the environment (scripts/run-tests.sh sets it) builds
# with warnings as errors.
#
# Each input is limited to 10 s, a single allocation to 1024 MB and the
# process to 2048 MB; exceeding a limit is a finding. The exit status is
# nonzero on a build failure or a finding, and 0 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=long
seconds=3600
jobs=1
replay=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) mode=ci; seconds=120 ;;
    --time) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --replay) mode=replay; shift; replay=("$@"); break ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh clang libclang-rt-14-dev cmake ninja-build zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
out="$PWD/build/fuzz"
cmake -S . -B "$out/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DKELVORN_FUZZ=ON -DKELVORN_TESTS=OFF -DKELVORN_WERROR="${KELVORN_WERROR:-OFF}" >/dev/null
cmake --build "$out/build" --target fuzz_translate -j 2
target="$out/build/tests/fuzz/fuzz_translate"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10)

if [ "$mode" = replay ]; then
  mkdir -p "$out/tmp"
  TMPDIR="$out/tmp" exec "$target" "${limits[@]}" "${replay[@]}"
fi

# Seeds: OPTIONS PROOF NUL FORMULA for every pair, and the proof alone.
make_seeds() {
  local seeds="$1"; shift
  rm -rf "$seeds" && mkdir -p "$seeds"
  local n=0 proof formula
  for dir in "$@"; do
    [ -d "$dir" ] || continue
    while IFS= read -r proof; do
      formula="${proof%.*}.qdimacs"
      [ -f "$formula" ] || continue
      [ $(( $(stat -c %s "$proof") + $(stat -c %s "$formula") )) -le 65536 ] || continue
      { printf '\001'; cat "$proof"; printf '\000'; cat "$formula"; } >"$seeds/s$n"
      { printf '\000'; cat "$proof"; } >"$seeds/s$n-alone"
      { printf '\103'; cat "$proof"; printf '\000'; cat "$formula"; } >"$seeds/s$n-spill"
      { printf '\201'; cat "$proof"; printf '\000'; cat "$formula"; } >"$seeds/s$n-aiger"
      n=$((n + 1))
    done < <(find "$dir" -maxdepth 3 -path '*/real' -prune -o -type f \
               \( -name '*.qrp' -o -name '*.zorv' \) -print | sort)
  done
  echo "seeds: $n pairs in $seeds"
}
make_seeds "$out/seeds" tests/data ../shared/corpus ../shared/corpus-zorv ../shared/cases
regressions=(tests/fuzz/regressions/*)

# The target's working directories; a crashing input leaves its own behind.
rm -rf "$out/tmp" && mkdir -p "$out/tmp"
export TMPDIR="$out/tmp"

mkdir -p "$out/artifacts"
args=("${limits[@]}" -max_len=65536 -dict="$PWD/tests/fuzz/kelvorn.dict"
      -artifact_prefix="$out/artifacts/" -print_final_stats=1)

# The fixtures first: each must run through without a finding, and in far
# less memory than the limits of the fuzzing (all of them are tiny).
if [ -e "${regressions[0]}" ]; then
  "$target" -rss_limit_mb=512 -malloc_limit_mb=128 -timeout=10 "${regressions[@]}"
fi

if [ "$mode" = ci ]; then
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  "$target" "${args[@]}" -max_total_time="$seconds" "$corpus" "$out/seeds" "${extra[@]}"
  exit 0
fi

mkdir -p "$out/corpus"
if [ "$jobs" -gt 1 ]; then
  # libFuzzer writes the job logs into the working directory.
  (cd "$out" && "$target" "${args[@]}" -max_total_time="$seconds" \
      -jobs="$jobs" -workers="$jobs" "$out/corpus" "$out/seeds" "${extra[@]}")
else
  "$target" "${args[@]}" -max_total_time="$seconds" "$out/corpus" "$out/seeds" "${extra[@]}"
fi
