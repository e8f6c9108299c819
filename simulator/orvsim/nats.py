"""NATS service of the simulated servers.

A server whose scenario entry has ``"nats": {...}`` gets its own
``nats-server`` process on 127.0.0.1 (ports chosen by nats-server, read back
from its log), protected by a per-server token that the client fetches from
``<prefix>/apis/nats_config.cgi?act=get_security_token``. The server then
announces the "nats" service (function "nats" with capability "nats_server",
and a "websocket" function with the WebSocket path when ``"websocket"`` is
set). Options of the entry: ``"websocket"`` (bool), ``"ws_path"`` (text,
default "nats"), ``"tls"`` (bool: the client port speaks TLS with the
simulator's certificate, signed by the CA of the READY line).

WebSocket clients reach NATS as they reach a real server: through the
server's own web ports at ``<prefix>/<ws_path>`` (HTTP gives "ws", HTTPS
"wss"; the simulator ends TLS and relays the upgrade and every byte after it
to nats-server's WebSocket port). `ws_relay` is that handler; a proxy in front
of the servers (the Center's ``/orvcenter/autonomies/<lid>/…``) hands the
request to it with ``request.server`` set to the member server.

The server's own client (``ServerClient``) answers "show.subject" with the
scenario entry's ``iva_info_list`` and answers the AI services' interest
pings ("task.<provider>.ping.<service>" requests) with ``{"error_code":0}``,
keeping each ping it got.

Control API (control.py): ``POST /nats/rotate {"server": name}`` gives the
server a new token and makes nats-server reload it, so clients holding the
old one are refused; ``GET /nats`` lists ports, whether a server runs and the
pings received; ``POST /nats/publish {"server", "subject", "payload"}``
publishes one message (payload text, or an object sent as compact JSON);
``POST /nats/stream {"server", "subject", "rate", "count", "kind",
"options"}`` publishes live frames of an AI task at a rate (HumanDetection
by default; CrossLineCounting, DensityCounting, AreaStay, FaceRecognition:
see ``ai_frames``), each stamped with CLOCK_MONOTONIC in µs ("timestamp"),
for the event benchmarks and the AI frame tests.
The READY line lists each server's ``nats`` and ``nats_ws`` ports under
"servers".
"""

from __future__ import annotations

import asyncio
import base64
import json
import logging
import os
import re
import secrets
import shutil
import signal
import ssl
import subprocess
import threading
import time
from typing import Dict, Optional

from .http import Response

log = logging.getLogger("orvsim.nats")

CONFIG_PATH = "/apis/nats_config.cgi"


