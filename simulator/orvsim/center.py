"""Center-only endpoints: the entry document and the failover history.

The Center signs in through the OAuth token endpoint of rest.py under its own
prefix ("/orvcenter/auth/token"); its notification socket is the one of
notices.py at "/orvcenter/ardun/".
"""

from __future__ import annotations

import asyncio

from .http import Response
from .rest import apply_fault, entry_document


async def orvcenterentry(ctx, request, reader, writer) -> Response:
    fault = ctx.faults.take_request(request)
    if fault is not None:
        r = apply_fault(fault)
        if r is not None:
            return r
    from .serverchecks import with_service_fields
    return Response.json(with_service_fields(ctx, entry_document(ctx, request.server, request.tls), request.server, "center"))


async def failover_history(ctx, request, reader, writer) -> Response:
    fault = ctx.faults.take_request(request)
    if fault is not None:
        if fault["kind"] == "slow":
            await asyncio.sleep(float(fault.get("ms", 5000)) / 1000)
        else:
            r = apply_fault(fault)
            if r is not None:
                return r
    if ctx.sessions.validate(request) is None:
        return Response.json({"success": False, "error": "invalid_token"}, 401)
    history = history_from(request.server.raw.get("failover_history", []), request.query)
    return Response.json({"success": True, "datas": group_by_active(history, request.query.get("autonomy_id", ""))})


def group_by_active(history: list, asked: str) -> list:
    """One ``datas`` element per active server, in first-seen order; entries
    that name no active server form one element without the key. With an
    asked server only its periods (and those naming none)."""
    out: list = []
    by_id: dict = {}
    for h in history:
        active = str(h.get("active_autonomy_id", ""))
        if asked and active and active != asked:
            continue
        if active not in by_id:
            by_id[active] = {"active_autonomy_id": active} if active else {}
            by_id[active]["failover_history"] = []
            out.append(by_id[active])
        by_id[active]["failover_history"].append({k: v for k, v in h.items()
                                                  if k not in ("active_autonomy_id", "open")})
    return out


def history_from(history: list, q) -> list:
    """The spare periods that matter from a position on (times in seconds):
    forward those not ended before it, earliest first; backward those begun
    by then, latest first. Without a position the whole list."""
    try:
        at = int(q.get("start_time", ""))
    except ValueError:
        return list(history)
    if q.get("direction") == "backward":
        return sorted((h for h in history if int(h.get("start_time", 0)) <= at),
                      key=lambda h: -int(h.get("start_time", 0)))
    return sorted((h for h in history if int(h.get("end_time", 0)) >= at), key=lambda h: int(h.get("start_time", 0)))


async def orvcenter_probe(ctx, request, reader, writer) -> Response:
    """The LAN search's "/orvcenter/" probe: 200 on a Center, else 404,
    unless the scenario's ``lan_probes`` says otherwise (rest.lan_probe)."""
    from .rest import lan_probe
    default = Response(200, "<html></html>", "text/html") if request.server.is_center else Response(404, "not found\n")
    return await lan_probe(request, "orvcenter", default)


def register(router, ctx, server) -> None:
    router.add("/orvcenterentry", orvcenterentry, ("GET", "HEAD"))
    router.add("/orvcenter/", orvcenter_probe, ("GET",))
    if server.is_center:
        router.add(server.prefix + "/failover/get_history", failover_history, ("GET",))


# -- the Center's own notices ---------------------------------------------------
#
# A Center scenario names its managed servers under "autonomies":
#   {"server": "rs1", "mode": "orv_pro_centralized", "lid": "...", "id": "...",
#    "health": 0, "sys_health": "good", "credential": "token" | "sid" | "none",
#    "legacy_user": "u", "legacy_password": "p", "ai": [...]}
# Each listed server that the scenario runs gets a session for the signed-in
# Center user, and the entry carries that credential, so a client that takes
# the entry connects to the member as the Center would let it.

AUTONOMY_LIST, FAILOVER, CENTER_USER_DISABLED = 23, 11, 1025

