#!/bin/sh
# Trains the LSP band codebooks and the pitch gain, taming and sharpening tables
# on the training part of the speech corpus (tools/corpus/speech_corpus.h: the
# asterisk-core-sounds prompts in five languages and the words of klettres-data
# and ktuberling-data) and writes them into codec/tables/data/; the next build
# makes the table headers from them.
#
#   tools/training/train_tables.sh
#
# Needs cmake and a C++20 compiler; tools/corpus/speech_corpus.sh installs the
# corpus packages, sox and opusdec when they are missing. gen_tables and
# train_tables are built in build-train/. gen_tables
# writes the provisional tables, and train_tables starts from them and codes
# with them as data (a table set), so the result does not depend on the tables
# committed before the run. The training runs on two threads. Converted audio
# is kept in build-train-cache/audio/, which makes later runs faster.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-train"
cache="$root/build-train-cache"
provisional="$cache/provisional"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

start=$(now)
cd "$root"
tools/corpus/speech_corpus.sh

step=$(now)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DG7231_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target gen_tables train_tables >/dev/null
echo "build: $(elapsed "$step")"

mkdir -p "$provisional" "$cache/audio"
"$build/gen_tables" "$provisional"

step=$(now)
"$build/train_tables" "$cache/audio" "$provisional" codec/tables/data
echo "training: $(elapsed "$step")"
echo "total: $(elapsed "$start")"
