#!/usr/bin/env bash
# SendMail's sending rate against postfix's own SMTP client, smtp-source, in
# one run: both send the same message (the one the component composes, given
# to smtp-source with -F) the same number of times over one session to
# postfix's smtp-sink, started here on a free port (postfix itself is not
# needed). The two run in alternated pairs, each pair's order swapped, and
# every run is timed the same way, from its process's start to its end.
# Prints each pair's ratio (smtp-source's time / SendMail's time: above 1,
# SendMail is faster), their median, and the load average before and after.
# smtp-sink offers PIPELINING, which SendMail uses and smtp-source does not;
# with PIPELINING=no in the environment it offers none, and both wait for
# every reply.
#   bench/sendmail/run.sh [build-dir] [pairs] [count] [body-bytes]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build-release}
pairs=${2:-7}
count=${3:-2000}
body=${4:-2000}
bench=$build/bench/sendmail/bench_sendmail
[[ -x $bench ]] || { echo "build bench_sendmail first: $bench" >&2; exit 1; }
for tool in /usr/sbin/smtp-sink /usr/sbin/smtp-source; do
  [[ -x $tool ]] || { echo "$tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done
(( pairs >= 1 )) || { echo "pairs must be at least 1" >&2; exit 2; }

work=$(mktemp -d)
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sink_args=()
[[ $(id -u) -eq 0 ]] && sink_args+=(-u nobody)
[[ ${PIPELINING:-yes} == no ]] && sink_args+=(-p)
/usr/sbin/smtp-sink "${sink_args[@]}" "127.0.0.1:$port" 256 &
sink=$!
trap 'kill "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  /usr/bin/python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" \
    2>/dev/null && break
  sleep 0.1
done

"$bench" --message "$work/message.txt" "$body"
size=$(wc -c < "$work/message.txt")

# Nanoseconds one command takes, from its start to its end.
timed() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( end - start ))
}
ours() { timed "$bench" "127.0.0.1:$port" "$count" "$body"; }
theirs() {
  timed /usr/sbin/smtp-source -s 1 -d -m "$count" -F "$work/message.txt" -f sender@example.com \
    -t rcpt@example.com "127.0.0.1:$port"
}

echo "messages: $count a run over one session, $size bytes each (LF line ends; CR LF on the wire)"
echo "the sink offers PIPELINING: ${PIPELINING:-yes}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ratios=()
for i in $(seq "$pairs"); do
  if (( i % 2 )); then
    a=$(ours); b=$(theirs)
  else
    b=$(theirs); a=$(ours)
  fi
  ratio=$(/usr/bin/python3 -c "print('%.2f' % ($b / $a))")
  ratios+=("$ratio")
  /usr/bin/python3 -c "
import sys
a, b, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
print('pair %s: SendMail %6.0f messages/s (%.3f s), smtp-source %6.0f messages/s (%.3f s), ratio %s'
      % (sys.argv[4], n / (a / 1e9), a / 1e9, n / (b / 1e9), b / 1e9, sys.argv[5]))" "$a" "$b" "$count" "$i" "$ratio"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
median=$(printf '%s\n' "${ratios[@]}" | /usr/bin/python3 -c 'import statistics, sys; print("%.2f" % statistics.median(float(l) for l in sys.stdin))')
echo "median ratio: $median (smtp-source time / SendMail time over $pairs pairs; goal at least 0.9)"
