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
* ``POST <prefix>/apis/camera_status.cgi`` body ``act=rec_status&guid=&stream_id=``:
  whether the camera's stream records again after a settings preview
  (camconfig.py keeps the count);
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
  rule's active state (quick and node rules; an index of 0 names the rule by
  its GUID alone, as the client's enable switch sends it); {"err_code",
  "err_str"};
* ``POST <prefix>/cfg/multicalls`` {"calls": [{"object", "method", "uri",
  "body"}], "ret_1st_err"?}: the node store. Rules (node type 0), event
  profiles (3) and action profiles (4) are kept with GUID, server index (one
  increasing counter), name, description, active and the Base64 ``content``
  as sent, the document parsed with ElementTree (no DTD, the five entities
  only). The calls run in order, each judged alone: object "Rule" or
  "RuleInfo"; method POST, PUT, GET or DELETE; a POST/PUT ``uri`` carrying a
  live session of this server; a node GUID of 32 upper-case hex digits, new
  for POST and known for PUT; type 0, 3 or 4 with ``content`` Base64 of
  well-formed UTF-8 XML whose root is ``rule``, ``event_profile`` or
  ``action_profile``; an event node's ``EventID``, when given, equal to its
  document's; a rule naming a missing profile or time profile is refused.
  GET ``?GUID=`` answers {"response": {"ruleNode"}}; DELETE ``?GUID=`` or
  ``?index=&GUID=`` of an unknown GUID, or with an index that does not match,
  answers {"response": {"err_str": "no such rule"}}. The reply is
  {"err_code", "err_str", "returns": [{"response"}], "results": [{"err_code",
  "err_str"}]}, one entry per call run; the top-level err_code is the first
  failing call's (0 when all pass) and ``ret_1st_err`` true stops there. A
  body that is not JSON or has no ``calls`` array is refused whole. Control's
  "fail_call" {"call": N (0-based), "err_code"?, "err_str"?} makes call N of
  the next batch fail unapplied while the top-level err_code stays 0;
* read views over the same store: ``GET <prefix>/cfg/RuleList?type=3|4&noGroup=0``
  ({"err_code": 0, "ruleList": [nodes]}), ``/cfg/ScheduleRelation?sch_guid=``
  ({"list": [{"channel_name", "GUID"}, ..., {"rule_name", "GUID"}, ...]}: the
  cameras whose continuous, snapshot or edge recording uses that time profile
  (camconfig.py), then the rules on it),
  ``/cfg/ChannelRuleList?channelID=`` ({"rules": [{"GUID", "name"}]}, rules
  whose events or actions name the channel),
  ``/cfg/ScheduleRecordingChannelList?GUID=`` ({"channelList": [{"GUID"}]},
  the channels recorded by rules on that time profile).

The rule list answers a node rule in the server's form: GUID, index, name,
description, active, the rule document's Base64 ``content``, and ``event`` /
``action`` lists of its profiles as {"GUID", "index", "name", "content":
{"event_profile": {...}} or {"action_profile": {..., "Params": {...}}}};
and ``snapshot_act_path``. Quick rules list as before (content.rule), with
their event also in ``event``. Every rule names its maker in ``sourceApp``:
the server's own product by its prefix ("ORV Pro" for /orvpro, "ORV
Surveillance", "ORV Vodiz", "ORV Center"; the scenario entry's
``"source_app"`` replaces it) unless control's "source_app" {GUID: name} said
another application made it; an update keeps the maker.

