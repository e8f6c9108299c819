"""The Center's proxy to the servers it lists:

    <center prefix>/autonomies/<lid>/<the server's own path …>

runs the listed server's own router in-process, so REST requests, the
notification WebSocket and ``getstream.cgi`` reach that server as if sent to
its own port (its session checks, faults and answers). ``<lid>`` is the
server's ``lid`` in the Center's ``autonomies`` (percent-encoded), or its
scenario name. A server closed with the control API's ``unreachable`` (or
failed with ``failover``) answers 502 through the proxy. The request is
logged twice: as the Center received it and, with ``"via"`` the Center's
name, as the listed server handles it.
"""

from __future__ import annotations

from .http import Request, Response, percent_decode


def _listed(center, lid: str):
    for spec in center.raw.get("autonomies", []):
        if lid in (spec.get("lid"), spec.get("server")):
            return spec
    return None


def register(router, ctx, server) -> None:
    if not server.is_center:
        return
    base = server.prefix + "/autonomies/"

    async def forward(ctx_, request, reader, writer):
        lid, _, tail = request.path[len(base):].partition("/")
        spec = _listed(request.server, percent_decode(lid))
        name = spec.get("server", "") if spec else ""
        routers = getattr(ctx, "routers", {})
        if not name or name not in routers:
            return Response(404, "server not listed by this Center\n")
        if name in getattr(ctx, "unreachable", set()):
            return Response(502, "server unreachable\n")
        target = "/" + tail + ("?" + request.raw_query if request.raw_query else "")
        inner = Request(request.method, target, request.version, request.headers, request.body, request.peer,
                        request.tls, ctx.scenario.server(name), request.local_port)
        inner.via = request.server.name
        ctx.record_request(inner)
        handler = routers[name].resolve(inner.method, inner.path)
        if handler is None:
            return Response(404, "not found\n")
        return await handler(ctx, inner, reader, writer)

    router.add_prefix(base, forward)
