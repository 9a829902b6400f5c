#!/usr/bin/env bash
# Checks what a user gets, outside the build tree: `cmake --install` into a
# scratch prefix, the Debian package installed with dpkg into a scratch root
# (and removed again), and the Windows zip unpacked and run under Wine. Every
# installed program is run once. Needs the linux-release and windows builds
# (test-all.sh makes them first); builds the packages with scripts/package.sh.
# The --version check is the last step, on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$root/build/linux-release
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}

version=$(sed -n 's/.*kProjectVersion\[\] = "\(.*\)";/\1/p' "$linux_build/generated/project_version.h")
[ -n "$version" ] || { echo "no project version in $linux_build/generated/project_version.h" >&2; exit 1; }

scratch=$(mktemp -d /tmp/collide128-packages.XXXXXX)
searcher_pid=
cleanup() {
  [ -z "$searcher_pid" ] || kill "$searcher_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

die() {
  echo "FAIL: $*" >&2
  exit 1
}

# The searchers of the registry, one for each hash of lib/hashes/hashes.txt.
mapfile -t searchers < <(sed -n 's/^\([a-z][a-z0-9_]*\).*/collide_\1/p' "$root/lib/hashes/hashes.txt")
[ "${#searchers[@]}" -ge 3 ] || die "no searchers listed in $root/lib/hashes/hashes.txt"
programs=("${searchers[@]}" collide_plugin hash128 collide_report collide_pairs timer collide_keys)
# The manual pages of section 1: the searchers share collide_spooky's.
man_pages=(collide_spooky collide_plugin hash128 collide_keys collide_report collide_pairs timer collide_slices collide_slurm)

# The known SpookyHash V1 digest (seeds 0) of the key with only bit 3199 set.
hash128_expected="d1e6b4ece795babe b6d5c05afcd0c390  key-bits=3199"
timer_usage="Usage: timer program [parameter1] [parameter2] ..."
progress_line='^count 2\^\^[0-9]+, covered 2\^\^[0-9]+ key pairs \(thread [0-7]\)$'

# The regular files a package must hold, relative to its prefix; $1 is the
# directory the programs go to, $2 the one of the README, $3 that of the slice
# scripts (empty: a Windows package, with no slice scripts and no Debian
# copyright file, but the licence and the notices of what it links
# statically), $4 the programs' suffix, $5 the directory of the plug-in
# header.
expected_files() {
  local bin=$1 doc=$2 scripts=$3 suffix=$4 include=$5 p f
  for p in "${programs[@]}"; do echo "$bin$p$suffix"; done
  echo "${doc}README.md"
  echo "${doc}CHANGELOG.md"
  # The manual, as the source tree holds it.
  find docs -type f | while read -r f; do echo "$doc$f"; done
  echo "${doc}examples/sum_mix_plugin.c"
  echo "${include}collide128/hash_plugin.h"
  if [ -n "$scripts" ]; then
    echo "${doc}copyright"
    echo "${scripts}run-slices.sh"
    echo "${scripts}slice-common.sh"
    echo "${scripts}slice-cpus.sh"
    echo "${scripts}slice-constants.sh"
    find scripts/slurm -type f | while read -r f; do echo "$scripts${f#scripts/}"; done
    # The manual pages, compressed, and the completion (the links to them are
    # in expected_links).
    local share=${bin%bin/}share/
    for p in "${man_pages[@]}"; do echo "${share}man/man1/$p.1.gz"; done
    echo "${share}man/man3/collide128_plugin.3.gz"
    echo "${share}bash-completion/completions/collide128"
  else
    echo "${doc}LICENSE.txt"
    echo "${doc}THIRD-PARTY-NOTICES.txt"
    # The manual pages as text.
    for p in "${man_pages[@]}" collide128_plugin; do echo "${doc}man/$p.txt"; done
  fi
}

# The commands a Linux package puts on PATH, "LINK -> TARGET" relative to its
# prefix ($1, the programs' directory): symbolic links to the slice scripts.
expected_links() {
  echo "${1}collide_slices -> ../share/collide128/run-slices.sh"
  echo "${1}collide_slurm -> ../share/collide128/slurm/submit.sh"
  local share=${1%bin/}share/ s c
  for s in "${searchers[@]}"; do
    [ "$s" = collide_spooky ] || echo "${share}man/man1/$s.1.gz -> collide_spooky.1.gz"
  done
  for c in "${programs[@]}" collide_slices collide_slurm; do
    echo "${share}bash-completion/completions/$c -> collide128"
  done
}

same_files() {  # label, expected list, actual list
  if ! diff <(sort <<<"$2") <(sort <<<"$3") >"$scratch/files.diff"; then
    cat "$scratch/files.diff" >&2
    die "$1: file list differs from the expected one (< expected, > shipped)"
  fi
}

# Every worker t of a searcher's log has a progress line "... (thread t)".
every_worker_printed() {
  local t
  for t in 0 1 2 3 4 5 6 7; do
    grep -q "(thread $t)\$" "$1" || return 1
  done
}

# A searcher run until its log shows a progress line of every worker (at most
# 30 s: Wine can be slow to start), its output in $2. It must still be running
# when stopped, and its log must hold progress lines only.
run_searcher() {
  local label=$1 log=$2
  shift 2
  "$@" >"$log" 2>"$log.err" &
  searcher_pid=$!
  local waited=0
  while ! every_worker_printed "$log" && kill -0 "$searcher_pid" 2>/dev/null && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -0 "$searcher_pid" 2>/dev/null || { cat "$log.err" >&2; die "$label ended within $((waited / 10)) s"; }
  kill "$searcher_pid"
  wait "$searcher_pid" 2>/dev/null || true
  searcher_pid=
  local t
  for t in 0 1 2 3 4 5 6 7; do
    grep -q "(thread $t)\$" "$log" || die "$label: no progress line of worker $t in its log"
  done
  # The stop may cut the last line short; every whole line is a progress line.
  # (Not `head | grep -q && die`: under pipefail, head killed by the closed
  # pipe once grep has its match fails the pipeline, and die is skipped.)
  local unexpected
  unexpected=$(head -n -1 "$log" | grep -Ev -m 1 "$progress_line") || true
  [ -z "$unexpected" ] || die "$label: unexpected line: $unexpected"
  [ ! -s "$log.err" ] || { cat "$log.err" >&2; die "$label wrote to standard error"; }
}

# The README's example plug-in, built as the README builds it from what the
# package ships: $1 label, $2 the example's source, $3 the include directory,
# $4 the library to make, $5 the compiler (gcc or mingw-w64's), then its flags.
build_example_plugin() {
  local label=$1 source=$2 include=$3 library=$4 compiler=$5
  shift 5
  "$compiler" -O2 -shared "$@" -I "$include" "$source" -o "$library" 2>"$scratch/plugin.err" ||
    { cat "$scratch/plugin.err" >&2; die "$label: the example plug-in does not build from the shipped header"; }
}

# Runs each installed program once. $1 label, $2 directory of the programs,
# $3 suffix (.exe), $4 the example plug-in built for them, then the command
# that runs a program (e.g. wine), if any.
exercise_programs() {
  local label=$1 bin=$2 suffix=$3 plugin=$4
  shift 4
  local run=("$@") out s
  out=$("${run[@]}" "$bin/hash128$suffix" --key-bits 3199) || die "$label: hash128 --key-bits 3199 failed"
  [ "$out" = "$hash128_expected" ] || die "$label: hash128 --key-bits 3199 printed '$out', not '$hash128_expected'"
  # The plug-in passes its checks: its hash through hash128, and collide_plugin's
  # (which checks a library it is given before it prints the plan).
  out=$(cd "$scratch" && "${run[@]}" "$bin/hash128$suffix" --hash-library "$plugin" --key-bits 3199) ||
    die "$label: hash128 --hash-library $plugin failed: $out"
  [[ $out =~ ^[0-9a-f]{16}\ [0-9a-f]{16}\ \ key-bits=3199$ ]] || die "$label: hash128 --hash-library printed '$out'"
  out=$(cd "$scratch" && "${run[@]}" "$bin/collide_plugin$suffix" --hash "$plugin" --slices 2) ||
    die "$label: collide_plugin --slices failed: $out"
  out=$("${run[@]}" "$bin/timer$suffix") || die "$label: timer with no arguments ended with status $?"
  grep -qxF "$timer_usage" <<<"$out" || die "$label: timer printed no usage line: $out"
  # collide_aes also keeps its sampled keys (one in 2^12) in
  # $scratch/pairs-LABEL/collide_aes.pairs, for collide_pairs below.
  local pairs_dir=pairs-$label pairs=()
  mkdir -p "$scratch/$pairs_dir"
  for s in "${searchers[@]}"; do
    pairs=()
    [ "$s" = collide_aes ] && pairs=(--pairs "$pairs_dir" --pairs-bits 12)
    run_searcher "$label: $s" "$scratch/$s.log" env -C "$scratch" "${run[@]}" "$bin/$s$suffix" "${pairs[@]}"
  done
  # The report names the searcher after the log's file name.
  out=$(cd "$scratch" && "${run[@]}" "$bin/collide_report$suffix" collide_aes.log) ||
    die "$label: collide_report on a two-second log ended with status $?: $out"
  grep -q '^Collision search report: collide_aes$' <<<"$out" || die "$label: collide_report printed: $out"
  grep -q '^  verdict  *like an ideal hash' <<<"$out" || die "$label: collide_report gave no clean verdict: $out"
  echo "$out" >"$scratch/report-$label.txt"
  # The sample of the stopped search: its marks cover what it hashed.
  out=$(cd "$scratch" && "${run[@]}" "$bin/collide_pairs$suffix" "$pairs_dir/collide_aes.pairs") ||
    die "$label: collide_pairs on a two-second record file ended with status $?: $out"
  grep -q '^Sampled pairs report: collide_aes$' <<<"$out" || die "$label: collide_pairs printed: $out"
  grep -q '^  verdict  *like an ideal hash' <<<"$out" || die "$label: collide_pairs gave no clean verdict: $out"
  echo "$out" >"$scratch/pairs-report-$label.txt"
}

# The installed commands as a user types them, with only the installed tree
# and the system on PATH: $1 label, $2 the directory of the programs and the
# commands, $3 that of the slice scripts. collide_slices runs a search's
# slices and reports them; collide_slurm submits them to the stand-in for
# sbatch, which must be given the installed job scripts and programs.
exercise_commands() {
  local label=$1 bin=$2 scripts=$3 out f
  local logs=$scratch/slices-$label calls=$scratch/sbatch-calls-$label
  local path=$bin:$scratch/path-bin:/usr/bin:/bin
  out=$(cd "$scratch" && env -u COLLIDE128_BIN_DIR PATH="$path" collide_slices --logs "$logs" finishing_search 3 1 2>&1) ||
    { echo "$out" >&2; die "$label: collide_slices finishing_search 3 1"; }
  [ "$(ls "$logs")" = "$(printf 'finishing_search.slice-%s-of-3.%s\n' 0 log 0 times 1 log 1 times 2 log 2 times; echo finishing_search.status.html)" ] ||
    die "$label: collide_slices wrote: $(ls "$logs")"
  grep -q '^Collision search report: finishing_search' <<<"$out" || die "$label: collide_slices gave no report: $out"
  out=$(cd "$scratch" && env -u COLLIDE128_BIN_DIR PATH="$path" collide_slices --bogus 2>&1) &&
    die "$label: collide_slices took --bogus"
  grep -q '^usage: collide_slices ' <<<"$out" || die "$label: collide_slices' usage does not name it: $out"
  out=$(cd "$scratch" && env -u COLLIDE128_BIN_DIR SBATCH_CALLS="$calls" PATH="$scratch/fake-slurm:$path" \
    collide_slurm --logs "$scratch/slurm-$label" finishing_search 4 2>&1) ||
    { echo "$out" >&2; die "$label: collide_slurm finishing_search 4"; }
  grep -q '^report job ' <<<"$out" || die "$label: collide_slurm submitted no report job: $out"
  for f in "$scripts/slurm/slice-array.sbatch" "$scripts/slurm/report.sbatch" "$scripts/slice-common.sh" \
    "$(realpath "$bin/collide_report")" "$scratch/path-bin/finishing_search"; do
    grep -qxF "$f" "$calls" || { cat "$calls" >&2; die "$label: collide_slurm did not give sbatch $f"; }
  done
}

step() { echo "--- $* (at $((SECONDS - start)) s)"; }
start=$SECONDS

step "cmake --install into a scratch prefix"
# The install rules are those of the tree as it is now.
cmake --build "$linux_build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; die "build of $linux_build"; }
prefix=$scratch/prefix
cmake --install "$linux_build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; die "cmake --install"; }
same_files "cmake --install" "$(expected_files bin/ share/doc/collide128/ share/collide128/ '' include/)" \
  "$(cd "$prefix" && find . -type f | sed 's|^\./||')"
same_files "cmake --install" "$(expected_links bin/)" "$(cd "$prefix" && find . -type l -printf '%P -> %l\n')"
# The installed manual pages open with man (a searcher's through its link),
# and the installed completion completes an installed command's options.
out=$(MANWIDTH=80 man -l "$prefix/share/man/man1/collide_aes.1.gz" 2>&1) || die "man -l collide_aes.1.gz: $out"
grep -q "collide_aes" <<<"$out" || die "the manual page of collide_aes does not name it: $(head -n 5 <<<"$out")"
out=$(PATH="$prefix/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(collide_aes --sl); COMP_CWORD=1; _collide128 collide_aes; echo "${COMPREPLY[*]}"' \
  _ "$prefix/share/bash-completion/completions/collide_aes")
[ "$out" = "--slice --slices" ] || die "the installed completion completes collide_aes --sl to '$out'"
build_example_plugin prefix "$prefix/share/doc/collide128/examples/sum_mix_plugin.c" "$prefix/include" \
  "$scratch/sum_mix_plugin.so" gcc -fPIC -fvisibility=hidden
exercise_programs prefix "$prefix/bin" "" ./sum_mix_plugin.so

step "installed commands: collide_slices and collide_slurm"
# finishing_search (a test program, never installed) stands in for a searcher that
# would take months: it is found only on PATH, and collide_report only beside
# the commands. The stand-in for Slurm: sbatch notes each submission (one
# argument a line, a blank line after it) and answers with a job id as
# --parsable does; scontrol has no controller to ask.
mkdir -p "$scratch/path-bin" "$scratch/fake-slurm"
cp "$linux_build/testkit/searchers/finishing_search" "$scratch/path-bin/"
# shellcheck disable=SC2016 # the stand-ins' own expansions
printf '%s\n' '#!/usr/bin/env bash' 'printf "%s\n" "$@" "" >>"$SBATCH_CALLS"' \
  'echo "$((4200 + $(grep -c "^$" "$SBATCH_CALLS")))"' >"$scratch/fake-slurm/sbatch"
printf '%s\n' '#!/bin/sh' 'exit 1' >"$scratch/fake-slurm/scontrol"
chmod +x "$scratch/fake-slurm/sbatch" "$scratch/fake-slurm/scontrol"
exercise_commands prefix "$prefix/bin" "$prefix/share/collide128"

step "packages (scripts/package.sh)"
bash scripts/package.sh >"$scratch/package.log" 2>&1 || { cat "$scratch/package.log"; die "scripts/package.sh"; }
deb=dist/collide128_${version}_amd64.deb
zip=dist/collide128-${version}-windows-x86_64.zip
[ -f "$deb" ] || die "no $deb"
[ -f "$zip" ] || die "no $zip"

step "Debian package: control fields, file list, dependencies"
for field in "Package collide128" "Version $version" "Architecture amd64"; do
  [ "$(dpkg-deb -f "$deb" "${field%% *}")" = "${field#* }" ] || die "$deb: ${field%% *} is $(dpkg-deb -f "$deb" "${field%% *}")"
done
same_files "$deb" "$(expected_files usr/bin/ usr/share/doc/collide128/ usr/share/collide128/ '' usr/include/
  echo usr/share/doc/collide128/changelog.gz)" \
  "$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $6}' | sed 's|^\./||')"
