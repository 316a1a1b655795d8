#!/usr/bin/env bash
# Load on docs_public with wrk, 32 connections: the public page's one read of a published
# collection of 200 requests in 10 folders, each with every auth type's settings, headers, a
# JSON body and a saved example, in a workspace of 1,000 secret variables. Starts its own
# server on free ports with a fresh data folder (the per-address read limit lifted, since wrk
# is one address), fills it through the real actions and prints requests/s, failed requests
# (any answer but 200), p50, p99, the reply's size and the median first read after a change
# (the record made afresh). With --check it starts the server, fills it and stops there.
#
#   bench/backend/docs.sh [--check] [build-dir] [seconds=10]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: bench/backend/docs.sh [--check] [build-dir] [seconds=10]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
seconds="${2:-10}"
whole_number seconds "$seconds"
server="$build/backend/velmora-backend"
[[ -x "$server" ]] || { echo "docs.sh: build $server first" >&2; exit 2; }

data="$(mktemp -d)"
coproc BACKEND { exec "$server" --port 0 --broadcast-port 0 --data-dir "$data/data" --docs-reads-per-minute 100000000; }
trap 'kill "$BACKEND_PID" 2>/dev/null || true; rm -rf "$data"' EXIT
read -r -u "${BACKEND[0]}" _ _ api _ _
api="${api%/}"

read -r token size first < <(python3 "$here/fill_docs.py" "$api" "$data/data/outbox")
[[ -n "$first" ]] || { echo "docs.sh: filling the server failed" >&2; exit 1; }
set_up_done
line="$(wrk -t4 -c32 -d"${seconds}s" --timeout 10s --latency -s "$here/report.lua" "$api/api/docs_public" -- \
  none "{\"token\":\"$token\"}" | grep '^RESULT')"

field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$line"; }
printf '%-12s %10s %8s %10s %10s %12s %18s\n' run "req/s" failed "p50 (us)" "p99 (us)" "reply (B)" "first read (us)"
printf '%-12s %10s %8s %10s %10s %12s %18s\n' docs_public "$(field rps)" "$(( $(field failed) + $(field socket_errors) ))" \
  "$(field p50_us)" "$(field p99_us)" "$size" "$first"
