#!/usr/bin/env bash
# One task of the merge array: collide_pairs over every slice's record file,
# keeping only the records whose h2 begins with the P bits of bucket
# SLURM_ARRAY_TASK_ID, into that bucket's partial result. Submitted by
# submit.sh --pairs with --dependency=afterany on the slice arrays; the sum
# job joins the 2^P results.
#   pairs-merge.sbatch SLICE_COMMON COLLIDE_PAIRS LOG_DIR NAME N BITS P
# The result, NAME.pairs-of-N.bucket-B-of-2^P.txt beside the logs, is
# removed when the task starts and appears whole, renamed into place, only
# when collide_pairs has written it (status 0): the sum never reads a result
# of an earlier submission or one cut short. Exit status: collide_pairs'
# (0 written, 1 bad input or no record files, 3 the result not written), 64
# a bad command line.
#
# Memory: every task reads all the record files, but keeps only its bucket's
# records, about 1/2^P of them, and sorts them in memory while they fit
# under --memory (else in runs on disk). A whole search at the default 20
# bits is about 64 GB of records, so a bucket of the default 16 is 4 GB: the
# task asks 6 GB and gives collide_pairs three quarters of what Slurm grants
# it (SLURM_MEM_PER_NODE, or SLURM_MEM_PER_CPU a CPU), the rest for the
# program and its reading. A --mem among submit.sh's SBATCH OPTIONS changes
# both.
#SBATCH --job-name=collide-pairs-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=6G
set -uo pipefail
usage() {
  echo "usage: pairs-merge.sbatch SLICE_COMMON COLLIDE_PAIRS LOG_DIR NAME N BITS P, as task B < 2^P of an array (SLURM_ARRAY_TASK_ID)" >&2
  exit "${kSlicesUsage:-1}"
}
# The statuses come with SLICE_COMMON: without it, 1.
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
[[ -f ${1:-} ]] && source "$1" || usage
(($# == 7)) && [[ ${SLURM_ARRAY_TASK_ID:-} =~ ^(0|[1-9][0-9]*)$ ]] || usage
pairs_program=$2
logs=$3
name=$4
n=$5
bits=$6
p=$7
[[ $n =~ ^[1-9][0-9]{0,17}$ && $name =~ ^[A-Za-z0-9_.+-]+$ ]] && pairs_bits_valid "$bits" && pair_buckets_valid "$p" || usage
bucket=$SLURM_ARRAY_TASK_ID
((bucket < 1 << p)) || usage
[[ $logs == /* ]] || logs=./$logs  # cd reads "-" as OLDPWD, even after --
result=$(pairs_result "$name" "$n" "$bucket" "$p")
rm -f -- "$logs/$result" "$logs/$result.part" || exit "$kSlicesNoVerdict"

# Three quarters of the job's memory, in bytes.
readonly kDefaultMergeMib=6144
mib=${SLURM_MEM_PER_NODE:-}
if [[ ! $mib =~ ^[1-9][0-9]*$ && ${SLURM_MEM_PER_CPU:-} =~ ^[1-9][0-9]*$ ]]; then
  mib=$((SLURM_MEM_PER_CPU * ${SLURM_CPUS_PER_TASK:-1}))
fi
[[ $mib =~ ^[1-9][0-9]*$ ]] || mib=$kDefaultMergeMib
memory=$((mib * 1024 * 1024 * 3 / 4))

work=$(mktemp -d "${TMPDIR:-/tmp}/collide-pairs-merge.XXXXXX") || exit "$kSlicesNoVerdict"
trap 'rm -rf -- "$work"' EXIT
scan_records "$logs" "$name" "$n" "$bits" "$work" "$pairs_program" || exit $?
if ((scan_records_readable == 0)); then
  echo "no record files $(slice_file "$name" '*' "$n" "$kPairsFileSuffix") in $logs" >&2
  exit "$kSlicesNoVerdict"
fi
echo "bucket $bucket of $((1 << p)): $scan_records_readable record files, $scan_records_complete complete ($bits bits); collide_pairs --memory $memory"
(cd -- "$logs" && exec "$pairs_program" --bucket "$bucket/$p" --out "$result.part" --memory "$memory" --list "$work/records_readable")
status=$?
if ((status == 0)); then
  mv -f -- "$logs/$result.part" "$logs/$result" || exit "$kSlicesOutputFailure"
  echo "written: $logs/$result"
else
  rm -f -- "$logs/$result.part"
fi
exit "$status"
