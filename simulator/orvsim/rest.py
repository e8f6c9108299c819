"""REST endpoints of a recording server (and of a Center, under its prefix).

* ``/orventry``: unauthenticated entry document (product prefix, OS, KLX flag,
  forced HTTPS and its port).
* ``<prefix>/auth/token``: OAuth password and refresh-token grants. The form
  may come as an x-www-form-urlencoded body or as the query (the media
  engine sends it that way, with the Base64 password not percent-encoded).
* ``<prefix>/auth/v1/invalidate_token``: ends the token named by the
  Authorization header ("Bearer x", "Bearer%20x" or the bare "x").
* ``<prefix>/apis/orvuser.cgi`` and ``<prefix>/apis/user.cgi``: login notice
  and user query, command-reply JSON.
* ``/daros/oauth/token`` and ``/daros/oauth/logout``: token service of the
  network-device operating system.
* ``<prefix>/logs/logs`` (GET, or POST with the same fields as an
  x-www-form-urlencoded body): the server's event log from the scenario's
  recorded events (``notices.scenario_logs``). Fields: ``log_type`` (3, else
  nothing), ``start_time``/``end_time`` (ms, inclusive), ``content`` (a
  case-blind part of the text: arguments, source, content),
  ``global_channel_id`` (channel ids), ``event_id`` (decimal ids) or
  ``sub_type`` (sub-types as hexadecimal digits, "2005"; an entry's own
  "sub_type", else its id's upper half, "2" without an id), ``sort_field=time``
  with ``dir`` ASC or DESC (default), ``start`` and ``max_results`` (default
  50) for the page, ``need_timeline=1`` for ``"timeline"``: one
  ``{"yyyy-MM-dd hh:00": count}`` per hour (UTC) holding hits, oldest first.
  Answer ``{"totalItems", "items": [{"UTC_time" (ms), "event_id",
  "sub_type", "global_channel_id", "channel_id", "channel_name", "args",
  "level", "content", "source_name", "nas_name"}]}``. A request target longer
  than the server's URL limit (4096, or control's ``max_url``) gets 414.
  Control ``/event-log``: GET the requests per server (method, query, body,
  content type, authorization); POST {"server", "logs"?: entries (as the
  scenario's), "generate"?: {"count", "from_ms", "hours", "event_id"?} (that
  many motion events spread evenly over the hours, cameras in turn),
  "max_url"?, "status"?: HTTP status of every answer, "delays"?: [seconds]
  (the next requests' waits, in order)}; DELETE restores the start state.

Each honours the request faults of ``context.Faults`` (``agent_rest.fault_response``).
"""

from __future__ import annotations

import asyncio
import json
import secrets
import threading
import time
from typing import Any, Dict, List

from .auth import decode_password, session_ttl
from .http import Response, percent_decode
from .sessions import normalise_credential


def entry_document(ctx, server, tls: bool) -> dict:
    doc = {"error_code": 0, "fw_web_ui_prefix": server.prefix.strip("/"), "os": server.os,
           "is_klx": server.is_klx, "fw_display_name": server.raw.get("display_name", server.model),
           "support_migration": bool(server.raw.get("support_migration", False))}
    if "migration" in server.raw:
        doc["migration"] = server.raw["migration"]
    if server.force_ssl:
        doc["force_ssl"] = 1
        doc["https_port"] = ctx.ports.get(server.name, {}).get("https", 443)
    return doc


async def lan_probe(request, name: str, default):
    """The answer of a LAN search probe (``/orventry``, ``/orvpro/``,
    ``/orvcenter/``) as the server's scenario sets it: ``"lan_probes":
    {name: {"status", "body" (text or JSON), "delay" (seconds)}}``; the
    ``default`` Response (or None) when the scenario says nothing."""
    probe = (request.server.raw.get("lan_probes") or {}).get(name)
    if not probe:
        return default
    if probe.get("delay"):
        await asyncio.sleep(float(probe["delay"]))
    body = probe.get("body", "")
    if isinstance(body, (dict, list)):
        return Response.json(body, int(probe.get("status", 200)))
    return Response(int(probe.get("status", 200)), str(body), probe.get("content_type", "text/html"))


async def orvpro(ctx, request, reader, writer) -> Response:
    return await lan_probe(request, "orvpro", Response(404, "not found\n"))


