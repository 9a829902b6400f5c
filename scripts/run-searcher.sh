#!/usr/bin/env bash
# Builds the Linux programs (installing what is missing) and starts one
# searcher in the foreground: scripts/run-searcher.sh [collide_spooky|collide_spooky_xxh3|collide_aes]
set -euo pipefail
cd "$(dirname "$0")/.."
searcher=${1:-collide_spooky}
case "$searcher" in
  collide_spooky | collide_spooky_xxh3 | collide_aes) ;;
  *) echo "usage: scripts/run-searcher.sh [collide_spooky|collide_spooky_xxh3|collide_aes]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh --native
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target "$searcher" >/dev/null
exec "build/linux-release/core/$searcher"
