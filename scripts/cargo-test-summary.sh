#!/usr/bin/env bash
# Prints the summary of a `cargo test` log as cargo wrote it: each test binary's name (the
# doctests' included) and its `test result:` line, and the notes the tests printed; fails when no
# test ran at all.
# Usage: scripts/cargo-test-summary.sh LOG
set -euo pipefail

awk '
  /^     Running |^   Doc-tests / { print; next }
  /^test result: / { print; passed += $4; next }
  /^note: / { print }
  END { if (passed == 0) { print "no Rust test ran"; exit 1 } }
' "${1:?usage: $0 LOG}"
