#!/usr/bin/env bash
# Submits the N slices of one search to Slurm as array jobs (one task per
# slice) and a report job that runs collide_report over their logs once every
# task has ended, and prints the job ids. With --pairs the slices also write
# their record files of sampled keys, and after them a merge array of 2^P
# tasks (collide_pairs --bucket) and a sum job (collide_pairs --sum) report
# the sampled pairs.
set -uo pipefail

here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")
scripts_dir=$(dirname -- "$here")
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
source "$scripts_dir/slice-common.sh" || exit 1

# Slurm's own default, for a controller that cannot be asked.
readonly kDefaultMaxArraySize=1001
# 16 merge tasks: a whole search's 64 GB of records at 20 bits makes buckets
# of 4 GB, sorted in memory within the merge task's 6 GB. Every task reads
# all the records, and reading is most of a task's work: more buckets
# shorten each task little (docs/measurements/search-tuning.md).
readonly kDefaultPairBuckets=4

usage() {
  printf 'usage: %s [--max-running M] [--logs DIR] [--pairs [--pairs-bits D] [--pair-buckets P]]\n' "$kCommandName"
  printf '       %*s [--key-bytes L] [--max-bits S | --max-keys N]\n' "${#kCommandName}" ''
  printf '       %*s SEARCHER N [SBATCH OPTIONS...]\n' "${#kCommandName}" ''
  cat <<EOF
  SEARCHER  a searcher's name (collide_spooky, collide_aes, ... as built or installed), or a path to one
  N         the number of slices, one array task each
  --max-running M  at most M slices run at once
  --logs DIR       where the logs SEARCHER.slice-K-of-N.log and the report go
                   (default: SEARCHER.slices-of-N, for a plug-in
                   collide_plugin.HASH.slices-of-N, for another family
                   SEARCHER.L-bytes-S-bits.slices-of-N); every node must see it
  --key-bytes L, --max-bits S, --max-keys N
                   the family of keys every slice searches, passed to the
                   searcher (default: the searcher's own)
  --pairs          each slice also keeps the keys whose hash has D sampled bits
                   zero in SEARCHER.slice-K-of-N.pairs beside its log; then a
                   merge array of 2^P tasks (collide_pairs --bucket) and a sum
                   job (collide_pairs --sum) report the sampled pairs
  --pairs-bits D   the sampled bits, $kPairsMinBits to $kPairsMaxBits (default $kPairsDefaultBits): one key in 2^D kept
  --pair-buckets P 2^P merge tasks, P from 1 to $kPairBucketsMaxBits (default $kDefaultPairBuckets)
  -h, --help       print this text
  SBATCH OPTIONS   passed to every sbatch call (e.g. --partition=P --time=T)
The log directory may not hold '%' or '\\' (sbatch reads them in file names).
Exit status: $kExitSuccess submitted, $kExitFailure a submission failed (or no sbatch, no
collide_report, with --pairs no collide_pairs), $kSlicesUsage a bad command line.
The report job's own status, and the sum job's: $kSlicesComplete every slice complete
and like an ideal hash, $kSlicesFail FAIL, $kSlicesIncomplete not every slice complete (so far like
an ideal hash), $kSlicesNoVerdict no verdict, $kSlicesOutputFailure the report could not be written.
EOF
}

logs=
max_running=
family_args=()
pairs=0
pairs_bits=
pair_buckets=
while (($# > 0)); do
  case $1 in
    --pairs)
      pairs=1
      shift
      ;;
    --pairs-bits | --pairs-bits=*)
      take_pairs_bits "$@"
      shift "$value_shift"
      ;;
    --pair-buckets | --pair-buckets=*)
      take_value "$@" || usage_error "--pair-buckets needs a number"
      pair_buckets_valid "$value" || usage_error "--pair-buckets must be a whole number from 1 to $kPairBucketsMaxBits: $value"
      pair_buckets=$value
      shift "$value_shift"
      ;;
    --max-running | --max-running=*)
      take_value "$@" || usage_error "--max-running needs a number"
      max_running=$value
      shift "$value_shift"
      ;;
    --logs | --logs=*)
      if ! take_value "$@" || [[ -z $value ]]; then usage_error "--logs needs a directory"; fi
      logs=$value
      shift "$value_shift"
      ;;
    --key-bytes | --key-bytes=* | --max-bits | --max-bits=* | --max-keys | --max-keys=*)
      take_family_option "$@" || usage_error "${1%%=*} needs a number"
      shift "$value_shift"
      ;;
    -h | --help)
      usage
      exit "$kExitSuccess"
      ;;
    --)
      shift
      break
      ;;
    -*) usage_error "unknown option: $1" ;;
    *) break ;;
  esac