The channel index of a request is the channel id's last four hex digits, as
the client reads it. Every request needs a live session (the Authorization
header as sent, or the query's credential in a form of the server, or the
documents' form: the same session as "zsauth_token" and "sid") and is
recorded with its body.
Control ``/event-rules``: GET the rules, the profiles and the request log; POST
{"server"?, "capabilities"?, "keep_cache"?, "camera_capabilities"?, "web_ui"?: [channel ids], "rules"?: [{"channel",
"event", "input"?, "active"?, "method"?: "quick"}] (rules made by another
client), "active"?: {GUID: bool}, each rule also with "schedule"?, "url_targets"?,
"url_event"? (config_rest_targets.py), "status"?: {channel id: fields},
"motion"?: {channel id: fields}, "refuse"?: {"add": code, "set": code,
"list" | "status" | "motion" | "event_capability" | "camera_capability":
"fail" | "garbage" | "empty" (| "error" for the capability halves)},
"fail_call"?: {"call", "err_code"?, "err_str"?} (the next batch's call N),
"snapshot_act_path"?: text, "source_app"?: {GUID: application name}}; DELETE
restores the start state.
"""

from __future__ import annotations

import base64
import binascii
import json
import re
import threading
import urllib.parse
import uuid
import xml.etree.ElementTree as ET
from typing import Any, Dict, List, Optional, Tuple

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
            "rules": [], "profiles": {}, "requests": [], "refuse": {}, "status": {}, "motion": {}, "next_index": 1,
            "fail_call": None, "snapshot_act_path": "/share/Snapshots",
            "source_app": str(server.raw.get("source_app") or _PRODUCT_APPS.get(server.prefix, "ORV Pro"))}


# The application a server names as a rule's maker when the rule does not
# say otherwise: the server's own product.
_PRODUCT_APPS = {"/orvpro": "ORV Pro", "/orvsurveillance": "ORV Surveillance", "/dirododa": "ORV Vodiz",
                 "/orvcenter": "ORV Center"}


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


def _rule_entry(rule, state) -> Dict[str, Any]:
    if rule.get("CreationMethod") == "node":
        return _node_rule_entry(rule, state)
    event = {"content": {"event_profile": {"EventID": rule["EventID"], "SourceNum": "1",
                                           "SourceIds": {"id0": rule["id0"]}}}}
    return {"GUID": rule["GUID"], "index": rule["index"], "active": rule["active"], "name": rule["ruleName"],
            "sourceApp": rule.get("sourceApp") or state["source_app"], "event": [event],
            "content": {"rule": {"CreationMethod": rule["CreationMethod"], "ruleName": rule["ruleName"],
                                 "event": [event]}}}


# -- the node store ------------------------------------------------------------
E_BODY, E_OBJECT, E_METHOD, E_SESSION, E_GUID, E_TAKEN, E_UNKNOWN, E_TYPE, E_CONTENT, E_EVENT_ID, E_REF, E_INFO = (
    2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30)
NODE_ROOTS = {0: "rule", 3: "event_profile", 4: "action_profile"}
_GUID = re.compile(r"^[0-9A-F]{32}$")


class _CallError(Exception):
    def __init__(self, code: int, text: str, response: Optional[dict] = None):
        super().__init__(text)
        self.code, self.text, self.response = code, text, response


def _xml_dict(element) -> Any:
    """An element as the server answers it: children by tag (a later twin
    wins), a leaf's text ("" when empty)."""
    children = list(element)
    if not children:
        return element.text or ""
    return {c.tag: _xml_dict(c) for c in children}


def _parse_content(content: Any, node_type: int) -> Dict[str, Any]:
    if not isinstance(content, str):
        raise _CallError(E_CONTENT, "content is not a text")
    try:
        raw = base64.b64decode(content, validate=True)
        text = raw.decode("utf-8")
    except (binascii.Error, ValueError, UnicodeDecodeError):
        raise _CallError(E_CONTENT, "content is not Base64 of UTF-8")
    # No document type, so no entities beyond the five predefined ones.
    if "<!DOCTYPE" in text or "<!ENTITY" in text:
        raise _CallError(E_CONTENT, "content carries a document type")
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        raise _CallError(E_CONTENT, f"content is not well-formed XML: {e}")
    if root.tag != NODE_ROOTS[node_type]:
        raise _CallError(E_CONTENT, f"content root is {root.tag}, not {NODE_ROOTS[node_type]}")
    parsed = _xml_dict(root)
    return parsed if isinstance(parsed, dict) else {}


def _node_of(record) -> Dict[str, Any]:
    return {"name": record["name"], "isGroup": False, "description": record["description"], "GUID": record["GUID"],
            "type": record["type"], "active": record["active"], "content": record["content"],
            "index": record["index"]}


def _profile_entry(profile) -> Dict[str, Any]:
    key = "event_profile" if profile["type"] == 3 else "action_profile"
    return {"GUID": profile["GUID"], "index": profile["index"], "name": profile["name"],
            "description": profile["description"], "active": profile["active"],
            "content": {key: profile["parsed"]}}


def _refs(doc: Dict[str, Any], container: str) -> List[str]:
    ids = doc.get(container)
    if not isinstance(ids, dict):
        return []
    return [v for _, v in sorted(((int(k[5:]) if k[5:].isdigit() else 0, v) for k, v in ids.items()))
            if isinstance(v, str)]


def _node_rule_entry(rule, state) -> Dict[str, Any]:
    doc = rule["parsed"]
    profiles = state["profiles"]
    events = [_profile_entry(profiles[g]) for g in _refs(doc, "EventProfiles") if g in profiles]
    actions = [_profile_entry(profiles[g]) for g in _refs(doc, "ActionProfiles") if g in profiles]
    return {"GUID": rule["GUID"], "index": rule["index"], "name": rule["name"], "description": rule["description"],
            "active": rule["active"], "content": rule["content"], "event": events, "action": actions,
            "sourceApp": rule.get("sourceApp") or state["source_app"]}


def _ids(value) -> List[str]:
    return [v for v in value.values() if isinstance(v, str) and v] if isinstance(value, dict) else []


def _derive(rule, state) -> None:
    """What the configuration resources look up on a rule (its schedule,
    the URL targets its actions call, its URL event), and its channels."""
    doc = rule["parsed"]
    profiles = state["profiles"]
    rule["ruleName"] = rule["name"]
    rule["schedule"] = doc.get("TimeProfile") or ""
    targets, channels, recorded = [], [], []
    url_event = None
    for g in _refs(doc, "EventProfiles"):
        p = profiles.get(g)
        if not p:
            continue
        ev = p["parsed"]
        channels += _ids(ev.get("SourceIds"))
        if str(ev.get("EventID")) == str(0x24010001):
            url_event = {"name": ev.get("ExternalEventName") or "", "token": ev.get("ExternalEventToken") or ""}
    for g in _refs(doc, "ActionProfiles"):
        p = profiles.get(g)
        if not p:
            continue
        act = p["parsed"]
        ids = _ids(act.get("TargetIds"))
        if act.get("ActionName") == "CustomURL":
            targets += [{"guid": t, "action_id": g} for t in ids]
        elif act.get("ActionName") == "RecordControl":
            recorded += ids
        channels += ids
    rule["url_targets"] = targets
    rule["channels"] = channels
    rule["recorded"] = recorded
    if url_event is not None:
        rule["url_event"] = url_event
    else:
        rule.pop("url_event", None)


def _rule_by_guid(state, guid) -> Optional[dict]:
    return next((r for r in state["rules"] if r["GUID"] == guid), None)


def _schedules(server) -> Dict[str, Any]:
    from . import config_rest
    with config_rest._lock:
        return config_rest.state_of(server)["targets"]["schedules"]


def _session_of(request, ctx, uri: str) -> bool:
    """Whether a call's uri carries a live session of this server: one of
    its own, or the credential this very request was let in with (a
    Center's token on a server it federates)."""
    from .sessions import normalise_credential
    q = urllib.parse.parse_qs(uri[1:] if uri.startswith("?") else uri, keep_blank_values=True)
    admitted = ctx.sessions.validate(request)
    for key in ("sid", "orvcenter_token"):
        for cred in q.get(key, []):
            if ctx.sessions.lookup(cred, request.server.name) is not None:
                return True
            if admitted is not None and admitted.credential and normalise_credential(cred) == admitted.credential:
                return True
    return False


def _uri_query(uri: Any) -> Dict[str, str]:
    if not isinstance(uri, str):
        return {}
    q = urllib.parse.parse_qs(uri[1:] if uri.startswith("?") else uri, keep_blank_values=True)
    return {k: v[0] for k, v in q.items()}


def _write_node(request, state, body, method: str) -> Dict[str, Any]:
    node = body.get("ruleNode") if isinstance(body, dict) else None
    if not isinstance(node, dict):
        raise _CallError(E_BODY, "body has no ruleNode")
    guid = node.get("GUID")
    if not isinstance(guid, str) or not _GUID.match(guid):
        raise _CallError(E_GUID, "GUID must be 32 upper-case hex digits")
    node_type = node.get("type")
    if node_type not in NODE_ROOTS or isinstance(node_type, bool):
        raise _CallError(E_TYPE, "type must be 0, 3 or 4")
    existing_rule = _rule_by_guid(state, guid)
    existing = existing_rule or state["profiles"].get(guid)
    if method == "POST" and existing is not None:
        raise _CallError(E_TAKEN, "GUID is in use")
    if method == "PUT" and existing is None:
        raise _CallError(E_UNKNOWN, "no such rule")
    if method == "PUT" and existing["type"] != node_type:
        raise _CallError(E_TYPE, "type differs from the stored node's")
    parsed = _parse_content(node.get("content"), node_type)
    if node_type == 3 and "EventID" in node:
        try:
            same = int(node["EventID"]) == int(str(parsed.get("EventID", "")).strip() or "x", 0)
        except (TypeError, ValueError):
            same = False
        if not same:
            raise _CallError(E_EVENT_ID, "EventID differs from the document's")
    if node_type == 0:
        for container, want in (("EventProfiles", 3), ("ActionProfiles", 4)):
            for ref in _refs(parsed, container):
                p = state["profiles"].get(ref)
                if p is None or p["type"] != want:
                    raise _CallError(E_REF, f"rule names a missing profile {ref}")
        schedule = parsed.get("TimeProfile")
        if not isinstance(schedule, str) or schedule not in _schedules(request.server):
            raise _CallError(E_REF, "rule names a missing time profile")
    record = {"GUID": guid, "type": node_type, "name": str(node.get("name", "")),
              "description": str(node.get("description", "")), "active": bool(node.get("active", True)),
              "content": node["content"], "parsed": parsed}
    if existing is not None:
        record["index"] = existing["index"]
        if existing.get("sourceApp"):
            record["sourceApp"] = existing["sourceApp"]
    else:
        record["index"] = state["next_index"]
        state["next_index"] += 1
    if node_type == 0:
        record["CreationMethod"] = "node"
        if existing_rule is not None:
            existing_rule.update(record)
        else:
            state["rules"].append(record)
    else:
        state["profiles"][guid] = record
    return {"GUID": guid, "index": record["index"]}


def _delete_node(state, uri) -> Dict[str, Any]:
    q = _uri_query(uri)
    guid = q.get("GUID", "")
    rule = _rule_by_guid(state, guid)
    record = rule or state["profiles"].get(guid)
    gone = _CallError(E_UNKNOWN, "no such rule", {"err_str": "no such rule"})
    if record is None:
        raise gone
    if "index" in q:
        try:
            if int(q["index"]) != record["index"]:
                raise gone
        except ValueError:
            raise gone
    if rule is not None:
        state["rules"].remove(rule)
    else:
        del state["profiles"][guid]
    return {}


def _set_active(state, body) -> Dict[str, Any]:
    if not isinstance(body, dict) or body.get("item") != 6 or body.get("value") not in (0, 1) \
            or isinstance(body.get("value"), bool):
        raise _CallError(E_INFO, "bad body")
    for r in state["rules"]:
        index = body.get("index")
        if r["GUID"] == body.get("GUID") and (index == r["index"] or index == 0):
            r["active"] = body["value"] == 1
            return {}
    raise _CallError(3, "no such rule")


def _run_call(request, state, ctx, call) -> Dict[str, Any]:
    if not isinstance(call, dict):
        raise _CallError(E_BODY, "call is not an object")
    obj, method, uri, body = call.get("object"), call.get("method"), call.get("uri"), call.get("body")
    if obj not in ("Rule", "RuleInfo"):
        raise _CallError(E_OBJECT, "unknown object")
    if method not in ("POST", "PUT", "GET", "DELETE"):
        raise _CallError(E_METHOD, "unknown method")
    if method in ("POST", "PUT") and not (isinstance(uri, str) and _session_of(request, ctx, uri)):
        raise _CallError(E_SESSION, "uri carries no session of this server")
    if obj == "RuleInfo":
        if method != "PUT":
            raise _CallError(E_METHOD, "RuleInfo takes PUT only")
        return _set_active(state, body)
    if method in ("POST", "PUT"):
        return _write_node(request, state, body, method)
    if method == "DELETE":
        return _delete_node(state, uri)
    guid = _uri_query(uri).get("GUID", "")
    record = _rule_by_guid(state, guid) or state["profiles"].get(guid)
    if record is None:
        raise _CallError(E_UNKNOWN, "no such rule", {"err_str": "no such rule"})
    return {"ruleNode": _node_of(record)}


def _multicalls(request, state, ctx) -> Response:
    try:
        body = json.loads(request.body.rstrip(b"\0").decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        body = None
    if not isinstance(body, dict) or not isinstance(body.get("calls"), list):
        return Response.json({"err_code": E_BODY, "err_str": "body has no calls array"})
    fail, state["fail_call"] = state["fail_call"], None
    top_code, top_text = 0, ""
    returns, results = [], []
    for i, call in enumerate(body["calls"]):
        try:
            if fail is not None and int(fail.get("call", -1)) == i:
                # A server that reports a call's failure in its result only.
                raise _CallError(int(fail.get("err_code", 99)), str(fail.get("err_str", "call failed")), None)
            response = _run_call(request, state, ctx, call)
            returns.append({"response": response})
            results.append({"err_code": 0, "err_str": ""})
        except _CallError as e:
            returns.append({"response": e.response if e.response is not None else {"err_str": e.text}})
            results.append({"err_code": e.code, "err_str": e.text})
            if top_code == 0 and not (fail is not None and int(fail.get("call", -1)) == i):
                top_code, top_text = e.code, e.text
            if body.get("ret_1st_err") is True:
                break
    for r in state["rules"]:
        if r.get("CreationMethod") == "node":
            _derive(r, state)
    return Response.json({"err_code": top_code, "err_str": top_text, "returns": returns, "results": results})


def _read_view(server, path, q, state) -> Response:
    rules = [r for r in state["rules"] if r.get("CreationMethod") == "node"]
    if path == "/cfg/RuleList":
        try:
            kind = int(q.get("type", ""))
        except ValueError:
            return Response.json({"err_code": E_TYPE, "err_str": "type must be 3 or 4"})
        if kind not in (3, 4):
            return Response.json({"err_code": E_TYPE, "err_str": "type must be 3 or 4"})
        nodes = [_node_of(p) for p in sorted(state["profiles"].values(), key=lambda p: p["index"])
                 if p["type"] == kind]
        return Response.json({"err_code": 0, "err_str": "", "ruleList": nodes})
    if path == "/cfg/ScheduleRelation":
        from . import camconfig
        guid = q.get("sch_guid", "")
        cameras = [{"channel_name": c["name"], "GUID": c["guid"]} for c in camconfig.schedule_users(server, guid)]
        return Response.json({"err_code": 0, "err_str": "", "list": cameras + [
            {"rule_name": r["name"], "GUID": r["GUID"]} for r in rules if r.get("schedule") == guid]})
    if path == "/cfg/ChannelRuleList":
        channel = q.get("channelID", "")
        return Response.json({"err_code": 0, "err_str": "", "rules": [
            {"GUID": r["GUID"], "name": r["name"]} for r in rules if channel and channel in r.get("channels", [])]})
    guid = q.get("GUID", "")
    channels: List[str] = []
    for r in rules:
        if r.get("schedule") == guid:
            channels += [c for c in r.get("recorded", []) if c not in channels]
    return Response.json({"err_code": 0, "err_str": "", "channelList": [{"GUID": c} for c in channels]})


READ_VIEWS = ("/cfg/RuleList", "/cfg/ScheduleRelation", "/cfg/ChannelRuleList", "/cfg/ScheduleRecordingChannelList")


def _answer(request, state, ctx=None) -> Response:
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
        if (request.form() if request.method == "POST" else q).get("act") == "rec_status":
            from . import camconfig
            return camconfig.rec_status(server, request.form() if request.method == "POST" else q)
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
        return Response.json({"ruleList": [_rule_entry(r, state) for r in state["rules"]],
                              "snapshot_act_path": state["snapshot_act_path"]})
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
        try:
            body = json.loads(request.text()) if request.body else None
        except ValueError:
            body = None
        if not isinstance(body, dict) or body.get("item") != 6 or body.get("value") not in (0, 1):
            return Response.json({"err_code": 22, "err_str": "bad body"})
        try:
            _set_active(state, body)
        except _CallError as e:
            return Response.json({"err_code": e.code, "err_str": e.text})
        return Response.json({"err_code": 0, "err_str": ""})
    if path == "/cfg/multicalls" and request.method == "POST":
        return _multicalls(request, state, ctx)
    if path in READ_VIEWS and request.method == "GET":
        return _read_view(server, path, q, state)
    return Response(405, "method not allowed\n")


def register(router, ctx, server) -> None:
    from . import recordedcgi
    from .agent_rest import query_form_accepted
    routes = [(p, ("GET", "POST")) for p in ("/apis/zcapabilities.cgi", "/apis/camera_status.cgi",
                                             "/apis/orv_motion.cgi", "/apis/rule_operation.cgi")]
    routes.append(("/cfg/RuleInfo", ("PUT",)))
    routes.append(("/cfg/multicalls", ("POST",)))
    routes += [(p, ("GET",)) for p in READ_VIEWS]
    recordedcgi.register(
        router, ctx, server, lock=_lock, state_of=_of, routes=routes,
        record=lambda request: {"authorization": request.headers.get("Authorization") or "",
                                "body": _recorded_body(request)},
        accepted=lambda request: query_form_accepted(request) or recordedcgi.document_form(request),
        refusal=({"ret_code": -1, "ret_mesg": "session is not valid"}, 401),
        answer=lambda request, state: _answer(request, state, ctx))


def _recorded_body(request):
    """The body as JSON, or the text as sent when it is none."""
    if not request.body.strip():
        return None
    try:
        return json.loads(request.text())
    except ValueError:
        return request.text()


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
    if "fail_call" in body:
        state["fail_call"] = dict(body["fail_call"]) if body["fail_call"] else None
    if "snapshot_act_path" in body:
        state["snapshot_act_path"] = str(body["snapshot_act_path"])
    # Rules another application made: {GUID: application name}.
    for guid, app in (body.get("source_app") or {}).items():
        for r in state["rules"]:
            if r["GUID"] == guid:
                r["sourceApp"] = str(app)
    for guid, active in (body.get("active") or {}).items():
        for r in state["rules"]:
            if r["GUID"] == guid:
                r["active"] = bool(active)


def control(ctx, method: str, body: dict) -> dict:
    from . import recordedcgi
    return recordedcgi.control(ctx, method, body, lock=_lock, states=_state, fresh=_fresh, state_of=_of,
                               change=_change,
                               shown=lambda state: {k: v for k, v in state.items() if k not in ("next_index",)})
