#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet, through apt-get (with
# sudo when not root), printing one line for what it installs and apt's output only on failure.
# Exits 1 when a package cannot be installed, off Debian among other reasons.
# Usage: scripts/need-debian-packages.sh PACKAGE...
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
((${#missing[@]})) || exit 0

if ! command -v apt-get >/dev/null; then
  echo "missing Debian packages: ${missing[*]}; install them and run again" >&2
  exit 1
fi
echo "installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Through env, because sudo does not pass the caller's environment on.
if ! { "${sudo_cmd[@]}" apt-get update -qq &&
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "could not install: ${missing[*]}" >&2
  exit 1
fi
