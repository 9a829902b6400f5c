#!/usr/bin/env bash
# Every plug-in's logs are named collide_plugin.slice-K-of-N.log: the slice
# scripts tell the hash of a log by its first line. A plug-in run's default
# folder carries its hash's name; a folder that holds another plug-in's logs,
# or another build's of the same library, is refused at once with both
# hashes named, by run-slices.sh, submit.sh and a Slurm task alike.
#   run_slices_hashes_test.sh SCRIPTS_DIR FINISHING_PLUGIN_SEARCH SPOOKY_PLUGIN NARROW_H2_PLUGIN
set -euo pipefail
scripts=$1
plugin_search=$2
spooky_plugin=$3
narrow_plugin=$4

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

# wrapper NAME LIBRARY: a searcher of LIBRARY's hash, as a user writes one.
wrapper() {
  printf '#!/usr/bin/env bash\nexec %q --hash %q "$@"\n' "$plugin_search" "$2" >"$scratch/$1"
  chmod +x "$scratch/$1"
}
# The digest of LIBRARY's file, from the first line of a search of one key.
digest_of() {
  "$plugin_search" --hash "$1" --slice 760097/760098 >"$scratch/one-key.log" || fail "a search of one key on $1: status $?"
  sed -n '1s/^plugin hash [^,]*, XXH3-128 of the library file \([0-9a-f]*\), .*/\1/p' "$scratch/one-key.log"
}
wrapper spooky_search "$spooky_plugin"
wrapper narrow_search "$narrow_plugin"
# Another build of the spooky library: the same hash's name, another digest.
cp -- "$spooky_plugin" "$scratch/rebuilt_spooky.so"
printf 'another build' >>"$scratch/rebuilt_spooky.so"
wrapper rebuilt_search "$scratch/rebuilt_spooky.so"
spooky_digest=$(digest_of "$spooky_plugin")
rebuilt_digest=$(digest_of "$scratch/rebuilt_spooky.so")
narrow_digest=$(digest_of "$narrow_plugin")
[[ ${#spooky_digest} == 32 && ${#rebuilt_digest} == 32 && $spooky_digest != "$rebuilt_digest" ]] ||
  fail "the plan of the plug-ins does not name two digests: '$spooky_digest' '$rebuilt_digest'"

cd "$scratch"
# finishing_plugin_search searches the family of 5-byte keys with 1 to 5 bits
# set: its folders carry the family's name after the hash's.
spooky_logs=$scratch/collide_plugin.spooky.5-bytes-5-bits.slices-of-2
run_slices "$scratch/spooky_search" 2 2
expect_status 0 "the spooky plug-in's run"
[[ -d $spooky_logs ]] || fail "the default folder is not named by the hash: $(ls "$scratch")"
says "collide_plugin: 2 slices, 0 already complete, 2 to run" "the spooky plug-in's run"
touch -d '2001-02-03 04:05:06' "$spooky_logs"/*.log
before=$(stat -c '%n %Y %s' -- "$spooky_logs"/*.log)

# Another plug-in, told to use the first one's folder: refused, nothing run.
run_slices --logs "$spooky_logs" "$scratch/narrow_search" 2 2
expect_status 64 "another plug-in in the spooky plug-in's folder"
says "$spooky_logs holds logs of another hash or family than this run's: collide_plugin.slice-0-of-2.log is of the plug-in hash spooky (XXH3-128 of its library $spooky_digest), on the 5-byte keys with 1 to 5 bits set; this run is of the plug-in hash narrow_h2 (XXH3-128 of its library $narrow_digest), on the 5-byte keys with 1 to 5 bits set (2 such logs)" \
  "another plug-in in the spooky plug-in's folder"
! grep -q 'already complete' "$scratch/out" || fail "another plug-in counted the spooky slices: $(cat "$scratch/out")"
# Another build of the same library goes to the same default folder: refused.
run_slices "$scratch/rebuilt_search" 2 2
expect_status 64 "another build of the spooky library"
says "is of the plug-in hash spooky (XXH3-128 of its library $spooky_digest), on the 5-byte keys with 1 to 5 bits set; this run is of the plug-in hash spooky (XXH3-128 of its library $rebuilt_digest)" \
  "another build of the spooky library"
# Under Slurm: submit.sh refuses before it submits, a task leaves the
# other hash's complete log alone.
run bash "$scripts/slurm/submit.sh" --logs "$spooky_logs" "$scratch/narrow_search" 2
expect_status 64 "submit.sh of another plug-in in the spooky plug-in's folder"
says "holds logs of another hash or family than this run's" "submit.sh of another plug-in"
run env SLURM_ARRAY_TASK_ID=1 bash "$scripts/slurm/slice-array.sbatch" "$scripts/slice-common.sh" \
  "$scratch/narrow_search" 2 0 "$spooky_logs" collide_plugin
expect_status 75 "a Slurm task of another plug-in on a complete spooky slice"
says "collide_plugin.slice-1-of-2.log is complete, but not of the plug-in hash narrow_h2" "the Slurm task"
[[ $(stat -c '%n %Y %s' -- "$spooky_logs"/*.log) == "$before" ]] || fail "a refused run touched the spooky logs"

# Without --logs the other plug-in has a folder of its own.
run_slices "$scratch/narrow_search" 2 2
expect_status 0 "the narrow plug-in in its own default folder"
says "collide_plugin: 2 slices, 0 already complete, 2 to run, 2 at a time; logs in $scratch/collide_plugin.narrow_h2.5-bytes-5-bits.slices-of-2" \
  "the narrow plug-in in its own default folder"
# The same hash again resumes its own folder, a library moved elsewhere too.
cp -- "$spooky_plugin" "$scratch/moved_spooky.so"
wrapper moved_search "$scratch/moved_spooky.so"
run_slices "$scratch/moved_search" 2 2
expect_status 0 "the spooky library, moved"
says "collide_plugin: 2 slices, 2 already complete, 0 to run" "the spooky library, moved"
echo "run-slices.sh, submit.sh and slice-array.sbatch tell the logs of plug-ins apart as expected"
