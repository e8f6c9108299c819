"""Playback CGI (``zplay.cgi``) of a simulated recording server: the session
commands of the pro generations.

Form served: ``<prefix>/apis/zplay.cgi?ver=v1&cmd=...`` (HTTP/1.0 GET) with
one credential (``sid``, ``orvcenter_token``, ``cross_token`` or
``zsauth_type=3|5&zsauth_token``). The readable tags ``_time``, ``_stime``
and ``_etime`` are ignored as the servers do.

Reply: the status line, header lines ended by "\\r\\n\\r\\n\\n", the
error-code line ("0" or a negative code), for ``open``/``open2`` the session
line, then the server closes the connection.

Commands: ``open`` and ``open2`` (``ch`` or ``ch_sid``, ``stream``,
``start_time`` in ms, optional ``end_time``, ``recording_type``,
``data_type``, ``ch_type``, optional ``gop_mode``, ``two_way``,
``direction``, ``key_only``) create a playback session; ``close``, ``play``,
``pause``, ``live``, ``timecontrol`` (``enable``), ``speed`` (``speed``),
``seek`` (``seek_time``), ``ff``, ``rew`` and ``key_only`` (``mode``) act on
one (``session``). ``get`` streams the session's recording (``recording.py``)
from its position in its direction after the error-code line: GOP v2 frames
for a session made by ``open2``, GOP v1 frames for one made by ``open``,
the maker's frames (56-byte header, ended by an empty frame) for data type 3; an
end-of-stream frame at a span's end (or the session's end time), an
open-later frame on reaching the present. The session's position follows
the GOPs sent, so a later ``get`` goes on from there.

Stream 255 names the channel's main (lowest-numbered) stream, as clients
ask for a recording.

Codes: -1 no or unknown credential, -2 unknown channel, -3 unknown stream,
-4 malformed request, -6 no playback right on the channel, -7 unknown
session, -8 (first generation) nothing recorded between the open's start and
end times.

Faults (``ctx.faults.take_request``, matched by path): "status" (answer
``status``), "close" (drop unanswered), "slow" (wait ``delay`` s first),
"return_code" (error-code line ``code``), "empty_session" (empty session
line), "lf_terminator" (header block ended by "\\n\\n\\n"), "keep_open" (the
whole answer, then wait for the client to close), "oversized" (``size``
header bytes before the terminator), "silent" (read the request, answer
nothing, wait for the client to close), "trailing_lines" (three line feeds
after the answer), "reset_in_head" (the status line and one header line,
then a connection reset). Faults of ``get`` (add ``"cmd": "get"`` to the rule):
"gop_status" (after ``after`` GOPs a header with ``status`` and ``size``),
"oversized_gop" (a GOP v2 header announcing ``size`` payload bytes),
"close_mid_gop" (after ``after`` GOPs half of the next one, then close),
"stall" (after ``after`` GOPs send nothing more, wait for the close),
"trickle" (a JPEG picture's three lines one byte per packet), "code_line"
(the error-code line replaced by ``text``).

First generation: ``/cgi-bin/zplay.cgi?cmd=...`` with HTTP Basic
authorization of a server user (401 with a challenge when missing or
wrong); times (``start_time``, ``end_time``, ``seek_time``) as UTC
"%Y%m%d%H%M%S" (a server entry's ``"gen1_clock": "local"`` reads the
``start_time``/``end_time`` of opens and pictures on the local wall clock
instead, daylight saving time included, as such a server keeps its
recordings); ``all_frame``/``skip_frame`` set the frame mode. Its
``get`` sends the maker's frames as that generation does (key frame first,
audio frames of time 0 with their 8-byte description as extra data), ended
by an empty frame.

JPEG (data types 0 and 2, both generations): per recorded video frame three
lines (``ch<n>``, the time: first generation local standard time
"Y-M-D h:m:s", pro ms; the size) and an ffmpeg-made JPEG; the stream just
ends at a span's end.

``snapshot`` and ``announce`` (``ch``, ``stream``, ``start_time``,
``data_type``, ``gop_mode``): the head, then one picture of the GOP at or
after ``start_time``: JPEG as above, in GOP mode 1 one first-generation GOP,
else one maker key frame; then the server waits for the close. Their faults:
"stall", "gop_status" (a header of ``status`` announcing ``size``),
"trickle", "empty_frame" (a maker frame of payload size 0), "twice" (more
data after the picture), "p_frame" (the maker frame without its key flag),
"no_start_code" (GOP video frame ``frame`` without its start code),
"index_past" (GOP index entry ``frame`` sized past the payload),
"no_picture" (the key frame without its slices: H.265 decodes no picture and no error), "jpeg_gop"
(one JPEG picture as a "zJPG" GOP), "jpeg_gop_cut" (the same without its
FF D9 end) and "other_time" (the picture stamped ``shift`` ms, default 1000,
from the group asked for).
An announcement's GOP ends at the event's frame; its own faults are in
``announce.py``.

State: ``ctx.playback_sessions[server name]`` maps session ids to their
state; ``ctx.playback_log`` lists ``(server, cmd, session)`` per request.
"""

