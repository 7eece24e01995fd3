#!/usr/bin/env bash
# Builds kelvorn in release mode and translates the bundled example: a DepQBF
# refutation of a Kleine Buening-Karpinski-Floegel formula.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake ninja-build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORN_TESTS=OFF >/dev/null
cmake --build build/release --target kelvorn
out=build/example
rm -rf "$out" && mkdir -p "$out"
cp examples/kbkf_t2.qrp examples/kbkf_t2.qdimacs "$out"/
echo "\$ kelvorn -v $out/kbkf_t2.qrp $out/kbkf_t2.qdimacs"
status=0
build/release/kelvorn -v "$out/kbkf_t2.qrp" "$out/kbkf_t2.qdimacs" || status=$?
echo "exit status: $status"
echo "files written:"
ls -l "$out" | grep -v -E ' kbkf_t2\.(qrp|qdimacs)$' | tail -n +2
exit $status
