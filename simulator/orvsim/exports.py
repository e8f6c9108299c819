"""Export tasks the server runs by itself, its licence-plate search and the
smart-search status.

``<prefix>/recording/v1/func/export?act=get_task`` answers ``{"result":
[task, …]}`` from the scenario server's ``"export_tasks"`` (default: none);
``<prefix>/iva/v1/vehicle/license_plate/zsauth_type/<n>/zsauth_token/<sid>?…``
checks the session token carried in the path and answers a page of the
server's plate reads: ``{"success": true, "content_size": n,
"content_unlimited_size": total, "content": [read, …]}``. The reads are made
once per server from its cameras whose scenario entry has ``"plates": n``
(n reads spread over the camera's last recorded hour, one a minute back from
its end), ordered by ``detect_time``; the query's ``license_plate`` (part of
the plate), ``guid`` (channel ids, comma-separated), ``date_from``/``date_to``
(ms), ``offset`` and ``limit`` (default 99) select the page, ``order_by``
(``detect_time`` when absent, ``license_plate`` or ``source_camera``; another
field is refused with ``success`` false) orders the hits, ascending;
``content_unlimited_size`` counts every hit.
The smart-search CGI lives in ``smartsearch.py``; its queries are listed here
too (kind ``smartsearch``).
``POST <prefix>/recording/v1/func/export`` starts a server export from a JSON
body (``dest``, ``file_prefix``, ``channel_uuid`` non-empty texts of a camera
of the server; ``stream_id``, ``rec_type``, ``start_time``, ``end_time`` (ms),
``av_only`` integers): refused with ``success`` false and the server's error
members (``error_hex``, ``internal_errno_hex``, ``error_message``) for a
broken body, an unknown camera, a span over 4 hours or a 21st running task;
otherwise ``{"success": true, <id>}`` and the task joins the server's list
(``state`` 2, running; the server's state bits). The id stands under ``id`` unless the control names
another spelling (``id_key``: ``task_id``, ``taskID``, ``guid``; ``id_nested``
puts it inside ``result``). ``PUT`` with ``{"act": "stop", "id": …}`` stops a
listed running task (``state`` 4, stopped) and answers ``{"success": true}``; an unknown
or ended task or another act is refused likewise.
All need a valid session. Control ``POST /exports {"server": name, "tasks":
[…] | "raw": text, "plates": [read, …], "plate_delay": seconds, "plate_pad":
bytes, "id_key": text, "id_nested": bool, "answer": object, "notify": bool}``
replaces the answers (``notify``: each started or stopped task is also told to
the server's notification sockets, notice type 8 action 8050 with the task
under ``iva_info.task``, as the server does) (``answer`` is sent instead of every POST and PUT answer) (``raw`` is sent as it is, to test unreadable
replies; ``plates`` replaces the server's reads; ``plate_pad`` adds a filler
member of that many bytes to each plate answer); ``GET /exports`` lists the
queries received (path and query, auth type) per server. Request faults
(``/faults``) apply to every path.
"""

from __future__ import annotations

import asyncio
import json
import threading
import time
import uuid
from typing import Any, Dict

from .http import Response

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}
_received: Dict[str, list] = {}
_reads: Dict[str, list] = {}
# Server exports started through POST, per server, in creation order.
_made: Dict[str, list] = {}

# The most a server export may span and how many may run at once.
MAX_EXPORT_SPAN_MS = 4 * 3600 * 1000
MAX_RUNNING_EXPORTS = 20
ID_KEYS = ("id", "task_id", "taskID", "guid")
# The server's task state bits.
STATE_RUNNING = 0x02
STATE_STOPPED = 0x04


def _config(server) -> Dict[str, Any]:
    with _lock:
        return dict(_state.get(server.name, {}))


def _note(server, entry: dict) -> None:
    with _lock:
        _received.setdefault(server.name, []).append(entry)


def _plate_reads(server) -> list:
    """The server's plate reads, oldest first; made once, then kept."""
    from . import recording
    with _lock:
        made = _reads.get(server.name)
        if made is not None:
            return made
    reads = []
    for cam in server.cameras:
        n = int((cam.raw or {}).get("plates", 0))
        if n <= 0:
            continue
        span = recording.spans(cam)[-1]
        end = span[1] or recording.now_ms()
        for i in range(n):
            when = max(span[0], end - (i + 1) * 60000)
            reads.append({
                "oid": f"{cam.channel:02d}{i:05d}", "guid": cam.guid, "source_camera": cam.name,
                "camera_brand": "SIM", "license_plate": f"SIM{cam.channel}{i:03d}",
                "detect_time": when, "access": "allow" if i % 2 == 0 else "deny",
                "detect_area": "Gate", "vehicle_direction": "in" if i % 3 else "out",
                "license_plate_region": "EU"})
    reads.sort(key=lambda r: (r["detect_time"], r["oid"]))
    with _lock:
        return _reads.setdefault(server.name, reads)


