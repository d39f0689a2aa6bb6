#!/usr/bin/env bash
# Expands each hostile input at 1x, 10x and 100x (100x is the size the hardening table names) and
# prints time and peak RSS with the growth exponent from 10x to 100x: 1.0 is linear.
# Usage: scripts/hostile-sizes.sh [BUILD_DIR]   (a Release or RelWithDebInfo build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target pinlift-hostile >/dev/null
tool=$build/pinlift-hostile

printf '%-11s %-7s %12s %10s %12s %14s %14s\n' row scale "input bytes" "time s" "peak RSS MB" "time exponent" "RSS exponent"
for row in methods body attributes identifier generics; do
  declare -A secs=() rss=()
  for scale in 1 10 100; do
    report=$(mktemp)
    line=$(/usr/bin/time -f '%M' -o "$report" "$tool" "$row" "$scale")
    secs[$scale]=$(grep -o '[0-9.]* s$' <<<"$line" | cut -d' ' -f1)
    rss[$scale]=$(tail -n 1 "$report")
    rm -f "$report"
    bytes=$(grep -o '[0-9]* bytes in' <<<"$line" | cut -d' ' -f1)
    exp_t="" exp_m=""
    if [ "$scale" = 100 ]; then
      exp_t=$(awk -v a="${secs[10]}" -v b="${secs[100]}" 'BEGIN { printf "%.2f", (a > 0 ? log(b / a) / log(10) : 0) }')
      exp_m=$(awk -v a="${rss[10]}" -v b="${rss[100]}" 'BEGIN { printf "%.2f", log(b / a) / log(10) }')
    fi
    printf '%-11s %-7s %12s %10s %12s %14s %14s\n' "$row" "${scale}x" "$bytes" "${secs[$scale]}" \
      "$(awk -v k="${rss[$scale]}" 'BEGIN { printf "%.1f", k / 1024 }')" "$exp_t" "$exp_m"
    grep -q 'error:' <<<"$line" && echo "  ($line)"
  done
done
