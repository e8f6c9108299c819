"""Door, light and relay switches that a camera cell's action icons call:

  <any method> /relay/<name>?status=N&hold_ms=M
      answers N (200 by default) with the body "relay <name>: <METHOD>",
      after M milliseconds (0 by default, at most 30000)

The request, its headers and its body are in the request log as usual
(control `GET /requests?path=/relay/<name>`).
"""

from __future__ import annotations

from .http import Response


async def relay(ctx, request, reader, writer) -> Response:
    try:
        status = int(request.query.get("status", "200"))
    except ValueError:
        status = 400
    if status < 100 or status > 599:
        status = 400
    try:
        hold = min(max(int(request.query.get("hold_ms", "0")), 0), 30000)
    except ValueError:
        hold = 0
    name = request.path[len("/relay/"):]
    return Response(status, f"relay {name}: {request.method}", delay=hold / 1000.0)


def register(router, ctx, server) -> None:
    router.add_prefix("/relay/", relay)
