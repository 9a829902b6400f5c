#!/usr/bin/env bash
# One task of a slice array: runs slice SLURM_ARRAY_TASK_ID + OFFSET of N.
# Submitted by submit.sh, which passes every path whole and absolute (Slurm
# runs a copy of this script, away from the scripts directory).
#   slice-array.sbatch SLICE_COMMON PROGRAM N OFFSET LOG_DIR NAME
# SLICE_COMMON is the scripts' slice-common.sh. A slice whose log already ends
# in "all done" is not run again, so the same submission after a stop runs
# only what is missing. A requeued task starts its slice again from the first
# key and overwrites its log. The searcher holds a lock on its log while it
# runs: a task whose log another searcher is writing (a second submission, or
# run-slices.sh on the same logs) leaves it alone and fails with status 75.
#SBATCH --job-name=collide-slices
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --mem=2200M
#SBATCH --requeue
set -uo pipefail
if (($# != 6)) || [[ ! ${SLURM_ARRAY_TASK_ID:-} =~ ^(0|[1-9][0-9]*)$ ]]; then
  echo "usage: slice-array.sbatch SLICE_COMMON PROGRAM N OFFSET LOG_DIR NAME, as a task of an array (SLURM_ARRAY_TASK_ID)" >&2
  exit 64
fi
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
source "$1" || exit 1
program=$2
n=$3
offset=$4
logs=$5
name=$6
k=$((SLURM_ARRAY_TASK_ID + offset))
log=$logs/$name.slice-$k-of-$n.log
if log_is_complete "$log"; then
  echo "slice $k/$n is already complete: $log"
  exit 0
fi
# exec: the searcher becomes the job's process, so Slurm's signals (a cancel,
# a preemption, the time limit) reach it and not a waiting shell.
run_slice_locked "$program" "$k" "$n" "$log"
