#!/bin/sh
# Fails when an object of the codec library holds mutable data: a non-empty .data,
# .bss, .tdata or .tbss section (or a subsection such as .bss.name). All codec
# state lives in the caller's channels; constant tables (.rodata, .data.rel.ro)
# are fine, and so is the slot that holds the address of the C++ exception
# personality routine (a .DW.ref. section), set when the program is loaded.
#
# usage: no_mutable_data_test.sh objdump libg7231codec.a
set -e
objdump=$1
library=$2
listing=$("$objdump" -h "$library")
found=$(printf '%s\n' "$listing" | awk '
  /file format/ { object = $1; sub(/:$/, "", object) }
  $2 ~ /^\.(data|bss|tdata|tbss)(\.|$)/ && $2 !~ /^\.data\.rel\.ro(\.|$)/ && $2 !~ /\.DW\.ref\./ && $3 !~ /^0+$/ {
    print object ": " $2 " holds 0x" $3 " bytes"
  }')
objects=$(printf '%s\n' "$listing" | grep -c 'file format' || true)
if [ "$objects" -eq 0 ]; then
  echo "no objects found in $library"
  exit 1
fi
if [ -n "$found" ]; then
  echo "mutable data in the codec library:"
  echo "$found"
  exit 1
fi
echo "$objects objects, no mutable data"
