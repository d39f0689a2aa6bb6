#!/usr/bin/env bash
# Runs every test: the engine's GoogleTest suite, the real-code round trip, and the Rust tests
# through the real compiler (integration and UI tests), and clippy over the tests' expansions.
set -euo pipefail
cd "$(dirname "$0")"

build=${PINLIFT_BUILD_DIR:-build}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
configure() { cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  # A fresh machine may lack CMake or GoogleTest: install them once it is clear they are missing.
  command -v cmake >/dev/null || scripts/need-debian-packages.sh cmake
  configure || { scripts/need-debian-packages.sh libgtest-dev && configure; }
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

echo "== engine tests"
ctest --test-dir "$build" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" | tail -n 15

echo "== real-code round trip"
scripts/roundtrip-crates.sh "$build/pinlift-expand"

echo "== Rust tests"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cargo test >"$log" 2>&1; then
  tail -n 80 "$log"
  echo "Rust tests failed"
  exit 1
fi
grep -E '^(test result|     Running|note: )' "$log"

echo "== lints over the tests' expansions"
# The rewritten code lands in users' crates: it must pass clippy's pedantic set as well.
if cargo clippy --version >/dev/null 2>&1; then
  if ! cargo clippy --tests --examples --quiet -- -D warnings -W clippy::pedantic >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "clippy found warnings"
    exit 1
  fi
  echo "clippy (pedantic, warnings denied): clean"
else
  echo "clippy is not installed: lint check skipped"
fi
echo "all tests passed"
