"""The server's time-lapse service and the NAS file manager that hands out
its files.

``<prefix>/timelapse/v1/<verb>`` (session in ``zsauth_token``, type in
``zsauth_type``) answers the seven verbs: ``add`` (POST, all values strings;
answers ``task_id``), ``list`` (``pending``/``completed``/``failed``/
``canceled`` groups of ``tasks``), ``current_task`` (the running task, which
advances by ``step`` percent (default 50) per request, answers once more as
``completed`` at 100 and then leaves; no ``task_id`` while none runs),
``get_task_info&task_id=``, ``cancel_current_task``, ``cancel_tasks`` and
``del_tasks`` (POST ``{"task_ids": [..]}``). Every answer carries
``error_code`` 0 unless control says otherwise. Control ``POST /timelapse
{"server": name, ...}``: ``errors`` {verb: {"error_code", "error_message"}}
(``error_code`` null leaves the key out), ``omit_code`` [verbs] (no
``error_code`` key), ``cgi`` {verb: "content" | "status" | "lf" | n} (a CGI
header block before the JSON: a Content-Type line, a Status line and a
Content-Type line, LF-only lines, or a block whose blank line starts at byte
n), ``raw`` {verb: text} (sent as it is), ``status`` {verb: http status},
``step``, ``files`` {path under /share: size} (made on demand, a fixed byte
pattern), ``download_error`` {json object} (answered to every download as
its body), ``chunk`` (bytes per chunk, default 256 KiB) and ``chunk_delay``
(seconds between chunks). ``GET /timelapse`` lists the requests received
(verb, method, query, content type, body) and the tasks; ``DELETE`` resets.

``/cgi-bin/filemanager/utilRequest.cgi`` (``sid`` checked): ``func=get_list``
(``path``) answers ``datas`` with ``filename`` and ``filesize`` (a decimal
string) of the files in that folder; ``func=download`` (``source_path``,
``source_file``) streams the file in chunks without a length, 404 for an
unknown file.
"""

from __future__ import annotations

import asyncio
import json
import threading
from typing import Any, Dict

from .http import Response

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}
_received: Dict[str, list] = {}
_tasks: Dict[str, Dict[str, Any]] = {}

VERBS = ("add", "list", "current_task", "get_task_info", "cancel_current_task", "cancel_tasks", "del_tasks")
PATTERN = bytes((i * 7 + 3) & 0xFF for i in range(65536))


def _config(server) -> Dict[str, Any]:
    with _lock:
        return dict(_state.get(server.name, {}))


def _tasks_of(server) -> Dict[str, Any]:
    with _lock:
        return _tasks.setdefault(server.name, {"next": 1, "tasks": [], "current": None})


def _cgi_head(mode) -> bytes:
    if mode == "content":
        return b"Content-Type: application/json\r\n\r\n"
    if mode == "status":
        return b"Status: 200 OK\r\nContent-Type: application/json\r\n\r\n"
    if mode == "lf":
        return b"Content-Type: application/json\n\n"
    n = int(mode)
    lead = b"Content-Type: application/json\r\nContent-Pad: "
    return lead + b"x" * max(0, n - len(lead)) + b"\r\n\r\n"


def _answer(server, verb: str, obj: dict) -> Response:
    cfg = _config(server)
    status = int(cfg.get("status", {}).get(verb, 200))
    if verb in cfg.get("raw", {}):
        return Response(status, str(cfg["raw"][verb]), content_type="application/json")
    err = cfg.get("errors", {}).get(verb)
    if err is not None:
        obj = {"error_message": err.get("error_message")} if "error_message" in err else {}
        if err.get("error_code") is not None:
            obj["error_code"] = err["error_code"]
    elif verb not in cfg.get("omit_code", []):
        obj = {"error_code": 0, **obj}
    body = json.dumps(obj).encode()
    mode = cfg.get("cgi", {}).get(verb)
    if mode is not None:
        body = _cgi_head(mode) + body
    return Response(status, body, content_type="application/json")


def _advance(server, book: dict) -> dict:
    """The current task after one more poll."""
    step = int(_config(server).get("step", 50))
    with _lock:
        cur = book["current"]
        if cur is None:
            queued = [t for t in book["tasks"] if t["state"] == "queued"]
            if not queued:
                return {}
            cur = book["current"] = queued[0]
            cur["state"] = "processing"
            return dict(cur)
        if cur["state"] == "completed":
            book["current"] = None
            return {}
        cur["progress"] = min(100, cur["progress"] + step)
        if cur["progress"] >= 100:
            cur["state"] = "completed"
        return dict(cur)


