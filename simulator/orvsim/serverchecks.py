"""What the add-servers popup of the client asks before it stores a server.

* The entry documents (``/orventry``, ``/orvcenterentry``) name a service
  only with ``os``, ``fw_display_name`` and ``server_name``: a server's
  ``/orventry`` carries ``server_name`` (and its firmware texts) unless it is
  a Center without a recording application; ``/orvcenterentry`` carries it
  on a Center, or on a recording server whose entry says
  ``"offers_center": true`` (then as "ORV Center" with the prefix
  "orvcenter"). A Center whose entry says ``"offers_recording": true`` names
  a recording service in ``/orventry`` too. Both documents carry the
  server's ``https_port``.
* ``POST /daros/oauth/v2/token`` with the JSON body ``{"grant_type":
  "password", "username", "password": Base64}``: ``access_token`` for the
  right password, else ``{"error": "invalid_grant"}`` (401); a body that is
  no JSON object gets 400 ``invalid_request``.

The sign-ins of the other kinds are the existing ``<prefix>/auth/token``
(rest.py) and ``authLogin.cgi`` (auth.py; an account token refused with a
code through the user entry's ``refused_account_tokens``).
"""

from __future__ import annotations

import json
import secrets

from .http import Response


def offers(server, which: str) -> bool:
    """Whether the server names a service at its entry document ``which``
    ("entry" or "center")."""
    if which == "center":
        return server.is_center or bool(server.raw.get("offers_center"))
    return not server.is_center or bool(server.raw.get("offers_recording"))


def with_service_fields(ctx, doc: dict, server, which: str) -> dict:
    doc = dict(doc)
    doc.setdefault("https_port", ctx.ports.get(server.name, {}).get("https", 443))
    if not offers(server, which):
        return doc
    doc["server_name"] = str(server.raw.get("server_name", server.name))
    doc["fw_version"] = server.version
    doc["fw_build_date"] = str(server.raw.get("build_date", "20250101"))
    doc["model"] = server.model
    if which == "center" and not server.is_center:
        doc["fw_display_name"] = "ORV Center"
        doc["fw_web_ui_prefix"] = "orvcenter"
    return doc


async def daros_token_v2(ctx, request, reader, writer) -> Response:
    from .agent_rest import PASS, fault_response
    from .auth import decode_password, session_ttl
    r = await fault_response(ctx.faults.take_request(request))
    if r is not PASS:
        return r
    try:
        body = json.loads(request.body.decode("utf-8") or "null")
    except (UnicodeDecodeError, ValueError):
        body = None
    if not isinstance(body, dict) or body.get("grant_type") != "password":
        return Response.json({"error": "invalid_request"}, 400)
    server = request.server
    user = server.user(str(body.get("username", "")))
    password = decode_password(str(body.get("password", "")))
    if user is None or password is None or not secrets.compare_digest(user.password.encode(), password.encode()):
        return Response.json({"error": "invalid_grant", "error_description": "Invalid credentials given."}, 401)
    ttl = session_ttl(server)
    s = ctx.sessions.create(user.name, server.name, "daros", ttl, with_refresh=True)
    return Response.json({"access_token": s.credential, "refresh_token": s.refresh_token,
                          "token_type": "Bearer", "expires_in": int(ttl)})


def register(router, ctx, server) -> None:
    router.add("/daros/oauth/v2/token", daros_token_v2, ("POST",))
