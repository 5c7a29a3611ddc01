#!/bin/sh
# A real sender on the loopback, captured by tcpdump as a user would: the
# sample coded by g7231enc and sent by rtpg723pay and udpsink, with and without
# silence compression, and through a relay that drops every tenth packet.
# g7231rtp extract must give what the command line decodes from its own coded
# stream (untransmitted frames at the very end excepted), and with drops what
# the C interface gives with those frames concealed.
#
#   gstreamer_senders.sh <source dir> <g7231> <g7231rtp> <udp_relay> <decode_file>
#
# decode_file is examples/decode_file.c, whose -lose N conceals every Nth frame.
# Needs GST_PLUGIN_PATH to find the plugin.
set -eu

source_dir=$1
g7231=$2
g7231rtp=$3
relay=$4
decode_file=$5
scratch=$(mktemp -d)
pids=
trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT
drop_every=10

. "$source_dir/tests/support/loopback_senders.sh"

# Starts tcpdump on the loopback for UDP to port $1, writing $2, and a receiver
# on that port so that no datagram comes back refused.
start_capture() {
  tcpdump -i lo -Z root --immediate-mode -U -w "$2" "udp dst port $1" >"$scratch/tcpdump.log" 2>&1 &
  capture=$!
  timeout 120 gst-launch-1.0 -q udpsrc address=127.0.0.1 port="$1" ! fakesink >/dev/null 2>&1 &
  receiver=$!
  pids="$capture $receiver"
  wait_for_line "$scratch/tcpdump.log" "listening on"
}

stop_capture() {
  sleep 0.5
  kill -INT "$capture"
  wait "$capture" || true
  kill "$receiver" 2>/dev/null || true
  wait "$receiver" 2>/dev/null || true
  pids=
}

# The one sound file g7231rtp extract writes from the capture $1 into $2.
extract() {
  "$g7231rtp" extract --raw "$1" -o "$2" >"$scratch/report.txt" || fail "extract: $(cat "$scratch/report.txt")"
  set -- "$2"/*.pcm
  [ $# -eq 1 ] || fail "extract wrote $# streams"
  echo "$1"
}

port=$("$relay" free-port)
for vad in false true; do
  code_with_command_line $vad
  start_capture "$port" "$scratch/vad-$vad.pcap"
  send "$port" $vad
  stop_capture
  out=$(extract "$scratch/vad-$vad.pcap" "$scratch/vad-$vad")
  check_as_command_line $vad "$out" extracted
  if [ $vad = true ]; then
    untransmitted=$(awk 'NR == 2 { print $16 }' "$scratch/report.txt")  # frames_untransmitted
    [ "$untransmitted" -gt 0 ] || fail "vad=true: no untransmitted frames"
  fi
  echo "vad=$vad: $((expected / frame_pcm_bytes)) frames as the command line decodes them"
done

# Every tenth packet dropped by a relay between sender and capture.
relay_port=$("$relay" free-port)
conceal_as_c_interface
start_capture "$port" "$scratch/lossy.pcap"
send_through_relay "$relay_port" "$port"
stop_capture
out=$(extract "$scratch/lossy.pcap" "$scratch/lossy")
dropped=$(sed -n 's/.*dropped //p' "$scratch/relay.log")
lost=$(awk 'NR == 2 { print $9 }' "$scratch/report.txt")  # lost
# A drop at the very end leaves nothing to conceal it before.
[ "$lost" -eq "$dropped" ] || [ "$lost" -eq $((dropped - 1)) ] || fail "report: $lost lost, the relay dropped $dropped"
head -c "$(size "$out")" "$scratch/lossy.pcm" | cmp - "$out" || fail "with drops: samples differ"
[ "$(size "$out")" -ge $(($(size "$scratch/lossy.pcm") - frame_pcm_bytes)) ] || fail "with drops: output cut short"
echo "every ${drop_every}th packet dropped ($dropped): concealed as the C interface does"
