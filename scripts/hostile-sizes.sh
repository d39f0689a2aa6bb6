#!/usr/bin/env bash
# Expands each hostile input at 1x, 10x and 100x (100x is the size the hardening table names) and
# prints time, the process's peak RSS, the engine's own peak (what the expansion adds to a process
# holding its input tokens, after a small expansion has paged the engine in) per token handled (input plus output), and the growth exponents from
# 10x to 100x: 1.0 is linear. The 100x methods row takes about a gigabyte.
# Usage: scripts/hostile-sizes.sh [BUILD_DIR] [ROW...]   (a Release or RelWithDebInfo build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(methods body attributes identifier generics)
cmake --build "$build" --target pinlift-hostile >/dev/null
tool=$build/pinlift-hostile

exponent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a > 0 ? log(b / a) / log(10) : 0) }'; }
printf '%-11s %-6s %11s %11s %8s %9s %11s %10s %8s %8s\n' row scale "input bytes" "tokens" "time s" "RSS MB" "engine MB" "B/token" "time exp" "mem exp"
for row in "${rows[@]}"; do
  declare -A secs=() engine=()
  for scale in 1 10 100; do
    report=$(mktemp)
    line=$(/usr/bin/time -f '%M' -o "$report" "$tool" "$row" "$scale")
    rss=$(tail -n 1 "$report")
    rm -f "$report"
    secs[$scale]=$(sed -n 's/.*, \([0-9.]*\) s, engine.*/\1/p' <<<"$line")
    engine[$scale]=$(sed -n 's/.*engine peak \([0-9]*\) bytes.*/\1/p' <<<"$line")
    per_token=$(sed -n 's/.*, \([0-9.]*\) bytes per token$/\1/p' <<<"$line")
    tokens_in=$(sed -n 's/.* \([0-9]*\) tokens in,.*/\1/p' <<<"$line")
    tokens_out=$(sed -n 's/.*expanded to \([0-9]*\) tokens.*/\1/p' <<<"$line")
    bytes=$(sed -n 's/.*: \([0-9]*\) bytes in.*/\1/p' <<<"$line")
    exp_t="" exp_m=""
    if [ "$scale" = 100 ]; then
      exp_t=$(exponent "${secs[10]}" "${secs[100]}")
      exp_m=$(exponent "${engine[10]}" "${engine[100]}")
    fi
    printf '%-11s %-6s %11s %11s %8s %9s %11s %10s %8s %8s\n' "$row" "${scale}x" "$bytes" "$((tokens_in + ${tokens_out:-0}))" \
      "${secs[$scale]}" "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
      "$(awk -v b="${engine[$scale]}" 'BEGIN { printf "%.1f", b / 1048576 }')" "$per_token" "$exp_t" "$exp_m"
    grep -q 'error:' <<<"$line" && echo "  ($line)"
  done
done
