"""The maker's cloud device API, as far as the client asks it: which network
resources (relay "tethra_p2p", "ddns") a device registered to an account has.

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

from .http import Response, percent_decode
from .rest import apply_fault

PREFIX = "/v1.2/device/"


async def device_network(ctx, request, reader, writer) -> Response:
    fault = ctx.faults.take_request(request)
    if fault is not None:
        r = apply_fault(fault)
        if r is not None:
            return r
    cloud = ctx.scenario.raw.get("cloud", {})
    path = request.path
    if not path.startswith(PREFIX) or not path.endswith("/network"):
        return Response.json({"code": 404}, 404)
    device = percent_decode(path[len(PREFIX):-len("/network")])
    auth = request.headers.get("Authorization", "")
    if not cloud.get("access_token") or auth != "Bearer " + str(cloud.get("access_token")):
        return Response.json({"code": 401}, 401)
    code = int(cloud.get("code", 0))
    if code:
        return Response.json({"code": code})
    devices = cloud.get("devices", {})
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
    router.add_prefix(PREFIX, device_network, ("GET",))
    router.add("/oauth2/connect", _broker(server), ("GET",))
