"""Face recognition of a recording server: the face search paths of the AI
interfaces over the server's face data.

Face data (a server entry's ``"faces"``, replaced or extended by control
``POST /ai/facesearch``):

    {"persons":    [{"name", "key", "group", "provider", "description",
                     "photo" (Base64 of any picture), "created", "updated"}],
     "strangers":  [{"id", "num", "provider", "photo"}],
     "detections": [{"person": key | "stranger": id, "channel" (number or
                     guid), "time" (ms), "age", "gender", "confidence",
                     "result_id", "photo"}],
     "providers":  [{"app_name", "service_provider_id"}],
     "photo_search": {"mode": "accept" | "refuse", "error_code", "error_message",
                      "matches": [{"person": key | "stranger": id, "score"}],
                      "notice_error_code", "wrong_id": bool, "delay_ms"},
     "query_delays_ms": [ms, ...],   # the next Query_ai requests each wait
     "query_replies": [{...}, ...]}  # the next Query_ai requests each answer
                                     # this object as it is (error codes,
                                     # replies without ReturnStatus)

Paths (under the server prefix):
- ``/orvip/Metadata/Query_ai`` POST: the detections that match the body's
  names and keys (compared after undoing the client's quote escaping, as the
  server's query reader does), ``registered`` (persons or strangers),
  ``stranger_id`` (alone it selects strangers)/``stranger_num``, ages,
  gender, confidence (registered
  only), the time window or ``time_diff`` (seconds back from now), channels;
  newest first, paged by the query's ``start`` (or the body's ``skip``) and
  ``limit``; ``need_timeline=1`` adds hourly counts. Each element carries
  the channel as ``channel_sid`` and ``channel_guid`` with its
  ``channel_name``, ``face_id`` (a detection's, else its result id),
  ``similarity`` (a detection's, else its confidence) and, when the
  detection has them, ``face_thumbnail`` and ``scene_thumbnail``.
- ``/orvip/Metadata/query_face_person_name_group_list`` POST: the registered
  names containing the typed text (case-insensitive), at most 10.
- ``/open_ai/orv_ai_cgi/search/name`` POST (the photo search): accepted, then
  notice 8/8001 "iva_info" with the request's command id (or another one on
  request), its matches and their photos; or refused with an error code.
  A server without face data accepts and sends no notice.
- ``/open_ai/orv_ai_cgi/search/photo`` GET: a person's photo (``is_key`` and
  ``name``), a stranger's (``stranger_id``) or a result's (``result_id``);
  without face data one fixed picture for any.
- ``/open_ai/orv_ai_cgi/services`` GET: the provider list.
- ``/open_ai/orv_ai_cgi/iva/cmd`` GET ``act=get_result_image&result_id=``
  (a detection's photo) or ``act=get_profile_image&profile_id=`` (a person's,
  by key or "id-" and the key): the picture's bytes; 404 when there is none.
  Other iva/cmd requests (the profile commands: faceprofiles.py) go on to
  the AI command interface.

Hourly counts are keyed "yyyy-MM-dd hh:00" in the simulator's local time, as
a server counts in its own.

Control ``GET /ai/facesearch`` answers the data and the photo uploads
received (command id, photo length, type); ``DELETE`` returns to the
scenario's data.
"""

from __future__ import annotations

import asyncio
import base64
import copy
import json
import re
import time
import uuid
from typing import Optional

from .http import Response


def _ok(obj) -> Response:
    return Response.json(obj)


def _body(request):
    """The request's JSON document, or None for an empty or other body."""
    try:
        return json.loads(request.body.rstrip(b"\0").decode("utf-8")) if request.body else None
    except (ValueError, UnicodeDecodeError):
        return None


def _state(ctx) -> dict:
    return ctx.__dict__.setdefault("face_search", {"servers": {}, "uploads": []})


def _data(ctx, server) -> dict:
    servers = _state(ctx)["servers"]
    name = server.name if server else ""
    if name not in servers:
        raw = copy.deepcopy(server.raw.get("faces", {})) if server else {}
        for key in ("persons", "strangers", "detections", "providers"):
            raw.setdefault(key, [])
        raw.setdefault("photo_search", {"mode": "accept", "matches": []})
        raw.setdefault("query_delays_ms", [])
        raw.setdefault("query_replies", [])
        servers[name] = raw
    return servers[name]


def unescape(text: str) -> str:
    """Undoes the client's escaping of names and keys (backslash before a
    backslash or a double quote)."""
    return re.sub(r'\\(.)', r'\1', text)


