#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60), all targets at once, under ASan and UBSan.
# Exits non-zero on any crash, hang, leak, out-of-memory or property failure. Corpora persist in
# the build directory; failing inputs land in its fuzz/artifacts directory.
#
# Usage: scripts/fuzz.sh [SECONDS]
# Environment: PINLIFT_FUZZ_BUILD_DIR (default build-fuzz), PINLIFT_FUZZ_WORKERS (processes per
# target, default 1; PINLIFT_FUZZ_WORKERS_SOURCE, _WIRE or _TOKENS for one target alone),
# PINLIFT_FUZZ_CRATES=0 to skip seeding from the round-trip crates.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
build=${PINLIFT_FUZZ_BUILD_DIR:-build-fuzz}
workers=${PINLIFT_FUZZ_WORKERS:-1}
targets=(source wire tokens)
workers_for() {
  local one="PINLIFT_FUZZ_WORKERS_${1^^}"
  echo "${!one:-$workers}"
}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINLIFT_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_source fuzz_wire fuzz_tokens fuzz-seeds >/dev/null

work=$root/$build/fuzz
mkdir -p "$work/seeds/source" "$work/seeds/wire" "$work/artifacts"
for t in "${targets[@]}"; do mkdir -p "$work/corpus/$t"; rm -rf "$work/logs/$t"; mkdir -p "$work/logs/$t"; done

# Seeds: every trait and impl item of the repository's Rust files and of the round-trip crates.
if [ -z "$(ls -A "$work/seeds/source")" ]; then
  seed_files=()
  while IFS= read -r f; do seed_files+=("$f"); done < <(find engine/tests tests examples -name '*.rs' | sort)
  if [ "${PINLIFT_FUZZ_CRATES:-1}" != 0 ]; then
    for p in $(sed -n '/^packages=(/,/^)/p' scripts/roundtrip-crates.sh | grep -o 'librust-[a-z0-9-]*'); do
      while IFS= read -r f; do seed_files+=("$f"); done < <(dpkg -L "$p" 2>/dev/null | grep '\.rs$' || true)
    done
  fi
  ASAN_OPTIONS=detect_leaks=0 "$build/fuzz-seeds" "$work/seeds/source" "$work/seeds/wire" "${seed_files[@]}"
fi
max_len_for() {
  case $1 in
    source) echo 8192 ;;
    *) echo 65536 ;;
  esac
}

# Leaks are checked; a small allocation context keeps the sanitizers' cost per allocation down.
export ASAN_OPTIONS=detect_leaks=1:malloc_context_size=8:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# An empty corpus starts as the seeds that add coverage (a merge), so short runs fuzz at once.
for t in source wire; do
  if [ -z "$(ls -A "$work/corpus/$t")" ]; then
    "$build/fuzz_$t" -merge=1 -max_len="$(max_len_for "$t")" -timeout=10 -rss_limit_mb=2560 \
      "$work/corpus/$t" "$work/seeds/$t" >"$work/logs/$t/merge.log" 2>&1 ||
      { tail -n 30 "$work/logs/$t/merge.log"; echo "fuzz_$t: seed merge failed"; exit 1; }
  fi
done

pids=()
for t in "${targets[@]}"; do
  (
    cd "$work/logs/$t"
    "$root/$build/fuzz_$t" -jobs="$(workers_for "$t")" -workers="$(workers_for "$t")" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2560 -max_len="$(max_len_for "$t")" -print_final_stats=1 \
      -dict="$root/engine/fuzz/rust.dict" -artifact_prefix="$work/artifacts/$t-" \
      "$work/corpus/$t" "$root/engine/tests/regressions/$t" >"$work/logs/$t/main.log" 2>&1 || true
  ) &
  pids+=($!)
done
wait "${pids[@]}"

# libFuzzer's own lines per target, and the verdict.
failed=0
for t in "${targets[@]}"; do
  logs=("$work/logs/$t"/fuzz-*.log)
  runs=$(grep -h '^stat::number_of_executed_units' "${logs[@]}" | awk '{s += $2} END {print s + 0}')
  rate=$(grep -h '^stat::average_exec_per_sec' "${logs[@]}" | awk '{s += $2} END {print s + 0}')
  last=$(grep -h -E '^#[0-9]+.*cov: ' "${logs[@]}" | tail -n 1 | grep -o 'cov: [0-9]* ft: [0-9]*' || echo "cov: ? ft: ?")
  echo "fuzz_$t: $runs executions, $rate exec/s over $(workers_for "$t") worker(s), $last, corpus $(ls "$work/corpus/$t" | wc -l) inputs"
  if grep -h -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|property failed|SUMMARY: ' "${logs[@]}"; then
    echo "fuzz_$t: FAILED (inputs in $work/artifacts, logs in $work/logs/$t)"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "fuzzing: no crash, hang, leak or property failure"
exit "$failed"
