#!/usr/bin/env bash
# Submits the N slices of one search to Slurm as array jobs (one task per
# slice) and a report job that runs collide_report over their logs once every
# task has ended, and prints the job ids.
set -uo pipefail

here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")
scripts_dir=$(dirname -- "$here")
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
source "$scripts_dir/slice-common.sh"

# Slurm's own default, for a controller that cannot be asked.
readonly kDefaultMaxArraySize=1001

usage() {
  cat <<'EOF'
usage: submit.sh [--max-running M] [--logs DIR] SEARCHER N [SBATCH OPTIONS...]
  SEARCHER  a searcher's name (collide_spooky, collide_aes, ... as built or installed), or a path to one
  N         the number of slices, one array task each
  --max-running M  at most M slices run at once
  --logs DIR       where the logs SEARCHER.slice-K-of-N.log and the report go
                   (default: SEARCHER.slices-of-N); every node must see it
  SBATCH OPTIONS   passed to every sbatch call (e.g. --partition=P --time=T)
The log directory may not hold '%' or '\' (sbatch reads them in file names).
Exit status: 0 submitted, 1 a submission failed (or no sbatch, no collide_report),
64 a bad command line.
The report job's own status: 0 every slice complete and like an ideal hash,
2 FAIL, 4 not every slice complete (so far like an ideal hash), 1 no verdict,
3 the report could not be written.
EOF
}

usage_error() {
  echo "submit.sh: $1" >&2
  usage >&2
  exit "$kSlicesUsage"
}

logs=
max_running=
while (($# > 0)); do
  case $1 in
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
    -h | --help)
      usage
      exit 0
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
report_program=$(find_program collide_report "$scripts_dir") || exit 1
name=$(plan_name "$program" "$n") || exit $?

# sbatch --output reads '%' as the start of a replacement (%A, %j, ...) and a
# '\' as "replace nothing": the tasks' own output would land elsewhere. The
# directory is checked as given (before it is made) and as it resolves.
refuse_pattern_dir() {
  [[ $1 == *[%\\]* ]] || return 0
  printf '%s\n' "submit.sh: the log directory $1 holds a '%' or a '\\', which sbatch --output would read as a file name pattern: choose another (--logs DIR)" >&2
  exit "$kSlicesUsage"
}
[[ -n $logs ]] || logs=$name.slices-of-$n
if [[ $logs == /* ]]; then refuse_pattern_dir "$logs"; else refuse_pattern_dir "$PWD/$logs"; fi
logs=$(log_dir_path "$logs") || exit $?
refuse_pattern_dir "$logs"

command -v sbatch >/dev/null || { echo "submit.sh: sbatch not found: run this where Slurm's client commands are" >&2; exit 1; }

# Array indices run from 0 to MaxArraySize - 1: a larger N takes several
# arrays, each told the offset of its first slice.
max_array=$(timeout 30 scontrol show config 2>/dev/null | awk '$1 == "MaxArraySize" { print $3 }')
[[ $max_array =~ ^[1-9][0-9]*$ ]] || max_array=$kDefaultMaxArraySize
arrays=$(((n + max_array - 1) / max_array))
if ((arrays > 1)); then
  echo "$n slices exceed MaxArraySize=$max_array: submitting $arrays arrays (to submit one, raise MaxArraySize in slurm.conf above $((n - 1)))"
  [[ -n $max_running ]] && echo "with --max-running, each array starts after the one before it has ended"
fi

array_ids=()
submit_failed() {
  echo "submit.sh: sbatch failed: $1" >&2
  if ((${#array_ids[@]} > 0)); then
    echo "submit.sh: already submitted: ${array_ids[*]} (cancel with: scancel ${array_ids[*]})" >&2
  fi
  exit 1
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
    "$scripts_dir/slice-common.sh" "$program" "$n" "$offset" "$logs" "$name") || submit_failed "array of slices $offset to $((offset + size - 1))"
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
echo "report job $id: after every slice has ended, the report goes to $report_file"
