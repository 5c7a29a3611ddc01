#!/bin/sh
# Whole pipelines over RTP on the loopback, as a user runs them: the sample is
# coded by g7231enc, sent by rtpg723pay and udpsink, received by udpsrc,
# rtpjitterbuffer and rtpg723depay and decoded by g7231dec into a file, which is
# compared with what the command line decodes from its own coded stream.
#
#   rtp_pipelines.sh <source dir> <g7231> <udp_relay> <decode_file>
#
# decode_file is examples/decode_file.c, whose -lose N conceals every Nth frame:
# with one frame per packet, a relay dropping every Nth packet must give its
# samples exactly. Needs GST_PLUGIN_PATH to find the plugin.
set -eu

source_dir=$1
g7231=$2
relay=$3
decode_file=$4
scratch=$(mktemp -d)
receiver=
trap '[ -z "$receiver" ] || kill "$receiver" 2>/dev/null; rm -rf "$scratch"' EXIT
drop_every=10
caps="application/x-rtp,media=audio,clock-rate=8000,encoding-name=G723,payload=4"

. "$source_dir/tests/support/loopback_senders.sh"

# Starts the receiver on port $1, decoding into $2.
start_receiver() {
  timeout 60 gst-launch-1.0 -e udpsrc address=127.0.0.1 port="$1" caps="$caps" \
    ! rtpjitterbuffer latency=200 do-lost=true ! rtpg723depay ! g7231dec ! filesink location="$2" \
    >"$scratch/receiver.log" 2>&1 &
  receiver=$!
  wait_for_line "$scratch/receiver.log" "Setting pipeline to PLAYING"
}

# Ends the receiver with an EOS once the last packets have passed the jitter
# buffer. Its latency leaves room for a loaded machine: a packet later than
# that would be concealed as lost.
stop_receiver() {
  sleep 0.5
  kill -INT "$receiver"
  wait "$receiver" || fail "receiver: $(cat "$scratch/receiver.log")"
  receiver=
}

whole_frames=$(($(size "$input") / frame_pcm_bytes))
port=$("$relay" free-port)

for vad in false true; do
  code_with_command_line $vad
  start_receiver "$port" "$scratch/rtp.pcm"
  send "$port" $vad
  stop_receiver
  check_as_command_line $vad "$scratch/rtp.pcm" received
  echo "vad=$vad: $((expected / frame_pcm_bytes)) frames as the command line decodes them"
done

# Every tenth packet dropped by a relay between sender and receiver: the
# receiver conceals each, runs to the end and gives the input's duration.
relay_port=$("$relay" free-port)
conceal_as_c_interface
start_receiver "$port" "$scratch/rtp.pcm"
send_through_relay "$relay_port" "$port"
stop_receiver
dropped=$(sed -n 's/.*dropped //p' "$scratch/relay.log")
[ "$dropped" -eq $((whole_frames / drop_every)) ] || fail "the relay dropped $dropped packets"
[ "$(size "$scratch/rtp.pcm")" -eq $((whole_frames * frame_pcm_bytes)) ] ||
  fail "with drops: received $(size "$scratch/rtp.pcm") bytes of samples, expected $((whole_frames * frame_pcm_bytes))"
cmp "$scratch/lossy.pcm" "$scratch/rtp.pcm" || fail "with drops: samples differ from the C interface's concealment"
echo "every ${drop_every}th packet dropped ($dropped): $whole_frames frames, concealed as the C interface does"
