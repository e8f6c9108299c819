"""The maker's help desk (a Kayako-style REST API), as far as the problem
report uses it: three signed multipart POSTs.

    POST /api/index.php?e=/Tickets/Ticket              -> <tickets><ticket id="T"><posts><post><id>P</id>…
    POST /api/index.php?e=/Tickets/TicketCustomField/T -> <customfields/>
    POST /api/index.php?e=/Tickets/TicketAttachment    -> <attachments><attachment><id>A</id>…

Every request carries "apikey", "salt" and "signature" = Base64(HMAC-SHA256
of the salt keyed with the secret); a wrong key or signature gets 401. The
key and secret are the scenario's "helpdesk" {"api_key", "secret"}, else the
defaults below (tests write them into the client's help-desk settings).

Control API: GET /helpdesk (tickets with their fields and attachments: name,
size, the decoded zip's entry names), DELETE /helpdesk, POST /helpdesk/faults
{"step": "ticket"|"fields"|"attachment", "kind": "status"|"bad_xml"|"stall"|
"close", "status": 4xx, "delay": s, "count": n}, DELETE /helpdesk/faults.
Served on every server's listeners.
"""

from __future__ import annotations

import asyncio
import base64
import hashlib
import hmac
import io
import itertools
import threading
import zipfile
from email.parser import BytesParser
from email.policy import HTTP

from .http import Response

DEFAULT_API_KEY = "5f0c2a8e-1d3b-4c7a-9e6f-2b8d4a1c7e90"
DEFAULT_SECRET = base64.b64encode(bytes(range(72))).decode()  # 96 characters

_lock = threading.Lock()
_tickets: dict = {}
_faults: list = []
_ids = itertools.count(1001)


def _credentials(ctx):
    hd = ctx.scenario.raw.get("helpdesk", {}) if hasattr(ctx.scenario, "raw") else {}
    return hd.get("api_key", DEFAULT_API_KEY), hd.get("secret", DEFAULT_SECRET)


def parse_multipart(request) -> dict:
    ctype = request.headers.get("Content-Type") or ""
    if "multipart/form-data" not in ctype:
        return {}
    msg = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + request.body)
    out = {}
    for part in msg.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if name is not None:
            out[name] = part.get_payload(decode=True) or b""
    return out


def _take_fault(step):
    with _lock:
        for f in _faults:
            if f.get("step") == step and f.get("count", -1) != 0:
                if f.get("count", -1) > 0:
                    f["count"] -= 1
                return dict(f)
    return None


def _xml(text, status=200):
    return Response(status, text.encode(), "text/xml")


def _zip_names(data: bytes):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            bad = z.testzip()
            return z.namelist(), bad is None
    except zipfile.BadZipFile:
        return None, False


async def api(ctx, request, reader, writer):
    step_path = request.query.get("e", "")
    if step_path == "/Tickets/Ticket":
        step = "ticket"
    elif step_path.startswith("/Tickets/TicketCustomField/"):
        step = "fields"
    elif step_path == "/Tickets/TicketAttachment":
        step = "attachment"
    else:
        return _xml("<error>unknown controller</error>", 404)
    form = parse_multipart(request)
    key, secret = _credentials(ctx)
    salt = form.get("salt", b"")
    good = base64.b64encode(hmac.new(secret.encode(), salt, hashlib.sha256).digest())
    if form.get("apikey", b"").decode() != key or not hmac.compare_digest(form.get("signature", b""), good):
        return _xml("<error>Failed to authenticate</error>", 401)
    fault = _take_fault(step)
    if fault:
        kind = fault.get("kind")
        if kind == "stall":
            await asyncio.sleep(float(fault.get("delay", 30)))
        elif kind == "close":
            return None
        elif kind == "status":
            return _xml("<error>%s</error>" % fault.get("body", "refused"), int(fault.get("status", 400)))
        elif kind == "bad_xml":
            return _xml("<tickets><ticket id=")
    text = {k: v.decode("utf-8", "replace") for k, v in form.items() if k != "contents" or step != "attachment"}
    with _lock:
        if step == "ticket":
            tid, pid = str(next(_ids)), str(next(_ids))
            _tickets[tid] = {"id": tid, "post": pid, "form": text, "fields": None, "attachments": []}
            body = ('<?xml version="1.0" encoding="UTF-8"?><tickets><ticket id="%s" flagtype="0">'
                    '<displayid>T-%s</displayid><posts><post><id>%s</id></post></posts></ticket></tickets>' % (tid, tid, pid))
            return _xml(body)
        if step == "fields":
            tid = step_path.rsplit("/", 1)[1]
            if tid not in _tickets:
                return _xml("<error>Ticket not found</error>", 404)
            _tickets[tid]["fields"] = text
            return _xml("<customfields/>")
        tid = text.get("ticketid", "")
        if tid not in _tickets or text.get("ticketpostid") != _tickets[tid]["post"]:
            return _xml("<error>Ticket or post not found</error>", 404)
        data = base64.b64decode(form.get("contents", b""), validate=False)
        names, ok = _zip_names(data)
        _tickets[tid]["attachments"].append({"filename": text.get("filename"), "size": len(data),
                                             "entries": names, "zip_ok": ok, "salt": text.get("salt")})
        aid = next(_ids)
        return _xml("<attachments><attachment><id>%d</id></attachment></attachments>" % aid)


def control_state(method):
    with _lock:
        if method == "DELETE":
            _tickets.clear()
            return {"cleared": True}
        return {"tickets": list(_tickets.values())}


def control_faults(method, body):
    with _lock:
        if method == "DELETE":
            _faults.clear()
            return {"cleared": True}
        _faults.append(dict(body))
        return {"faults": list(_faults)}


def register(router, ctx, server) -> None:
    router.add("/api/index.php", api, ("POST",))
