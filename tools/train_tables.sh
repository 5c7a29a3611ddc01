#!/bin/sh
# Trains the LSP band codebooks and the pitch gain, taming and sharpening tables
# on the training part of the speech corpus (tools/training/speech_corpus.h: the
# asterisk-core-sounds prompts in five languages and the words of klettres-data
# and ktuberling-data), writes them into codec/tables/data/ and regenerates the
# table headers.
#
#   tools/train_tables.sh
#
# Needs cmake and a C++20 compiler; tools/training/speech_corpus.sh installs the
# corpus packages, sox and opusdec when they are missing. gen_tables and
# tables_to_headers are built in build-train/tables/ and write the provisional
# tables; the trainer is built in build-train/trainer/ against those, so the
# result does not depend on the tables committed before the run. Converted
# audio is kept in build-train-cache/audio/, which makes later runs faster.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
tools="$root/build-train/tables"
trainer="$root/build-train/trainer"
cache="$root/build-train-cache"
provisional="$cache/provisional"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

configure_and_build() {  # build dir, target, extra cmake arguments...
  dir=$1
  target=$2
  shift 2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DG7231_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" -j2 --target "$target" >/dev/null
}

start=$(now)
cd "$root"
tools/training/speech_corpus.sh

step=$(now)
configure_and_build "$tools" gen_tables -DG7231_TABLE_DIR=
configure_and_build "$tools" tables_to_headers -DG7231_TABLE_DIR=
mkdir -p "$provisional/data" "$provisional/include/codec/tables" "$cache/audio"
"$tools/gen_tables" "$provisional/data"
# A header is replaced only when it changes, so the trainer is rebuilt only then.
for data in "$provisional"/data/*.tbl; do
  header="$provisional/include/codec/tables/$(basename "$data" .tbl).h"
  "$tools/tables_to_headers" "$data" "$header.new"
  if cmp -s "$header.new" "$header"; then rm "$header.new"; else mv "$header.new" "$header"; fi
done
echo "provisional tables: $(elapsed "$step")"

step=$(now)
configure_and_build "$trainer" train_tables -DG7231_TABLE_DIR="$provisional/include"
echo "trainer build: $(elapsed "$step")"

step=$(now)
"$trainer/train_tables" "$cache/audio" "$provisional/data" codec/tables/data
echo "training: $(elapsed "$step")"

step=$(now)
tools/regenerate_tables.sh --headers-only
echo "headers: $(elapsed "$step")"
echo "total: $(elapsed "$start")"
