#!/usr/bin/env bash
# Builds kelvorn in release mode and translates the bundled example: a DepQBF
# refutation of a Kleine Buening-Karpinski-Floegel formula. Then the bundled
# independent checker (tests/tools/grat_check) checks the .cnf, .rup and
# .grat that kelvorn wrote, and its verdict is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake ninja-build zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
# A fresh build tree is configured without the test suite (it needs
# GoogleTest); an existing one keeps its settings, so that the example does
# not take the tests out of a tree that scripts/run-tests.sh configured.
tests_off=()
[ -f build/release/CMakeCache.txt ] || tests_off=(-DKELVORN_TESTS=OFF)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "${tests_off[@]}" >/dev/null
cmake --build build/release --target kelvorn grat_check
out=build/example
rm -rf "$out" && mkdir -p "$out"
cp examples/kbkf_t2.qrp examples/kbkf_t2.qdimacs "$out"/
echo "\$ kelvorn -v $out/kbkf_t2.qrp $out/kbkf_t2.qdimacs"
status=0
build/release/kelvorn -v "$out/kbkf_t2.qrp" "$out/kbkf_t2.qdimacs" || status=$?
echo "exit status: $status"
echo "files written:"
ls -l "$out" | grep -v -E ' kbkf_t2\.(qrp|qdimacs)$' | tail -n +2
[ "$status" -eq 0 ] || exit "$status"

proof="$out/kbkf_t2.qrp"
echo "\$ grat_check $proof.cnf $proof.rup $proof.grat"
verdict=0
build/release/tests/tools/grat_check "$proof.cnf" "$proof.rup" "$proof.grat" || verdict=$?
if [ "$verdict" -eq 0 ]; then
  echo "verdict: the independent checker accepts the translation"
else
  echo "verdict: the independent checker REJECTS the translation (exit status $verdict)"
fi
exit $verdict
