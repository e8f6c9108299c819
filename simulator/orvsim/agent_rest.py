"""The REST resources the client's server agent calls beyond sign-in: views,
e-maps and their pictures, bookmarks and metadata, PTZ, manual recording, AI
searches, logistics metadata, failover, the server-log archive, the user
action log and watermarks.

Each answers a small reply of the right shape once the request presents a
live session (any form `SessionStore.validate` knows); without one it answers
401 with {"error_code":"-1"}. Every handler honours the request faults of
`context.Faults` through `fault_response`, which the sign-in CGIs use too:

* "status", "return_code" as in `rest.apply_fault`;
* "slow": wait ``delay`` seconds, then answer normally;
* "close": drop the connection without an answer;
* "oversized": answer 200 with ``size`` bytes of "x";
* "server_error": answer ``status`` (default 500) with the server's own error
  body for ``field`` = ``value``: "intra_code" as
  {"error":{"errors":[{"intra_code":v}],"message":m}}, "statusCode" as
  {"ReturnStatus":{"statusCode":v,"statusString":m}}, any other field
  ("ret_code", "error_code") as a flat {field: v, "mesg": m}.
"""

from __future__ import annotations

import asyncio
import json
import uuid
from typing import Optional, Tuple

from . import agent_ops
from .http import Response

PASS = object()   # no fault response: answer normally


async def fault_response(fault) -> object:
    """Response for a fired fault, None to drop the connection, or PASS."""
    if not fault:
        return PASS
    kind = fault.get("kind")
    if kind == "slow":
        await asyncio.sleep(float(fault.get("delay", 1.0)))
        return PASS
    if kind == "close":
        return None
    if kind == "server_error":
        field = fault.get("field", "intra_code")
        value = fault.get("value", 1)
        message = fault.get("message", "simulated failure")
        if field == "intra_code":
            body = {"error": {"errors": [{"intra_code": value}], "message": message}}
        elif field == "statusCode":
            body = {"ReturnStatus": {"statusCode": value, "statusString": message}}
        else:
            body = {field: value, "mesg": message}
        return Response.json(body, int(fault.get("status", 500)))
    if kind == "oversized":
        return Response(200, b"x" * int(fault.get("size", 16 * 1024 * 1024)), "application/octet-stream")
    from .rest import apply_fault
    r = apply_fault(fault)
    return PASS if r is None else r


def _ok(obj) -> Response:
    return Response.json(obj)


EMAP_IMAGE = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4


def _answer(ctx, request, prefix: str) -> Response:
    path = request.path
    rel = path[len(prefix):] if path.startswith(prefix) else path
    m = request.method
    store = ctx.__dict__.setdefault("agent_rest", {"views": {}, "emaps": {}})

    if rel.startswith("/management/views"):
        if m == "POST":
            body = request.json() or {}
            for v in body.get("view_list", []):
                store["views"][str(v.get("view_guid") or v.get("guid") or uuid.uuid4())] = v
        return _ok({"success": True, "request_id": request.query.get("request_id", "")})
    if rel.startswith("/management/emaps"):
        if rel.endswith("/image"):
            if m == "GET":
                return Response(200, EMAP_IMAGE, "image/png")
            return _ok({"code": "0", "mesg": ""})
        return _ok({"success": True, "request_id": request.query.get("request_id", "")})
    if rel.startswith("/management/watermark"):
        return agent_ops.answer_watermark(ctx, request, rel)
    if rel in ("/orvip/Event/recvNotify/Bookmark", "/orvip/Metadata/Remove"):
        return _ok({"ReturnStatus": {"statusCode": 0, "statusString": ""}})
    if rel in ("/orvip/Metadata/Query_ai", "/orvip/Metadata/query_face_person_name_group_list"):
        key = "metadatalist" if rel.endswith("Query_ai") else "person_name_list"
        return _ok({"ReturnStatus": {"statusCode": 0, "statusString": "", "extra": {"count": 0, key: []}}})
    if rel.startswith("/ptz/v1/channel_list/"):
        return agent_ops.answer_ptz(ctx, request, rel)
    if rel == "/apis/mrec.cgi":
        return agent_ops.answer_recording(ctx, request)
    if rel == "/open_ai/orv_ai_cgi/iva/cmd":
        return _ai_command(ctx, request)
    if rel == "/open_ai/orv_ai_cgi/search/name":
        return _ok({"success": "TRUE", "error_code": 0, "error_message": ""})
    if rel == "/open_ai/orv_ai_cgi/search/photo":
        return _ok({"ret_code": 0, "mesg": "", "photo": "iVBORw0KGgo="})
    if rel == "/open_ai/orv_ai_cgi/services":
        return _ok({"ret_code": 0, "mesg": "", "provider_list": []})
    if path == "/orvproprojects/vendralogis/metadata":
        return agent_ops.answer_logistics(ctx, request)
    if rel == "/failover/get_status":
        return _ok({"success": True, "enabled": False, "group_enabled": False, "status": 0, "ui_status": 0,
                    "group_status": []})
    if rel == "/failover/get_history":
        return _ok({"success": True, "datas": []})
    if rel in ("/logs/centerSystemClient", "/logs/surveillanceSystemClient"):
        return agent_ops.answer_audit(ctx, request)
    return Response(404, "not found\n")


