"""RFC 6455 WebSocket server side on top of the HTTP server's streams.

HTTP and the notification socket share one port: a handler that sees an
upgrade request calls `accept()`, which writes the 101 answer (echoing the
subprotocol the client offered when the server speaks it) and returns a
`WebSocket` over the same reader and writer.
"""

from __future__ import annotations

import asyncio
import base64
import hashlib
import os
import struct
from typing import Optional, Tuple

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
MAX_MESSAGE = 16 * 1024 * 1024

OP_CONT, OP_TEXT, OP_BINARY, OP_CLOSE, OP_PING, OP_PONG = 0, 1, 2, 8, 9, 10


class WebSocketClosed(Exception):
    def __init__(self, code: int = 1006, reason: str = ""):
        super().__init__(f"closed {code} {reason}")
        self.code = code
        self.reason = reason


def accept_key(key: str) -> str:
    return base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()


def handshake_response(request, protocols=("notify-protocol",)) -> Tuple[Optional[bytes], Optional[str]]:
    """The 101 answer for a valid upgrade, or (None, reason)."""
    key = request.headers.get("Sec-WebSocket-Key")
    if request.method != "GET" or not key:
        return None, "not a websocket upgrade"
    try:
        if len(base64.b64decode(key, validate=True)) != 16:
            return None, "bad Sec-WebSocket-Key"
    except ValueError:
        return None, "bad Sec-WebSocket-Key"
    if request.headers.get("Sec-WebSocket-Version", "13").strip() != "13":
        return None, "unsupported websocket version"
    offered = [p.strip() for h in request.headers.get_all("Sec-WebSocket-Protocol") for p in h.split(",")]
    chosen = next((p for p in offered if p in protocols), None)
    lines = ["HTTP/1.1 101 Switching Protocols", "Upgrade: websocket", "Connection: Upgrade",
             f"Sec-WebSocket-Accept: {accept_key(key)}"]
    if chosen:
        lines.append(f"Sec-WebSocket-Protocol: {chosen}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode(), chosen


class WebSocket:
    def __init__(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter,
                 subprotocol: Optional[str] = None):
        self.reader = reader
        self.writer = writer
        self.subprotocol = subprotocol
        self.closed = False
        self._send_lock = asyncio.Lock()

    async def _frame(self, opcode: int, payload: bytes) -> None:
        head = bytearray([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head.append(n)
        elif n < 65536:
            head.append(126)
            head += struct.pack("!H", n)
        else:
            head.append(127)
            head += struct.pack("!Q", n)
        async with self._send_lock:
            self.writer.write(bytes(head) + payload)
            await self.writer.drain()

    async def send_text(self, text: str) -> None:
        if self.closed:
            raise WebSocketClosed(1006, "socket closed")
        await self._frame(OP_TEXT, text.encode("utf-8"))

    async def close(self, code: int = 1000, reason: str = "") -> None:
        if not self.closed:
            self.closed = True
            try:
                await self._frame(OP_CLOSE, struct.pack("!H", code) + reason.encode()[:120])
            except (ConnectionError, RuntimeError):
                pass
        try:
            self.writer.close()
        except Exception:
            pass

    def abort(self) -> None:
        """Drops the TCP connection without a close frame (fault injection)."""
        self.closed = True
        try:
            t = self.writer.transport
            t.abort() if hasattr(t, "abort") else self.writer.close()
        except Exception:
            pass

    async def _read_frame(self) -> Tuple[bool, int, bytes]:
        b1, b2 = await self.reader.readexactly(2)
        fin, opcode = bool(b1 & 0x80), b1 & 0x0F
        masked, n = bool(b2 & 0x80), b2 & 0x7F
        if n == 126:
            n = struct.unpack("!H", await self.reader.readexactly(2))[0]
        elif n == 127:
            n = struct.unpack("!Q", await self.reader.readexactly(8))[0]
        if n > MAX_MESSAGE:
            raise WebSocketClosed(1009, "message too big")
        if not masked:
            # Clients must mask; an unmasked frame is a protocol error.
            raise WebSocketClosed(1002, "unmasked client frame")
        mask = await self.reader.readexactly(4)
        data = bytearray(await self.reader.readexactly(n))
        for i in range(n):
            data[i] ^= mask[i & 3]
        return fin, opcode, bytes(data)

    async def recv(self) -> str:
        """Next text (or binary, decoded) message. Raises WebSocketClosed."""
        parts = []
        first_op = None
        while True:
            try:
                fin, op, data = await self._read_frame()
            except (asyncio.IncompleteReadError, ConnectionError):
                self.closed = True
                raise WebSocketClosed(1006, "connection lost")
            except WebSocketClosed as e:
                await self.close(e.code, e.reason)
                raise
            if op == OP_PING:
                await self._frame(OP_PONG, data)
                continue
            if op == OP_PONG:
                continue
            if op == OP_CLOSE:
                code = struct.unpack("!H", data[:2])[0] if len(data) >= 2 else 1005
                if not self.closed:
                    self.closed = True
                    try:
                        await self._frame(OP_CLOSE, data[:2])
                    except (ConnectionError, RuntimeError):
                        pass
                raise WebSocketClosed(code, data[2:].decode("utf-8", "replace"))
            if op in (OP_TEXT, OP_BINARY):
                first_op = op
                parts = [data]
            elif op == OP_CONT and first_op is not None:
                parts.append(data)
            else:
                await self.close(1002, "unexpected frame")
                raise WebSocketClosed(1002, "unexpected frame")
            if sum(len(p) for p in parts) > MAX_MESSAGE:
                await self.close(1009, "message too big")
                raise WebSocketClosed(1009, "message too big")
            if fin:
                return b"".join(parts).decode("utf-8", "replace")


async def accept(request, reader, writer, protocols=("notify-protocol",)) -> Optional[WebSocket]:
    answer, chosen = handshake_response(request, protocols)
    if answer is None:
        writer.write(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        await writer.drain()
        return None
    writer.write(answer)
    await writer.drain()
    return WebSocket(reader, writer, chosen)


# A tiny client, used by the simulator's own tests.
class ClientWebSocket(WebSocket):
    async def _frame(self, opcode: int, payload: bytes) -> None:
        mask = os.urandom(4)
        head = bytearray([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head.append(0x80 | n)
        elif n < 65536:
            head.append(0x80 | 126)
            head += struct.pack("!H", n)
        else:
            head.append(0x80 | 127)
            head += struct.pack("!Q", n)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(payload))
        async with self._send_lock:
            self.writer.write(bytes(head) + mask + masked)
            await self.writer.drain()

    async def _read_frame(self):
        b1, b2 = await self.reader.readexactly(2)
        n = b2 & 0x7F
        if n == 126:
            n = struct.unpack("!H", await self.reader.readexactly(2))[0]
        elif n == 127:
            n = struct.unpack("!Q", await self.reader.readexactly(8))[0]
        return bool(b1 & 0x80), b1 & 0x0F, await self.reader.readexactly(n)


async def connect(host: str, port: int, path: str, protocol: Optional[str] = "notify-protocol",
                  ssl_context=None, server_hostname=None) -> ClientWebSocket:
    reader, writer = await asyncio.open_connection(host, port, ssl=ssl_context,
                                                   server_hostname=server_hostname if ssl_context else None)
    key = base64.b64encode(os.urandom(16)).decode()
    lines = [f"GET {path} HTTP/1.1", f"Host: {host}:{port}", "Upgrade: websocket",
             "Connection: Upgrade", f"Sec-WebSocket-Key: {key}", "Sec-WebSocket-Version: 13"]
    if protocol:
        lines.append(f"Sec-WebSocket-Protocol: {protocol}")
    writer.write(("\r\n".join(lines) + "\r\n\r\n").encode())
    await writer.drain()
    head = await reader.readuntil(b"\r\n\r\n")
    status = head.split(b"\r\n", 1)[0]
    if b" 101 " not in status + b" ":
        writer.close()
        raise ConnectionError(f"upgrade refused: {status.decode(errors='replace')}")
    if accept_key(key).encode() not in head:
        writer.close()
        raise ConnectionError("bad Sec-WebSocket-Accept")
    chosen = None
    for line in head.decode("latin-1").split("\r\n"):
        if line.lower().startswith("sec-websocket-protocol:"):
            chosen = line.split(":", 1)[1].strip()
    return ClientWebSocket(reader, writer, chosen)
