# Sourced by the wrk benches, with $server set (and $server_flags, an array of further flags,
# if any): starts the backend stand-in on free ports with a fresh data folder ($data, removed
# on exit), defines call and json, and signs up, verifies and signs in the bench user ($token)
# with a team workspace ($team); $api is the server's origin. On exit the server and every job
# the bench left running are stopped.
data="$(mktemp -d)"
coproc BACKEND { exec "$server" --port 0 --broadcast-port 0 --mock-port 0 --data-dir "$data/data" "${server_flags[@]}"; }
trap 'kill "$BACKEND_PID" $(jobs -p) 2>/dev/null || true; rm -rf "$data"' EXIT
read -r -u "${BACKEND[0]}" _ _ api _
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