done
(($# >= 2)) || usage_error "expected SEARCHER N"
if [[ -n $pairs_bits$pair_buckets ]] && ((!pairs)); then usage_error "--pairs-bits and --pair-buckets need --pairs"; fi
[[ -n $pairs_bits ]] || pairs_bits=$kPairsDefaultBits
[[ -n $pair_buckets ]] || pair_buckets=$kDefaultPairBuckets
searcher_arg=$1
n=$2
shift 2
sbatch_options=("$@")
[[ $n =~ ^[1-9][0-9]{0,17}$ ]] || usage_error "N must be a positive whole number: $n"
if [[ -n $max_running ]]; then
  [[ $max_running =~ ^[1-9][0-9]{0,8}$ ]] || usage_error "--max-running must be a positive whole number: $max_running"
fi
# These are submit.sh's own to set for each job.
for option in "${sbatch_options[@]}"; do
  case $option in
    -a | -a* | --array | --array=* | -d | -d* | --dependency | --dependency=* | -o | -o* | --output | --output=* | --parsable)
      usage_error "$option: the array, dependency and output options are set here; use --max-running and --logs" ;;
  esac
done

program=$(find_program "$searcher_arg" "$scripts_dir") || exit "$kSlicesUsage"
report_program=$(find_program collide_report "$scripts_dir") || exit "$kExitFailure"
if ((pairs)); then
  pairs_program=$(find_program collide_pairs "$scripts_dir") || exit "$kExitFailure"
fi
read_plan "$program" "$n" "${family_args[@]}" || exit $?
name=$plan_searcher

# sbatch --output reads '%' as the start of a replacement (%A, %j, ...) and a
# '\' as "replace nothing": the tasks' own output would land elsewhere. The
# directory is checked as given (before it is made) and as it resolves.
refuse_pattern_dir() {
  [[ $1 == *[%\\]* ]] || return 0
  printf '%s\n' "$kCommandName: the log directory $1 holds a '%' or a '\\', which sbatch --output would read as a file name pattern: choose another (--logs DIR)" >&2
  exit "$kSlicesUsage"
}
[[ -n $logs ]] || logs=$(default_log_dir "$n")
if [[ $logs == /* ]]; then refuse_pattern_dir "$logs"; else refuse_pattern_dir "$PWD/$logs"; fi
logs=$(log_dir_path "$logs") || exit $?
refuse_pattern_dir "$logs"
# Logs of another plug-in's hash, or of another family, would count as this
# run's, and complete record files of another D would be run again and
# overwritten by the slices' tasks: refused here, before anything is
# submitted.
work=$(mktemp -d "${TMPDIR:-/tmp}/submit.XXXXXX") || exit "$kExitFailure"
trap 'rm -rf -- "$work"' EXIT
if [[ -n $plan_plugin_prefix || -n $plan_family_line ]]; then
  scan_logs "$logs" "$name" "$n" "$work" "$plan_plugin_prefix" "$plan_family_line" || exit "$kExitFailure"
  refuse_other_hash "$kCommandName" "$logs" "$work" || exit "$kSlicesUsage"
fi
if ((pairs)); then
  scan_records "$logs" "$name" "$n" "$pairs_bits" "$work" "$pairs_program" || exit "$kExitFailure"
  refuse_other_pairs_bits "$kCommandName" "$logs" "$pairs_bits" "$work" || exit "$kSlicesUsage"
fi

command -v sbatch >/dev/null || { echo "$kCommandName: sbatch not found: run this where Slurm's client commands are" >&2; exit "$kExitFailure"; }

# Array indices run from 0 to MaxArraySize - 1: a larger N takes several
# arrays, each told the offset of its first slice.
max_array=$(timeout 30 scontrol show config 2>/dev/null | awk '$1 == "MaxArraySize" { print $3 }')
[[ $max_array =~ ^[1-9][0-9]*$ ]] || max_array=$kDefaultMaxArraySize
arrays=$(((n + max_array - 1) / max_array))
if ((pairs && 1 << pair_buckets > max_array)); then
  usage_error "--pair-buckets $pair_buckets makes $((1 << pair_buckets)) merge tasks, more than one array holds (MaxArraySize=$max_array)"
fi
if ((arrays > 1)); then
  echo "$n slices exceed MaxArraySize=$max_array: submitting $arrays arrays (to submit one, raise MaxArraySize in slurm.conf above $((n - 1)))"
  [[ -n $max_running ]] && echo "with --max-running, each array starts after the one before it has ended"
fi

task_args=()
((pairs)) && task_args=("$pairs_bits" "$pairs_program")
# The searcher's own arguments, after the task's.
((${#family_args[@]} == 0)) || task_args+=(-- "${family_args[@]}")
array_ids=()
submit_failed() {
  echo "$kCommandName: sbatch failed: $1" >&2
  if ((${#array_ids[@]} > 0)); then
    echo "$kCommandName: already submitted: ${array_ids[*]} (cancel with: scancel ${array_ids[*]})" >&2
  fi
  exit "$kExitFailure"
}

for ((a = 0; a < arrays; a++)); do
  offset=$((a * max_array))
  size=$((n - offset < max_array ? n - offset : max_array))
  range="0-$((size - 1))"
  [[ -n $max_running ]] && range+="%$max_running"
  options=(--parsable --job-name="$name-slices" --array="$range" --output="$logs/slurm-%A_%a.out")
  if [[ -n $max_running ]] && ((a > 0)); then
    options+=(--dependency="afterany:${array_ids[a - 1]}")
  fi
  out=$(sbatch "${options[@]}" "${sbatch_options[@]}" "$here/slice-array.sbatch" \
    "$scripts_dir/slice-common.sh" "$program" "$n" "$offset" "$logs" "$name" "${task_args[@]}") ||
    submit_failed "array of slices $offset to $((offset + size - 1))"
  id=${out%%;*}
  [[ $id =~ ^[0-9]+$ ]] || submit_failed "no job id in its answer: $out"
  array_ids+=("$id")
  echo "array job $id: slices $offset to $((offset + size - 1)) of $n, logs in $logs"
done

dependency=afterany$(printf ':%s' "${array_ids[@]}")
report_file=$logs/$name.report-of-$n.txt
out=$(sbatch --parsable --job-name="$name-report" --dependency="$dependency" --output="$report_file" \
  "${sbatch_options[@]}" "$here/report.sbatch" "$scripts_dir/slice-common.sh" "$report_program" "$logs" "$name" "$n") || submit_failed "report job"
id=${out%%;*}
[[ $id =~ ^[0-9]+$ ]] || submit_failed "no job id in its answer: $out"
array_ids+=("$id")
echo "report job $id: after every slice has ended, the report goes to $report_file"
((pairs)) || exit "$kExitSuccess"

buckets=$((1 << pair_buckets))
out=$(sbatch --parsable --job-name="$name-pairs-merge" --dependency="$dependency" --array="0-$((buckets - 1))" \
  --output="$logs/slurm-%A_%a.out" "${sbatch_options[@]}" "$here/pairs-merge.sbatch" \
  "$scripts_dir/slice-common.sh" "$pairs_program" "$logs" "$name" "$n" "$pairs_bits" "$pair_buckets") ||
  submit_failed "merge array"
merge_id=${out%%;*}
[[ $merge_id =~ ^[0-9]+$ ]] || submit_failed "no job id in its answer: $out"
array_ids+=("$merge_id")
echo "merge job $merge_id: $buckets buckets of the records' h2, after every slice has ended; results $(pairs_result "$name" "$n" B "$pair_buckets") in $logs"
pairs_report_file=$logs/$name.pairs-report-of-$n.txt
out=$(sbatch --parsable --job-name="$name-pairs-sum" --dependency="afterany:$merge_id" --output="$pairs_report_file" \
  "${sbatch_options[@]}" "$here/pairs-sum.sbatch" \
  "$scripts_dir/slice-common.sh" "$pairs_program" "$logs" "$name" "$n" "$pairs_bits" "$pair_buckets") ||
  submit_failed "sum job"
id=${out%%;*}
[[ $id =~ ^[0-9]+$ ]] || submit_failed "no job id in its answer: $out"
echo "sum job $id: after every bucket, the report of the sampled pairs goes to $pairs_report_file"
