"""Fills a fresh backend for bench/backend/collections.sh through its real actions.

Signs a user up (captcha pass, outbox link, sign-in), makes a team workspace with one
collection of 50 folders holding 100 saved requests each, and prints
"<token> <team id> <ids>" where ids are the first 64 requests, comma-separated.
"""
import glob
import http.client
import json
import sys
import urllib.parse

api, outbox = sys.argv[1], sys.argv[2]
address = urllib.parse.urlsplit(api)
connection = http.client.HTTPConnection(address.hostname, address.port)


def post(path, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    connection.request("POST", path, json.dumps(body), headers)
    reply = connection.getresponse()
    data = json.loads(reply.read())
    if reply.status != 200:
        sys.exit(f"fill_collections: {path} answered {reply.status}: {data}")
    return data


captcha = post("/captcha/token", {})["token"]
post("/api/auth_register", {"name": "Bench", "email": "bench@example.com", "password": "bench1234",
                            "password_confirmation": "bench1234", "website": "", "turnstile_token": captcha})
link = open(glob.glob(outbox + "/*verify-email.txt")[0]).read()
# The link leads to whichever client the backend was started for (browser or desktop).
link = next(word for word in link.split() if "://localhost" in word and "/verify-email?" in word)
query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(link).query))
post("/api/auth_verify_email", {key: query[key] for key in ("id", "hash", "expires", "signature")})
token = post("/api/auth_login", {"email": "bench@example.com", "password": "bench1234"})["data"]["token"]
team = post("/api/workspace_store", {"name": "Bench team"}, token)["data"]["id"]
collection = post("/api/collection_store", {"workspace_id": team, "name": "Bench API"}, token)["data"]["id"]

request = {"method": "GET", "url": "{{base}}/users/1", "params": [], "headers": [],
           "auth": {"type": "inherit"}, "body": {"mode": "none", "raw": "", "language": "json"},
           "scripts": {"pre": "", "test": ""}}
requests = []
for f in range(50):
    folder = post("/api/collection_item_store", {"collection_id": collection, "parent_id": None,
                                                  "type": "folder", "name": f"Folder {f}"}, token)["data"]["id"]
    for r in range(100):
        item = post("/api/collection_item_store", {"collection_id": collection, "parent_id": folder,
                                                    "type": "request", "name": f"Request {f}.{r}",
                                                    "request": request}, token)["data"]
        requests.append(item["id"])
print(token, team, ",".join(str(i) for i in requests[:64]))