same_files "$deb" "$(expected_links usr/bin/)" \
  "$(dpkg-deb -c "$deb" | awk '$1 ~ /^l/ {print $6, $7, $8}' | sed 's|^\./||')"
depends=$(dpkg-deb -f "$deb" Depends)
dep_names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g')
grep -Eq '(^|, )libxxhash0 \(>= [0-9.]+\)' <<<"$depends" || die "$deb: Depends ($depends) has no versioned libxxhash0"
grep -q -- '-dev$' <<<"$dep_names" && die "$deb depends on a development package: $depends"
# The package that owns a library: Debian 12 merges /lib into /usr/lib, and
# dpkg knows each file by the one path its package ships.
lib_owner() {
  local path alias
  for path in "$1" "$(readlink -f "$1")"; do
    for alias in "$path" "/usr${path#/usr}" "${path#/usr}"; do
      # awk reads all of dpkg's answer: nothing is cut off under pipefail.
      dpkg -S "$alias" 2>/dev/null | awk -F: 'NR == 1 { print $1 }' | grep . && return 0
    done
  done
  return 1
}
# Every shared library a packaged program loads belongs to a package it depends on.
dpkg-deb -x "$deb" "$scratch/deb-contents"
for lib in $(cd "$scratch/deb-contents/usr/bin" && ldd "${programs[@]}" | awk '$3 ~ /^\// {print $3}' | sort -u); do
  owner=$(lib_owner "$lib") || die "no package owns $lib, which a packaged program loads"
  grep -qx "$owner" <<<"$dep_names" || die "$deb: a program loads $lib from package $owner, which Depends ($depends) does not name"
