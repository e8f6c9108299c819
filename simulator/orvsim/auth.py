"""Storage-system sign-in CGIs: authLogin.cgi, authLogout.cgi, userConfig.cgi.

authLogin.cgi answers a small XML document. On success it carries the
session id as CDATA in <authSid> (the media engine searches the raw reply for
exactly "<authSid><![CDATA["), plus <ztoken> and <username>. Without a
session it carries one of: <need_2sv>1 (a two-step code is needed),
<force_2sv>1 (two-step verification is enforced), <authMessageRet>-7 (the
account is locked), <access_token_ret> (result of an account-token login).
A wrong password carries none of them, which clients read as "invalid
credentials".

The same form text is accepted as a POST body (with or without
Content-Length) or as the query of a GET; GET with only ``sid=`` is the
engine's keep-alive. Two things the server is strict about:

* the password is Base64 text; in a form body a '+' that was not
  percent-encoded reads as a blank (form encoding), and such a password is
  refused as invalid credentials (a raw '+' in a query stays a '+', as the
  media engine sends it);
* for a two-step account the POST form always asks for the second step
  (``need_2sv``, and ``force_2sv`` where enforced): the code, the answer or a
  remembered ``ztoken`` are read from the GET query only, so the client's GET
  fallback decides.
"""

from __future__ import annotations

import base64
import binascii
import secrets
import time
from typing import Dict, Optional

from .http import Response
from .scenario import User

LOGIN_PATH = "/cgi-bin/authLogin.cgi"
LOGOUT_PATH = "/cgi-bin/authLogout.cgi"
USERCONFIG_PATH = "/cgi-bin/userConfig.cgi"


def cdata(text: str) -> str:
    return "<![CDATA[" + str(text).replace("]]>", "]]]]><![CDATA[>") + "]]>"


def xml_reply(fields: Dict[str, str], status: int = 200, **kw) -> Response:
    body = ['<?xml version="1.0" encoding="UTF-8" ?>', "<authReply>"]
    for k, v in fields.items():
        body.append(f"<{k}>{cdata(v)}</{k}>")
    body.append("</authReply>")
    return Response.xml("\n".join(body) + "\n", status, **kw)


def decode_password(pwd: str) -> Optional[str]:
    """Passwords travel as Base64 text. A blank (a '+' the client left
    unencoded in a form body) is not Base64: the password is refused."""
    if pwd is None or " " in pwd:
        return None
    text = pwd
    try:
        return base64.b64decode(text + "=" * (-len(text) % 4), validate=True).decode("utf-8")
    except (binascii.Error, UnicodeDecodeError, ValueError):
        return None


def session_ttl(server) -> float:
    return float(server.raw.get("session_ttl", 3600))


def https_redirect(ctx, request) -> Optional[Response]:
    """A server that only accepts HTTPS answers plain requests with a
    redirect whose body names the https URL."""
    if not request.server.force_ssl or request.tls:
        return None
    https_port = ctx.ports.get(request.server.name, {}).get("https", 443)
    url = f"https://127.0.0.1:{https_port}{request.target}"
    return Response(302, f"<html><body>Moved to <a href=\"{url}\">{url}</a></body></html>\n",
                    "text/html", headers=[("Location", url)])


class Remembered:
    """ztokens handed out by a remembered two-step login, per server and user."""

    def __init__(self):
        self.tokens: Dict[tuple, str] = {}

    def issue(self, server: str, user: str) -> str:
        t = secrets.token_hex(16)
        self.tokens[(server, user)] = t
        return t

    def check(self, server: str, user: str, token: str) -> bool:
        return bool(token) and self.tokens.get((server, user)) == token


def _success(ctx, server, user: User, params, remember: bool) -> Response:
    s = ctx.sessions.create(user.name, server.name, "sid", session_ttl(server))
    z = ctx.remembered.issue(server.name, user.name) if remember else ctx.remembered.tokens.get((server.name, user.name), "")
    s.ztoken = z
    return xml_reply({"authPassed": "1", "authSid": s.credential, "ztoken": z,
                      "username": user.name, "isAdmin": "1" if user.is_admin else "0"})


