"""The maker's cloud: the account service a browser sign-in goes through, the
device API with an account's device lists, and which network resources
(relay "tethra_p2p", "ddns") a device registered to an account has.

Account service, mounted under ``/zid/`` (the client's account web site and
account API base URLs both point there)::

    GET  /zid/signin?create=0&state=<authorise request>&...
         signs the browser in as the scenario's sign-in user, then 302 to the
         authorise request in ``state`` (relative to /zid/)
    GET  /zid/oauth/auth?response_type=code&client_id&code_challenge_method=S256
                        &code_challenge&redirect_uri
         the client id must be the registered one and the redirect URI
         "http://127.0.0.1:9243/oauth2/callback" or the same on 19243 (else
         400); a bad request otherwise, or the "auth_error" switch, redirects
         with ``error``/``error_description``; else 302 to the redirect URI
         with ``code`` in the query, or in the fragment with the "code_in"
         switch "fragment". The S256 challenge is kept with the code.
    POST /zid/oauth/token   (form; values percent-decoded, "+" a blank)
         grant_type=authorization_code&client_id&client_secret&code&code_verifier&redirect_uri
         grant_type=refresh_token&refresh_token&client_id&client_secret
         -> {"access_token", "refresh_token", "token_type", "expires_in"};
         a wrong client 401 {"error": "invalid_client"}; an unknown, used or
         expired code, a verifier whose S256 is not the challenge, another
         redirect URI, or an unknown or rotated refresh token 400
         {"error": "invalid_grant", "error_description"}. A code works once;
         each refresh retires the refresh token it used.
    GET  /zid/v1.2/me?access_token=T   (or Authorization: Bearer T)
         -> {"code": 0, "result": {"user_id", "emails", "avatars"}}; an unknown
         token 401 {"code": 401}

Device API, at the origin (Authorization: Bearer <an account's access token>)::

    GET /v1.2/device?limit=200              the account's owned devices
    GET /v1.2/device/<id>                   one owned device ({"code": 404} if not)
    GET /v1.2/device/sharedtome?offset=0&limit=200
    GET /v1.2/device?organization_id=all
         -> {"code": 0, "result": [entries]} (a list given in the scenario as
         an object is answered as that object)

The scenario's "cloud" object::

    "cloud": {"account": {"client_id": "...", "client_secret": "...",
                          "signin_user": "u1",
                          "users": [{"user_id": "u1", "emails": [{"email", "is_primary"}],
                                     "avatars": {"small", "cn": {"small"}},
                                     "owned": [entries], "shared": [...], "organization": [...]}]},
              ...}

(or the defaults below). Control API ``/cloud-account``: GET the state
(codes issued, tokens issued per user, how many requests each endpoint
answered), DELETE forgets codes and tokens, POST switches
{"signin_user", "code_in": "query"|"fragment", "auth_error": "access_denied"
or null, "token_style": "plain"|"special" (tokens holding "+", "/" and "="),
"issue": user id (-> a fresh token pair for that user, no browser),
"revoke": user id (its refresh tokens stop working), "lists": {user id:
{"owned"|"shared"|"organization": entries, or one entry object}} (replace
the scenario's lists), "network": {device id: [resource types]} (added to
the network check's devices)}; DELETE also drops "lists" and "network". Request faults of the
control API's /faults (``path`` "/zid/oauth/token" etc.: "slow" for a
stalled answer, "status" with a ``body`` for HTTP errors and non-JSON
replies, "close") apply to every endpoint here.

The connection-method check:

    GET /v1.2/device/<device id>/network
    Authorization: Bearer <access token>

The scenario's top-level "cloud" object drives the answers::

    "cloud": {"access_token": "T",
              "devices": {"dev1": ["ddns", "tethra_p2p"], "dev2": []},
              "code": 0,                       # optional non-zero error code
              "pad_bytes": 0}                  # optional filler text in each answer

A wrong or missing token gets 401 with {"code": 401}; an unknown device
{"code": 404}.

The mail sign-in broker, ``GET /oauth2/connect?app_id&provider&scope&cb``:
with every value present, provider "gmail" and ``cb`` an http(s) address
of the recording server's callback page (``.../oauth_cb.html``), it
redirects (302) to ``cb``; otherwise 400. The server's "oauth_broker"
switch (config_rest_ruleinfo.py) "stall" answers a page that never calls
back instead. The callback page's cookies are config_rest_ruleinfo.py's. Served on every server's listeners (the HTTPS one presents the
simulator's certificate, which a client pins).
"""

