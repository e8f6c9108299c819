"""The configuration REST group of a recording server: the ``/cfg/...``,
``/mid/...`` and configuration ``.cgi`` paths the client's server
configuration pages read and write, as one recorded group per server (see
``recordedcgi.py``).

Each handler module of the group (listed in ``HANDLERS``) offers:

* ``NAME``: the key of its state inside the server's state;
* ``ROUTES``: [(path below the server's prefix, methods)];
* ``fresh(server) -> dict``: its start state;
* ``answer(request, state, server_state) -> Response | None``: the answer to
  a request on one of its routes (``state`` its own part, ``server_state``
  the whole; None passes to the next module of the same path);
* optionally ``change(state, body)``: a control POST's body applied to it.

What the group does for every module:

* each request is recorded in the server's ``"requests"`` as method, path,
  raw query, ``authorization`` (the header as sent, "" without),
  ``content_type`` and ``body`` (the text as sent);
* a request without a live session is refused with HTTP 401 and
  {"err_code": -1, "err_str": "session is not valid"};
* a reply queued by control (``"replies"``) answers the next request of its
  path (and method, when given) after it is recorded, once, in place of the
  module; a reply's ``body`` is sent as JSON unless it is a string
  (sent as it is), with its ``status`` (default 200);
* ``/cfg/FrameProbe`` (any of GET, POST, PUT, DELETE) answers
  {"err_code": 0, "err_str": ""}: a path without a meaning of its own, for
  checks of the request form alone.

Bad input is refused as a server does: HTTP 200 with {"err_code": N,
"err_str": ...} (``success`` false for the ``.cgi`` acts).

Control ``/config-rest``: GET every server's state (its modules' parts and
the request log); POST {"server"?, "replies"?: [{"path", "method"?,
"status"?, "body"?, "content_type"?}], "<module NAME>"?: {...}} queues
replies and hands each module its part; DELETE restores the start state.
"""

from __future__ import annotations

import json
import threading
from typing import Any, Dict, List

from .http import Response

# The handler modules of the group, one line each.
HANDLERS: List[Any] = []

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}

FRAME_PROBE = "/cfg/FrameProbe"


def _modules() -> List[Any]:
    return list(HANDLERS)


def _fresh(server) -> Dict[str, Any]:
    state: Dict[str, Any] = {"requests": [], "replies": []}
    for m in _modules():
        state[m.NAME] = m.fresh(server)
    return state


def _of(server) -> Dict[str, Any]:
    state = _state.get(server.name)
    if state is None:
        state = _state[server.name] = _fresh(server)
    return state


def state_of(server) -> Dict[str, Any]:
    """The server's state (for handler modules that read another's part);
    call with the group's lock held, as handlers are."""
    return _of(server)


def _queued(request, state):
    path = request.path[len(request.server.prefix):]
    for i, r in enumerate(state["replies"]):
        if r.get("path") == path and r.get("method", request.method).upper() == request.method:
            del state["replies"][i]
            body = r.get("body", {})
            if isinstance(body, str):
                return Response(int(r.get("status", 200)), body, r.get("content_type", "application/json"))
            return Response.json(body, int(r.get("status", 200)))
    return None


def _answer(request, state) -> Response:
    queued = _queued(request, state)
    if queued is not None:
        return queued
    path = request.path[len(request.server.prefix):]
    if path == FRAME_PROBE:
        return Response.json({"err_code": 0, "err_str": ""})
    for m in _modules():
        if any(path == p and request.method in methods for p, methods in m.ROUTES):
            r = m.answer(request, state[m.NAME], state)
            if r is not None:
                return r
    return Response(405, "method not allowed\n")


def _routes():
    by_path: Dict[str, set] = {FRAME_PROBE: {"GET", "POST", "PUT", "DELETE"}}
    for m in _modules():
        for p, methods in m.ROUTES:
            by_path.setdefault(p, set()).update(methods)
    return [(p, tuple(sorted(ms))) for p, ms in by_path.items()]


def register(router, ctx, server) -> None:
    from . import recordedcgi
    from .agent_rest import query_form_accepted
    recordedcgi.register(
        router, ctx, server, lock=_lock, state_of=_of, routes=_routes(),
        record=lambda request: {"authorization": request.headers.get("Authorization") or "",
                                "content_type": request.headers.get("Content-Type") or "",
                                "body": request.text()},
        accepted=lambda request: query_form_accepted(request) or recordedcgi.document_form(request),
        refusal=({"err_code": -1, "err_str": "session is not valid"}, 401), answer=_answer)
    _register_origin(router, ctx, server)


class _Origin:
    prefix = ""


def _register_origin(router, ctx, server) -> None:
    """The paths a module serves at the server's origin (``ORIGIN_ROUTES``,
    answered by its ``origin_answer(request, server_state)``), recorded and
    refused as the group's own."""
    from . import recordedcgi
    from .agent_rest import query_form_accepted
    for m in _modules():
        if not getattr(m, "ORIGIN_ROUTES", None):
            continue
        def answer(request, state, m=m):
            for i, r in enumerate(state["replies"]):
                if r.get("path") == request.path and r.get("method", request.method).upper() == request.method:
                    del state["replies"][i]
                    body = r.get("body", {})
                    if isinstance(body, str):
                        return Response(int(r.get("status", 200)), body, r.get("content_type", "application/json"))
                    return Response.json(body, int(r.get("status", 200)))
            return m.origin_answer(request, state) or Response(405, "method not allowed\n")
        recordedcgi.register(
            router, ctx, _Origin, lock=_lock, state_of=_of, routes=m.ORIGIN_ROUTES,
            record=lambda request: {"authorization": request.headers.get("Authorization") or "",
                                    "content_type": request.headers.get("Content-Type") or "",
                                    "body": request.text()},
            accepted=lambda request: True,
            refusal=({"err_code": -1, "err_str": "session is not valid"}, 401), answer=answer)


def _change(state, body: dict) -> None:
    for r in body.get("replies") or []:
        state["replies"].append(dict(r))
    for m in _modules():
        if m.NAME in body and hasattr(m, "change"):
            m.change(state[m.NAME], body[m.NAME])


def control(ctx, method: str, body: dict) -> dict:
    from . import recordedcgi
    return recordedcgi.control(ctx, method, body, lock=_lock, states=_state, fresh=_fresh, state_of=_of,
                               change=_change)


def decoded_body(record: Dict[str, Any]):
    """A recorded body as JSON, None when it is not."""
    try:
        return json.loads(record.get("body") or "")
    except ValueError:
        return None


# Schedules, SMS providers and tests, custom action URLs (config_rest_targets.py).
from . import config_rest_targets  # noqa: E402
HANDLERS.append(config_rest_targets)
# Rule target information: event URL, origin facts, users, devices (config_rest_ruleinfo.py).
from . import config_rest_ruleinfo  # noqa: E402
HANDLERS.append(config_rest_ruleinfo)
