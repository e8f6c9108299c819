"""Live camera streams of a simulated recording server.

Forms served (all HTTP/1.0 GET, answered with a stream that never ends):

* second/third generation: ``<prefix>/streaming/getstream.cgi`` with
  ``ch=<channel number>`` (up to 4 characters) or ``ch_sid=<channel id>``,
  ``stream_id``, ``buf_sz`` and one credential: ``sid``, ``orvcenter_token``,
  ``cross_token`` or ``zsauth_type=3|5&zsauth_token``.  Reply: status line,
  header lines, an empty line, the return-code line ("0" starts the stream),
  then frames.
* first generation: ``/cgi-bin/getstream.cgi?ch=&stream_id=&sid=`` and
  ``/cgi-bin/vgetstream.cgi?mch=&sid=`` with HTTP Basic authorization of a
  user of the server.  Reply: status line, header lines, an empty line, then
  frames (no return-code line).
* the local daemon (`LocalDaemon`): the second-generation request without
  the product path (``/getstream.cgi?...``), and the forms above, on
  127.0.0.1:10181 and/or on a Unix socket; it serves one server of the
  scenario.

Every frame is a 56-byte frame header and its payload (see orvsim.media).

Refusals.  Second/third generation: status 200, then a negative return
code: -1 no or unknown credential, -2 unknown channel, -3 unknown stream,
-4 malformed request, -6 the user has no live right on the channel.  First
generation: 401 (with a Basic challenge) for missing or wrong credentials,
404 for an unknown channel or stream, 400 for a malformed request, 403 for
a missing live right.  A user without the audio right on the channel gets
the video alone.  Rights are the scenario user's ``rights``: ``admin``, or
per right (``live``, ``audio``) true/false or a list of channel numbers.

Channel lookup: ``ch``/``mch`` holding a number is the camera's ``channel``;
failing that, a number equal to the decimal value of the last four hex
digits of the camera's ``guid`` (how first-generation clients name it); any
text is also compared with the camera's ``guid`` (case-insensitive), which is
what ``ch_sid`` carries.

Scenario fields read (``servers[].cameras[]``):

* ``channel``, ``guid``, ``streams``, ``audio``, ``fisheye`` as the scenario
  loader parses them;
* ``audio``: "aac", "g711u" (alias "g711"), "g711a" or absent/null;
* ``audio_rate``: sample rate of AAC audio (default 16000; G.711 is 8000);
* ``audio_channels``: 1 or 2 channels of AAC audio (default 1);
* ``audio_clip``: "talk" for the talking clip of talkclip.py (espeak-ng
  speech, silence, white noise, a siren; AAC only, streams of at least 8
  seconds) instead of the 440 Hz tone;
* ``audio_zero``: "rate", "channels" or "bits": the recorded GOPs (playback)
  give that field of their audio record as 0;
* ``audio_fourcc``: override of the audio code (default "QAAC", "G711" for
  mu-law, "A711" for A-law);
* ``fisheye_lens`` (default 1), ``fisheye_mount`` (1 ceiling, 2 wall, 3 floor;
  default 1) and ``panorama`` (optional): the tag list in front of every video
  frame of a camera with ``fisheye`` true (in recorded GOPs the group's codec
  data, ``recording.py``); a camera without ``fisheye`` that
  has ``panorama`` (0x10000 dual fisheye, 0x20000 equirectangular) sends tag 3
  alone.

Per stream (``streams[]``): ``index``, ``codec`` ("h264"/"h265"), ``width``,
``height``, ``fps`` as parsed, plus ``picture`` ("face": the face clip of
faceclip.py, a slow pan over opencv-doc's messi5.jpg, H.264/H.265 only),
``gop`` (default: ``fps``), ``seconds``
(clip length, default 4), ``bframes`` (B-frames between references, 0 to 4,
default 0; frames go out in decode order stamped with their
presentation times), ``fisheye`` (true: the clip is the
pattern seen through a 180-degree fisheye lens, as a fisheye camera's picture
looks; default false), ``trailer`` and ``restart`` (MJPEG: bytes left after
each end marker; a restart marker every that many MCU rows, made by
jpegtran) and ``fourcc`` (default "w264"/"w265", "QIVG" for the plain JPEG
pictures, "qAV1").

Settings: ``scenario.raw["live"]`` may hold ``speed`` (pacing factor, 1 =
real time, 0 = as fast as the socket takes), ``daemon_port``,
``daemon_unix_socket`` and ``daemon_server``; a ``live_speed`` command-line
option (``ctx.options``) and then the environment variable
``ORVSIM_LIVE_SPEED`` override ``speed``.

Faults, from ``ctx.faults`` (request rules first, then stream rules matched by
server name, channel number and stream index): "status" (answer ``status``,
e.g. 404), "close" (drop the connection unanswered), "slow" (wait ``delay``
seconds before answering), "negative_return" (return code ``code``, default
-5; a first-generation stream, which has no return-code line, gets status
500 instead), and, after ``after_frames`` frames (default 0):
"stop_sending" (keep the connection, send nothing more), "close_mid_frame"
(half a frame, then close), "unknown_fourcc" (frames with code ``fourcc``,
default "ZZZZ", and a debug text in the header's extra block),
"oversized_length" (a header announcing ``size`` payload bytes, default
0xFFFFFFFF, followed by ``send`` bytes, default 0, then silence), and
"empty_frame" (one frame header announcing no payload), "codec_switch"
(from then on the frames of the camera's stream ``to_stream``, its first
frame a key frame), and "drop_random": the connection is cut (aborted between two frames) after a
random time between ``min_seconds`` and ``max_seconds`` (default 5 and 20;
``seed`` makes the times repeatable); a rule left without ``count`` does this
to every stream it matches, reconnections included.  "start_at" joins the
clip at video frame ``frame`` (default 0) after ``audio_frames`` audio frames
(default 0), as a camera does when a client connects mid-GOP.

Statistics: ``ctx.live_stats`` counts per server, channel and stream index the
connections that got frames, the video and audio frames written and the
connections cut by "drop_random" (control API ``GET /live-streams``).
"""

