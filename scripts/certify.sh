#!/usr/bin/env bash
# Certifies many QBF results at once: for every formula-trace pair, kelvorn
# translates the trace and a propositional checker checks what it wrote.
# The jobs run in parallel through GNU parallel, each under a time and a
# memory limit; the outcome is one summary table and a one-line total.
#
#   scripts/certify.sh [options] FOLDER|LIST
#
# FOLDER: every trace in it (NAME.qrp, NAME.bqrp or NAME.zorv, also
# compressed: .gz, .bz2, .xz, .zst; also symbolic links to them) is paired
# with NAME.qdimacs (also compressed) beside it. LIST: a file with one pair
# a line, "FORMULA TRACE" separated by a tab or blanks (no blanks in the
# paths then); '#' starts a comment. A trace without a formula is checked
# for internal consistency only: its row says NOFORMULA, not certified.
#
# Options:
#   -o DIR          where the job folders and the summary go (default
#                   ./certify-out); DIR/summary.tsv, DIR/jobs/NAME/
#   -j N            jobs at once (default: the number of processors)
#   -t SECONDS      time limit of each program run (default 3600)
#   -m MEGABYTES    memory limit of each program run (default 8192; 0: none,
#                   for builds such as AddressSanitizer's that reserve far
#                   more address space than they use)
#   --checker NAME  grat (the bundled GRAT checker, default), drat-trim, or
#                   cake_lpr (the verified LRAT checker, on kelvorn's .lrat)
#   --checker-bin P the checker's program (default: the bundled grat_check
#                   of build/release, or NAME on the PATH)
#   --kelvorn P     kelvorn's program (default: build/release/kelvorn, else
#                   kelvorn on the PATH)
#   --keep          keep the outputs of jobs whose check succeeded (those of
#                   failed jobs are always kept)
#   --shard K/N     only the pairs K, K+N, K+2N, ... (0-based), for one task
#                   of an array job (see the README)
#   --no-bar        no progress bar
#
# Summary columns (TSV, with a header line): name, answer (what the trace
# claims: UNSAT or SAT), kelvorn's verdict (OK, FAIL, TIMEOUT, MEMOUT,
# ERROR, or UNREADABLE when the trace or formula cannot be read; the job's
# kelvorn.log names it) and time in seconds, the checker's verdict (VALID,
# INVALID, TIMEOUT, MEMOUT, ERROR, NOFORMULA for a consistent trace without
# a formula, or - when kelvorn failed) and time, the size in bytes of the
# files checked. Only VALID is certified. The exit status is 0 when every
# pair was certified, 1 otherwise, 2 for a usage error.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/scripts/certify.sh"

usage() {
  sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$self"
  exit 2
}

# ---------------------------------------------------------------------------
# One job: run by GNU parallel as `certify.sh --job NAME FORMULA TRACE`, with
# the settings in the environment.

seconds_since() { # START (from date +%s.%N)
  awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
}

# Runs a program with the job's limits; prints its exit status. Out of
# time is 124 (timeout) or 137 (killed after the grace period).
limited() { # LOG PROGRAM ARGS...
  local log=$1
  shift
  (
    [ "$CERTIFY_MEMORY_MB" -eq 0 ] || ulimit -v $((CERTIFY_MEMORY_MB * 1024)) 2>/dev/null
    exec timeout -k 10 "$CERTIFY_TIME" "$@"
  ) >"$log" 2>&1
  echo $?
}

verdict_of() { # STATUS LOG OK-VERDICT BAD-VERDICT
  local status=$1 log=$2
  if [ "$status" -eq 0 ]; then
    echo "$3"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo TIMEOUT
  elif grep -qiE 'bad_alloc|out of memory|cannot allocate' "$log"; then
    echo MEMOUT
  elif [ -n "$4" ]; then
    echo "$4"
  else
    echo ERROR
  fi
}

# The compression of a file, by its first bytes: gzip, bzip2, xz, zstd or
# none.
compression_of() { # FILE
  case "$(od -An -tx1 -N6 -- "$1" 2>/dev/null | tr -d ' \n')" in
  1f8b*) echo gzip ;;
  425a68*) echo bzip2 ;;
  fd377a585a00) echo xz ;;
  28b52ffd*) echo zstd ;;
  *) echo none ;;
  esac
}

