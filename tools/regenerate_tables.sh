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

headers_only=0
case "${1:-}" in
  "") ;;
  --headers-only) headers_only=1 ;;
  --import)
    shift
    [ "$#" -gt 0 ] || { echo "usage: $0 --import FILE..." >&2; exit 1; }
    headers_only=1
    $cxx $flags -I"$root" "$root/tools/import_tables.cpp" "$root/tools/training/table_rules.cpp" \
      "$root/tools/training/table_text.cpp" "$root/tools/training/lsp_codebook_rules.cpp" -o "$work/import_tables"
    "$work/import_tables" "$root/codec/tables/data" "$@"
    ;;
  *) echo "usage: $0 [--headers-only | --import FILE...]" >&2; exit 1 ;;
esac

cd "$root"
if [ "$headers_only" -eq 0 ]; then
  $cxx $flags -I. tools/gen_tables.cpp tools/training/table_text.cpp tools/training/lsp_codebook_rules.cpp \
    tools/training/table_rules.cpp -o "$work/gen_tables"
  mkdir -p codec/tables/data
  "$work/gen_tables" codec/tables/data
fi
$cxx $flags tools/tables_to_headers.cpp -o "$work/tables_to_headers"
for data in codec/tables/data/*.tbl; do
  name=$(basename "$data" .tbl)
  "$work/tables_to_headers" "$data" "codec/tables/$name.h"
done
