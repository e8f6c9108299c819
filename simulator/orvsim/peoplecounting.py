"""The people-analytics applications behind the AI command endpoint: their
counting tasks, the captions of a line counter and the count reports.

Commands (in the envelope posted to ``iva/cmd``):

* ``/v2/tasks?from=non_mobile`` (GET): the scenario's ``ai_tasks`` followed
  by the counting tasks set by the control (none unless set).
* ``/v2/rtt_settings/<setting_id>?from=non_mobile`` (GET): ``error_code`` 0
  and, when the control gave captions for the counter, ``traffic``
  (``inbound``, ``outbound``, ``summary``).
* ``/v2/reports/<kind>/<id>/counts?from=non_mobile&scale=…&start_year=…``
  (GET; kind ``crossline``, ``areadensity`` or ``areastay``): ``items``, one
  row per period of the scale (hour, day, week, month, quarter, year) from
  the start day to the end day, each with ``date_time`` ("YYYY-MM-DD
  HH:MM:SS", the period's first moment; the first row starts at the start
  day) and the kind's fields with values derived from the id and the time.

Control ``/ai/counting``: POST ``{"tasks": [...]}`` replaces the counting
tasks, or ``{"tasks": "default", "channels": [a, b]}`` builds the standard
set (see ``default_tasks``); ``"captions": {setting_id: {...}}``;
``"silent": [ids]`` (reports of those ids are never answered),
``"status": {id: http}`` (answered with that HTTP status and no body),
``"empty": [ids]`` (no ``items``), ``"garbage": [ids]`` (a body that is no
JSON). GET lists the commands received (cmd, subject, method), DELETE resets.

``"subjects": {subject: script}`` scripts the task list of one AI service
(its ``subject_name``): ``{"tasks": [...]}`` answers those tasks (after the
scenario's) instead of the shared ones, ``{"silent": true}`` never answers,
``{"status": n}`` answers HTTP n without a body, ``{"delay": s}`` answers
after s seconds.
"""

from __future__ import annotations

import datetime as dt
import re
import threading
from typing import Any, Dict, Optional

from .http import Response

_lock = threading.Lock()
_state: Dict[str, Any] = {}


def _reset() -> None:
    _state.clear()
    _state.update(tasks=[], captions={}, silent=[], status={}, empty=[], garbage=[], received=[], subjects={})


_reset()


def default_tasks(channels: list) -> list:
    """Two line-crossing tasks on the first camera sharing the counter
    "rtt-shared" (the first also has "rtt-own"), a density and an area-stay
    task on the second camera, and a task on a camera the client does not
    know."""
    a = channels[0]
    b = channels[1] if len(channels) > 1 else channels[0]
    shared = {"setting_id": "rtt-shared", "name": "Main door"}
    return [
        {"task_id": "cl-task-1", "name": "Door line", "function": "CrossLine", "source": {"channel_id": a},
         "zones": [{"zone_id": "z1", "rtt_settings": [shared, {"setting_id": "rtt-own", "name": "Side door"}]}]},
        {"task_id": "cl-task-2", "name": "Door line 2", "function": "CrossLine", "source": {"channel_id": a},
         "zones": [{"zone_id": "z2", "rtt_settings": [shared]}]},
        {"task_id": "ad-task-1", "name": "Hall", "function": "AreaDensity", "source": {"channel_id": b}},
        {"task_id": "as-task-1", "name": "Queue", "function": "AreaStay", "source": {"channel_id": b}},
        {"task_id": "cl-task-x", "name": "Elsewhere", "function": "CrossLine",
         "source": {"channel_id": "00000000-0000-0000-0000-000000000000"},
         "zones": [{"zone_id": "z9", "rtt_settings": [{"setting_id": "rtt-far", "name": "Far"}]}]},
        {"task_id": "hd-task-1", "name": "No function", "source": {"channel_id": a}},
    ]


def control(method: str, body: dict) -> dict:
    with _lock:
        if method == "DELETE":
            _reset()
        elif method == "POST":
            if body.get("tasks") == "default":
                _state["tasks"] = default_tasks([str(c) for c in body.get("channels") or [""]])
            elif isinstance(body.get("tasks"), list):
                _state["tasks"] = body["tasks"]
            for key in ("captions", "status", "subjects"):
                if isinstance(body.get(key), dict):
                    _state[key] = {str(k): v for k, v in body[key].items()}
            for key in ("silent", "empty", "garbage"):
                if isinstance(body.get(key), list):
                    _state[key] = [str(v) for v in body[key]]
        return {"received": list(_state["received"]), "tasks": list(_state["tasks"])}


_REPORT = re.compile(r"^/v2/reports/(crossline|areadensity|areastay)/([^/?]+)/counts\?(.*)$")
_RTT = re.compile(r"^/v2/rtt_settings/([^/?]+)\?from=non_mobile$")


def _decode(text: str) -> str:
    from urllib.parse import unquote
    return unquote(text)