done

step "Debian package: its changelog, from CHANGELOG.md, and lintian"
# One entry for each numbered section of CHANGELOG.md, in its order, the
# newest the package's own version.
gunzip -c "$scratch/deb-contents/usr/share/doc/collide128/changelog.gz" >"$scratch/changelog" ||
  die "$deb: no readable usr/share/doc/collide128/changelog.gz"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
  die "$deb: its changelog's newest entry is not $version: $(head -n 1 "$scratch/changelog")"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" --all --format rfc822 | sed -n 's/^Version: //p')" = \
  "$(sed -n 's/^## \([0-9][0-9.]*\) - .*/\1/p' CHANGELOG.md)" ] ||
  die "$deb: its changelog's entries are not the numbered sections of CHANGELOG.md"
# Debian's own checker finds no error and no warning, with no tag let through.
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; die "lintian finds errors or warnings in $deb"; }

step "Debian package: apt-get install on an empty system, simulated"
# With no package installed at all, apt must find every dependency (and theirs)
# in the Debian archive, as on a fresh machine.
if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  mkdir -p "$scratch/apt"
  : >"$scratch/apt/status"
  apt-get -s -o Dir::State::status="$scratch/apt/status" -o Debug::NoLocking=1 install "./$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; die "apt-get install ./$deb cannot be resolved on an empty system"; }
  for p in collide128 $dep_names; do
    grep -q "^Inst $p " "$scratch/apt.log" || { cat "$scratch/apt.log"; die "apt-get would not install $p"; }
  done
