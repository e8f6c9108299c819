"""What the recorded CGI groups share (camera configuration, event rules):
one handler per server that lets a scripted fault answer first, records
every request in the server's state, answers a request without a live
session with the group's refusal, and otherwise asks the group's answer
function under the group's lock.
"""

from __future__ import annotations

import inspect
from typing import Any, Callable, Dict, Iterable, Tuple

from .http import Response


def document_form(request) -> bool:
    """The documents' own query form: the session as both "zsauth_token" and
    "sid" beside a "zsauth_type" the server takes for the token alone."""
    from .agent_rest import accepted_query_forms
    q = request.query
    if "orvcenter_token" in q or "sid" not in q or q.get("sid") != q.get("zsauth_token"):
        return False
    return (("zsauth_token",), q.get("zsauth_type")) in accepted_query_forms(request.server)


def register(router, ctx, server, *, lock, state_of: Callable[[Any], Dict[str, Any]],
             routes: Iterable[Tuple[str, Tuple[str, ...]]], record: Callable[[Any], Dict[str, Any]],
             accepted: Callable[[Any], bool], refusal: Tuple[Dict[str, Any], int],
             answer: Callable[[Any, Dict[str, Any]], Response]) -> None:
    """Adds `routes` (path below the server's prefix, methods) of `server`.
    Each request goes to the state's "requests" list as its method, path
    below the prefix and raw query plus the fields `record` makes of it;
    one that `accepted` refuses or whose session is not live gets
    ``Response.json(*refusal)``. `answer` may return an awaitable of the
    response."""
    async def handler(ctx_, request, reader, writer):
        from .agent_rest import PASS, fault_response
        r = await fault_response(ctx.faults.take_request(request))
        if r is not PASS:
            return r
        with lock:
            state = state_of(request.server)
            state["requests"].append({"method": request.method, "path": request.path[len(server.prefix):],
                                      "query": request.raw_query, **record(request)})
        if not accepted(request) or ctx.sessions.validate(request) is None:
            return Response.json(*refusal)
        with lock:
            r = answer(request, state)
        # An answer that has to wait for something outside (a call the
        # server makes itself) comes as an awaitable, awaited without the lock.
        if inspect.isawaitable(r):
            r = await r
        return r

    for path, methods in routes:
        router.add(server.prefix + path, handler, methods)


def control(ctx, method: str, body: dict, *, lock, states: Dict[str, Dict[str, Any]],
            fresh: Callable[[Any], Dict[str, Any]], state_of: Callable[[Any], Dict[str, Any]],
            change: Callable[[Dict[str, Any], dict], None],
            shown: Callable[[Dict[str, Any]], Any] = lambda state: state) -> dict:
    """The group's control request for the servers `body` names ("server",
    every server when absent): DELETE puts their state back to `fresh`, POST
    hands each state with the body to `change`; answers each server's state
    as `shown` makes it."""
    with lock:
        servers = [s for s in ctx.scenario.servers if body.get("server") in (None, s.name)]
        if method == "DELETE":
            for s in servers:
                states[s.name] = fresh(s)
        elif method == "POST":
            for s in servers:
                change(state_of(s), body)
        return {s.name: shown(state_of(s)) for s in servers}