from __future__ import annotations

import base64
import hashlib
import itertools
import re
import secrets
import threading
import time

from .agent_rest import PASS, fault_response
from .http import Response, percent_decode

PREFIX = "/v1.2/device/"
ACCOUNT_PREFIX = "/zid/"

DEFAULT_CLIENT_ID = "7d2f4b9a0c1e3f5a6b8d0e2f"
DEFAULT_CLIENT_SECRET = "SimAccountClientSecret0123456789abcdefABCDEFGHIJ"
DEFAULT_USERS = [{
    "user_id": "zid-user-1",
    "emails": [{"email": "operator@example.com", "is_primary": True}],
    "avatars": {"small": "https://avatars.example.com/u1/small.png",
                "cn": {"small": "https://avatars.example.cn/u1/small.png"}},
    "owned": [], "shared": [], "organization": [],
}]
REDIRECT_RE = re.compile(r"^http://127\.0\.0\.1:(9243|19243)/oauth2/callback$")
CODE_LIFETIME_S = 600

_lock = threading.Lock()
_ids = itertools.count(1)


def _fresh_state():
    return {"codes": {}, "access": {}, "refresh": {}, "issued": {}, "counts": {}, "lists": {}, "network": {},
            "switches": {"signin_user": None, "code_in": "query", "auth_error": None, "token_style": "plain"},
            "browser_user": None}


_state = _fresh_state()


def _account(ctx) -> dict:
    return ctx.scenario.raw.get("cloud", {}).get("account", {}) if hasattr(ctx.scenario, "raw") else {}


def _client(ctx):
    a = _account(ctx)
    return a.get("client_id", DEFAULT_CLIENT_ID), a.get("client_secret", DEFAULT_CLIENT_SECRET)


def _users(ctx) -> list:
    return _account(ctx).get("users", DEFAULT_USERS)


def _user(ctx, user_id):
    for u in _users(ctx):
        if u.get("user_id") == user_id:
            return u
    return None


def _count(name):
    _state["counts"][name] = _state["counts"].get(name, 0) + 1


def _token(kind: str) -> str:
    n = next(_ids)
    if _state["switches"]["token_style"] == "special":
        # Standard Base64 with its "+", "/" and "=": a client that does not
        # encode form values loses them ("+" reads as a blank).
        raw = base64.b64encode(b"\xfb\xef" + secrets.token_bytes(7) + str(n).encode()).decode()
        return f"{kind}+{n}/{raw}="
    return f"{kind}-{n}-{secrets.token_hex(8)}"


def _issue(user_id: str) -> dict:
    access, refresh = _token("at"), _token("rt")
    _state["access"][access] = user_id
    _state["refresh"][refresh] = user_id
    _state["issued"].setdefault(user_id, []).append({"access_token": access, "refresh_token": refresh})
    return {"access_token": access, "refresh_token": refresh, "token_type": "bearer", "expires_in": 3600}


def _bearer_user(request):
    auth = request.headers.get("Authorization") or ""
    token = auth[7:] if auth.startswith("Bearer ") else ""
    with _lock:
        return _state["access"].get(token)


async def _faulted(ctx, request):
    """A fired request fault's answer, None to drop the connection, or PASS."""
    return await fault_response(ctx.faults.take_request(request))


def _s256(verifier: str) -> str:
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")


def _oauth_error(error: str, description: str, status: int = 400) -> Response:
    return Response.json({"error": error, "error_description": description}, status)


async def signin(ctx, request, reader, writer) -> Response:
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    state = request.query.get("state", "")
    with _lock:
        _count("signin")
        user = _state["switches"]["signin_user"] or _account(ctx).get("signin_user") or _users(ctx)[0]["user_id"]
        _state["browser_user"] = user
    if not state.startswith("/oauth/auth?"):
        return Response(400, "no authorise request in state\n")
    base = request.path[:-len("signin")]
    return Response(302, "", "text/html", headers=[("Location", base + state.lstrip("/"))])


