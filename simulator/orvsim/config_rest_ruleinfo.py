"""Facts about a recording server that rule targets need, a handler module of
the configuration group (config_rest.py), its state under "ruleinfo":

* ``GET <prefix>/apis/logical_input.cgi?add_name=``: {"success": true, "msg",
  "token" (a fresh one per call), "ddns_hn", "external_ip", "host_ip",
  "forceSSL", "port", "sslPort", "extPort", "extSslPort", "ipv6Enable",
  "local_ip_list"}; the scenario entry's ``"event_url"`` object, then
  control's, replace fields; the tokens handed out are kept;
* ``GET /mid/cloud_url`` and ``GET /mid/platform`` at the server's origin
  (outside its prefix): {"success": true, "cloud_url"} and {"platform"}
  (scenario keys ``"cloud_url"``, ``"platform"``; default "XK-NAS");
* ``GET <prefix>/cfg/AllUsers?type=0&asc=1&sort_key=name``: {"err_code": 0,
  "userList": {"userInfo": [{"name", "type"}]}}, the server's users sorted
  by name, type 1 for a user whose scenario entry has ``"domain": true``;
* ``GET <prefix>/apis/push_notification.cgi?act=get_device_list``:
  {"success": true, "list": [devices]} (scenario key ``"paired_devices"``).

* ``GET /cgi-bin/apps/personalSettings/oauth/oauth_cb.html?app_id&sid`` at
  the origin: the callback page of the mail sign-in (cloud.py's broker sends
  the browser here). For a live ``sid`` it sets cookies a page script can
  read, by the "oauth" mode: "both" (default; ``oauth_token`` and
  ``oauth_email``), "mail_names" (``mail_oauth_token`` and
  ``mail_oauth_email``), "address_only" (``oauth_email``), "none"; a dead
  session gets the refusal and no cookie. "oauth_broker": "redirect"
  (default) or "stall" (the broker answers a page that never calls back).

Control POST {"ruleinfo": {"event_url"?, "cloud_url"?, "platform"?,
"devices"?, "oauth"?, "oauth_broker"?}} changes them.
"""

from __future__ import annotations

import secrets
from typing import Any, Dict

from .http import Response

NAME = "ruleinfo"

ROUTES = [
    ("/apis/logical_input.cgi", ("GET",)),
    ("/cfg/AllUsers", ("GET",)),
    ("/apis/push_notification.cgi", ("GET",)),
]
# Served at the origin, outside the server's prefix.
CALLBACK_PAGE = "/cgi-bin/apps/personalSettings/oauth/oauth_cb.html"
ORIGIN_ROUTES = [
    ("/mid/cloud_url", ("GET",)),
    ("/mid/platform", ("GET",)),
    (CALLBACK_PAGE, ("GET",)),
]
OAUTH_TOKEN = "ya29.sim-token"
OAUTH_EMAIL = "operator@gmail.example"


def fresh(server) -> Dict[str, Any]:
    raw = server.raw
    event_url = {"ddns_hn": f"{server.name}.ddns.invalid", "external_ip": "203.0.113.7", "host_ip": "127.0.0.1",
                 "forceSSL": int(server.force_ssl), "port": 80, "sslPort": 443, "extPort": 8080,
                 "extSslPort": 8443, "ipv6Enable": 0, "local_ip_list": ["127.0.0.1", "192.168.0.10"]}
    event_url.update(raw.get("event_url") or {})
    return {"event_url": event_url, "cloud_url": str(raw.get("cloud_url", "https://cloud.invalid/connector")),
            "platform": str(raw.get("platform", "XK-NAS")), "devices": list(raw.get("paired_devices") or []),
            "tokens": [], "oauth": "both", "oauth_broker": "redirect"}


def change(state, body: dict) -> None:
    if "event_url" in body:
        state["event_url"].update(body["event_url"] or {})
    for key in ("cloud_url", "platform", "oauth", "oauth_broker"):
        if key in body:
            state[key] = str(body[key])
    if "devices" in body:
        state["devices"] = list(body["devices"] or [])


def answer(request, state, server_state):
    server = request.server
    path = request.path[len(server.prefix):] if request.path.startswith(server.prefix + "/") else request.path
    q = request.query
    if path == "/apis/logical_input.cgi":
        if "add_name" not in q:
            return Response.json({"success": False, "msg": "add_name is missing"})
        token = secrets.token_hex(16)
        state["tokens"].append(token)
        return Response.json({"success": True, "msg": "", "token": token, **state["event_url"]})
    if path == "/cfg/AllUsers":
        users = sorted(server.users, key=lambda u: u.name, reverse=q.get("asc") == "0")
        return Response.json({"err_code": 0, "err_str": "", "userList": {"userInfo": [
            {"name": u.name, "type": 1 if u.raw.get("domain") else 0} for u in users]}})
    if path == "/apis/push_notification.cgi":
        if q.get("act") != "get_device_list":
            return Response.json({"success": False, "msg": "unknown act"})
        return Response.json({"success": True, "list": state["devices"]})
    if path == CALLBACK_PAGE:
        return _callback_page(q, state)
    if path == "/mid/cloud_url":
        return Response.json({"success": True, "cloud_url": state["cloud_url"]})
    if path == "/mid/platform":
        return Response.json({"platform": state["platform"]})
    return None


def origin_answer(request, server_state):
    return answer(request, server_state[NAME], server_state)


def _callback_page(q, state) -> Response:
    if not q.get("app_id"):
        return Response(400, "app_id is missing\n")
    names = {"both": ("oauth_token", "oauth_email"), "mail_names": ("mail_oauth_token", "mail_oauth_email"),
             "address_only": (None, "oauth_email"), "none": (None, None)}.get(state["oauth"], (None, None))
    headers = []
    if names[0]:
        headers.append(("Set-Cookie", f"{names[0]}={OAUTH_TOKEN}; Path=/"))
    if names[1]:
        headers.append(("Set-Cookie", f"{names[1]}={OAUTH_EMAIL.replace('@', '%40')}; Path=/"))
    return Response(200, "<html><body>Signed in.</body></html>", "text/html", headers=headers)
