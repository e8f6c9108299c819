"""The configuration REST resources a rule editor's targets and schedules live
in, per recording server: a handler module of the configuration group
(config_rest.py), its state under "targets":

* ``GET /cfg/TimeProfileList``: {"err_code": 0, "profileList": [{"GUID",
  "name", "description", "index", "type"}]}, the three built-in schedules
  (type 0) first, then those made by clients (type 1);
* ``/cfg/Schedule``: GET with ``GUID`` one schedule {"err_code", "GUID",
  "name", "description", "index", "content": [{"name": day, "content": 288
  "0"/"1"}]}; GET without it the popups' list form {"err_code", "content":
  [schedules]}; POST a new one ({"err_code", "GUID"}); PUT and DELETE with
  ``GUID``. Refused: a body that is not a JSON object, a blank or taken name
  (taken: err_code 0x94057503, "Schedule name already exists"), content that is not seven days of 288 "0"/"1", an unknown GUID, a built-in
  schedule changed or deleted, a schedule a rule uses deleted;
* ``GET /cfg/SmsProviderConfigList``, ``/cfg/SmsProviderConfig`` POST, PUT,
  DELETE ``?vol=``: slot 0 is built in and can be neither changed nor
  deleted; a provider needs a name and a template holding "@@PhoneNumber@@"
  and "@@Text@@";
* ``POST /cfg/TestSmtp`` (refused without ``smtp_receiver``,
  ``smtp_server_address`` or ``smtp_server_port``) and ``POST /cfg/TestSms``
  (refused without ``sms_phone1`` or ``sms_provider``); the maps are kept;
* custom action URLs: ``GET /cfg/CustomActionURLList`` ({"list": [{"GUID",
  "name", "method"}]}), ``/cfg/CustomActionURL`` GET and DELETE ``?GUID=``,
  POST and PUT the record (GUID of 32 upper-case hex digits, a unique name,
  an http or https URL, GET/POST/PUT/DELETE; the password is kept as sent);
  ``GET /cfg/CheckCustomActionURLName?name=&GUID=`` ({"err_code": 0,
  "exist"}), ``GET /cfg/CheckCustomActionURLRef?GUID=&current_action_id=``
  ({"err_code": 0, "exist"}); a target a rule uses is not deleted;
* ``POST /rule_operation.cgi?func=rules_with_same_url_event`` {"url_name",
  "url_token", "rule_guid"?}: {"err_code": 0, "rules": [{"GUID", "name"}]},
  the rules other than ``rule_guid`` whose URL event has that name or token;
* ``POST /cfg/TestCustomActionURL`` {"GUID", "headers_num", "key<i>",
  "val<i>", "body"?, "content_type"?}: the server itself calls the target
  with its method, basic authentication and the headers and body; err_code 0
  when the target answers 2xx. Only loopback targets are called.

Which schedules and targets rules use, and the rules' URL events, come from
the event-rule store (eventrules.py): a rule seeded through ``/event-rules``
may carry "schedule" (a GUID), "url_targets" ([{"guid", "action_id"}]) and
"url_event" ({"name", "token"}).
Refusals are HTTP 200 with {"err_code": N, "err_str": text}.
"""

from __future__ import annotations

import asyncio
import base64
import binascii
import json
import re
import urllib.error
import urllib.parse
import urllib.request
import uuid
from typing import Any, Dict, List, Optional

from .http import Response

BUILTIN_SCHEDULES = [
    ("6943AE3F3607450F02D9A583F112AF44", "_ALL_DAY_", range(7)),
    ("C3015293E2D046C1FA4858AC66C3922F", "_WEEKDAY_", range(1, 6)),
    ("23D73D98112C479DFC6532EB686AE78E", "_WEEKEND_", (0, 6)),
]
ALL_DAY = "1" * 288
NO_DAY = "0" * 288

# The refusal codes.
E_BODY, E_NAME, E_TAKEN, E_CONTENT, E_UNKNOWN, E_BUILTIN, E_IN_USE, E_URL, E_METHOD, E_GUID, E_MISSING, E_TEST = (
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)
# A schedule name that another schedule bears: the recording server's own
# code and words (the camera pages know the code, the rule wizard the words).
E_SCHEDULE_NAME_TAKEN = 0x94057503

NAME = "targets"

