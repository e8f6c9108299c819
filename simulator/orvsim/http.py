"""Small asyncio HTTP/1.0-1.1 server shared by every endpoint of the simulator.

How other modules plug in
-------------------------
Each simulated server (one entry of the scenario's "servers") listens on its
own HTTP and HTTPS port; both ports share one `Router`. Modules register
handlers on that router when the server is built:

    def register(router, ctx, server):           # e.g. in orvsim/live.py
        router.add_prefix(server.prefix + "/streaming/getstream.cgi", handler)

`register` is called with the router, the shared `Context` (orvsim.context:
scenario, session store, fault switches, request log, notice hub) and the
`scenario.Server` the listener belongs to.

A handler is ``async def handler(ctx, request, reader, writer)``:

* return a `Response`: the server writes it and keeps the connection for the
  next request when the client allows it (HTTP/1.1 without "Connection:
  close");
* return ``None``: the handler has written whatever it wanted through
  ``writer`` (raw bytes, a long-lived stream, a WebSocket) and is done with
  the connection; the server closes it.

`Request` carries: ``method``, ``target`` (raw request target as sent),
``path`` (target up to "?", not decoded), ``query`` (dict of percent-decoded
values; "+" is NOT a space because Base64 passwords arrive unencoded from some
clients), ``query_items`` (every pair in order), ``headers``
(case-insensitive), ``body`` (bytes, exactly as received, a trailing NUL
included), ``version``, ``peer``, ``tls``, ``server`` (the scenario server).
Helpers: ``text()``, ``json()`` (tolerates a trailing NUL), ``form()`` (an
x-www-form-urlencoded body, where "+" IS a blank).

Bodies: Content-Length and chunked bodies are read exactly (a handler with the
attribute ``streams_body = True`` gets the request without its body and reads
it from ``reader`` itself). A POST/PUT/PATCH
that has neither is read until the client half-closes or stays silent for a
short while, because some clients send a form without a length. Every parsed
request is appended to ``ctx.requests`` before its handler runs, so tests can
assert on the exact bytes a client sent.
"""

from __future__ import annotations

import asyncio
import json
import logging
import socket
import ssl
import time
from email.utils import formatdate
from typing import Awaitable, Callable, Dict, List, Optional, Tuple
from urllib.parse import unquote_to_bytes

log = logging.getLogger("orvsim.http")

MAX_HEAD = 64 * 1024
MAX_BODY = 64 * 1024 * 1024
# How long a body without a length may pause before it counts as complete.
UNSIZED_BODY_IDLE = 0.3
UNSIZED_BODY_TOTAL = 5.0
KEEPALIVE_IDLE = 30.0

REASONS = {
    100: "Continue", 101: "Switching Protocols", 200: "OK", 204: "No Content",
    301: "Moved Permanently", 302: "Found", 307: "Temporary Redirect",
    308: "Permanent Redirect", 400: "Bad Request", 401: "Unauthorized",
    403: "Forbidden", 404: "Not Found", 405: "Method Not Allowed",
    408: "Request Timeout", 411: "Length Required", 413: "Payload Too Large",
    431: "Request Header Fields Too Large", 500: "Internal Server Error",
    426: "Upgrade Required", 503: "Service Unavailable",
}


class HttpError(Exception):
    def __init__(self, status: int, message: str = ""):
        super().__init__(message or REASONS.get(status, "Error"))
        self.status = status


def percent_decode(text: str) -> str:
    """Standard percent-decoding; '+' stays '+'. Invalid UTF-8 is kept as
    surrogate escapes so that nothing is silently lost."""
    return unquote_to_bytes(text).decode("utf-8", "surrogateescape")


def parse_query(text: str) -> List[Tuple[str, str]]:
    items: List[Tuple[str, str]] = []
    if not text:
        return items
    for part in text.split("&"):
        if not part:
            continue
        key, sep, value = part.partition("=")
        items.append((percent_decode(key), percent_decode(value)))
    return items


class Headers:
    """Case-insensitive header map that keeps the order and the original
    spelling of every line."""

    def __init__(self, items: Optional[List[Tuple[str, str]]] = None):
        self.items: List[Tuple[str, str]] = list(items or [])

    def get(self, name: str, default: Optional[str] = None) -> Optional[str]:
        low = name.lower()
        for k, v in self.items:
            if k.lower() == low:
                return v
        return default

    def get_all(self, name: str) -> List[str]:
        low = name.lower()
        return [v for k, v in self.items if k.lower() == low]

    def __contains__(self, name: str) -> bool:
        return self.get(name) is not None

    def __getitem__(self, name: str) -> str:
        v = self.get(name)
        if v is None:
            raise KeyError(name)
        return v

    def add(self, name: str, value: str) -> None:
        self.items.append((name, value))

    def to_dict(self) -> Dict[str, str]:
        return {k: v for k, v in self.items}