else
  echo "skipped: this machine has no apt package lists (apt-get update)"
fi

step "Debian package: dpkg -i into a scratch root, run, dpkg -r"
# A dpkg database that knows only the packages depended on, as this machine
# has them installed, so dpkg checks the dependencies and versions for real.
droot=$scratch/deb-root
admin=$droot/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/available"
for p in $dep_names; do
  dpkg-query -s "$p" >>"$admin/status" 2>/dev/null || die "$deb depends on $p, which this machine has not installed"
  echo >>"$admin/status"
  touch "$admin/info/$(dpkg-query -W -f='${binary:Package}' "$p").list"
done
dpkg --root="$droot" --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; die "dpkg -i $deb"; }
grep -qx 'Status: install ok installed' <<<"$(dpkg --root="$droot" -s collide128)" || die "dpkg does not show collide128 installed"
exercise_programs deb "$droot/usr/bin" "" ./sum_mix_plugin.so
exercise_commands deb "$droot/usr/bin" "$droot/usr/share/collide128"
dpkg --root="$droot" --log=/dev/null -r collide128 >>"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; die "dpkg -r collide128"; }
left=$(cd "$droot" && find usr -type f 2>/dev/null || true)
[ -z "$left" ] || die "files left after dpkg -r: $left"

step "Windows zip: file list, static linking, run under Wine"
same_files "$zip" "$(expected_files collide128-${version}-windows-x86_64/ collide128-${version}-windows-x86_64/ '' .exe collide128-${version}-windows-x86_64/include/)" \
  "$(unzip -Z1 "$zip" | grep -v '/$')"
