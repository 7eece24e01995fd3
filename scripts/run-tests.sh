#!/usr/bin/env bash
# Installs what the tests need, then builds and runs the whole suite twice:
# once as a release build, once with AddressSanitizer and
# UndefinedBehaviorSanitizer (with a reduced end-to-end case set), and ends
# with bounded fuzz runs of the whole translation (about two minutes) and of
# the bzip2 decoder by blocks against the plain one (45 s).
#
# Every build is configured with all of its options spelled out, so that a
# cache left by another script (scripts/run-example.sh builds build/release
# without the tests) cannot change what runs; warnings are errors here
# (KELVORN_WERROR), and CTest fails when it finds no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake ninja-build libgtest-dev python3 depqbf cadical \
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev gzip bzip2 xz-utils zstd parallel
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
export KELVORN_WERROR=ON # read by scripts/fuzz.sh
options=(-G Ninja -DKELVORN_TESTS=ON -DKELVORN_WERROR=ON -DKELVORN_FUZZ=OFF -DKELVORN_BENCH=OFF)

echo "=== release build ==="
cmake -S . -B build/release "${options[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DKELVORN_SANITIZE=OFF >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure --no-tests=error -j "$jobs")

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
cmake -S . -B build/sanitize "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVORN_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && KELVORN_E2E_QUICK=1 ctest --output-on-failure --no-tests=error -j "$jobs")

echo "=== bounded fuzz runs: the whole translation, the bzip2 decoder by blocks ==="
scripts/fuzz.sh --ci