def _die_with_parent() -> None:
    # A simulator that is killed outright takes its nats-server with it.
    try:
        import ctypes
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class NatsServer:
    def __init__(self, state_dir: str, name: str, websocket: bool, tls_files=None):
        self.dir = os.path.join(state_dir, "nats", re.sub(r"[^A-Za-z0-9_-]", "_", name))
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        self.conf = os.path.join(self.dir, "nats.conf")
        self.websocket = websocket
        self.tls_files = tls_files  # (cert, key) when the client port speaks TLS
        self.token = secrets.token_urlsafe(18)
        self.port = 0
        self.ws_port = 0
        self.proc: Optional[subprocess.Popen] = None
        self._log = b""
        self._lock = threading.Lock()

    def _write_config(self) -> None:
        lines = ["listen: 127.0.0.1:%d" % (self.port or -1),
                 'authorization { token: "%s" }' % self.token]
        if self.tls_files:
            lines.append('tls { cert_file: "%s", key_file: "%s" }' % self.tls_files)
        if self.websocket:
            lines.append('websocket { listen: "127.0.0.1:%d", no_tls: true }' % (self.ws_port or -1))
        with open(self.conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(self.conf, 0o600)

    def start(self, timeout: float = 15.0) -> bool:
        self._write_config()
        self.proc = subprocess.Popen(["nats-server", "-c", self.conf], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        deadline = time.time() + timeout
        buf = b""
        while time.time() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            buf += line
            if b"Server is ready" in line:
                text = buf.decode("utf-8", "replace")
                m = re.search(r"client connections on [^:\s]+:(\d+)", text)
                w = re.search(r"websocket clients on wss?://[^:\s]+:(\d+)", text)
                self.port = int(m.group(1)) if m else 0
                self.ws_port = int(w.group(1)) if w else 0
                threading.Thread(target=self._drain, daemon=True).start()
                return self.port != 0
        log.warning("nats-server did not start: %s", buf.decode("utf-8", "replace"))
        return False

    def _drain(self) -> None:
        # nats-server's log must be read, or the pipe fills and it blocks.
        for line in self.proc.stdout:
            with self._lock:
                self._log = (self._log + line)[-65536:]

    def rotate(self) -> str:
        self.token = secrets.token_urlsafe(18)
        self._write_config()
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGHUP)
        return self.token

    def stop(self) -> None:
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.proc = None


def _services(server, ns: NatsServer, ws_path: str) -> None:
    services = server.raw.setdefault("services", {})
    functions = [{"name": "nats", "status": "enable", "path": "", "capability": ["nats_server"]}]
    if ns.websocket:
        functions.append({"name": "websocket", "status": "enable", "path": ws_path, "capability": []})
    services["nats"] = {"functions": functions}


class ServerClient:
    """The recording server's own NATS client: it answers "show.subject"
    with the scenario's ``iva_info_list`` and comes back with the current
    token after a rotation or a restart of nats-server."""

    def __init__(self, server, ns: NatsServer):
        self.server = server
        self.ns = ns
        self.task: Optional[asyncio.Task] = None
        self.writer: Optional[asyncio.StreamWriter] = None
        self.requests = 0
        self.pings = []  # [subject, payload] of every interest ping
        self.published = 0

    def service_list(self) -> bytes:
        return json.dumps({"iva_info_list": self.server.raw.get("iva_info_list", [])},
                          separators=(",", ":")).encode()

    async def run(self) -> None:
        while True:
            try:
                await self._session()
            except (OSError, asyncio.IncompleteReadError, ValueError):
                pass
            await asyncio.sleep(0.2)

    async def _session(self) -> None:
        reader, writer = await asyncio.open_connection("127.0.0.1", self.ns.port)
        self.writer = writer
        try:
            await reader.readline()  # INFO
            if self.ns.tls_files:
                ctx = ssl.create_default_context(cafile=self.ns.ca_file)
                await writer.start_tls(ctx, server_hostname="127.0.0.1")
            connect = {"verbose": False, "pedantic": False, "name": "orvsim", "lang": "python",
                       "headers": False, "auth_token": self.ns.token}
            writer.write(b"CONNECT " + json.dumps(connect).encode() +
                         b"\r\nSUB show.subject 1\r\nSUB task.*.ping.* 2\r\nPING\r\n")
            await writer.drain()
            while True:
                line = await reader.readline()
                if not line:
                    return
                if line.startswith(b"PING"):
                    writer.write(b"PONG\r\n")
                elif line.startswith(b"MSG "):
                    parts = line.split()
                    size = int(parts[-1])
                    payload = (await reader.readexactly(size + 2))[:-2]
                    if len(parts) != 5:  # no reply subject: nothing to answer
                        pass
                    elif parts[2] == b"2":
                        self.pings.append([parts[1].decode(), payload.decode("utf-8", "replace")])
                        self._pub(parts[3], b'{"error_code":0,"error_message":""}')
                    else:
                        self.requests += 1
                        self._pub(parts[3], self.service_list())
                elif line.startswith(b"-ERR"):
                    return
                await writer.drain()
        finally:
            self.writer = None
            writer.close()


    def _pub(self, subject: bytes, body: bytes) -> None:
        self.writer.write(b"PUB " + subject + b" " + str(len(body)).encode() + b"\r\n" + body + b"\r\n")

    async def publish(self, subject: str, body: bytes) -> bool:
        if self.writer is None or not re.fullmatch(r"[^\s]+", subject):
            return False
        self._pub(subject.encode(), body)
        self.published += 1
        await self.writer.drain()
        return True

    async def stream(self, subject: str, rate: float, count: int, kind: str = "HumanDetection",
                     options: dict = None) -> int:
        """Live frames of an AI task (`ai_frames.frame`, HumanDetection by
        default) at `rate` per second; returns how many went out."""
        from . import ai_frames
        sent = 0
        start = time.monotonic()
        while sent < count:
            due = start + sent / rate
            now = time.monotonic()
            if due > now:
                await asyncio.sleep(due - now)
            msg = ai_frames.frame(kind, sent + int((options or {}).get("first_step", 0)), options)
            if not await self.publish(subject, json.dumps(msg, separators=(",", ":")).encode()):
                break
            sent += 1
        return sent


    async def _steady(self, subject: str, rate: float, make) -> None:
        """Publishes ``make(step)`` at `rate` per second for as long as the
        simulator runs. Waits for the link while it is down."""
        step = 0
        while True:
            if self.writer is not None:
                try:
                    await self.publish(subject, json.dumps(make(step), separators=(",", ":")).encode())
                except OSError:
                    pass
            step += 1
            await asyncio.sleep(1.0 / rate)

    async def demo_events(self, subject: str, rate: float, clock: Optional[str] = None) -> None:
        """HumanDetection events at `rate` per second: one person walking to
        and fro across the picture (stamped on `clock`, `ai_frames.stamp_now`)."""
        from . import ai_frames

        def person(step: int) -> dict:
            x = 0.05 + 0.6 * abs((step % 60) - 30) / 30.0
            return {"timestamp": ai_frames.stamp_now(clock), "outputFps": rate,
                    "function": {"funcName": "HumanDetection", "settingData": [],
                                 "funcResult": {"objects": [{"position": [
                                     {"x": x, "y": 0.3}, {"x": x + 0.15, "y": 0.3},
                                     {"x": x + 0.15, "y": 0.9}, {"x": x, "y": 0.9}]}]}}}
        await self._steady(subject, rate, person)

    async def demo_frames(self, subject: str, rate: float, kind: str, options: dict, cycle: int) -> None:
        """Live frames of an AI task of `kind` (`ai_frames.frame`) at `rate`
        per second, the schedule starting over every `cycle` steps (never
        when 0)."""
        from . import ai_frames
        await self._steady(subject, rate,
                           lambda step: ai_frames.frame(kind, step % cycle if cycle > 0 else step, options))


async def _demo_face_frames(ctx, client: "ServerClient", subject: str, rate: float, options: dict) -> None:
    """A face service's recognitions: their result picture (a test pattern of
    `picture` [width, height]) is answered by the AI command interface for
    every result id of the stream's prefix and, for a client on the server's
    own machine, lies in the state folder as the local result file."""
    from . import agent_rest, live
    width, height = (list(options.get("picture") or [640, 480]) + [480])[:2]
    picture = (await asyncio.to_thread(live.media_cache(ctx).jpegs, int(width), int(height), 1))[0]
    prefix = str(options.get("prefix", "demo-face-"))
    agent_rest.control_ai_faces(ctx, "POST", {"prefix": prefix, "base64": base64.b64encode(picture).decode()})
    folder = os.path.join(ctx.state_dir or ".", "ai_results")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, re.sub(r"[^A-Za-z0-9_-]", "_", prefix) + "result.jpg")
    with open(path, "wb") as f:
        f.write(picture)
    await client.demo_frames(subject, rate, "FaceRecognition", dict(options, prefix=prefix, resultPath=path), 0)


