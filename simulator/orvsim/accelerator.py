"""Monitor service of a video-accelerator host: its current GPU load.

The client polls every configured accelerator host with

    GET http://<host>:10886/VIDuzuZezuziv/gpu_info?method=cur_data&name=GAM

and shows ``data.busy_pcnt`` of the JSON reply. The port is fixed by the
client, so this listener binds its own loopback address (``--accelerator-bind
127.0.0.3``) where it cannot collide with the servers on 127.0.0.1; tests that
start it take the CTest resource lock "port10886".

Answer: ``{"data": {"busy_pcnt": N}}`` with N = ``DEFAULT_LOAD``. Another query
than method=cur_data&name=GAM answers 400; another path 404. Every request goes
to the simulator's request log (path "/VIDuzuZezuziv/gpu_info").

Faults are the simulator's request faults (POST /faults on the control port),
matched on the path:

* "status": answer ``status`` with ``body`` (and ``content_type``) after
  ``delay`` seconds (default 0), so a test can make a chosen load arrive late;
* "slow": wait ``delay`` seconds, then answer normally;
* "close": drop the connection without an answer;
* "return_code": a JSON reply ``{"error_code": code}`` without data.
"""

from __future__ import annotations

import asyncio
from typing import List

from .http import HttpServer, Response, Router

PORT = 10886
PATH = "/VIDuzuZezuziv/gpu_info"
DEFAULT_LOAD = 37


def add_arguments(parser) -> None:
    parser.add_argument("--accelerator-bind", default="",
                        help="also serve an accelerator host's load monitor on this loopback address")
    parser.add_argument("--accelerator-port", type=int, default=PORT,
                        help=f"port of the load monitor (default {PORT}, the one the client asks; 0 = a free port)")


async def gpu_info(ctx, request, reader, writer):
    fault = ctx.faults.take_request(request)
    if fault is not None:
        kind = fault["kind"]
        if kind == "close":
            return None
        if kind == "slow":
            await asyncio.sleep(float(fault.get("delay", 1.0)))
        elif kind == "status":
            return Response(int(fault.get("status", 500)), fault.get("body", ""),
                            fault.get("content_type", "application/json"),
                            delay=float(fault.get("delay", 0.0)))
        elif kind == "return_code":
            return Response.json({"error_code": int(fault.get("code", -1))})
    if request.query.get("method") != "cur_data" or request.query.get("name") != "GAM":
        return Response.json({"error": "unknown method or name"}, 400)
    return Response.json({"data": {"busy_pcnt": DEFAULT_LOAD}})


def build_router() -> Router:
    router = Router()
    router.add(PATH, gpu_info, ("GET",))
    return router


async def start(ctx, args, ready: dict) -> List[HttpServer]:
    """Starts the monitor when --accelerator-bind names an address; returns
    its listener (for the app to close with the others) and notes it in the
    READY line as "accelerator": {"host", "port"}."""
    host = getattr(args, "accelerator_bind", "")
    if not host:
        return []
    if not host.startswith("127."):
        # The fixed port must never be opened on a real interface.
        raise ValueError("--accelerator-bind takes a loopback address (127.x.y.z)")
    listener = HttpServer(ctx, build_router())
    port = await listener.start(host, args.accelerator_port)
    ready["accelerator"] = {"host": host, "port": port}
    return [listener]
