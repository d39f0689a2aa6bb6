#!/usr/bin/env bash
# Checks that the Rust code follows rustfmt.toml (cargo fmt) and the C++ under engine/ follows
# .clang-format (clang-format); lists the files that do not and fails. With --fix it formats them
# in place instead. Environment: CLANG_FORMAT (default clang-format).
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || scripts/need-debian-packages.sh clang-format

cpp=()
while IFS= read -r f; do cpp+=("$f"); done < <(find engine \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)

if [ "$fix" = 1 ]; then
  cargo fmt
  "$clang_format" -i "${cpp[@]}"
  echo "formatted the Rust code and ${#cpp[@]} C++ files"
  exit 0
fi

cargo fmt --version >/dev/null 2>&1 || { echo "cargo fmt is not installed (rustup component add rustfmt)"; exit 1; }
status=0
# cargo fmt --check exits 1 for unformatted files and names them; any other failure (a file it
# cannot parse) names none, and must not read as formatted.
rust=$(cargo fmt --check -- -l 2>"${TMPDIR:-/tmp}/check-format.$$" | sort -u) || true
rust_errors=$(cat "${TMPDIR:-/tmp}/check-format.$$"; rm -f "${TMPDIR:-/tmp}/check-format.$$")
if [ -z "$rust" ] && [ -n "$rust_errors" ]; then
  echo "cargo fmt failed:"
  echo "$rust_errors"
  status=1
elif [ -n "$rust" ]; then
  echo "Rust files not formatted as rustfmt.toml says (cargo fmt):"
  echo "$rust" | sed "s|^$PWD/|  |"
  status=1
else
  echo "Rust: formatted"
fi

unformatted=()
for f in "${cpp[@]}"; do
  "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  echo "C++ files not formatted as .clang-format says ($clang_format --version: $("$clang_format" --version | grep -o '[0-9][0-9.]*' | head -1)):"
  printf '  %s\n' "${unformatted[@]}"
  status=1
else
  echo "C++: ${#cpp[@]} files formatted"
fi
((status == 0)) || echo "scripts/check-format.sh --fix formats them in place"
exit "$status"
