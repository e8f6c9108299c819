"""Camera configuration CGIs of a recording server: the connection records of
its cameras, the camera catalogue, cameras added, edited and imported, and
the import file parsed.

All take the session in the query (``zsauth_type``, ``zsauth_token``, ``sid``,
or ``sid`` alone as the configuration pages send it).

* ``POST /apis/camera_configuration.cgi?...&act=get_settings`` body
  ``guids=<guid>``: ``{"success": true, "items": [record]}`` (record: guid,
  name, brand, model, ip, port, rtsp_port, https_port, rtsp_wanport,
  https_wanport, account, password); an unknown guid gives ``items`` [].
* ``GET /apis/cam_info.json``: the catalogue (brands with models,
  https_models, rtsp_models, no_rtsp_models).
* ``POST /apis/recording_settings.cgi`` form body:
  ``act=get_settings_for_edit&guid=``: the camera's settings record;
  ``act=set_settings&...&connection=<JSON list>``: each entry with ``guid``
  changes that camera's record, each without adds a camera (a new guid);
  the other form fields are kept as the camera's settings. Refusals:
  ``refuse`` {"error_code"} refuses every set_settings; ``refuse_names``
  refuses an entry of that name (``{"success": false, "error_code": 13}``);
  ``status`` answers set_settings with that HTTP status; ``garbage`` answers
  set_settings with text that is not JSON; with ``import_config=1`` and
  ``camera_import_file`` naming an uploaded file, each camera added takes
  its row's Config column (by name and address; Base64 JSON) as its
  settings record, and its settings say ``import_config`` "applied",
  "unreadable" or "none"; a file never uploaded gives ``{"success": false,
  "error_code": 25}``;
  ``act=check_time_profile&profile_index=<schedule GUID>``: ``{"success":
  true, "datas": [{"normal", "snapshot", "edge"}]}``, the comma-separated ids
  of the cameras whose continuous recording, automatic snapshots and edge
  recording use that schedule; kept per camera, from the scenario camera's
  ``"recording_schedule"``, ``"snapshot_schedule"`` and ``"edge_schedule"``
  (none when absent), changed by set_settings'
  ``recording_time_profile_index``, ``snapshot_time_profile_index`` and
  ``edge_recording_time_profile_index`` and by control's ``"time_profiles"``;
  no ``profile_index`` gives ``{"success": false, "error_code": 22}``;
  ``act=set_pre_recording&guid=&pre_recording_time=&post_recording_time=``:
  a camera's pre- and post-recording times, stored (the event capabilities'
  "pre_recording" list and the settings record show them; 5 and 10 at the
  start); an unknown guid gives ``{"success": false, "error_code": 4}``,
  times that are not whole numbers in 2..300 (pre) and 10..300 (post)
  ``{"success": false, "error_code": 22}``.
* ``GET /apis/get_msas_list.cgi?...&sub_function=Start_basic``: one round
  of the server's camera scan as XML text (``<msas><camera><umsid/>
  <address/><vender/><model/><mac_addr/><port/></camera>...</msas>``, the port
  left out for a camera without one). The cameras come from the scenario
  entry's ``"discoverable"`` list ({"umsid", "brand", "model", "address",
  "mac", "port"?, "account", "password", "round"?, "network"?}): a camera
  shows from its ``round`` (1 when absent; rounds count since the reset)
  and again in every later round. ``sub_function=Start_basic_advanced&
  ip_start=&ip_end=&account=&password=&port=`` answers the cameras of
  ``"network": "other"`` whose address lies in the range (and whose port is
  the one asked, when given); another sub_function gives
  ``{"success": false, "error_code": 2}``.
* ``GET /apis/ipcam_test.cgi?...&ipcam_address=&ipcam_port=&ipcam_username=
  &ipcam_password=...``: plain text ``0`` when a discoverable camera or a
  camera of the server has that address and port with those credentials,
  ``-2`` when the credentials differ, ``-1`` when no camera is there.
* A set_settings that adds cameras (entries without ``guid``) while another
  add is still running is refused ``{"success": false, "error_code": 11}``;
  control's ``"add_delay_ms"`` makes an add take that long.
* ``GET /apis/cmv_info.cgi?...&act=status``: whether the NAS's media viewer
  application is activated, from the scenario entry's ``"cmv"`` object
  {"activated", "name"?, "id"?}: ``{"success": true, "cmv_activated",
  "display_name"?, "zpkg_name"?}`` (a name or id the scenario leaves out is
  left out); another act gives ``{"success": false}``; without the object
  (a server that has no such application) HTTP 404.
* ``POST /apis/cam_cfg_backup.cgi?...&api=ORVPro.Camera&method=import``:
  multipart part "importname" with a CSV file (header ``Camera Name,Brand,
  Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL``);
  answers ``{"success", "import_file_name", "datas": [...]}`` with each row's
  name, brand, model, ip, port, rtsp_port, https_port, account, password,
  umsid and ``status`` (1 when the brand is not in the catalogue); another
  header gives ``success`` false. The file's rows are kept under its
  ``import_file_name`` (control GET ``import_files``).

Control ``/camera-config``: GET every server's cameras (scenario cameras with
their records, then added ones), settings and requests; POST {"server"?,
"refuse"?, "refuse_names"?, "status"?, "garbage"?, "records"?: {camera guid:
{field: value}} (connection record fields changed), "time_profiles"?: {camera
guid: {"normal"?, "snapshot"?, "edge"?: schedule GUID}}, "cmv"? (the media
viewer object, null for none), "discoverable"? (the list above),
"add_delay_ms"?}; DELETE resets.
"""

