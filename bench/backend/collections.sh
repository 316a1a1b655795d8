#!/usr/bin/env bash
# Load on the collection actions with wrk, 32 connections, on a workspace of 5,000 saved
# requests in 50 folders: collection_list (membership check, every collection and item)
# and collection_item_save (an unforced save with a version check on 64 requests, each
# save carrying the version its previous answer gave). Starts its own server on free
# ports with a fresh data folder and fills it through the real actions; prints
# requests/s, failed requests (any answer but 200, a 409 included), p50 and p99.
#
#   bench/backend/collections.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
seconds="${2:-10}"
server="$build/backend/velmora-backend"
[[ -x "$server" ]] || { echo "collections.sh: build $server first" >&2; exit 2; }

data="$(mktemp -d)"
coproc BACKEND { exec "$server" --port 0 --broadcast-port 0 --mock-port 0 --data-dir "$data/data"; }
trap 'kill "$BACKEND_PID" 2>/dev/null || true; rm -rf "$data"' EXIT
read -r -u "${BACKEND[0]}" _ _ api _ _
api="${api%/}"

# Signs up, makes the team, 50 folders of 100 requests, and prints "<token> <team> <ids>"
# with the ids of the 64 requests the saves go to, comma-separated.
read -r token team ids < <(python3 "$here/fill_collections.py" "$api" "$data/data/outbox")

run() {  # name script action body
  local line
  line="$(wrk -t4 -c32 -d"${seconds}s" --timeout 10s --latency -s "$here/$2" "$api/api/$3" -- "$token" "$4" |
    grep '^RESULT')"
  echo "$1 $line"
}
list_run="$(run collection_list report.lua collection_list "{\"workspace_id\":$team}")"
save_run="$(run collection_item_save item_saves.lua collection_item_store "$ids")"

field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"$1"; }
printf '%-20s %10s %8s %10s %10s\n' run "req/s" failed "p50 (us)" "p99 (us)"
for result in "$list_run" "$save_run"; do
  failed=$(( $(field "$result" failed) + $(field "$result" socket_errors) ))
  printf '%-20s %10s %8s %10s %10s\n' "${result%% *}" "$(field "$result" rps)" "$failed" \
    "$(field "$result" p50_us)" "$(field "$result" p99_us)"
done