ROUTES = [
    ("/cfg/TimeProfileList", ("GET",)),
    ("/cfg/Schedule", ("GET", "POST", "PUT", "DELETE")),
    ("/cfg/SmsProviderConfigList", ("GET",)),
    ("/cfg/SmsProviderConfig", ("POST", "PUT", "DELETE")),
    ("/cfg/TestSmtp", ("POST",)),
    ("/cfg/TestSms", ("POST",)),
    ("/cfg/CustomActionURLList", ("GET",)),
    ("/cfg/CustomActionURL", ("GET", "POST", "PUT", "DELETE")),
    ("/cfg/CheckCustomActionURLName", ("GET",)),
    ("/cfg/CheckCustomActionURLRef", ("GET",)),
    ("/rule_operation.cgi", ("POST",)),
    ("/cfg/TestCustomActionURL", ("POST",)),
]


def fresh(server) -> Dict[str, Any]:
    schedules = {}
    for i, (guid, name, days) in enumerate(BUILTIN_SCHEDULES):
        schedules[guid] = {"GUID": guid, "name": name, "description": name, "index": i, "type": 0,
                           "content": [{"name": d, "content": ALL_DAY if d in days else NO_DAY} for d in range(7)]}
    builtin_sms = {"provider": "SimSMS", "vol": 0, "user": "", "password": "", "other": "",
                   "urlType": "https://sms.invalid/send?to=@@PhoneNumber@@&text=@@Text@@", "ssl": 1, "sslPort": 443}
    return {"schedules": schedules, "schedule_index": len(BUILTIN_SCHEDULES), "sms": {0: builtin_sms},
            "url_targets": {}, "tests": []}


def _err(code: int, text: str) -> Response:
    return Response.json({"err_code": code, "err_str": text})


def _ok(**fields) -> Response:
    return Response.json({"err_code": 0, "err_str": "", **fields})


