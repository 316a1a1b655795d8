#!/usr/bin/env bash
# The collection actions under wrk beside their floors, on workspaces of 500, 5,000 and
# 50,000 items (50 folders of saved requests per collection, imported through the real
# actions into a fresh server on free ports):
#
# - collection_list at 64 connections (a repeated list, kept until the workspace changes),
#   beside the same reply's bytes served by velmora_prebuilt_reply_server through the same
#   HTTP layer (status.lua: replies are not handed to Lua, any status of 400 or more
#   fails); and the list written from its rows, as a first list after a change makes it,
#   beside the rows floor (velmora_list_floor: SQLite reading the same rows);
# - collection_item_store on the 5,000-item workspace, unforced saves with a version check
#   at 1 and 32 connections (item_saves.lua: each save carries the version its previous
#   answer gave, so a 409 counts as failed like any answer but 200), beside the save floor
#   (velmora_save_floor: a bare loop of the same UPDATE, one transaction each), and beside the
#   HTTP layer's own round trip at the same connections (system_health, which reads one row).
#
# Each pair takes turns ROUNDS times; medians are printed with the load average. Nothing is
# written into the build folder. With --check it starts the server, fills it with one small
# workspace and stops there. With ONLY=saves it fills the 5,050-item workspace alone and
# measures the saves alone.
#
#   [ONLY=saves] bench/backend/collections.sh [--check] [build-dir] [seconds=5] [rounds=3]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: [ONLY=saves] bench/backend/collections.sh [--check] [build-dir] [seconds=5] [rounds=3]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
seconds="${2:-5}"
rounds="${3:-3}"
whole_number seconds "$seconds"
whole_number rounds "$rounds"
only="${ONLY:-}"
[[ -z "$only" || "$only" == saves ]] || { echo "collections.sh: ONLY may be saves, not '$only'" >&2; exit 1; }
server="${SERVER:-$build/backend/velmora-backend}"
tools="$build/bench/backend"
for tool in "$server" "$tools/velmora_prebuilt_reply_server" "$tools/velmora_list_floor" "$tools/velmora_save_floor"; do
  [[ -x "$tool" ]] || { echo "collections.sh: build $tool first" >&2; exit 2; }
done

data="$(mktemp -d)"
coproc BACKEND { exec "$server" --port 0 --broadcast-port 0 --mock-port 0 --data-dir "$data/data"; }
trap 'kill "$BACKEND_PID" $(jobs -p) 2>/dev/null || true; rm -rf "$data"' EXIT
read -r -u "${BACKEND[0]}" _ _ api _ _
api="${api%/}"
database="$data/data/velmora.sqlite"

# Workspaces of 500, 5,050 and 50,000 items (collections:requests per folder, 50 folders each).
sizes=(1:9 1:100 5:199)
[[ "$only" == saves ]] && sizes=(1:100)
((check)) && sizes=(1:1)
python3 "$here/fill_collections.py" "$api" "$data/data/outbox" "${sizes[@]}" >"$data/fill.txt"
token="$(head -1 "$data/fill.txt")"
set_up_done

