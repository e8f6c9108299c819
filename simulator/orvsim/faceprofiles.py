"""Face-profile stores of the face services: one store per face service
subject, reached through the AI command endpoint of any recording server
(``/open_ai/orv_ai_cgi/iva/cmd``), as the server passes the command on to the
service the envelope names.

A store holds groups (one of them the default) and profiles (key, name,
group, description, faces with their photo bytes). Seeded from a server
entry's ``"face_profiles"``::

    {"<subject>": {"groups":   [{"group_id", "group_name", "default"}],
                   "profiles": [{"profile_id", "key", "name", "group_id",
                                 "description", "create_time",
                                 "faces": [{"face_id", "source", ...,
                                            "photo" (Base64)}]}]}}

A profile is answered with its group both as ``group`` {group_id,
group_name} and as top-level ``group_id`` and ``group_name``; a seed's
``provider_id``, ``type`` and ``score`` are answered as given. A subject
without a seed gets the groups "g-default" (default) and
"g-staff". Face objects are answered as stored, so a seed may carry fields a
client must not trust (``local_path``).

Commands (envelope "cmd", method):
- ``/face/profiles?...`` GET: filter, filter_field (name: contains, case
  insensitive; key: exact), page, limit, sort_field, direction; answers
  ``profiles`` and ``total`` (matching profiles);
- ``/face/profiles/<id>/info?...`` GET: ``profile``, ``count``, ``tasks``;
- ``/face/profiles?from=non_mobile&`` POST, ``/face/profiles/<id>?...`` PATCH
  and DELETE; faces of source "local" must name a photo uploaded to this
  store (else 0xC0040960), a stranger face ("stranger_id") is taken as is;
  a key already used gives 0xC0040901, an unknown profile 0xC0040900;
- ``/face/groups?...`` GET: ``data``.
Photos: ``/face/profiles/upload/local`` (the multipart form, answered by
agent_rest with ``faces`` and ``face_postion``) keeps the bytes in the store
of the form's ``sub_name``; ``GET ...iva/cmd?act=get_profile_image&profile_id
&sub_name&face_id`` answers a face's bytes (a profile id no store of that
subject holds goes on to the face search's pictures, faces.py).

Control ``/ai/faceprofiles``: GET the stores (photos as sizes) and the log
(commands, photo queries as received, uploads with their bytes in Base64);
POST ``{"subject", "codes": [{"method", "cmd", "code", "times"}]}`` scripts
error codes, ``{"subject", "faults": [{"method", "cmd", "kind", "times"}]}``
faults ("silent", "500", "garbage": a non-JSON 200, "empty_photo", "long": a
6000-byte padded success), both
matched by method ("" for any; "IMAGE" the photo query, "UPLOAD" the upload)
and command prefix, ``times`` 0 for always; ``{"subject", "profiles",
"groups"}`` replaces a store; DELETE returns to the scenario's data.
"""

from __future__ import annotations

import asyncio
import base64
import copy
import json
import re
import time
from typing import Optional

from .http import Response, percent_decode, parse_query

ENDPOINT = "/open_ai/orv_ai_cgi/iva/cmd"
PROFILE_GONE = 0xC0040900
KEY_EXISTS = 0xC0040901
FACE_GONE = 0xC0040960

_DEFAULT_GROUPS = [{"group_id": "g-default", "group_name": "Default", "default": True},
                   {"group_id": "g-staff", "group_name": "Staff", "default": False}]


def _state(ctx) -> dict:
    state = ctx.__dict__.get("face_profiles")
    if state is None:
        state = {"stores": {}, "scripts": {}, "log": {"commands": [], "images": [], "uploads": []}, "next": 0}
        ctx.__dict__["face_profiles"] = state
    return state


def _seed(ctx, subject: str) -> dict:
    for server in getattr(ctx.scenario, "servers", []):
        seeds = (server.raw or {}).get("face_profiles") or {}
        if subject in seeds:
            return seeds[subject]
    return {}