# What the trace claims, read off its last 64 kB: the result line of QRP
# (also of binary QRP, whose result line is text behind a NUL byte), the
# kind of the last empty constraint of Zorv. A compressed trace is
# decompressed for it.
answer_of() { # TRACE
  local trace=$1 cat_tool=
  case "$(compression_of "$trace")" in
  gzip) cat_tool="gzip -dc" ;;
  bzip2) cat_tool="bzip2 -dc" ;;
  xz) cat_tool="xz -dc" ;;
  zstd) cat_tool="zstd -dcq" ;;
  esac
  {
    if [ -z "$cat_tool" ]; then tail -c 65536 -- "$trace"; else $cat_tool -- "$trace" | tail -c 65536; fi
  } 2>/dev/null | tr '\0' '\n' | LC_ALL=C awk '
    /^[rR] / { r = toupper($2) }
    $3 == "0" && $1 ~ /^[0-9]+$/ { t = $2 }
    END { if (r != "") print r; else if (t == "1") print "SAT"; else if (t == "0") print "UNSAT"; else print "?" }'
}

# The answer of a translated trace from kelvorn's --qdo file ("s cnf 1":
# true, "s cnf 0": false); nothing if there is none.
answer_of_qdo() { # FILE
  [ -s "$1" ] && LC_ALL=C awk 'NR == 1 && $1 == "s" { print ($3 == "1" ? "SAT" : $3 == "0" ? "UNSAT" : "?") } { exit }' "$1"
}

