#!/usr/bin/env bash
# SendMail's sending rate against postfix's own SMTP client, in one run: both
# send the same number of messages of the same size over one session to
# postfix's smtp-sink (started here on a free port; postfix itself is not
# needed). Prints both rates and their ratio.
#   bench/sendmail/run.sh [build-dir] [count] [body-bytes]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
count=${2:-2000}
body=${3:-2000}
bench=$build/bench/sendmail/bench_sendmail
[[ -x $bench ]] || { echo "build bench_sendmail first: $bench" >&2; exit 1; }
for tool in /usr/sbin/smtp-sink /usr/sbin/smtp-source; do
  [[ -x $tool ]] || { echo "$tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_user=()
[[ $(id -u) -eq 0 ]] && as_user=(-u nobody)
/usr/sbin/smtp-sink "${as_user[@]}" "127.0.0.1:$port" 256 &
sink=$!
trap 'kill "$sink" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  /usr/bin/python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" \
    2>/dev/null && break
  sleep 0.1
done

read -r ours size ours_seconds < <("$bench" "127.0.0.1:$port" "$count" "$body")

# smtp-source adds From, To, Date and Message-Id (about 130 bytes) to its payload.
payload=$(( size > 130 ? size - 130 : 1 ))
start=$(date +%s%N)
/usr/sbin/smtp-source -s 1 -d -m "$count" -l "$payload" -f sender@example.com -t rcpt@example.com \
  "127.0.0.1:$port"
end=$(date +%s%N)
theirs=$(/usr/bin/python3 -c "print('%.1f' % ($count / (($end - $start) / 1e9)))")
ratio=$(/usr/bin/python3 -c "print('%.2f' % ($ours / $theirs))")

echo "messages: $count over one session, about $size bytes each"
echo "SendMail:    $ours messages/s ($ours_seconds s)"
echo "smtp-source: $theirs messages/s"
echo "ratio:       $ratio (SendMail / smtp-source)"
