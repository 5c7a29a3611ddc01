#!/bin/sh
# SIPp as a real sender: a caller that offers G.723.1 on the dynamic payload
# type 96 (a=rtpmap:96 G723/8000) plays a capture made by g7231rtp make with
# play_pcap_audio to an answering SIPp, all captured by dumpcap -i any
# (pcapng, Linux cooked). g7231rtp extract must find the stream through the
# SDP and give exactly what it gives for the capture that was played.
#
#   sipp_senders.sh <source dir> <g7231rtp>
set -eu

source_dir=$1
g7231rtp=$2
scratch=$(mktemp -d)
pids=
trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT
here=$source_dir/tests/rtp
# SIP and media ports of the two ends, apart from those of other runs and
# below Linux's ephemeral ports (32768 up), which other senders' sockets take.
base=$((20000 + $$ % 700 * 16))

. "$source_dir/tests/support/loopback_senders.sh"

# Four seconds of the sample, with silence compression: pauses in the stream.
head -c 64000 "$source_dir/samples/speech.pcm" >"$scratch/speech.pcm"
"$g7231rtp" make --raw --vad --payload-type 96 --frames-per-packet 2 --start 1000 "$scratch/speech.pcm" \
  "$scratch/played.pcap"
"$g7231rtp" extract --raw --payload-type 96 "$scratch/played.pcap" -o "$scratch/played" >/dev/null

dumpcap -q -i any -f "udp and host 127.0.0.1 and portrange $base-$((base + 15))" -w "$scratch/call.pcapng" >"$scratch/dumpcap.log" 2>&1 &
capture=$!
pids=$capture
wait_for_line "$scratch/dumpcap.log" "Capturing on"
timeout 60 sipp -sf "$here/sipp_uas.xml" -i 127.0.0.1 -p $base -mp $((base + 4)) -m 1 -nostdin >"$scratch/uas.log" 2>&1 &
answering=$!
pids="$capture $answering"
sleep 0.5
(cd "$scratch" && timeout 60 sipp -sf "$here/sipp_uac.xml" 127.0.0.1:$base -i 127.0.0.1 -p $((base + 1)) -mp $((base + 8)) -m 1 \
  -nostdin >"$scratch/uac.log" 2>&1) ||
  fail "sipp (calling): $(tail -20 "$scratch/uac.log")"
wait "$answering" || fail "sipp (answering): $(tail -20 "$scratch/uas.log")"
sleep 1
kill -INT "$capture"
wait "$capture" || true
pids=

"$g7231rtp" extract --raw "$scratch/call.pcapng" -o "$scratch/call" >"$scratch/report.txt" ||
  fail "extract: $(cat "$scratch/report.txt")"
set -- "$scratch/call"/*.pcm
[ $# -eq 1 ] || fail "extract found $# streams in the call: $(cat "$scratch/report.txt")"
grep -q ' 96 ' "$scratch/report.txt" || fail "not payload type 96: $(cat "$scratch/report.txt")"
cmp "$scratch/played"/*.pcm "$1" || fail "the call's stream differs from the capture played"
echo "SIPp's call: the stream found through its SDP, as the capture played"