def _store(ctx, subject: str) -> dict:
    state = _state(ctx)
    store = state["stores"].get(subject)
    if store is None:
        store = _make_store(_seed(ctx, subject))
        state["stores"][subject] = store
    return store


def _make_store(seed: dict) -> dict:
    store = {"groups": copy.deepcopy(seed.get("groups") or _DEFAULT_GROUPS), "profiles": [], "uploaded": {}}
    for p in seed.get("profiles", []):
        faces = []
        photos = {}
        for f in p.get("faces", []):
            f = dict(f)
            photo = f.pop("photo", None)
            if photo is not None:
                photos[f.get("face_id", "")] = base64.b64decode(photo)
            faces.append(f)
        store["profiles"].append({"profile_id": p.get("profile_id", ""), "key": p.get("key", ""),
                                  "name": p.get("name", ""), "description": p.get("description", ""),
                                  "group_id": p.get("group_id", store["groups"][0]["group_id"]),
                                  "create_time": p.get("create_time", 1767000000), "faces": faces,
                                  "photos": photos, "update_time": p.get("update_time", 0),
                                  "extra": {k: p[k] for k in ("provider_id", "type", "score") if k in p}})
    return store


def _group(store: dict, gid: str) -> dict:
    g = next((g for g in store["groups"] if str(g["group_id"]) == str(gid)), None)
    return {"group_id": gid, "group_name": g["group_name"] if g else ""}


def _public(store: dict, p: dict) -> dict:
    group = _group(store, p["group_id"])
    out = {"profile_id": p["profile_id"], "key": p["key"], "name": p["name"], "description": p["description"],
           "group": group, "group_id": group["group_id"], "group_name": group["group_name"],
           "create_time": p["create_time"], "update_time": p["update_time"], "faces": copy.deepcopy(p["faces"])}
    out.update(p.get("extra", {}))
    return out


def _scripted(ctx, subject: str, kind: str, method: str, cmd: str):
    """The next scripted code or fault of a subject's store that matches."""
    for entry in _state(ctx)["scripts"].get(subject, {}).get(kind, []):
        if entry.get("method", "") not in ("", method) or not cmd.startswith(entry.get("cmd", "")):
            continue
        if entry.get("times", 0):
            if entry.get("used", 0) >= entry["times"]:
                continue
            entry["used"] = entry.get("used", 0) + 1
        return entry
    return None


async def _fault(ctx, subject: str, method: str, cmd: str) -> Optional[Response]:
    entry = _scripted(ctx, subject, "faults", method, cmd)
    if entry is None:
        return None
    kind = entry.get("kind")
    if kind == "silent":
        await asyncio.sleep(20)
        return Response(504, "no answer\n")
    if kind == "500":
        return Response(500, "internal error\n")
    if kind == "garbage":
        return Response(200, "<html>not json</html>", "text/html")
    if kind == "empty_photo":
        return Response(200, b"", "image/jpeg")
    if kind == "long":
        # A whole answer far longer than any log line shows.
        return _ok({"padding": "x" * 6000, "profile_id": "pf-long",
                    "faces": [{"face_id": "f-long", "face_postion": {"x": 1, "y": 2, "w": 3, "h": 4}}]})
    return None


def _ok(obj: dict) -> Response:
    return Response.json(dict({"error_code": 0, "error_message": ""}, **obj))


def _error(code: int, text: str) -> Response:
    return Response.json({"error_code": code, "error_message": text})


def _query(cmd: str) -> dict:
    return {k: v for k, v in parse_query(cmd.partition("?")[2])}


