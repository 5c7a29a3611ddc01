#!/bin/sh
# Runs the README's GStreamer examples (its fenced blocks whose info string is
# "sh gstreamer"), in order in one shell, in a scratch directory that is also
# their HOME and holds speech.wav (the shipped sample at 16 kHz stereo) and
# build (the build directory), with a scratch registry. The decoded WAV file must last as long as the
# sample's whole frames.
#
#   readme_examples.sh <source dir> <build dir>
set -eu

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
HOME=$scratch
# A registry of its own: the examples install the plugin elsewhere, which must
# not change the registry of tests running beside them.
GST_REGISTRY=$scratch/registry.bin
export HOME GST_REGISTRY
ln -s "$build_dir" build
sox -t raw -r 8000 -e signed -b 16 -c 1 "$source_dir/samples/speech.pcm" -r 16000 -c 2 speech.wav
awk '
  /^```sh gstreamer$/ { inside = 1; next }
  /^```/ && inside { inside = 0; next }
  inside { print }' "$source_dir/README.md" >examples.sh
[ -s examples.sh ] || { echo "no GStreamer examples in README.md" >&2; exit 1; }
sh -eu examples.sh >examples.log 2>&1 || { cat examples.log; echo "FAILED: the README's GStreamer examples" >&2; exit 1; }
grep -q 'License *BSD' examples.log
samples=$(soxi -s decoded.wav)
expected=$(($(wc -c <"$source_dir/samples/speech.pcm") / 480 * 240))
[ "$samples" -eq "$expected" ] || { echo "decoded.wav holds $samples samples, not $expected" >&2; exit 1; }
echo "README GStreamer examples: decoded.wav holds $samples samples"
