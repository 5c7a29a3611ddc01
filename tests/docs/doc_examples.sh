#!/bin/sh
# Runs every example command of the manual page and of the README, so that the
# documentation cannot drift from the program.
#
#   doc_examples.sh <source dir> <directory holding g7231>
#
# Manual page: every indented line of the EXAMPLES section of docs/g7231.1.scd
# (lines ending in "++" continue the same example). README: every fenced block
# whose info string is "sh", in order; blocks written "sh setup" (the set-up
# commands, which CI runs itself) and "sh exempt" (commands that rewrite the
# checkout) are skipped, as are blocks written "python" and "sh python", which
# python/tests/test_readme.py runs with the installed package. The commands
# run in a scratch directory that is also their HOME and holds speech.pcm (the
# shipped sample), speech.wav (the same at 16 kHz stereo, so that sox has
# something to convert), first.pcm and second.pcm (its two halves),
# standard.tbl (a valid hand-written table file), prog.c (the README's first C
# block) and build (the build directory), with g7231 first on PATH and
# PKG_CONFIG_PATH pointing at a copy of the build installed into the scratch
# directory.
set -eu

source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
PATH="$bin_dir:$PATH"
export PATH

cd "$scratch"
HOME="$scratch"
export HOME
ln -s "$bin_dir" build
cmake --install build --prefix "$scratch/installed" >/dev/null
PKG_CONFIG_PATH="$scratch/installed/lib/pkgconfig"
export PKG_CONFIG_PATH
cp "$source_dir/tests/tables/import/taming_and_sharpening.tbl" standard.tbl
awk '/^```c$/ { inside = 1; next } /^```/ && inside { exit } inside { print }' "$source_dir/README.md" > prog.c
cp "$source_dir/samples/speech.pcm" speech.pcm
sox -t raw -r 8000 -e signed -b 16 -c 1 speech.pcm -r 16000 -c 2 speech.wav
head -c 86400 speech.pcm > first.pcm
tail -c +86401 speech.pcm > second.pcm

failures=0
count=0
run_example() {  # where, commands
  count=$((count + 1))
  if ! (cd "$scratch" && sh -eu -c "$2") >"$scratch/out.txt" 2>&1; then
    failures=$((failures + 1))
    echo "FAILED ($1):"
    printf '%s\n' "$2" | sed 's/^/    /'
    sed 's/^/    | /' "$scratch/out.txt"
  fi
}

run_blocks() {  # where, text: examples separated by lines "@@"
  block=""
  while IFS= read -r line; do
    if [ "$line" = "@@" ]; then
      [ -n "$block" ] && run_example "$1" "$block"
      block=""
    else
      block="$block$line
"
    fi
  done <<TEXT
$2
TEXT
}

# Manual page examples, one per paragraph of indented lines.
examples=$(awk '
  /^# / { in_examples = ($0 == "# EXAMPLES"); next }
  !in_examples { next }
  continued || /^\t/ {
    line = $0; sub(/^\t/, "", line)
    continued = sub(/\+\+$/, "", line)
    print line
    if (!continued) print "@@"
  }' "$source_dir/docs/g7231.1.scd")
run_blocks "g7231(1)" "$examples"

# README blocks fenced as sh.
readme_blocks=$(awk '
  /^```sh$/ { inside = 1; next }
  /^```/ && inside { inside = 0; printf "%s\n", "@@"; next }
  inside { print }' "$source_dir/README.md")
run_blocks "README.md" "$readme_blocks"

echo "$((count - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