from __future__ import annotations

import asyncio
import base64
import binascii
import logging
import os
import random
import re
import time
from dataclasses import dataclass
from typing import Optional

from . import media
from .http import HttpServer, Router

log = logging.getLogger("orvsim.live")

RC_OK = 0
RC_UNAUTHORIZED = -1
RC_NO_CHANNEL = -2
RC_NO_STREAM = -3
RC_BAD_REQUEST = -4
RC_FAULT_DEFAULT = -5
RC_FORBIDDEN = -6

DAEMON_PORT = 10181
MAX_CHANNEL_TEXT = 64

STREAM_HEADERS = (b"Content-Type: application/octet-stream\r\n"
                  b"Cache-Control: no-cache\r\n"
                  b"Pragma: no-cache\r\n"
                  b"Connection: close\r\n")

REASONS = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
           404: "Not Found", 500: "Internal Server Error", 503: "Service Unavailable"}

_caches: dict[str, media.MediaCache] = {}
_drop_random = random.Random()


def stream_stats(ctx, server: str, channel: int, stream: int) -> dict:
    """The counters of one stream in ``ctx.live_stats`` (made on first use)."""
    table = getattr(ctx, "live_stats", None)
    if table is None:
        return {}
    key = f"{server}/{channel}/{stream}"
    entry = table.get(key)
    if entry is None:
        entry = table[key] = {"server": server, "channel": channel, "stream": stream, "connections": 0,
                              "video_frames": 0, "audio_frames": 0, "drops": 0}
    return entry


def media_cache(ctx) -> media.MediaCache:
    """One cache per folder and process, so a clip is cut only once."""
    folder = str(media.default_cache_dir(getattr(ctx, "state_dir", "") or None))
    cache = _caches.get(folder)
    if cache is None:
        cache = _caches[folder] = media.MediaCache(folder)
    return cache


def settings(ctx) -> dict:
    raw = getattr(getattr(ctx, "scenario", None), "raw", None) or {}
    live = dict(raw.get("live") or {})
    option = getattr(getattr(ctx, "options", None), "live_speed", None)
    if option is not None:
        live["speed"] = float(option)
    env = os.environ.get("ORVSIM_LIVE_SPEED")
    if env:
        live["speed"] = float(env)
    live.setdefault("speed", 1.0)
    return live


# --------------------------------------------------------------------------
# Stream description


@dataclass
class StreamPlan:
    video: Optional[media.VideoSpec]
    audio: Optional[media.AudioSpec]
    video_fourcc: Optional[bytes]
    audio_fourcc: Optional[bytes]
    video_extension: bytes
    face: bool = False  # the face clip (faceclip.py) instead of the pattern
    talk: bool = False  # the talking clip (talkclip.py) instead of the tone


