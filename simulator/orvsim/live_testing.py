"""Test helpers for the live streams: an in-process simulator on loopback
and a blocking client that reads the live stream response piece by piece.

`LiveHarness` runs the simulator's own HTTP server, session store, faults and
live module on an event loop in a background thread; tests talk to it over
real sockets like the media engine does.
"""

from __future__ import annotations

import asyncio
import base64
import os
import socket
import struct
import tempfile
import threading
from typing import Optional

from . import live, media, scenario as scenario_mod
from .context import Context
from .http import HttpServer, Router

DEFAULT_SCENARIO = {
    "name": "live-test",
    "live": {"speed": 0},
    "servers": [{
        "name": "nvr1", "type": 0, "prefix": "/orvpro",
        "users": [{"name": "admin", "password": "secret"},
                  {"name": "viewer", "password": "look", "rights": {"live": [1], "audio": False}}],
        "cameras": [
            {"channel": 1, "name": "H264", "guid": "0a1b2c3d-0000-4000-8000-00000000ab12",
             "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 180, "fps": 25,
                          "gop": 10, "seconds": 2}],
             "audio": "aac"},
            {"channel": 2, "name": "H265",
             "streams": [{"index": 0, "codec": "h265", "width": 320, "height": 180, "fps": 25,
                          "gop": 10, "seconds": 2}],
             "audio": "g711a"},
            {"channel": 3, "name": "Fisheye", "fisheye": True, "fisheye_lens": 7,
             "fisheye_mount": 3, "panorama": 360,
             "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 180, "fps": 25,
                          "gop": 10, "seconds": 2}],
             "audio": "g711u"},
        ],
    }],
}


def cache_dir_for_tests() -> str:
    return os.environ.get("ORVSIM_CACHE") or os.path.join(tempfile.gettempdir(), "orvsim-media-cache")


class LiveHarness:
    def __init__(self, doc: Optional[dict] = None, daemon_port: Optional[int] = None,
                 unix_path: str = ""):
        self.doc = doc or DEFAULT_SCENARIO
        self.daemon_port = daemon_port
        self.unix_path = unix_path
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.ports: dict[str, int] = {}
        self.daemon: Optional[live.LocalDaemon] = None
        self._servers: list[HttpServer] = []
        self._state = tempfile.TemporaryDirectory(prefix="orvsim-live-")

    def __enter__(self):
        os.environ.setdefault("ORVSIM_CACHE", cache_dir_for_tests())
        self.thread.start()
        self.call(self._start())
        return self

    def __exit__(self, *exc):
        self.stop()

    def call(self, coro, timeout: float = 60):
        return asyncio.run_coroutine_threadsafe(coro, self.loop).result(timeout)

    async def _start(self):
        self.ctx = Context(scenario_mod.parse(self.doc), self._state.name)
        for srv in self.ctx.scenario.servers:
            router = Router()
            live.register(router, self.ctx, srv)
            http = HttpServer(self.ctx, router, srv)
            self.ports[srv.name] = await http.start("127.0.0.1", 0)
            self._servers.append(http)
        if self.daemon_port is not None or self.unix_path:
            self.daemon = await live.start_daemon(self.ctx, port=self.daemon_port,
                                                  unix_path=self.unix_path)

    def stop(self):
        if not self.thread.is_alive():
            return

        async def close():
            for s in self._servers:
                await s.close()
            if self.daemon:
                await self.daemon.close()
        try:
            self.call(close(), 10)
        finally:
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.thread.join(10)
            self._state.cleanup()

    def login(self, server: str = "nvr1", user: str = "admin") -> str:
        async def make():
            return self.ctx.sessions.create(user, server).credential
        return self.call(make())

    def fault(self, **rule) -> dict:
        return self.ctx.faults.add(rule)

    def warm(self, spec):
        """Makes a clip before a timed read, so ffmpeg time does not count."""
        cache = live.media_cache(self.ctx)
        return cache.video(spec) if isinstance(spec, media.VideoSpec) else cache.audio(spec)


def get_request(target: str, host: str, auth: Optional[str] = None) -> bytes:
    """The request text the media engine writes."""
    text = (f"GET {target} HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\n"
            f"Pragma: no-cache\r\nHost: {host}\r\n")
    if auth is not None:
        text += "Authorization: Basic " + base64.b64encode(auth.encode()).decode() + "\r\n"
    return (text + "\r\n").encode()


class StreamClient:
    """Blocking reader of one live stream response."""

    def __init__(self, port: int = 0, request: bytes = b"", unix_path: str = "",
                 timeout: float = 20.0):
        if unix_path:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(timeout)
            self.sock.connect(unix_path)
        else:
            self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buf = bytearray()
        self.sock.sendall(request)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _fill(self) -> bool:
        chunk = self.sock.recv(65536)
        if not chunk:
            return False
        self.buf += chunk
        return True

    def read_until(self, sep: bytes) -> bytes:
        while True:
            i = self.buf.find(sep)
            if i >= 0:
                out = bytes(self.buf[:i + len(sep)])
                del self.buf[:i + len(sep)]
                return out
            if not self._fill():
                raise EOFError(f"connection closed before {sep!r}; have {bytes(self.buf)!r}")

    def read_exact(self, n: int) -> bytes:
        while len(self.buf) < n:
            if not self._fill():
                raise EOFError(f"connection closed after {len(self.buf)} of {n} bytes")
        out = bytes(self.buf[:n])
        del self.buf[:n]
        return out

    def read_head(self) -> tuple[int, list[str]]:
        """Status code and header lines, up to and including the empty line."""
        status = self.read_until(b"\r\n").decode("latin-1")
        parts = status.split(" ", 2)
        if len(parts) < 2 or not parts[0].startswith("HTTP/"):
            raise ValueError(f"bad status line {status!r}")
        headers = []
        while True:
            line = self.read_until(b"\r\n")
            if line == b"\r\n":
                return int(parts[1]), headers
            headers.append(line.decode("latin-1").rstrip("\r\n"))

    def read_return_code(self) -> int:
        return int(self.read_until(b"\n").strip())

    def read_frame(self) -> tuple[dict, bytes]:
        header = media.unpack_frame_header(self.read_exact(56))
        return header, self.read_exact(header["payload_size"])

    def read_rest(self) -> bytes:
        while self._fill():
            pass
        out = bytes(self.buf)
        self.buf.clear()
        return out


def audio_description(payload: bytes) -> tuple[int, int, int]:
    return struct.unpack("<IHH", payload[:8])