def invalid_credentials() -> Response:
    return xml_reply({"authPassed": "0", "errorValue": "-1"})


async def auth_login(ctx, request, reader, writer) -> Response:
    server = request.server
    redirect = https_redirect(ctx, request)
    if redirect is not None:
        return redirect
    fault = ctx.faults.take_request(request)
    if fault and fault["kind"] == "refuse_login":
        return invalid_credentials()
    if fault and fault["kind"] == "empty_sid":
        # Passed, but the session id is empty.
        return xml_reply({"authPassed": "1", "authSid": "", "ztoken": "", "username": request.params().get("user", "")})
    if fault:
        from .agent_rest import PASS, fault_response
        r = await fault_response(fault)
        if r is not PASS:
            return r
    p = request.params()

    # Keep-alive of the media engine: only a session id.
    if "sid" in p and "user" not in p and "zid_access_token" not in p:
        s = ctx.sessions.lookup(p["sid"], server.name)
        if s is None:
            return invalid_credentials()
        s.expires = time.time() + session_ttl(server)
        return xml_reply({"authPassed": "1", "authSid": s.credential, "username": s.user})

    # Account-token login.
    if "zid_access_token" in p:
        token = p.get("zid_access_token", "")
        for u in server.users:
            if u.account_token and secrets.compare_digest(u.account_token, token) and \
               (not p.get("zid_user_id") or p.get("zid_user_id") == u.raw.get("account_user_id", p.get("zid_user_id"))):
                return _success(ctx, server, u, p, p.get("remme") == "1")
        # A token the account service no longer honours answers the code a
        # user entry gives it (-3: the account must sign in again).
        for u in server.users:
            refused = u.raw.get("refused_account_tokens", {})
            for t, ret in refused.items():
                if secrets.compare_digest(str(t), token):
                    return xml_reply({"authPassed": "0", "access_token_ret": str(int(ret))})
        return xml_reply({"authPassed": "0", "access_token_ret": "-1"})

    name = p.get("user", "")
    password = decode_password(p.get("pwd"))
    user = server.user(name)
    if user is None or password is None or not secrets.compare_digest(user.password.encode(), password.encode()):
        return invalid_credentials()
    if user.raw.get("locked"):
        return xml_reply({"authPassed": "0", "authMessageRet": "-7"})

    if user.two_step in ("code", "forced"):
        if request.method == "POST":
            p = dict(request.query)   # the second step is read from the GET query only
        code, answer = p.get("security_code"), p.get("security_answer")
        if code is not None or answer is not None:
            ok = (code is not None and user.security_code and secrets.compare_digest(code, user.security_code)) or \
                 (answer is not None and user.security_answer and secrets.compare_digest(answer, user.security_answer))
            if not ok:
                return invalid_credentials()
            return _success(ctx, server, user, p, p.get("remme") == "1")
        if p.get("force_to_check_2sv") == "1" and ctx.remembered.check(server.name, user.name, p.get("ztoken", "")):
            return _success(ctx, server, user, p, False)
        fields = {"authPassed": "0", "need_2sv": "1"}
        if user.two_step == "forced":
            fields["force_2sv"] = "1"
        return xml_reply(fields)

    return _success(ctx, server, user, p, p.get("remme") == "1")


async def auth_logout(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    sid = request.params().get("sid", "")
    ended = ctx.sessions.revoke(sid, request.server.name) if sid else False
    return xml_reply({"authLogout": "1" if ended else "0"})


async def user_config(ctx, request, reader, writer) -> Response:
    """Session probe: an empty body means the session is alive."""
    from .agent_rest import PASS, fault_response
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    s = ctx.sessions.validate(request)
    if s is None:
        return xml_reply({"authPassed": "0", "errorValue": "-1"})
    s.expires = time.time() + session_ttl(request.server)
    return Response(200, b"", "text/plain")


def register(router, ctx, server) -> None:
    if not hasattr(ctx, "remembered"):
        ctx.remembered = Remembered()
    router.add(LOGIN_PATH, auth_login, ("GET", "POST"))
    router.add(LOGOUT_PATH, auth_logout, ("GET", "POST"))
    router.add(USERCONFIG_PATH, user_config, ("GET", "POST"))
