#!/usr/bin/env bash
# Runs every test: the engine's GoogleTest suite, the real-code round trip, and the Rust tests
# through the real compiler (integration, UI and doctests), and clippy over the tests' expansions.
# Prints each runner's summary; fails when a step fails or ran no test.
# Environment: PINLIFT_BUILD_DIR (default build), PINLIFT_JOBS (default: every core),
# PINLIFT_REQUIRE_ROUNDTRIP=1 to fail instead of skipping when the round trip's sources are missing.
set -euo pipefail
cd "$(dirname "$0")"

build=${PINLIFT_BUILD_DIR:-build}
jobs=${PINLIFT_JOBS:-$(nproc 2>/dev/null || echo 2)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs a command with its output in $log; on failure shows the log's end and stops.
quietly() {
  if ! "$@" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "failed: $*"
    exit 1
  fi
}

echo "== engine build ($build)"
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
# Tests are asked for every time: a build directory configured without them would run none.
configure() { cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINLIFT_TESTS=ON >"$log" 2>&1; }
if ! command -v cmake >/dev/null; then
  scripts/need-debian-packages.sh cmake
fi
if ! configure; then
  # A fresh machine may lack GoogleTest: install it once it is clear that it is missing.
  scripts/need-debian-packages.sh libgtest-dev
  configure || { tail -n 40 "$log"; echo "cmake could not configure $build"; exit 1; }
fi
quietly cmake --build "$build" -j "$jobs"
echo "  built"

echo "== engine tests"
ctest_status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" >"$log" 2>&1 || ctest_status=$?
if [ "$ctest_status" -ne 0 ]; then
  grep -vE '^ +Start +[0-9]+: |Passed +[0-9.]+ sec$' "$log" | tail -n 120
  echo "engine tests failed"
  exit 1
fi
# ctest exits 0 when it finds no test at all; a run of nothing is a failure here.
if ! grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$log"; then
  cat "$log"
  echo "ctest ran no engine test"
  exit 1
fi
grep -E '^(100% tests passed|Total Test time)' "$log"

echo "== real-code round trip"
roundtrip_status=0
scripts/roundtrip-crates.sh "$build/pinlift-expand" || roundtrip_status=$?
if [ "$roundtrip_status" -eq 3 ] && [ "${PINLIFT_REQUIRE_ROUNDTRIP:-0}" != 1 ]; then
  echo "  skipped: the round trip reads the crate sources of Debian's librust-*-dev packages, which cannot be installed here"
elif [ "$roundtrip_status" -ne 0 ]; then
  echo "real-code round trip failed"
  exit 1
fi

echo "== Rust tests"
if ! cargo test >"$log" 2>&1; then
  tail -n 80 "$log"
  echo "Rust tests failed"
  exit 1
fi
scripts/cargo-test-summary.sh "$log"

echo "== lints over the tests' expansions"
# The rewritten code lands in users' crates: it must pass clippy's pedantic set as well.
if cargo clippy --version >/dev/null 2>&1; then
  if ! cargo clippy --tests --examples --quiet -- -D warnings -W clippy::pedantic >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "clippy found warnings"
    exit 1
  fi
  echo "  clippy (pedantic, warnings denied): clean"
else
  echo "  skipped: clippy is not installed"
fi
echo "all tests passed"
