#!/usr/bin/env bash
# Every relative link of the README, CONTRIBUTING.md, CHANGELOG.md and the
# manual under docs/ leads to a file or folder that exists, and to a heading
# of it where the link names one (#anchor, as GitHub makes anchors from
# headings). Links in code are not links; links to the web are not followed.
#   links_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

# The anchors of a Markdown file, one a line: each heading's text as shown
# (code marks and link targets dropped), lower case, with every character
# but letters, digits, '_', '-' and blanks left out and blanks as '-'; a
# heading met again gets -1, -2, ...
anchors() {
  awk '
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced || !/^#+ / { next }
    {
      text = $0
      sub(/^#+ +/, "", text); sub(/ +#+ *$/, "", text)
      gsub(/`/, "", text)
      while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART, RLENGTH); sub(/\]\(.*/, "", link); sub(/^\[/, "", link)
        text = substr(text, 1, RSTART - 1) link substr(text, RSTART + RLENGTH)
      }
      text = tolower(text)
      gsub(/[!-,.\/:-@[-^`{-~]/, "", text)
      gsub(/ /, "-", text)
      if (text in seen) { seen[text]++; text = text "-" seen[text] } else seen[text] = 0
      print text
    }' "$1"
}

# The links of a Markdown file, one "LINE TARGET" a line, outside code.
links() {
  awk '
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced || /^    / { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) ]+( "[^"]*")?\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3)
        sub(/ ".*/, "", target)
        print NR, target
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

# Checks every file given; prints each broken link, and fails if there is one.
check() {
  local file line target path anchor broken=0
  for file in "$@"; do
    while read -r line target; do
      case $target in http://* | https://* | mailto:*) continue ;; esac
      path=${target%%#*}
      anchor=
      [[ $target == *#* ]] && anchor=${target#*#}
      if [ -z "$path" ]; then path=$file; else path=$(dirname "$file")/$path; fi
      if [ ! -e "$path" ]; then
        echo "$file:$line: $target: no such file" >&2
        broken=1
      elif [ -n "$anchor" ] && { [ -d "$path" ] || ! anchors "$path" | grep -qxF -- "$anchor"; }; then
        echo "$file:$line: $target: no heading #$anchor in $path" >&2
        broken=1
      fi
    done < <(links "$file")
  done
  return $broken
}

# The check itself finds a missing file, a missing heading and a heading
# spelled otherwise, and passes links to what is there.
mkdir -p "$scratch/fixture/sub"
touch "$scratch/fixture/x.md"
printf '# Top\n\n## A `code` heading: with [a link](x.md)\n\n## Top\n\nSee [sub](sub/page.md#the-page), [here](#top-1), [code heading](#a-code-heading-with-a-link).\n\n```\n[not a link](nowhere.md)\n```\n' >"$scratch/fixture/good.md"
printf '# The page\n\n[back](../good.md#top) and `[code](nowhere.md)`\n' >"$scratch/fixture/sub/page.md"
check "$scratch/fixture/good.md" "$scratch/fixture/sub/page.md" || { echo "FAIL: sound links reported broken" >&2; exit 1; }
for bad in '[gone](missing.md)' '[gone](sub/page.md#no-such-heading)' '[gone](#Top)' '[gone](sub/#the-page)'; do
  printf '# Bad\n\n%s\n' "$bad" >"$scratch/fixture/bad.md"
  if check "$scratch/fixture/bad.md" 2>/dev/null; then echo "FAIL: the broken link $bad passes" >&2; exit 1; fi
done

cd "$source_dir"
mapfile -t files < <(printf '%s\n' README.md CONTRIBUTING.md CHANGELOG.md; find docs -name '*.md' | sort)
check "${files[@]}" || { echo "FAIL: broken links (above)" >&2; exit 1; }
echo "every link of ${#files[@]} files leads somewhere"
