#!/usr/bin/env bash
# Load on the backend stand-in with wrk, 32 connections: auth_me (a read: token digest,
# session and user lookup) and workspace_store renaming a team workspace (a write: role
# check and one SQLite transaction). Starts its own server on free ports with a fresh
# data folder, signs a user up through the real actions, and prints requests/s, failed
# requests, p50 and p99 per run.
#
#   bench/backend/run.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
seconds="${2:-10}"
server="$build/backend/velmora-backend"
[[ -x "$server" ]] || { echo "run.sh: build $server first" >&2; exit 2; }

data="$(mktemp -d)"
coproc BACKEND { exec "$server" --port 0 --broadcast-port 0 --data-dir "$data/data"; }
trap 'kill "$BACKEND_PID" 2>/dev/null || true; rm -rf "$data"' EXIT
read -r -u "${BACKEND[0]}" _ _ api _ _
api="${api%/}"

call() {  # action json [token]
  curl -sS -X POST "$api/api/$1" -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} -d "$2"
}
json() { python3 -c "import json,sys; print(json.load(sys.stdin)$1)"; }

pass="$(curl -sS -X POST "$api/captcha/token" -d '{}' | json '["token"]')"
call auth_register "{\"name\":\"Bench\",\"email\":\"bench@example.com\",\"password\":\"bench1234\",
  \"password_confirmation\":\"bench1234\",\"turnstile_token\":\"$pass\"}" >/dev/null
link="$(grep -ho 'http://localhost:4200/verify-email?[^ ]*' "$data"/data/outbox/*verify-email.txt)"
verify="$(python3 -c "import json,sys,urllib.parse as u; q=dict(u.parse_qsl(u.urlsplit(sys.argv[1]).query));
print(json.dumps({k: q[k] for k in ('id','hash','expires','signature')}))" "$link")"
call auth_verify_email "$verify" >/dev/null
token="$(call auth_login '{"email":"bench@example.com","password":"bench1234"}' | json '["data"]["token"]')"
team="$(call workspace_store '{"name":"Bench team"}' "$token" | json '["data"]["id"]')"

run() {  # name action body
  local line
  line="$(wrk -t4 -c32 -d"${seconds}s" --timeout 10s --latency -s "$here/report.lua" "$api/api/$2" -- "$token" "$3" |
    grep '^RESULT')"
  echo "$1 $line"
}
read_run="$(run auth_me auth_me '{}')"
write_run="$(run workspace_store workspace_store "{\"id\":$team,\"name\":\"Renamed by wrk\",\"description\":\"load\"}")"

field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"$1"; }
printf '%-16s %10s %8s %10s %10s\n' run "req/s" failed "p50 (us)" "p99 (us)"
for result in "$read_run" "$write_run"; do
  failed=$(( $(field "$result" failed) + $(field "$result" socket_errors) ))
  printf '%-16s %10s %8s %10s %10s\n' "${result%% *}" "$(field "$result" rps)" "$failed" \
    "$(field "$result" p50_us)" "$(field "$result" p99_us)"
done
