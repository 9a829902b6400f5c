#!/usr/bin/env bash
# The report of the sampled pairs: collide_pairs --sum over the 2^P partial
# results of the merge array, run once every merge task has ended (submit.sh
# --pairs submits it with --dependency=afterany on the merge array), with the
# plot NAME.pairs-of-N.svg beside the logs.
#   pairs-sum.sbatch SLICE_COMMON COLLIDE_PAIRS LOG_DIR NAME N BITS P
# Every bucket's result is named to collide_pairs, so a bucket whose task
# failed is refused by name, never left out. The job's exit status follows
# run-slices.sh's rule over collide_pairs' verdict and the record files:
# 0 every slice's record file complete (BITS bits) and the verdict like an
# ideal hash (COMPLETED); 2 FAIL, complete or not; 4 not every record file
# complete, the verdict so far like an ideal hash; 1 no verdict (a result
# missing or refused); 3 the report (or the plot) could not be written; 64 a
# bad command line.
#SBATCH --job-name=collide-pairs-sum
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
set -uo pipefail
usage() {
  echo "usage: pairs-sum.sbatch SLICE_COMMON COLLIDE_PAIRS LOG_DIR NAME N BITS P" >&2
  exit "${kSlicesUsage:-1}"
}
# The statuses come with SLICE_COMMON: without it, 1.
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
[[ -f ${1:-} ]] && source "$1" || usage
(($# == 7)) || usage
pairs_program=$2
logs=$3
name=$4
n=$5
bits=$6
p=$7
[[ $n =~ ^[1-9][0-9]{0,17}$ && $name =~ ^[A-Za-z0-9_.+-]+$ ]] && pairs_bits_valid "$bits" && pair_buckets_valid "$p" || usage
[[ $logs == /* ]] || logs=./$logs  # cd reads "-" as OLDPWD, even after --
work=$(mktemp -d "${TMPDIR:-/tmp}/collide-pairs-sum.XXXXXX") || exit "$kSlicesNoVerdict"
trap 'rm -rf -- "$work"' EXIT
scan_records "$logs" "$name" "$n" "$bits" "$work" "$pairs_program" || exit $?
echo "$name: $scan_records_complete of $n slices' record files complete ($bits bits)"
for ((b = 0; b < 1 << p; b++)); do
  pairs_result "$name" "$n" "$b" "$p"
done >"$work/results"
(cd -- "$logs" && exec "$pairs_program" --sum --svg "$name.pairs-of-$n.svg" --list "$work/results")
status=$?
exit "$(slices_status "$scan_records_complete" "$n" "$status")"
