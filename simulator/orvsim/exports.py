"""Export tasks the server runs by itself and its licence-plate search.

``<prefix>/recording/v1/func/export?act=get_task`` answers ``{"result":
[task, …]}`` from the scenario server's ``"export_tasks"`` (default: none);
``<prefix>/iva/v1/vehicle/license_plate/zsauth_type/<n>/zsauth_token/<sid>?…``
checks the session token carried in the path and answers ``{"query": the
query text, "data": [plate, …]}`` from ``"license_plates"``. Both need a valid
session. Control ``POST /exports {"server": name, "tasks": […] | "raw": text,
"plates": […], "plate_delay": seconds}`` replaces the answers (``raw`` is sent
as it is, to test unreadable replies); ``GET /exports`` lists the queries
received (path and query, auth type) per server. Request faults (``/faults``)
apply to both paths.
"""

from __future__ import annotations

import asyncio
import threading
from typing import Any, Dict

from .http import Response

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}
_received: Dict[str, list] = {}


def _config(server) -> Dict[str, Any]:
    with _lock:
        return dict(_state.get(server.name, {}))


def _note(server, entry: dict) -> None:
    with _lock:
        _received.setdefault(server.name, []).append(entry)


def register(router, ctx, server) -> None:
    prefix = server.prefix
    plates_path = prefix + "/iva/v1/vehicle/license_plate"

    async def tasks(ctx_, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        if ctx.sessions.validate(request) is None:
            return Response.json({"error_code": -1}, 401)
        _note(request.server, {"kind": "export", "act": request.query.get("act", ""),
                               "order_by": request.query.get("order_by", "")})
        if request.query.get("act") != "get_task":
            return Response.json({"error_code": -2}, 400)
        cfg = _config(request.server)
        if "raw" in cfg:
            return Response(200, str(cfg["raw"]), content_type="application/json")
        return Response.json({"result": cfg.get("tasks", request.server.raw.get("export_tasks", []))})

    async def plates(ctx_, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        parts = request.path[len(plates_path):].split("/")
        # "", "zsauth_type", n, "zsauth_token", token
        if len(parts) != 5 or parts[1] != "zsauth_type" or parts[3] != "zsauth_token":
            return Response.json({"error_code": -2}, 400)
        from .http import percent_decode
        token = percent_decode(parts[4])
        if ctx.sessions.lookup(token, request.server.name) is None:
            return Response.json({"error_code": -1}, 401)
        query = request.target.partition("?")[2]
        _note(request.server, {"kind": "plates", "auth_type": parts[2], "query": query})
        cfg = _config(request.server)
        delay = float(cfg.get("plate_delay", 0))
        if delay > 0:
            await asyncio.sleep(delay)
        return Response.json({"query": query,
                              "data": cfg.get("plates", request.server.raw.get("license_plates", []))})

    router.add(prefix + "/recording/v1/func/export", tasks, ("GET",))
    router.add_prefix(plates_path + "/", plates, ("GET",))


def control(method: str, body: dict) -> dict:
    if method == "POST":
        name = str(body.get("server", ""))
        with _lock:
            cfg = _state.setdefault(name, {})
            for key in ("tasks", "raw", "plates", "plate_delay"):
                if key in body:
                    cfg[key] = body[key]
            if "tasks" in body:
                cfg.pop("raw", None)
        return {"ok": True}
    if method == "DELETE":
        with _lock:
            _state.clear()
            _received.clear()
        return {"ok": True}
    with _lock:
        return {"received": {k: list(v) for k, v in _received.items()}}