from __future__ import annotations

import asyncio
import base64
import binascii
import csv
import io
import ipaddress
import json
import threading
import uuid
from typing import Any, Dict, List

from .http import Response

HEADER = ["Camera Name", "Brand", "Model", "IP Address", "Port", "RTSP Port", "Account", "Password",
          "HTTPS Port", "Config", "URL"]
ONVIF = "0000002C0000000B"
CATALOGUE = {
    "success": True,
    "brands": [
        {"text": "ONVIF", "value": "ONVIF", "models": [
            {"text": "ONVIF Profile S+T Cameras", "value": ONVIF, "default_user_name": "admin",
             "default_password": ""}]},
        {"text": "SimCam", "value": "SimCam", "models": [
            {"text": "SC Dome 4MP", "value": "00000051000000A1", "default_user_name": "admin",
             "default_password": "admin"}]},
    ],
    "https_models": [ONVIF],
    "rtsp_models": [ONVIF, "00000051000000A1"],
    "no_rtsp_models": [],
}

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}


def _fresh(server) -> Dict[str, Any]:
    cameras = []
    for cam in server.cameras:
        cameras.append({"guid": cam.guid, "name": cam.name, "brand": "SimCam", "model": "00000051000000A1",
                        "ip": "127.0.0.%d" % (10 + cam.channel), "port": 80, "rtsp_port": "554", "https_port": "",
                        "rtsp_wanport": "", "https_wanport": "", "account": "admin", "password": "pw%d" % cam.channel})
    profiles = {cam.guid: {"normal": str(cam.raw.get("recording_schedule") or ""),
                           "snapshot": str(cam.raw.get("snapshot_schedule") or ""),
                           "edge": str(cam.raw.get("edge_schedule") or "")} for cam in server.cameras}
    return {"cameras": cameras, "added": [], "settings": {}, "requests": [], "refuse": None,
            "time_profiles": profiles,
            "pre_recording": {c["guid"]: [5, 10] for c in cameras},
            "refuse_names": [], "status": 200, "garbage": False, "imports": 0, "import_files": {},
            "discoverable": [dict(c) for c in server.raw.get("discoverable") or []], "scan_rounds": 0,
            "adding": False, "add_delay_ms": 0,
            "cmv": dict(server.raw["cmv"]) if isinstance(server.raw.get("cmv"), dict) else None}


def _of(server) -> Dict[str, Any]:
    return _state.setdefault(server.name, _fresh(server))


def pre_recording(server) -> List[Dict[str, Any]]:
    """The cameras' recording times as the event capabilities list them."""
    with _lock:
        state = _of(server)
        return [{"guid": g, "pre_rec_sec": t[0], "post_rec_sec": t[1]} for g, t in state["pre_recording"].items()]


