# Shell helpers of the real-sender tests, sourced by them.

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