def _body(request) -> Optional[dict]:
    try:
        body = json.loads(request.body.rstrip(b"\0").decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None
    return body if isinstance(body, dict) else None


def _rules(server) -> List[dict]:
    from . import eventrules
    return list(eventrules.state_of(server)["rules"])


# -- schedules ---------------------------------------------------------------
def _schedule_days(content) -> Optional[List[dict]]:
    if not isinstance(content, list) or len(content) != 7:
        return None
    days = []
    for d in content:
        text = d.get("content") if isinstance(d, dict) else None
        if not isinstance(text, str) or len(text) != 288 or set(text) - {"0", "1"}:
            return None
        try:
            name = int(d.get("name"))
        except (TypeError, ValueError):
            return None
        days.append({"name": name, "content": text})
    return days


def _schedule_refusal(state, body, own_guid: str = "") -> Optional[Response]:
    if body is None:
        return _err(E_BODY, "body is not a JSON object")
    name = body.get("name")
    if not isinstance(name, str) or not name.strip():
        return _err(E_NAME, "name is empty")
    if any(s["name"] == name and g != own_guid for g, s in state["schedules"].items()):
        return _err(E_SCHEDULE_NAME_TAKEN, "Schedule name already exists")
    if _schedule_days(body.get("content")) is None:
        return _err(E_CONTENT, "content must be seven days of 288 slots")
    return None


def _schedule(request, state) -> Response:
    guid = request.query.get("GUID", "")
    schedules = state["schedules"]
    builtin = {g for g, _, _ in BUILTIN_SCHEDULES}
    if request.method == "GET":
        if "GUID" not in request.query:
            return _ok(content=list(schedules.values()))
        s = schedules.get(guid)
        return _ok(**{k: v for k, v in s.items() if k != "type"}) if s else _err(E_UNKNOWN, "no such schedule")
    body = _body(request)
    if request.method == "POST":
        refused = _schedule_refusal(state, body)
        if refused:
            return refused
        new = uuid.uuid4().hex.upper()
        schedules[new] = {"GUID": new, "name": body["name"], "description": str(body.get("description", "")),
                          "index": state["schedule_index"], "type": 1, "content": _schedule_days(body["content"])}
        state["schedule_index"] += 1
        return _ok(GUID=new)
    if guid not in schedules:
        return _err(E_UNKNOWN, "no such schedule")
    if guid in builtin:
        return _err(E_BUILTIN, "built-in schedule")
    if request.method == "PUT":
        refused = _schedule_refusal(state, body, guid)
        if refused:
            return refused
        schedules[guid].update(name=body["name"], description=str(body.get("description", "")),
                               content=_schedule_days(body["content"]))
        return _ok(GUID=guid)
    if any(r.get("schedule") == guid for r in _rules(request.server)):
        return _err(E_IN_USE, "schedule is used by a rule")
    del schedules[guid]
    return _ok()


# -- SMS providers and tests --------------------------------------------------
def _sms_refusal(config) -> Optional[Response]:
    if not isinstance(config, dict):
        return _err(E_BODY, "config is missing")
    name, template = config.get("provider"), config.get("urlType")
    if not isinstance(name, str) or not name.strip():
        return _err(E_NAME, "provider name is empty")
    if not isinstance(template, str) or "@@PhoneNumber@@" not in template or "@@Text@@" not in template:
        return _err(E_CONTENT, "template needs @@PhoneNumber@@ and @@Text@@")
    return None


def _sms(request, state) -> Response:
    sms = state["sms"]
    if request.method == "DELETE":
        try:
            vol = int(request.query.get("vol", ""))
        except ValueError:
            return _err(E_BODY, "vol is not a number")
    else:
        body = _body(request)
        if body is None:
            return _err(E_BODY, "body is not a JSON object")
        refused = _sms_refusal(body.get("config"))
        if refused:
            return refused
        if request.method == "POST":
            vol = max(sms) + 1
            sms[vol] = {"provider": body["config"]["provider"], "vol": vol, "user": "", "password": "",
                        "other": "", "urlType": body["config"]["urlType"], "ssl": 0, "sslPort": 0}
            return _ok(vol=vol)
        vol = body.get("vol")
        if not isinstance(vol, int) or isinstance(vol, bool):
            return _err(E_BODY, "vol is not a number")
    if vol == 0:
        return _err(E_BUILTIN, "built-in provider")
    if vol not in sms:
        return _err(E_UNKNOWN, "no such provider")
    if request.method == "PUT":
        sms[vol].update(provider=body["config"]["provider"], urlType=body["config"]["urlType"])
    else:
        del sms[vol]
    return _ok()


def _test_mail_or_sms(request, state, needed, kind: str) -> Response:
    body = _body(request)
    if body is None:
        return _err(E_BODY, "body is not a JSON object")
    missing = [k for k in needed if str(body.get(k, "")).strip() == ""]
    if missing:
        return _err(E_MISSING, "missing " + ", ".join(missing))
    state["tests"].append({"kind": kind, "params": body})
    return _ok()


# -- custom action URLs -------------------------------------------------------
URL_KEYS = ("GUID", "name", "url", "method", "auth", "username", "password")


def _url_refusal(state, body, create: bool) -> Optional[Response]:
    if body is None:
        return _err(E_BODY, "body is not a JSON object")
    guid = body.get("GUID")
    if not isinstance(guid, str) or not re.fullmatch(r"[0-9A-F]{32}", guid):
        return _err(E_GUID, "GUID must be 32 upper-case hexadecimal digits")
    if create and guid in state["url_targets"]:
        return _err(E_TAKEN, "GUID is in use")
    if not create and guid not in state["url_targets"]:
        return _err(E_UNKNOWN, "no such target")
    name = body.get("name")
    if not isinstance(name, str) or not name.strip():
        return _err(E_NAME, "name is empty")
    if any(t["name"] == name and g != guid for g, t in state["url_targets"].items()):
        return _err(E_TAKEN, "name is in use")
    url = urllib.parse.urlsplit(str(body.get("url", "")))
    if url.scheme not in ("http", "https") or not url.hostname:
        return _err(E_URL, "url must be an http or https URL")
    if body.get("method") not in ("GET", "POST", "PUT", "DELETE"):
        return _err(E_METHOD, "method must be GET, POST, PUT or DELETE")
    return None


def _target_users(server, guid: str, but_action: str = "") -> List[dict]:
    return [r for r in _rules(server)
            for t in r.get("url_targets") or []
            if t.get("guid") == guid and (not but_action or t.get("action_id") != but_action)]


def _url_target(request, state) -> Response:
    targets = state["url_targets"]
    if request.method in ("GET", "DELETE"):
        guid = request.query.get("GUID", "")
        if guid not in targets:
            return _err(E_UNKNOWN, "no such target")
        if request.method == "GET":
            return _ok(**targets[guid])
        if _target_users(request.server, guid):
            return _err(E_IN_USE, "target is used by a rule")
        del targets[guid]
        return _ok()
    body = _body(request)
    refused = _url_refusal(state, body, request.method == "POST")
    if refused:
        return refused
    targets[body["GUID"]] = {k: str(body.get(k, "")) for k in URL_KEYS}
    return _ok(GUID=body["GUID"])


def _same_url_event(request, state) -> Response:
    if request.query.get("func") != "rules_with_same_url_event":
        return _err(E_BODY, "unknown func")
    body = _body(request)
    if body is None:
        return _err(E_BODY, "body is not a JSON object")
    name, token, own = body.get("url_name", ""), body.get("url_token", ""), body.get("rule_guid", "")
    rules = []
    for r in _rules(request.server):
        ev = r.get("url_event") or {}
        if r["GUID"] != own and ((name and ev.get("name") == name) or (token and ev.get("token") == token)):
            rules.append({"GUID": r["GUID"], "name": r.get("ruleName", "")})
    return _ok(rules=rules)


def call_target(target: dict, params: dict, timeout: float = 5.0):
    """Calls a stored target as the server's test does; returns (status,
    error text). Only loopback hosts are called."""
    url = target["url"]
    host = urllib.parse.urlsplit(url).hostname or ""
    if host not in ("127.0.0.1", "localhost", "::1"):
        return 0, "only loopback targets are called here"
    headers = {}
    try:
        count = int(params.get("headers_num", 0))
    except (TypeError, ValueError):
        count = 0
    for i in range(count):
        key = str(params.get(f"key{i}", ""))
        if key:
            headers[key] = str(params.get(f"val{i}", ""))
    if target["auth"] == "basic":
        try:
            password = base64.b64decode(target["password"], validate=True).decode("utf-8")
        except (binascii.Error, UnicodeDecodeError):
            password = target["password"]
        blob = base64.b64encode(f"{target['username']}:{password}".encode()).decode()
        headers["Authorization"] = "Basic " + blob
    data = None
    if target["method"] != "GET" and "body" in params:
        data = str(params["body"]).encode("utf-8")
        headers.setdefault("Content-Type", str(params.get("content_type") or "text/plain"))
    req = urllib.request.Request(url, data=data, headers=headers, method=target["method"])
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, ""
    except urllib.error.HTTPError as e:
        return e.code, f"target answered {e.code}"
    except (OSError, ValueError) as e:
        return 0, f"target not reached: {e}"


async def _test_target(state, target: dict, params: dict) -> Response:
    # The call runs on a worker thread: the target may be served by the very
    # event loop this server runs on, and it must not hold the group's lock.
    status, error = await asyncio.to_thread(call_target, target, params)
    state["tests"].append({"kind": "url", "params": params, "status": status})
    if 200 <= status < 300:
        return _ok()
    return _err(E_TEST, error or f"target answered {status}")


def answer(request, state, server_state):
    """The answer to a request on one of ROUTES; for TestCustomActionURL of a
    known target an awaitable of it (the group's handler awaits it after it
    let go of the lock)."""
    path = request.path[len(request.server.prefix):]
    if path == "/cfg/TimeProfileList":
        return _ok(profileList=[{k: s[k] for k in ("GUID", "name", "description", "index", "type")}
                                for s in state["schedules"].values()])
    if path == "/cfg/Schedule":
        return _schedule(request, state)
    if path == "/cfg/SmsProviderConfigList":
        return _ok(configList=[state["sms"][v] for v in sorted(state["sms"])])
    if path == "/cfg/SmsProviderConfig":
        return _sms(request, state)
    if path == "/cfg/TestSmtp":
        return _test_mail_or_sms(request, state, ("smtp_receiver", "smtp_server_address", "smtp_server_port"), "smtp")
    if path == "/cfg/TestSms":
        return _test_mail_or_sms(request, state, ("sms_phone1", "sms_provider"), "sms")
    if path == "/cfg/CustomActionURLList":
        return _ok(list=[{k: t[k] for k in ("GUID", "name", "method")} for t in state["url_targets"].values()])
    if path == "/cfg/CustomActionURL":
        return _url_target(request, state)
    if path == "/cfg/CheckCustomActionURLName":
        name = request.query.get("name", "")
        but = request.query.get("GUID", "")
        return _ok(exist=any(t["name"] == name and g != but for g, t in state["url_targets"].items()))
    if path == "/cfg/CheckCustomActionURLRef":
        guid = request.query.get("GUID", "")
        if guid not in state["url_targets"]:
            return _err(E_UNKNOWN, "no such target")
        return _ok(exist=bool(_target_users(request.server, guid, request.query.get("current_action_id", ""))))
    if path == "/rule_operation.cgi":
        return _same_url_event(request, state)
    if path == "/cfg/TestCustomActionURL":
        body = _body(request)
        if body is None:
            return _err(E_BODY, "body is not a JSON object")
        target = state["url_targets"].get(str(body.get("GUID", "")))
        if target is None:
            return _err(E_UNKNOWN, "no such target")
        return _test_target(state, dict(target), body)
    return None
