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
# exec: the searcher is the job's process, so Slurm's signals (a cancel, a
# preemption, the time limit) reach it and not a waiting shell.
exec "$program" --slice "$k/$n" >"$log"