run_job() { # NAME FORMULA TRACE
  local name=$1 formula=$2 trace=$3
  local dir="$CERTIFY_OUT/jobs/$name"
  rm -rf "$dir" && mkdir -p "$dir"
  # The files each checker reads, no more.
  local args=(-o "$dir/out")
  case "$CERTIFY_CHECKER" in
  grat) args+=(--outputs cnf,rup,grat) ;;
  drat-trim) args+=(--outputs cnf,rup) ;;
  cake_lpr) args+=(--outputs cnf,lrat) ;;
  esac
  # bzip2 and xz decompress slowly: kelvorn, which decompresses the trace
  # anyway, tells its answer (in the --qdo file) rather than a third
  # decompression. gzip and zstd are cheap to read to the end again, and
  # --qdo keeps the certificate's graph in memory.
  case "$(compression_of "$trace")" in
  bzip2 | xz) args+=(--qdo "$dir/out.qdo") ;;
  esac
  args+=("$trace")
  [ -n "$formula" ] && args+=("$formula")
  local start status kelvorn_verdict kelvorn_time=- file
  # A pair whose files cannot be read (a dangling link, no permission, a
  # folder) gets a row that says so rather than kelvorn's generic error.
  kelvorn_verdict=
  for file in "$trace" ${formula:+"$formula"}; do
    if [ ! -r "$file" ] || [ -d "$file" ]; then
      echo "certify.sh: cannot read $file" >>"$dir/kelvorn.log"
      kelvorn_verdict=UNREADABLE
    fi
  done
  if [ -z "$kelvorn_verdict" ]; then
    start=$(date +%s.%N)
    status=$(limited "$dir/kelvorn.log" "$CERTIFY_KELVORN" "${args[@]}")
    kelvorn_time=$(seconds_since "$start")
    kelvorn_verdict=$(verdict_of "$status" "$dir/kelvorn.log" OK FAIL)
  fi
  # Exit status 1 is a rejected proof, unless the command line or an input
  # file was at fault.
  if [ "$kelvorn_verdict" = FAIL ] && grep -q '^kelvorn ERROR' "$dir/kelvorn.log"; then
    kelvorn_verdict=ERROR
  fi
  local checker_verdict=- checker_time=- size=0
  if [ "$kelvorn_verdict" = OK ]; then
    local files=("$dir/out.cnf" "$dir/out.rup" "$dir/out.grat")
    [ "$CERTIFY_CHECKER" = drat-trim ] && files=("$dir/out.cnf" "$dir/out.rup")
    [ "$CERTIFY_CHECKER" = cake_lpr ] && files=("$dir/out.cnf" "$dir/out.lrat")
    size=$(cat -- "${files[@]}" | wc -c)
    # cake_lpr reserves a 4 GB heap and a 4 GB stack unless told otherwise:
    # within a memory limit, three quarters heap, a quarter stack.
    if [ "$CERTIFY_CHECKER" = cake_lpr ] && [ "$CERTIFY_MEMORY_MB" -gt 256 ]; then
      export CML_HEAP_SIZE=$((CERTIFY_MEMORY_MB * 3 / 4 - 64))
      export CML_STACK_SIZE=$((CERTIFY_MEMORY_MB / 4 - 64))
    fi
    start=$(date +%s.%N)
    status=$(limited "$dir/checker.log" "$CERTIFY_CHECKER_BIN" "${files[@]}")
    checker_time=$(seconds_since "$start")
    # Only the checker's own word counts as a success. drat-trim prints it
    # after a carriage return, and its exit status is not 0 for a formula
    # that is unsatisfiable by unit propagation alone; cake_lpr exits with 0
    # also when the check fails. For both only the word counts.
    local word='^valid$'
    case "$CERTIFY_CHECKER" in
    drat-trim) word='s VERIFIED$' ;;
    cake_lpr) word='^s VERIFIED UNSAT$' ;;
    esac
    if [ "$CERTIFY_CHECKER" = drat-trim ] && [ "$status" -ne 124 ] && [ "$status" -ne 137 ] &&
      grep -q "$word" "$dir/checker.log"; then
      status=0
    fi
    checker_verdict=$(verdict_of "$status" "$dir/checker.log" VALID INVALID)
    if [ "$checker_verdict" = VALID ] && ! grep -q "$word" "$dir/checker.log"; then
      checker_verdict=INVALID
    fi
    # Without a formula the check shows only that the trace is consistent
    # with the axioms it states itself: no formula was certified.
    [ "$checker_verdict" = VALID ] && [ -z "$formula" ] && checker_verdict=NOFORMULA
  fi
  local answer
  answer=$(answer_of_qdo "$dir/out.qdo")
  [ -n "$answer" ] || answer=$(answer_of "$trace")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$answer" "$kelvorn_verdict" \
    "$kelvorn_time" "$checker_verdict" "$checker_time" "$size" >"$dir/row.tsv"
  if [ "$checker_verdict" = VALID ] && [ "$CERTIFY_KEEP" != 1 ]; then
    rm -f "$dir"/out.* "$dir"/*.log
  fi
}

if [ "${1:-}" = --job ]; then
  shift
  run_job "$@"
  exit 0
fi

# ---------------------------------------------------------------------------
# The batch.

out=certify-out
jobs=$(nproc 2>/dev/null || echo 2)
time_limit=3600
memory_mb=8192
checker=grat
checker_bin=
kelvorn=
keep=0
shard=
bar=--bar
while [ $# -gt 0 ]; do
  case "$1" in
  -o) out=$2; shift 2 ;;
  -j) jobs=$2; shift 2 ;;
  -t) time_limit=$2; shift 2 ;;
  -m) memory_mb=$2; shift 2 ;;
  --checker) checker=$2; shift 2 ;;
  --checker-bin) checker_bin=$2; shift 2 ;;
  --kelvorn) kelvorn=$2; shift 2 ;;
  --keep) keep=1; shift ;;
  --shard) shard=$2; shift 2 ;;
  --no-bar) bar=; shift ;;
  -h | --help) usage ;;
  -*) echo "certify.sh: unknown option $1" >&2; usage ;;
  *) break ;;
  esac
done
[ $# -eq 1 ] || usage
[ -t 2 ] || bar= # the bar only on a terminal
source_path=$1

case "$checker" in
grat) [ -n "$checker_bin" ] || checker_bin="$root/build/release/tests/tools/grat_check" ;;
drat-trim | cake_lpr) [ -n "$checker_bin" ] || checker_bin=$checker ;;
*) echo "certify.sh: unknown checker $checker (grat, drat-trim or cake_lpr)" >&2; exit 2 ;;
esac
if [ ! -x "$checker_bin" ]; then
  fallback=
  [ "$checker" = grat ] && fallback=grat_check
  checker_bin=$(command -v "$checker_bin" || { [ -n "$fallback" ] && command -v "$fallback"; } || true)
fi
if [ -z "$checker_bin" ]; then
  echo "certify.sh: no $checker checker found (build it: cmake --build build/release --target grat_check, or give --checker-bin)" >&2
  exit 2
fi
[ -n "$kelvorn" ] || kelvorn="$root/build/release/kelvorn"
[ -x "$kelvorn" ] || kelvorn=$(command -v kelvorn || true)
if [ -z "$kelvorn" ]; then
  echo "certify.sh: kelvorn not found (build it, or give --kelvorn)" >&2
  exit 2
fi
if ! command -v parallel >/dev/null; then
  echo "certify.sh: GNU parallel is needed (Debian: apt-get install parallel)" >&2
  exit 2
fi

# The pairs, as NAME<TAB>FORMULA<TAB>TRACE lines.
mkdir -p "$out/jobs" || exit 2
out=$(cd "$out" && pwd)
pairs="$out/pairs.tsv"
strip_compression() { local n=$1; for z in .gz .bz2 .xz .zst; do n=${n%"$z"}; done; echo "$n"; }
if [ -d "$source_path" ]; then
  # Links count as the files they name; whatever of a trace's name is not a
  # folder is a pair (one that cannot be read gets a row that says so).
  find -L "$source_path" -mindepth 1 -maxdepth 1 ! -type d \( -name '*.qrp*' -o -name '*.bqrp*' -o -name '*.zorv*' \) |
    LC_ALL=C sort | while IFS= read -r trace; do
    base=$(strip_compression "$(basename "$trace")")
    case "$base" in *.qrp | *.bqrp | *.zorv) ;; *) continue ;; esac
    stem=${base%.*}
    formula=
    for f in "$source_path/$stem.qdimacs"{,.gz,.bz2,.xz,.zst}; do
      { [ -e "$f" ] || [ -L "$f" ]; } && formula=$f && break
    done
    printf '%s\t%s\t%s\n' "$base" "$formula" "$trace"
  done >"$pairs"
elif [ -f "$source_path" ]; then
  list_dir=$(cd "$(dirname "$source_path")" && pwd)
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    [ -n "${line//[[:space:]]/}" ] || continue
    if [[ "$line" == *$'\t'* ]]; then
      formula=${line%%$'\t'*}
      trace=${line#*$'\t'}
    else
      read -r formula trace <<<"$line"
    fi
    [ -n "$trace" ] || { trace=$formula; formula=; }
    [[ "$trace" = /* ]] || trace="$list_dir/$trace"
    [ -z "$formula" ] || [[ "$formula" = /* ]] || formula="$list_dir/$formula"
    printf '%s\t%s\t%s\n' "$(strip_compression "$(basename "$trace")")" "$formula" "$trace"
  done <"$source_path" >"$pairs"
else
  echo "certify.sh: $source_path is neither a folder nor a list" >&2
  exit 2
fi
# Two traces of one name (a.qrp in two folders of a list) get numbered folders.
awk -F'\t' 'BEGIN { OFS = "\t" } { n = ++seen[$1]; if (n > 1) $1 = $1 "~" n; print }' "$pairs" >"$pairs.named" &&
  mv "$pairs.named" "$pairs"
if [ -n "$shard" ]; then
  k=${shard%/*} n=${shard#*/}
  awk -F'\t' -v k="$k" -v n="$n" '(NR - 1) % n == k' "$pairs" >"$pairs.shard" && mv "$pairs.shard" "$pairs"