from __future__ import annotations

import asyncio
import calendar
import dataclasses
import itertools
import socket
import struct
import time

import logging

from . import announce, media, recording, scene
from .live import Refusal, _send, _status_line, _wait_for_peer_close, basic_user, find_camera, find_stream, \
    has_right, media_cache, plan_for, token_session

log = logging.getLogger("orvsim.playback")

RC_CREDENTIAL = -1
RC_CHANNEL = -2
RC_STREAM = -3
RECORDED_STREAM = 255
RC_MALFORMED = -4
RC_RIGHT = -6
RC_SESSION = -7
RC_NO_RECORDING = -8  # first generation: nothing recorded in the asked range

HEADERS = b"Content-Type: text/plain\r\nCache-Control: no-cache\r\n"
_ids = itertools.count(1)

SESSION_COMMANDS = ("get", "close", "play", "pause", "live", "timecontrol", "speed", "seek", "ff", "rew", "key_only",
                    "all_frame", "skip_frame")
PICTURE_COMMANDS = ("snapshot", "announce")
GEN1_PATH = "/cgi-bin/zplay.cgi"


class _BasicLogin:
    def __init__(self, user):
        self.user = user


def _gen1(request) -> bool:
    return request.path == GEN1_PATH


def _utc_text_ms(text: str) -> int:
    """A first-generation time ("%Y%m%d%H%M%S", UTC) in ms."""
    return calendar.timegm(time.strptime(text, "%Y%m%d%H%M%S")) * 1000


