#!/usr/bin/env bash
# Builds every Linux program (installing what is missing) and runs one
# searcher in the foreground: scripts/run-searcher.sh [SEARCHER], one of the
# searchers of lib/hashes/hashes.txt (collide_spooky by default).
# Its lines are shown and also kept in logs/SEARCHER.YYYYMMDD-HHMMSS.log (the
# start time, UTC); the script says where before the search starts.
set -euo pipefail
cd "$(dirname "$0")/.."
searcher=${1:-collide_spooky}
known=$(sed -n 's/^\([a-z][a-z0-9_]*\).*/collide_\1/p' lib/hashes/hashes.txt | tr '\n' ' ')
# The table's status for a bad command line, read from the table itself.
usage_status=$(sed -n 's/^inline constexpr int kExitUsage = \([0-9]*\);$/\1/p' lib/cli/exit_status.h)
case " $known" in
  *" $searcher "*) ;;
  *) echo "usage: scripts/run-searcher.sh [SEARCHER], SEARCHER one of: $known" >&2; exit "$usage_status" ;;
esac
bash scripts/install-deps.sh --native
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release >/dev/null

mkdir -p logs
log="logs/$searcher.$(date -u +%Y%m%d-%H%M%S).log"
echo "$searcher: the log is $PWD/$log" >&2
# tee -i outlives the Ctrl+C that stops the searcher, so it still copies every
# line the searcher wrote before it ended; the script's status is the searcher's.
"build/linux-release/bin/$searcher" | tee -i "$log"