def plan_for(camera, stream) -> StreamPlan:
    """What a camera's stream sends, from the scenario (ValueError if wrong)."""
    sraw = stream.raw or {}
    craw = camera.raw or {}
    video = media.VideoSpec(codec=stream.codec, width=stream.width, height=stream.height,
                            fps=stream.fps, gop=int(sraw.get("gop", stream.fps)),
                            seconds=int(sraw.get("seconds", 4)), bframes=int(sraw.get("bframes", 0)),
                            counter=bool(sraw.get("counter", False)),
                            fisheye=bool(sraw.get("fisheye", False)),
                            still=bool(sraw.get("still", False)),
                            trailer=int(sraw.get("trailer", 0)),
                            restart=int(sraw.get("restart", 0)))
    audio = None
    codec = camera.audio
    if codec:
        codec = {"g711": "g711u"}.get(codec, codec)
        rate = int(craw.get("audio_rate", 16000)) if codec == "aac" else 8000
        channels = int(craw.get("audio_channels", 1)) if codec == "aac" else 1
        audio = media.AudioSpec(codec=codec, sample_rate=rate, channels=channels,
                                seconds=int(sraw.get("seconds", 4)))
    talk = craw.get("audio_clip") == "talk"
    if talk:
        from . import talkclip
        if audio is None or audio.codec != "aac" or audio.seconds < talkclip.MIN_SECONDS:
            raise ValueError(f"a talking camera sends AAC in streams of {talkclip.MIN_SECONDS} seconds or more")
    ext = b""
    if camera.fisheye:
        ext = media.fisheye_extension(int(craw.get("fisheye_lens", 1)),
                                      int(craw.get("fisheye_mount", 1)),
                                      craw.get("panorama"))
    elif craw.get("panorama") is not None:
        ext = media.panorama_extension(int(craw["panorama"]))
    vfcc = media.fourcc_bytes(sraw["fourcc"]) if sraw.get("fourcc") else None
    afcc = media.fourcc_bytes(craw["audio_fourcc"]) if craw.get("audio_fourcc") else None
    face = sraw.get("picture") == "face"
    if face and video.codec not in ("h264", "h265"):
        raise ValueError("a face picture stream is H.264 or H.265")
    return StreamPlan(video, audio, vfcc, afcc, ext, face, talk)


def find_camera(server, text: str):
    text = (text or "").strip()
    if not text:
        return None
    if text.isdigit():
        n = int(text)
        cam = next((c for c in server.cameras if c.channel == n), None)
        if cam is not None:
            return cam
    low = text.lower()
    for c in server.cameras:
        if c.guid and c.guid.lower() == low:
            return c
    if text.isdigit():
        for c in server.cameras:
            digits = re.sub(r"[^0-9a-fA-F]", "", c.guid or "")
            if len(digits) >= 4 and int(digits[-4:], 16) == int(text):
                return c
    return None


def find_stream(camera, index: int):
    return next((s for s in camera.streams if s.index == index), None)


# --------------------------------------------------------------------------
# Authentication


def basic_user(ctx, request, server) -> Optional[str]:
    """The user of a valid Basic authorization for this server, else None."""
    for auth in request.headers.get_all("Authorization"):
        if not auth.lower().startswith("basic "):
            continue
        try:
            text = base64.b64decode(auth[6:].strip(), validate=True).decode("utf-8")
        except (binascii.Error, UnicodeDecodeError):
            return None
        user, sep, password = text.partition(":")
        if sep and ctx.check_password(server.name, user, password):
            return user
        return None
    return None


def token_session(ctx, request, server):
    """The live session behind the query credential of a newer-generation
    request; HTTP Basic is not one of their forms."""
    q = request.query
    for key in ("sid", "orvcenter_token", "cross_token"):
        if q.get(key):
            s = ctx.sessions.lookup(q[key], server.name)
            if s is not None:
                return s
    if q.get("orvcenter_token"):
        # A Center's own token is good on the servers it manages.
        s = ctx.sessions.lookup(q["orvcenter_token"])
        center = ctx.scenario.server(s.server) if s is not None else None
        if center is not None and any(a.get("server") == server.name for a in center.raw.get("autonomies", [])):
            return s
    if q.get("zsauth_token") and q.get("zsauth_type") in ("3", "5"):
        return ctx.sessions.lookup(q["zsauth_token"], server.name)
    return None