TIME_PROFILE_FIELDS = (("normal", "recording_time_profile_index"), ("snapshot", "snapshot_time_profile_index"),
                       ("edge", "edge_recording_time_profile_index"))


def schedule_users(server, schedule: str) -> List[Dict[str, str]]:
    """The cameras whose continuous, snapshot or edge recording uses the
    schedule, in camera order: [{"guid", "name"}]."""
    with _lock:
        state = _of(server)
        return [{"guid": c["guid"], "name": c["name"]} for c in state["cameras"] + state["added"]
                if schedule and schedule in state["time_profiles"].get(c["guid"], {}).values()]


def _check_time_profile(state, form: Dict[str, str]) -> Response:
    schedule = form.get("profile_index", "")
    if not schedule:
        return Response.json({"success": False, "error_code": 22})
    lists = {kind: ",".join(c["guid"] for c in state["cameras"] + state["added"]
                            if state["time_profiles"].get(c["guid"], {}).get(kind) == schedule)
             for kind, _ in TIME_PROFILE_FIELDS}
    return Response.json({"success": True, "datas": [lists]})


def _set_pre_recording(state, form: Dict[str, str]) -> Response:
    guid = form.get("guid", "")
    if _find(state, guid) is None:
        return Response.json({"success": False, "error_code": 4})
    try:
        pre, post = int(form.get("pre_recording_time", "")), int(form.get("post_recording_time", ""))
    except ValueError:
        return Response.json({"success": False, "error_code": 22})
    if not (2 <= pre <= 300 and 10 <= post <= 300):
        return Response.json({"success": False, "error_code": 22})
    state["pre_recording"][guid] = [pre, post]
    return Response.json({"success": True})


def _find(state, guid: str):
    for c in state["cameras"] + state["added"]:
        if c["guid"] == guid:
            return c
    return None


def _model_text(value: str) -> str:
    for b in CATALOGUE["brands"]:
        for m in b["models"]:
            if m["value"] == value:
                return m["text"]
    return value


def _umsid(brand: str, model: str):
    for b in CATALOGUE["brands"]:
        if b["text"] != brand:
            continue
        for m in b["models"]:
            if model in (m["text"], m["value"]):
                return m["value"]
        return None
    return None


def _edit_settings(state, guid: str) -> Dict[str, Any]:
    record = {"success": True, "support_multi_stream": 0, "video_enabled": True, "audio_enabled": False,
              "support_audio": 0, "recording_time_profile_index": "DEFAULT-SCHEDULE",
              "snapshot_time_profile_index": "DEFAULT-SCHEDULE", "pre_recording_time": 5,
              "post_recording_time": 10, "normal_enabled_streams": "1", "alarm_enabled_streams": "1",
              "stream_data": [{"name": "Stream 1", "selected_resolution": "1920x1080", "selected_frame_rate": "15",
                               "selected_video_codec": "H.264", "selected_video_quality": "4096000bps",
                               "enable_normal_recording": 1, "enable_alarm_recording": 1}]}
    if guid in state["pre_recording"]:
        record["pre_recording_time"], record["post_recording_time"] = state["pre_recording"][guid]
    record.update(state["settings"].get(guid, {}).get("record", {}))
    return record


