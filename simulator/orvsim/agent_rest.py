"""The REST resources the client's server agent calls beyond sign-in: views,
e-maps and their pictures, bookmarks and metadata, PTZ, manual recording, AI
searches, logistics metadata, failover, the server-log archive, the user
action log and watermarks.

Each answers a small reply of the right shape once the request presents a
live session (any form `SessionStore.validate` knows); without one it answers
401 with {"error_code":"-1"}. A credential in the query must also be in the
form this server's type and version take (`query_form_accepted`): a Center
takes "orvcenter_token" (or "zsauth_token" with "zsauth_type=1" from 2.0.9
on), a server managed by a Center "zsauth_token" with type 1 or 3 (the
agent's form) or "orvcenter_token" (the form of the client's own URLs), a
recording server "sid" (or, once its version passes the client's gate,
"zsauth_token" with type 0; with type 3 always); any other form is refused
with 401 even when the session is alive. A bookmark added or removed is
pushed as the server's bookmark notice, and listed by bookmark queries until
it is removed (`notices.note_bookmark_added`); the scenario's own bookmarks
stay listed and unannounced. Every handler honours the request faults of
`context.Faults` through `fault_response`, which the sign-in CGIs use too:

* "status", "return_code" as in `rest.apply_fault`;
* "slow": wait ``delay`` seconds, then answer normally;
* "close": drop the connection without an answer;
* "oversized": answer 200 with ``size`` bytes of "x";
* "padded": answer normally (or ``body``), padded with spaces to ``size``
  bytes by the server (see `context.Faults`);
* "server_error": answer ``status`` (default 500) with the server's own error
  body for ``field`` = ``value``: "intra_code" as
  {"error":{"errors":[{"intra_code":v}],"message":m}}, "statusCode" as
  {"ReturnStatus":{"statusCode":v,"statusString":m}}, any other field
  ("ret_code", "error_code") as a flat {field: v, "mesg": m}.
"""

from __future__ import annotations

import asyncio
import json
import re
import uuid
from typing import Optional, Tuple

from . import agent_ops, emappictures
from .http import Response, percent_decode

PASS = object()   # no fault response: answer normally


async def fault_response(fault) -> object:
    """Response for a fired fault, None to drop the connection, or PASS."""
    if not fault:
        return PASS
    kind = fault.get("kind")
    if kind == "slow":
        await asyncio.sleep(float(fault.get("delay", 1.0)))
        return PASS
    if kind == "silent":
        from . import stalls
        await stalls.hold(fault)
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
    if kind == "padded" and "body" in fault:
        # Padded later by the server; the body stands in for the handler's.
        return Response(200, str(fault["body"]), "application/json")
    from .rest import apply_fault
    r = apply_fault(fault)
    return PASS if r is None else r


def version_passes(server_type: int, version: str) -> bool:
    """Whether a server of this type and version takes the newer credential
    form: at least three decimal parts, weighed major*1000 + minor*100 +
    patch*10 against the type's minimum."""
    minimum = {0: "2.0.9.0", 1: "2.0.9.0", 7: "2.0.9.0", 2: "1.0.0.0", 3: "1.0.0.0"}.get(server_type)
    if server_type in (4, 5):
        return True
    if minimum is None:
        return False

    def weight(text: str) -> Optional[int]:
        parts = str(text).split(".")
        if len(parts) < 3 or not all(p.isdigit() for p in parts[:3]):
            return None
        return int(parts[0]) * 1000 + int(parts[1]) * 100 + int(parts[2]) * 10

    have, need = weight(version), weight(minimum)
    return have is not None and need is not None and have >= need


def accepted_query_forms(server) -> set:
    """The credential forms of the query a server takes, each as (keys sent,
    zsauth_type or None)."""
    t = int(server.type)
    fresh = version_passes(t, server.version)
    if t == 7:
        forms = {(("orvcenter_token",), None)}
        if fresh:
            forms.add((("zsauth_token",), "1"))
        return forms
    if t in (1, 3, 5):
        return {(("zsauth_token",), "1"), (("zsauth_token",), "3"), (("orvcenter_token",), None)}
    forms = {(("sid",), None), (("zsauth_token",), "3")}
    if fresh:
        forms.add((("zsauth_token",), "0") if t in (0, 2, 6) else (("sid", "zsauth_token"), "0"))
    return forms