class Request:
    def __init__(self, method: str, target: str, version: str, headers: Headers,
                 body: bytes = b"", peer=None, tls: bool = False, server=None,
                 local_port: int = 0):
        self.method = method
        self.target = target
        self.version = version
        self.headers = headers
        self.body = body
        self.peer = peer
        self.tls = tls
        self.server = server
        self.local_port = local_port
        self.path, _, self.raw_query = target.partition("?")
        self.query_items = parse_query(self.raw_query)
        self.query: Dict[str, str] = {}
        for k, v in self.query_items:
            # The first occurrence wins, as in the servers we imitate.
            self.query.setdefault(k, v)
        self.received_at = time.time()

    def text(self) -> str:
        return self.body.rstrip(b"\0").decode("utf-8", "replace")

    def json(self):
        """Body as JSON; a trailing NUL (sent by some PUT requests) is ignored.
        Raises HttpError(400) for a body that is not JSON."""
        try:
            return json.loads(self.text() or "null")
        except ValueError as e:
            raise HttpError(400, f"body is not JSON: {e}")

    def form(self) -> Dict[str, str]:
        """Fields of an x-www-form-urlencoded body: there a '+' is a blank."""
        out: Dict[str, str] = {}
        for k, v in parse_query(self.body.rstrip(b"\0").decode("latin-1").replace("+", " ")):
            out.setdefault(k, v)
        return out

    def params(self) -> Dict[str, str]:
        """Form fields of the body merged over the query (body wins): the
        login endpoints accept the same text either way."""
        merged = dict(self.query)
        ctype = (self.headers.get("Content-Type") or "").lower()
        if self.body and ("json" not in ctype):
            merged.update(self.form())
        return merged

    @property
    def keep_alive(self) -> bool:
        conn = (self.headers.get("Connection") or "").lower()
        if self.version == "HTTP/1.0":
            return conn == "keep-alive"
        return conn != "close"

    def is_websocket(self) -> bool:
        return ("websocket" in (self.headers.get("Upgrade") or "").lower()
                and "upgrade" in (self.headers.get("Connection") or "").lower())

    def log_record(self) -> dict:
        return {
            "time": self.received_at,
            "method": self.method,
            "target": self.target,
            "path": self.path,
            "query": self.query,
            "version": self.version,
            "headers": self.headers.items,
            "body": self.body.decode("latin-1"),
            "tls": self.tls,
            "port": self.local_port,
            "server": getattr(self.server, "name", None),
            "peer": list(self.peer) if self.peer else None,
            "via": getattr(self, "via", None),
            "alpn": getattr(self, "alpn", None),
        }


class Response:
    def __init__(self, status: int = 200, body=b"", content_type: str = "text/plain",
                 headers: Optional[List[Tuple[str, str]]] = None, close: bool = False,
                 delay: float = 0.0):
        self.status = status
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.body: bytes = body
        self.content_type = content_type
        self.headers = list(headers or [])
        self.close = close
        self.delay = delay
        self.unsized = False  # no Content-Length: the body ends with the connection

    @classmethod
    def json(cls, obj, status: int = 200, **kw) -> "Response":
        return cls(status, json.dumps(obj), "application/json", **kw)

    @classmethod
    def xml(cls, text: str, status: int = 200, **kw) -> "Response":
        return cls(status, text, "text/xml", **kw)

    def encode(self, version: str = "HTTP/1.1", head_only: bool = False) -> bytes:
        reason = REASONS.get(self.status, "Status")
        lines = [f"{version} {self.status} {reason}",
                 f"Date: {formatdate(usegmt=True)}",
                 "Server: orvsim"]
        names = {k.lower() for k, _ in self.headers}
        if self.content_type and "content-type" not in names:
            lines.append(f"Content-Type: {self.content_type}")
        if "content-length" not in names and not self.unsized:
            lines.append(f"Content-Length: {len(self.body)}")
        if self.close:
            lines.append("Connection: close")
        for k, v in self.headers:
            lines.append(f"{k}: {v}")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        return head if head_only else head + self.body


Handler = Callable[..., Awaitable[Optional[Response]]]