async def authorize(ctx, request, reader, writer) -> Response:
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    q = request.query
    cid, _ = _client(ctx)
    redirect = q.get("redirect_uri", "")
    with _lock:
        _count("auth")
        switches = dict(_state["switches"])
        user = _state["browser_user"]
    if q.get("client_id") != cid or not REDIRECT_RE.match(redirect):
        return Response(400, "unknown client or redirect URI\n")
    sep = "#" if switches["code_in"] == "fragment" else "?"

    def error_redirect(error, description):
        from urllib.parse import quote
        return Response(302, "", "text/html", headers=[
            ("Location", f"{redirect}{sep}error={error}&error_description={quote(description)}")])

    if switches["auth_error"]:
        return error_redirect(switches["auth_error"], "The user denied the request")
    challenge = q.get("code_challenge", "")
    if (q.get("response_type") != "code" or q.get("code_challenge_method") != "S256"
            or not re.fullmatch(r"[A-Za-z0-9_-]{43,128}", challenge)):
        return error_redirect("invalid_request", "response_type, code_challenge or its method is wrong")
    if user is None:
        return error_redirect("login_required", "not signed in")
    code = secrets.token_urlsafe(24)
    with _lock:
        _state["codes"][code] = {"user_id": user, "challenge": challenge, "redirect_uri": redirect,
                                 "client_id": cid, "used": False, "issued_at": time.time()}
    return Response(302, "", "text/html", headers=[("Location", f"{redirect}{sep}code={code}")])


async def token(ctx, request, reader, writer) -> Response:
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    f = request.form()
    cid, secret = _client(ctx)
    with _lock:
        _count("token")
        if f.get("client_id") != cid or not secrets.compare_digest(f.get("client_secret", ""), secret):
            return _oauth_error("invalid_client", "unknown client or wrong secret", 401)
        grant = f.get("grant_type")
        if grant == "authorization_code":
            entry = _state["codes"].get(f.get("code", ""))
            if entry is None or entry["used"] or time.time() - entry["issued_at"] > CODE_LIFETIME_S:
                return _oauth_error("invalid_grant", "unknown, used or expired code")
            # Spent on the first try, right or wrong: a code works once.
            entry["used"] = True
            if f.get("redirect_uri") != entry["redirect_uri"]:
                return _oauth_error("invalid_grant", "redirect_uri differs from the authorise request")
            if _s256(f.get("code_verifier", "")) != entry["challenge"]:
                return _oauth_error("invalid_grant", "code_verifier does not match the challenge")
            return Response.json(_issue(entry["user_id"]))
        if grant == "refresh_token":
            user = _state["refresh"].pop(f.get("refresh_token", ""), None)
            if user is None:
                return _oauth_error("invalid_grant", "The refresh token is invalid or expired")
            return Response.json(_issue(user))
        return _oauth_error("unsupported_grant_type", "grant_type must be authorization_code or refresh_token")


async def me(ctx, request, reader, writer) -> Response:
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    t = request.query.get("access_token", "")
    with _lock:
        _count("me")
        user_id = _state["access"].get(t)
    if user_id is None:
        user_id = _bearer_user(request)
    user = _user(ctx, user_id) if user_id else None
    if user is None:
        return Response.json({"code": 401, "message": "invalid access token"}, 401)
    return Response.json({"code": 0, "result": {"user_id": user["user_id"], "emails": user.get("emails", []),
                                                "avatars": user.get("avatars", {})}})


def _list_of(user: dict, key: str):
    """A user's device list: the control API's replacement, else the scenario's."""
    with _lock:
        lists = _state["lists"].get(user.get("user_id"), {})
        if key in lists:
            return lists[key]
    return user.get(key, [])


def _device_list(ctx, request, key: str, count_name: str) -> Response:
    user_id = _bearer_user(request)
    with _lock:
        _count(count_name)
    user = _user(ctx, user_id) if user_id else None
    if user is None:
        return Response.json({"code": 401, "message": "invalid access token"}, 401)
    return Response.json({"code": 0, "result": _list_of(user, key)})


async def device_lists(ctx, request, reader, writer) -> Response:
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    if request.query.get("organization_id") == "all":
        return _device_list(ctx, request, "organization", "organization")
    return _device_list(ctx, request, "owned", "owned")