def query_form_accepted(request) -> bool:
    """True when the query carries no credential or carries one in a form of
    this server (see `accepted_query_forms`); a header-only request is left
    to the session check."""
    q = request.query
    keys = tuple(k for k in ("orvcenter_token", "sid", "zsauth_token") if k in q)
    if not keys:
        return True
    keys = tuple(sorted(keys))
    if "sid" in keys and "zsauth_token" in keys and q["sid"] != q["zsauth_token"]:
        return False
    form = (keys, q.get("zsauth_type"))
    return form in {(tuple(sorted(k)), z) for k, z in accepted_query_forms(request.server)}


def _ok(obj) -> Response:
    return Response.json(obj)




def failover_settings(server) -> dict:
    """A recording server's failover status answer: its own settings at the
    root (a server in no failover group unless the scenario's
    "failover_settings" says otherwise) and an empty group list."""
    reply = {"success": True, "enabled": False, "group_enabled": False,
             "active_server_ipaddr": "", "active_server_name": "", "active_server_port": 0,
             "spare_server_ipaddr": "", "spare_server_name": "", "spare_server_port": 0,
             "center_autonomy_id": "", "center_ipaddr": "", "center_port": 0,
             "channel_num": len(server.cameras), "group_id": 0, "group_name": "",
             "server_type": "active", "status": "normal", "ui_status": 0, "group_status": []}
    reply.update(server.raw.get("failover_settings", {}))
    return reply


def _not_found(what: str) -> Response:
    return Response.json({"success": False, "message": f"no such {what}"}, 404)


def _segment(rel: str, base: str) -> Tuple[str, str]:
    """('<id>', '<rest>') of base + "/<id>[/<rest>]", the id percent-decoded."""
    tail = rel[len(base):].lstrip("/")
    seg, _, rest = tail.partition("/")
    return percent_decode(seg), rest


def _list_body(request, key: str) -> Optional[list]:
    body = request.json()
    if not isinstance(body, dict) or not isinstance(body.get(key), list):
        return None
    return [o for o in body[key] if isinstance(o, dict)]


def _edit_resource(request, rel: str, base: str, kind: str, store: dict) -> Response:
    """Add (POST base), change (PATCH base/<guid>) or remove (DELETE
    base/<guid>) one view or e-map; an unknown guid is answered 404."""
    key = kind + "_list"
    items = store[kind + "s"]
    ok = _ok({"success": True, "request_id": request.query.get("request_id", "")})
    guid, _ = _segment(rel, base)
    if request.method == "POST" and not guid:
        objs = _list_body(request, key)
        if objs is None:
            return Response.json({"success": False, "message": f"{key} missing"}, 400)
        for o in objs:
            items[str(o.get("guid") or o.get(kind + "_guid") or uuid.uuid4())] = o
        return ok
    if not guid:
        return Response(405, "method not allowed\n")
    if guid not in items:
        return _not_found(kind)
    if request.method == "PATCH":
        objs = _list_body(request, key)
        if objs is None:
            return Response.json({"success": False, "message": f"{key} missing"}, 400)
        for o in objs:
            items[guid] = dict(items[guid], **o)
        return ok
    if request.method == "DELETE":
        del items[guid]
        store["images"].pop(guid, None)
        return ok
    return Response(405, "method not allowed\n")


def _emap_image(request, rel: str, store: dict) -> Response:
    guid, _ = _segment(rel, "/management/emaps")
    if guid not in store["emaps"]:
        return _not_found("e-map")
    if request.method == "GET":
        # A picture drawn for the scenario's e-map (PNG or SVG as its
        # "image_format" says); an upload is kept in the state ("images")
        # for tests to read.
        from .notices import emap_object
        raws = [m for m in request.server.raw.get("emaps", []) if emap_object(request.server, m).get("guid") == guid]
        seed = sum(guid.encode()) % 7
        body, kind = emappictures.picture(raws[0] if raws else {}, seed)
        return Response(200, body, kind)
    if request.method == "PUT":
        store["images"][guid] = request.body.rstrip(b"\0").decode("latin-1")
        return _ok({"code": "0", "mesg": ""})
    return Response(405, "method not allowed\n")