# How the AI command endpoint answers a service's capability query, by
# subject: "json" (the default; a v2 service), "404" (a "404…" text: the
# command does not exist), "html" (a web server page), "fail" (HTTP 500),
# "garbage" (no JSON).
def _ai_state(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_supports", {"modes": {}, "queries": {}})


def _ai_command(ctx, request) -> Response:
    envelope = request.json() if request.body else None
    if not isinstance(envelope, dict) or not isinstance(envelope.get("cmd"), str):
        return Response(400, "bad envelope\n")
    subject = str(envelope.get("subject_name", ""))
    state = _ai_state(ctx)
    if envelope["cmd"].startswith("/orv/supports"):
        state["queries"][subject] = state["queries"].get(subject, 0) + 1
        mode = state["modes"].get(subject, "json")
        if mode == "404":
            return Response(200, "404 Not Found\n", "text/plain")
        if mode == "html":
            return Response(200, "  <html><body>not here</body></html>", "text/html")
        if mode == "fail":
            return Response(500, "internal error\n")
        if mode == "garbage":
            return Response(200, "{oops", "application/json")
        return _ok({"error_code": 0, "error_message": "", "min_client_version": "2.0.0",
                    "human_search": {"condition": True, "semantics": False, "has_result": True},
                    "image_search": {"human": True}})
    return _ok({"error_code": 0, "error_message": "", "data": {}})


def control_ai_supports(ctx, method: str, body: dict) -> dict:
    state = _ai_state(ctx)
    if method == "DELETE":
        state["modes"].clear()
        state["queries"].clear()
    elif method == "POST":
        state["modes"][str(body.get("subject", ""))] = str(body.get("mode", "json"))
    return state


def register(router, ctx, server) -> None:
    prefix = server.prefix

    async def handler(ctx_, request, reader, writer):
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        if ctx.sessions.validate(request) is None:
            return Response.json({"error_code": "-1", "error_message": "session is not valid"}, 401)
        if request.path == prefix + "/apis/diagnosis.cgi":
            return await agent_ops.stream_log_archive(ctx, request, writer)
        return _answer(ctx, request, prefix)

    for p in ("/management/", "/ptz/v1/channel_list/", "/orvip/", "/open_ai/orv_ai_cgi/", "/failover/", "/logs/"):
        router.add_prefix(prefix + p, handler)
    for p in ("/management/views", "/management/emaps", "/apis/mrec.cgi", "/apis/diagnosis.cgi"):
        router.add(prefix + p, handler)
    router.add("/orvproprojects/vendralogis/metadata", handler, ("GET",))
