#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian x86-64 machine, only
# when something is missing. Run as root (or with sudo available).
set -euo pipefail

# --native: only what the Linux build and its tests need (no cross compiler, no
# Wine, no Slurm); xmllint (libxml2-utils) checks the reports' SVG and HTML,
# Python 3's json module reads their JSON back, and groff (groff-base) makes
# the manual pages' compressed and text forms and checks them.
packages=(cmake ninja-build g++ libxxhash-dev googletest libbenchmark-dev libxml2-utils python3 groff-base gzip)
# The full set adds the Windows cross build, Wine to test it, a Slurm
# controller, node daemon, client and munge for the cluster tests, iproute2
# for the multi-node one's namespaces and bridge, and for the packages' checks
# dpkg-shlibdeps (dpkg-dev) and file for the Debian package's dependencies,
# lintian, Debian's own checker of a package, unzip to look into the Windows
# zip, and Chromium with Node.js to check the status page in a real browser.
[ "${1:-}" = "--native" ] || packages+=(g++-mingw-w64-x86-64-posix wine wine64 slurmctld slurmd slurm-client munge iproute2 dpkg-dev file lintian
  unzip chromium nodejs)
missing=()
for p in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == *'install ok installed'* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