def _subject_script(cmd: str, subject: str) -> dict:
    """The script of a task-list command for that subject, {} when none."""
    if not cmd.startswith("/v2/tasks?"):
        return {}
    script = _state["subjects"].get(subject)
    return script if isinstance(script, dict) else {}


def silent(cmd: str, subject: str = "") -> bool:
    m = _REPORT.match(cmd)
    with _lock:
        if _subject_script(cmd, subject).get("silent"):
            _state["received"].append({"cmd": cmd, "subject": subject, "method": "GET"})
            return True
        return bool(m) and _decode(m.group(2)) in _state["silent"]


def delay(body: bytes) -> float:
    """How long the answer to a posted envelope waits, in seconds."""
    import json
    try:
        envelope = json.loads(body.decode("utf-8"))
        cmd, subject = str(envelope.get("cmd", "")), str(envelope.get("subject_name", ""))
    except (ValueError, UnicodeDecodeError, AttributeError):
        return 0.0
    with _lock:
        wait = _subject_script(cmd, subject).get("delay", 0)
    return float(wait) if isinstance(wait, (int, float)) else 0.0


def _periods(scale: str, start: dt.date, end: dt.date):
    """The first moments of the periods of `scale` from `start` to `end`."""
    if scale == "hour":
        day = start
        while day <= end:
            for h in range(24):
                yield dt.datetime(day.year, day.month, day.day, h)
            day += dt.timedelta(days=1)
        return
    day = start
    while day <= end:
        yield dt.datetime(day.year, day.month, day.day)
        if scale == "day":
            day += dt.timedelta(days=1)
        elif scale == "week":
            # Weeks run Sunday to Saturday.
            day += dt.timedelta(days=7 - (day.isoweekday() % 7))
        elif scale == "month":
            day = dt.date(day.year + day.month // 12, day.month % 12 + 1, 1)
        elif scale == "quarter":
            first = ((day.month - 1) // 3 + 1) * 3 + 1
            day = dt.date(day.year + (first > 12), (first - 1) % 12 + 1, 1)
        else:
            day = dt.date(day.year + 1, 1, 1)


def _row(kind: str, ident: str, when: dt.datetime) -> dict:
    seed = (sum(ord(c) for c in ident) * 31 + when.toordinal() * 7 + when.hour * 3) % 97
    stamp = when.strftime("%Y-%m-%d %H:%M:%S")
    if kind == "crossline":
        return {"date_time": stamp, "inbound": seed, "outbound": seed // 2, "summary": seed + seed // 2}
    if kind == "areadensity":
        return {"date_time": stamp, "avg": round(seed / 10, 1), "count": seed}
    return {"date_time": stamp, "total_object": seed, "avg_dwell_time": seed * 2, "short_pass_count": seed // 3,
            "short_stay_count": seed // 4, "long_stay_count": seed // 5}


def answer(server, envelope: dict) -> Optional[Response]:
    """The answer to a counting command, or None for any other command."""
    cmd = envelope.get("cmd", "")
    with _lock:
        if cmd.startswith("/v2/tasks?") or _RTT.match(cmd) or _REPORT.match(cmd):
            _state["received"].append({"cmd": cmd, "subject": envelope.get("subject_name", ""),
                                       "method": envelope.get("method", "")})
        if cmd.startswith("/v2/tasks?"):
            own = server.raw.get("ai_tasks", []) if server else []
            script = _subject_script(cmd, str(envelope.get("subject_name", "")))
            if "status" in script:
                return Response(int(script["status"]), "")
            tasks = script["tasks"] if isinstance(script.get("tasks"), list) else _state["tasks"]
            return Response.json({"tasks": list(own) + list(tasks)})
        m = _RTT.match(cmd)
        if m:
            captions = _state["captions"].get(_decode(m.group(1)))
            out = {"error_code": 0, "error_message": ""}
            if captions:
                out["traffic"] = captions
            return Response.json(out)
        m = _REPORT.match(cmd)
        if not m:
            return None
        kind, ident = m.group(1), _decode(m.group(2))
        if ident in _state["status"]:
            return Response(int(_state["status"][ident]), "")
        if ident in _state["garbage"]:
            return Response(200, "{oops", "application/json")
        if ident in _state["empty"]:
            return Response.json({"error_code": 0, "error_message": ""})
    q = dict(p.partition("=")[::2] for p in m.group(3).split("&"))
    try:
        start = dt.date(int(q["start_year"]), int(q["start_month"]), int(q["start_day"]))
        end = dt.date(int(q["end_year"]), int(q["end_month"]), int(q["end_day"]))
    except (KeyError, ValueError):
        return Response.json({"error_code": 22, "error_message": "bad dates"})
    scale = q.get("scale", "")
    if scale not in ("hour", "day", "week", "month", "quarter", "year"):
        return Response.json({"error_code": 22, "error_message": "bad scale"})
    items = [_row(kind, ident, t) for t in _periods(scale, start, end)]
    return Response.json({"error_code": 0, "error_message": "", "items": items})