async def orventry(ctx, request, reader, writer) -> Response:
    probe = await lan_probe(request, "orventry", None)
    if probe is not None:
        return probe
    # Every request fault, "close" and "oversized" too: a test can make the
    # whole address something that is no recording server.
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    redirect = request.server.raw.get("entry_redirect")
    if redirect and not request.tls:
        status = int(redirect.get("status", 302))
        https_port = ctx.ports.get(request.server.name, {}).get("https", 443)
        location = str(redirect.get("location", "https://127.0.0.1:{https_port}{path}")).format(
            https_port=https_port, path=request.path)
        return Response(status, "", headers=[("Location", location)])
    from .serverchecks import with_service_fields
    return Response.json(with_service_fields(ctx, entry_document(ctx, request.server, request.tls), request.server, "entry"))


def apply_fault(fault) -> "Response | None":
    """Generic request faults; None when the fault only delays."""
    kind = fault["kind"]
    if kind == "status":
        return Response(int(fault.get("status", 500)), fault.get("body", ""),
                        fault.get("content_type", "text/plain"),
                        headers=[tuple(h) for h in fault.get("headers", [])])
    if kind == "return_code":
        return Response.json({"error_code": str(fault.get("code", -1)),
                              "error_message": fault.get("message", "simulated failure")})
    return None


def token_reply(session) -> Response:
    return Response.json({
        "token_type": session.token_type, "access_token": session.credential,
        "refresh_token": session.refresh_token, "expires_at": int(session.expires),
        "expires_in": int(session.expires - time.time()), "last_login": session.meta.get("last_login", ""),
    })


def oauth_error(status: int, error: str, description: str) -> Response:
    return Response.json({"error": error, "error_description": description}, status)


def _client_ok(server, params) -> bool:
    want_id = server.raw.get("oauth_client_id")
    want_secret = server.raw.get("oauth_client_secret")
    if want_id is None and want_secret is None:
        return True
    return (want_id is None or secrets.compare_digest(params.get("client_id", ""), want_id)) and \
           (want_secret is None or secrets.compare_digest(params.get("client_secret", ""), want_secret))


async def auth_token(ctx, request, reader, writer) -> Response:
    server = request.server
    fault = ctx.faults.take_request(request)
    empty_token = False
    if fault is not None:
        if fault["kind"] == "refuse_login":
            return oauth_error(400, "invalid_grant", "Invalid credentials given.")
        if fault["kind"] == "empty_sid":
            empty_token = True
        else:
            from .agent_rest import PASS, fault_response
            r = await fault_response(fault)
            if r is not PASS:
                return r
    p = request.params()
    if not _client_ok(server, p):
        return oauth_error(401, "invalid_client", "Client authentication failed.")
    grant = p.get("grant_type", "")
    ttl = session_ttl(server)
    if grant == "password":
        user = server.user(p.get("username", ""))
        password = decode_password(p.get("password"))
        if user is None or password is None or not secrets.compare_digest(user.password.encode(), password.encode()):
            return oauth_error(400, "invalid_grant", "Invalid credentials given.")
        s = ctx.sessions.create(user.name, server.name, "oauth", ttl, with_refresh=True)
        s.meta["computer_name"] = p.get("computer_name", "")
        s.meta["last_login"] = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
        if empty_token:
            # A 200 reply of the right shape that hands out no token.
            ctx.sessions.revoke(s.credential, server.name)
            reply = json.loads(token_reply(s).body)
            reply["access_token"] = ""
            return Response.json(reply)
        return token_reply(s)
    if grant == "refresh_token":
        s = ctx.sessions.refresh(p.get("refresh_token", ""), server.name, ttl)
        if s is None:
            return oauth_error(400, "invalid_grant", "The refresh token is invalid.")
        return token_reply(s)
    return oauth_error(400, "unsupported_grant_type", "Unsupported grant type.")


def bearer_of(request) -> str:
    raw = request.headers.get("Authorization") or ""
    return normalise_credential(percent_decode(raw))


