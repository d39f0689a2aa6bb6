#!/usr/bin/env bash
# Prints one line per test binary of a `cargo test` log (the target and its result, the
# doctests labelled as such) and the notes the tests printed; fails when no test ran at all.
# Usage: scripts/cargo-test-summary.sh LOG
set -euo pipefail

awk '
  /^     Running / { target = $2 == "unittests" ? "unit tests " $3 : $2; next }
  /^   Doc-tests / { target = "doctests (" $2 ")"; next }
  /^test result: / {
    sub(/^test result: /, ""); sub(/; 0 measured; 0 filtered out/, "")
    printf "  %-26s %s\n", target, $0
    passed += $2; next
  }
  /^note: / { print "  " $0 }
  END { if (passed == 0) { print "no Rust test ran"; exit 1 } }
' "${1:?usage: $0 LOG}"