wrk_line() {  # connections script url args...: prints the RESULT line
  local connections="$1" script="$2" url="$3"
  shift 3
  wrk -t"$((connections < 4 ? connections : 4))" -c"$connections" -d"${seconds}s" --timeout 10s --latency \
    -s "$here/$script" "$url" -- "$@" | grep '^RESULT'
}
field() { sed -n "s/.* $2=\([0-9.]*\).*/\1/p" <<<"$1"; }
failed() { echo $(( $(field "$1" failed) + $(field "$1" non2xx) + $(field "$1" socket_errors) )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

printf '%-34s %10s %8s %10s %10s %6s\n' run "req/s" failed "p50 (us)" "p99 (us)" load
report() {  # name lines-file
  local rps p50 p99 bad
  rps="$(while read -r l; do field "$l" rps; done <"$2" | median)"
  p50="$(while read -r l; do field "$l" p50_us; done <"$2" | median)"
  p99="$(while read -r l; do field "$l" p99_us; done <"$2" | median)"
  bad="$(while read -r l; do failed "$l"; done <"$2" | awk '{ s += $1 } END { print s }')"
  printf '%-34s %10s %8s %10s %10s %6s\n' "$1" "$rps" "$bad" "$p50" "$p99" "$(load)"
}

save_ids=""
while read -r team items ids; do
  [[ "$items" -gt 1000 && "$items" -lt 10000 ]] && save_ids="$ids"
  [[ "$only" == saves ]] && continue
  body="{\"workspace_id\":$team}"
  curl -sS -X POST "$api/api/collection_list" -H 'Content-Type: application/json' \
    -H "Authorization: Bearer $token" -d "$body" -o "$data/reply.json"
  rm -f "$data/floor.port"  # the last size's port must not be read before this one's is written
  "$tools/velmora_prebuilt_reply_server" "$data/reply.json" >"$data/floor.port" &
  FLOOR_PID=$!
  until [[ -s "$data/floor.port" ]]; do sleep 0.05; done
  read -r _ floor_port <"$data/floor.port"
  : >"$data/list.txt"
  : >"$data/floor.txt"
  for ((round = 0; round < rounds; round++)); do
    wrk_line 64 status.lua "$api/api/collection_list" "$token" "$body" >>"$data/list.txt"
    wrk_line 64 status.lua "http://127.0.0.1:$floor_port/api/collection_list" "$token" "$body" >>"$data/floor.txt"
  done
  kill "$FLOOR_PID"
  wait "$FLOOR_PID" 2>/dev/null || true
  report "collection_list, $items items" "$data/list.txt"
  sed 's/^RESULT /    /' "$data/list.txt"
  report "  prebuilt reply (floor)" "$data/floor.txt"
  echo "  $("$tools/velmora_list_floor" "$database" "$team" 15) (load $(load))"
done <<<"$(tail -n +2 "$data/fill.txt")"

IFS=, read -r -a all_ids <<<"$save_ids"
slice_ids() { # a fresh 64 of the saved requests for each run, all at version 1
  local IFS=,
  echo "${all_ids[*]:$(($1 * 64)):64}"
}
run=0
for connections in 1 32; do
  : >"$data/saves.txt"
  for ((round = 0; round < rounds; round++)); do
    wrk_line "$connections" item_saves.lua "$api/api/collection_item_store" "$token" "$(slice_ids "$run")" \
      >>"$data/saves.txt"
    run=$((run + 1))
  done
  report "collection_item_store, $connections conn" "$data/saves.txt"
  : >"$data/health.txt"
  for ((round = 0; round < rounds; round++)); do
    wrk_line "$connections" report.lua "$api/api/system_health" "$token" '{}' >>"$data/health.txt"
  done
  report "  system_health (round trip)" "$data/health.txt"
  if ((connections == 1)); then
    save_rps="$(while read -r l; do field "$l" rps; done <"$data/saves.txt" | median)"
    health_rps="$(while read -r l; do field "$l" rps; done <"$data/health.txt" | median)"
  fi
done
floor_line="$("$tools/velmora_save_floor" "$database" "$(slice_ids "$run")" "$seconds" "$rounds")"
echo "  $floor_line (load $(load))"
# The save goal: one save on one connection beside a round trip on it plus the floor's update.
floor_us="$(sed -n 's/.*, \([0-9.]*\) us a save.*/\1/p' <<<"$floor_line")"
awk -v s="$save_rps" -v h="$health_rps" -v f="$floor_us" 'BEGIN {
  save = 1e6 / s; trip = 1e6 / h
  printf "  a save on one connection: %.1f us, %.2fx of the round trip (%.1f us) + the floor update (%.1f us)\n",
         save, save / (trip + f), trip, f }'
