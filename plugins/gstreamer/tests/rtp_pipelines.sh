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
input=$source_dir/samples/speech.pcm
frame_pcm_bytes=480
drop_every=10
caps="application/x-rtp,media=audio,clock-rate=8000,encoding-name=G723,payload=4"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Waits up to 10 s for a line matching $2 in the file $1.
wait_for_line() {
  tries=0
  until grep -q "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || fail "no '$2' in $1: $(cat "$1")"
    sleep 0.1
  done
}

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

# Sends the sample to port $1 with g7231enc vad=$2, paced in real time by udpsink.
send() {
  timeout 60 gst-launch-1.0 -q filesrc location="$input" \
    ! rawaudioparse format=pcm pcm-format=s16le sample-rate=8000 num-channels=1 \
    ! g7231enc vad="$2" ! rtpg723pay ! udpsink host=127.0.0.1 port="$1" >"$scratch/sender.log" 2>&1 \
    || fail "sender: $(cat "$scratch/sender.log")"
}

# Untransmitted frames at the end of the coded stream $1: RTP has nothing to
# carry them, so the receiver's output stops before them.
trailing_untransmitted() {
  od -An -v -tu1 "$1" | tr -s ' ' '\n' | awk '
    NF { if (skip) { skip--; next } k = $1 % 4; run = (k == 3 ? run + 1 : 0)
         skip = (k == 0 ? 23 : k == 1 ? 19 : k == 2 ? 3 : 0) }
    END { print run + 0 }'
}

size() { wc -c <"$1" | tr -d ' '; }

whole_frames=$(($(size "$input") / frame_pcm_bytes))
port=$("$relay" free-port)

for vad in false true; do
  option=
  [ $vad = true ] && option=-vad
  "$g7231" -e $option "$input" "$scratch/cli.bit" >/dev/null
  "$g7231" -d "$scratch/cli.bit" "$scratch/cli.pcm" >/dev/null
  start_receiver "$port" "$scratch/rtp.pcm"
  send "$port" $vad
  stop_receiver
  expected=$(($(size "$scratch/cli.pcm") - $(trailing_untransmitted "$scratch/cli.bit") * frame_pcm_bytes))
  [ "$(size "$scratch/rtp.pcm")" -eq "$expected" ] ||
    fail "vad=$vad: received $(size "$scratch/rtp.pcm") bytes of samples, expected $expected"
  head -c "$expected" "$scratch/cli.pcm" | cmp - "$scratch/rtp.pcm" || fail "vad=$vad: samples differ"
  echo "vad=$vad: $((expected / frame_pcm_bytes)) frames as the command line decodes them"
done

# Every tenth packet dropped by a relay between sender and receiver: the
# receiver conceals each, runs to the end and gives the input's duration.
relay_port=$("$relay" free-port)
"$g7231" -e "$input" "$scratch/cli.bit" >/dev/null
"$decode_file" -lose $drop_every "$scratch/cli.bit" "$scratch/lossy.pcm"
start_receiver "$port" "$scratch/rtp.pcm"
"$relay" "$relay_port" "$port" $drop_every 2 >"$scratch/relay.log" &
relay_pid=$!
wait_for_line "$scratch/relay.log" listening
send "$relay_port" false
wait "$relay_pid"
stop_receiver
dropped=$(sed -n 's/.*dropped //p' "$scratch/relay.log")
[ "$dropped" -eq $((whole_frames / drop_every)) ] || fail "the relay dropped $dropped packets"
[ "$(size "$scratch/rtp.pcm")" -eq $((whole_frames * frame_pcm_bytes)) ] ||
  fail "with drops: received $(size "$scratch/rtp.pcm") bytes of samples, expected $((whole_frames * frame_pcm_bytes))"
cmp "$scratch/lossy.pcm" "$scratch/rtp.pcm" || fail "with drops: samples differ from the C interface's concealment"
echo "every ${drop_every}th packet dropped ($dropped): $whole_frames frames, concealed as the C interface does"
