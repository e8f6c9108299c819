"""Loopback peer of the media transcoding service, for the engine's tests.

Two TCP listeners:

* control port: one framed JSON request and one framed JSON reply per
  connection (4-byte little-endian length, then the JSON text). Commands
  "create" (-> {"ret_val": 0, "sess_id": "sN"}), "close", "touch" and
  "mts_cmd" (an option object {"cmd": "set", "opt": ..., "val": {...}}).
* frame port: the client sends a 4-byte id length and the session id, the
  peer answers a 4-byte code (0 accepts a known session, -1 refuses any
  other); then for every source frame (56-byte header + payload) one reply:
  a 4-byte frame code, and for code 0 a 56-byte header and payload.

Replies to frames: with an encoder size set ("venc" width and height above
zero) the peer answers each frame with the next access unit of an H.264
clip the ffmpeg program encoded at that size (fourcc "Q264", key frames
where the clip has them, a group of 10 frames unless the encoder's
parameters say "g=N"); otherwise it echoes the frame back unchanged. The
clip is made when the encoder option arrives (its answer does not wait for
it), so a first run of ffmpeg does not hold up the first frame's answer.

Every command and frame is added to the simulator's request log (path
"mts/create", "mts/close", "mts/touch", "mts/option/<opt>", "mts/stream",
"mts/frame"), so tests read them with GET /requests?prefix=mts/. Faults are
the simulator's request faults (POST /faults) matched on those paths:

  control: "refuse" (ret_val ``code``, default -1), "empty_id", "raw" (reply
  text ``body`` as given), "short" (announce more bytes than sent, close),
  "oversized_length" (announce ``length`` bytes, default 64 MiB,
  then hold), "stall" (accept, answer nothing for ``delay`` s, default 30), "close"
  (close without an answer).
  mts/stream: "refuse" (session code ``code``, default -1), "stall".
  mts/frame: "stall" (no reply), "delay" (the reply after ``delay`` s,
  default 1; with ``width`` and ``height`` that reply is the first key
  picture of a clip of that size, so a test can tell where it is shown),
  "code" (frame code ``code`` without data,
  default 0xD100000A), "oversized_length" (code 0 and a header announcing
  ``length`` bytes, then hold the connection), "close".

Standalone: python3 -m orvsim.transcode [--control-port 0] [--stream-port 0]
prints "TRANSCODE READY {"control":C,"stream":S}" and runs until SIGTERM.
"""

from __future__ import annotations

import argparse
import asyncio
import json
import logging
import signal
import struct
import sys
import time
from typing import Dict, Optional

from . import media

log = logging.getLogger("orvsim.transcode")

MAX_REQUEST = 1024 * 1024
MAX_FRAME = 32 * 1024 * 1024
NOT_SUPPORTED = 0xD100000A


class _Probe:
    """Stands for an HTTP request when the fault switches are asked."""

    def __init__(self, path: str):
        self.path = path
        self.method = "MTS"
        self.server = None


class _Session:
    def __init__(self, sid: str):
        self.sid = sid
        self.options: Dict[str, dict] = {}
        self.touches = 0
        self.frames_in = 0
        self.clip_pos = 0

    def encoder_gop(self) -> int:
        """The group length the encoder's parameters ask for ("g=N" among
        ':'-, ','- or space-separated options), else 10."""
        params = str((self.options.get("venc") or {}).get("params") or "")
        for item in params.replace(",", ":").replace(" ", ":").split(":"):
            key, _, value = item.partition("=")
            if key.strip() == "g" and value.strip().isdigit() and int(value) > 0:
                return int(value)
        return 10

    def encoder_size(self):
        venc = self.options.get("venc") or {}
        w, h = int(venc.get("width") or 0), int(venc.get("height") or 0)
        return (w, h) if w > 0 and h > 0 else None


