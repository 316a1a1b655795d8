#!/usr/bin/env bash
# The backend's resident memory around large sends: nine cloud sends (request_send) of a
# 50 MB text answer (captured up to its 10 MiB cap) from a loopback target, then nine
# history calls (request_history_store) of a local send's 10 MiB text answer made of
# control characters (about 60 MB as JSON). Prints the resident memory before, after each
# group and at its peak, and what history kept of the last entry. With --check it starts the
# server and the target and stops there.
#
#   bench/backend/large_sends.sh [--check] [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: bench/backend/large_sends.sh [--check] [build-dir]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
server="${SERVER:-$build/backend/velmora-backend}"
[[ -x "$server" ]] || { echo "large_sends.sh: build $server first" >&2; exit 2; }

server_flags=(--allow-loopback-targets)
source "$here/bench-user.sh"

mkdir "$data/target"
head -c $((50 * 1000 * 1000)) /dev/zero | tr '\0' 'y' >"$data/target/answer.txt"
# The backend is this shell's one coprocess; the target tells its port through a file.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$data/target" >"$data/target.out" 2>&1 &
target_pid=$!
trap 'kill "$BACKEND_PID" $(jobs -p) 2>/dev/null || true; rm -rf "$data"' EXIT
until target_port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$data/target.out")" && [[ -n "$target_port" ]]; do
  kill -0 "$target_pid" 2>/dev/null || { cat "$data/target.out" >&2; echo "large_sends.sh: the target did not start" >&2; exit 1; }
  sleep 0.05
done
set_up_done

resident() { echo $(( $(sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$BACKEND_PID/status") / 1024 )); }
request="{\"method\":\"get\",\"url\":\"http://127.0.0.1:$target_port/answer.txt\",\"params\":[],\"headers\":[],
  \"auth\":{\"type\":\"none\"},\"body\":{\"mode\":\"none\"},\"scripts\":{\"pre\":\"\",\"test\":\"\"}}"
payload="{\"workspace_id\":$team,\"item_id\":null,\"request\":$request,\"variables\":{},\"environment_id\":null}"

call system_health '{}' >/dev/null
echo "resident before: $(resident VmRSS) MiB"
for _ in 1 2 3 4 5 6 7 8 9; do
  call request_send "$payload" "$token" | python3 -c "import json,sys; d=json.load(sys.stdin)['data'];
assert d['response']['truncated'] and len(d['response']['body']) == 10 * 1024 * 1024, d['error']"
done
echo "after 9 cloud sends of a 50 MB answer: $(resident VmRSS) MiB (peak $(resident VmHWM) MiB)"

python3 - "$payload" >"$data/report.json" <<'PY'
import json, sys
report = json.loads(sys.argv[1])
body = "\x01" * (10 * 1024 * 1024)
report.update(via="agent", error=None, response={
    "status": 200, "status_text": "OK", "headers": [], "body": body, "is_text": True, "size": len(body),
    "time_ms": 5, "final_url": report["request"]["url"], "content_type": "text/plain"})
json.dump(report, sys.stdout)
PY
echo "a history call: $(( $(stat -c %s "$data/report.json") / 1024 / 1024 )) MiB"
for _ in 1 2 3 4 5 6 7 8 9; do
  id="$(curl -sS -X POST "$api/api/request_history_store" -H 'Content-Type: application/json' \
    -H "Authorization: Bearer $token" --data-binary "@$data/report.json" | json '["data"]["history_id"]')"
done
echo "after 9 history calls: $(resident VmRSS) MiB (peak $(resident VmHWM) MiB)"
call history_data "{\"id\":$id}" "$token" | python3 -c "import json,sys; d=json.load(sys.stdin)['data'];
print('kept of the last entry:', len(d['response_body']), 'bytes, truncated', d['response_meta']['truncated'])"