async def device(ctx, request, reader, writer) -> Response:
    """The "/v1.2/device/..." paths: one owned device, the shared-to-me list,
    or a device's network resources."""
    path = request.path
    if path.endswith("/network"):
        return await device_network(ctx, request, reader, writer)
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    if path == PREFIX + "sharedtome":
        return _device_list(ctx, request, "shared", "shared")
    device_id = percent_decode(path[len(PREFIX):])
    user_id = _bearer_user(request)
    with _lock:
        _count("device")
    user = _user(ctx, user_id) if user_id else None
    if user is None:
        return Response.json({"code": 401, "message": "invalid access token"}, 401)
    owned = _list_of(user, "owned")
    for entry in owned if isinstance(owned, list) else [owned]:
        if isinstance(entry, dict) and entry.get("device_id", entry.get("device_name")) == device_id:
            return Response.json({"code": 0, "result": entry})
    return Response.json({"code": 404, "message": "no such device"})


def control_state(ctx, method) -> dict:
    global _state
    with _lock:
        if method == "DELETE":
            switches = _state["switches"]
            _state = _fresh_state()
            _state["switches"] = switches
            return {"cleared": True}
        return {"codes": len(_state["codes"]), "issued": _state["issued"], "counts": dict(_state["counts"]),
                "switches": dict(_state["switches"])}


def control_switch(ctx, body: dict) -> dict:
    out = {}
    with _lock:
        for key in ("signin_user", "code_in", "auth_error", "token_style"):
            if key in body:
                _state["switches"][key] = body[key]
        if body.get("revoke"):
            for t in [t for t, u in _state["refresh"].items() if u == body["revoke"]]:
                del _state["refresh"][t]
        for user_id, lists in (body.get("lists") or {}).items():
            _state["lists"].setdefault(user_id, {}).update(lists)
        _state["network"].update(body.get("network") or {})
        if body.get("issue"):
            out = _issue(str(body["issue"]))
        out["switches"] = dict(_state["switches"])
    return out


async def device_network(ctx, request, reader, writer) -> Response:
    fault = await _faulted(ctx, request)
    if fault is not PASS:
        return fault
    cloud = ctx.scenario.raw.get("cloud", {})
    path = request.path
    if not path.startswith(PREFIX) or not path.endswith("/network"):
        return Response.json({"code": 404}, 404)
    device = percent_decode(path[len(PREFIX):-len("/network")])
    auth = request.headers.get("Authorization", "")
    fixed = cloud.get("access_token")
    if not (fixed and auth == "Bearer " + str(fixed)) and _bearer_user(request) is None:
        return Response.json({"code": 401}, 401)
    code = int(cloud.get("code", 0))
    if code:
        return Response.json({"code": code})
    devices = dict(cloud.get("devices", {}))
    with _lock:
        devices.update(_state["network"])
    if device not in devices:
        return Response.json({"code": 404})
    resources = [{"type": t, "id": f"{device}-{t}"} for t in devices[device]]
    body = {"code": 0, "result": {"device_id": device, "resources": resources}}
    pad = int(cloud.get("pad_bytes", 0))
    if pad > 0:
        body["pad"] = "x" * pad
    return Response.json(body)


def _broker(server):
    async def connect(ctx, request, reader, writer) -> Response:
        from . import config_rest
        q = request.query
        cb = q.get("cb", "")
        base = cb.split("?", 1)[0]
        if (not q.get("app_id") or q.get("provider") != "gmail" or not q.get("scope")
                or not (base.startswith("http://") or base.startswith("https://"))
                or not base.endswith("/oauth_cb.html")):
            return Response(400, "bad sign-in request\n")
        with config_rest._lock:
            mode = config_rest.state_of(server)["ruleinfo"].get("oauth_broker", "redirect")
        if mode == "stall":
            return Response(200, "<html><body>Waiting for the provider...</body></html>", "text/html")
        return Response(302, "", "text/html", headers=[("Location", cb)])
    return connect


def register(router, ctx, server) -> None:
    router.add_prefix(PREFIX, device, ("GET",))
    router.add("/v1.2/device", device_lists, ("GET",))
    router.add(ACCOUNT_PREFIX + "signin", signin, ("GET",))
    router.add(ACCOUNT_PREFIX + "oauth/auth", authorize, ("GET",))
    router.add(ACCOUNT_PREFIX + "oauth/token", token, ("POST",))
    router.add(ACCOUNT_PREFIX + "v1.2/me", me, ("GET",))
    router.add("/oauth2/connect", _broker(server), ("GET",))
