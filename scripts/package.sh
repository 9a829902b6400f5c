#!/usr/bin/env bash
# Builds both release packages into dist/ (installing what is missing):
#   dist/collide128_VERSION_amd64.deb             Debian package of the Linux build
#   dist/collide128-VERSION-windows-x86_64.zip    zip of the Windows build
# each with a .sha256 beside it. Each is one workflow preset (configure, build,
# package), so either can be made alone: cmake --workflow --preset linux-deb
# (or windows-zip).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset linux-deb
cmake --workflow --preset windows-zip
# CPack's staging tree; dist/ keeps only the packages and their checksums.
rm -rf dist/_CPack_Packages
ls -l dist