def _channel_guid(server, value) -> str:
    if isinstance(value, int) or (isinstance(value, str) and value.isdigit()):
        cam = server.camera(int(value)) if server else None
        return cam.guid if cam else str(value)
    return str(value)


def _person(data: dict, key: str) -> Optional[dict]:
    for p in data["persons"]:
        if p.get("key") == key:
            return p
    return None


def _stranger(data: dict, sid: str) -> Optional[dict]:
    for s in data["strangers"]:
        if str(s.get("id")) == sid:
            return s
    return None


AGE_BANDS = [(0, 12), (13, 19), (20, 45), (46, 64), (65, 999)]


def _channel_name(server, value) -> str:
    if isinstance(value, int) or (isinstance(value, str) and value.isdigit()):
        cam = server.camera(int(value)) if server else None
        return cam.name if cam else ""
    return ""


def _element(server, data: dict, d: dict) -> dict:
    channel = _channel_guid(server, d.get("channel", 1))
    e = {"date": str(int(d.get("time", 0))), "timestamp": str(int(d.get("time", 0)) // 1000),
         "channel_sid": channel, "channel_guid": channel, "channel_name": _channel_name(server, d.get("channel", 1)),
         "resultId": str(d.get("result_id", "")), "face_id": str(d.get("face_id", d.get("result_id", ""))),
         "age": int(d.get("age", 30)), "gender": d.get("gender", "male"), "confidence": int(d.get("confidence", 90)),
         "similarity": d.get("similarity", int(d.get("confidence", 90))),
         "app_name": "orv-face", "task_name": d.get("task", "face task"), "model": "", "version": "1.0"}
    for key, field in (("thumbnail", "face_thumbnail"), ("scene", "scene_thumbnail")):
        if key in d:
            e[field] = d[key]
    if "person" in d:
        p = _person(data, d["person"]) or {}
        e.update({"person_name": p.get("name", ""), "person_key": p.get("key", d["person"]),
                  "person_id": p.get("key", d["person"]), "group_name": p.get("group", "Uncategorized"),
                  "description": p.get("description", ""), "provider_id": p.get("provider", "prov-1"),
                  "stranger_id": "", "registered": True})
    else:
        s = _stranger(data, str(d.get("stranger"))) or {}
        e.update({"person_name": "", "person_key": "", "group_name": "", "description": "",
                  "provider_id": s.get("provider", d.get("provider", "prov-1")),
                  "stranger_id": str(d.get("stranger")), "stranger_num": int(s.get("num", 0)),
                  "registered": False})
    return e


def _matches(server, data: dict, meta: dict, now_ms: int) -> list:
    names = [unescape(str(n)) for n in meta.get("person_name", []) or []]
    keys = [unescape(str(k)) for k in meta.get("person_key", []) or []]
    registered = meta.get("registered", True)
    channels = meta.get("channel_guid_list") or []
    stranger_ids = [str(s) for s in meta.get("stranger_id", []) or []]
    out = []
    for d in data["detections"]:
        is_person = "person" in d
        if registered is not False and not is_person and not stranger_ids:
            continue
        if registered is False and is_person:
            continue
        if is_person and stranger_ids and not names:
            continue
        if is_person:
            p = _person(data, d["person"]) or {}
            if names and p.get("name") not in names:
                continue
            if keys and d["person"] not in keys:
                continue
        else:
            if stranger_ids and str(d.get("stranger")) not in stranger_ids:
                continue
            if "stranger_num" in meta:
                s = _stranger(data, str(d.get("stranger"))) or {}
                if int(s.get("num", -1)) != int(meta["stranger_num"]):
                    continue
        if channels and _channel_guid(server, d.get("channel", 1)) not in channels:
            continue
        t = int(d.get("time", 0))
        if "time_diff" in meta:
            try:
                if t < now_ms - int(meta["time_diff"]) * 1000:
                    continue
            except ValueError:
                pass
        elif "start_time_stamp" in meta or "end_time_stamp" in meta:
            start = int(meta.get("start_time_stamp") or 0)
            end = int(meta.get("end_time_stamp") or 2 ** 62)
            if not start <= t < end:
                continue
        if "start_age" in meta or "end_age" in meta:
            age = int(d.get("age", 30))
            if not int(meta.get("start_age", 0)) <= age <= int(meta.get("end_age", 999)):
                continue
        if meta.get("gender") and d.get("gender", "male") != meta["gender"]:
            continue
        if registered is not False and "start_confidence" in meta:
            c = int(d.get("confidence", 90))
            if not float(meta["start_confidence"]) <= c <= float(meta.get("end_confidence", 100)):
                continue
        out.append(d)
    out.sort(key=lambda d: int(d.get("time", 0)), reverse=meta.get("dir", "DESC") != "ASC")
    return out


async def _query_ai(ctx, request, data: dict) -> Response:
    body = _body(request)
    meta = body.get("metadata", {}) if isinstance(body, dict) else {}
    if not isinstance(meta, dict):
        return _ok({"ReturnStatus": {"statusCode": 1, "statusString": "bad metadata"}})
    delays = data["query_delays_ms"]
    if delays:
        await asyncio.sleep(float(delays.pop(0)) / 1000.0)
    if data["query_replies"]:
        return _ok(data["query_replies"].pop(0))
    if request.query.get("dir"):
        meta = dict(meta, dir=request.query["dir"].upper())
    found = _matches(request.server, data, meta, int(time.time() * 1000))
    start = int(request.query.get("start", meta.get("skip", 0)) or 0)
    limit = int(request.query.get("limit", meta.get("limit", 50)) or 50)
    page = found[start:start + limit]
    extra = {"count": len(found), "metadatalist": [_element(request.server, data, d) for d in page]}
    if request.query.get("need_timeline") == "1":
        hours: dict = {}
        for d in found:
            t = time.localtime(int(d.get("time", 0)) // 1000)
            hour = time.strftime("%Y-%m-%d %H:00", t)
            hours[hour] = hours.get(hour, 0) + 1
        extra["timeline"] = [{k: v} for k, v in sorted(hours.items(), reverse=True)]
    return _ok({"ReturnStatus": {"statusCode": 0, "statusString": "", "extra": extra}})


def _person_names(request, data: dict) -> Response:
    body = _body(request)
    meta = body.get("metadata", {}) if isinstance(body, dict) else {}
    typed = [unescape(str(n)).lower() for n in (meta.get("person_name") or [])]
    names = []
    for p in data["persons"]:
        name = str(p.get("name", ""))
        if (not typed or any(t in name.lower() for t in typed)) and name not in names:
            names.append(name)
    names = names[:10]
    return _ok({"ReturnStatus": {"statusCode": 0, "statusString": "",
                                 "extra": {"count": len(names), "person_name_list": names}}})


def _profile(data: dict, match: dict) -> dict:
    if "person" in match:
        p = _person(data, match["person"]) or {}
        return {"score": float(match.get("score", 0.9)), "profile_description": p.get("description", ""),
                "profile_id": "id-" + str(p.get("key", match["person"])),
                "profile_key": p.get("key", match["person"]), "profile_name": p.get("name", ""),
                "group_id": "g-" + str(p.get("group", "")), "group_name": p.get("group", ""),
                "type": "registered", "photo": p.get("photo", "")}
    s = _stranger(data, str(match.get("stranger"))) or {}
    return {"score": float(match.get("score", 0.8)), "type": "unregistered", "profile_key": "",
            "stranger_id": str(match.get("stranger")), "stranger_num": int(s.get("num", 0)),
            "photo": s.get("photo", "")}


async def _photo_search(ctx, request, data: dict) -> Response:
    body = _body(request)
    if not isinstance(body, dict) or not isinstance(body.get("command_id"), str):
        return _ok({"success": False, "error_code": 400, "error_message": "bad request"})
    photo = str(body.get("photo", ""))
    _state(ctx)["uploads"].append({"command_id": body["command_id"], "photo_length": len(photo),
                                   "data_length": body.get("data_length"), "type": body.get("type")})
    answer = data["photo_search"]
    if answer.get("mode") == "refuse":
        return _ok({"success": False, "error_code": int(answer.get("error_code", 0x20000006)),
                    "error_message": answer.get("error_message", "refused")})
    if not _configured(data):
        return _ok({"success": "TRUE", "error_code": 0, "error_message": ""})
    cid = str(uuid.uuid4()) if answer.get("wrong_id") else body["command_id"]
    info = {"error_code": int(answer.get("notice_error_code", 0)),
            "error_message": answer.get("notice_error_message", ""),
            "face_number": len(answer.get("matches", [])),
            "profiles": [_profile(data, m) for m in answer.get("matches", [])]}
    text = json.dumps({"server": {"notice_reason": {"type": 8, "action": 8001, "command_id": cid},
                                  "iva_info": info}})
    server_name = request.server.name if request.server else None

    async def push():
        await asyncio.sleep(float(answer.get("delay_ms", 50)) / 1000.0)
        await ctx.notices.push(server_name, text)

    asyncio.ensure_future(push())
    return _ok({"success": "TRUE", "error_code": 0, "error_message": ""})


def _configured(data: dict) -> bool:
    return bool(data["persons"] or data["strangers"] or data["detections"] or data["photo_search"].get("matches")
                or data["photo_search"].get("mode") == "refuse" or "notice_error_code" in data["photo_search"])


def _photo(request, data: dict) -> Response:
    q = request.query
    if not _configured(data):
        # A server without face data answers every photo with one fixed picture.
        return _ok({"ret_code": 0, "mesg": "", "photo": "iVBORw0KGgo="})
    if q.get("result_id"):
        for d in data["detections"]:
            if str(d.get("result_id", "")) == q["result_id"] and d.get("photo"):
                return _ok({"ret_code": 0, "mesg": "", "photo": d["photo"]})
        return _ok({"ret_code": 2, "mesg": "no such result", "photo": ""})
    if q.get("stranger_id"):
        s = _stranger(data, q["stranger_id"])
        if s and s.get("photo"):
            return _ok({"ret_code": 0, "mesg": "", "photo": s["photo"]})
        return _ok({"ret_code": 2, "mesg": "no such stranger", "photo": ""})
    name = q.get("name", "")
    for p in data["persons"]:
        if (q.get("is_key") == "1" and p.get("key") == name) or (q.get("is_key") == "0" and p.get("name") == name):
            if p.get("photo"):
                return _ok({"ret_code": 0, "mesg": "", "photo": p["photo"], "name": p.get("name", ""),
                            "key": p.get("key", ""), "group_name": p.get("group", ""),
                            "description": p.get("description", ""), "profile_id": "id-" + p.get("key", "")})
    return _ok({"ret_code": 2, "mesg": "no such profile", "photo": ""})


def _services(data: dict) -> Response:
    return _ok({"ret_code": 0, "mesg": "",
                "provider_list": [{"provider": {"app_name": p.get("app_name", ""),
                                                "service_provider_id": p.get("service_provider_id", ""),
                                                "address": "127.0.0.1", "server_port": 0}}
                                  for p in data["providers"]]})


def _picture(request, data: dict) -> Optional[Response]:
    q = request.query
    photo = None
    if q.get("act") == "get_result_image":
        photo = next((d.get("photo") for d in data["detections"]
                      if str(d.get("result_id", "")) == q.get("result_id")), None)
    elif q.get("act") == "get_profile_image":
        pid = q.get("profile_id", "")
        photo = next((p.get("photo") for p in data["persons"] if pid in (p.get("key"), "id-" + str(p.get("key")))),
                     None)
    else:
        return None
    if not photo:
        return Response(404, "no such picture\n")
    raw = base64.b64decode(photo)
    return Response(200, raw, "image/png" if raw.startswith(b"\x89PNG") else "image/jpeg")


async def answer(ctx, request, rel: str) -> Optional[Response]:
    """The face search paths (``rel`` without the server prefix), else None."""
    data = _data(ctx, request.server)
    if rel == "/open_ai/orv_ai_cgi/iva/cmd" and request.method == "GET":
        return _picture(request, data)
    if rel == "/orvip/Metadata/Query_ai":
        return await _query_ai(ctx, request, data)
    if rel == "/orvip/Metadata/query_face_person_name_group_list":
        return _person_names(request, data)
    if rel == "/open_ai/orv_ai_cgi/search/name":
        return await _photo_search(ctx, request, data)
    if rel == "/open_ai/orv_ai_cgi/search/photo":
        return _photo(request, data)
    if rel == "/open_ai/orv_ai_cgi/services":
        return _services(data)
    return None


def control(ctx, method: str, body: dict) -> dict:
    state = _state(ctx)
    if method == "DELETE":
        state["servers"].clear()
        state["uploads"].clear()
    elif method == "POST":
        servers = [s for s in ctx.scenario.servers if body.get("server") in (None, s.name)]
        for s in servers:
            data = _data(ctx, s)
            for key in ("persons", "strangers", "detections", "providers", "photo_search", "query_delays_ms",
                        "query_replies"):
                if key in body:
                    data[key] = copy.deepcopy(body[key])
    return {"servers": {k: {kk: vv for kk, vv in v.items() if kk != "persons"} for k, v in state["servers"].items()},
            "uploads": state["uploads"]}
