"""The maker's cloud account token service and analytics service, as the
client's usage analytics uses them:

    POST /oauth/token      grant_type=client_credentials&client_id=&client_secret= -> {"access_token", "scope"}
    GET  /oauth/tokeninfo?access_token=T                                       -> {"scope"} or {"error"}
    POST /oauth/signout    access_token=T
    POST /v1/record/orv_client  (Authorization: Bearer T, JSON {context, records}) -> {"code": 0}

Client registration: the scenario's "analytics" {"client_id", "client_secret"}
or the defaults below. Control API: GET|DELETE /analytics (batches received,
tokens issued and signed out), POST /analytics/faults {"code": n} |
{"no_code": true} | {"status": s}, optional "count"; DELETE /analytics/faults;
POST /analytics/expire (every issued token becomes invalid).
Served on every server's listeners.
"""

from __future__ import annotations

import itertools
import json
import threading
import urllib.parse

from .http import Response

DEFAULT_CLIENT_ID = "5f0c2a8e1d3b4c7a9e6f2b8d"
DEFAULT_CLIENT_SECRET = "AnalyticsTestSecret0123456789abcdefABCDEF01234567"

_lock = threading.Lock()
_state = {"batches": [], "issued": [], "valid": set(), "signed_out": []}
_faults: list = []
_ids = itertools.count(1)


def _creds(ctx):
    a = ctx.scenario.raw.get("analytics", {}) if hasattr(ctx.scenario, "raw") else {}
    return a.get("client_id", DEFAULT_CLIENT_ID), a.get("client_secret", DEFAULT_CLIENT_SECRET)


def _form(request):
    return dict(urllib.parse.parse_qsl(request.body.decode("utf-8", "replace"), keep_blank_values=True))


async def token(ctx, request, reader, writer):
    f = _form(request)
    cid, secret = _creds(ctx)
    if f.get("grant_type") != "client_credentials" or f.get("client_id") != cid or f.get("client_secret") != secret:
        return Response.json({"error": "invalid_client"}, 401)
    with _lock:
        t = "tok-%d" % next(_ids)
        _state["issued"].append(t)
        _state["valid"].add(t)
    return Response.json({"access_token": t, "scope": "analytics.write", "token_type": "bearer"})


async def tokeninfo(ctx, request, reader, writer):
    t = request.query.get("access_token", "")
    with _lock:
        ok = t in _state["valid"]
    return Response.json({"scope": "analytics.write"} if ok else {"error": "invalid_token"})


async def signout(ctx, request, reader, writer):
    t = _form(request).get("access_token", "")
    with _lock:
        _state["valid"].discard(t)
        _state["signed_out"].append(t)
    return Response.json({"success": True})


async def record(ctx, request, reader, writer):
    auth = request.headers.get("Authorization") or ""
    with _lock:
        ok = auth.startswith("Bearer ") and auth[7:] in _state["valid"]
    if not ok:
        return Response.json({"code": 401, "message": "invalid token"}, 401)
    try:
        body = json.loads(request.body.decode("utf-8"))
    except ValueError:
        return Response.json({"code": 400, "message": "bad json"}, 400)
    fault = None
    with _lock:
        for f in _faults:
            if f.get("count", -1) != 0:
                if f.get("count", -1) > 0:
                    f["count"] -= 1
                fault = dict(f)
                break
        if fault is None:
            _state["batches"].append({"count": len(body.get("records", [])), "context": body.get("context"),
                                      "records": body.get("records", [])})
    if fault:
        if "status" in fault:
            return Response.json({"code": 500}, int(fault["status"]))
        if fault.get("no_code"):
            return Response.json({"message": "ok?"})
        return Response.json({"code": int(fault.get("code", 1)), "message": "refused"})
    return Response.json({"code": 0})


def control_state(method):
    with _lock:
        if method == "DELETE":
            _state.update(batches=[], issued=[], signed_out=[])
            _state["valid"] = set()
            return {"cleared": True}
        return {"batches": _state["batches"], "issued": _state["issued"], "signed_out": _state["signed_out"]}


def control_faults(method, body):
    with _lock:
        if method == "DELETE":
            _faults.clear()
        else:
            _faults.append(dict(body))
        return {"faults": list(_faults)}


def control_expire():
    with _lock:
        _state["valid"] = set()
    return {"expired": True}


def register(router, ctx, server) -> None:
    router.add("/oauth/token", token, ("POST",))
    router.add("/oauth/tokeninfo", tokeninfo, ("GET",))
    router.add("/oauth/signout", signout, ("POST",))
    router.add("/v1/record/orv_client", record, ("POST",))
