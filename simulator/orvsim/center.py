"""Center-only endpoints: the entry document and the failover history.

The Center signs in through the OAuth token endpoint of rest.py under its own
prefix ("/orvcenter/auth/token"); its notification socket is the one of
notices.py at "/orvcenter/ardun/".
"""

from __future__ import annotations

from .http import Response
from .rest import apply_fault, entry_document


async def orvcenterentry(ctx, request, reader, writer) -> Response:
    fault = ctx.faults.take_request(request)
    if fault is not None:
        r = apply_fault(fault)
        if r is not None:
            return r
    return Response.json(entry_document(ctx, request.server, request.tls))


async def failover_history(ctx, request, reader, writer) -> Response:
    if ctx.sessions.validate(request) is None:
        return Response.json({"success": False, "error": "invalid_token"}, 401)
    history = request.server.raw.get("failover_history", [])
    return Response.json({"success": True, "datas": [{"failover_history": history}] if history else []})


def register(router, ctx, server) -> None:
    router.add("/orvcenterentry", orvcenterentry, ("GET", "HEAD"))
    if server.is_center:
        router.add(server.prefix + "/failover/get_history", failover_history, ("GET",))
