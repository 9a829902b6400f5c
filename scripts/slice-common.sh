# shellcheck shell=bash
# Sourced by the slice scripts: finds one of the project's programs, asks a
# searcher for its slice plan, runs a slice under a lock on its log, scans the
# logs of a search, and turns what they hold into the scripts' exit status.
# What the scripts share with the programs (their exit statuses, limits, the
# names of a slice's files, the lines of a log) comes from the programs' own
# headers, through slice-constants.sh, which the build writes beside the
# programs and which is installed beside the scripts; a record file's state
# comes from collide_pairs --check, the programs' own reader.
#
# find_program NAME_OR_PATH SCRIPTS_DIR
#   prints the program's absolute path, or fails with a message on stderr.
# A path (anything with a slash) is taken as it is. A bare name is looked for
# in one folder: COLLIDE128_BIN_DIR where it is set; else where the scripts
# are installed (SCRIPTS_DIR itself, or PREFIX/bin for scripts in
# PREFIX/share/collide128/, the folder of the commands that link to them);
# else, for the scripts of a source tree, its release build's bin/; and last
# on PATH.

find_program() {
  local name=$1 scripts_dir=$2 candidate
  if [[ $name == */* ]]; then
    if [[ -f $name && -x $name ]]; then
      realpath -- "$name"
      return 0
    fi
    echo "not an executable program: $name" >&2
    return 1
  fi
  if [[ ! $name =~ ^[A-Za-z0-9_][A-Za-z0-9_.+-]*$ ]]; then
    echo "not a program name: $name" >&2
    return 1
  fi
  if [[ -n ${COLLIDE128_BIN_DIR-} ]]; then
    candidate=$COLLIDE128_BIN_DIR/$name
    if [[ -f $candidate && -x $candidate ]]; then
      realpath -- "$candidate"
      return 0
    fi
    echo "cannot find $name in COLLIDE128_BIN_DIR ($COLLIDE128_BIN_DIR)" >&2
    return 1
  fi
  for candidate in "$scripts_dir/$name" \
                   "$scripts_dir/../../bin/$name" \
                   "$scripts_dir/../build/linux-release/bin/$name"; do
    if [[ -f $candidate && -x $candidate ]]; then
      realpath -- "$candidate"
      return 0
    fi
  done
  if candidate=$(command -v -- "$name") && [[ -f $candidate && -x $candidate ]]; then
    realpath -- "$candidate"
    return 0
  fi
  echo "cannot find $name: not next to $scripts_dir, not in its build tree (build/linux-release/bin), not on PATH;" \
       "COLLIDE128_BIN_DIR names the programs' folder" >&2
  return 1
}

# find_slice_constants SCRIPTS_DIR
#   prints the path of the build's slice-constants.sh: in COLLIDE128_BIN_DIR
#   where it is set and holds one (a build's bin/), else beside the scripts
#   (installed), else in the source tree's release build.
find_slice_constants() {
  local candidate
  for candidate in ${COLLIDE128_BIN_DIR:+"$COLLIDE128_BIN_DIR/slice-constants.sh"} "$1/slice-constants.sh" \
                   "$1/../build/linux-release/bin/slice-constants.sh"; do
    if [[ -f $candidate ]]; then
      printf '%s\n' "$candidate"
      return 0
    fi
  done
  echo "cannot find slice-constants.sh, which the build writes beside the programs: not in COLLIDE128_BIN_DIR," \
       "not next to $1, not in its build tree (build/linux-release/bin); build the programs first" >&2
  return 1
}

# Without the constants not even a status is known: 1, the table's failure.
slice_constants_file=$(find_slice_constants "$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")") || return 1
# shellcheck source=/dev/null # written by the build
source "$slice_constants_file" || return 1

# The name the script was started as, for its usage and its messages:
# run-slices.sh or submit.sh in the source tree, collide_slices or
# collide_slurm as the commands that the packages install.
# shellcheck disable=SC2034 # read by the scripts that source this
readonly kCommandName=${0##*/}

# Exit statuses of run-slices.sh and of the Slurm report job (one rule, see
# slices_status), and of every slice script for a bad command line: the
# programs' own table, by what each means to the scripts.
readonly kSlicesComplete=$kExitSuccess         # every slice complete, the verdict like an ideal hash
readonly kSlicesNoVerdict=$kExitFailure        # bad or unreadable logs, or no report at all
readonly kSlicesFail=$kExitFarFromIdeal        # far more collisions than an ideal hash, complete or not
readonly kSlicesOutputFailure=$kExitOutputFailure
readonly kSlicesIncomplete=$kExitIncomplete    # a slice cut short, missing or not started; the verdict so far like an ideal hash
readonly kSlicesUsage=$kExitUsage              # a bad command line of the script, or of a searcher

# read_plan PROGRAM N [ARGUMENT...]
#   checks N against the searcher with the plan of slice 0 (at any N, nothing
#   allocated), the searcher given the ARGUMENTs as every slice is (the
#   family options), and sets from it plan_searcher, the searcher's own name; and
#   for collide_plugin, whose plan begins with the line that names its
#   library, plan_hash_name and plan_digest, the hash's name and the digest
#   of its library's file, and plan_plugin_prefix, that line up to the
#   library's path: the beginning of every log of this hash, whatever the
#   library's path. All three are empty for a built-in hash. For a family
#   of keys other than the searchers' own, plan_family_line is the family's
#   line that follows, plan_family_name its short name for a folder
#   (L-bytes-S-bits) and plan_family_text its name for a message; all three
#   are empty for the searchers' own family. plan_keys is the number of keys
#   of the family.
#   Returns kSlicesUsage when the searcher refuses N or prints no plan.
# shellcheck disable=SC2034 # plan_* are read by the caller
read_plan() {
  local program=$1 n=$2 plan status lines
  plan=$("$program" "${@:3}" --slice "0/$n" --plan)
  status=$?
  if ((status != 0)); then
    echo "$program --slice 0/$n --plan failed (status $status)" >&2
    ((status == kExitUsage)) && return "$kSlicesUsage"
    return "$kSlicesNoVerdict"
  fi
  mapfile -t lines <<<"$plan"
  plan_hash_name= plan_digest= plan_plugin_prefix= plan_family_line= plan_family_name= plan_family_text=
  if ((${#lines[@]} >= 2)) && [[ ${lines[0]} =~ $kPluginLineRegex ]]; then
    plan_hash_name=${BASH_REMATCH[1]}
    plan_digest=${BASH_REMATCH[2]}
    plan_plugin_prefix=${lines[0]:0:${#lines[0]}-${#BASH_REMATCH[3]}}
    lines=("${lines[@]:1}")
  fi
  # A search of another family than the searchers' own plans with the
  # family's line before the slice's.
  if ((${#lines[@]} == 2)) && [[ ${lines[0]} =~ $kFamilyLineRegex ]]; then
    plan_family_line=${lines[0]}
    plan_family_name=${BASH_REMATCH[1]}-bytes-${BASH_REMATCH[2]}-bits
    plan_family_text="the ${BASH_REMATCH[1]}-byte keys with 1 to ${BASH_REMATCH[2]} bits set"
    lines=("${lines[1]}")
  fi
  if ((${#lines[@]} != 1)) || [[ ! ${lines[0]} =~ $kSliceFirstLineRegex ]] ||
    [[ ${BASH_REMATCH[1]} != 0 || ${BASH_REMATCH[2]} != "$n" ]]; then
    echo "$program does not plan slices (its --slice 0/$n --plan printed: $plan)" >&2
    return "$kSlicesUsage"
  fi
  plan_searcher=${BASH_REMATCH[3]}
  plan_keys=${BASH_REMATCH[6]}
}

# plan_hash_text: the hash of read_plan's searcher, as a message names it,
# and the family of keys where it is another than the searchers' own.
plan_hash_text() {
  local family=${plan_family_text:+, on $plan_family_text}
  if [[ -n $plan_plugin_prefix ]]; then
    printf '%s\n' "the plug-in hash $plan_hash_name (XXH3-128 of its library $plan_digest)$family"
  else
    printf '%s\n' "$plan_searcher's built-in hash$family"
  fi
}

# default_log_dir N: where the logs of read_plan's searcher go unless told:
# SEARCHER.slices-of-N, and for a plug-in SEARCHER.HASH.slices-of-N, since
# every plug-in's logs have collide_plugin's names; another family than the
# searchers' own adds its name (SEARCHER.L-bytes-S-bits.slices-of-N), since
# every family's logs have its searcher's names.
default_log_dir() {
  printf '%s\n' "$plan_searcher${plan_hash_name:+.$plan_hash_name}${plan_family_name:+.$plan_family_name}.slices-of-$1"
}

# slice_file NAME K N SUFFIX: the name of slice K of N's file of SUFFIX
# (kLogFileSuffix, kTimesFileSuffix, kPairsFileSuffix); K may be a glob.
slice_file() { printf '%s\n' "$1$kSliceFileMiddle$2$kSliceFileOf$3$4"; }

# A log is complete when its last line is "all done" with its newline: the
# searcher's last line, whole. "all done" without the newline was cut short.
readonly kCompleteEnd=$'\n'$kAllDoneLine

# log_is_complete LOG
log_is_complete() {
  local end
  [[ -f $1 ]] || return 1
  end=$(tail -c "${#kCompleteEnd}" -- "$1" && echo x) || return 1
  [[ $end == "${kCompleteEnd}x" ]]
}

# An awk function of the passes over many files: slice_number(LINE) gives K
# when LINE is PREFIX K SUFFIX with K a slice number below n (the awk
# variables prefix, suffix and n), else "".
readonly kAwkSliceNumber='
  function slice_number(line, middle) {
    if (index(line, prefix) != 1 || substr(line, length(line) - length(suffix) + 1) != suffix) return ""
    middle = substr(line, length(prefix) + 1, length(line) - length(prefix) - length(suffix))
    return middle ~ /^(0|[1-9][0-9]*)$/ && middle + 0 < n + 0 ? middle : ""
  }'

# log_is_of_run LOG PLUGIN_PREFIX FAMILY_LINE: LOG begins as read_plan's
# plan_plugin_prefix and plan_family_line say this run's logs begin, where
# either is not empty (a built-in hash's logs of the searchers' own family
# are told apart by their names): the plug-in's line (whatever the
# library's path), then the family's, and no family's line in a run of the
# searchers' own family.
log_is_of_run() {
  local first second=
  [[ -z $2 && -z $3 ]] && return 0
  { IFS= read -r first && { IFS= read -r second || :; }; } <"$1" || return 1
  if [[ -n $2 ]]; then
    [[ $first == "$2"?* ]] || return 1
    first=$second
  fi
  if [[ -n $3 ]]; then
    [[ $first == "$3" ]]
  else
    [[ ! $first =~ $kFamilyLineRegex ]]
  fi
}

# scan_logs DIR NAME N OUT [PLUGIN_PREFIX [FAMILY_LINE]]
#   one pass over the logs NAME.slice-K-of-N.log in DIR (0 <= K < N; other
#   files are left out). Writes OUT/complete, the K of every complete log in
#   ascending order, and OUT/present, the name of every log there is in the
#   order of K; sets scan_complete and scan_present to their counts.
#   One tail reads the ends of thousands of logs (a process for each log would
#   take half an hour for a million logs); the names are ours, so tail's
#   "==> NAME <==" headers cannot be confused with the few bytes it prints.
#   With PLUGIN_PREFIX (read_plan's plan_plugin_prefix) or FAMILY_LINE
#   (plan_family_line), one head reads the logs' first lines too: a log is
#   complete only when it begins as log_is_of_run says this run's logs do,
#   and OUT/other gets the names of the logs whose first lines are whole and
#   of another hash or family (another plug-in's line, a slice's own line
#   where the plug-in's belongs, another family's line, a slice's own line
#   where the family's belongs, or a family's where none belongs);
#   scan_other is their count.
# shellcheck disable=SC2034 # scan_* are read by the caller
scan_logs() {
  local dir=$1 name=$2 n=$3 out=$4 plugin_prefix=${5-} family_line=${6-}
  local header_prefix="==> $name$kSliceFileMiddle" header_suffix="$kSliceFileOf$n$kLogFileSuffix <=="
  [[ $dir == /* ]] || dir=./$dir  # cd reads "-" as OLDPWD, even after --
  rm -f -- "$out/complete.unsorted" "$out/present.unsorted" "$out/ours" "$out/other" || return "$kSlicesNoVerdict"
  (cd -- "$dir" && find . -maxdepth 1 -name "$(slice_file "$name" '*' "$n" "$kLogFileSuffix")" -xtype f -printf '%f\0') \
    >"$out/names" || return "$kSlicesNoVerdict"
  # shellcheck disable=SC2016 # the inner sh expands them
  (cd -- "$dir" && xargs -0 -r sh -c 'tail -v -c "$0" -- "$@"; echo' "${#kCompleteEnd}") <"$out/names" |
    awk -v prefix="$header_prefix" -v suffix="$header_suffix" -v n="$n" \
      -v complete_end="$kCompleteEnd" -v complete="$out/complete.unsorted" -v present="$out/present.unsorted" \
      "$kAwkSliceNumber"'
      # Between two headers: the last bytes of a log and the newline that
      # tail (or the echo after it) puts before the next header.
      function judge() {
        if (k != "" && body == complete_end "\n") print k > complete
        k = ""
      }
      {
        if ((number = slice_number($0)) != "") {
          judge()
          k = number
          body = ""
          print k > present
          next
        }
        body = body $0 "\n"
      }
      END { judge() }' || return "$kSlicesNoVerdict"
  touch -- "$out/complete.unsorted" "$out/present.unsorted" "$out/other" || return "$kSlicesNoVerdict"
  if [[ -n $plugin_prefix || -n $family_line ]]; then
    # After each header: the first two lines, and the empty line that head
    # (or the echo after it) puts before the next header when the last line
    # printed is whole: a line is whole when another comes after it. No
    # searcher line is empty, so an empty second line is a log of one line.
    # shellcheck disable=SC2016 # the inner sh expands them
    (cd -- "$dir" && xargs -0 -r sh -c 'head -v -n 2 -- "$@"; echo' sh) <"$out/names" |
      PLUGIN_PREFIX=$plugin_prefix FAMILY=$family_line PLUGIN_LINE=$kPluginLineRegex SLICE_LINE=$kSliceFirstLineRegex \
      FAMILY_LINE=$kFamilyLineRegex \
      awk -v prefix="$header_prefix" -v suffix="$header_suffix" -v n="$n" -v ours="$out/ours" -v other="$out/other" \
        "$kAwkSliceNumber"'
        function first_line(line) {
          return line ~ ENVIRON["PLUGIN_LINE"] || line ~ ENVIRON["SLICE_LINE"] || line ~ ENVIRON["FAMILY_LINE"]
        }
        function judge(   plugin, family, plugin_ok, family_line, family_whole, family_ok) {
          if (k == "" || lines < 2) { k = ""; return }
          plugin = ENVIRON["PLUGIN_PREFIX"]
          family = ENVIRON["FAMILY"]
          plugin_ok = plugin == "" || (index(got[1], plugin) == 1 && length(got[1]) > length(plugin))
          # The family line stands after the plug-in line, or first.
          family_line = plugin == "" ? got[1] : got[2]
          family_whole = plugin == "" || (lines == 3 && got[2] != "")
          if (family != "") family_ok = family_whole && family_line == family
          else family_ok = !(family_whole && family_line ~ ENVIRON["FAMILY_LINE"])
          if (plugin_ok && family_ok) print k > ours
          else if (!plugin_ok && first_line(got[1])) print k, substr(header, 5, length(header) - 8) > other
          else if (plugin_ok && family_whole && (family_line ~ ENVIRON["FAMILY_LINE"] || family_line ~ ENVIRON["SLICE_LINE"]))
            print k, substr(header, 5, length(header) - 8) > other
          k = ""
        }
        {
          if ((number = slice_number($0)) != "") {
            judge()
            k = number
            header = $0
            lines = 0
            next
          }
          if (++lines <= 3) got[lines] = $0
        }
        END { judge() }' || return "$kSlicesNoVerdict"
    touch -- "$out/ours" && sort -n -k 1,1 -- "$out/other" | cut -d ' ' -f 2 >"$out/other.names" &&
      mv -- "$out/other.names" "$out/other" && awk 'FILENAME == ARGV[1] { ours[$1]; next } ($1 in ours)' "$out/ours" \
      "$out/complete.unsorted" >"$out/complete.ours" && mv -- "$out/complete.ours" "$out/complete.unsorted" ||
      return "$kSlicesNoVerdict"
  fi
  sort -n -o "$out/complete" -- "$out/complete.unsorted" &&
    sort -n -- "$out/present.unsorted" |
    awk -v p="$name$kSliceFileMiddle" -v s="$kSliceFileOf$n$kLogFileSuffix" '{ print p $0 s }' >"$out/present" ||
    return "$kSlicesNoVerdict"
  scan_complete=$(wc -l <"$out/complete") && scan_present=$(wc -l <"$out/present") &&
    scan_other=$(wc -l <"$out/other") || return "$kSlicesNoVerdict"
}

# refuse_other_hash SCRIPT LOGS OUT
#   after scan_logs with read_plan's prefix and family line: fails, saying
#   why and naming both hashes and families, when LOGS holds logs of another
#   hash or family. Their slices would count as this run's, or be run again
#   over another's work.
refuse_other_hash() {
  local script=$1 logs=$2 out=$3 file first second='' theirs family ours
  ((scan_other == 0)) && return 0
  file=$(head -n 1 -- "$out/other")
  { IFS= read -r first && { IFS= read -r second || :; }; } <"$logs/$file"
  if [[ $first =~ $kPluginLineRegex ]]; then
    theirs="the plug-in hash ${BASH_REMATCH[1]} (XXH3-128 of its library ${BASH_REMATCH[2]})"
    first=$second
  elif [[ -n $plan_plugin_prefix ]]; then
    theirs="no plug-in's (its first line names none: $first)"
  else
    theirs="a built-in hash"
  fi
  if [[ $first =~ $kFamilyLineRegex ]]; then
    family="the ${BASH_REMATCH[1]}-byte keys with 1 to ${BASH_REMATCH[2]} bits set"
  else
    family="the searchers' own keys (no family's line)"
  fi
  ours=$(plan_hash_text)
  [[ -n $plan_family_text ]] || ours+=", on the searchers' own keys"
  echo "$script: $logs holds logs of another hash or family than this run's: $file is of $theirs, on $family;" \
       "this run is of $ours ($scan_other such logs): give another --logs, or move those logs away" >&2
  return 1
}

# The searchers' record files of sampled keys (--pairs DIR): one beside each
# slice's log, NAME.slice-K-of-N.pairs, judged by collide_pairs --check. The
# limits of --pairs-bits and of collide_pairs --bucket are the programs' own.

# pairs_bits_valid D: a plain decimal within the searchers' limits.
pairs_bits_valid() {
  [[ $1 =~ ^[1-9][0-9]?$ ]] && (($1 >= kPairsMinBits && $1 <= kPairsMaxBits))
}

# pair_buckets_valid P: a plain decimal within collide_pairs' limits.
pair_buckets_valid() {
  [[ $1 =~ ^[1-9][0-9]?$ ]] && (($1 <= kPairBucketsMaxBits))
}

# take_pairs_bits "$@": --pairs-bits D in front, as take_value takes it; a
# valid D goes into pairs_bits (value_shift as take_value sets it), anything
# else ends the script through its own usage_error.
# shellcheck disable=SC2034 # pairs_bits is read by the caller
take_pairs_bits() {
  take_value "$@" || usage_error "--pairs-bits needs a number"
  pairs_bits_valid "$value" || usage_error "--pairs-bits must be a whole number from $kPairsMinBits to $kPairsMaxBits: $value"
  pairs_bits=$value
}

# pairs_result NAME N B P: the name of bucket B's partial result of 2^P.
pairs_result() { printf '%s\n' "$1.pairs-of-$2.bucket-$3-of-$((1 << $4)).txt"; }

# records_check DIR LIST OUT COLLIDE_PAIRS
#   judges the record files named in LIST (one a line, relative to DIR) with
#   COLLIDE_PAIRS --check, one process for them all, and writes OUT, its line
#   "STATE BITS NAME" for each in LIST's order:
#     complete BITS NAME  a whole header of BITS bits, whole records, and the
#                         end mark last: the searcher finished its range
#     short BITS NAME     a whole header of BITS bits, but no end mark last
#                         (stopped or failed), or a torn last record; BITS
#                         is - for a header cut short
#     none - NAME         missing, or no valid header of a record file
records_check() {
  local dir=$1 list=$2 out=$3 checker=$4
  [[ $dir == /* ]] || dir=./$dir  # cd reads "-" as OLDPWD, even after --
  list=$(realpath -- "$list") && out=$(realpath -- "$out") || return "$kSlicesNoVerdict"
  if [[ ! -s $list ]]; then  # collide_pairs refuses a list that names nothing
    : >"$out" || return "$kSlicesNoVerdict"
    return 0
  fi
  (cd -- "$dir" && exec "$checker" --check --list "$list") >"$out" || return "$kSlicesNoVerdict"
}

# record_file_state FILE COLLIDE_PAIRS: records_check's "STATE BITS" of one
# record file.
record_file_state() {
  local line
  line=$("$2" --check -- "$1") && [[ $line == *' '*' '* ]] || return "$kSlicesNoVerdict"
  printf '%s\n' "${line%% "$1"}"
}

# slice_is_complete LOG [RECORDS BITS COLLIDE_PAIRS]
#   the log is complete and, where RECORDS is given, so is that record file,
#   with BITS sampled bits.
slice_is_complete() {
  log_is_complete "$1" || return 1
  (($# < 4)) || [[ $(record_file_state "$2" "$4") == "complete $3" ]]
}

# scan_records DIR NAME N BITS OUT COLLIDE_PAIRS
#   the record files NAME.slice-K-of-N.pairs in DIR (0 <= K < N), judged by
#   records_check. Writes OUT/records_state (records_check's lines, in the order of
#   K), OUT/records_complete (the K of every complete file of BITS bits, in
#   ascending order), OUT/records_readable (the names of the files with a whole
#   header: what collide_pairs is given) and OUT/records_other_bits (the names
#   of complete files of other than BITS bits); sets scan_records_complete,
#   scan_records_readable and scan_records_other_bits to their counts.
# shellcheck disable=SC2034 # scan_records_* are read by the caller
scan_records() {
  local dir=$1 name=$2 n=$3 bits=$4 out=$5 checker=$6
  local prefix=$name$kSliceFileMiddle suffix=$kSliceFileOf$n$kPairsFileSuffix
  [[ $dir == /* ]] || dir=./$dir
  (cd -- "$dir" && find . -maxdepth 1 -name "$(slice_file "$name" '*' "$n" "$kPairsFileSuffix")" -xtype f -printf '%f\n') |
    awk -v prefix="$prefix" -v suffix="$suffix" -v n="$n" "$kAwkSliceNumber"'
      (k = slice_number($0)) != "" { print k, $0 }' | sort -n -k 1,1 | cut -d ' ' -f 2 >"$out/records_present" ||
    return "$kSlicesNoVerdict"
  records_check "$dir" "$out/records_present" "$out/records_state" "$checker" || return
  # The names are ours, without blanks: the third field.
  awk -v prefix="$prefix" -v bits="$bits" -v complete="$out/records_complete" \
    -v readable="$out/records_readable" -v other="$out/records_other_bits" '
      BEGIN { printf "" > complete; printf "" > readable; printf "" > other }
      $1 != "none" { print $3 > readable }
      $1 == "complete" && $2 == bits { k = substr($3, length(prefix) + 1); sub(/-.*/, "", k); print k > complete }
      $1 == "complete" && $2 != bits { print $3 > other }' "$out/records_state" || return "$kSlicesNoVerdict"
  scan_records_complete=$(wc -l <"$out/records_complete") && scan_records_readable=$(wc -l <"$out/records_readable") &&
    scan_records_other_bits=$(wc -l <"$out/records_other_bits") || return "$kSlicesNoVerdict"
}

# refuse_other_pairs_bits SCRIPT LOGS BITS OUT
#   after scan_records: fails, saying why, when LOGS holds complete record
#   files of other than BITS bits. Their slices would run again and their
#   sample be overwritten; collide_pairs would refuse the mixture anyway.
refuse_other_pairs_bits() {
  local script=$1 logs=$2 bits=$3 out=$4 file file_bits
  ((scan_records_other_bits == 0)) && return 0
  file=$(head -n 1 -- "$out/records_other_bits")
  file_bits=$(awk -v f="$file" '$3 == f { print $2 }' "$out/records_state")
  echo "$script: $logs holds complete record files of other than $bits sampled bits ($file: $file_bits bits, $scan_records_other_bits such files): give --pairs-bits $file_bits to go on with them, or another --logs" >&2
  return 1
}

# slices_status COMPLETE N REPORT_STATUS...
#   prints the exit status of a sliced search from the number of complete
#   slices of N and the statuses of its reports (collide_report's over the
#   logs, collide_pairs' over the record files; both say 0 like an ideal
#   hash, 2 FAIL, 3 output failure, anything else no verdict). A FAIL of any
#   report is a FAIL; then no verdict, then an output failure; only when
#   every report is like an ideal hash does completeness decide.
slices_status() {
  local complete=$1 n=$2 status fail=0 no_verdict=0 output_failure=0
  shift 2
  for status; do
    if ((status == kExitFarFromIdeal)); then
      fail=1
    elif ((status == kExitOutputFailure)); then
      output_failure=1
    elif ((status != kExitSuccess)); then
      no_verdict=1
    fi
  done
  if ((fail)); then
    echo "$kSlicesFail"
  elif ((no_verdict)); then
    echo "$kSlicesNoVerdict"
  elif ((output_failure)); then
    echo "$kSlicesOutputFailure"
  elif ((complete == n)); then
    echo "$kSlicesComplete"
  else
    echo "$kSlicesIncomplete"
  fi
}

# take_slice_log K N LOG [RECORDS BITS COLLIDE_PAIRS]
#   makes LOG this shell's to write slice K of N into, under an exclusive lock
#   (flock): opens it without truncation, locks it, and only then empties it,
#   and sets slice_log_fd to the locked descriptor. The searcher is then run
#   with it as its standard output (and slice_log_fd closed for it), so the
#   lock holds for as long as the searcher runs, even after whatever started
#   it is gone (kill -9); the lock on the log covers the slice's record file
#   RECORDS too, which the searcher empties itself. Returns
#   kExitSliceLeftAlone, leaving the log as it is, when another searcher
#   holds it (with a line on standard error) or when the slice became
#   complete meanwhile (slice_is_complete, with the record file where given);
#   kSlicesNoVerdict when it cannot be opened.
# shellcheck disable=SC2034 # slice_log_fd is the caller's
take_slice_log() {
  local k=$1 n=$2 log=$3
  shift 3
  exec {slice_log_fd}>>"$log" || return "$kSlicesNoVerdict"
  if ! flock -n "$slice_log_fd"; then
    echo "slice $k/$n: $log is being written by another searcher (it holds the lock): left alone" >&2
    exec {slice_log_fd}>&-
    return "$kExitSliceLeftAlone"
  fi
  if slice_is_complete "$log" "$@"; then
    exec {slice_log_fd}>&-
    return "$kExitSliceLeftAlone"
  fi
  : >"$log" || return "$kSlicesNoVerdict"
}

# log_dir_path DIR
#   makes DIR and prints its absolute path: a name such as "-" or one that
#   starts with "-" is then never read as an option or as cd's "-", and
#   CDPATH plays no part.
log_dir_path() {
  mkdir -p -- "$1" || return "$kSlicesNoVerdict"
  realpath -- "$1" || return "$kSlicesNoVerdict"
}

# usage_error MESSAGE: a bad command line of the script: MESSAGE, then the
# script's own usage (its function usage), on standard error; exits with
# kSlicesUsage.
usage_error() {
  echo "$kCommandName: $1" >&2
  usage >&2
  exit "$kSlicesUsage"
}

# take_family_option "$@": --key-bytes L, --max-bits S or --max-keys N in
# front, as take_value takes it, appended to family_args as the searcher
# takes it (which checks the family: read_plan refuses one that is none);
# value_shift as take_value sets it. False when it has no value.
# shellcheck disable=SC2034 # family_args is read by the caller
take_family_option() {
  local option=${1%%=*}
  take_value "$@" && [[ -n $value ]] || return 1
  family_args+=("$option" "$value")
}

# take_value "$@": the value of the option in front, given as "--NAME VALUE"
# or "--NAME=VALUE"; sets value, and value_shift to the arguments it took.
# shellcheck disable=SC2034 # both are read by the caller
take_value() {
  if [[ $1 == *=* ]]; then
    value=${1#*=}
    value_shift=1
  elif (($# >= 2)); then
    value=$2
    value_shift=2
  else
    return 1
  fi
}
