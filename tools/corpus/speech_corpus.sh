#!/bin/sh
# Installs, when missing, the Debian packages that hold the speech corpus of
# tools/corpus/speech_corpus.h, the converters it runs (sox, opusdec) and any
# further packages named as arguments. Run by tools/training/train_tables.sh and
# bench/quality.
set -eu
need=""
for package in asterisk-core-sounds-en-wav asterisk-core-sounds-es-wav asterisk-core-sounds-fr-wav \
  asterisk-core-sounds-it-wav asterisk-core-sounds-ru-wav klettres-data ktuberling-data "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || need="$need $package"
done
command -v sox >/dev/null 2>&1 || need="$need sox"
command -v opusdec >/dev/null 2>&1 || need="$need opus-tools"
[ -n "$need" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
