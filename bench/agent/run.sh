#!/usr/bin/env bash
# Load on the local agent with wrk, 64 connections each: the target fetched directly, /health,
# and, in turns for `rounds` rounds, /send beside its floor (a forwarder doing one fresh
# libcurl request to the same target per call). Prints requests/s, failures, p50 and p99 per
# run, then the medians of send and floor and their ratio at p50 (goal: at most 1.3x). With
# --check it starts the server and stops it before the first run.
#
#   bench/agent/run.sh [--check] [build-dir] [seconds=10] [rounds=3]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: bench/agent/run.sh [--check] [build-dir] [seconds=10] [rounds=3]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
seconds="${2:-10}"
rounds="${3:-3}"
whole_number seconds "$seconds"
whole_number rounds "$rounds"
server="$build/bench/agent/velmora_agent_bench_server"
[[ -x "$server" ]] || { echo "run.sh: build $server first" >&2; exit 2; }

coproc BENCH { exec "$server"; }
trap 'kill "$BENCH_PID" 2>/dev/null || true' EXIT
read -r -u "${BENCH[0]}" _ agent_port _ target_port _ floor_port
hello="http://127.0.0.1:$target_port/hello"
set_up_done

run() {  # name url script [args]
  local name="$1" url="$2" script="$3"; shift 3
  local line
  line="$(wrk -t4 -c64 -d"${seconds}s" --timeout 10s -s "$here/$script" "$url" -- "$@" | grep '^RESULT')"
  echo "$name $line"
}
field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %10s %8s %10s %10s\n' run "req/s" failed "p50 (us)" "p99 (us)"
show() {
  local failed=$(( $(field "$1" failed) + $(field "$1" socket_errors) ))
  printf '%-8s %10s %8s %10s %10s\n' "${1%% *}" "$(field "$1" rps)" "$failed" "$(field "$1" p50_us)" "$(field "$1" p99_us)"
}
show "$(run direct "$hello" direct.lua)"
show "$(run health "http://127.0.0.1:$agent_port/health" health.lua)"
sends=() floors=()
for ((round = 0; round < rounds; round++)); do
  floor="$(run floor "http://127.0.0.1:$floor_port/send" send.lua "$hello" plain)"
  send="$(run send "http://127.0.0.1:$agent_port/send" send.lua "$hello")"
  show "$floor"
  show "$send"
  floors+=("$(field "$floor" p50_us)")
  sends+=("$(field "$send" p50_us)")
done
floor_p50="$(printf '%s\n' "${floors[@]}" | median)"
send_p50="$(printf '%s\n' "${sends[@]}" | median)"
echo "median p50 over $rounds rounds: send $send_p50 us, floor $floor_p50 us, ratio $(awk -v s="$send_p50" -v f="$floor_p50" 'BEGIN { printf "%.2fx", s / f }') (goal 1.3x)"
