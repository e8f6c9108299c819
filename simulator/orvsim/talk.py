"""Talking to a camera: ``<prefix>/apis/putaudiostream.cgi``.

A GET without ``token`` is the verification: the session credential (``sid``
or ``zsauth_token``) must be valid, then the answer is the server's XML
``<nvr><return>…</return><err_msg>…</err_msg><token>…</token></nvr>``: return
0 with a fresh upload token, or -10001 while another upload to the same
camera (``guid``) runs. A POST with that token is the upload: a chunked body
without end, read as it arrives; the received bytes are kept per upload
(lead-in zeros counted, then the audio) until the client stops.

Control ``POST /talk {"mode": m, "code": n, "close_after": bytes}``:
``ok`` (default), ``busy`` (-10001), ``refuse`` (``code``), ``nonnumeric``
(return "abc"), ``noreturn``, ``split`` (the answer in several writes with
line breaks and a "\\n0"), ``garbage`` (no ``<nvr>``), ``404``, ``silent``
(answers nothing for 60 s); ``close_after`` ends an upload after that many
bytes. ``GET /talk`` lists the verifications (query values) and uploads
(``guid``, ``sip_conn``, ``sip_notify_id``, ``expect`` header, ``bytes``, ``lead_in_zeros``,
``audio`` as Base64 of the first 256 KiB after the lead-in, ``active``,
``ended``, ``arrivals``: [epoch seconds, bytes so far] per received chunk, the
first 4096), ``DELETE /talk`` resets.
"""

from __future__ import annotations

import asyncio
import base64
import secrets
import threading
import time
from typing import Any, Dict, List

from .http import Response

LEAD_IN = 16192
KEEP_AUDIO = 256 * 1024
KEEP_ARRIVALS = 4096

_lock = threading.Lock()
_config: Dict[str, Any] = {"mode": "ok"}
_verifications: List[dict] = []
_uploads: List[dict] = []
_tokens: Dict[str, str] = {}  # token -> guid


def _xml(ret: str, msg: str, token: str = "") -> str:
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<nvr>\n<return>%s</return>\n'
            '<err_msg>%s</err_msg>\n<token>%s</token>\n</nvr>\n' % (ret, msg, token))


def _busy(guid: str) -> bool:
    return any(u["active"] and u["guid"] == guid for u in _uploads)


async def _verify(ctx, request, writer):
    q = request.query
    with _lock:
        cfg = dict(_config)
        _verifications.append({k: v for k, v in q.items() if k not in ("sid", "zsauth_token")} |
                              {"credential_key": "sid" if "sid" in q else "zsauth_type=" + q.get("zsauth_type", ""),
                               "host_header": request.headers.get("Host", "")})
    if ctx.sessions.validate(request) is None:
        return Response(401, "session is not valid\n")
    mode = cfg.get("mode", "ok")
    guid = q.get("guid", "")
    if mode == "404":
        return Response(404, "not found\n")
    if mode == "silent":
        await asyncio.sleep(60)
        return None
    if mode == "garbage":
        return Response(200, "<html>no answer</html>\n", content_type="text/html")
    with _lock:
        busy = _busy(guid)
        token = secrets.token_urlsafe(12) + "+/="
        if mode == "ok" and not busy:
            _tokens[token] = guid
    if mode == "busy" or busy:
        body = _xml("-10001", "camera is busy")
    elif mode == "refuse":
        body = _xml(str(cfg.get("code", -3)), "refused")
    elif mode == "nonnumeric":
        body = _xml("abc", "what")
    elif mode == "noreturn":
        body = '<nvr><err_msg>none</err_msg></nvr>'
    else:
        body = _xml("0", "success", token)
    if mode == "split":
        with _lock:
            _tokens[token] = guid
        body = "<nvr>\r\n<return>0</return>\r\n<err_msg>ok</err_msg>\n0<token>%s</token>\r\n</nvr>\n" % token
        writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n")
        for i in range(0, len(body), 7):
            writer.write(body[i:i + 7].encode())
            await writer.drain()
            await asyncio.sleep(0.02)
        return None
    return Response(200, body, content_type="text/xml")


async def _upload(ctx, request, reader, writer):
    q = request.query
    token = q.get("token", "")
    with _lock:
        guid = _tokens.pop(token, None)
        cfg = dict(_config)
    if guid is None or guid != q.get("guid", "") or ctx.sessions.validate(request) is None:
        return Response(403, "bad token\n")
    rec = {"guid": guid, "sip_conn": q.get("sip_conn", ""), "sip_notify_id": q.get("sip_notify_id", ""),
           "chunked": "chunked" in (request.headers.get("Transfer-Encoding") or "").lower(),
           "expect": request.headers.get("Expect") or "",
           "bytes": 0, "lead_in_zeros": 0, "audio": bytearray(), "arrivals": [], "active": True, "ended": "",
           "started": time.time(), "raw_query": request.raw_query}
    with _lock:
        _uploads.append(rec)
    close_after = int(cfg.get("close_after", 0) or 0)
    try:
        while True:
            line = await reader.readline()
            if not line:
                rec["ended"] = "client closed"
                break
            size = int(line.split(b";")[0].strip() or b"0", 16)
            if size == 0:
                rec["ended"] = "end of body"
                break
            data = await reader.readexactly(size)
            await reader.readexactly(2)
            with _lock:
                for b in data:
                    if rec["bytes"] < LEAD_IN:
                        if b == 0:
                            rec["lead_in_zeros"] += 1
                    elif len(rec["audio"]) < KEEP_AUDIO:
                        rec["audio"].append(b)
                    rec["bytes"] += 1
                if len(rec["arrivals"]) < KEEP_ARRIVALS:
                    rec["arrivals"].append([time.time(), rec["bytes"]])
            if close_after and rec["bytes"] >= close_after:
                rec["ended"] = "server closed"
                return None
    except (asyncio.IncompleteReadError, ConnectionError, ValueError):
        rec["ended"] = "client aborted"
        return None
    finally:
        with _lock:
            rec["active"] = False
    return Response(200, _xml("0", "done"), content_type="text/xml")


def register(router, ctx, server) -> None:
    async def handler(ctx_, request, reader, writer):
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        if request.method == "POST":
            return await _upload(ctx, request, reader, writer)
        return await _verify(ctx, request, writer)

    handler.streams_body = True
    router.add(server.prefix + "/apis/putaudiostream.cgi", handler, ("GET", "POST"))


def control(method: str, body: dict) -> dict:
    with _lock:
        if method == "POST":
            for key in ("mode", "code", "close_after"):
                if key in body:
                    _config[key] = body[key]
            return {"ok": True}
        if method == "DELETE":
            _config.clear()
            _config["mode"] = "ok"
            _verifications.clear()
            _uploads.clear()
            _tokens.clear()
            return {"ok": True}
        return {"verifications": list(_verifications),
                "uploads": [dict(u, audio=base64.b64encode(bytes(u["audio"])).decode(), arrivals=list(u["arrivals"]))
                            for u in _uploads]}