# The fields a plate query may order its reads by (ascending).
PLATE_ORDERS = ("detect_time", "license_plate", "source_camera")


def _plate_page(reads: list, q: dict) -> dict:
    plate = q.get("license_plate", "")
    guids = [g for g in q.get("guid", "").split(",") if g]
    try:
        since = int(q.get("date_from", 0) or 0)
        until = int(q.get("date_to", 0) or 0)
        offset = max(0, int(q.get("offset", 0) or 0))
        limit = max(0, int(q.get("limit", 99) or 99))
    except ValueError:
        return {"success": False, "error_hex": "0xC4000101", "error_message": "bad number"}
    order = q.get("order_by", "") or "detect_time"
    if order not in PLATE_ORDERS:
        return {"success": False, "error_hex": "0xC4000102", "error_message": "bad order_by"}
    hits = [r for r in reads
            if (not plate or plate in r["license_plate"]) and (not guids or r["guid"] in guids)
            and (not since or r["detect_time"] >= since) and (not until or r["detect_time"] <= until)]
    blank = 0 if order == "detect_time" else ""
    hits.sort(key=lambda r: (r.get(order, blank), r.get("detect_time", 0), str(r.get("oid", ""))))
    page = hits[offset:offset + limit]
    return {"success": True, "content_size": len(page), "content_unlimited_size": len(hits), "content": page}


def _refusal(error_hex: str, message: str, internal: str = "") -> dict:
    answer = {"success": False, "error_hex": error_hex, "error_message": message}
    if internal:
        answer["internal_errno_hex"] = internal
    return answer


def _int_member(body: dict, key: str):
    value = body.get(key)
    return value if isinstance(value, int) and not isinstance(value, bool) else None


def start_export(server, body, cfg: dict) -> dict:
    """The answer to one export start; a started task joins the list."""
    if not isinstance(body, dict):
        return _refusal("0xC4000200", "body is not a JSON object")
    for key in ("dest", "file_prefix", "channel_uuid"):
        if not isinstance(body.get(key), str) or not body[key].strip():
            return _refusal("0xC4000201", f"missing {key}")
    numbers = {key: _int_member(body, key) for key in ("stream_id", "rec_type", "start_time", "end_time", "av_only")}
    for key, value in numbers.items():
        if value is None:
            return _refusal("0xC4000201", f"missing {key}")
    if numbers["rec_type"] not in (1, 4, 5):
        return _refusal("0xC4000202", "bad rec_type")
    if not any(c.guid.replace("-", "").lower() == body["channel_uuid"].replace("-", "").lower()
               for c in server.cameras):
        return _refusal("0xC4000203", "no such camera", "0x00000002")
    span = numbers["end_time"] - numbers["start_time"]
    if span <= 0 or span > MAX_EXPORT_SPAN_MS:
        return _refusal("0xC4000204", "export span must be above 0 and at most 4 hours")
    with _lock:
        made = _made.setdefault(server.name, [])
        if sum(1 for t in made if t["state"] == STATE_RUNNING) >= MAX_RUNNING_EXPORTS:
            return _refusal("0xC4000205", "too many export tasks", "0x00000014")
        task_id = uuid.uuid4().hex.upper()
        made.append({"id": task_id, "channel_uuid": body["channel_uuid"], "stream_id": numbers["stream_id"],
                     "account": "admin", "rec_type": numbers["rec_type"], "file_prefix": body["file_prefix"],
                     "file_name": "", "dest": body["dest"], "folder": body["file_prefix"], "total_size": 0,
                     "start_time": numbers["start_time"], "end_time": numbers["end_time"],
                     "created_time": int(time.time() * 1000), "state": STATE_RUNNING, "progress": 0})
    key = cfg.get("id_key", "id")
    key = key if key in ID_KEYS else "id"
    if cfg.get("id_nested"):
        return {"success": True, "result": {key: task_id}}
    return {"success": True, key: task_id}


IVA_AGENT, IVA_EXPORT_BY_SERVER = 8, 8050   # the notice a server sends of an export it runs