async def invalidate_token(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    cred = bearer_of(request) or normalise_credential(request.query.get("orvcenter_token", ""))
    if not cred or not ctx.sessions.revoke(cred, request.server.name):
        return Response.json({"error": "invalid_token", "error_description": "The token is not valid."}, 401)
    return Response.json({"success": True})


async def orvuser(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    s = ctx.sessions.validate(request)
    if s is None:
        return Response.json({"error_code": "-1", "error_message": "session is not valid"}, 401)
    act = request.query.get("act", "")
    if act not in ("login", "logout"):
        return Response.json({"error_code": "-2", "error_message": "unknown act"})
    s.meta["computer_name"] = request.query.get("comp_name", "")
    s.meta["client_ip"] = request.query.get("ip", "")
    return Response.json({"error_code": "0", "error_message": ""})


async def user_query(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    s = ctx.sessions.validate(request)
    if s is None:
        return Response.json({"error_code": "-1", "error_message": "session is not valid"}, 401)
    u = request.server.user(s.user)
    return Response.json({"error_code": "0", "error_message": "", "username": s.user,
                          "is_admin": bool(u and u.is_admin)})


async def daros_token(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    server = request.server
    q = request.query
    ttl = session_ttl(server)
    if q.get("grant_type") == "password":
        user = server.user(q.get("username", ""))
        password = decode_password(q.get("password"))
        if user is None or password is None or not secrets.compare_digest(user.password.encode(), password.encode()):
            return Response.json({"error": "invalid_grant", "error_description": "Invalid credentials given."}, 401)
        s = ctx.sessions.create(user.name, server.name, "daros", ttl, with_refresh=True)
    elif q.get("grant_type") == "refresh_token":
        s = ctx.sessions.refresh(q.get("refresh_token", ""), server.name, ttl)
        if s is None:
            return Response.json({"error": "invalid_grant", "error_description": "The refresh token is invalid."}, 401)
    else:
        return Response.json({"error": "unsupported_grant_type"}, 400)
    return Response.json({"access_token": s.credential, "refresh_token": s.refresh_token,
                          "token_type": "Bearer", "expires_in": int(ttl)})


async def daros_logout(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    s = ctx.sessions.validate(request)
    if s is None:
        return Response.json({"error": "invalid_token"}, 401)
    ctx.sessions.revoke(s.credential, request.server.name)
    return Response.json({"success": True})


def package_document(server) -> str:
    """The NAS package list of a server (``packages``: [{"name", "enable"}]),
    in the XML form of the package query."""
    from xml.sax.saxutils import escape
    packages = server.raw.get("packages", [{"name": "ORVProServer", "enable": True}])
    items = "".join(
        "<qItem><name>%s</name><attr><enable>%s</enable></attr></qItem>"
        % (escape(str(p.get("name", ""))), escape(str(p.get("enable", True)).lower())) for p in packages)
    return "<?xml version=\"1.0\"?><QDocRoot><func><ownContent>%s</ownContent></func></QDocRoot>" % items


async def app_request(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    q = request.query
    if q.get("subfunc") != "zpkg" or q.get("apply") != "10":
        return Response(400, "unknown request\n")
    if ctx.sessions.lookup(q.get("sid", ""), request.server.name) is None:
        return Response(200, "<?xml version=\"1.0\"?><QDocRoot></QDocRoot>", content_type="text/xml")
    return Response(200, package_document(request.server), content_type="text/xml")


def register(router, ctx, server) -> None:
    router.add("/orventry", orventry, ("GET", "HEAD"))
    router.add("/orvpro/", orvpro, ("GET",))
    router.add("/cgi-bin/application/appRequest.cgi", app_request, ("GET",))
    router.add(server.prefix + "/auth/token", auth_token, ("POST",))
    router.add(server.prefix + "/auth/v1/invalidate_token", invalidate_token, ("POST",))
    router.add(server.prefix + "/apis/orvuser.cgi", orvuser, ("GET",))
    router.add(server.prefix + "/apis/user.cgi", user_query, ("GET",))
    router.add("/daros/oauth/token", daros_token, ("GET",))
    router.add("/daros/oauth/logout", daros_logout, ("GET",))
    router.add(server.prefix + "/logs/logs", event_log, ("GET", "POST"))


# ---- the servers' event log ----

_log_lock = threading.Lock()
_log_state: Dict[str, Dict[str, Any]] = {}
DEFAULT_MAX_URL = 4096


def _log_of(name: str) -> Dict[str, Any]:
    return _log_state.setdefault(name, {"requests": [], "delays": []})


def _generated_logs(server, spec: dict) -> List[Dict[str, Any]]:
    count = max(0, int(spec.get("count", 0)))
    start = int(spec.get("from_ms", 0))
    span = max(1, int(spec.get("hours", 1))) * 3_600_000
    cams = server.cameras or []
    event = int(spec.get("event_id", 0x20010001))
    out = []
    for i in range(count):
        cam = cams[i % len(cams)] if cams else None
        out.append({"event_id": event, "channel": cam.channel if cam else 0,
                    "args": [cam.name if cam else "", "VMD"], "time_ms": start + (span * i) // max(1, count),
                    "level": 1})
    return out


def _sub_type_of(entry: dict) -> str:
    if "sub_type" in entry:
        return str(entry["sub_type"])
    event = int(entry.get("event_id", 0))
    return format(event >> 16, "x") if event else "2"


def _log_record(server, entry: dict) -> Dict[str, Any]:
    cam = server.camera(entry.get("channel", 0)) if entry.get("channel") else None
    args = [str(a) for a in entry.get("args", [])]
    return {"UTC_time": int(entry.get("time_ms", 0)), "event_id": int(entry.get("event_id", 0)),
            "sub_type": _sub_type_of(entry), "global_channel_id": cam.guid if cam else "",
            "channel_id": cam.channel if cam else 0, "channel_name": cam.name if cam else "",
            "args": args, "level": int(entry.get("level", 0)), "content": str(entry.get("content", " ".join(args))),
            "source_name": cam.name if cam else server.name, "nas_name": server.name}


def _ids(text: str) -> List[str]:
    return [t for t in (text or "").split(",") if t]


def event_log_page(server, entries: List[Dict[str, Any]], p: Dict[str, str]) -> Dict[str, Any]:
    """The answer to one event-log query `p` over `entries`."""
    try:
        kind = int(p.get("log_type") or 0)
        since = int(p.get("start_time") or 0)
        until = int(p.get("end_time") or 0)
        offset = max(0, int(p.get("start") or 0))
        limit = max(0, int(p.get("max_results") or 50))
        events = {int(i) for i in _ids(p.get("event_id", ""))}
    except ValueError:
        return {"totalItems": 0, "items": [], "error": "bad number"}
    subs = {s.lower() for s in _ids(p.get("sub_type", ""))}
    channels = set(_ids(p.get("global_channel_id", "")))
    words = (p.get("content") or "").lower()
    guid_of = {c.channel: c.guid for c in server.cameras}
    hits = []
    if kind == 3:
        for e in entries:
            t = int(e.get("time_ms", 0))
            if (since and t < since) or (until and t > until):
                continue
            if events and int(e.get("event_id", 0)) not in events:
                continue
            if subs and _sub_type_of(e).lower() not in subs:
                continue
            if channels and guid_of.get(e.get("channel", 0), "") not in channels:
                continue
            if words:
                text = " ".join([str(a) for a in e.get("args", [])] + [str(e.get("content", ""))]).lower()
                if words not in text:
                    continue
            hits.append(e)
    hits.sort(key=lambda e: int(e.get("time_ms", 0)), reverse=(p.get("dir", "DESC").upper() != "ASC"))
    out: Dict[str, Any] = {"totalItems": len(hits),
                           "items": [_log_record(server, e) for e in hits[offset:offset + limit]]}
    if p.get("need_timeline") == "1":
        buckets: Dict[int, int] = {}
        for e in hits:
            hour = int(e.get("time_ms", 0)) // 3_600_000
            buckets[hour] = buckets.get(hour, 0) + 1
        out["timeline"] = [{time.strftime("%Y-%m-%d %H:00", time.gmtime(h * 3600)): n} for h, n in sorted(buckets.items())]
    return out


async def event_log(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    from . import notices
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    server = request.server
    with _log_lock:
        st = _log_of(server.name)
        st["requests"].append({"method": request.method, "query": request.raw_query, "body": request.text(),
                               "content_type": request.headers.get("Content-Type") or "",
                               "authorization": request.headers.get("Authorization") or ""})
        delay = st["delays"].pop(0) if st["delays"] else 0
        max_url = int(st.get("max_url", DEFAULT_MAX_URL))
        status = st.get("status")
        entries = st.get("logs")
    if len(request.target) > max_url:
        return Response(414, "request-URI too long\n")
    if ctx.sessions.validate(request) is None:
        return Response.json({"error_code": -1, "error_message": "no session"}, 401)
    if delay:
        await asyncio.sleep(float(delay))
    if status:
        return Response.json({"error_code": -1}, int(status))
    params = request.params() if request.method == "POST" else dict(request.query)
    if entries is None:
        entries = notices.scenario_logs(server)
    return Response.json(event_log_page(server, entries, params))


def control_event_log(ctx, method: str, body: dict) -> dict:
    with _log_lock:
        if method == "DELETE":
            _log_state.clear()
            return {"ok": True}
        if method == "POST":
            name = str(body.get("server", ""))
            server = ctx.scenario.server(name)
            st = _log_of(name)
            if "logs" in body:
                st["logs"] = list(body["logs"])
            if "generate" in body:
                if server is None:
                    return {"ok": False, "error": "unknown server"}
                st["logs"] = _generated_logs(server, body["generate"])
            for key in ("max_url", "status"):
                if key in body:
                    st[key] = body[key]
            if "delays" in body:
                st["delays"] = [float(d) for d in body["delays"]]
            return {"ok": True}
        return {k: {"requests": list(v["requests"])} for k, v in _log_state.items()}