class Router:
    """Exact paths first, then the longest matching prefix."""

    def __init__(self):
        self.exact: Dict[str, Tuple[Optional[set], Handler]] = {}
        self.prefixes: List[Tuple[str, Optional[set], Handler]] = []
        self.fallback: Optional[Handler] = None

    def add(self, path: str, handler: Handler, methods=None) -> None:
        self.exact[path] = (set(methods) if methods else None, handler)

    def add_prefix(self, prefix: str, handler: Handler, methods=None) -> None:
        self.prefixes.append((prefix, set(methods) if methods else None, handler))
        self.prefixes.sort(key=lambda p: len(p[0]), reverse=True)

    def resolve(self, method: str, path: str) -> Optional[Handler]:
        hit = self.exact.get(path)
        if hit is None:
            for prefix, methods, handler in self.prefixes:
                if path.startswith(prefix):
                    hit = (methods, handler)
                    break
        if hit is None:
            return self.fallback
        methods, handler = hit
        if methods is not None and method not in methods:
            async def not_allowed(ctx, request, reader, writer):
                return Response(405, "method not allowed\n")
            return not_allowed
        return handler


async def read_head(reader: asyncio.StreamReader, first_timeout: Optional[float]) -> Optional[bytes]:
    """Reads up to the blank line. None when the peer closed before sending
    anything."""
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), first_timeout)
    except asyncio.IncompleteReadError as e:
        if not e.partial.strip():
            return None
        # Tolerate a bare-LF client that closes after its head.
        head = e.partial
    except asyncio.LimitOverrunError:
        raise HttpError(431)
    if len(head) > MAX_HEAD:
        raise HttpError(431)
    return head


def parse_head(head: bytes) -> Tuple[str, str, str, Headers]:
    text = head.decode("latin-1")
    lines = text.replace("\r\n", "\n").split("\n")
    while lines and not lines[0]:
        lines.pop(0)
    if not lines:
        raise HttpError(400, "empty request")
    parts = lines[0].split(" ")
    if len(parts) == 2:
        parts.append("HTTP/0.9")
    if len(parts) != 3 or not parts[2].startswith("HTTP/"):
        raise HttpError(400, "bad request line")
    method, target, version = parts
    headers = Headers()
    for line in lines[1:]:
        if not line:
            continue
        name, sep, value = line.partition(":")
        if not sep:
            raise HttpError(400, "bad header line")
        headers.add(name.strip(), value.strip())
    return method, target, version, headers


async def read_body(method: str, headers: Headers, reader: asyncio.StreamReader,
                    writer: asyncio.StreamWriter) -> bytes:
    te = (headers.get("Transfer-Encoding") or "").lower()
    length = headers.get("Content-Length")
    if (headers.get("Expect") or "").lower() == "100-continue":
        writer.write(b"HTTP/1.1 100 Continue\r\n\r\n")
        await writer.drain()
    if "chunked" in te:
        chunks = []
        total = 0
        while True:
            line = await reader.readline()
            try:
                size = int(line.split(b";")[0].strip() or b"0", 16)
            except ValueError:
                raise HttpError(400, "bad chunk size")
            if size < 0:
                raise HttpError(400, "bad chunk size")
            if size == 0:
                # trailers up to the blank line
                while (await reader.readline()).strip():
                    pass
                return b"".join(chunks)
            total += size
            if total > MAX_BODY:
                raise HttpError(413)
            chunks.append(await reader.readexactly(size))
            await reader.readline()
    if length is not None:
        try:
            n = int(length)
        except ValueError:
            raise HttpError(400, "bad Content-Length")
        if n < 0:
            raise HttpError(400, "bad Content-Length")
        if n > MAX_BODY:
            raise HttpError(413)
        return await reader.readexactly(n)
    if method in ("POST", "PUT", "PATCH"):
        return await read_unsized(reader)
    return b""


async def read_unsized(reader: asyncio.StreamReader) -> bytes:
    data = bytearray()
    deadline = time.monotonic() + UNSIZED_BODY_TOTAL
    while len(data) <= MAX_BODY:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        try:
            chunk = await asyncio.wait_for(reader.read(65536), min(UNSIZED_BODY_IDLE, left))
        except asyncio.TimeoutError:
            break
        if not chunk:
            break
        data += chunk
    if len(data) > MAX_BODY:
        raise HttpError(413)
    return bytes(data)


def _hold_port(family, address) -> Optional[socket.socket]:
    """A socket bound to `address` and not listening (connections to it are
    refused), or None when the number is taken already."""
    sock = socket.socket(family, socket.SOCK_STREAM)
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(address[:2])
    except OSError:
        sock.close()
        return None
    return sock