fi
count=$(wc -l <"$pairs")
if [ "$count" -eq 0 ]; then
  echo "certify.sh: no formula-trace pairs in $source_path" >&2
  exit 2
fi

export CERTIFY_OUT="$out" CERTIFY_TIME="$time_limit" CERTIFY_MEMORY_MB="$memory_mb" \
  CERTIFY_CHECKER="$checker" CERTIFY_CHECKER_BIN="$checker_bin" CERTIFY_KELVORN="$kelvorn" \
  CERTIFY_KEEP="$keep"
start=$(date +%s.%N)
parallel $bar --will-cite -j "$jobs" --colsep '\t' "$self" --job {1} {2} {3} :::: "$pairs"
wall=$(seconds_since "$start")

summary="$out/summary.tsv"
{
  printf 'name\tanswer\tkelvorn\tkelvorn_s\tchecker\tchecker_s\tbytes\n'
  cut -f1 "$pairs" | while IFS= read -r name; do
    row="$out/jobs/$name/row.tsv"
    if [ -f "$row" ]; then cat "$row"; else printf '%s\t?\tERROR\t-\t-\t-\t0\n' "$name"; fi
  done
} >"$summary"
# Folders of certified pairs hold only their row now.
[ "$keep" = 1 ] || awk -F'\t' 'NR > 1 && $5 == "VALID" { print $1 }' "$summary" |
  while IFS= read -r name; do rm -rf "${out:?}/jobs/$name"; done
cat "$summary"
total=$(awk -F'\t' -v wall="$wall" 'NR > 1 {
    n++; if ($5 == "VALID") ok++; else bad++
    if ($3 == "TIMEOUT" || $5 == "TIMEOUT") to++
    if ($3 == "MEMOUT" || $5 == "MEMOUT") mo++
    if ($5 == "NOFORMULA") nf++
    if ($4 != "-") kt += $4; if ($6 != "-") ct += $6
  } END {
    printf "%d pairs: %d certified, %d not (%d timeouts, %d memouts, %d without a formula); kelvorn %.1fs, checker %.1fs, wall %.1fs",
      n, ok, bad, to, mo, nf, kt, ct, wall }' "$summary")
echo "$total"
echo "$total" >"$out/total.txt"
awk -F'\t' 'NR > 1 && $5 != "VALID" { bad = 1 } END { exit bad }' "$summary"
