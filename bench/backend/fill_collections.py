"""Fills a fresh backend for bench/backend/collections.sh through its real actions.

Signs a user up (captcha pass, outbox link, sign-in) and makes one team workspace per size
asked for, each filled by importing collection files (at most 10,000 items an import) of 50
folders with the same number of saved requests each. A size is "COLLECTIONS:REQUESTS",
REQUESTS per folder. Prints the token, then per size one line "<team id> <items> <ids>",
ids being the first 640 saved requests by id, comma-separated.

    fill_collections.py API OUTBOX SIZE...
"""
import glob
import http.client
import json
import re
import sys
import urllib.parse

if len(sys.argv) < 4 or not all(re.fullmatch(r"[1-9][0-9]*:[1-9][0-9]*", size) for size in sys.argv[3:]):
    sys.exit("usage: fill_collections.py API OUTBOX COLLECTIONS:REQUESTS...")
api, outbox, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]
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
print(token)

for size in sizes:
    collections, requests = (int(part) for part in size.split(":"))
    team = post("/api/workspace_store", {"name": f"Bench team {size}"}, token)["data"]["id"]
    for c in range(collections):
        folders = [{"name": f"Folder {f}",
                    "item": [{"name": f"Request {f}.{r}",
                              "request": {"method": "GET", "url": "{{base}}/users/1"}} for r in range(requests)]}
                   for f in range(50)]
        post("/api/import_store", {"workspace_id": team, "data": {"info": {"name": f"Bench API {c}"}, "item": folders}},
             token)
    items = post("/api/collection_list", {"workspace_id": team}, token)["data"]["items"]
    ids = sorted(item["id"] for item in items if item["type"] == "request")[:640]
    print(team, len(items), ",".join(str(i) for i in ids))
