"""Loopback peers for orv_ctrl's program tests: an instance registry over
wss with a certificate made for the test, and automation endpoints that
answer like the client's JSON-RPC server (every id comes back as text) with
behaviour each test sets. Both run on one asyncio loop in a thread, so a test
runs the orv_ctrl program with subprocess while they serve."""

import asyncio
import json
import os
import ssl
import subprocess
import tempfile
import threading

import websockets

CTRL = os.environ.get("ORV_CTRL_BIN", "")


def make_certificate(folder, name="agent"):
    cert = os.path.join(folder, name + "-cert.pem")
    key = os.path.join(folder, name + "-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


class Loop:
    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()

    def run(self, make, timeout=10):
        """Runs make() (a coroutine or awaitable, made inside the loop) there."""
        async def wrapped():
            return await make()
        return asyncio.run_coroutine_threadsafe(wrapped(), self.loop).result(timeout)

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)


class Registry:
    """instance.list answers with `reply` (an object, or raw text when a str);
    None keeps silent. Records every frame it got."""

    def __init__(self, loop, cert, key):
        self.loop = loop
        self.reply = {"ok": True, "code": "REGISTRY_OK", "data": {"instances": []}}
        self.frames = []
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        self.server = loop.run(lambda: websockets.serve(self._serve, "127.0.0.1", 0, ssl=ctx))
        self.port = self.server.sockets[0].getsockname()[1]

    async def _serve(self, ws):
        async for frame in ws:
            self.frames.append(frame)
            if self.reply is None:
                continue
            await ws.send(self.reply if isinstance(self.reply, str) else json.dumps(self.reply))

    def instances(self, *entries):
        self.reply = {"ok": True, "code": "REGISTRY_OK", "data": {"instances": list(entries)}}

    def close(self):
        self.loop.loop.call_soon_threadsafe(self.server.close)
        self.loop.run(self.server.wait_closed)


class Automation:
    """A client's automation endpoint. `handlers` maps a method to a function
    (request, connection number) -> reply object or text, a list of them
    (sent in order), None (silence) or "close" (closes the connection)."""

    def __init__(self, loop, started_at="2026-12-19T10:00:00Z", secret="5ec2e7" * 5 + "ab"):
        self.loop = loop
        self.instance_id = "0b7f0c2e-1111-4222-8333-444455556666"
        self.started_at = started_at
        self.secret = secret
        self.pid = os.getpid()
        self.requests = []  # (connection number, request object or text)
        self.handlers = {}
        self.connections = 0
        self.origins = []
        self.server = loop.run(lambda: websockets.serve(self._serve, "127.0.0.1", 0))
        self.port = self.server.sockets[0].getsockname()[1]
        self.self_result = {"instanceId": self.instance_id, "pid": self.pid, "startedAt": self.started_at,
                            "port": self.port}

    def entry(self, **over):
        e = {"instanceId": self.instance_id, "pid": self.pid, "port": self.port, "startedAt": self.started_at,
             "automationSecret": self.secret, "protocolVersion": "1", "isLoggedIn": True,
             "readyState": "ready", "ip": "127.0.0.1", "username": "admin", "profileGuid": "p1"}
        e.update(over)
        return {k: v for k, v in e.items() if v is not None}

    def methods(self, conn=None):
        return [r.get("method") for c, r in self.requests if isinstance(r, dict) and (conn is None or c == conn)]

    async def _serve(self, ws):
        self.connections += 1
        conn = self.connections
        self.origins.append(ws.request_headers.get("Origin"))
        trusted = False
        async for frame in ws:
            try:
                req = json.loads(frame)
            except ValueError:
                self.requests.append((conn, frame))
                continue
            self.requests.append((conn, req))
            method = req.get("method")
            rid = req.get("id")
            rid = rid if isinstance(rid, str) else ("%d" % rid if isinstance(rid, (int, float)) else "")
            if method == "trust.handshake":
                p = req.get("params", {})
                if self.handlers.get("trust.handshake"):
                    reply = self.handlers["trust.handshake"](req, conn)
                elif (p.get("automationSecret") == self.secret and p.get("instanceId") == self.instance_id
                      and p.get("pid") == self.pid and p.get("port") == self.port):
                    trusted = True
                    reply = {"jsonrpc": "2.0", "id": rid, "result": {"status": "ok", "trusted": True}}
                else:
                    reply = error(rid, 403, "TRUST_HANDSHAKE_IDENTITY_MISMATCH", trust=True)
            elif method == "profile.login" and not trusted and "profile.login" not in self.handlers:
                reply = error(rid, 403, "TRUST_REQUIRED", trust=True)
            elif method in self.handlers:
                reply = self.handlers[method](req, conn)
            elif method == "self":
                reply = {"jsonrpc": "2.0", "id": rid, "result": dict(self.self_result, status="ok")}
            else:
                reply = {"jsonrpc": "2.0", "id": rid, "result": {"status": "ok", "method": method,
                                                                 "params": req.get("params", {})}}
            for r in (reply if isinstance(reply, list) else [reply]):
                if r == "close":
                    await ws.close(1001, "Idle timeout")
                    return
                if r is not None:
                    await ws.send(r if isinstance(r, str) else json.dumps(r))

    def close(self):
        self.loop.loop.call_soon_threadsafe(self.server.close)
        self.loop.run(self.server.wait_closed)


def error(rid, status, code, message="failed", trust=False):
    details = {"code": code}
    if trust:
        details["trustFailure"] = True
    return {"jsonrpc": "2.0", "id": rid,
            "error": {"code": -32000, "message": message, "data": {"statusHint": status, "details": details}}}


def signed(rc):
    return rc - 256 if rc > 127 else rc


def run_ctrl(args, env, input_text=None, timeout=40):
    p = subprocess.run([CTRL, *args], env=env, input=input_text, capture_output=True, text=True, timeout=timeout)
    return signed(p.returncode), p.stdout, p.stderr


def ctrl_env(registry_port, cert, home):
    env = dict(os.environ)
    env.update({"ORV_CTRL_AGENT_REGISTRY_PORT": str(registry_port), "ORV_CTRL_AGENT_CERT_FILE": cert,
                "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"), "QT_QPA_PLATFORM": "offscreen"})
    return env


class Fixture:
    """A registry and one automation endpoint on fresh ports, for one test class."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="orvctrl-test-")
        self.cert, self.key = make_certificate(self.root)
        self.loop = Loop()
        self.registry = Registry(self.loop, self.cert, self.key)
        self.env = ctrl_env(self.registry.port, self.cert, self.root)

    def automation(self, **kw):
        return Automation(self.loop, **kw)

    def close(self):
        self.registry.close()
        self.loop.stop()
