#!/usr/bin/env python3
"""A small HTTPS file server for the speech model manager's tests.

Serves the files under ROOT on 127.0.0.1 (a free port), with the simulator's
test certificate authority made in STATE. Prints "READY <port> <ca-file>" once
it listens and serves until its standard input closes. Fault markers beside a
served file change how that file is sent:
  <file>.stall  half the body, then a byte every 200 ms until the client goes
                away (a transfer that lives but never ends in a test);
  <file>.cut    a Content-Length of the whole file, half the body, then close.
A path with "." or ".." segments is refused with 400; a missing file is 404.
"""

import http.server
import os
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "simulator"))
from orvsim.tls import make_certificates  # noqa: E402

ROOT = os.path.abspath(sys.argv[1])
STATE = os.path.abspath(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = self.path.split("?", 1)[0].split("/")[1:]
        if any(p in ("", ".", "..") for p in parts):
            self.send_error(400)
            return
        path = os.path.join(ROOT, *parts)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        stall, cut = os.path.exists(path + ".stall"), os.path.exists(path + ".cut")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as f:
            remaining = size // 2 if (stall or cut) else size
            while remaining > 0:
                block = f.read(min(remaining, 1 << 20))
                if not block:
                    break
                self.wfile.write(block)
                remaining -= len(block)
            self.wfile.flush()
            # A stall: one more byte every 200 ms (the client sees the
            # transfer alive) until the client hangs up or a minute passed.
            for _ in range(300 if stall else 0):
                time.sleep(0.2)
                try:
                    self.wfile.write(f.read(1))
                    self.wfile.flush()
                except OSError:
                    break
        if stall or cut:
            self.close_connection = True


def main():
    ca, cert, key = make_certificates(STATE)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"READY {server.server_address[1]} {ca}", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