def register(router, ctx, server) -> None:
    prefix = server.prefix + "/timelapse/v1/"

    async def service(ctx_, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        verb = request.path[len(prefix):]
        with _lock:
            _received.setdefault(request.server.name, []).append({
                "verb": verb, "method": request.method, "query": request.target.partition("?")[2],
                "content_type": request.headers.get("Content-Type", ""), "body": request.body.decode("utf-8", "replace")})
        if verb not in VERBS:
            return Response.json({"error_code": 404, "error_message": "unknown verb"}, 404)
        if ctx.sessions.validate(request) is None:
            return Response.json({"error_code": 401, "error_message": "invalid session"}, 401)
        book = _tasks_of(request.server)
        try:
            body = request.json() if request.body else {}
        except ValueError:
            return _answer(request.server, verb, {"error_code": 2, "error_message": "bad JSON"})
        if verb == "add":
            keys = ("channel_id", "stream_id", "start_time", "end_time", "frame_rate", "time_compress_ratio",
                    "output_path", "output_filename")
            if not isinstance(body, dict) or any(not isinstance(body.get(k), str) for k in keys):
                return _answer(request.server, verb, {"error_code": 3, "error_message": "every field is a string"})
            with _lock:
                task_id = book["next"]
                book["next"] += 1
                task = {"task_id": task_id, "state": "queued", "progress": 0, "channel_id": body["channel_id"],
                        "stream_id": int(body["stream_id"]), "start_time": int(body["start_time"]),
                        "end_time": int(body["end_time"]), "time_compress_ratio": int(body["time_compress_ratio"]),
                        "output_path": body["output_path"], "output_filename": body["output_filename"]}
                book["tasks"].append(task)
            return _answer(request.server, verb, {"task_id": task_id})
        if verb == "list":
            groups = {"pending": ("queued", "processing"), "completed": ("completed",), "failed": ("failed",),
                      "canceled": ("canceled",)}
            with _lock:
                out = {g: {"tasks": [dict(t) for t in book["tasks"] if t["state"] in s]} for g, s in groups.items()}
            return _answer(request.server, verb, out)
        if verb == "current_task":
            return _answer(request.server, verb, _advance(request.server, book))
        if verb == "get_task_info":
            with _lock:
                found = [dict(t) for t in book["tasks"] if str(t["task_id"]) == request.query.get("task_id")]
            if not found:
                return _answer(request.server, verb, {"error_code": 4, "error_message": "no such task"})
            return _answer(request.server, verb, found[0])
        if verb == "cancel_current_task":
            with _lock:
                cur = book["current"]
                if cur is not None:
                    cur["state"] = "canceled"
                    book["current"] = None
            if cur is None:
                return _answer(request.server, verb, {"error_code": 5, "error_message": "no task is running"})
            return _answer(request.server, verb, {})
        ids = body.get("task_ids") if isinstance(body, dict) else None
        if not isinstance(ids, list) or any(not isinstance(i, str) for i in ids):
            return _answer(request.server, verb, {"error_code": 3, "error_message": "task_ids is a list of strings"})
        with _lock:
            if verb == "cancel_tasks":
                for t in book["tasks"]:
                    if str(t["task_id"]) in ids and t["state"] in ("queued", "processing"):
                        t["state"] = "canceled"
                        if book["current"] is t:
                            book["current"] = None
            else:
                book["tasks"] = [t for t in book["tasks"] if str(t["task_id"]) not in ids]
        return _answer(request.server, verb, {})

    async def file_manager(ctx_, request, reader, writer):
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        q = request.query
        with _lock:
            _received.setdefault(request.server.name, []).append({
                "verb": "filemanager." + q.get("func", ""), "method": request.method,
                "query": request.target.partition("?")[2], "content_type": request.headers.get("Content-Type", ""),
                "body": ""})
        if ctx.sessions.lookup(q.get("sid", ""), request.server.name) is None:
            return Response.json({"status": 3, "error_message": "invalid session"})
        cfg = _config(request.server)
        files = {str(k): int(v) for k, v in cfg.get("files", {}).items()}
        if q.get("func") == "get_list":
            folder = q.get("path", "").rstrip("/")
            datas = [{"filename": p.rpartition("/")[2], "filesize": str(size), "isfolder": 0}
                     for p, size in files.items() if p.rpartition("/")[0] == folder]
            return Response.json({"status": 1, "total": len(datas), "datas": datas})
        if q.get("func") != "download":
            return Response.json({"status": 4, "error_message": "unknown func"})
        if "download_error" in cfg:
            return Response.json(cfg["download_error"])
        path = q.get("source_path", "").rstrip("/") + "/" + q.get("source_file", "")
        if path not in files:
            return Response(404, b"<html><body>404 Not Found</body></html>", content_type="text/html")
        size = files[path]
        chunk = max(1, int(cfg.get("chunk", 256 * 1024)))
        delay = float(cfg.get("chunk_delay", 0))
        writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     b"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
        sent = 0
        try:
            while sent < size:
                n = min(chunk, size - sent)
                start = sent % len(PATTERN)
                data = (PATTERN * (2 + n // len(PATTERN)))[start:start + n]
                writer.write(b"%x\r\n" % n + data + b"\r\n")
                sent += n
                await writer.drain()
                if delay > 0:
                    await asyncio.sleep(delay)
            writer.write(b"0\r\n\r\n")
            await writer.drain()
        except (ConnectionError, OSError):
            pass
        return None

    router.add_prefix(prefix, service, ("GET", "POST"))
    router.add("/cgi-bin/filemanager/utilRequest.cgi", file_manager, ("GET",))


def control(method: str, body: dict) -> dict:
    if method == "POST":
        name = str(body.get("server", ""))
        with _lock:
            cfg = _state.setdefault(name, {})
            for key in ("errors", "omit_code", "cgi", "raw", "status", "step", "files", "download_error", "chunk",
                        "chunk_delay"):
                if key in body:
                    if body[key] is None:
                        cfg.pop(key, None)
                    else:
                        cfg[key] = body[key]
        return {"ok": True}
    if method == "DELETE":
        with _lock:
            _state.clear()
            _received.clear()
            _tasks.clear()
        return {"ok": True}
    with _lock:
        return {"received": {k: list(v) for k, v in _received.items()},
                "tasks": {k: [dict(t) for t in v["tasks"]] for k, v in _tasks.items()}}