def start_clients(ctx) -> None:
    """Starts each NATS server's own client (call from the event loop), and
    the steady streams a server's "nats" options name in "demo_events"
    ([{"subject", "rate"}]: a walking person's HumanDetection events; with
    "kind" and "options" the live frames of that AI task (`ai_frames`), its
    schedule starting over every "cycle" steps; a "FaceRecognition" stream's
    result pictures are served as `_demo_face_frames` says; "clock" "video"
    stamps the walking person on the live frames' clock, as option "clock"
    does the other kinds)."""
    ctx.nats_clients = {}
    loop = asyncio.get_running_loop()
    for name, ns in getattr(ctx, "nats", {}).items():
        server = next(s for s in ctx.scenario.servers if s.name == name)
        c = ServerClient(server, ns)
        c.task = loop.create_task(c.run())
        c.demo_tasks = []
        for stream in server.raw.get("nats", {}).get("demo_events", []):
            subject = str(stream.get("subject", ""))
            rate = min(max(float(stream.get("rate", 1)), 0.1), 50.0)
            kind = str(stream.get("kind", ""))
            options = stream.get("options") if isinstance(stream.get("options"), dict) else {}
            if not re.fullmatch(r"[^\s]+", subject):
                continue
            if kind == "FaceRecognition":
                task = _demo_face_frames(ctx, c, subject, rate, options)
            elif kind:
                task = c.demo_frames(subject, rate, kind, options, max(0, int(stream.get("cycle", 0))))
            else:
                task = c.demo_events(subject, rate, stream.get("clock"))
            c.demo_tasks.append(loop.create_task(task))
        ctx.nats_clients[name] = c


def start(ctx, scenario) -> Dict[str, NatsServer]:
    """Starts one nats-server per server that asks for NATS."""
    ctx.nats = {}
    wanted = [s for s in scenario.servers if isinstance(s.raw.get("nats"), dict)]
    if not wanted:
        return ctx.nats
    if shutil.which("nats-server") is None:
        log.warning("nats-server is not installed: no NATS service")
        return ctx.nats
    for server in wanted:
        opts = server.raw["nats"]
        tls_files = None
        if opts.get("tls"):
            if not getattr(ctx, "ca_file", ""):
                log.warning("%s: NATS over TLS needs the simulator's certificates (no --no-tls)", server.name)
                continue
            d = os.path.dirname(ctx.ca_file)
            tls_files = (os.path.join(d, "server.pem"), os.path.join(d, "server.key"))
        ns = NatsServer(ctx.state_dir, server.name, bool(opts.get("websocket", False)), tls_files)
        ns.ca_file = getattr(ctx, "ca_file", "")
        ns.ws_path = str(opts.get("ws_path", "nats")).strip("/")
        if not ns.start():
            ns.stop()
            continue
        _services(server, ns, ns.ws_path)
        ctx.nats[server.name] = ns
    return ctx.nats


