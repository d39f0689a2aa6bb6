#!/usr/bin/env bash
# Parses and prints back every trait definition and impl block of real crates that Debian
# packages, and requires the printed tokens to equal the input tokens exactly. Exits 3, having
# said why, when those packages are missing and cannot be installed (off Debian, offline).
# Usage: scripts/roundtrip-crates.sh PINLIFT_EXPAND_BINARY
set -euo pipefail

tool=${1:?usage: $0 path/to/pinlift-expand}
packages=(
  librust-regex-dev librust-rand-dev librust-chrono-dev librust-crossbeam-channel-dev
  librust-http-dev librust-hyper-dev librust-mio-dev librust-parking-lot-dev librust-anyhow-dev
  librust-log-dev librust-futures-executor-dev librust-toml-dev librust-url-dev
)

"$(dirname "$0")/need-debian-packages.sh" "${packages[@]}" || exit 3

# Each package installs its crate's sources into one directory of Debian's cargo registry.
files=()
for p in "${packages[@]}"; do
  while IFS= read -r f; do files+=("$f"); done < <(dpkg -L "$p" | grep '^/usr/share/cargo/registry/.*\.rs$' | sort)
done
"$tool" --roundtrip "${files[@]}" | sed "s/^roundtrip: /  roundtrip over ${#packages[@]} crates: /"
