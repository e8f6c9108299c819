"""The event-rule CGIs a camera's "Event Settings" submenu talks to, per
recording server:

* ``GET <prefix>/apis/zcapabilities.cgi?act=get_event_capability``: the event
  capabilities, capability name -> channel ids, {"guids", "index"} objects or
  "_manual" forms, as the scenario entry's ``"event_capability"`` gives them
  (default: "camera_motion" for every camera) or control sets them, plus
  "pre_recording" [{"guid", "pre_rec_sec", "post_rec_sec"}] from the
  recording settings (camconfig.py). The server answers the event half from a
  cache made at the first read; only ``act=get_event_capability_nocache``
  reads it afresh (and refreshes the cache), so a change of the recording
  times shows there first; control's "capabilities" replaces the cache too
  unless "keep_cache" is true;
* ``GET <prefix>/apis/zcapabilities.cgi?act=get_camera_capability``: the
  camera half, the scenario entry's ``"camera_capability"`` (default:
  "cameraControl" listing every camera without preset points) or control's
  "camera_capabilities"; ``refuse`` {"event_capability" | "camera_capability":
  "fail" | "garbage" | "empty" | "error"} answers a half with HTTP 500, text
  that is not JSON, an empty body or {"err_code": 1, "err_str": ...};
* ``GET <prefix>/apis/camera_status.cgi?act=get_all_status&nic_display_name=1``:
  {"datas": [{"guid", "name", "support_camera_web_ui", "rec_state",
  "rec_state_err_code", "stream_state": [{"stream", "rec_state",
  "rec_state_err_code", "frame_rate", "bit_rate", "video_resolution_setting",
  "video_codec_setting"}], "normal_rec_days", "alarm_rec_days", "brand",
  "model", "ip", "nic_dev", "nic_display_name", "mac", "ver"}]}: one stream
  entry per scenario stream, recording; a camera's scenario ``"status"``
  object, then control's, replace fields (``"stream_state": []`` gives the
  empty form, whose element keys then hold the one stream's state);
* ``GET <prefix>/apis/orv_motion.cgi?act=get_camera_list``: {"datas": [{"guid",
  "detection_src", "last_detection_time"}]} (1 and 0 unless the scenario's
  ``"motion"`` object or control's replaces them);
* ``GET <prefix>/apis/rule_operation.cgi``: {"ruleList": [...]}, each rule in
  the server's form (GUID, index, active, content.rule with CreationMethod and
  the event's SourceIds.id0 = channel id, plus the alarm input digit);
* ``POST <prefix>/apis/rule_operation.cgi?func=addRule``: a quick rule from
  {"rule": {"event": [{"eventID", "camera": [{"chIdx", "alarm"?}]}],
  "ruleName"}}, active at once; {"ret_code", "ret_mesg"};
* ``PUT <prefix>/cfg/RuleInfo``: {"GUID", "index", "item": 6, "value"} sets a
  rule's active state; {"err_code", "err_str"}.

The channel index of a request is the channel id's last four hex digits, as
the client reads it. Every request needs a live session (the Authorization
header as sent, or the query's credential in a form of the server, or the
documents' form: the same session as "zsauth_token" and "sid") and is
recorded with its body.
Control ``/event-rules``: GET the rules and the request log; POST
{"server"?, "capabilities"?, "keep_cache"?, "camera_capabilities"?, "web_ui"?: [channel ids], "rules"?: [{"channel",
"event", "input"?, "active"?, "method"?: "quick"}] (rules made by another
client), "active"?: {GUID: bool}, each rule also with "schedule"?, "url_targets"?,
"url_event"? (config_rest_targets.py), "status"?: {channel id: fields},
"motion"?: {channel id: fields}, "refuse"?: {"add": code, "set": code,
"list" | "status" | "motion" | "event_capability" | "camera_capability":
"fail" | "garbage" | "empty" (| "error" for the capability halves)}}; DELETE
restores the start state.
"""

from __future__ import annotations

import threading
import uuid
from typing import Any, Dict

from .http import Response

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}


def _fresh(server) -> Dict[str, Any]:
    caps = server.raw.get("event_capability")
    if caps is None:
        caps = {"camera_motion": [c.guid for c in server.cameras]}
    camera_caps = server.raw.get("camera_capability")
    if camera_caps is None:
        camera_caps = {"cameraControl": [{"guids": [{"guid": c.guid, "support_preset_points": False,
                                                     "preset_points": []} for c in server.cameras]}]}
    return {"capabilities": caps, "camera_capabilities": camera_caps, "event_cache": None,
            "web_ui": [c.guid for c in server.cameras if c.raw.get("web_ui", True)],
            "rules": [], "requests": [], "refuse": {}, "status": {}, "motion": {}, "next_index": 1}


