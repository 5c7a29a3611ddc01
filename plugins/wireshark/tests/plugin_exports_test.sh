#!/bin/sh
# The plugin exports exactly the four symbols Wireshark's plugin loader looks up.
set -e
exports=$(nm -D --defined-only "$1" | awk '{ print $3 }' | sort | tr '\n' ' ')
expected="plugin_register plugin_version plugin_want_major plugin_want_minor "
if [ "$exports" != "$expected" ]; then
  echo "$1 exports: $exports; expected: $expected" >&2
  exit 1
fi
