"""Storage and disk health CGIs of the simulated servers.

``<prefix>/apis/storage.cgi?act=space_list`` answers the server's storage
reply and ``<prefix>/apis/disk.cgi?act=get_disk_info`` its disk reply; both
need a valid session (``sid``). The replies come from the scenario entry's
``"storage"`` and ``"disks"`` objects (defaults: one healthy space, one
healthy disk) and can be replaced at run time through the control API:
``POST /health {"server": name, "storage": {...}, "disks": {...}}``;
``GET /health`` gives the request counts per server and CGI. Request faults
(``/faults``) apply to both paths.
"""

from __future__ import annotations

import threading
from typing import Any, Dict

from .http import Response

DEFAULT_STORAGE = {"space_list": [{"space_name": "Recording 1", "space_status": 0, "total_space": 1000,
                                   "space_limit": 90, "use_space": 400}],
                   "no_space_cameras": 0}
DEFAULT_DISKS = {"success": True, "disks": [{"slot": "1", "disk_alias": "Disk A", "disk_status": "present",
                                             "disk_status_raw": 0, "health": "OK"}]}

_lock = threading.Lock()
_replies: Dict[str, Dict[str, Any]] = {}
_counts: Dict[str, Dict[str, int]] = {}


def _reply(server, kind: str) -> Any:
    with _lock:
        _counts.setdefault(server.name, {"storage": 0, "disks": 0})[kind] += 1
        if server.name in _replies and kind in _replies[server.name]:
            return _replies[server.name][kind]
    return server.raw.get(kind, DEFAULT_STORAGE if kind == "storage" else DEFAULT_DISKS)


def _handler(kind: str, act: str):
    async def handle(ctx, request, reader, writer) -> Response:
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        if ctx.sessions.validate(request) is None:
            return Response.json({"success": False, "error_code": -1}, 401)
        if request.query.get("act") != act:
            return Response.json({"success": False, "error_code": -2})
        return Response.json(_reply(request.server, kind))
    return handle


def register(router, ctx, server) -> None:
    router.add(server.prefix + "/apis/storage.cgi", _handler("storage", "space_list"), ("GET",))
    router.add(server.prefix + "/apis/disk.cgi", _handler("disks", "get_disk_info"), ("GET",))


def control_set(body: dict) -> dict:
    name = str(body.get("server", ""))
    with _lock:
        entry = _replies.setdefault(name, {})
        for kind in ("storage", "disks"):
            if kind in body:
                entry[kind] = body[kind]
    return {"set": True}


def control_counts() -> dict:
    with _lock:
        return {k: dict(v) for k, v in _counts.items()}