def has_right(server, user_name: str, key: str, channel: int) -> bool:
    """A user's right on a channel: admins have all; a right given as a list
    names its channels; an absent right means all channels."""
    user = server.user(user_name) if user_name else None
    if user is None:
        return False
    if user.is_admin:
        return True
    value = user.rights.get(key, True)
    if isinstance(value, list):
        return channel in value
    return bool(value)


# --------------------------------------------------------------------------
# The stream handler


class Refusal(Exception):
    """A refused request: first-generation clients get ``status``, newer ones
    status 200 and the negative return ``code`` unless ``force_status``."""

    def __init__(self, status: int, code: int, text: str, force_status: bool = False):
        super().__init__(text)
        self.status = status
        self.code = code
        self.force_status = force_status


def _status_line(status: int) -> bytes:
    return f"HTTP/1.0 {status} {REASONS.get(status, 'Error')}\r\n".encode()


async def _send(writer, data: bytes) -> None:
    writer.write(data)
    await writer.drain()


async def _refuse(writer, gen1: bool, refusal: Refusal) -> None:
    if gen1 or refusal.force_status:
        body = (str(refusal) + "\n").encode()
        extra = b'WWW-Authenticate: Basic realm="orvsim"\r\n' if refusal.status == 401 else b""
        await _send(writer, _status_line(refusal.status) + extra
                    + b"Content-Type: text/plain\r\nConnection: close\r\n"
                    + f"Content-Length: {len(body)}\r\n\r\n".encode() + body)
    else:
        await _send(writer, _status_line(200) + STREAM_HEADERS + b"\r\n"
                    + f"{refusal.code}\r\n".encode())


async def _wait_for_peer_close(reader, limit: Optional[float] = None) -> None:
    try:
        while await asyncio.wait_for(reader.read(4096), limit):
            pass
    except (asyncio.TimeoutError, ConnectionError, OSError):
        pass


def _parse_request(form: str, request):
    """-> (channel text, stream index); Refusal for a malformed request."""
    q = request.query
    if form == "gen1v":
        chan = q.get("mch", "")
        stream_text = "0"
    else:
        chan = q.get("ch") or q.get("ch_sid") or ""
        stream_text = q.get("stream_id", "0")
    if not chan or len(chan) > MAX_CHANNEL_TEXT:
        raise Refusal(400, RC_BAD_REQUEST, "missing or malformed channel")
    if not stream_text.isdigit() or int(stream_text) > 65535:
        raise Refusal(400, RC_BAD_REQUEST, "malformed stream_id")
    return chan, int(stream_text)