class TranscodePeer:
    def __init__(self, ctx=None, cache: Optional[media.MediaCache] = None):
        self.ctx = ctx
        self.cache = cache
        self.sessions: Dict[str, _Session] = {}
        self._next = 1
        self._servers = []
        self._tasks = set()
        self._clips: Dict[media.VideoSpec, asyncio.Future] = {}
        self.control_port = 0
        self.stream_port = 0

    # ------------------------------------------------------------ helpers

    def _fault(self, path: str):
        if self.ctx is None:
            return None
        return self.ctx.faults.take_request(_Probe(path))

    def _record(self, path: str, body: str, writer, headers=()):
        if self.ctx is None:
            return
        peer = writer.get_extra_info("peername")
        sock = writer.get_extra_info("sockname")
        self.ctx.requests.append({
            "time": time.time(), "method": "MTS", "target": path, "path": path, "query": {},
            "version": "", "headers": [list(h) for h in headers], "body": body, "tls": False,
            "port": sock[1] if sock else 0, "server": None, "peer": list(peer[:2]) if peer else None,
        })

    async def start(self, bind: str = "127.0.0.1", control_port: int = 0, stream_port: int = 0):
        ctl = await asyncio.start_server(self._control, bind, control_port)
        frm = await asyncio.start_server(self._stream, bind, stream_port)
        self._servers = [ctl, frm]
        self.control_port = ctl.sockets[0].getsockname()[1]
        self.stream_port = frm.sockets[0].getsockname()[1]
        return self.control_port, self.stream_port

    async def close(self):
        for s in self._servers:
            s.close()
        for t in list(self._tasks):
            t.cancel()
        for s in self._servers:
            try:
                await asyncio.wait_for(s.wait_closed(), 2)
            except (asyncio.TimeoutError, Exception):
                pass

    def _track(self):
        task = asyncio.current_task()
        if task is not None:
            self._tasks.add(task)
            task.add_done_callback(self._tasks.discard)

    # ------------------------------------------------------------ control

    async def _control(self, reader, writer):
        self._track()
        try:
            head = await asyncio.wait_for(reader.readexactly(4), 10)
            (n,) = struct.unpack("<I", head)
            if n > MAX_REQUEST:
                return
            text = (await asyncio.wait_for(reader.readexactly(n), 10)).decode("utf-8", "replace")
            try:
                req = json.loads(text)
            except ValueError:
                req = {}
            cmd = str(req.get("cmd", "")) if isinstance(req, dict) else ""
            path = "mts/" + cmd
            if cmd == "mts_cmd" and isinstance(req.get("mts_cmd"), dict):
                path = "mts/option/" + str(req["mts_cmd"].get("opt", ""))
            self._record(path, text, writer)
            fault = self._fault(path)
            if fault is not None and await self._control_fault(fault, writer, reader):
                return
            reply = self._answer(cmd, req)
            if fault is not None and fault.get("kind") == "refuse":
                reply = {"ret_val": int(fault.get("code", -1))}
            elif fault is not None and fault.get("kind") == "empty_id":
                reply = {"ret_val": 0, "sess_id": ""}
            await self._send_json(writer, json.dumps(reply))
        except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError):
            pass
        finally:
            writer.close()

    async def _send_json(self, writer, text: str):
        data = text.encode("utf-8")
        writer.write(struct.pack("<I", len(data)) + data)
        await writer.drain()

    async def _control_fault(self, fault, writer, reader) -> bool:
        kind = fault.get("kind")
        if kind == "raw":
            await self._send_json(writer, str(fault.get("body", "")))
            return True
        if kind == "short":
            data = b'{"ret_val": 0'
            writer.write(struct.pack("<I", len(data) + 100) + data)
            await writer.drain()
            return True
        if kind == "oversized_length":
            # The connection stays open, so a client that believed the length
            # would wait for the rest until its time limit.
            writer.write(struct.pack("<I", int(fault.get("length", 64 * 1024 * 1024))) + b'{"ret_val": 0}')
            await writer.drain()
            await self._hold(reader, fault)
            return True
        if kind == "stall":
            await self._hold(reader, fault)
            return True
        if kind == "close":
            return True
        return False

    async def _hold(self, reader, fault):
        """Keeps a connection open, unanswered, until the client closes it or
        the fault's ``delay`` (default 30 s) has passed."""
        try:
            await asyncio.wait_for(reader.read(), float(fault.get("delay", 30)))
        except asyncio.TimeoutError:
            pass

    def _answer(self, cmd: str, req) -> dict:
        if cmd == "create":
            sid = f"s{self._next}"
            self._next += 1
            self.sessions[sid] = _Session(sid)
            return {"ret_val": 0, "sess_id": sid}
        sess = self.sessions.get(str(req.get("sess_id", ""))) if isinstance(req, dict) else None
        if sess is None:
            return {"ret_val": -1}
        if cmd == "close":
            self.sessions.pop(sess.sid, None)
            return {"ret_val": 0}
        if cmd == "touch":
            sess.touches += 1
            return {"ret_val": 0}
        if cmd == "mts_cmd":
            opt = req.get("mts_cmd")
            if not isinstance(opt, dict) or opt.get("cmd") != "set" or not isinstance(opt.get("val"), dict):
                return {"ret_val": -2}
            sess.options[str(opt.get("opt"))] = opt["val"]
            if opt.get("opt") == "venc":
                self._prepare_clip(sess)
            return {"ret_val": 0}
        return {"ret_val": -1}

    # ------------------------------------------------------------ frames

    async def _stream(self, reader, writer):
        self._track()
        try:
            (n,) = struct.unpack("<I", await asyncio.wait_for(reader.readexactly(4), 10))
            if n > 64:
                return
            sid = (await asyncio.wait_for(reader.readexactly(n), 10)).decode("utf-8", "replace")
            self._record("mts/stream", sid, writer)
            fault = self._fault("mts/stream")
            if fault is not None and fault.get("kind") == "stall":
                await reader.read()
                return
            sess = self.sessions.get(sid)
            code = 0 if sess is not None else -1
            if fault is not None and fault.get("kind") == "refuse":
                code = int(fault.get("code", -1))
            writer.write(struct.pack("<i", code))
            await writer.drain()
            if code != 0:
                return
            while True:
                head = await reader.readexactly(56)
                info = media.unpack_frame_header(head)
                if info["payload_size"] > MAX_FRAME:
                    return
                payload = await reader.readexactly(info["payload_size"])
                sess.frames_in += 1
                self._record("mts/frame", "", writer, (("fourcc", info["fourcc"].decode("latin-1")),
                                                       ("key", str(info["key"])),
                                                       ("size", str(len(payload)))))
                fault = self._fault("mts/frame")
                kind = fault.get("kind") if fault else None
                if kind == "stall":
                    continue
                if kind == "close":
                    return
                marked = None
                if kind == "delay":
                    # The answer is held back, as a busy service's comes late.
                    if fault.get("width") and fault.get("height"):
                        marked = self._clip(media.VideoSpec(codec="h264", width=int(fault["width"]),
                                                            height=int(fault["height"]), fps=25, gop=10,
                                                            seconds=1))
                    await asyncio.sleep(float(fault.get("delay", 1)))
                if marked is not None:
                    clip = await asyncio.shield(marked)
                    unit = next(u for u in clip.units if u.key)
                    writer.write(struct.pack("<I", 0) + media.pack_frame_header(
                        b"Q264", True, clip.spec.width, clip.spec.height, info["time_ms"], len(unit.data)) + unit.data)
                elif kind == "code":
                    writer.write(struct.pack("<I", int(fault.get("code", NOT_SUPPORTED)) & 0xFFFFFFFF))
                elif kind == "oversized_length":
                    size = int(fault.get("length", 64 * 1024 * 1024))
                    writer.write(struct.pack("<I", 0) + media.pack_frame_header(
                        b"Q264", True, 64, 64, info["time_ms"], size))
                    await writer.drain()
                    await self._hold(reader, fault)
                    return
                else:
                    writer.write(struct.pack("<I", 0) + await self._reply_frame(sess, head, info, payload))
                await writer.drain()
        except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError):
            pass
        finally:
            writer.close()

    def _encoder_clip(self, sess: _Session) -> Optional[media.VideoSpec]:
        size = sess.encoder_size()
        if size is None:
            return None
        return media.VideoSpec(codec="h264", width=size[0], height=size[1], fps=25, gop=sess.encoder_gop(), seconds=1)

    def _prepare_clip(self, sess: _Session) -> None:
        """Starts making the encoder's clip as soon as the encoder is set, not
        at the first frame: a first run of ffmpeg can take longer than the
        client waits for a frame's answer on a loaded machine."""
        try:
            wanted = self._encoder_clip(sess)
        except ValueError as e:  # a size no clip can have: the frames will fail
            log.warning("transcoding peer: %s", e)
            return
        if wanted is not None:
            self._clip(wanted)

    def _clip(self, wanted: media.VideoSpec) -> asyncio.Future:
        """The clip of that size and group length, made once and shared by all
        sessions (made or being made); a failed making is tried again next time."""
        future = self._clips.get(wanted)
        if future is None or (future.done() and (future.cancelled() or future.exception() is not None)):
            if self.cache is None:
                self.cache = media.MediaCache()
            future = asyncio.ensure_future(self.cache.video_async(wanted))
            future.add_done_callback(self._clip_made)
            self._clips[wanted] = future
        return future

    @staticmethod
    def _clip_made(future: asyncio.Future) -> None:
        if not future.cancelled() and future.exception() is not None:
            log.warning("transcoding peer: %s", future.exception())

    async def _reply_frame(self, sess: _Session, head: bytes, info: dict, payload: bytes) -> bytes:
        wanted = self._encoder_clip(sess)
        if wanted is None:
            return head + payload
        # Shielded: a client that goes away mid-wait must not cancel the
        # making other sessions share.
        clip = await asyncio.shield(self._clip(wanted))
        unit = clip.units[sess.clip_pos % len(clip.units)]
        sess.clip_pos += 1
        return media.pack_frame_header(b"Q264", unit.key, wanted.width, wanted.height, info["time_ms"],
                                       len(unit.data)) + unit.data


async def start_peer(ctx=None, bind: str = "127.0.0.1", control_port: int = 0, stream_port: int = 0,
                     cache: Optional[media.MediaCache] = None) -> TranscodePeer:
    if cache is None and ctx is not None:
        cache = media.MediaCache(media.default_cache_dir(getattr(ctx, "state_dir", None)))
    peer = TranscodePeer(ctx, cache)
    await peer.start(bind, control_port, stream_port)
    return peer


async def _main(argv) -> int:
    p = argparse.ArgumentParser(prog="orvsim.transcode", description="Transcoding-service peer")
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--control-port", type=int, default=0)
    p.add_argument("--stream-port", type=int, default=0)
    a = p.parse_args(argv)
    peer = await start_peer(None, a.bind, a.control_port, a.stream_port)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    print("TRANSCODE READY " + json.dumps({"control": peer.control_port, "stream": peer.stream_port},
                                          separators=(",", ":")), flush=True)
    await stop.wait()
    await peer.close()
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(_main(sys.argv[1:])))
