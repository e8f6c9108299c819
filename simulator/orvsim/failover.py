"""A Center's failover groups: the group status, the take-over periods and
the switch tests use to make a server fail.

A Center scenario entry may carry

    "failover": {"groups": [{"group_id": 1, "group_name": "A", "enabled": true,
                             "pairs": [{"active": "rs3", "spare": "spare1"}]}]}

naming servers of its "autonomies". ``<prefix>/failover/get_status`` answers
the group form (``group_status`` with each group's active and spare lists).

The control API's ``POST /failover {"active": "rs3", "on": true}`` makes the
active server fail: its own ports close (it drops its connections and
refuses new ones), its spare serves its cameras (quick data, channel lists,
live streams, PTZ, timelines, calendars), a take-over period opens in the
Center's history, and the Center pushes the server's list entry with a
changed health (23/23000; ``"health"`` in the body, default 2: the client
forwards a server's status change for the statuses 0, 1 and 2 only) and a
take-over notice (11, failover type 1). ``"on": false``
reverses it: the server's ports open again, the spare keeps only its own
cameras, the period ends, the Center pushes health 0 and failover type 2.
"""

from __future__ import annotations

import json
import time

from .http import HttpError, Response

TAKEOVER, RELEASE = 1, 2
HEALTH_FAILED, HEALTH_GOOD = 2, 0


def _state(ctx) -> dict:
    """active server name -> {"spare", "center", "since"} while taken over."""
    return ctx.__dict__.setdefault("failover_state", {})


def _spec(center, name: str) -> dict:
    return next((a for a in center.raw.get("autonomies", []) if a.get("server") == name), {})


def _address(ctx, name: str):
    ports = ctx.ports.get(name, {})
    return "127.0.0.1", int(ports.get("https") or ports.get("http") or -1)


def groups(center) -> list:
    return list(center.raw.get("failover", {}).get("groups", []))


def group_status(ctx, center) -> dict:
    taken = _state(ctx)
    out = []
    for g in groups(center):
        actives, spares = [], []
        for pair in g.get("pairs", []):
            a, s = pair.get("active", ""), pair.get("spare", "")
            a_ip, a_port = _address(ctx, a)
            s_ip, s_port = _address(ctx, s)
            a_id, s_id = _spec(center, a).get("id", a), _spec(center, s).get("id", s)
            over = taken.get(a, {}).get("spare") == s
            actives.append({"takeover": over, "failover_status": 3 if over else 0, "autonomy_id": a_id,
                            "server_ipaddr": a_ip, "server_port": a_port, "spare_autonomy_id": s_id,
                            "spare_server_ipaddr": s_ip, "spare_server_port": s_port})
            spares.append({"takeover": over, "autonomy_id": s_id, "server_ipaddr": s_ip, "server_port": s_port,
                           "active_autonomy_id": a_id if over else "",
                           "active_server_ipaddr": a_ip if over else "",
                           "active_server_port": a_port if over else -1})
        out.append({"group_id": int(g.get("group_id", len(out) + 1)), "group_enabled": bool(g.get("enabled", True)),
                    "group_name": str(g.get("group_name", "")), "active_server_list": actives,
                    "spare_server_list": spares})
    return {"success": True, "enabled": bool(out), "group_enabled": any(g["group_enabled"] for g in out),
            "status": 0, "ui_status": 0, "group_status": out}


async def get_status(ctx, request, reader, writer) -> Response:
    fault = ctx.faults.take_request(request)
    if fault is not None:
        from .rest import apply_fault
        r = apply_fault(fault)
        if r is not None:
            return r
    if ctx.sessions.validate(request) is None:
        return Response.json({"success": False, "error": "invalid_token"}, 401)
    return Response.json(group_status(ctx, request.server))


def register(router, ctx, server) -> None:
    if server.is_center:
        router.add(server.prefix + "/failover/get_status", get_status, ("GET",))