CENTER_CAPABILITIES = [
    {"type": 0, "action": [0]},
    {"type": 2, "action": [0]},
    {"type": 3, "action": [0, 3000]},
    {"type": 5, "action": [5000]},
    {"type": 7, "action": [7000]},
    {"type": 10, "action": [0, 10001]},
    {"type": 11, "action": [0]},
    {"type": 12, "action": [0, 12001, 12002]},
    {"type": 17, "action": [0]},
    {"type": 23, "action": [0, 23000]},
    {"type": 1025, "action": [0]},
]


def encode_credential(user: str, password: str, key: int = 0x5A) -> str:
    """The scrambled user:password text of legacy-server entries: hex groups of
    eight digits, the first the key, then each character XOR the key."""
    out = "%08x" % (key & 0xFF)
    for ch in (user + ":" + password).encode("utf-8"):
        out += "%08x" % (ch ^ (key & 0xFF))
    return out


def member_credential(ctx, center, member_name: str, user: str, kind: str) -> str:
    """One session per (Center, member, user), made on first use and kept, so
    every list the Center sends names the same credential."""
    key = (center.name, member_name, user)
    cache = ctx.__dict__.setdefault("center_member_sessions", {})
    s = cache.get(key)
    if s is None or ctx.sessions.lookup(s, member_name) is None:
        created = ctx.sessions.create(user, member_name, kind, 0)
        cache[key] = created.credential
        s = created.credential
    return s


def autonomy_entry(ctx, center, spec, user: str) -> dict:
    import base64
    name = spec.get("server", "")
    member = ctx.scenario.server(name) if name else None
    ports = ctx.ports.get(name, {})
    mode = spec.get("mode", "orv_pro")
    port = ports.get("https") or ports.get("http") or int(spec.get("port", 0))
    scheme = "https" if ports.get("https") else "http"
    entry = {
        "autonomy_mode": mode,
        "autonomy_address": spec.get("address", f"{scheme}://127.0.0.1:{port}"),
        "autonomy_lid": spec.get("lid", name),
        "autonomy_id": spec.get("id", name),
        "autonomy_lname": spec.get("lname", name),
        "autonomy_health_status": int(spec.get("health", 0)),
        "sys_health": spec.get("sys_health", "good"),
        "machine_name": spec.get("machine_name", name),
        "machine_model": member.model if member else spec.get("machine_model", ""),
        "autonomy_firmware": member.version if member else spec.get("firmware", ""),
        "autonomy_ch_num": str(len(member.cameras) if member else int(spec.get("channels", 0))),
        "autonomy_username": spec.get("username", user),
        "os_type": spec.get("os_type", "linux"),
        "thirdparty_support_list": spec.get("thirdparty_support_list", {}),
    }
    cred = spec.get("credential", "token" if mode.endswith("_centralized") else "sid")
    if member is not None and cred in ("token", "sid"):
        value = member_credential(ctx, center, name, user, "sid")
        entry["autonomy_token" if cred == "token" else "autonomy_sid"] = value
    if "legacy_user" in spec:
        entry["auth_data"] = encode_credential(spec["legacy_user"], spec.get("legacy_password", ""))
    if "password" in spec:
        entry["autonomy_password"] = base64.b64encode(spec["password"].encode()).decode()
    return entry


def autonomy_list(ctx, center, user: str) -> list:
    return [autonomy_entry(ctx, center, spec, user) for spec in center.raw.get("autonomies", [])]


def center_answer(ctx, center, ntype: int, action: int, user: str):
    """The body of a notice only a Center answers, or None."""
    if ntype == AUTONOMY_LIST and action == 0:
        return {"autonomy_list": autonomy_list(ctx, center, user)}
    if ntype == CENTER_USER_DISABLED:
        return {"tokens": list(center.raw.get("disabled_tokens", []))}
    return None


def member_channel_lists(ctx, center, user: str) -> dict:
    """The servers' channel lists a Center may send inside its quick data."""
    from .notices import channel_object, visible_cameras
    out = []
    for spec in center.raw.get("autonomies", []):
        member = ctx.scenario.server(spec.get("server", ""))
        if member is None:
            continue
        out.append({"autonomy_lid": spec.get("lid", member.name),
                    "channel_list": [channel_object(member, c) for c in visible_cameras(member, user)]})
    return {"autonomy_list": out}
