#!/bin/sh
# Rebuilds the table headers in codec/tables/ from their text files in
# codec/tables/data/, after regenerating those files with gen_tables.
#
#   tools/regenerate_tables.sh                 regenerate the data files, then the headers
#   tools/regenerate_tables.sh --headers-only  only turn the existing data files into headers
#                                              (for data files edited by hand)
#   tools/regenerate_tables.sh --import FILE...
#       check the partly known tables in the table files FILE... (written by hand,
#       see codec/tables/README.md), merge them into the data files, then rebuild
#       every header; nothing is written when a table breaks a stated row or property
#
# Needs only a C++20 compiler (CXX, default c++); run from anywhere.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX:-c++}
flags="-std=c++20 -O2 -Wall -Wextra -ffp-contract=off"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build <tool> <source>...: compiles the sources (paths from the root) into $work/<tool>.
build() {
  tool=$1
  shift
  (cd "$root" && $cxx $flags -I. "$@" -o "$work/$tool")
}
# The codec's table reader and rules, and the tools' data file reading and writing.
table_sources="codec/table_files/table_text.cpp codec/table_files/table_rules.cpp tools/training/table_text.cpp"

headers_only=0
case "${1:-}" in
  "") ;;
  --headers-only) headers_only=1 ;;
  --import)
    shift
    [ "$#" -gt 0 ] || { echo "usage: $0 --import FILE..." >&2; exit 1; }
    headers_only=1
    build import_tables tools/import_tables.cpp $table_sources
    "$work/import_tables" "$root/codec/tables/data" "$@"
    ;;
  *) echo "usage: $0 [--headers-only | --import FILE...]" >&2; exit 1 ;;
esac

cd "$root"
if [ "$headers_only" -eq 0 ]; then
  build gen_tables tools/gen_tables.cpp $table_sources tools/training/lsp_codebook_rules.cpp \
    tools/training/pitch_taming_rule.cpp
  mkdir -p codec/tables/data
  "$work/gen_tables" codec/tables/data
fi
build tables_to_headers tools/tables_to_headers.cpp codec/table_files/table_text.cpp
for data in codec/tables/data/*.tbl; do
  name=$(basename "$data" .tbl)
  "$work/tables_to_headers" "$data" "codec/tables/$name.h"
done