def _camera_status(cam, state) -> Dict[str, Any]:
    streams = [{"stream": int(st.get("index", i)), "rec_state": "RECORDING", "rec_state_err_code": 0,
                "frame_rate": int(st.get("fps", 15)), "bit_rate": 2097152,
                "video_resolution_setting": "%dx%d" % (int(st.get("width", 1280)), int(st.get("height", 720))),
                "video_codec_setting": str(st.get("codec", "h264")).upper()}
               for i, st in enumerate(cam.raw.get("streams") or [{}])]
    entry = {"guid": cam.guid, "name": cam.name, "support_camera_web_ui": cam.guid in state["web_ui"],
             "rec_state": "RECORDING", "rec_state_err_code": 0, "stream_state": streams,
             "normal_rec_days": 7, "alarm_rec_days": 3, "brand": "SimCam", "model": "SC-%d" % cam.channel,
             "ip": "127.0.0.%d" % (10 + cam.channel), "nic_dev": "auto", "nic_display_name": "",
             "mac": "00:11:22:33:44:%02X" % (cam.channel & 0xFF), "ver": "1.0.%d" % cam.channel}
    entry.update(cam.raw.get("status") or {})
    entry.update(state["status"].get(cam.guid) or {})
    return entry


def _motion(cam, state) -> Dict[str, Any]:
    entry = {"guid": cam.guid, "detection_src": 1, "last_detection_time": 0}
    entry.update(cam.raw.get("motion") or {})
    entry.update(state["motion"].get(cam.guid) or {})
    return entry


def _refused(mode):
    if mode == "fail":
        return Response(500, "internal error\n")
    if mode == "garbage":
        return Response(200, "{oops", "application/json")
    if mode == "empty":
        return Response(200, "", "application/json")
    if mode == "error":
        return Response.json({"err_code": 1, "err_str": "capability refused"})
    return None


def _event_half(server, state) -> Dict[str, Any]:
    from . import camconfig
    half = dict(state["capabilities"])
    half["pre_recording"] = camconfig.pre_recording(server)
    return half


def _of(server) -> Dict[str, Any]:
    return _state.setdefault(server.name, _fresh(server))


# The rule store as the configuration resources read it (config_rest_targets.py).
state_of = _of


def _camera_by_index(server, index: int):
    for cam in server.cameras:
        try:
            if int(cam.guid[-4:], 16) == index:
                return cam
        except ValueError:
            continue
    return None


def _add_rule(state, channel: str, event: int, input_: int, active: bool, method: str, name: str) -> Dict[str, Any]:
    rule = {"GUID": uuid.uuid4().hex, "index": state["next_index"], "active": active, "ruleName": name,
            "CreationMethod": method, "EventID": event,
            "id0": channel + (str(input_) if input_ is not None and input_ >= 0 else "")}
    state["next_index"] += 1
    state["rules"].append(rule)
    return rule


def _rule_entry(rule) -> Dict[str, Any]:
    return {"GUID": rule["GUID"], "index": rule["index"], "active": rule["active"],
            "content": {"rule": {"CreationMethod": rule["CreationMethod"], "ruleName": rule["ruleName"],
                                 "event": [{"content": {"event_profile": {
                                     "EventID": rule["EventID"], "SourceIds": {"id0": rule["id0"]}}}}]}}}