def _push_bookmark_notice(ctx, request, record: dict, retrive: int) -> None:
    """The server's change notice of one bookmark (retrive 0 added, 1
    removed) to the server's notice sockets, after the answer."""
    rec = dict(record, type="BOOKMARK", retrive=retrive)
    reason = {"type": 6, "action": 6000, "command_id": ""}
    text = json.dumps({"server": {"notice_reason": reason, "user_added_resource": {
        "metadata": {"metadata_list": [rec], "count": 1}}}})
    name = request.server.name

    async def push():
        await asyncio.sleep(0.02)
        await ctx.notices.push(name, text)

    asyncio.ensure_future(push())


def _bookmark(ctx, request, store: dict) -> Response:
    objs = _list_body(request, "eventObjects")
    if objs is None:
        return Response.json({"ReturnStatus": {"statusCode": 22, "statusString": "eventObjects missing"}}, 400)
    for o in objs:
        meta = o.get("metadata") if isinstance(o.get("metadata"), dict) else {}
        # A new bookmark gets its id here, as a server gives one.
        oid = str(o.get("oid") or meta.get("GUID") or uuid.uuid4()).upper()
        record = dict(o, oid=oid)
        store["metadata"][oid] = record
        from .notices import note_bookmark_added
        note_bookmark_added(request.server, record)
        _push_bookmark_notice(ctx, request, record, 0)
    return _ok({"ReturnStatus": {"statusCode": 0, "statusString": ""}})


def _remove_metadata(ctx, request, store: dict) -> Response:
    oid = request.query.get("oid", "")
    if oid not in store["metadata"]:
        return _ok({"ReturnStatus": {"statusCode": 3, "statusString": "no such metadata"}})
    record = store["metadata"].pop(oid)
    # Only a bookmark added here is unlisted and announced: the scenario's own
    # stay listed by queries, so no notice contradicts them.
    if isinstance(record, dict) and "channel_guid_list" in record:
        from .notices import note_bookmark_removed
        note_bookmark_removed(request.server, oid)
        _push_bookmark_notice(ctx, request, dict(record, oid=oid), 1)
    return _ok({"ReturnStatus": {"statusCode": 0, "statusString": ""}})


def _answer(ctx, request, prefix: str) -> Response:
    path = request.path
    rel = path[len(prefix):] if path.startswith(prefix) else path
    m = request.method
    store = agent_ops.resources(ctx, request.server)

    if rel.startswith("/management/views"):
        return _edit_resource(request, rel, "/management/views", "view", store)
    if rel.startswith("/management/emaps"):
        if rel.endswith("/image"):
            return _emap_image(request, rel, store)
        return _edit_resource(request, rel, "/management/emaps", "emap", store)
    if rel.startswith("/management/watermark"):
        return agent_ops.answer_watermark(ctx, request, rel)
    if rel == "/orvip/Event/recvNotify/Bookmark":
        return _bookmark(ctx, request, store)
    if rel == "/orvip/Metadata/Remove":
        return _remove_metadata(ctx, request, store)
    if rel.startswith("/ptz/v1/channel_list/"):
        return agent_ops.answer_ptz(ctx, request, rel)
    if rel == "/apis/mrec.cgi":
        return agent_ops.answer_recording(ctx, request)
    if rel == "/open_ai/orv_ai_cgi/iva/cmd":
        return _ai_command(ctx, request)
    if path.startswith("/orvfaceinsight/apis/stream_tasks/"):
        return _face_event_request(ctx, request)
    if path == "/orvproprojects/vendralogis/metadata":
        return agent_ops.answer_logistics(ctx, request)
    if rel == "/failover/get_status":
        return _ok(failover_settings(request.server))
    if rel == "/failover/get_history":
        return _ok({"success": True, "datas": []})
    if rel in ("/logs/centerSystemClient", "/logs/surveillanceSystemClient"):
        return agent_ops.answer_audit(ctx, request)
    return Response(404, "not found\n")