async def serve_stream(ctx, request, reader, writer, server, form: str):
    """Answers one live stream request; returns when the stream ends."""
    gen1 = form in ("gen1", "gen1v")
    fault = ctx.faults.take_request(request)
    try:
        chan_text, stream_index = _parse_request(form, request)
        camera = find_camera(server, chan_text)
        if fault is None and camera is not None:
            fault = ctx.faults.take_stream(server=server.name, channel=camera.channel,
                                           stream=stream_index)
        kind = fault.get("kind") if fault else None
        if kind == "slow":
            await asyncio.sleep(float(fault.get("delay", 5)))
        elif kind == "close":
            return None
        elif kind == "status":
            raise Refusal(int(fault.get("status", 404)), RC_BAD_REQUEST, "fault injected",
                          force_status=True)

        if gen1:
            user = basic_user(ctx, request, server)
            if user is None:
                raise Refusal(401, RC_UNAUTHORIZED, "authorization required")
        else:
            session = token_session(ctx, request, server)
            if session is None:
                raise Refusal(200, RC_UNAUTHORIZED, "no valid session")
            user = session.user
        if camera is None:
            raise Refusal(404, RC_NO_CHANNEL, f"no channel {chan_text}")
        if not has_right(server, user, "live", camera.channel):
            raise Refusal(403, RC_FORBIDDEN, f"no live right on channel {camera.channel}")
        stream = find_stream(camera, stream_index)
        if stream is None:
            raise Refusal(404, RC_NO_STREAM, f"no stream {stream_index} on channel {camera.channel}")
        if kind == "negative_return":
            code = int(fault.get("code", RC_FAULT_DEFAULT))
            raise Refusal(500, code if code < 0 else RC_FAULT_DEFAULT, "fault injected")
        try:
            plan = plan_for(camera, stream)
            if not has_right(server, user, "audio", camera.channel):
                plan.audio = None
        except ValueError as e:
            log.error("channel %s stream %s: %s", camera.channel, stream_index, e)
            raise Refusal(500, RC_NO_STREAM, "stream misconfigured")
    except Refusal as r:
        await _refuse(writer, gen1, r)
        return None

    cache = media_cache(ctx)
    try:
        if plan.face:
            from . import faceclip
            video = await asyncio.to_thread(faceclip.face_clip, cache, plan.video)
        else:
            video = await cache.video_async(plan.video) if plan.video else None
        if plan.audio and plan.talk:
            from . import talkclip
            audio = await asyncio.to_thread(talkclip.talk_clip, cache, plan.audio)
        else:
            audio = await cache.audio_async(plan.audio) if plan.audio else None
    except media.MediaError as e:
        log.error("no media for channel %s: %s", camera.channel, e)
        await _refuse(writer, gen1, Refusal(500, RC_NO_STREAM, "media unavailable"))
        return None

    stats = stream_stats(ctx, server.name, camera.channel, stream_index)
    if stats:
        stats["connections"] += 1
    start = fault if kind in ("start_at", "codec_switch") else {}
    source = media.FrameSource(video, audio, base_ms=int(time.time() * 1000),
                               video_fourcc=plan.video_fourcc, audio_fourcc=plan.audio_fourcc,
                               video_extension=plan.video_extension,
                               video_start=int(start.get("frame", 0)),
                               audio_first=int(start.get("audio_frames", 0)))
    if kind == "codec_switch":
        other = find_stream(camera, int(fault.get("to_stream", 1)))
        if other is not None:
            try:
                oplan = plan_for(camera, other)
                ovideo = await cache.video_async(oplan.video)
                fault = dict(fault)
                fault["_next"] = media.FrameSource(ovideo, None, base_ms=int(time.time() * 1000),
                                                   video_fourcc=oplan.video_fourcc)
            except (ValueError, media.MediaError) as e:
                log.error("codec switch of channel %s: %s", camera.channel, e)
    head = _status_line(200) + STREAM_HEADERS + b"\r\n"
    if not gen1:
        head += b"0\r\n"
    await _send(writer, head)
    watcher = asyncio.ensure_future(_wait_for_peer_close(reader))
    try:
        await _pump(writer, source, settings(ctx)["speed"], fault, watcher, stats)
    except (ConnectionError, OSError):
        pass
    finally:
        watcher.cancel()
    return None


def _drop_time(fault, start: float, stats: dict) -> Optional[float]:
    """When a "drop_random" rule cuts this connection (loop time), else None.
    With a ``seed`` the time depends only on the seed, the stream and how
    many connections it had."""
    if not fault or fault.get("kind") != "drop_random":
        return None
    low = float(fault.get("min_seconds", 5))
    high = max(low, float(fault.get("max_seconds", 20)))
    rng = _drop_random
    if "seed" in fault:
        rng = random.Random(f"{fault['seed']}/{stats.get('server')}/{stats.get('channel')}/"
                            f"{stats.get('stream')}/{stats.get('connections')}")
    return start + rng.uniform(low, high)


