#!/usr/bin/env python3
"""Bursts against a running backend stand-in (started by bursts.sh with loopback targets allowed).

1. 64 sign-ups and then 64 sign-ins at once, each person from a loopback address of their own: how
   many succeed and the time from the start to the last answer. Whoever the sign-up burst turned
   away signs up again alone, so the sign-in burst has all 64 accounts.
2. system_health p99 with wrk: alone, beside 32 cloud sends (4 senders of their own, 8 each: the
   most one user may have in flight) that wait on a loopback target answering after 5 s, and
   alone again after them.

    bursts.py API_ORIGIN DATA_DIR WRK_SCRIPT
"""
import http.client
import http.server
import json
import re
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

api, data_dir, wrk_script = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
host, port = urllib.parse.urlsplit(api).hostname, urllib.parse.urlsplit(api).port
PEOPLE = 64
SENDERS = 4
SENDS_EACH = 8
TARGET_DELAY = 5.0


def post(path, body, token=None, source="127.0.0.1"):
    conn = http.client.HTTPConnection(host, port, timeout=60, source_address=(source, 0))
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request("POST", path, json.dumps(body), headers)
    reply = conn.getresponse()
    text = reply.read()
    conn.close()
    try:
        return reply.status, json.loads(text)
    except ValueError:
        return reply.status, None


def address(i):
    return "127.0.6.%d" % (i + 1)


def at_once(count, call):
    """Runs call(i) on `count` threads released together; returns (replies, seconds to the last)."""
    replies = [None] * count
    gate = threading.Barrier(count + 1)

    def one(i):
        gate.wait()
        replies[i] = call(i)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    gate.wait()
    start = time.monotonic()
    for t in threads:
        t.join()
    return replies, time.monotonic() - start


def health(seconds):
    out = subprocess.run(["wrk", "-t2", "-c8", "-d%ds" % seconds, "--latency", "-s", wrk_script,
                          api + "/api/system_health", "--", "-", "{}"], capture_output=True, text=True).stdout
    line = next(l for l in out.splitlines() if l.startswith("RESULT"))
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", line)}


def verify_mails():
    for mail in (data_dir / "outbox").glob("*verify-email.txt"):
        link = re.search(r"http://\S+/verify-email\?\S+", mail.read_text()).group(0)
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(link).query))
        post("/api/auth_verify_email", {k: query[k] for k in ("id", "hash", "expires", "signature")})


def captcha(source):
    return post("/captcha/token", {}, source=source)[1]["token"]


def sign_up(i, token):
    return post("/api/auth_register", {
        "name": "Person %d" % i, "email": "person%d@example.com" % i, "password": "person1234",
        "password_confirmation": "person1234", "website": "", "turnstile_token": token}, source=address(i))


def sender_token(u):
    """A sender of the sends below: an account of its own, made alone."""
    source = "127.0.7.%d" % (u + 1)
    email = "sender%d@example.com" % u
    post("/api/auth_register", {"name": "Sender %d" % u, "email": email, "password": "sender1234",
                                "password_confirmation": "sender1234", "website": "",
                                "turnstile_token": captcha(source)}, source=source)
    verify_mails()
    return post("/api/auth_login", {"email": email, "password": "sender1234"}, source=source)[1]["data"]["token"]


class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(TARGET_DELAY)
        self.send_response(200)
        self.send_header("Content-Length", "4")
        self.end_headers()
        self.wfile.write(b"slow")

    def log_message(self, *args):
        pass


class Target(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256  # the default 5 drops the connections of a burst for a second or more


def tally(replies):
    counts = {}
    for status, _ in replies:
        counts[status] = counts.get(status, 0) + 1
    return " ".join("%s: %d" % kv for kv in sorted(counts.items()))


def line(name, run):
    return "%-26s %6d req/s  p50 %7.2f ms  p99 %7.2f ms  failed %d" % (
        name, run["rps"], run["p50_us"] / 1000, run["p99_us"] / 1000, run["failed"] + run["socket_errors"])


# 1. The bursts of people.
passes = [captcha(address(i)) for i in range(PEOPLE)]
signups, signup_time = at_once(PEOPLE, lambda i: sign_up(i, passes[i]))
for i, (status, _) in enumerate(signups):
    if status != 200:
        sign_up(i, captcha(address(i)))
verify_mails()
signins, signin_time = at_once(PEOPLE, lambda i: post("/api/auth_login", {
    "email": "person%d@example.com" % i, "password": "person1234"}, source=address(i)))

# 2. system_health alone, beside 32 sends waiting on the slow target, and alone again.
target = Target(("127.0.0.1", 0), Slow)
threading.Thread(target=target.serve_forever, daemon=True).start()
tokens = [sender_token(u) for u in range(SENDERS)]
workspaces = [post("/api/workspace_list", {}, tokens[u])[1]["data"][0]["id"] for u in range(SENDERS)]
request = {"method": "get", "url": "http://127.0.0.1:%d/slow" % target.server_address[1], "params": [],
           "headers": [], "auth": {"type": "none"}, "body": {"mode": "none"}, "scripts": {"pre": "", "test": ""}}
alone = health(4)
send_results = []


def sends():
    send_results.extend(at_once(SENDERS * SENDS_EACH, lambda i: post("/api/request_send", {
        "workspace_id": workspaces[i % SENDERS], "item_id": None, "request": request, "variables": {},
        "environment_id": None}, tokens[i % SENDERS])))


sender = threading.Thread(target=sends)
sender.start()
time.sleep(0.5)  # every send is out and waiting on the target
beside = health(4)
sender.join()
sent, sent_time = send_results
after = health(4)

print(line("system_health alone:", alone))
print(line("beside 32 sends (5 s):", beside))
print(line("alone again, after:", after))
if beside["requests"] == 0:
    print("p99 beside / alone:        no request answered beside the sends (goal 1.5x)")
else:
    print("p99 beside / alone:        %.2fx (goal 1.5x; %.2fx of the run after)" % (
        beside["p99_us"] / max(1, alone["p99_us"]), beside["p99_us"] / max(1, after["p99_us"])))
answered = sum(1 for status, body in sent if status == 200 and body["data"]["response"]["status"] == 200)
print("the 32 sends:              %s; %d answered by the target; last after %.2f s" % (
    tally(sent), answered, sent_time))
print("64 sign-ups at once:       %s; last after %.2f s" % (tally(signups), signup_time))
print("64 sign-ins at once:       %s; last after %.2f s" % (tally(signins), signin_time))
