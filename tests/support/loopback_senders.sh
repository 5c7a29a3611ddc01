# Shell helpers of the tests that run real senders on the loopback, sourced by
# them once they have set source_dir. Those past wait_for_line also use the
# sourcing script's scratch (its scratch directory), g7231 (the command line),
# decode_file (examples/decode_file.c, whose -lose N conceals every Nth frame),
# relay (the udp_relay program) and drop_every, as each needs.

# The sample the senders send (16-bit mono at 8 kHz), and the bytes of samples
# that one frame decodes to.
input=$source_dir/samples/speech.pcm
frame_pcm_bytes=480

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

# Sends the sample to port $1 with g7231enc vad=$2, paced in real time by udpsink.
send() {
  timeout 60 gst-launch-1.0 -q filesrc location="$input" \
    ! rawaudioparse format=pcm pcm-format=s16le sample-rate=8000 num-channels=1 \
    ! g7231enc vad="$2" ! rtpg723pay ! udpsink host=127.0.0.1 port="$1" >"$scratch/sender.log" 2>&1 \
    || fail "sender: $(cat "$scratch/sender.log")"
}

# Untransmitted frames at the end of the coded stream $1: RTP has nothing to
# carry them, so what a receiver gives stops before them.
trailing_untransmitted() {
  od -An -v -tu1 "$1" | tr -s ' ' '\n' | awk '
    NF { if (skip) { skip--; next } k = $1 % 4; run = (k == 3 ? run + 1 : 0)
         skip = (k == 0 ? 23 : k == 1 ? 19 : k == 2 ? 3 : 0) }
    END { print run + 0 }'
}

# Size in bytes of the file $1.
size() { wc -c <"$1" | tr -d ' '; }

# Codes the sample with the command line, with silence compression if $1 is
# true, into $scratch/cli.bit, and decodes that into $scratch/cli.pcm.
code_with_command_line() {
  option=
  [ "$1" = true ] && option=-vad
  "$g7231" -e $option "$input" "$scratch/cli.bit" >/dev/null
  "$g7231" -d "$scratch/cli.bit" "$scratch/cli.pcm" >/dev/null
}

# Checks the samples $2 that a receiver gave for the sample sent with
# g7231enc vad=$1 against what the command line decodes from its own coded
# stream, $scratch/cli.bit decoded into $scratch/cli.pcm: the same samples up to
# the untransmitted frames at the very end. $3 names how they came ("received",
# "extracted"). Sets expected to their size in bytes.
check_as_command_line() {
  expected=$(($(size "$scratch/cli.pcm") - $(trailing_untransmitted "$scratch/cli.bit") * frame_pcm_bytes))
  [ "$(size "$2")" -eq "$expected" ] || fail "vad=$1: $3 $(size "$2") bytes of samples, expected $expected"
  head -c "$expected" "$scratch/cli.pcm" | cmp - "$2" || fail "vad=$1: samples differ"
}

# Sends the sample with g7231enc vad=false to port $1 of a relay that forwards
# it to port $2 and drops every ${drop_every}th packet, logging to
# $scratch/relay.log (its last line tells how many it dropped).
send_through_relay() {
  "$relay" "$1" "$2" "$drop_every" 2 >"$scratch/relay.log" &
  relay_pid=$!
  wait_for_line "$scratch/relay.log" listening
  send "$1" false
  wait "$relay_pid"
}

# What the C interface decodes from the sample coded without silence
# compression with every ${drop_every}th frame concealed, into $scratch/lossy.pcm.
conceal_as_c_interface() {
  "$g7231" -e "$input" "$scratch/cli.bit" >/dev/null
  "$decode_file" -lose "$drop_every" "$scratch/cli.bit" "$scratch/lossy.pcm"
}
