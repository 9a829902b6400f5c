#!/usr/bin/env bash
# The report over the logs of one sliced search, run once every array task
# has ended (submit.sh submits it with --dependency=afterany on the arrays),
# and writes the status page NAME.status.html beside the logs.
#   report.sbatch SLICE_COMMON COLLIDE_REPORT LOG_DIR NAME N
# SLICE_COMMON is the scripts' slice-common.sh. The job's exit status, which
# Slurm shows as its state, follows run-slices.sh's rule: 0 every slice
# complete and the verdict like an ideal hash (COMPLETED); 2 FAIL, complete or
# not; 4 not every slice complete, the verdict so far like an ideal hash; 1 no
# verdict; 3 the report (or the page) could not be written; 64 a bad command
# line.
#SBATCH --job-name=collide-report
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
set -uo pipefail
usage() { echo "usage: report.sbatch SLICE_COMMON COLLIDE_REPORT LOG_DIR NAME N" >&2; }
# The statuses come with SLICE_COMMON: without it, 1.
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
[[ -f ${1:-} ]] && source "$1" || { usage; exit 1; }
if (($# != 5)) || [[ ! $5 =~ ^[1-9][0-9]{0,17}$ || ! $4 =~ ^[A-Za-z0-9_.+-]+$ ]]; then
  usage
  exit "$kSlicesUsage"
fi
report=$2
logs=$3
name=$4
n=$5
[[ $logs == /* ]] || logs=./$logs  # cd reads "-" as OLDPWD, even after --
work=$(mktemp -d "${TMPDIR:-/tmp}/collide-report.XXXXXX") || exit "$kSlicesNoVerdict"
trap 'rm -rf -- "$work"' EXIT
scan_logs "$logs" "$name" "$n" "$work" || exit $?
if ((scan_present == 0)); then
  echo "no slice logs $(slice_file "$name" '*' "$n" "$kLogFileSuffix") in $logs" >&2
  exit "$kSlicesNoVerdict"
fi
echo "$name: $scan_complete of $n slices complete"
# The names go in a list, not on the command line: a million of them are far
# beyond what one command line holds.
(cd -- "$logs" && exec "$report" --html "$name.status.html" --log-list "$work/present")
report_status=$?
exit "$(slices_status "$scan_complete" "$n" "$report_status")"