def standard_local_text(ms: int) -> str:
    """"Y-M-D h:m:s" of local standard time (daylight saving time not applied),
    as the first generation writes picture times."""
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(ms // 1000 - time.timezone))


def _sessions(ctx, server) -> dict:
    if not hasattr(ctx, "playback_sessions"):
        ctx.playback_sessions = {}
    if not hasattr(ctx, "playback_log"):
        ctx.playback_log = []
    return ctx.playback_sessions.setdefault(server.name, {})


def _int(q, key, default=None):
    text = q.get(key)
    if text is None:
        if default is None:
            raise Refusal(200, RC_MALFORMED, f"missing {key}")
        return default
    try:
        return int(text)
    except ValueError:
        raise Refusal(200, RC_MALFORMED, f"malformed {key}") from None


def _local_text_ms(text: str) -> int:
    """A first-generation time read on the simulator's local clock (its TZ),
    daylight saving time as the zone had it then."""
    return int(time.mktime(time.strptime(text, "%Y%m%d%H%M%S"))) * 1000


def _time(q, key, gen1: bool, default=None, local: bool = False):
    """A time argument in ms: the first generation's UTC text (or local
    wall-clock text, for a server whose ``"gen1_clock"`` is ``"local"``) or ms."""
    if not gen1 or q.get(key) is None:
        return _int(q, key, default)
    try:
        return _local_text_ms(q[key]) if local else _utc_text_ms(q[key])
    except ValueError:
        raise Refusal(200, RC_MALFORMED, f"malformed {key}") from None


# A pro server numbers a channel's recorded streams from 1; an export asks
# for each of them in turn.
PRO_RECORDED_STREAMS = (1, 2, 3)


def _recorded_stream(camera, number: int, gen1: bool):
    """The scenario stream a playback or picture request's `stream` names, or
    None. 255 is the channel's main stream. A scenario may number a camera's
    streams from 0 (as its live streams go); a pro request's recorded stream
    N that it does not declare is then the one of index N - 1, or, lacking
    that too, a stream that recorded nothing (a camera of fewer streams)."""
    if not camera.streams:
        return None
    if number == RECORDED_STREAM and find_stream(camera, number) is None:
        return find_stream(camera, min(s.index for s in camera.streams))
    found = find_stream(camera, number)
    from_zero = min(s.index for s in camera.streams) == 0
    if found is not None or gen1 or not from_zero or number not in PRO_RECORDED_STREAMS:
        return found
    shifted = find_stream(camera, number - 1)
    if shifted is not None:
        return dataclasses.replace(shifted, index=number)
    main = find_stream(camera, 0)
    return dataclasses.replace(main, index=number, raw={**(main.raw or {}), "recordings": []})


def _answer(ctx, request, server) -> tuple:
    """-> (error code, session line or None)."""
    q = request.query
    cmd = q.get("cmd", "")
    sessions = _sessions(ctx, server)
    entry = [server.name, cmd, q.get("session", "")]
    ctx.playback_log.append(entry)
    gen1 = _gen1(request)
    if gen1:
        # The first generation authorizes with HTTP Basic.
        user = basic_user(ctx, request, server)
        if user is None:
            raise Refusal(401, RC_CREDENTIAL, "wrong or missing credentials")
        login = _BasicLogin(user)
    else:
        login = token_session(ctx, request, server)
    if login is None:
        return RC_CREDENTIAL, None
    if cmd in PICTURE_COMMANDS or cmd in ("open", "open2"):
        chan = q.get("ch") or q.get("ch_sid") or ""
        camera = find_camera(server, chan) if chan else None
        if camera is None:
            return RC_CHANNEL, None
        try:
            stream = _int(q, "stream")
            local = (server.raw or {}).get("gen1_clock") == "local"
            start = _time(q, "start_time", gen1, local=local)
            end = _time(q, "end_time", gen1, 0, local=local)
            direction = _int(q, "direction", 1)
        except Refusal as r:
            return r.code, None
        spec = _recorded_stream(camera, stream, gen1)
        if spec is None:
            return RC_STREAM, None
        stream = spec.index
        if not has_right(server, login.user, "playback", camera.channel):
            return RC_RIGHT, None
    if cmd in PICTURE_COMMANDS:
        request.picture = {"user": login.user, "channel": camera.channel, "stream": stream, "spec": spec,
                           "position": start,
                           "data_type": _int(q, "data_type", 1), "gop_mode": _int(q, "gop_mode", 0), "gen1": gen1}
        return 0, None
    if cmd in ("open", "open2"):
        if start <= 0 or (end and end < start) or direction not in (-1, 1):
            return RC_MALFORMED, None
        entry.append(start)
        if gen1 and end and not any(s < end and (e or recording.now_ms()) > start
                                    for s, e in recording.spans(camera, find_stream(camera, stream))):
            return RC_NO_RECORDING, None
        sid = f"pb{next(_ids):06d}"
        sessions[sid] = {"user": login.user, "channel": camera.channel, "stream": stream, "spec": spec,
                         "position": start,
                         "end": end, "direction": direction, "speed": 1, "paused": False, "cmd": cmd,
                         "gop_mode": q.get("gop_mode"), "two_way": q.get("two_way"),
                         "data_type": _int(q, "data_type", 1),
                         "key_only": _int(q, "key_only", 0), "gen1": gen1}
        return 0, sid
    if cmd not in SESSION_COMMANDS:
        return RC_MALFORMED, None
    state = sessions.get(q.get("session", ""))
    if state is None or state["user"] != login.user:
        return RC_SESSION, None
    try:
        if cmd == "get":
            state["gets"] = state.get("gets", 0) + 1
        elif cmd == "close":
            del sessions[q["session"]]
        elif cmd in ("play", "pause"):
            state["paused"] = cmd == "pause"
        elif cmd == "speed":
            state["speed"] = _int(q, "speed")
        elif cmd == "seek":
            state["position"] = _time(q, "seek_time", gen1)
        elif cmd in ("ff", "rew"):
            state["direction"] = 1 if cmd == "ff" else -1
        elif cmd == "key_only":
            state["key_only"] = _int(q, "mode")
        elif cmd in ("all_frame", "skip_frame"):
            state["key_only"] = 0 if cmd == "all_frame" else 1
        elif cmd == "timecontrol":
            state["time_control"] = _int(q, "enable") == 1
    except Refusal as r:
        return r.code, None
    return 0, None


async def serve(ctx, request, reader, writer, server):
    fault = ctx.faults.take_request(request)
    kind = fault.get("kind") if fault else None
    if kind == "close":
        return None
    if kind == "slow":
        await asyncio.sleep(float(fault.get("delay", 1)))
    if kind == "silent":
        await _wait_for_peer_close(reader, 30)
        return None
    if kind == "status":
        status = int(fault.get("status", 500))
        await _send(writer, _status_line(status) + HEADERS + b"\r\n")
        return None
    if kind == "reset_in_head":
        # The status line and one header line, then a reset (RST, not FIN).
        await _send(writer, _status_line(200) + HEADERS.split(b"\r\n")[0] + b"\r\n")
        await asyncio.sleep(0.2)  # the client has read the status line
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        writer.transport.abort()
        return None
    try:
        code, session = _answer(ctx, request, server)
    except Refusal as r:  # a first-generation refusal by HTTP status
        challenge = b'WWW-Authenticate: Basic realm="orvsim"\r\n' if r.status == 401 else b""
        await _send(writer, _status_line(r.status) + HEADERS + challenge + b"\r\n")
        return None
    if kind == "return_code":
        code = int(fault.get("code", -5))
    if kind == "empty_session" and session is not None:
        session = ""
    headers = HEADERS
    if kind == "oversized":
        headers += b"X-Fill: " + b"x" * int(fault.get("size", 2 * 1024 * 1024)) + b"\r\n"
    if kind == "lf_terminator":  # header lines ended by LF alone, then "\n\n"
        head = _status_line(200) + headers.replace(b"\r\n", b"\n") + b"\n\n"
    else:
        head = _status_line(200) + headers + b"\r\n\n"
    body = f"{code}\n".encode()
    if kind == "code_line":  # an error-code line as given
        body, code = fault.get("text", "").encode(), -1
    if session is not None and code >= 0:
        body += f"{session}\n".encode()
    if kind == "trailing_lines":
        body += b"\n\n\n"
    await _send(writer, head + body)
    if request.query.get("cmd") == "get" and code == 0:
        await _stream(ctx, request, reader, writer, server, fault)
        return None
    if request.query.get("cmd") in PICTURE_COMMANDS and code == 0:
        await _picture(ctx, request, reader, writer, server, fault)
        return None
    if kind == "keep_open":
        await _wait_for_peer_close(reader, 30)
    return None


async def _recording(ctx, server, state):
    """The recording of a session's (or picture's) channel stream, or None."""
    camera = find_camera(server, str(state["channel"]))
    stream = state.get("spec") or find_stream(camera, state["stream"])
    if scene.is_scene(camera):
        return await _scene_recording(ctx, camera, stream)
    try:
        plan = plan_for(camera, stream)
        if not has_right(server, state["user"], "audio", camera.channel):
            plan.audio = None
        cache = media_cache(ctx)
        video = await cache.video_async(plan.video)
        audio = await cache.audio_async(plan.audio) if plan.audio else None
        change = (camera.raw or {}).get("audio_change")
        audio_after = None
        if audio is not None and change:
            audio_after = await cache.audio_async(
                dataclasses.replace(plan.audio, sample_rate=int(change.get("rate", 8000))))
    except (ValueError, media.MediaError) as e:
        log.error("no recording for channel %s: %s", camera.channel, e)
        return None
    return recording.Recording(camera, video, audio,
                               media.fourcc_bytes(plan.video_fourcc or media.VIDEO_FOURCC[video.spec.codec]),
                               media.fourcc_bytes(plan.audio_fourcc or media.AUDIO_FOURCC[audio.spec.codec])
                               if audio else None, plan.video_extension, audio_after, stream)


async def _scene_recording(ctx, camera, stream):
    """The recording of a scene camera (``scene.py``), or None."""
    try:
        plan = plan_for(camera, stream)
        fourcc = media.fourcc_bytes(plan.video_fourcc or media.VIDEO_FOURCC[plan.video.codec])
        return await asyncio.to_thread(scene.SceneRecording, camera, media_cache(ctx), plan.video, fourcc, stream)
    except (ValueError, media.MediaError) as e:
        log.error("no scene recording for channel %s: %s", camera.channel, e)
        return None


def _jpeg_pictures(ctx, gop, gen1: bool, channel) -> list:
    """One JPEG picture per video frame of a GOP (in time order), each after
    its three lines: a text, the time (first generation: local standard time
    text; pro: ms) and the size."""
    pictures = media_cache(ctx).jpegs(gop.width, gop.height)
    out = []
    for n, (t, _) in enumerate(sorted(gop.video)):
        jpeg = pictures[(t // 40 + n) % len(pictures)]
        when = standard_local_text(t) if gen1 else str(t)
        out.append((f"ch{channel}\n{when}\n{len(jpeg)}\n".encode(), jpeg))
    return out


async def _send_jpeg(writer, lines: bytes, jpeg: bytes, trickle: bool) -> None:
    if trickle:  # the three lines one byte per packet
        for i in range(len(lines)):
            await _send(writer, lines[i:i + 1])
            await asyncio.sleep(0.002)
        await _send(writer, jpeg)
    else:
        await _send(writer, lines + jpeg)


async def _picture(ctx, request, reader, writer, server, fault) -> None:
    """The one picture of a snapshot or announce request."""
    state = request.picture
    rec = await _recording(ctx, server, state)
    kind = fault.get("kind") if fault else None
    try:
        if kind == "stall":
            await _wait_for_peer_close(reader, 60)
            return
        if kind == "gop_status":
            status, size = int(fault.get("status", 2)), int(fault.get("size", 0))
            await _send(writer, recording.GOP_V1.pack(0, 0, 0, 0, 0, 0, bytes(24), 0, 0, 0, 0, 0, size, status))
            await _wait_for_peer_close(reader, 10)
            return
        gop = None
        if rec is not None:
            gop = next((g for what, g in rec.gops(state["position"], True) if what == "gop"), None)
        if gop is None:
            return
        if kind == "other_time":  # the picture stamped `shift` ms (default 1000) off the asked group
            shift = int(fault.get("shift", 1000))
            gop = dataclasses.replace(gop, start=gop.start + shift, video=[(t + shift, u) for t, u in gop.video])
        if kind == "no_start_code":  # video frame `frame` of the GOP without its start code
            n = int(fault.get("frame", 0))
            video = list(gop.video)
            t, unit = video[n]
            video[n] = (t, b"\x00\x00\x02\x01" + unit[4:])
            gop = dataclasses.replace(gop, video=video)
        if state["data_type"] in (0, 2):
            lines, jpeg = _jpeg_pictures(ctx, gop, state["gen1"], state["channel"])[0]
            await _send_jpeg(writer, lines, jpeg, kind == "trickle")
            data = b""
        elif kind in ("jpeg_gop", "jpeg_gop_cut"):  # one JPEG picture in a "zJPG" GOP (cut: no FF D9)
            jpeg = media_cache(ctx).jpegs(gop.width, gop.height)[0]
            if kind == "jpeg_gop_cut":
                jpeg = jpeg[:-2]
            jgop = dataclasses.replace(gop, video=[(gop.start, jpeg)], audio=[], audio_fourcc=None,
                                       video_fourcc=b"zJPG")
            data = recording.pack_v1(jgop)
        elif request.query.get("cmd") == "announce" and state["gop_mode"] == 1:
            data = announce.group(media_cache(ctx), gop, state["position"], fault)
        elif request.query.get("cmd") == "announce":
            data = announce.maker_frame(gop, fault)
        elif state["gop_mode"] == 1:
            data = recording.pack_v1(gop)
            if kind == "index_past":  # index entry `frame` claims more bytes than the payload holds
                at = (recording.GOP_V1.size + len(gop.extension) + recording.ENTRY.size * int(fault.get("frame", 0))
                      + 8)
                data = data[:at] + struct.pack("<I", len(data) + 1000) + data[at + 4:]
        else:
            t, unit = gop.video[0]
            data = recording.maker_video_frame(gop, t, unit, kind != "p_frame")
        if kind == "empty_frame":
            data = media.pack_frame_header(gop.video_fourcc, True, gop.width, gop.height, gop.start, 0)
        if kind == "no_picture":  # the key frame's parameter sets without its slices: nothing to show
            unit = gop.video[0][1]
            cut = len(unit)
            at = unit.find(b"\x00\x00\x01")
            while at >= 0:
                hevc = b"265" in media.fourcc_bytes(gop.video_fourcc)
                if at + 3 < len(unit) and ((unit[at + 3] >> 1) & 0x3F <= 21 if hevc else unit[at + 3] & 0x1F in (1, 5)):
                    cut = at - 1 if at > 0 and unit[at - 1] == 0 else at
                    break
                at = unit.find(b"\x00\x00\x01", at + 3)
            unit = unit[:cut]
            data = recording.maker_video_frame(gop, gop.start, unit, True)
        if kind == "twice":  # more after the one picture
            data += data or b"x" * 4096
        await _send(writer, data)
        await _wait_for_peer_close(reader, 10)
    except (ConnectionError, OSError):
        return


async def _stream(ctx, request, reader, writer, server, fault) -> None:
    state = _sessions(ctx, server).get(request.query.get("session", ""))
    rec = await _recording(ctx, server, state)
    if rec is None:
        return
    v2 = state["cmd"] == "open2"
    kind = fault.get("kind") if fault else None
    after = int(fault.get("after", 0)) if fault else 0
    watcher = asyncio.ensure_future(_wait_for_peer_close(reader))
    sent = 0
    try:
        for what, gop in rec.gops(state["position"], state["direction"] > 0, state.get("end") or 0):
            # A client gone away ends the stream at once; writes to a closed
            # TLS transport do not fail, so look at the transport too, and
            # let the watcher run between groups.
            await asyncio.sleep(0)
            if watcher.done() or writer.is_closing():
                return
            if kind in ("gop_status", "oversized_gop", "close_mid_gop", "stall") and sent == after:
                if kind == "gop_status":
                    status, size = int(fault.get("status", 1)), int(fault.get("size", 0))
                    if v2:
                        await _send(writer, recording.GOP_V2.pack(0, 0, status, size))
                    else:  # a first-generation header of status 0 or 1 carries its data
                        data = bytes(size) if status in (0, 1) else b""
                        await _send(writer, recording.GOP_V1.pack(0, 0, 0, 0, 0, 0, bytes(24), 0, 0, 0, 0, 0, size,
                                                                  status) + data)
                elif kind == "oversized_gop":
                    await _send(writer, recording.GOP_V2.pack(1, 0, 0, int(fault.get("size", 1 << 31))))
                elif kind == "close_mid_gop" and gop is not None:
                    data = recording.pack_v2(gop) if v2 else recording.pack_v1(gop)
                    await _send(writer, data[:len(data) // 2])
                elif kind == "stall":
                    await asyncio.wait_for(watcher, 60)
                return
            jpeg = state.get("data_type") in (0, 2)
            if what == "gop" and jpeg:
                for lines, picture in _jpeg_pictures(ctx, gop, state["gen1"], state["channel"]):
                    await _send_jpeg(writer, lines, picture, kind == "trickle")
            elif what == "gop" and state["gen1"]:
                await _send(writer, recording.pack_frames(gop, first_generation=True))
            elif what == "gop" and state.get("data_type") == 3:
                await _send(writer, recording.pack_frames(gop))
            elif what == "gop":
                await _send(writer, recording.pack_v2(gop) if v2 else recording.pack_v1(gop))
            if what == "gop":
                sent += 1
                state["position"] = gop.start + (int(rec.gop_ms) if state["direction"] > 0 else -1)
                state["sent"] = state.get("sent", 0) + 1
                state["last_gop"] = gop.start
            else:
                status = recording.GHS_OPEN_LATER if what == "later" else recording.GHS_EOS
                if jpeg:  # a picture stream just ends
                    state["ended"] = what
                    return
                if state["gen1"] or state.get("data_type") == 3:  # the framed stream ends with an empty frame
                    await _send(writer, media.pack_frame_header(rec.video_fourcc, False, 0, 0, 0, 0, 0))
                else:
                    await _send(writer, recording.pack_v2_status(status) if v2 else recording.pack_v1_status(status))
                state["ended"] = what
                # The server closes after the end; the client may have gone first.
                await asyncio.wait_for(asyncio.shield(watcher), 5)
                return
    except (ConnectionError, OSError, asyncio.TimeoutError):
        return
    finally:
        watcher.cancel()


def register(router, ctx, server) -> None:
    """Adds the playback CGI of one simulated server."""
    if getattr(server, "is_center", False):
        return
    prefix = "/" + server.prefix.strip("/") if server.prefix.strip("/") else ""

    async def handler(c, request, reader, writer):
        return await serve(c, request, reader, writer, server)
    router.add(prefix + "/apis/zplay.cgi", handler, methods=("GET",))
    router.add(GEN1_PATH, handler, methods=("GET",))