def _answer(request, state) -> Response:
    server = request.server
    path = request.path[len(server.prefix):]
    q = request.query
    refuse = state["refuse"]
    if path == "/apis/zcapabilities.cgi":
        act = q.get("act")
        if act == "get_camera_capability":
            return _refused(refuse.get("camera_capability")) or Response.json(state["camera_capabilities"])
        if act not in ("get_event_capability", "get_event_capability_nocache"):
            return Response.json({"ret_code": -2, "ret_mesg": "unknown act"})
        refused = _refused(refuse.get("event_capability"))
        if refused:
            return refused
        if act == "get_event_capability_nocache" or state["event_cache"] is None:
            state["event_cache"] = _event_half(server, state)
        return Response.json(state["event_cache"])
    if path == "/apis/camera_status.cgi":
        if q.get("act") != "get_all_status":
            return Response.json({"ret_code": -2, "ret_mesg": "unknown act"})
        return _refused(refuse.get("status")) or Response.json(
            {"datas": [_camera_status(c, state) for c in server.cameras]})
    if path == "/apis/orv_motion.cgi":
        if q.get("act") != "get_camera_list":
            return Response.json({"ret_code": -2, "ret_mesg": "unknown act"})
        return _refused(refuse.get("motion")) or Response.json({"datas": [_motion(c, state) for c in server.cameras]})
    if path == "/apis/rule_operation.cgi" and request.method == "GET":
        refused = _refused(refuse.get("list"))
        if refused:
            return refused
        return Response.json({"ruleList": [_rule_entry(r) for r in state["rules"]]})
    if path == "/apis/rule_operation.cgi" and request.method == "POST":
        if q.get("func") != "addRule":
            return Response.json({"ret_code": -2, "ret_mesg": "unknown func"})
        if refuse.get("add"):
            return Response.json({"ret_code": int(refuse["add"]), "ret_mesg": "rule refused"})
        body = request.json() if request.body else None
        rule = body.get("rule") if isinstance(body, dict) else None
        try:
            ev = rule["event"][0]
            cam_entry = ev["camera"][0]
            cam = _camera_by_index(server, int(cam_entry["chIdx"]))
            alarm = cam_entry.get("alarm")
            input_ = int(alarm[0]) if isinstance(alarm, list) and alarm else None
            event = int(ev["eventID"])
            name = str(rule["ruleName"])
        except (KeyError, IndexError, TypeError, ValueError):
            return Response.json({"ret_code": 22, "ret_mesg": "bad rule"})
        if cam is None:
            return Response.json({"ret_code": 4, "ret_mesg": "no such channel"})
        _add_rule(state, cam.guid, event, input_, True, "quick", name)
        return Response.json({"ret_code": 0, "ret_mesg": ""})
    if path == "/cfg/RuleInfo" and request.method == "PUT":
        if refuse.get("set"):
            return Response.json({"err_code": int(refuse["set"]), "err_str": "change refused"})
        body = request.json() if request.body else None
        if not isinstance(body, dict) or body.get("item") != 6 or body.get("value") not in (0, 1):
            return Response.json({"err_code": 22, "err_str": "bad body"})
        for r in state["rules"]:
            if r["GUID"] == body.get("GUID") and r["index"] == body.get("index"):
                r["active"] = body["value"] == 1
                return Response.json({"err_code": 0, "err_str": ""})
        return Response.json({"err_code": 3, "err_str": "no such rule"})
    return Response(405, "method not allowed\n")


def register(router, ctx, server) -> None:
    from . import recordedcgi
    from .agent_rest import query_form_accepted
    routes = [(p, ("GET", "POST")) for p in ("/apis/zcapabilities.cgi", "/apis/camera_status.cgi",
                                             "/apis/orv_motion.cgi", "/apis/rule_operation.cgi")]
    routes.append(("/cfg/RuleInfo", ("PUT",)))
    recordedcgi.register(
        router, ctx, server, lock=_lock, state_of=_of, routes=routes,
        record=lambda request: {"authorization": request.headers.get("Authorization") or "",
                                "body": request.json() if request.body.strip() else None},
        accepted=lambda request: query_form_accepted(request) or recordedcgi.document_form(request),
        refusal=({"ret_code": -1, "ret_mesg": "session is not valid"}, 401), answer=_answer)


def _change(state, body: dict) -> None:
    if "capabilities" in body:
        state["capabilities"] = body["capabilities"]
        if not body.get("keep_cache"):
            state["event_cache"] = None
    if "camera_capabilities" in body:
        state["camera_capabilities"] = body["camera_capabilities"]
    if "web_ui" in body:
        state["web_ui"] = [str(g) for g in body["web_ui"]]
    if "refuse" in body:
        state["refuse"] = dict(body["refuse"] or {})
    for key in ("status", "motion"):
        for guid, fields in (body.get(key) or {}).items():
            state[key][str(guid)] = dict(fields or {})
    for r in body.get("rules", []):
        rule = _add_rule(state, str(r["channel"]), int(r["event"]), r.get("input"), bool(r.get("active", True)),
                         str(r.get("method", "quick")), str(r.get("name", "other client")))
        # What the configuration resources look up: the rule's schedule, the
        # URL targets its actions call, its URL event.
        rule.update({k: r[k] for k in ("schedule", "url_targets", "url_event") if k in r})
    for guid, active in (body.get("active") or {}).items():
        for r in state["rules"]:
            if r["GUID"] == guid:
                r["active"] = bool(active)


def control(ctx, method: str, body: dict) -> dict:
    from . import recordedcgi
    return recordedcgi.control(ctx, method, body, lock=_lock, states=_state, fresh=_fresh, state_of=_of,
                               change=_change,
                               shown=lambda state: {k: v for k, v in state.items() if k != "next_index"})
