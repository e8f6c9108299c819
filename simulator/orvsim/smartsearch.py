"""The server's smart-search application and its GPU query.

``<prefix>/apis/smartSearch.cgi?act=…`` (session required):

* ``getIvaInfo``: ``error_code`` 0 with ``current_version``,
  ``latest_version`` and ``functions`` (one ``{"main_function": f}`` per
  function) while the server announces ``ai_search``/``SmartSearch``
  enabled, else 0xC4000105. The scenario server's ``"smart_search"`` object
  (``current_version``, ``latest_version``, ``functions``) or the control
  replaces the defaults.
* ``createTask`` (POST, JSON object): checks the body (a ``channel_id``, numeric ``start_time`` < ``end_time``), then
  keeps the task: pending for one step, running for two (progress 0, 50),
  done afterwards (progress 100, ``result_num`` spans). The step is
  ``"step"`` seconds (default 1). A bad body answers 0xC4000101.
* ``getTaskList``: ``items`` with every kept task (``task_id``,
  ``channel_id``, ``status``, ``progress``, ``result_num``, ``create_time``,
  ``start_time``, ``end_time`` in ms, ``processor`` and the detection objects
  of the body).
* ``cancelTask``/``deleteTask`` with ``id``: cancel marks it cancelled,
  delete forgets it; an unknown id answers 0xC4000104.
* ``getResult`` with ``id``: ``items``, the task's spans (``start_time``,
  ``end_time`` ms), three equal spans inside its range once it is done.

``cmd_v2`` with ``pass_cmd`` ``/v1/status/gpu`` answers
``{"error_code": 0, "data": {"gpu_count": n}}`` (``"gpu"`` in the control
replaces the whole answer, ``"gpu_delay"`` seconds delays it).

Control ``POST /smartsearch {"server": name, …}``: ``"info"`` (replaces the
getIvaInfo fields), ``"step"``, ``"tasks"`` (replaces the kept tasks),
``"errors": {act: {"http": n, "code": c, "raw": text}}`` (the act's next
answers: an HTTP status with an empty body, an error code, or a raw body),
``"gpu"``, ``"gpu_delay"``; ``GET /smartsearch`` lists per server the
queries received (act, id, body) and the tasks; ``DELETE`` resets.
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
_config: Dict[str, Dict[str, Any]] = {}
_tasks: Dict[str, Dict[str, dict]] = {}
_received: Dict[str, list] = {}

DETECTIONS = ("missing_detection", "foreign_detection", "tampering_detection", "smart_human_detection",
              "vehicle_detection")


def _cfg(server) -> Dict[str, Any]:
    with _lock:
        return dict(_config.get(server.name, {}))


def _running(server) -> bool:
    fns = ((server.raw.get("services") or {}).get("ai_search") or {}).get("functions") or []
    return any(f.get("name") == "SmartSearch" and f.get("status") not in ("disable", "uninstall") for f in fns)


def _spans(task: dict) -> list:
    start, end = int(task["start_time"]), int(task["end_time"])
    third = (end - start) // 3
    return [{"start_time": start + i * third, "end_time": start + i * third + third // 2} for i in range(3)]


def _listed(task: dict, step: float) -> dict:
    """The task as the list shows it now: its state follows its clock."""
    out = {k: v for k, v in task.items() if not k.startswith("_")}
    if task["status"] in ("pending", "running"):
        age = time.monotonic() - task["_born"]
        if age < step:
            out.update(status="pending", progress=0)
        elif age < 3 * step:
            out.update(status="running", progress=50)
        else:
            out.update(status="done", progress=100, result_num=3)
    return out


def _error(code: int, message: str) -> Response:
    return Response.json({"error_code": code, "error_message": message})


def _check_task(server, body) -> str:
    if not isinstance(body, dict):
        return "body is not an object"
    ch = body.get("channel_id")
    if not isinstance(ch, str) or not ch:
        return "channel_id is missing"
    st, et = body.get("start_time"), body.get("end_time")
    if not isinstance(st, (int, float)) or not isinstance(et, (int, float)) or st >= et:
        return "start_time and end_time must be numbers, start before end"
    return ""


def answer_cgi(server, act: str, query: dict, raw_body: bytes) -> Response:
    body = None
    if raw_body:
        try:
            body = json.loads(raw_body.decode("utf-8"))
        except ValueError:
            body = "unreadable"
    with _lock:
        _received.setdefault(server.name, []).append({"act": act, "id": query.get("id"), "body": body})
    cfg = _cfg(server)
    forced = (cfg.get("errors") or {}).get(act)
    if forced:
        if "http" in forced:
            return Response(int(forced["http"]), "")
        if "raw" in forced:
            return Response(200, str(forced["raw"]), content_type="application/json")
        return _error(int(forced["code"]), forced.get("message", "forced error"))
    step = float(cfg.get("step", 1.0))
    with _lock:
        tasks = _tasks.setdefault(server.name, {})
        if act == "getIvaInfo":
            if not _running(server):
                return _error(0xC4000105, "smart search is not running")
            info = {"current_version": "1.2.0", "latest_version": "1.3.0",
                    "functions": [{"main_function": "motion_search"}]}
            info.update(server.raw.get("smart_search") or {})
            info.update(cfg.get("info") or {})
            return Response.json({"error_code": 0, "error_message": "", **info})
        if act == "getTaskList":
            return Response.json({"error_code": 0, "error_message": "",
                                  "items": [_listed(t, step) for t in tasks.values()]})
        if act == "createTask":
            fault = _check_task(server, body)
            if fault:
                return _error(0xC4000101, fault)
            tid = uuid.uuid4().hex
            now = int(time.time() * 1000)
            task = {"task_id": tid, "channel_id": body["channel_id"], "status": "pending", "progress": 0,
                    "result_num": 0, "create_time": now, "start_time": int(body["start_time"]),
                    "end_time": int(body["end_time"]), "processor": str(body.get("processor", "cpu")),
                    "_born": time.monotonic()}
            for d in DETECTIONS:
                if isinstance(body.get(d), dict):
                    task[d] = body[d]
            tasks[tid] = task
            return Response.json({"error_code": 0, "error_message": "", "task_id": tid})
        tid = query.get("id", "")
        task = tasks.get(tid)
        if act in ("cancelTask", "deleteTask", "getResult") and task is None:
            return _error(0xC4000104, "no such task")
        if act == "cancelTask":
            task["status"] = "cancelled"
            return _error(0, "")
        if act == "deleteTask":
            del tasks[tid]
            return _error(0, "")
        if act == "getResult":
            done = _listed(task, step)["status"] == "done"
            return Response.json({"error_code": 0, "error_message": "", "items": _spans(task) if done else []})
    return _error(0xC4000101, "unknown act")


def _form_fields(request) -> Dict[str, str]:
    ctype = request.headers.get("Content-Type") or ""
    boundary = ""
    for item in ctype.split(";"):
        key, _, value = item.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip('"')
    out: Dict[str, str] = {}
    if not boundary:
        return out
    for chunk in request.body.split(b"--" + boundary.encode("latin-1")):
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            continue
        text = head.decode("utf-8", "replace")
        if 'name="' not in text:
            continue
        name = text.split('name="', 1)[1].split('"', 1)[0]
        out[name] = data[:-2].decode("utf-8", "replace") if data.endswith(b"\r\n") else data.decode("utf-8", "replace")
    return out


async def answer_gpu(request):
    """The GPU query of the version-2 AI command form, or None for any other command."""
    fields = _form_fields(request)
    if fields.get("pass_cmd") != "/v1/status/gpu":
        return None
    with _lock:
        _received.setdefault(request.server.name, []).append({"act": "gpu", "fields": fields})
    cfg = _cfg(request.server)
    delay = float(cfg.get("gpu_delay", 0))
    if delay > 0:
        await asyncio.sleep(delay)
    if "gpu" in cfg:
        gpu = cfg["gpu"]
        if isinstance(gpu, str):
            return Response(200, gpu, content_type="application/json")
        return Response.json(gpu)
    return Response.json({"error_code": 0, "data": {"gpu_count": 1}})


def register(router, ctx, server) -> None:
    prefix = server.prefix

    async def cgi(ctx_, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        if ctx.sessions.validate(request) is None:
            return Response.json({"error_code": -1, "error_message": "no session"}, 401)
        act = request.query.get("act", "")
        from . import exports
        exports.note_smart_search(request.server, act)
        return answer_cgi(request.server, act, request.query, request.body if request.method == "POST" else b"")

    router.add(prefix + "/apis/smartSearch.cgi", cgi, ("GET", "POST"))


def control(method: str, body: dict) -> dict:
    if method == "POST":
        name = str(body.get("server", ""))
        with _lock:
            cfg = _config.setdefault(name, {})
            for key in ("info", "step", "errors", "gpu", "gpu_delay"):
                if key in body:
                    cfg[key] = body[key]
            if "tasks" in body:
                _tasks[name] = {t["task_id"]: dict(t, _born=time.monotonic()) for t in body["tasks"]}
        return {"ok": True}
    if method == "DELETE":
        with _lock:
            _config.clear()
            _tasks.clear()
            _received.clear()
        return {"ok": True}
    with _lock:
        return {"received": {k: list(v) for k, v in _received.items()},
                "tasks": {k: [{x: y for x, y in t.items() if not x.startswith("_")} for t in v.values()]
                          for k, v in _tasks.items()}}
