#!/usr/bin/env bash
# The mock server under wrk: a collection of 50 requests with saved examples, its mock
# turned on, and wrk -t4 -c64 on one of its routes (a path with a variable segment, so the
# router compares every route), checking each reply's status and body. With --check it starts
# the server, turns the mock on, checks that it answers and stops there.
#
#   bench/backend/mocks.sh [--check] [build-dir] [seconds=10]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: bench/backend/mocks.sh [--check] [build-dir] [seconds=10]"
source "$here/../bench-options.sh"
build="${1:-$here/../../build}"
seconds="${2:-10}"
whole_number seconds "$seconds"
server="$build/backend/velmora-backend"
[[ -x "$server" ]] || { echo "mocks.sh: build $server first" >&2; exit 2; }

source "$here/bench-user.sh"

# A collection file of 50 requests, each with two examples, imported in one call.
file="$(python3 - <<'PY'
import json
items = []
for i in range(50):
    items.append({"name": f"Get thing {i}", "request": {"method": "GET", "url": "{{baseUrl}}/things%d/{{id}}" % i},
                  "response": [{"name": "OK", "code": 200, "body": json.dumps({"id": i, "name": "thing"})},
                               {"name": "Missing", "code": 404, "body": "{}"}]})
print(json.dumps({"info": {"name": "Mocked"}, "item": items}))
PY
)"
collection="$(call import_store "{\"workspace_id\":$team,\"data\":$file}" "$token" | json '["data"]["collections"][0]')"
url="$(call mock_store "{\"collection_id\":$collection,\"enabled\":true,\"delay_ms\":0}" "$token" |
  json '["data"]["mock"]["url"]')"
expected='{"id": 49, "name": "thing"}'
[[ "$(curl -sS "$url/things49/7")" == "$expected" ]] || { echo "mocks.sh: the mock does not answer" >&2; exit 1; }
set_up_done

line="$(wrk -t4 -c64 -d"${seconds}s" --timeout 10s --latency -s "$here/mock.lua" "$url/things49/7" -- "$expected" |
  grep '^RESULT')"
field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$line"; }
calls="$(call mock_data "{\"collection_id\":$collection}" "$token" | json '["data"]["mock"]["calls"]')"
printf '%-10s %10s %8s %10s %10s %10s\n' run "req/s" failed "p50 (us)" "p99 (us)" "counted"
printf '%-10s %10s %8s %10s %10s %10s\n' mock "$(field rps)" "$(( $(field failed) + $(field socket_errors) ))" \
  "$(field p50_us)" "$(field p99_us)" "$calls"
echo "requests answered by wrk: $(field requests) (the call count also holds the one check call)"
