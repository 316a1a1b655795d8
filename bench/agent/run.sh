#!/usr/bin/env bash
# Load on the local agent with wrk: the target fetched directly, /health, and /send to the
# same target, each with 64 connections. Prints requests/s, p50 and p99 per run and the
# agent's added latency per request (p50 of /send minus p50 of the direct fetch).
#
#   bench/agent/run.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
seconds="${2:-10}"
server="$build/bench/agent/velmora_agent_bench_server"
[[ -x "$server" ]] || { echo "run.sh: build $server first" >&2; exit 2; }

coproc BENCH { exec "$server"; }
trap 'kill "$BENCH_PID" 2>/dev/null || true' EXIT
read -r -u "${BENCH[0]}" _ agent_port _ target_port

run() {  # name url script [args]
  local name="$1" url="$2" script="$3"; shift 3
  local line
  line="$(wrk -t4 -c64 -d"${seconds}s" --timeout 10s -s "$here/$script" "$url" -- "$@" | grep '^RESULT')"
  echo "$name $line"
}

direct="$(run direct "http://127.0.0.1:$target_port/hello" direct.lua)"
health="$(run health "http://127.0.0.1:$agent_port/health" health.lua)"
send="$(run send "http://127.0.0.1:$agent_port/send" send.lua "http://127.0.0.1:$target_port/hello")"

field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"$1"; }
printf '%-8s %10s %8s %10s %10s\n' run "req/s" failed "p50 (us)" "p99 (us)"
for result in "$direct" "$health" "$send"; do
  failed=$(( $(field "$result" failed) + $(field "$result" socket_errors) ))
  printf '%-8s %10s %8s %10s %10s\n' "${result%% *}" "$(field "$result" rps)" "$failed" \
    "$(field "$result" p50_us)" "$(field "$result" p99_us)"
done
echo "added latency per /send at p50: $(( $(field "$send" p50_us) - $(field "$direct" p50_us) )) us"
