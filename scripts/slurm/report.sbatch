#!/usr/bin/env bash
# The report over the logs of one sliced search, run once every array task
# has ended (submit.sh submits it with --dependency=afterany on the arrays),
# and writes the status page NAME.status.html beside the logs.
#   report.sbatch COLLIDE_REPORT LOG_DIR NAME N
#SBATCH --job-name=collide-report
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
set -euo pipefail
report=$1
logs=$2
name=$3
n=$4
# The names go in a list, not on the command line: a million of them are far
# beyond what one command line holds.
cd -- "$logs"
shopt -s nullglob
slice_logs=("$name".slice-*-of-"$n".log)
if ((${#slice_logs[@]} == 0)); then
  echo "no slice logs $name.slice-*-of-$n.log in $logs" >&2
  exit 1
fi
exec "$report" --html "$name.status.html" --log-list <(printf '%s\n' "${slice_logs[@]}")