def stop(ctx) -> None:
    for c in getattr(ctx, "nats_clients", {}).values():
        if c.task is not None:
            c.task.cancel()
        for t in getattr(c, "demo_tasks", []):
            t.cancel()
    for ns in getattr(ctx, "nats", {}).values():
        ns.stop()


async def nats_config(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    if ctx.sessions.validate(request) is None:
        return Response.json({"ret_code": -1, "error_message": "session is not valid"}, 401)
    if request.query.get("act") != "get_security_token":
        return Response.json({"ret_code": -2, "error_message": "unknown act"})
    ns = getattr(ctx, "nats", {}).get(request.server.name)
    if ns is None:
        return Response.json({"ret_code": -3, "error_message": "nats not running"})
    return Response.json({"ret_code": 0, "orv-nats-token": ns.token})


async def _pipe(reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (OSError, ConnectionError, ssl.SSLError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def ws_relay(ctx, request, reader, writer) -> Optional[Response]:
    """NATS over WebSocket through the server's web port: the upgrade request
    goes to nats-server's WebSocket listener, then bytes flow both ways until
    one side closes."""
    ns = getattr(ctx, "nats", {}).get(request.server.name if request.server else "")
    if ns is None or not ns.websocket or not ns.ws_port:
        return Response(404, "no nats websocket here\n")
    if not request.is_websocket():
        return Response(426, "websocket upgrade required\n")
    try:
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", ns.ws_port)
    except OSError:
        return Response(503, "nats is not running\n")
    head = ["GET /%s HTTP/1.1" % ns.ws_path]
    for name, value in request.headers.items:
        if name.lower() == "host":
            value = "127.0.0.1:%d" % ns.ws_port
        head.append("%s: %s" % (name, value))
    up_writer.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1", "replace"))
    ctx.nats_relays = getattr(ctx, "nats_relays", 0) + 1
    await asyncio.gather(_pipe(reader, up_writer), _pipe(up_reader, writer))
    return None


def register(router, ctx, server) -> None:
    router.add(server.prefix + CONFIG_PATH, nats_config, ("GET",))
    ns = getattr(ctx, "nats", {}).get(server.name)
    if ns is not None and ns.websocket:
        router.add(server.prefix + "/" + ns.ws_path, ws_relay, ("GET",))


def control_list(ctx) -> dict:
    clients = getattr(ctx, "nats_clients", {})
    return {name: {"port": ns.port, "ws_port": ns.ws_port, "tls": bool(ns.tls_files),
                   "ws_relays": getattr(ctx, "nats_relays", 0),
                   "running": ns.proc is not None and ns.proc.poll() is None,
                   "served_lists": clients[name].requests if name in clients else 0,
                   "pings": clients[name].pings if name in clients else [],
                   "published": clients[name].published if name in clients else 0}
            for name, ns in getattr(ctx, "nats", {}).items()}


def control_rotate(ctx, body: dict) -> dict:
    ns = getattr(ctx, "nats", {}).get(str(body.get("server", "")))
    if ns is None:
        raise KeyError("no nats service on that server")
    ns.rotate()
    return {"rotated": True}


def _client(ctx, body: dict) -> "ServerClient":
    c = getattr(ctx, "nats_clients", {}).get(str(body.get("server", "")))
    if c is None:
        raise KeyError("no nats service on that server")
    return c


async def control_publish(ctx, body: dict) -> dict:
    c = _client(ctx, body)
    payload = body.get("payload", "")
    data = payload.encode() if isinstance(payload, str) else json.dumps(payload, separators=(",", ":")).encode()
    return {"published": await c.publish(str(body.get("subject", "")), data)}


async def control_stream(ctx, body: dict) -> dict:
    c = _client(ctx, body)
    rate = max(0.1, float(body.get("rate", 1)))
    count = max(0, min(int(body.get("count", 1)), 1000000))
    started = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    options = body.get("options") if isinstance(body.get("options"), dict) else {}
    sent = await c.stream(str(body.get("subject", "")), rate, count, str(body.get("kind", "HumanDetection")), options)
    return {"published": sent, "started_us": started,
            "ended_us": time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000}