unzip -q "$zip" -d "$scratch/zip"
zip_bin=$scratch/zip/collide128-${version}-windows-x86_64
cmp -s LICENSE "$zip_bin/LICENSE.txt" || die "$zip: LICENSE.txt is not LICENSE"
# The notices quote the Debian copyright files of what the programs link
# statically (those of the cross compiler's packages and of xxHash's): each
# quoted block, the lines indented by four spaces after a "From FILE:" line,
# is still word for word in the file it names.
mkdir -p "$scratch/quotes"
awk -v dir="$scratch/quotes" '
  /^From \/usr\/share\/doc\/[^ ]+\/copyright:$/ {
    n++
    quoting = 1
    blank = 0
    print substr($0, 6, length($0) - 6) > (dir "/" n ".source")
    close(dir "/" n ".source")
    printf "" > (dir "/" n ".text")
    next
  }
  quoting && /^$/ { blank++; next }
  quoting && /^    / {
    if (started[n]++) for (; blank > 0; blank--) print "" > (dir "/" n ".text")
    blank = 0
    print substr($0, 5) > (dir "/" n ".text")
    next
  }
  { quoting = 0 }' "$zip_bin/THIRD-PARTY-NOTICES.txt"
for p in libxxhash-dev gcc-mingw-w64-base mingw-w64-x86-64-dev; do
  grep -qxhF "/usr/share/doc/$p/copyright" "$scratch"/quotes/*.source ||
    die "$zip: THIRD-PARTY-NOTICES.txt quotes nothing of $p's copyright file"
done
for quote in "$scratch"/quotes/*.text; do
  source_file=$(cat "${quote%.text}.source")
  [ -s "$quote" ] || die "$zip: THIRD-PARTY-NOTICES.txt: an empty quote of $source_file"
  [[ $(cat "$source_file") == *"$(cat "$quote")"* ]] ||
    die "$zip: THIRD-PARTY-NOTICES.txt: a quote is not word for word in $source_file: $(head -n 1 "$quote")"
done
# Statically linked: a bare Windows has none of mingw's DLLs.
for p in "${programs[@]}"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$zip_bin/$p.exe" | awk '/DLL Name:/ {print $3}')
  [ -z "$(grep -Eiv '^(kernel32|msvcrt|shell32|advapi32|psapi|user32|ws2_32)\.dll$' <<<"$dlls")" ] ||
    die "$p.exe imports DLLs that are not part of Windows: $(tr '\n' ' ' <<<"$dlls")"
done
build_example_plugin zip "$zip_bin/examples/sum_mix_plugin.c" "$zip_bin/include" "$scratch/sum_mix_plugin.dll" \
  x86_64-w64-mingw32-gcc -static-libgcc
exercise_programs zip "$zip_bin" .exe sum_mix_plugin.dll wine
# Both builds print the same bytes: the Linux report of the Windows searcher's
# log is the Windows report.
[ "$(cd "$scratch" && "$prefix/bin/collide_report" collide_aes.log)" = "$(cat "$scratch/report-zip.txt")" ] ||
  die "collide_report of the same log differs between the Linux and the Windows build"
[ "$(cd "$scratch" && "$prefix/bin/collide_pairs" pairs-zip/collide_aes.pairs)" = "$(cat "$scratch/pairs-report-zip.txt")" ] ||
  die "collide_pairs of the same record file differs between the Linux and the Windows build"
wineserver -k 2>/dev/null || true
echo "=== package checks passed ($((SECONDS - start)) s)"

# Its own step, last: it names every program whose --version is missing or wrong.
echo "=== --version of every installed program"
version_failures=0
check_version() {  # label, program path, runner...
  local label=$1 path=$2 name out status=0
  shift 2
  name=$(basename "$path" .exe)
  out=$(timeout 5 "$@" "$path" --version 2>&1) || status=$?
  if [ $status -eq 0 ] && [ "$out" = "$name $version" ]; then
    echo "ok   $label: $name --version"
  else
    echo "FAIL $label: $name --version: status $status, printed '$(head -n 1 <<<"$out")', expected '$name $version'"
    version_failures=$((version_failures + 1))
  fi
}
for p in "${programs[@]}"; do
  [ "$p" = timer ] && continue  # timer keeps its banner
  check_version prefix "$prefix/bin/$p"
  check_version zip "$zip_bin/$p.exe" wine
done
wineserver -k 2>/dev/null || true
[ $version_failures -eq 0 ] || die "$version_failures --version checks failed"
echo "=== --version checks passed"