async def _pump(writer, source: media.FrameSource, speed: float, fault, watcher, stats=None) -> None:
    kind = fault.get("kind") if fault else None
    after = int(fault.get("after_frames", 0)) if fault else 0
    stats = stats if stats is not None else {}
    loop = asyncio.get_running_loop()
    start = loop.time()
    drop_at = _drop_time(fault, start, stats)
    frames = iter(source)
    n = -1
    while True:
        n += 1
        frame = next(frames)
        if kind == "codec_switch" and n == after and fault.get("_next") is not None:
            frames = iter(fault["_next"])
            frame = next(frames)
        if watcher.done():
            return
        if drop_at is not None and loop.time() >= drop_at:
            if stats:
                stats["drops"] += 1
            writer.transport.abort()
            return
        wait = 0.0
        if speed > 0:
            wait = start + frame.offset_ms / 1000.0 / speed - loop.time()
        # Always yield once per frame: drain() returns at once while the
        # socket buffer has room, and an unpaced stream must not starve the
        # other connections (or miss its own peer closing).
        await asyncio.sleep(max(wait, 0.0))
        if kind and n >= after:
            if kind == "stop_sending":
                await watcher
                return
            if kind == "close_mid_frame":
                data = frame.wire()
                await _send(writer, data[:max(1, len(data) // 2)])
                return
            if kind == "oversized_length":
                size = int(fault.get("size", 0xFFFFFFFF)) & 0xFFFFFFFF
                header = frame.header[:52] + size.to_bytes(4, "little")
                await _send(writer, header + frame.payload[:int(fault.get("send", 0))])
                await watcher
                return
            if kind == "empty_frame" and n == after:
                await _send(writer, frame.header[:52] + (0).to_bytes(4, "little"))
                continue
            if kind == "unknown_fourcc":
                fcc = media.fourcc_bytes(fault.get("fourcc", "ZZZZ"))
                osd = b"sim: unknown fourcc"
                frame.header = fcc + frame.header[4:24] + osd.ljust(24, b"\0") + frame.header[48:]
        if writer.is_closing():
            return
        await _send(writer, frame.wire())
        if stats:
            stats[frame.kind + "_frames"] += 1


# --------------------------------------------------------------------------
# Wiring


def _handler(form: str, server):
    async def handler(ctx, request, reader, writer):
        return await serve_stream(ctx, request, reader, writer, server, form)
    return handler


def register(router: Router, ctx, server) -> None:
    """Adds the live stream endpoints of one simulated server."""
    if getattr(server, "is_center", False):
        return
    prefix = "/" + server.prefix.strip("/") if server.prefix.strip("/") else ""
    router.add(prefix + "/streaming/getstream.cgi", _handler("pro", server), methods=("GET",))
    router.add("/cgi-bin/getstream.cgi", _handler("gen1", server), methods=("GET",))
    router.add("/cgi-bin/vgetstream.cgi", _handler("gen1v", server), methods=("GET",))


class LocalDaemon:
    """The local daemon's stream endpoint on a TCP port of 127.0.0.1 and/or a
    Unix socket.  Besides its own form without product path it answers the
    server's forms too: a client that has a local socket configured sends a
    request for a loopback host there as it was built for the server."""

    def __init__(self, ctx, server):
        self.ctx = ctx
        self.server = server
        self.router = Router()
        self.router.add("/getstream.cgi", _handler("daemon", server), methods=("GET",))
        register(self.router, ctx, server)
        self.http = HttpServer(ctx, self.router, server)
        self.port = 0
        self.unix_path = ""
        self._unix = None

    async def start(self, port: Optional[int] = DAEMON_PORT, unix_path: str = "") -> "LocalDaemon":
        if port is not None:
            self.port = await self.http.start("127.0.0.1", port)
        if unix_path:
            if len(os.fsencode(unix_path)) > 107:
                raise ValueError(f"Unix socket path too long: {unix_path}")
            if os.path.exists(unix_path):
                os.unlink(unix_path)
            # The daemon's HTTP handling is the same as on TCP.
            self._unix = await asyncio.start_unix_server(self.http._serve, path=unix_path)
            self.unix_path = unix_path
        return self

    async def close(self) -> None:
        await self.http.close()
        if self._unix is not None:
            self._unix.close()
            try:
                await asyncio.wait_for(self._unix.wait_closed(), 2)
            except (asyncio.TimeoutError, Exception):
                pass
            self._unix = None
            if self.unix_path and os.path.exists(self.unix_path):
                os.unlink(self.unix_path)


_FROM_SETTINGS = object()


async def start_daemon(ctx, port=_FROM_SETTINGS, unix_path: Optional[str] = None,
                       server_name: Optional[str] = None) -> Optional[LocalDaemon]:
    """Starts the local daemon for the server named by ``server_name`` (or the
    scenario's ``live.daemon_server``, else the first recording server).
    ``port`` None means no TCP listener (Unix socket only); left out, it is
    the scenario's ``live.daemon_port`` or 10181."""
    opts = settings(ctx)
    name = server_name or opts.get("daemon_server")
    servers = [s for s in ctx.scenario.servers if not getattr(s, "is_center", False)]
    server = next((s for s in servers if s.name == name), None) if name else (servers[0] if servers else None)
    if server is None:
        return None
    if port is _FROM_SETTINGS:
        port = int(opts.get("daemon_port", DAEMON_PORT))
    if unix_path is None:
        unix_path = opts.get("daemon_unix_socket", "")
    return await LocalDaemon(ctx, server).start(port, unix_path or "")