def task_notice(task: dict) -> str:
    """The notice text telling the server's sockets of one export task as it
    stands now."""
    return json.dumps({"server": {
        "notice_reason": {"type": IVA_AGENT, "action": IVA_EXPORT_BY_SERVER, "command_id": ""},
        "iva_info": {"task": [dict(task, error=0, file_count=0, log="", av_only=0)]}}})


def _task(server, task_id) -> "dict | None":
    with _lock:
        for task in _made.get(server.name, []):
            if task["id"] == task_id:
                return dict(task)
    return None


def stop_export(server, body) -> dict:
    if not isinstance(body, dict) or body.get("act") != "stop":
        return _refusal("0xC4000210", "unknown act")
    task_id = body.get("id")
    with _lock:
        for task in _made.get(server.name, []):
            if task["id"] == task_id:
                if task["state"] != STATE_RUNNING:
                    return _refusal("0xC4000212", "task is not running")
                task["state"] = STATE_STOPPED
                return {"success": True}
    return _refusal("0xC4000211", "no such task")


def register(router, ctx, server) -> None:
    prefix = server.prefix
    plates_path = prefix + "/iva/v1/vehicle/license_plate"

    async def tasks(ctx_, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        if ctx.sessions.validate(request) is None:
            return Response.json({"error_code": -1}, 401)
        _note(request.server, {"kind": "export", "act": request.query.get("act", ""),
                               "order_by": request.query.get("order_by", "")})
        cfg = _config(request.server)
        if request.method in ("POST", "PUT"):
            try:
                body = json.loads(request.text() or "null")
            except ValueError:
                body = None
            with _lock:
                _received.setdefault(request.server.name, [])[-1].update(
                    {"kind": "export-" + request.method.lower(), "body": body})
            if "answer" in cfg:
                return Response.json(cfg["answer"])
            answer = (start_export(request.server, body, cfg) if request.method == "POST"
                      else stop_export(request.server, body))
            if cfg.get("notify") and answer.get("success"):
                # As the server does: the task, started or stopped, told to
                # the server's notification sockets.
                holder = answer.get("result", answer) if request.method == "POST" else body
                task = _task(request.server, next((holder[k] for k in ID_KEYS if k in holder), None))
                if task is not None:
                    asyncio.ensure_future(ctx.notices.push(request.server.name, task_notice(task)))
            return Response.json(answer)
        if request.query.get("act") != "get_task":
            return Response.json({"error_code": -2}, 400)
        if "raw" in cfg:
            return Response(200, str(cfg["raw"]), content_type="application/json")
        with _lock:
            made = [dict(t) for t in _made.get(request.server.name, [])]
        return Response.json({"result": cfg.get("tasks", request.server.raw.get("export_tasks", [])) + made})

    async def plates(ctx_, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        parts = request.path[len(plates_path):].split("/")
        # "", "zsauth_type", n, "zsauth_token", token
        if len(parts) != 5 or parts[1] != "zsauth_type" or parts[3] != "zsauth_token":
            return Response.json({"error_code": -2}, 400)
        from .http import percent_decode
        token = percent_decode(parts[4])
        if ctx.sessions.lookup(token, request.server.name) is None:
            return Response.json({"error_code": -1}, 401)
        query = request.target.partition("?")[2]
        _note(request.server, {"kind": "plates", "auth_type": parts[2], "query": query})
        cfg = _config(request.server)
        delay = float(cfg.get("plate_delay", 0))
        if delay > 0:
            await asyncio.sleep(delay)
        reads = cfg["plates"] if "plates" in cfg else _plate_reads(request.server)
        answer = _plate_page(reads, request.query)
        pad = int(cfg.get("plate_pad", 0))
        if pad > 0:
            answer["padding"] = "x" * pad
        return Response.json(answer)

    router.add(prefix + "/recording/v1/func/export", tasks, ("GET", "POST", "PUT"))
    router.add_prefix(plates_path + "/", plates, ("GET",))


def note_smart_search(server, act: str) -> None:
    _note(server, {"kind": "smartsearch", "act": act})


def control(method: str, body: dict) -> dict:
    if method == "POST":
        name = str(body.get("server", ""))
        with _lock:
            cfg = _state.setdefault(name, {})
            for key in ("tasks", "raw", "plates", "plate_delay", "plate_pad", "id_key", "id_nested", "answer",
                        "notify"):
                if key in body:
                    cfg[key] = body[key]
            if "tasks" in body:
                cfg.pop("raw", None)
        return {"ok": True}
    if method == "DELETE":
        with _lock:
            _state.clear()
            _received.clear()
            _made.clear()
        return {"ok": True}
    with _lock:
        return {"received": {k: list(v) for k, v in _received.items()}}
