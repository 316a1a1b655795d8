#!/usr/bin/env bash
# Bursts on the backend stand-in (bursts.py): system_health p99 alone and beside 32 cloud sends
# to a loopback target that answers after 5 s; 64 sign-ups and 64 sign-ins at once, each from a
# loopback address of its own. Starts its own server on free ports with a fresh data folder and
# loopback targets allowed. With --check it starts the server and stops it before the bursts.
#
#   bench/backend/bursts.sh [--check] [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: bench/backend/bursts.sh [--check] [build-dir]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
server="$build/backend/velmora-backend"
[[ -x "$server" ]] || { echo "bursts.sh: build $server first" >&2; exit 2; }

data="$(mktemp -d)"
coproc BACKEND { exec "$server" --port 0 --broadcast-port 0 --mock-port 0 --data-dir "$data/data" \
  --allow-loopback-targets; }
trap 'kill "$BACKEND_PID" 2>/dev/null || true; rm -rf "$data"' EXIT
read -r -u "${BACKEND[0]}" _ _ api _
set_up_done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
python3 "$here/bursts.py" "${api%/}" "$data/data" "$here/report.lua"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
