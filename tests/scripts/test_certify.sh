#!/usr/bin/env bash
# scripts/certify.sh on a batch of the test corpus: QRP and Zorv pairs, a
# DepQBF trace as compressed QRP and as binary QRP, and one broken pair (a
# trace with a literal added to an axiom), and pairs that are not
# certifications: a trace without a formula, a dangling link. Every good
# pair (also one of symbolic links) must come out certified, the others
# each with a row that says why, and only their folders may stay behind.
#
#   test_certify.sh KELVORN GRAT_CHECK [MEMORY_MB [CHECKERS]]
#
# CHECKERS: a folder with drat-trim and cake_lpr; the batch is checked with
# each of them too (a checker that is not there is left out, with a line).
#
# MEMORY_MB is the memory limit per run (0: none, for a sanitizer build).
set -euo pipefail
kelvorn=$1 grat_check=$2 memory_mb=${3:-2048} checkers=${4:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
data="$root/tests/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pairs="$work/pairs"
mkdir "$pairs"
cp "$data"/*.qrp "$data"/*.zorv "$data"/*.qdimacs "$pairs"/
expected=$(ls "$pairs"/*.qrp "$pairs"/*.zorv | wc -l)
if command -v depqbf >/dev/null; then
  python3 "$root/scripts/gen_qbf.py" kbkf --t 4 -o "$pairs/dq.qdimacs"
  for format in qrp bqrp; do
    depqbf --dep-man=simple --traditional-qcdcl --no-qbce-dynamic --trace=$format \
      "$pairs/dq.qdimacs" >"$pairs/dq_$format.$format" || [ $? -eq 20 ]
    cp "$pairs/dq.qdimacs" "$pairs/dq_$format.qdimacs"
  done
  xz "$pairs/dq_qrp.qrp"
  zstd -q --rm "$pairs/dq_bqrp.bqrp"
  rm "$pairs/dq.qdimacs"
  expected=$((expected + 2))
else
  echo "depqbf not found: no DepQBF traces in the batch"
fi
# The broken pair: the first axiom of a refutation gets one more literal.
awk '!done && /^[0-9]+ .* 0 0$/ { sub(/ 0 0$/, " 2 0 0"); done = 1 } { print }' \
  "$data/kbkf_t2_T.qrp" >"$pairs/broken.qrp"
cp "$data/kbkf_t2_T.qdimacs" "$pairs/broken.qdimacs"
cmp -s "$data/kbkf_t2_T.qrp" "$pairs/broken.qrp" && { echo "the broken pair is not broken"; exit 1; }
expected=$((expected + 1))
# Rows that are no certification: name, kelvorn's and the checker's verdict.
cp "$data/kbkf_t2_T.qrp" "$pairs/orphan.qrp"
ln -s "$data/kbkf_t2_T.qrp" "$pairs/linked.qrp"
ln -s "$data/kbkf_t2_T.qdimacs" "$pairs/linked.qdimacs"
ln -s "$work/nowhere.qrp" "$pairs/dangling.qrp"
ln -s "$work/nowhere.qdimacs" "$pairs/dangling.qdimacs"
uncertified='broken.qrp FAIL -
orphan.qrp OK NOFORMULA
dangling.qrp UNREADABLE -'
bad=$(echo "$uncertified" | wc -l)
expected=$((expected + bad)) # the broken pair is counted already, the linked one not

status=0
"$root/scripts/certify.sh" --kelvorn "$kelvorn" --checker-bin "$grat_check" -j 2 -t 60 -m "$memory_mb" \
  -o "$work/out" "$pairs" >"$work/stdout" 2>&1 || status=$?
cat "$work/stdout"
fail() { echo "FAILED: $*"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1 for a batch with a broken pair"
summary="$work/out/summary.tsv"
[ "$(head -1 "$summary")" = "$(printf 'name\tanswer\tkelvorn\tkelvorn_s\tchecker\tchecker_s\tbytes')" ] ||
  fail "summary header"
[ "$(($(wc -l <"$summary") - 1))" -eq "$expected" ] || fail "not $expected rows"
awk -F'\t' -v bad="$uncertified" 'BEGIN { n = split(bad, b, "\n"); for (i = 1; i <= n; i++) { split(b[i], f, " "); skip[f[1]] = 1 } }
  NR > 1 && !($1 in skip) && !($3 == "OK" && $5 == "VALID" && $7 > 0) { bad = 1; print "not certified: " $0 }
  END { exit bad }' "$summary" || fail "a good pair"
grep -qP '^broken\.qrp\tUNSAT\tFAIL\t[0-9.]+\t-\t-\t0$' "$summary" || fail "the broken pair's row"
while read -r name kelvorn_verdict checker_verdict; do
  awk -F'\t' -v n="$name" -v k="$kelvorn_verdict" -v c="$checker_verdict" '$1 == n && $3 == k && $5 == c { found = 1 }
    END { exit !found }' "$summary" || fail "the row of $name is not $kelvorn_verdict $checker_verdict"
done <<<"$uncertified"
grep -qP '^linked\.qrp\tUNSAT\tOK\t[0-9.]+\tVALID\t' "$summary" || fail "the linked pair's row"
# The answer is read from the trace: also from binary QRP, compressed, and
# from the last empty constraint of a Zorv trace.
if command -v depqbf >/dev/null; then
  grep -qP '^dq_bqrp\.bqrp\tUNSAT\tOK' "$summary" || fail "binary QRP row"
  grep -qP '^dq_qrp\.qrp\tUNSAT\tOK' "$summary" || fail "xz row"
fi
grep -qP '^s_paritytrue_n7\.zorv\tSAT\t' "$summary" || fail "a Zorv proof of truth"
grep -q "^$expected pairs: $((expected - bad)) certified, $bad not (0 timeouts, 0 memouts, 1 without a formula)" \
  "$work/stdout" || fail "total line"
[ "$(ls "$work/out/jobs" | tr '\n' ' ')" = "broken.qrp dangling.qrp orphan.qrp " ] ||
  fail "job folders left: $(ls "$work/out/jobs")"
grep -q 'cannot read .*/dangling.qrp$' "$work/out/jobs/dangling.qrp/kelvorn.log" || fail "the dangling link's log"
[ -s "$work/out/jobs/broken.qrp/kelvorn.log" ] || fail "no log of the broken pair"

# The answer of a bzip2 or xz trace is kelvorn's (its --qdo file), not a
# third decompression: with bzip2 and xz programs that fail, the rows still
# say UNSAT. (gzip and zstd are read again by their programs.)
slow="$work/slow"
mkdir -p "$slow/pairs" "$slow/bin"
bzip2 -c "$data/kbkf_t2_T.qrp" >"$slow/pairs/b.qrp.bz2"
xz -c "$data/s_kbkf_t4.zorv" >"$slow/pairs/x.zorv.xz"
cp "$data/kbkf_t2_T.qdimacs" "$slow/pairs/b.qdimacs"
cp "$data/s_kbkf_t4.qdimacs" "$slow/pairs/x.qdimacs"
printf '#!/bin/sh\nexit 1\n' >"$slow/bin/bzip2"
cp "$slow/bin/bzip2" "$slow/bin/xz"
chmod +x "$slow/bin/bzip2" "$slow/bin/xz"
PATH="$slow/bin:$PATH" "$root/scripts/certify.sh" --kelvorn "$kelvorn" --checker-bin "$grat_check" \
  -m "$memory_mb" -o "$slow/out" "$slow/pairs" >"$slow/stdout" 2>&1 || { cat "$slow/stdout"; fail "bzip2/xz batch"; }
grep -qP '^b\.qrp\tUNSAT\tOK\t[0-9.]+\tVALID\t' "$slow/out/summary.tsv" || fail "the bzip2 row's answer"
grep -qP '^x\.zorv\tUNSAT\tOK\t[0-9.]+\tVALID\t' "$slow/out/summary.tsv" || fail "the xz row's answer"

# One shard of two, outputs kept.
"$root/scripts/certify.sh" --kelvorn "$kelvorn" --checker-bin "$grat_check" --shard 1/2 --keep -m "$memory_mb" \
  -o "$work/shard" "$pairs" >/dev/null 2>&1 || true
rows=$(($(wc -l <"$work/shard/summary.tsv") - 1))
[ "$rows" -eq $((expected / 2)) ] || fail "shard 1/2 has $rows rows"
kept=$(ls "$work/shard/jobs"/*/out.grat | wc -l)
[ "$kept" -ge $((rows - 1)) ] || fail "--keep kept $kept .grat files"
# The same batch with the outside checkers: the same pairs certified.
for checker in drat-trim cake_lpr; do
  if [ -z "$checkers" ] || [ ! -x "$checkers/$checker" ]; then
    echo "no $checker in '$checkers': not tried"
    continue
  fi
  status=0
  "$root/scripts/certify.sh" --kelvorn "$kelvorn" --checker "$checker" --checker-bin "$checkers/$checker" \
    -j 2 -t 60 -m "$memory_mb" -o "$work/$checker" "$pairs" >"$work/$checker.out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || { cat "$work/$checker.out"; fail "$checker: exit status $status"; }
  grep -q "^$expected pairs: $((expected - bad)) certified, $bad not" "$work/$checker.out" ||
    { cat "$work/$checker.out"; fail "$checker: total line"; }
  grep -qP '^broken\.qrp\tUNSAT\tFAIL\t' "$work/$checker/summary.tsv" || fail "$checker: the broken pair's row"
  echo "$checker: $(tail -1 "$work/$checker.out")"
done
echo "certify.sh: all checks passed"
