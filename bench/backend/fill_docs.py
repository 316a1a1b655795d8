"""Fills a fresh backend for bench/backend/docs.sh through its real actions.

Signs a user up, makes a team workspace with one collection of 10 folders holding 20
requests each (headers, every auth type's settings, a JSON body and one saved example per
request, whose body echoes a secret value), an environment of 20 variables, another of 1,000
secret variables with the user's own current value beside each, publishes the collection with
the first environment and prints the public link's token, the size of one docs_public reply in
bytes and the median time of a first read after a change (the record made afresh: redacted,
masked and rendered), in microseconds.
"""
import glob
import http.client
import json
import statistics
import sys
import time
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
    raw = reply.read()
    data = json.loads(raw)
    if reply.status != 200:
        sys.exit(f"fill_docs: {path} answered {reply.status}: {data}")
    return data, len(raw)


captcha = post("/captcha/token", {})[0]["token"]
post("/api/auth_register", {"name": "Bench", "email": "bench@example.com", "password": "bench1234",
                            "password_confirmation": "bench1234", "website": "", "turnstile_token": captcha})
link = open(glob.glob(outbox + "/*verify-email.txt")[0]).read()
link = next(word for word in link.split() if word.startswith("http://localhost:4200/verify-email?"))
query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(link).query))
post("/api/auth_verify_email", {key: query[key] for key in ("id", "hash", "expires", "signature")})
token = post("/api/auth_login", {"email": "bench@example.com", "password": "bench1234"})[0]["data"]["token"]
team = post("/api/workspace_store", {"name": "Bench team"}, token)[0]["data"]["id"]
auth = {"type": "bearer", "bearer": {"token": "secret-bearer"}, "basic": {"username": "u", "password": "p"},
        "apikey": {"key": "X-Key", "value": "k", "in": "header"}, "digest": {"username": "u", "password": "p"},
        "ntlm": {"username": "u", "password": "p", "domain": ""},
        "oauth1": {"consumerKey": "ck", "consumerSecret": "cs", "token": "t", "tokenSecret": "ts"},
        "oauth2": {"accessToken": "at", "grantType": "client_credentials", "accessTokenUrl": "https://a.test/token",
                   "clientId": "id", "clientSecret": "cs", "password": ""},
        "awsv4": {"accessKey": "ak", "secretKey": "sk", "region": "eu-west-1", "sessionToken": ""},
        "jwt": {"algorithm": "HS256", "secret": "s"}, "signature": {"algorithm": "hmac-sha256", "secret": "s", "outputs": []}}
collection = post("/api/collection_store", {"workspace_id": team, "name": "Bench API",
                                            "description": "# Bench API\nTwo hundred requests.", "auth": auth},
                  token)[0]["data"]["id"]

for f in range(10):
    folder = post("/api/collection_item_store", {"collection_id": collection, "parent_id": None, "type": "folder",
                                                  "name": f"Folder {f}", "description": "A folder."}, token)[0]["data"]["id"]
    for r in range(20):
        request = {"method": "POST", "url": "{{baseUrl}}/things/" + str(r) + "?page=1",
                   "params": [{"key": "page", "value": "1", "description": "", "enabled": True}],
                   "headers": [{"key": "Accept", "value": "application/json", "description": "", "enabled": True},
                               {"key": "Authorization", "value": "Bearer abc", "description": "", "enabled": True},
                               {"key": "X-Trace", "value": "on", "description": "tracing", "enabled": True}],
                   "auth": dict(auth, type="inherit"),
                   "body": {"mode": "raw", "raw": json.dumps({"name": f"thing {r}", "tags": ["a", "b"], "count": r}),
                            "language": "json", "formData": [], "urlencoded": [], "graphql": {"query": "", "variables": ""}},
                   "scripts": {"pre": "pm.environment.set('t', 1)", "test": ""}}
        item = post("/api/collection_item_store", {"collection_id": collection, "parent_id": folder, "type": "request",
                                                    "name": f"Request {f}.{r}", "description": "Makes a *thing*.",
                                                    "request": request}, token)[0]["data"]["id"]
        post("/api/example_store", {"item_id": item, "name": "Created", "status": 201, "content_type": "application/json",
                                    "headers": [{"key": "Content-Type", "value": "application/json"},
                                                {"key": "Set-Cookie", "value": "sid=1"}],
                                    "body": json.dumps({"id": r, "name": f"thing {r}", "key": f"sk-live-{f * 20 + r:06d}-bench"})},
             token)
variables = [{"key": f"var{i}", "value": f"value {i}", "type": "secret" if i % 5 == 0 else "default",
              "enabled": True, "description": ""} for i in range(20)]
env = post("/api/environment_store", {"workspace_id": team, "name": "Public", "variables": variables},
           token)[0]["data"]["id"]
secrets = [{"key": f"key{i}", "value": f"sk-live-{i:06d}-bench", "type": "secret", "enabled": True, "description": ""}
           for i in range(1000)]
keys = post("/api/environment_store", {"workspace_id": team, "name": "Keys", "variables": secrets}, token)[0]["data"]["id"]
post("/api/environment_current_store", {"id": keys, "values": {f"key{i}": f"sk-own-{i:06d}-bench" for i in range(1000)}},
     token)
post("/api/docs_publish", {"collection_id": collection, "environment_id": env}, token)
public = post("/api/docs_data", {"collection_id": collection}, token)[0]["data"]["published"]["token"]
size = post("/api/docs_public", {"token": public})[1]
# A first read after each change of the collection: the record is made afresh.
first = []
for k in range(9):
    post("/api/collection_store", {"id": collection, "description": f"# Bench API\nTwo hundred requests. {k}",
                                   "force": True}, token)
    start = time.perf_counter()
    post("/api/docs_public", {"token": public})
    first.append((time.perf_counter() - start) * 1e6)
print(public, size, round(statistics.median(first)))
