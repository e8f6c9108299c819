"""Deep-search jobs of the servers' AI services and search by image.

On ``<prefix>/open_ai/orv_ai_cgi/iva/cmd`` (the JSON envelope), one job
engine per server and AI service subject:

* create: POST ``/v2/deepsearch/<type>?from=non_mobile`` for ``semantics``,
  ``captions`` and ``conditions`` answers ``{"job_id": "j-" + 16 hex}``.
  The job finds ``matches`` rows (control, default 30), at most the body's
  ``limit`` (then ``truncated``); each row has ``id``, ``channel_id`` (the
  body's ``guids`` in turn), ``timestamp`` (inside the body's
  ``start_time``/``end_time``, when given) and ``similarity``.
* The scan runs on the simulator's clock at ``rate`` rows a second (control,
  default 5000) after ``startup`` seconds (default 0): parts of up to 5000
  rows, sealed when full; the part being written is ``active_part``;
  ``scanned_from``/``scanned_until`` move from the end of the time range
  towards its start (JSON null without a range). A ``job_error`` set by the
  control ends the job as ``failed`` with it.
* poll: GET ``/v2/deepsearch/jobs/<id>``: ``status`` ("running", "done",
  "cancelled", "failed"), ``progress``, ``result_count``, ``truncated``,
  ``sealed_parts``, ``active_part``, ``next_part``, the time keys.
* results: GET ``…/results?from_part=f&max_parts=m`` (m at most 4): the rows of
  the sealed parts from f and the active part (sent again on the next page).
* cancel: POST ``…/cancel``: ``{"status": "cancelling", "accepted": true}``;
  the job turns "cancelled" ``cancel_delay`` seconds later (default 0.2).
* DELETE ``/v2/deepsearch/jobs/<id>`` forgets the job; an unknown id answers
  0xC0040C20 (as do poll and results).
* list: GET ``/v2/deepsearch/jobs``: every job of the engine, the
  ``foreign`` ones of other clients included.

Faults from the control, each ``{"command": "create" | "poll" | "fetch" |
"cancel" | "delete" | "list", "job"?: id, "subject"?: s, "skip"?: n (the
first n matching commands pass), "times"?: n (default 1), "code"?: number or
decimal string, "mode"?: "legacy" (create answers rows at once) |
"invalid_id" | "silent" | "empty" (error_code 0 and empty data) | "array" (a
JSON array) | "stuck" (a fetch answers the first rows again with a
``next_part`` that never moves), "delay"?: seconds before the answer}``.

On ``cmd_v2`` (the multipart form): ``image_detect`` answers ``image_id``
and the ``boxes`` (control, default one person); ``image_search`` answers
``results`` rows (``output_num`` of them at most). Control ``"v2": {"detect"
| "search": {"error_code"?, "error_message"?, "http"?, "silent"?}}``. Every
form is kept with its parts' headers for the tests.

Control ``POST /ai/deepsearch {"server"?: name, "subject"?: s, ...}`` sets
``rate``, ``rates`` (per subject), ``startup``, ``matches``,
``cancel_delay``, ``job_error``,
``faults`` (appended), ``foreign`` (job ids listed as other clients'),
``boxes``, ``v2``; ``GET`` lists the commands received (server, subject,
cmd, method, body), the v2 forms and the jobs per engine; ``DELETE`` resets.
"""

from __future__ import annotations

import asyncio
import json
import re
import secrets
import threading
import time
from typing import Any, Dict, List, Optional

from .http import Response

PART = 5000
GONE = 0xC0040C20

_lock = threading.Lock()
_config: Dict[str, Any] = {}
_engines: Dict[str, Dict[str, dict]] = {}  # "server|subject" -> job id -> job
_received: List[dict] = []
_forms: List[dict] = []
_faults: List[dict] = []


def _cfg(key: str, default):
    return _config.get(key, default)


def _key(request, subject: str) -> str:
    return f"{request.server.name if request.server else ''}|{subject}"


