#!/usr/bin/env bash
# Load on the backend stand-in with wrk, 32 connections: system_health (the HTTP layer and
# one trivial query), auth_me (a read: token digest, session and user lookup),
# workspace_store renaming a team workspace (a write: role check and one SQLite
# transaction), and auth_me again while 200 slow clients (velmora_slow_clients) hold
# connections by sending one header line every 2 s. Then two floods, each of 128
# connections, while 4 connections measure system_health beside it: bogus password
# resets, and sign-ins with a wrong password. Starts its own server on free ports with a
# fresh data folder, signs a user up through the real actions, and prints requests/s,
# failed requests, p50 and p99 per run, what the slow clients saw, the floods' replies
# and the server's peak resident memory. With --check it starts the server, signs the user up
# and stops there.
#
#   bench/backend/run.sh [--check] [build-dir] [seconds=10]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: bench/backend/run.sh [--check] [build-dir] [seconds=10]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
seconds="${2:-10}"
whole_number seconds "$seconds"
server="$build/backend/velmora-backend"
slow="$build/bench/backend/velmora_slow_clients"
[[ -x "$server" && -x "$slow" ]] || { echo "run.sh: build $server and $slow first" >&2; exit 2; }

source "$here/bench-user.sh"
set_up_done

run() {  # name action body [connections]
  local line
  line="$(wrk -t4 -c"${4:-32}" -d"${seconds}s" --timeout 10s --latency -s "$here/report.lua" "$api/api/$2" -- \
    "$token" "$3" | grep '^RESULT')"
  echo "$1 $line"
}
peak_mib() { echo $(( $(sed -n "s/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$BACKEND_PID/status") / 1024 )); }
flood() {  # name action body: 128 connections of it, system_health measured beside on 4
  wrk -t4 -c128 -d"${seconds}s" --timeout 10s -s "$here/flood.lua" "$api/api/$2" -- "$3" |
    grep '^RESULT' | sed "s/^/$1 /" >>"$data/floods.txt" &
  local flood_pid=$!
  run "health+$1" system_health '{}' 4
  wait "$flood_pid"
}
health_run="$(run system_health system_health '{}')"
read_run="$(run auth_me auth_me '{}')"
write_run="$(run workspace_store workspace_store "{\"id\":$team,\"name\":\"Renamed by wrk\",\"description\":\"load\"}")"
port="${api##*:}"
"$slow" "$port" 200 $((seconds + 2)) 2000 4 >"$data/slow.txt" &
slow_pid=$!
sleep 1  # let the slow clients connect before the normal ones start
slow_run="$(run auth_me+200slow auth_me '{}')"
wait "$slow_pid"
memory_before="$(peak_mib)"
reset_run="$(flood resets auth_reset_password \
  '{"email":"bench@example.com","token":"not-a-token","password":"guess1234","password_confirmation":"guess1234"}')"
login_run="$(flood sign-ins auth_login '{"email":"bench@example.com","password":"wrong1234"}')"

field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"$1"; }
printf '%-16s %10s %8s %10s %10s\n' run "req/s" failed "p50 (us)" "p99 (us)"
for result in "$health_run" "$read_run" "$write_run" "$slow_run" "$reset_run" "$login_run"; do
  failed=$(( $(field "$result" failed) + $(field "$result" socket_errors) ))
  printf '%-16s %10s %8s %10s %10s\n' "${result%% *}" "$(field "$result" rps)" "$failed" \
    "$(field "$result" p50_us)" "$(field "$result" p99_us)"
done
echo "auth_me with the slow clients: $(python3 -c "print(f'{$(field "$slow_run" rps) / $(field "$read_run" rps):.2f}')")x of its rate alone"
cat "$data/slow.txt"
echo "floods (failed = 5xx or socket errors):"
cat "$data/floods.txt"
echo "peak resident memory: ${memory_before} MiB before the floods, $(peak_mib) MiB after"
