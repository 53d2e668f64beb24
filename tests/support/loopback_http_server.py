#!/usr/bin/env python3
"""A scripted HTTP(S) server for the HTTP client's tests, on 127.0.0.1 only.

Usage: loopback_http_server.py SCRIPT LOG PORT [CERT KEY]

SCRIPT is a JSON object read at every request: "METHOD /path" (the path without its query)
maps to a list of replies, each {"status": n, "headers": {...}, "body": "text", "delay": s};
the n-th request of a key gets the n-th reply, the last one repeating. A key without a reply
gets 404. The body may use "{port}" for the server's own port. Every request is appended to
LOG as one JSON line: method, target, headers (pairs as received), body (latin-1 text) and
time (seconds of a monotonic clock).
PORT 0 takes any free port; a fixed port that is busy is tried again for 10 seconds.
Prints the port on the first line of standard output once it listens.
"""

import http.server
import json
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    counts = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"method": self.command, "target": self.path,
                  "headers": [[k, v] for k, v in self.headers.items()],
                  "body": body.decode("latin-1"), "time": time.monotonic()}
        key = self.command + " " + self.path.split("?")[0]
        with Handler.lock:
            with open(sys.argv[2], "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")
            with open(sys.argv[1], encoding="utf-8") as f:
                replies = json.load(f).get(key, [])
            index = Handler.counts.get(key, 0)
            Handler.counts[key] = index + 1
        reply = replies[min(index, len(replies) - 1)] if replies else {"status": 404}
        time.sleep(reply.get("delay", 0))
        port = str(self.server.server_address[1])
        data = reply.get("body", "").replace("{port}", port).encode("latin-1")
        self.send_response(reply.get("status", 200))
        for name, value in reply.get("headers", {}).items():
            for one in value if isinstance(value, list) else [value]:
                self.send_header(name, one.replace("{port}", port))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def main():
    deadline = time.monotonic() + 10
    while True:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[3])), Handler)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    server.daemon_threads = True
    if len(sys.argv) > 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
