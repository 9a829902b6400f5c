#!/usr/bin/env bash
# One task of a slice array: runs slice SLURM_ARRAY_TASK_ID + OFFSET of N.
# Submitted by submit.sh, which passes every path whole and absolute (Slurm
# runs a copy of this script, away from the scripts directory).
#   slice-array.sbatch PROGRAM N OFFSET LOG_DIR NAME
# A slice whose log already ends in "all done" is not run again, so the same
# submission after a stop runs only what is missing. A requeued task starts its
# slice again from the first key and overwrites its log.
#SBATCH --job-name=collide-slices
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --mem=2200M
#SBATCH --requeue
set -euo pipefail
program=$1
n=$2
offset=$3
logs=$4
name=$5
k=$((SLURM_ARRAY_TASK_ID + offset))
log=$logs/$name.slice-$k-of-$n.log
if [[ -f $log && $(tail -n 1 -- "$log") == "all done" ]]; then
  echo "slice $k/$n is already complete: $log"
  exit 0
fi
# The start and end times beside the log, for the status page. The searcher
# runs under this shell to be timed: a cancel, a preemption or the time limit
# signals every process of the job, the searcher among them, and the shell
# notes the end once the searcher is gone.
times=$logs/$name.slice-$k-of-$n.times
printf 'start %s\n' "$(date +%s)" >"$times"
trap 'printf "end %s\n" "$(date +%s)" >>"$times"; exit 143' TERM
status=0
"$program" --slice "$k/$n" >"$log" || status=$?
printf 'end %s\n' "$(date +%s)" >>"$times"
exit "$status"
