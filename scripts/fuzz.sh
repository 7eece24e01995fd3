#!/usr/bin/env bash
# Builds the libFuzzer targets under tests/fuzz (clang++, with
# AddressSanitizer and UndefinedBehaviorSanitizer), replays the regression
# fixtures, and fuzzes one of them:
#   translate  fuzz_translate: the whole translation (the default)
#   bzip2      fuzz_bzip2: the bzip2 decoder by blocks, judged by the plain
#              bzip2 decompressor (same text, same error, for every input)
#
#   scripts/fuzz.sh --ci                 bounded run for CI: translate for
#                                        2 minutes, then bzip2 for 45 s
#   scripts/fuzz.sh [--target T] [--time S] [--jobs N] [-- LIBFUZZER-ARGS...]
#                                        longer run of target T (default
#                                        translate, 3600 s, 1 job)
#   scripts/fuzz.sh [--target T] --replay FILE...
#                                        runs target T on the given inputs
#
# translate's input layout: one options byte (bit 0: a formula is given, bit 1: --core,
# bit 2: --aig-strategy, (bits 3..5) % 5 - 1: verbosity, bit 6: GRAT buffer
# spilled after every line beyond 64 values, bit 7: --aiger, whose dependency
# check is then part of the judge), the proof, then a NUL byte and
# the formula. A translation that reports success must also
# pass the independent checker tests/tools/grat_check, linked into the target.
# bzip2's input layout: one options byte, up to three seeded false block
# starts, the compressed bytes (see tests/fuzz/fuzz_bzip2.cpp); the text is
# compared up to 64 MB.
#
# Seeds of translate are built into build/fuzz/seeds from the trace/formula pairs under
# tests/data and, when present, ../shared/{corpus,corpus-zorv,cases} (each
# pair with and without its formula; files above 64 KiB and .gz are left out).
# Seeds of bzip2 are made by tests/fuzz/make_bzip2_seeds.py into
# build/fuzz/bzip2-seeds (several blocks at level 1, several streams, an
# empty one, cut, flipped and trailing bytes, seeded starts).
# Longer runs keep their corpus in build/fuzz/corpus (bzip2: build/fuzz/bzip2-corpus), so a second run goes on
# where the first stopped; findings (crash-*, timeout-*, oom-*, leak-*) land
# in build/fuzz/artifacts (bzip2: build/fuzz/bzip2-artifacts). Reproduce one with
#   scripts/fuzz.sh --replay build/fuzz/artifacts/crash-...
# and KELVORN_FUZZ_STDOUT=1 to see what kelvorn printed; shrink it with
#   build/fuzz/build/tests/fuzz/fuzz_translate -minimize_crash=1 -runs=5000 \
#       -exact_artifact_path=small build/fuzz/artifacts/crash-...
# A fixed finding is kept as a fixture in tests/fuzz/regressions/ with its
# row in tests/test_fuzz_regressions.cpp; one of bzip2 in
# tests/fuzz/regressions-bzip2/, replayed through fuzz_bzip2 here. Several jobs (--jobs 2) write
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
name=translate
jobs=1
replay=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) mode=ci ;;
    --target) name="$2"; shift ;;
    --time) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --replay) mode=replay; shift; replay=("$@"); break ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
case "$name" in
  translate|bzip2) ;;
  *) echo "fuzz.sh: unknown target $name (translate or bzip2)" >&2; exit 2 ;;
esac
if [ "$mode" = ci ]; then targets=(translate bzip2); else targets=("$name"); fi

scripts/install-deps.sh clang libclang-rt-14-dev cmake ninja-build zlib1g-dev libbz2-dev liblzma-dev libzstd-dev python3
out="$PWD/build/fuzz"
cmake -S . -B "$out/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DKELVORN_FUZZ=ON -DKELVORN_TESTS=OFF -DKELVORN_WERROR="${KELVORN_WERROR:-OFF}" >/dev/null
cmake --build "$out/build" -j 2 --target "${targets[@]/#/fuzz_}"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10)

if [ "$mode" = replay ]; then
  mkdir -p "$out/tmp"
  TMPDIR="$out/tmp" exec "$out/build/tests/fuzz/fuzz_$name" "${limits[@]}" "${replay[@]}"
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

# The target's working directories; a crashing input leaves its own behind.
rm -rf "$out/tmp" && mkdir -p "$out/tmp"
export TMPDIR="$out/tmp"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Fuzzes target $1 for $2 seconds: first its regression fixtures, each of
# which must run through without a finding, then from its seeds and corpus
# (for CI a fresh one).
fuzz() {
  local name="$1" seconds="$2"
  local target="$out/build/tests/fuzz/fuzz_$name" seeds corpus artifacts
  local regressions=() own=()
  if [ "$name" = translate ]; then
    seeds="$out/seeds" corpus="$out/corpus" artifacts="$out/artifacts"
    make_seeds "$seeds" tests/data ../shared/corpus ../shared/corpus-zorv ../shared/cases
    regressions=(tests/fuzz/regressions/*)
    own=(-dict="$PWD/tests/fuzz/kelvorn.dict")
    # The fixtures are tiny: far less memory than the limits of the fuzzing.
    local fixture_limits=(-rss_limit_mb=512 -malloc_limit_mb=128 -timeout=10)
  else
    seeds="$out/bzip2-seeds" corpus="$out/bzip2-corpus" artifacts="$out/bzip2-artifacts"
    python3 tests/fuzz/make_bzip2_seeds.py "$seeds"
    regressions=(tests/fuzz/regressions-bzip2/*)
    own=(-dict="$PWD/tests/fuzz/bzip2.dict")
    # A few bytes of bzip2 may unpack to the 64 MB the target compares.
    local fixture_limits=("${limits[@]}")
  fi
  [ "$mode" = ci ] && corpus="$scratch/$name"
  mkdir -p "$artifacts" "$corpus"
  local args=("${limits[@]}" -max_len=65536 "${own[@]}"
              -artifact_prefix="$artifacts/" -print_final_stats=1
              -max_total_time="$seconds")
  if [ -e "${regressions[0]}" ]; then
    "$target" "${fixture_limits[@]}" "${regressions[@]}"
  fi
  if [ "$jobs" -gt 1 ]; then
    # libFuzzer writes the job logs into the working directory.
    (cd "$out" && "$target" "${args[@]}" -jobs="$jobs" -workers="$jobs" \
        "$corpus" "$seeds" "${extra[@]}")
  else
    "$target" "${args[@]}" "$corpus" "$seeds" "${extra[@]}"
  fi
}

if [ "$mode" = ci ]; then
  fuzz translate 120
  fuzz bzip2 45
else
  fuzz "$name" "$seconds"
fi