class HttpServer:
    """One listening socket (plain or TLS) that feeds a Router."""

    def __init__(self, ctx, router: Router, server=None, ssl_context: Optional[ssl.SSLContext] = None):
        self.ctx = ctx
        self.router = router
        self.server_cfg = server
        self.ssl_context = ssl_context
        self.aserver: Optional[asyncio.base_events.Server] = None
        self.port = 0
        self.connections: set = set()
        # Set while closed: a connection the listener accepted before it
        # closed but whose TLS handshake ends after is not served either.
        self.closed = False
        # While closed to open again on the same number: the port, bound and
        # not listening, so a connection is refused and the kernel hands the
        # number to no other program (tests beside) as a free port meanwhile.
        self.held: Optional[socket.socket] = None

    async def start(self, host: str, port: int) -> int:
        self.closed = False
        held, self.held = self.held, None
        if held is not None and held.getsockname()[1] == port:
            self.aserver = await asyncio.start_server(
                self._serve, sock=held, ssl=self.ssl_context, limit=MAX_HEAD * 2)
        else:
            if held is not None:
                held.close()
            self.aserver = await asyncio.start_server(
                self._serve, host, port, ssl=self.ssl_context, limit=MAX_HEAD * 2)
        self.port = self.aserver.sockets[0].getsockname()[1]
        return self.port

    async def close(self, hold_port: bool = False) -> None:
        self.closed = True
        listening = self.aserver.sockets if self.aserver else ()
        family, address = (listening[0].family, listening[0].getsockname()) if listening else (None, None)
        if self.aserver:
            self.aserver.close()
        if hold_port and family is not None and self.held is None:
            self.held = _hold_port(family, address)
        for w in list(self.connections):
            try:
                w.close()
            except Exception:
                pass
        if self.aserver:
            try:
                await asyncio.wait_for(self.aserver.wait_closed(), 2)
            except (asyncio.TimeoutError, Exception):
                pass

    async def _serve(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        if self.closed:
            writer.close()
            return
        self.connections.add(writer)
        peer = writer.get_extra_info("peername")
        # The protocol the client chose by ALPN (None without ALPN): logged
        # with each request, so tests see what a client picks when h2 is
        # offered (control /tls). This server speaks HTTP/1 only.
        ssl_object = writer.get_extra_info("ssl_object")
        alpn = ssl_object.selected_alpn_protocol() if ssl_object is not None else None
        keep = True
        first = True
        try:
            while keep:
                try:
                    head = await read_head(reader, None if first else KEEPALIVE_IDLE)
                except asyncio.TimeoutError:
                    break
                if head is None or self.closed:
                    break
                first = False
                method, target, version, headers = parse_head(head)
                handler = self.router.resolve(method, target.partition("?")[0])
                # A handler marked `streams_body` reads the body itself
                # (long uploads that end only when the client stops).
                streams = getattr(handler, "streams_body", False)
                body = b"" if streams else await read_body(method, headers, reader, writer)
                request = Request(method, target, version, headers, body, peer,
                                  self.ssl_context is not None, self.server_cfg, self.port)
                request.alpn = alpn
                self.ctx.record_request(request)
                if handler is None:
                    response = Response(404, "not found\n")
                else:
                    response = await self._run(handler, request, reader, writer)
                if response is None:
                    break
                padding = getattr(request, "padding", None)
                if padding:
                    size = int(padding.get("size", 9 * 1024 * 1024))
                    response.body += b" " * max(0, size - len(response.body))
                    if padding.get("unsized"):
                        response.unsized = True
                        response.close = True
                if response.delay:
                    await asyncio.sleep(response.delay)
                keep = request.keep_alive and not response.close
                out_version = "HTTP/1.1" if version == "HTTP/1.1" else "HTTP/1.0"
                if not keep and not response.close:
                    response.close = True
                writer.write(response.encode(out_version, head_only=(method == "HEAD")))
                await writer.drain()
        except HttpError as e:
            try:
                writer.write(Response(e.status, str(e) + "\n", close=True).encode())
                await writer.drain()
            except Exception:
                pass
        except (ConnectionError, asyncio.IncompleteReadError, ssl.SSLError, OSError):
            pass
        except asyncio.CancelledError:
            # Shutdown cancels connections still being served; the stream
            # layer reports a cancelled connection task as an error, so the
            # task ends normally once its socket is closed below.
            pass
        except Exception:
            log.exception("connection from %s failed", peer)
        finally:
            self.connections.discard(writer)
            try:
                writer.close()
            except Exception:
                pass

    async def _run(self, handler, request, reader, writer) -> Optional[Response]:
        try:
            return await handler(self.ctx, request, reader, writer)
        except HttpError as e:
            return Response(e.status, str(e) + "\n")
        except (ConnectionError, asyncio.IncompleteReadError, ssl.SSLError):
            return None
        except asyncio.CancelledError:
            raise
        except Exception:
            log.exception("handler for %s failed", request.path)
            return Response(500, "internal error\n", close=True)