def _pair(ctx, active: str):
    for center in ctx.scenario.servers:
        if not center.is_center:
            continue
        for g in groups(center):
            for pair in g.get("pairs", []):
                if pair.get("active") == active:
                    return center, pair.get("spare", "")
    return None, ""


async def _push_center(ctx, center, active: str, health: int, ftype: int) -> int:
    """The Center's two notices to every socket signed in to it: the active
    server's list entry (built for that socket's user) and the take-over."""
    from .center import AUTONOMY_LIST, FAILOVER, autonomy_entry
    spare = _pair(ctx, active)[1]
    a_ip, a_port = _address(ctx, active)
    s_ip, s_port = _address(ctx, spare)
    info = {"type": ftype, "active_autonomy_id": _spec(center, active).get("id", active),
            "active_server_ipaddr": a_ip, "active_server_port": a_port,
            "spare_autonomy_id": _spec(center, spare).get("id", spare),
            "spare_server_ipaddr": s_ip, "spare_server_port": s_port}
    sent = 0
    hub = ctx.notices
    for conn in list(hub.connections if hub else []):
        if conn.server is not center or not conn.user:
            continue
        spec = dict(_spec(center, active), health=health)
        entry = dict(autonomy_entry(ctx, center, spec, conn.user), retrieve=2)
        for reason, body in (({"type": AUTONOMY_LIST, "action": 23000, "command_id": ""},
                              {"autonomy_list": [entry]}),
                             ({"type": FAILOVER, "action": 0, "command_id": ""},
                              {"failover_information": info})):
            await hub._send(conn, {"server": dict({"notice_reason": reason}, **body)})
        sent += 1
    return sent


async def switch(ctx, active: str, on: bool, health: int = HEALTH_FAILED) -> dict:
    from .control import set_unreachable
    center, spare_name = _pair(ctx, active)
    if center is None:
        raise HttpError(404, f"{active!r} is in no failover group")
    server, spare = ctx.scenario.server(active), ctx.scenario.server(spare_name)
    if server is None or spare is None:
        raise HttpError(404, "the pair's servers are not in the scenario")
    state = _state(ctx)
    history = center.raw.setdefault("failover_history", [])
    now = int(time.time())
    if on and active not in state:
        state[active] = {"spare": spare_name, "center": center.name, "since": now}
        spare.raw.setdefault("own_cameras", list(spare.cameras))
        spare.cameras = list(spare.raw["own_cameras"]) + list(server.cameras)
        await set_unreachable(ctx, active, True)
        history.append({"takeover": True, "server_status": "system_off",
                        "active_autonomy_id": _spec(center, active).get("id", active),
                        "spare_autonomy_id": _spec(center, spare_name).get("id", spare_name),
                        "spare_server_ipaddr": _address(ctx, spare_name)[0],
                        "spare_server_port": _address(ctx, spare_name)[1],
                        # Open until the release; the end moves with the clock.
                        "start_time": now, "end_time": now + 24 * 3600, "open": True})
        sent = await _push_center(ctx, center, active, health, TAKEOVER)
    elif not on and active in state:
        state.pop(active)
        spare.cameras = list(spare.raw.pop("own_cameras", []))
        await set_unreachable(ctx, active, False)
        for h in history:
            if h.get("open") and h.get("active_autonomy_id") == _spec(center, active).get("id", active):
                h["end_time"] = now
                h.pop("open", None)
        sent = await _push_center(ctx, center, active, HEALTH_GOOD, RELEASE)
    else:
        sent = 0
    return {"active": active, "spare": spare_name, "on": active in state, "history": len(history), "sent": sent}


async def control(ctx, request) -> Response:
    if request.method == "GET":
        return Response.json(_state(ctx))
    try:
        body = json.loads(request.text() or "{}")
    except ValueError:
        raise HttpError(400, "body is not JSON")
    if not isinstance(body, dict) or not isinstance(body.get("active"), str):
        raise HttpError(400, "'active' (a server name) needed")
    return Response.json(await switch(ctx, body["active"], bool(body.get("on", True)),
                                      int(body.get("health", HEALTH_FAILED))))