def _fault(command: str, subject: str, job: str = "") -> Optional[dict]:
    for f in _faults:
        if f.get("command") != command:
            continue
        if f.get("job") and f["job"] != job:
            continue
        if f.get("subject") and f["subject"] != subject:
            continue
        if int(f.get("skip", 0)) > 0:
            f["skip"] = int(f["skip"]) - 1
            continue
        f["times"] = int(f.get("times", 1)) - 1
        if f["times"] <= 0:
            _faults.remove(f)
        return dict(f)
    return None


def _rows(job: dict, first: int, last: int) -> list:
    guids = job["guids"] or ["-"]
    start, end = job["start"], job["end"]
    out = []
    for n in range(first, last):
        ts = (end - (n * (end - start)) // max(1, job["total"])) if start is not None and end is not None else 0
        out.append({"id": f"{job['job_id']}-r{n}", "channel_id": guids[n % len(guids)], "timestamp": ts,
                    "similarity": round(0.99 - (n % 50) / 100, 2), "frame_id": f"f{n}",
                    "thumb_path": f"/thumbs/{job['job_id']}/{n}.jpg"})
    return out


def _ready(job: dict, now: float) -> int:
    """Rows written so far."""
    age = max(0.0, (job["stopped"] or now) - job["born"] - job["startup"])
    return min(job["total"], int(age * job["rate"]))


def _status(job: dict, now: float) -> dict:
    if job["cancel_at"] is not None and now >= job["cancel_at"] and job["stopped"] is None:
        job["stopped"] = job["cancel_at"]
        job["state"] = "cancelled"
    ready = _ready(job, now)
    if job["state"] == "running" and ready >= job["total"]:
        job["state"] = "failed" if job["job_error"] else "done"
    running = job["state"] == "running"
    parts = (ready + PART - 1) // PART
    sealed = ready // PART if running else parts
    active = sealed + 1 if running and ready % PART else 0
    frac = 1.0 if not running else (ready / job["total"] if job["total"] else 1.0)
    out = {"job_id": job["job_id"], "status": job["state"], "progress": round(100 * frac, 3),
           "result_count": ready, "truncated": job["truncated"], "sealed_parts": sealed,
           "active_part": active, "next_part": sealed + 1,
           "start_time": job["start"], "end_time": job["end"], "scan_direction": "backward"}
    if job["start"] is not None and job["end"] is not None:
        out["scanned_until"] = job["end"]
        out["scanned_from"] = job["end"] - int((job["end"] - job["start"]) * frac)
    else:
        out["scanned_until"] = None
        out["scanned_from"] = None
    if job["job_error"] and job["state"] == "failed":
        out["job_error"] = job["job_error"]
    return out


def _page(job: dict, now: float, first: int, count: int) -> dict:
    st = _status(job, now)
    ready = st["result_count"]
    sealed = st["sealed_parts"]
    active = st["active_part"]
    first = max(1, first)
    last = first + max(1, min(4, count)) - 1
    rows = []
    part = first
    sent_active = 0
    while part <= last:
        if part <= sealed:
            rows += _rows(job, (part - 1) * PART, min(ready, part * PART))
        elif part == active:
            rows += _rows(job, (part - 1) * PART, ready)
            sent_active = part
            break
        else:
            break
        part += 1
    next_part = sent_active if sent_active else min(part, sealed + 1)
    return {"results": rows, "from_part": first, "active_part": sent_active, "next_part": next_part}


def _answer(obj: dict) -> Response:
    return Response.json(obj)


def _error(code) -> Response:
    return _answer({"error_code": code, "error_message": "simulated error", "data": {}})


def _new_job(request, envelope: dict, kind: str) -> dict:
    body = envelope.get("body") if isinstance(envelope.get("body"), dict) else {}
    limit = body.get("limit")
    matches = int(_cfg("matches", 30))
    total = min(matches, int(limit)) if isinstance(limit, (int, float)) and limit > 0 else matches
    start, end = body.get("start_time"), body.get("end_time")
    return {"job_id": "j-" + secrets.token_hex(8), "kind": kind, "body": body,
            "guids": [str(g) for g in body.get("guids", []) if isinstance(g, str)],
            "total": total, "truncated": total < matches, "born": time.monotonic(),
            "rate": float((_cfg("rates", {}) or {}).get(str(envelope.get("subject_name", "")), _cfg("rate", 5000))),
            "startup": float(_cfg("startup", 0)),
            "start": int(start) if isinstance(start, (int, float)) else None,
            "end": int(end) if isinstance(end, (int, float)) else None,
            "state": "running", "stopped": None, "cancel_at": None, "foreign": False,
            "job_error": _cfg("job_error", None)}


_CREATE = re.compile(r"^/v2/deepsearch/(semantics|captions|conditions)\?from=non_mobile$")
_JOB = re.compile(r"^/v2/deepsearch/jobs/([^/?]+)(/results|/cancel)?\?(.*)$")
_LIST = re.compile(r"^/v2/deepsearch/jobs\?from=non_mobile$")


def _command_of(cmd: str, method: str) -> Optional[str]:
    if _CREATE.match(cmd) and method == "POST":
        return "create"
    if _LIST.match(cmd):
        return "list"
    m = _JOB.match(cmd)
    if not m:
        return None
    if m.group(2) == "/results":
        return "fetch"
    if m.group(2) == "/cancel":
        return "cancel"
    return "delete" if method == "DELETE" else "poll"


async def answer(ctx, request) -> Optional[Response]:
    """A deep-search job command of the JSON envelope, or None for any other."""
    try:
        envelope = json.loads(request.body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None
    if not isinstance(envelope, dict) or not isinstance(envelope.get("cmd"), str):
        return None
    cmd, method = envelope["cmd"], str(envelope.get("method", ""))
    command = _command_of(cmd, method)
    if command is None:
        return None
    subject = str(envelope.get("subject_name", ""))
    m = _JOB.match(cmd)
    job_id = m.group(1) if m else ""
    with _lock:
        _received.append({"server": request.server.name if request.server else "", "subject": subject,
                          "cmd": cmd, "method": method, "body": envelope.get("body"), "command": command,
                          "at": time.monotonic()})
        fault = _fault(command, subject, job_id)
    if fault and float(fault.get("delay", 0)) > 0:
        await asyncio.sleep(float(fault["delay"]))
    if fault and fault.get("mode") == "silent":
        await asyncio.sleep(20)
        return Response(504, "no answer\n")
    with _lock:
        return _answer_locked(request, envelope, command, subject, job_id, fault)


def _answer_locked(request, envelope, command, subject, job_id, fault) -> Response:
    engine = _engines.setdefault(_key(request, subject), {})
    now = time.monotonic()
    if fault and "code" in fault:
        return _error(fault["code"])
    if fault and fault.get("mode") == "empty":
        return _answer({"error_code": 0, "data": {}})
    if fault and fault.get("mode") == "array":
        return Response(200, "[1,2]", "application/json")
    if command == "create":
        job = _new_job(request, envelope, _CREATE.match(envelope["cmd"]).group(1))
        if fault and fault.get("mode") == "legacy":
            job["job_id"] = "legacy"
            return _answer({"error_code": 0, "data": {"results": _rows(job, 0, job["total"])}})
        if fault and fault.get("mode") == "invalid_id":
            job["job_id"] = "j-" + secrets.token_hex(8).upper()
        engine[job["job_id"]] = job
        return _answer({"error_code": 0, "data": {"job_id": job["job_id"]}})
    if command == "list":
        return _answer({"error_code": 0, "data": [{"job_id": j["job_id"], "status": j["state"]}
                                                  for j in engine.values()]})
    job = engine.get(job_id)
    if job is None or job["foreign"] and command != "delete":
        return _error(GONE)
    if command == "delete":
        del engine[job_id]
        return _answer({"error_code": 0, "data": {}})
    if command == "poll":
        return _answer({"error_code": 0, "data": _status(job, now)})
    if command == "cancel":
        if job["state"] == "running" and job["cancel_at"] is None:
            job["cancel_at"] = now + float(_cfg("cancel_delay", 0.2))
        return _answer({"error_code": 0, "data": {"status": "cancelling", "accepted": True}})
    query = dict(p.partition("=")[::2] for p in envelope["cmd"].partition("?")[2].split("&"))
    try:
        first, count = int(query.get("from_part", "1")), int(query.get("max_parts", "4"))
    except ValueError:
        return _error(0xC0040C23)
    page = _page(job, now, first, count)
    if fault and fault.get("mode") == "stuck":
        # The same rows again and again, the next part never moving on.
        page = {"results": _rows(job, 0, min(job["total"], PART)), "from_part": first, "active_part": 0,
                "next_part": first}
    return _answer({"error_code": 0, "data": page})


# ---- search by image (cmd_v2) ----

def _form_parts(request) -> Optional[list]:
    """The parts of a multipart/form-data body with their header text, in
    order; None without a boundary."""
    m = re.search(r"boundary=([^;\s]+)", request.headers.get("Content-Type") or "")
    if not m:
        return None
    out = []
    for chunk in request.body.split(b"--" + m.group(1).strip('"').encode("latin-1")):
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            continue
        if data.endswith(b"\r\n"):
            data = data[:-2]
        head = head.decode("utf-8", "replace")
        name = re.search(r'name="([^"]*)"', head)
        filename = re.search(r'filename="([^"]*)"', head)
        out.append({"head": head, "name": name.group(1) if name else "",
                    "filename": filename.group(1) if filename else None, "size": len(data),
                    "text": data.decode("utf-8", "replace") if not filename else None})
    return out


async def answer_v2(ctx, request) -> Optional[Response]:
    """``image_detect`` and ``image_search`` of the version-2 form, or None."""
    parts = _form_parts(request)
    if parts is None:
        return None
    fields = {p["name"]: p for p in parts}
    cmd = (fields.get("pass_cmd") or {}).get("text")
    if cmd not in ("/v2/deepsearch/image_detect", "/v2/deepsearch/image_search"):
        return None
    which = "detect" if cmd.endswith("image_detect") else "search"
    with _lock:
        _forms.append({"server": request.server.name if request.server else "", "cmd": cmd,
                       "content_type": request.headers.get("Content-Type") or "", "parts": parts})
        mode = dict((_cfg("v2", {}) or {}).get(which) or {})
    if mode.get("silent"):
        await asyncio.sleep(float(mode.get("silent_seconds", 20)))
        return Response(504, "no answer\n")
    if mode.get("http"):
        return Response(int(mode["http"]), "server failure\n")
    answer = {"error_code": mode.get("error_code", 0), "error_message": mode.get("error_message", "")}
    if which == "detect":
        boxes = _cfg("boxes", None)
        if boxes is None:
            boxes = [{"type": "person", "position": {"x": 0.25, "y": 0.1, "w": 0.2, "h": 0.6}}]
        answer.update(image_id="img-" + secrets.token_hex(6), results=boxes)
    else:
        try:
            n = int((fields.get("output_num") or {}).get("text") or "50")
            channels = json.loads((fields.get("channel_ids") or {}).get("text") or "[]")
        except ValueError:
            return Response.json({"error_code": 400, "error_message": "bad fields"})
        answer["results"] = [{"channel_id": channels[i % len(channels)] if channels else "", "timestamp": 1000 * i,
                              "similarity": 0.9, "confidence": 0.8,
                              "position": {"x": 0.1, "y": 0.1, "w": 0.2, "h": 0.5}, "frame_id": f"f{i}",
                              "thumb_path": f"/thumbs/{i}.jpg", "last_detected_ts": 1000 * i}
                             for i in range(min(n, 3))]
    return Response.json(answer)


def control(method: str, body: dict) -> dict:
    body = body or {}
    with _lock:
        if method == "DELETE":
            _config.clear()
            _engines.clear()
            _received.clear()
            _forms.clear()
            _faults.clear()
        elif method == "POST":
            for key in ("rate", "rates", "startup", "matches", "cancel_delay", "job_error", "boxes", "v2"):
                if key in body:
                    _config[key] = body[key]
            _faults.extend(dict(f) for f in body.get("faults", []))
            if body.get("foreign"):
                engine = _engines.setdefault(f"{body.get('server', '')}|{body.get('subject', '')}", {})
                for jid in body["foreign"]:
                    engine[jid] = {"job_id": jid, "foreign": True, "state": "running"}
        return {"received": [dict(r) for r in _received], "forms": list(_forms),
                "jobs": {k: sorted(v) for k, v in _engines.items()}}