def _set_settings(state, form: Dict[str, str]) -> Response:
    if state["status"] != 200:
        return Response.json({"success": False, "error_code": -1}, state["status"])
    if state["garbage"]:
        return Response(200, "<html>busy</html>", "text/html")
    if state["refuse"]:
        return Response.json({"success": False, "error_code": int(state["refuse"].get("error_code", -1))})
    try:
        entries = json.loads(form.get("connection", ""))
        assert isinstance(entries, list)
    except (ValueError, AssertionError):
        return Response.json({"success": False, "error_code": 22})
    for e in entries:
        if str(e.get("name", "")) in state["refuse_names"]:
            return Response.json({"success": False, "error_code": 13})
    imported = _import_rows(state, form)
    if imported is None:
        return Response.json({"success": False, "error_code": 25})
    fields = {k: v for k, v in form.items() if k != "connection"}
    for e in entries:
        record = {"name": str(e.get("name", "")), "model": str(e.get("model", "")), "ip": str(e.get("ip", "")),
                  "port": e.get("port"), "rtsp_port": str(e.get("rtsp_port", "")),
                  "https_port": str(e.get("https_port", "")), "account": str(e.get("account", "")),
                  "password": str(e.get("password", ""))}
        guid = e.get("guid")
        target = _find(state, str(guid)) if guid else None
        if guid and target is None:
            return Response.json({"success": False, "error_code": 4})
        if target is None:
            target = {"guid": uuid.uuid4().hex.upper(), "brand": "", "rtsp_wanport": "", "https_wanport": ""}
            for b in CATALOGUE["brands"]:
                if any(m["value"] == record["model"] for m in b["models"]):
                    target["brand"] = b["text"]
            state["added"].append(target)
        target.update(record)
        state["settings"][target["guid"]] = {"fields": fields}
        _apply_imported(state, imported, target)
        profiles = state["time_profiles"].setdefault(target["guid"], {"normal": "", "snapshot": "", "edge": ""})
        for kind, field in TIME_PROFILE_FIELDS:
            if field in fields:
                profiles[kind] = fields[field]
    return Response.json({"success": True})


def _scan_xml(cameras: List[Dict[str, Any]]) -> str:
    from xml.sax.saxutils import escape
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<msas>"]
    for c in cameras:
        out.append("<camera><umsid>%s</umsid><address>%s</address><vender>%s</vender><model>%s</model>"
                   "<mac_addr>%s</mac_addr>" % tuple(escape(str(c.get(k, ""))) for k in
                                                       ("umsid", "address", "brand", "model", "mac")))
        if c.get("port") is not None:
            out.append("<port>%s</port>" % escape(str(c["port"])))
        out.append("</camera>")
    out.append("</msas>")
    return "\n".join(out)


def _in_range(address: str, start: str, end: str) -> bool:
    try:
        a, lo, hi = (ipaddress.ip_address(x.strip()) for x in (address, start, end))
    except ValueError:
        return False
    return lo <= a <= hi


def _scan_round(state, q) -> Response:
    """One round of the camera scan: the basic scan's cameras known by this
    round, or the advanced scan's cameras of the other network in range."""
    sub = q.get("sub_function", "")
    if sub not in ("Start_basic", "Start_basic_advanced"):
        return Response.json({"success": False, "error_code": 2})
    state["scan_rounds"] += 1
    rounds = state["scan_rounds"]
    if sub == "Start_basic":
        found = [c for c in state["discoverable"] if c.get("network", "nas") != "other"
                 and int(c.get("round", 1)) <= rounds]
    else:
        port = q.get("port", "").strip()
        found = [c for c in state["discoverable"] if c.get("network") == "other"
                 and int(c.get("round", 1)) <= rounds
                 and _in_range(str(c.get("address", "")), q.get("ip_start", ""), q.get("ip_end", ""))
                 and (not port or str(c.get("port")) == port)]
    return Response(200, _scan_xml(found), "text/xml")


def _camera_test(state, q) -> Response:
    """A connection test: 0 when a camera at that address and port takes the
    credentials, -2 when it refuses them, -1 when nothing is there."""
    address, port = q.get("ipcam_address", ""), q.get("ipcam_port", "")
    known = [(str(c.get("address", "")), str(c.get("port", "")), str(c.get("account", "")),
              str(c.get("password", ""))) for c in state["discoverable"]]
    known += [(str(c.get("ip", "")), str(c.get("port", "")), str(c.get("account", "")), str(c.get("password", "")))
              for c in state["cameras"] + state["added"]]
    there = [k for k in known if k[0] == address and k[1] == port]
    if not there:
        return Response(200, "-1", "text/plain")
    creds = (q.get("ipcam_username", ""), q.get("ipcam_password", ""))
    return Response(200, "0" if any(k[2:] == creds for k in there) else "-2", "text/plain")


