#!/bin/sh
# Rebuilds the table headers in codec/tables/ from their text files in
# codec/tables/data/, after regenerating those files with gen_tables.
#
#   tools/regenerate_tables.sh                 regenerate the data files, then the headers
#   tools/regenerate_tables.sh --headers-only  only turn the existing data files into headers
#                                              (for data files edited or imported by hand)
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
  *) echo "usage: $0 [--headers-only]" >&2; exit 1 ;;
esac

cd "$root"
if [ "$headers_only" -eq 0 ]; then
  $cxx $flags tools/gen_tables.cpp -o "$work/gen_tables"
  mkdir -p codec/tables/data
  "$work/gen_tables" codec/tables/data
fi
$cxx $flags tools/tables_to_headers.cpp -o "$work/tables_to_headers"
for data in codec/tables/data/*.tbl; do
  name=$(basename "$data" .tbl)
  "$work/tables_to_headers" "$data" "codec/tables/$name.h"
done
