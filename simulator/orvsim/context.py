"""State shared by every module of one simulator run.

`Context` holds the scenario, the session store, the fault switches, the log
of received requests and the notice hub (set by the app). Handlers receive it
as their first argument.

Faults
------
Tests switch faults through the control API; modules ask `ctx.faults`:

* ``ctx.faults.take_request(request)`` -> rule dict or None, for HTTP
  requests. Rule keys: ``kind`` ("status": answer ``status`` with ``body``;
  "refuse_login"; "slow": wait ``delay`` seconds, then answer normally;
  "close": drop the connection without an answer; "silent": no answer
  until the test releases the request or ``hold`` seconds pass (stalls.py); "oversized": answer 200
  with ``size`` bytes; "return_code": a JSON reply whose ``error_code`` is
  ``code`` (negative); "empty_sid": the sign-in succeeds but hands out an
  empty session id (authLogin.cgi) or access token (``/auth/token``);
  "padded": the normal answer, its body filled with trailing spaces up to
  ``size`` bytes (still valid JSON), sent without Content-Length and closed
  at the end when ``unsized`` is true; ``body`` answers that text instead
  of the handler), matched by ``path`` (exact),
  ``path_prefix`` and ``method`` when given.
* ``ctx.faults.take_stream(server=..., channel=..., stream=...)`` -> rule dict or
  None, for live streams. Kinds used by the live module: "stop_sending",
  "close_mid_frame", "unknown_fourcc", "oversized_length", "negative_return"
  (``code``), "slow" (``delay``), "status" (``status``), "drop_random"
  (``min_seconds``, ``max_seconds``, ``seed``: cut after a random time);
  optional ``after_frames``. A stream rule that names no channel or stream
  needs ``"scope": "stream"``.

* ``ctx.faults.take_notice(server, type, action)`` -> rule dict or None, for
  notice requests on the notification socket, matched by ``notice_type`` and
  ``action``. Kinds: "error" (answer Error_Occured with ``code``), "silent"
  (no answer), "slow" (``delay`` seconds), "close" (drop the socket).

Every rule may carry ``count`` (how many times it fires; absent or -1 =
until cleared). A rule that fires returns a copy of itself with ``id`` set.
"""

from __future__ import annotations

import itertools
import threading
import time
from typing import Any, Dict, List, Optional

from .sessions import SessionStore

MAX_LOGGED_REQUESTS = 5000

REQUEST_KEYS = ("path", "path_prefix", "method", "server")
STREAM_KEYS = ("server", "channel", "stream")


class Faults:
    def __init__(self):
        self._lock = threading.Lock()
        self._ids = itertools.count(1)
        self.rules: List[Dict[str, Any]] = []

    def add(self, rule: Dict[str, Any]) -> Dict[str, Any]:
        if "kind" not in rule:
            raise ValueError("a fault needs a 'kind'")
        scope = rule.get("scope") or ("stream" if any(k in rule for k in ("channel", "stream")) else "request")
        if "notice_type" in rule and "scope" not in rule:
            scope = "notice"
        if scope not in ("request", "stream", "notice"):
            raise ValueError("scope must be 'request', 'stream' or 'notice'")
        r = dict(rule, scope=scope, id=next(self._ids))
        r.setdefault("count", -1)
        with self._lock:
            self.rules.append(r)
        return dict(r)

    def clear(self, rule_id: Optional[int] = None) -> int:
        with self._lock:
            before = len(self.rules)
            self.rules = [r for r in self.rules if rule_id is not None and r["id"] != rule_id]
            return before - len(self.rules)

    def list(self) -> List[Dict[str, Any]]:
        with self._lock:
            return [dict(r) for r in self.rules]

    def _take(self, scope: str, match) -> Optional[Dict[str, Any]]:
        with self._lock:
            for r in self.rules:
                if r["scope"] != scope or not match(r):
                    continue
                if r["count"] == 0:
                    continue
                if r["count"] > 0:
                    r["count"] -= 1
                fired = dict(r)
                if r["count"] == 0:
                    self.rules.remove(r)
                return fired
        return None

    def take_request(self, request) -> Optional[Dict[str, Any]]:
        server = getattr(request.server, "name", None)

        def match(r):
            if "path" in r and r["path"] != request.path:
                return False
            if "path_prefix" in r and not request.path.startswith(r["path_prefix"]):
                return False
            if "method" in r and r["method"].upper() != request.method:
                return False
            if "cmd" in r and (getattr(request, "query", None) or {}).get("cmd") != r["cmd"]:
                return False
            # "query": every key given must hold its value in the request's query.
            if "query" in r and any((getattr(request, "query", None) or {}).get(k) != str(v)
                                    for k, v in dict(r["query"]).items()):
                return False
            if "server" in r and r["server"] != server:
                return False
            return True
        fired = self._take("request", match)
        if fired and fired.get("kind") == "padded":
            # Applied by the HTTP server to whatever the handler answers.
            request.padding = fired
        return fired

    def take_stream(self, server: Optional[str] = None, channel: Optional[int] = None,
                    stream: Optional[int] = None) -> Optional[Dict[str, Any]]:
        def match(r):
            if "server" in r and r["server"] != server:
                return False
            if "channel" in r and channel is not None and int(r["channel"]) != int(channel):
                return False
            if "stream" in r and stream is not None and int(r["stream"]) != int(stream):
                return False
            return True
        return self._take("stream", match)


    def take_notice(self, server: Optional[str], notice_type: int, action: int) -> Optional[Dict[str, Any]]:
        def match(r):
            if "server" in r and r["server"] != server:
                return False
            if "notice_type" in r and int(r["notice_type"]) != int(notice_type):
                return False
            if "action" in r and int(r["action"]) != int(action):
                return False
            return True
        return self._take("notice", match)


class Context:
    def __init__(self, scenario, state_dir: str = ""):
        self.scenario = scenario
        self.state_dir = state_dir
        self.sessions = SessionStore(self.check_password)
        for center in getattr(scenario, "servers", []) or []:
            if not getattr(center, "is_center", False):
                continue
            for spec in center.raw.get("autonomies", []):
                if str(spec.get("mode", "")).endswith("_centralized") and spec.get("server"):
                    self.sessions.manage(center.name, spec["server"])
        self.faults = Faults()
        self.requests: List[dict] = []
        self.notices = None          # notices.NoticeHub, set by the app
        self.notice_requests: List[dict] = []
        self.live_stats: Dict[str, dict] = {}   # live.stream_stats
        self.ports: Dict[str, Any] = {}
        self.ca_file = ""
        self.started = time.time()

    def check_password(self, server_name: str, user: str, password: str) -> bool:
        srv = self.scenario.server(server_name)
        return srv is not None and srv.check_password(user, password)

    def record_request(self, request) -> None:
        self.requests.append(request.log_record())
        if len(self.requests) > MAX_LOGGED_REQUESTS:
            del self.requests[: len(self.requests) - MAX_LOGGED_REQUESTS]