def _guarded_set_settings(state, form: Dict[str, str]):
    """set_settings with the server's one-add-at-a-time rule: an add (an entry
    without guid) while another add runs is refused; an add takes
    ``add_delay_ms`` when control asks for it."""
    try:
        entries = json.loads(form.get("connection", ""))
        adds = isinstance(entries, list) and any(isinstance(e, dict) and not e.get("guid") for e in entries)
    except ValueError:
        adds = False
    if not adds:
        return _set_settings(state, form)
    if state["adding"]:
        return Response.json({"success": False, "error_code": 11})
    delay = int(state.get("add_delay_ms") or 0)
    if delay <= 0:
        return _set_settings(state, form)
    state["adding"] = True

    async def later():
        try:
            await asyncio.sleep(delay / 1000.0)
        finally:
            with _lock:
                state["adding"] = False
        with _lock:
            return _set_settings(state, form)
    return later()


def _import(state, request) -> Response:
    from .firmware import _multipart_file
    part = _multipart_file(request, "importname")
    if part is None:
        return Response.json({"success": False, "error_code": 22})
    name, data, _ = part
    try:
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    except UnicodeDecodeError:
        return Response.json({"success": False, "error_code": 23})
    if not rows or rows[0] != HEADER:
        return Response.json({"success": False, "error_code": 24})
    datas: List[Dict[str, Any]] = []
    configs: List[str] = []
    for r in rows[1:]:
        if not any(r):
            continue
        r = (r + [""] * len(HEADER))[:len(HEADER)]
        umsid = _umsid(r[1], r[2])
        datas.append({"name": r[0], "brand": r[1], "model": r[2], "ip": r[3],
                      "port": int(r[4]) if r[4].isdigit() else 80, "rtsp_port": int(r[5]) if r[5].isdigit() else 554,
                      "https_port": int(r[8]) if r[8].isdigit() else 0, "account": r[6], "password": r[7],
                      "umsid": umsid or "", "status": 0 if umsid else 1})
        configs.append(r[9])
    state["imports"] += 1
    file_name = "import_%d_%s" % (state["imports"], name)
    _keep_import_file(state, file_name, datas, configs)
    return Response.json({"success": True, "import_file_name": file_name, "datas": datas})


def _keep_import_file(state, file_name: str, datas: List[Dict[str, Any]], configs: List[str]) -> None:
    """The rows of an uploaded file, by camera name and address, with their
    Config column read: what a later set_settings with import_config=1 and
    this camera_import_file applies to the camera it adds."""
    state["import_files"][file_name] = [{"name": d["name"], "ip": d["ip"], "config": _read_config(config)}
                                        for d, config in zip(datas, configs)]


def _read_config(text: str):
    """The Config column: Base64 of a JSON object; None when empty, "bad"
    when it is not readable."""
    if not text:
        return None
    try:
        value = json.loads(base64.b64decode(text, validate=True).decode("utf-8"))
    except (ValueError, UnicodeDecodeError, binascii.Error):
        return "bad"
    return value if isinstance(value, dict) else "bad"


def _import_rows(state, form: Dict[str, str]):
    """The kept rows of the file a set_settings imports from: [] without
    import_config=1 or without camera_import_file, None for a file never
    uploaded (refused)."""
    if form.get("import_config") != "1" or not form.get("camera_import_file"):
        return []
    return state["import_files"].get(form["camera_import_file"])


def _apply_imported(state, rows, target) -> None:
    """An imported camera takes the stream and recording settings its row of
    the file carries (kept as its settings record; "import_config" in the
    camera's settings says whether a readable one was applied)."""
    if not rows:
        return
    config = next((r["config"] for r in rows if (r["name"], r["ip"]) == (target.get("name"), target.get("ip"))),
                  None)
    settings = state["settings"][target["guid"]]
    settings["import_config"] = "applied" if isinstance(config, dict) else ("unreadable" if config else "none")
    if isinstance(config, dict):
        settings["record"] = dict(config)