def _list(store: dict, cmd: str) -> Response:
    q = _query(cmd)
    text = q.get("filter", "")
    field = q.get("filter_field", "name")
    rows = store["profiles"]
    if text:
        if field == "key":
            rows = [p for p in rows if p["key"] == text]
        else:
            rows = [p for p in rows if text.lower() in p[field if field in ("name", "key") else "name"].lower()]
    sort = q.get("sort_field", "")
    if sort in ("update_time", "create_time", "name"):
        rows = sorted(rows, key=lambda p: p[sort], reverse=q.get("direction", "ASC").upper() == "DESC")
    limit = max(1, int(q.get("limit", "100") or 100))
    page = max(1, int(q.get("page", "1") or 1))
    chosen = rows[(page - 1) * limit: page * limit]
    return _ok({"total": len(rows), "profiles": [_public(store, p) for p in chosen]})


def _faces_for(store: dict, faces, profile: Optional[dict]) -> Optional[tuple]:
    """The faces of a create or update with their photos; None when a local
    face names no photo uploaded to this store nor one the profile has."""
    out, photos = [], {}
    for f in faces if isinstance(faces, list) else []:
        if not isinstance(f, dict):
            continue
        if f.get("stranger_id"):
            fid = "st-" + str(f["stranger_id"])
            out.append({"face_id": fid, "source": "database", "stranger_id": f["stranger_id"],
                        "result_id": f.get("result_id", "")})
            continue
        fid = str(f.get("face_id", ""))
        if f.get("source") == "local":
            if fid in store["uploaded"]:
                photos[fid] = store["uploaded"][fid]
            elif not profile or fid not in profile.get("photos", {}):
                return None
        out.append({k: v for k, v in f.items() if k in ("face_id", "source", "x", "y", "w", "h", "key_face")})
    return out, photos


def _write(ctx, store: dict, method: str, profile_id: str, body: dict) -> Response:
    state = _state(ctx)
    profile = next((p for p in store["profiles"] if p["profile_id"] == profile_id), None)
    if method == "DELETE":
        if profile is None:
            return _error(PROFILE_GONE, "profile not found")
        store["profiles"].remove(profile)
        return _ok({})
    if method == "PATCH" and profile is None:
        return _error(PROFILE_GONE, "profile not found")
    key = str(body.get("key", ""))
    if any(p["key"] == key and p is not profile for p in store["profiles"]):
        return _error(KEY_EXISTS, "key exists")
    faces = _faces_for(store, body.get("faces"), profile)
    if faces is None:
        return _error(FACE_GONE, "face not found")
    if profile is None:
        state["next"] += 1
        profile = {"profile_id": "pf-%d" % state["next"], "create_time": int(time.time()), "faces": [],
                   "photos": {}}
        store["profiles"].append(profile)
    kept = dict(profile.get("photos", {}))
    profile.update({"key": key, "name": str(body.get("name", "")), "description": str(body.get("description", "")),
                    "group_id": str(body.get("group_id", "")), "update_time": int(time.time() * 1000),
                    "faces": faces[0]})
    profile["photos"] = {fid: kept.get(fid, faces[1].get(fid, b"")) for fid in
                         [f["face_id"] for f in faces[0]]}
    profile["photos"].update(faces[1])
    return _ok({"profile_id": profile["profile_id"]})


def _command(ctx, subject: str, method: str, cmd: str, body: dict) -> Optional[Response]:
    store = _store(ctx, subject)
    path = cmd.partition("?")[0]
    if path == "/face/groups" and method == "GET":
        return _ok({"data": copy.deepcopy(store["groups"])})
    if path == "/face/profiles":
        if method == "GET":
            return _list(store, cmd)
        if method == "POST":
            return _write(ctx, store, method, "", body)
        return None
    m = re.match(r"^/face/profiles/([^/]+)(/info)?$", path)
    if not m or m.group(1) == "upload":
        return None
    profile_id = percent_decode(m.group(1))
    if m.group(2):
        p = next((p for p in store["profiles"] if p["profile_id"] == profile_id), None)
        if method != "GET":
            return None
        if p is None:
            return _error(PROFILE_GONE, "profile not found")
        return _ok({"profile": _public(store, p), "count": 3,
                    "tasks": [{"first": p["create_time"], "last": p["create_time"] + 60}]})
    if method in ("PATCH", "DELETE"):
        return _write(ctx, store, method, profile_id, body)
    return None