# How the AI command endpoint answers a service's capability query, by
# subject: "json" (the default; a v2 service), "404" (a "404…" text: the
# command does not exist), "html" (a web server page), "fail" (HTTP 500),
# "garbage" (no JSON), "silent" (never answered).
def _ai_state(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_supports", {"modes": {}, "queries": {}, "human_search": {}})


def _result_id(cmd: str) -> str:
    """The result id of a "/face/result_image?result_id=…" command."""
    query = cmd.partition("?")[2]
    return percent_decode(dict(p.partition("=")[::2] for p in query.split("&")).get("result_id", ""))


def _ai_log(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_commands", {"commands": [], "uploads": [], "upload_answer": None})


def _record_ai_request(ctx, request) -> None:
    """Every request to the AI command endpoint, as sent: its Content-Type
    and its body (base64), for the wire-form tests."""
    import base64
    _ai_log(ctx)["commands"].append({"content_type": request.headers.get("Content-Type") or "",
                                     "body_b64": base64.b64encode(request.body).decode()})


def _multipart_fields(content_type: str, body: bytes):
    """The parts of a multipart/form-data body: [(headers text, bytes)], or
    None when the body does not follow the form (each part's headers end
    with a blank line, each part with CRLF before the next boundary)."""
    m = re.search(r"boundary=([^;\s]+)", content_type)
    if not m:
        return None
    delim = b"--" + m.group(1).encode()
    if not body.startswith(delim + b"\r\n") or not body.endswith(delim + b"--\r\n"):
        return None
    parts = []
    for chunk in body[len(delim) + 2:-(len(delim) + 4)].split(b"\r\n" + delim + b"\r\n"):
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            return None
        parts.append((head.decode("utf-8", "replace"), data))
    if parts:
        last_head, last_data = parts[-1]
        if not last_data.endswith(b"\r\n"):
            return None
        parts[-1] = (last_head, last_data[:-2])
    return parts


def _face_upload(ctx, request) -> Response:
    """``/face/profiles/upload/local`` as a multipart form: the fields CMD,
    sub_name and files are recorded; the answer is the face found (with
    ``face_postion``, spelled as the service spells it) or, as control
    /ai/commands set it, {"code": n}."""
    log = _ai_log(ctx)
    parts = _multipart_fields(request.headers.get("Content-Type") or "", request.body)
    if parts is None:
        return Response(400, "bad form\n")
    fields = {}
    for head, data in parts:
        name = re.search(r'name="([^"]*)"', head)
        filename = re.search(r'filename="([^"]*)"', head)
        ctype = re.search(r"Content-Type: ([^\r\n]*)", head)
        fields[name.group(1) if name else ""] = {
            "head": head, "size": len(data), "filename": filename.group(1) if filename else None,
            "content_type": ctype.group(1) if ctype else None,
            "text": data.decode("utf-8", "replace") if not filename else None}
    log["uploads"].append(fields)
    answer = log["upload_answer"]
    if isinstance(answer, dict) and answer.get("code"):
        return _ok({"error_code": int(answer["code"]), "error_message": "no face in the photo"})
    face_id = f"f{len(log['uploads'])}"
    # The photo joins the face-profile store of the form's service.
    from . import faceprofiles
    photo = next(((head, data) for head, data in parts if 'name="files"' in head), None)
    if photo is not None:
        files = fields.get("files", {})
        faceprofiles.note_upload(ctx, (fields.get("sub_name") or {}).get("text") or "", face_id,
                                 files.get("filename") or "", files.get("content_type") or "", photo[1])
    return _ok({"error_code": 0, "error_message": "",
                "faces": [{"face_id": face_id,
                           "face_postion": {"x": 10, "y": 12, "w": 40, "h": 48}}]})


def control_ai_commands(ctx, method: str, body: dict) -> dict:
    """GET the AI command requests and uploads received; POST
    {"upload_answer": {"code": n} | null} sets the upload's answer; DELETE
    forgets all."""
    log = _ai_log(ctx)
    if method == "DELETE":
        log.update({"commands": [], "uploads": [], "upload_answer": None})
    elif method == "POST" and "upload_answer" in body:
        log["upload_answer"] = body["upload_answer"]
    return log


def ai_command_silent(ctx, request) -> bool:
    """Whether the server never answers this command: a face result whose
    picture mode is "silent", a capability query of a subject in mode
    "silent", a face task whose fisheye answer is "silent"."""
    try:
        envelope = json.loads(request.body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return False
    if not isinstance(envelope, dict) or not isinstance(envelope.get("cmd"), str):
        return False
    cmd = envelope["cmd"]
    from . import peoplecounting
    if peoplecounting.silent(cmd, str(envelope.get("subject_name", ""))):
        return True
    if cmd.startswith("/face/result_image"):
        return _ai_faces(ctx)["images"].get(_result_id(cmd)) == "silent"
    if cmd.startswith("/orv/supports"):
        return _ai_state(ctx)["modes"].get(str(envelope.get("subject_name", ""))) == "silent"
    m = re.match(r"^/stream_tasks/([^/?]+)\?from=non_mobile$", cmd)
    if m:
        return _ai_fisheye(ctx)["tasks"].get(percent_decode(m.group(1))) == "silent"
    return False


def _count_silent(ctx, request) -> None:
    """A silent command still counts as asked (face results, capability
    queries, fisheye queries)."""
    envelope = json.loads(request.body.decode("utf-8"))
    cmd = envelope["cmd"]
    if cmd.startswith("/face/result_image"):
        rid = _result_id(cmd)
        faces = _ai_faces(ctx)
        faces["requests"][rid] = faces["requests"].get(rid, 0) + 1
    elif cmd.startswith("/orv/supports"):
        subject = str(envelope.get("subject_name", ""))
        state = _ai_state(ctx)
        state["queries"][subject] = state["queries"].get(subject, 0) + 1
    elif not cmd.startswith("/v2/tasks?"):  # a task list keeps its own log (peoplecounting.py)
        task = percent_decode(cmd.split("/")[2].partition("?")[0])
        state = _ai_fisheye(ctx)
        state["requests"][task] = state["requests"].get(task, 0) + 1


def _ai_command(ctx, request) -> Response:
    _record_ai_request(ctx, request)
    if (request.headers.get("Content-Type") or "").startswith("multipart/form-data"):
        return _face_upload(ctx, request)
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
        human = {"condition": True, "semantics": False, "has_result": True}
        human.update(state["human_search"].get(subject, {}))
        return _ok({"error_code": 0, "error_message": "", "min_client_version": "2.0.0",
                    "human_search": human, "image_search": {"human": True}})
    if envelope["cmd"].startswith("/face/result_image"):
        # The picture of a recognition result, as set by control /ai/faces.
        result_id = _result_id(envelope["cmd"])
        faces = _ai_faces(ctx)
        faces["requests"][result_id] = faces["requests"].get(result_id, 0) + 1
        answer = faces["images"].get(result_id)
        if answer is None:
            answer = next((b for p, b in faces["prefixes"].items() if result_id.startswith(p)), None)
        if answer is None:
            return Response(404, "no such result\n")
        if answer == "fail":
            return Response(500, "internal error\n")
        kind = "image/png" if answer.startswith(b"\x89PNG") else "image/jpeg"
        return Response(200, answer, kind)
    if envelope["cmd"].startswith("/v2/preferences"):
        # The counting application's live-counter preference, one per server;
        # control /ai/preferences sets it or makes the answers fail.
        prefs = _ai_preferences(ctx)
        prefs["requests"].append(str(envelope.get("method", "")))
        if prefs["fail"]:
            return _ok({"error_code": 5, "error_message": "refused"})
        if envelope.get("method") == "PATCH":
            body = envelope.get("body") if isinstance(envelope.get("body"), dict) else {}
            prefs["value"] = bool(body.get("show_live_counter_name", False))
            return _ok({"error_code": 0})
        if prefs["omit"]:
            return _ok({"error_code": 0})
        return _ok({"error_code": 0, "show_live_counter_name": prefs["value"]})
    command = _task_command(ctx, envelope)
    if command is not None:
        return command
    m = re.match(r"^/stream_tasks/([^/?]+)\?from=non_mobile$", envelope["cmd"])
    if m and envelope.get("method") == "GET":
        return _face_task_fisheye(ctx, percent_decode(m.group(1)))
    from . import peoplecounting
    counting = peoplecounting.answer(request.server, envelope)
    if counting is not None:
        return counting
    if envelope["cmd"].startswith("/v2/tasks"):
        # The AI tasks of the server with their area-stay thresholds, from the
        # scenario entry's "ai_tasks" ({"task_id", "dwell_time", ...}).
        return _ok({"tasks": request.server.raw.get("ai_tasks", []) if request.server else []})
    return _ok({"error_code": 0, "error_message": "", "data": {}})


# Task commands: switching a task on or off and deleting it, for face
# recognition ("/stream_tasks/<id>...") and the human types ("/v2/tasks/<id>...").
_TASK_FORMS = [
    (re.compile(r"^/stream_tasks/([^/?]+)/status\?from=non_mobile$"), "POST", "switch", "status"),
    (re.compile(r"^/v2/tasks/([^/?]+)/enabled\?from=non_mobile$"), "PATCH", "switch", "enabled"),
    (re.compile(r"^/stream_tasks/([^/?]+)\?from=non_mobile$"), "DELETE", "delete", None),
    (re.compile(r"^/v2/tasks/([^/?]+)\?from=non_mobile$"), "DELETE", "delete", None),
]


def _ai_fisheye(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_fisheye", {"tasks": {}, "requests": {}})


def _face_task_fisheye(ctx, task: str) -> Response:
    """A face-recognition task's settings with the dewarped view it analyses,
    as control /ai/fisheye set them: "fail" (500), "garbage" (no JSON),
    {"error_code": n}, {"fisheye_info": {...}} (kept under data.task), or
    nothing (a task without fisheye settings)."""
    state = _ai_fisheye(ctx)
    state["requests"][task] = state["requests"].get(task, 0) + 1
    answer = state["tasks"].get(task)
    if answer == "fail":
        return Response(500, "internal error\n")
    if answer == "garbage":
        return Response(200, "{oops", "application/json")
    if isinstance(answer, dict) and answer.get("error_code"):
        return _ok({"error_code": int(answer["error_code"]), "error_message": "refused"})
    info = answer.get("fisheye_info", {}) if isinstance(answer, dict) else {}
    return _ok({"error_code": 0, "error_message": "", "data": {"task": {"task_id": task, "fisheye_info": info}}})


def control_ai_fisheye(ctx, method: str, body: dict) -> dict:
    """POST {"task", "answer"} sets what a face task's settings query gets
    (see _face_task_fisheye); DELETE forgets all; the answer holds the
    answers and how often each task was asked."""
    state = _ai_fisheye(ctx)
    if method == "DELETE":
        state.update({"tasks": {}, "requests": {}})
    elif method == "POST" and "task" in body:
        state["tasks"][str(body["task"])] = body.get("answer")
    return state


def _ai_tasks(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_tasks", {"enabled": {}, "deleted": [], "refuse": [], "commands": []})


def _task_command(ctx, envelope: dict):
    cmd = envelope["cmd"]
    method = str(envelope.get("method", ""))
    body = envelope.get("body") if isinstance(envelope.get("body"), dict) else None
    for pattern, wanted, kind, key in _TASK_FORMS:
        m = pattern.match(cmd)
        if not m or method != wanted:
            continue
        state = _ai_tasks(ctx)
        task = m.group(1)
        state["commands"].append({"cmd": cmd, "subject_name": envelope.get("subject_name", ""),
                                  "method": method, "body": body})
        if body is None:
            return _ok({"error_code": 22, "error_message": "body missing"})
        if task in state["refuse"]:
            return _ok({"error_code": 13, "error_message": "task refused the command"})
        if kind == "delete":
            state["deleted"].append(task)
            state["enabled"].pop(task, None)
        elif key == "status" and body.get("status") in ("enable", "disable"):
            state["enabled"][task] = body["status"] == "enable"
        elif key == "enabled" and isinstance(body.get("enabled"), bool):
            state["enabled"][task] = body["enabled"]
        else:
            return _ok({"error_code": 22, "error_message": "bad body"})
        return _ok({"error_code": 0, "error_message": ""})
    return None


def control_ai_tasks(ctx, method: str, body: dict) -> dict:
    """POST {"refuse": [task ids]} makes those tasks refuse every command
    (error_code 13); DELETE forgets all; the answer holds each task's state,
    the deleted tasks and the commands received."""
    state = _ai_tasks(ctx)
    if method == "DELETE":
        state.update({"enabled": {}, "deleted": [], "refuse": [], "commands": []})
    elif method == "POST" and isinstance(body.get("refuse"), list):
        state["refuse"] = [str(t) for t in body["refuse"]]
    return state


# Face events of a face-recognition task, per task id, as set by control
# /ai/faceevents; listed with the session id in the query, deleted with a
# Bearer header only.
def _face_events(ctx) -> dict:
    return ctx.__dict__.setdefault("face_events", {"events": {}, "deleted": []})


def control_face_events(ctx, method: str, body: dict) -> dict:
    """POST {"task", "events": [{"event_id", "name"}]} sets a task's events;
    DELETE forgets all; the answer holds the events and the deleted ids."""
    state = _face_events(ctx)
    if method == "DELETE":
        state.update({"events": {}, "deleted": []})
    elif method == "POST":
        state["events"][str(body.get("task", ""))] = list(body.get("events", []))
    return state


def _face_event_request(ctx, request) -> Response:
    m = re.match(r"^/orvfaceinsight/apis/stream_tasks/([^/]+)/events(?:/([^/]+))?$", request.path)
    if not m:
        return Response(404, "not found\n")
    state = _face_events(ctx)
    task, event = m.group(1), m.group(2)
    if request.method == "GET" and event is None:
        return _ok({"error_code": 0, "events": state["events"].get(task, [])})
    if request.method == "DELETE" and event is not None:
        if not (request.headers.get("Authorization") or "").startswith("Bearer ") or "sid" in request.query:
            return Response.json({"error_code": "-1", "error_message": "Bearer header wanted"}, 401)
        events = state["events"].get(task, [])
        if not any(str(e.get("event_id")) == event for e in events):
            return Response.json({"error_code": 4, "error_message": "no such event"}, 404)
        state["events"][task] = [e for e in events if str(e.get("event_id")) != event]
        state["deleted"].append(event)
        return _ok({"error_code": 0})
    return Response(405, "method not allowed\n")


def _ai_preferences(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_preferences", {"value": False, "fail": False, "omit": False, "requests": []})


def control_ai_preferences(ctx, method: str, body: dict) -> dict:
    """POST {"value", "fail", "omit"} (each optional) sets the preference,
    makes every answer a refusal, or leaves the value out of read answers;
    the answer lists the methods asked so far."""
    prefs = _ai_preferences(ctx)
    if method == "POST":
        for key in ("value", "fail", "omit"):
            if key in body:
                prefs[key] = bool(body[key])
    return prefs


def _ai_faces(ctx) -> dict:
    return ctx.__dict__.setdefault("ai_faces", {"images": {}, "requests": {}, "prefixes": {}})


def control_ai_faces(ctx, method: str, body: dict) -> dict:
    """POST {"result_id", "base64"} sets a result's picture (any bytes; a
    PNG is answered as image/png), {"result_id", "mode": "fail"} makes it
    fail, "mode": "silent" leaves it unanswered; {"prefix", "base64"} answers
    every result id with that beginning (the benchmark's streams); DELETE
    forgets all; the answer counts the requests per result id."""
    faces = _ai_faces(ctx)
    if method == "DELETE":
        faces["images"].clear()
        faces["requests"].clear()
        faces["prefixes"].clear()
    elif method == "POST" and "prefix" in body:
        import base64
        faces["prefixes"][str(body["prefix"])] = base64.b64decode(str(body.get("base64", "")))
    elif method == "POST":
        rid = str(body.get("result_id", ""))
        if body.get("mode") in ("fail", "silent"):
            faces["images"][rid] = body["mode"]
        else:
            import base64
            faces["images"][rid] = base64.b64decode(str(body.get("base64", "")))
    return {"requests": faces["requests"], "results": sorted(faces["images"])}


def control_ai_supports(ctx, method: str, body: dict) -> dict:
    state = _ai_state(ctx)
    if method == "DELETE":
        state["modes"].clear()
        state["queries"].clear()
        state["human_search"].clear()
    elif method == "POST" and isinstance(body.get("human_search"), dict):
        # The people-search flags answered for one subject, over the defaults.
        state["human_search"][str(body.get("subject", ""))] = dict(body["human_search"])
    elif method == "POST":
        state["modes"][str(body.get("subject", ""))] = str(body.get("mode", "json"))
    return state


async def _live_image(ctx, request) -> Response:
    """``getliveimage.cgi``: a channel's picture, or with ``test=yes`` the
    camera pages' test snapshot of connection data not yet kept."""
    from . import camconfig
    if request.query.get("test") == "yes":
        return await camconfig.test_image(ctx, request)
    if request.server and camconfig.live_image_refused(request.server, request.query.get("guid", "")):
        return Response(404, "no picture\n")
    return await agent_ops.answer_live_image(ctx, request)


def _png(width: int, height: int, rgb: Tuple[int, int, int]) -> bytes:
    """A plain PNG picture of one colour."""
    import struct
    import zlib
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def _deepsearch_result_picture(ctx, request) -> Response:
    """``/zavuzora/apis/v2/deepsearch/results/<id>?type=&sid=&object_type=frame``:
    the frame of a deep-search result, a 64 x 36 picture, for a valid session."""
    if ctx.sessions.validate(request) is None:
        return Response.json({"error_code": "-1", "error_message": "session is not valid"}, 401)
    result_id = percent_decode(request.path.rsplit("/", 1)[-1])
    if not result_id or request.query.get("object_type") != "frame":
        return Response(404, "no such result\n")
    return Response(200, _png(64, 36, (40, 120, 200)), "image/png")


def register(router, ctx, server) -> None:
    prefix = server.prefix

    async def handler(ctx_, request, reader, writer):
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        # The camera pages ask for images with the session in their own form.
        from .recordedcgi import document_form
        image = request.path == prefix + "/apis/getliveimage.cgi"
        if not query_form_accepted(request) and not (image and document_form(request)):
            return Response.json({"error_code": "-1", "error_message": "credential form not accepted"}, 401)
        if ctx.sessions.validate(request) is None:
            return Response.json({"error_code": "-1", "error_message": "session is not valid"}, 401)
        if request.path == prefix + "/apis/diagnosis.cgi":
            return await agent_ops.stream_log_archive(ctx, request, writer)
        if request.path == prefix + "/apis/getliveimage.cgi":
            return await _live_image(ctx, request)
        if request.path == prefix + "/apis/fisheye.cgi":
            return agent_ops.answer_fisheye(ctx, request)
        if request.path == prefix + "/open_ai/orv_ai_cgi/iva/cmd":
            from . import faceprofiles
            profile = await faceprofiles.answer(ctx, request)
            if profile is not None:
                _record_ai_request(ctx, request)
                return profile
        if request.path == prefix + "/open_ai/orv_ai_cgi/iva/cmd":
            from . import peoplecounting
            wait = peoplecounting.delay(request.body)
            if wait > 0:
                await asyncio.sleep(wait)
        if request.path == prefix + "/open_ai/orv_ai_cgi/iva/cmd" and ai_command_silent(ctx, request):
            # A command the server never answers: the client's time-out ends
            # it; the simulator gives up on its own after a while.
            _record_ai_request(ctx, request)
            _count_silent(ctx, request)
            await asyncio.sleep(20)
            return Response(504, "no answer\n")
        if request.path == prefix + "/open_ai/orv_ai_cgi/iva/cmd":
            from . import deepsearch
            job = await deepsearch.answer(ctx, request)
            if job is not None:
                return job
        if request.path == prefix + "/open_ai/orv_ai_cgi/iva/cmd_v2":
            from .smartsearch import answer_gpu
            gpu = await answer_gpu(request)
            if gpu is not None:
                return gpu
            from . import deepsearch
            image = await deepsearch.answer_v2(ctx, request)
            if image is not None:
                return image
        from . import faces
        rel = request.path[len(prefix):] if request.path.startswith(prefix) else request.path
        face = await faces.answer(ctx, request, rel)
        if face is not None:
            return face
        return _answer(ctx, request, prefix)

    for p in ("/management/", "/ptz/v1/channel_list/", "/orvip/", "/open_ai/orv_ai_cgi/", "/failover/", "/logs/"):
        router.add_prefix(prefix + p, handler)
    for p in ("/management/views", "/management/emaps", "/apis/mrec.cgi", "/apis/diagnosis.cgi",
              "/apis/getliveimage.cgi", "/apis/fisheye.cgi"):
        router.add(prefix + p, handler)
    router.add("/orvproprojects/vendralogis/metadata", handler, ("GET",))
    router.add_prefix("/orvfaceinsight/apis/stream_tasks/", handler)

    async def results_handler(ctx_, request, reader, writer):
        return _deepsearch_result_picture(ctx, request)
    router.add_prefix("/zavuzora/apis/v2/deepsearch/results/", results_handler)