def _answer(request, state) -> Response:
    path = request.path[len(request.server.prefix):]
    q = request.query
    if path == "/apis/cam_info.json":
        return Response.json(CATALOGUE)
    if path == "/apis/camera_configuration.cgi":
        if q.get("act") != "get_settings":
            return Response.json({"success": False, "error_code": 2})
        guid = request.form().get("guids", "")
        cam = _find(state, guid)
        return Response.json({"success": True, "items": [dict(cam)] if cam else []})
    if path == "/apis/recording_settings.cgi":
        form = request.form()
        act = form.get("act", q.get("act", ""))
        if act == "get_settings_for_edit":
            if _find(state, form.get("guid", "")) is None:
                return Response.json({"success": False, "error_code": 4})
            return Response.json(_edit_settings(state, form.get("guid", "")))
        if act == "set_settings":
            return _guarded_set_settings(state, form)
        if act == "set_pre_recording":
            return _set_pre_recording(state, form)
        if act == "check_time_profile":
            return _check_time_profile(state, form)
        return Response.json({"success": False, "error_code": 2})
    if path == "/apis/cam_cfg_backup.cgi":
        return _import(state, request)
    if path == "/apis/cmv_info.cgi":
        return _cmv_status(state, q)
    if path == "/apis/get_msas_list.cgi":
        return _scan_round(state, q)
    if path == "/apis/ipcam_test.cgi":
        return _camera_test(state, q)
    return Response(404, "not found\n")


def _cmv_status(state, q) -> Response:
    cmv = state["cmv"]
    if cmv is None:
        return Response(404, "not found\n")
    if q.get("act") != "status":
        return Response.json({"success": False})
    answer = {"success": True, "cmv_activated": bool(cmv.get("activated", False))}
    for field, key in (("name", "display_name"), ("id", "zpkg_name")):
        if field in cmv:
            answer[key] = str(cmv[field])
    return Response.json(answer)


def _change_records(state, records: dict) -> None:
    """Control's "records" {camera guid: {field: value}}: fields of the
    cameras' connection records changed (name, model, password ...), for
    exports of awkward names and planted secrets."""
    for guid, fields in (records or {}).items():
        camera = _find(state, str(guid))
        if camera is not None and isinstance(fields, dict):
            camera.update({k: v for k, v in fields.items() if k != "guid"})


def _change(state, body: dict) -> None:
    _change_records(state, body.get("records"))
    for key in ("refuse", "refuse_names", "status", "garbage", "add_delay_ms"):
        if key in body:
            state[key] = body[key]
    for guid, kinds in (body.get("time_profiles") or {}).items():
        profiles = state["time_profiles"].setdefault(str(guid), {"normal": "", "snapshot": "", "edge": ""})
        for kind, _ in TIME_PROFILE_FIELDS:
            if kind in (kinds or {}):
                profiles[kind] = str(kinds[kind] or "")
    if "discoverable" in body:
        state["discoverable"] = [dict(c) for c in body["discoverable"] or []]
        state["scan_rounds"] = 0
    if "cmv" in body:
        state["cmv"] = dict(body["cmv"]) if isinstance(body["cmv"], dict) else None


def control(ctx, method: str, body: dict) -> dict:
    from . import recordedcgi
    return recordedcgi.control(ctx, method, body, lock=_lock, states=_state, fresh=_fresh, state_of=_of,
                               change=_change)


def register(router, ctx, server) -> None:
    from . import recordedcgi
    from .agent_rest import query_form_accepted
    routes = [("/apis/cam_info.json", ("GET",)), ("/apis/cmv_info.cgi", ("GET",)),
              ("/apis/get_msas_list.cgi", ("GET",)), ("/apis/ipcam_test.cgi", ("GET",))]
    routes += [(p, ("POST",)) for p in ("/apis/camera_configuration.cgi", "/apis/recording_settings.cgi",
                                        "/apis/cam_cfg_backup.cgi")]
    recordedcgi.register(
        router, ctx, server, lock=_lock, state_of=_of, routes=routes,
        record=lambda request: {"content_type": request.headers.get("Content-Type") or "",
                                "authorization": request.headers.get("Authorization") or "",
                                "body": request.text() if not request.path.endswith("cam_cfg_backup.cgi")
                                else "(file)"},
        accepted=lambda request: recordedcgi.document_form(request) or query_form_accepted(request), refusal=({"success": False, "error_code": -1}, 401), answer=_answer)