async def answer(ctx, request) -> Optional[Response]:
    """A face-profile command or photo query of the AI command endpoint,
    else None (the request goes on to the other AI commands)."""
    log = _state(ctx)["log"]
    if request.method == "GET" and request.query.get("act") == "get_profile_image":
        items = parse_query(request.raw_query)
        q = {k: v for k, v in items}
        subject = q.get("sub_name", "")
        log["images"].append({"raw_query": request.raw_query, "items": [[k, v] for k, v in items]})
        fault = await _fault(ctx, subject, "IMAGE", "")
        if fault is not None:
            return fault
        store = _store(ctx, subject)
        p = next((p for p in store["profiles"] if p["profile_id"] == q.get("profile_id", "")), None)
        if p is None:
            return None  # a face-search person's picture (faces.py)
        photo = p["photos"].get(q.get("face_id", ""))
        if photo is None:
            return Response(404, "no such photo\n")
        return Response(200, photo, "image/png" if photo.startswith(b"\x89PNG") else "image/jpeg")
    content_type = request.headers.get("Content-Type") or ""
    if content_type.startswith("multipart/form-data"):
        # A photo upload: only its faults are answered here; agent_rest
        # answers the form and hands the photo back (note_upload).
        from .agent_rest import _multipart_fields
        parts = _multipart_fields(content_type, request.body) or []
        subject = next((data.decode("utf-8", "replace") for head, data in parts if 'name="sub_name"' in head), "")
        return await _fault(ctx, subject, "UPLOAD", "")
    if not request.body:
        return None
    try:
        envelope = json.loads(request.body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None
    if not isinstance(envelope, dict) or not isinstance(envelope.get("cmd"), str):
        return None
    cmd = envelope["cmd"]
    if not (cmd.startswith("/face/profiles") or cmd.startswith("/face/groups")) or \
            cmd.startswith("/face/profiles/upload"):
        return None
    subject = str(envelope.get("subject_name", ""))
    method = str(envelope.get("method", ""))
    body = envelope.get("body") if isinstance(envelope.get("body"), dict) else {}
    log["commands"].append({"subject": subject, "method": method, "cmd": cmd, "body": body})
    fault = await _fault(ctx, subject, method, cmd)
    if fault is not None:
        return fault
    code = _scripted(ctx, subject, "codes", method, cmd)
    if code is not None:
        return _error(int(code["code"]), code.get("message", ""))
    return _command(ctx, subject, method, cmd, body)


def note_upload(ctx, subject: str, face_id: str, filename: str, content_type: str, data: bytes) -> None:
    """A photo the upload form brought: kept in the subject's store."""
    _store(ctx, subject)["uploaded"][face_id] = data
    _state(ctx)["log"]["uploads"].append({"subject": subject, "face_id": face_id, "filename": filename,
                                          "content_type": content_type, "size": len(data),
                                          "b64": base64.b64encode(data).decode()})


def control(ctx, method: str, body: dict) -> dict:
    state = _state(ctx)
    if method == "DELETE":
        ctx.__dict__.pop("face_profiles", None)
        state = _state(ctx)
    elif method == "POST" and body.get("subject") is not None:
        subject = str(body["subject"])
        scripts = state["scripts"].setdefault(subject, {})
        for kind in ("codes", "faults"):
            if kind in body:
                scripts[kind] = copy.deepcopy(body[kind])
        if "profiles" in body or "groups" in body:
            state["stores"][subject] = _make_store(body)
    stores = {}
    for subject, store in state["stores"].items():
        stores[subject] = {"groups": store["groups"], "uploaded": sorted(store["uploaded"]),
                           "profiles": [dict(_public(store, p), photo_sizes={k: len(v) for k, v in p["photos"].items()})
                                        for p in store["profiles"]]}
    return {"stores": stores, "log": state["log"]}
