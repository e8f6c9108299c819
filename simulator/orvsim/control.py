"""Control API for tests: JSON over HTTP on its own loopback port.

GET    /status                      ports, servers (with their camera counts), CA file
GET    /requests[?path=&since=N]    requests the servers received (exact bytes
                                    of method, target, headers and body)
DELETE /requests                    forget them
GET    /notice-requests             notice requests received on the sockets
DELETE /notice-requests
GET    /faults                      switched faults
POST   /faults {rule}               add one (see context.Faults); -> the rule
DELETE /faults[/<id>]               remove one or all
GET    /stalls                      requests a "silent" fault holds (stalls.py)
POST   /stalls/release              answer every held request
POST   /notices {"server", "type", "action", "command_id", "body"} or
               {"server", "raw": "<text>"}      push to connected sockets
GET    /sockets                     connected notification sockets
POST   /sockets/drop {"server", "graceful"}    close them
GET    /live-streams                per live stream: connections, frames
                                    written, connections cut by "drop_random"
DELETE /live-streams                reset those counters
GET    /playback-log                playback CGI commands received, in order:
                                    [{"server", "cmd", "session", "start"}]
                                    (start: an open's start time in ms)
DELETE /playback-log                forget them
GET    /sessions                    issued sessions
POST   /failover-history {"server", "history": [...]}  a Center's spare
                                    periods (entries as its get_history
                                    reply lists them, times in seconds)
POST   /sessions/expire {"credential"|"user"}  make sessions expire now
POST   /unreachable {"server", "unreachable": true|false}  close a server's
                                    own ports (listeners and open
                                    connections) or open them again on the
                                    same port numbers
GET    /unreachable                 the servers closed that way
GET|POST /tls {"offer_h2": true|false}  HTTPS listeners offer h2 by ALPN
                                    (new connections); each request's
                                    log record names the client's "alpn"
POST   /failover {"active", "on": true|false}  a Center's failover pair
                                    switched (failover.py); GET: the pairs
                                    taken over now
GET    /agent-ops                   PTZ presets and tours, each channel's
                                    motion (starts, stops with direction,
                                    actions, gotos, times), recording channels,
                                    audit entries, watermarks, logistics boxes
                                    (agent_ops.py)
POST   /agent-ops {"log_archive": {"size", "filename", "delay"}}
POST   /agent-ops {"logistics": [box, ...]}  the logistics boxes searched
POST   /agent-ops {"resources": {"server"?, "views": [id], "emaps": [id],
               "metadata": [id]}}  views, e-maps and metadata a server
                                    knows besides its scenario's (edits of
                                    unknown ids are refused)
DELETE /agent-ops                   reset them
GET|POST|DELETE /ai/counting       the people-counting tasks, counter captions
                                    and count reports, silent or failing
                                    reports, the commands received
                                    (peoplecounting.py)
GET|POST|DELETE /ai/deepsearch     deep-search job engines (rate, matches, faults,
                                    other clients' jobs), search-by-image answers;
                                    the commands and forms received (deepsearch.py)
GET|POST|DELETE /ai/faceprofiles    face-profile stores per face service: codes,
                                    faults, stores, the request log (faceprofiles.py)
GET|POST|DELETE /ai/facesearch     face recognition data, photo-search answers,
                                    query delays; the photo uploads (faces.py)
GET|POST|DELETE /camera-config    cameras' connection records, added and
                                    imported cameras, refusals (camconfig.py)
GET|POST|DELETE /cloud-account     the cloud account service: state, switches,
                                    tokens issued without a browser (cloud.py)
GET|POST|DELETE /config-rest       server configuration paths: each handler's
                                    state, queued replies, the request log
                                    (config_rest.py)
GET|POST|DELETE /language-models   the language models a server hands out, their
                                    faults; the requests received (languagemodels.py)
GET|POST|DELETE /event-rules       event capabilities, web-page cameras,
                                    quick rules and their refusals; the
                                    request log (eventrules.py)
POST   /server-fields {"name"?, "fields": {...}}  change a server's description
                                    (e.g. "client_version"); DELETE restores
"""

from __future__ import annotations

import json

from .http import HttpError, Response, Router


def _body(request) -> dict:
    if not request.body.strip(b"\0 \r\n\t"):
        return {}
    obj = request.json()
    if not isinstance(obj, dict):
        raise HttpError(400, "body must be a JSON object")
    return obj


def build_router(ctx) -> Router:
    r = Router()

    async def status(ctx_, request, reader, writer):
        return Response.json({"ports": ctx.ports, "ca": ctx.ca_file,
                              "servers": [{"name": s.name, "type": s.type, "prefix": s.prefix,
                                           "version": s.version, "cameras": len(s.cameras)}
                                          for s in ctx.scenario.servers]})

    async def requests(ctx_, request, reader, writer):
        if request.method == "DELETE":
            ctx.requests.clear()
            return Response.json({"cleared": True})
        path = request.query.get("path")
        prefix = request.query.get("prefix")
        try:
            since = int(request.query.get("since", "0"))
        except ValueError:
            raise HttpError(400, "since must be a number")
        out = [dict(rec, index=i) for i, rec in enumerate(ctx.requests) if i >= since]
        if path:
            out = [x for x in out if x["path"] == path]
        if prefix:
            out = [x for x in out if x["path"].startswith(prefix)]
        return Response.json(out)

    async def playback_log(ctx_, request, reader, writer):
        log = getattr(ctx, "playback_log", None)
        if log is None:
            log = ctx.playback_log = []
        if request.method == "DELETE":
            log.clear()
            return Response.json({"cleared": True})
        return Response.json([{"server": e[0], "cmd": e[1], "session": e[2], "start": e[3] if len(e) > 3 else None}
                              for e in log])

    async def notice_requests(ctx_, request, reader, writer):
        if request.method == "DELETE":
            ctx.notice_requests.clear()
            return Response.json({"cleared": True})
        return Response.json(ctx.notice_requests)

    async def faults(ctx_, request, reader, writer):
        if request.method == "GET":
            return Response.json(ctx.faults.list())
        if request.method == "POST":
            try:
                return Response.json(ctx.faults.add(_body(request)))
            except ValueError as e:
                raise HttpError(400, str(e))
        if request.method == "DELETE":
            tail = request.path[len("/faults"):].strip("/")
            if tail:
                try:
                    rid = int(tail)
                except ValueError:
                    raise HttpError(400, "fault id must be a number")
                n = ctx.faults.clear(rid)
                return Response.json({"removed": n}, 200 if n else 404)
            return Response.json({"removed": ctx.faults.clear()})
        raise HttpError(405)

    async def stalls_(ctx_, request, reader, writer):
        from . import stalls
        if request.path.rstrip("/") == "/stalls/release":
            return Response.json({"released": stalls.release()})
        return Response.json(stalls.status())

    async def notices(ctx_, request, reader, writer):
        b = _body(request)
        server = b.get("server")
        if "raw" in b:
            text = str(b["raw"])
        else:
            if "type" not in b:
                raise HttpError(400, "a notice needs a 'type' (or 'raw')")
            payload = b.get("body", {})
            if not isinstance(payload, dict):
                raise HttpError(400, "'body' must be an object")
            reason = {"type": int(b["type"]), "action": int(b.get("action", 0)),
                      "command_id": str(b.get("command_id", ""))}
            text = json.dumps({"server": dict({"notice_reason": reason}, **payload)})
        n = await ctx.notices.push(server, text)
        return Response.json({"sent": n})

    async def sockets(ctx_, request, reader, writer):
        return Response.json(ctx.notices.summary())

    async def drop(ctx_, request, reader, writer):
        b = _body(request)
        return Response.json({"dropped": ctx.notices.drop(b.get("server"), bool(b.get("graceful", False)))})

    async def live_streams(ctx_, request, reader, writer):
        if request.method == "DELETE":
            ctx.live_stats.clear()
            return Response.json({"cleared": True})
        return Response.json(sorted(ctx.live_stats.values(),
                                    key=lambda s: (s["server"], s["channel"], s["stream"])))

    async def sessions(ctx_, request, reader, writer):
        return Response.json([s.summary() for s in ctx.sessions.all()])

    async def expire(ctx_, request, reader, writer):
        b = _body(request)
        n = ctx.sessions.expire(b.get("credential"), b.get("user"))
        return Response.json({"expired": n})

    r.add("/status", status, ("GET",))
    r.add("/requests", requests, ("GET", "DELETE"))
    r.add("/playback-log", playback_log, ("GET", "DELETE"))
    r.add("/notice-requests", notice_requests, ("GET", "DELETE"))
    r.add("/faults", faults, ("GET", "POST", "DELETE"))
    r.add_prefix("/faults/", faults, ("DELETE",))
    r.add("/stalls", stalls_, ("GET",))
    r.add("/stalls/release", stalls_, ("POST",))
    r.add("/notices", notices, ("POST",))
    r.add("/sockets", sockets, ("GET",))
    r.add("/sockets/drop", drop, ("POST",))
    r.add("/live-streams", live_streams, ("GET", "DELETE"))
    r.add("/sessions", sessions, ("GET",))
    r.add("/sessions/expire", expire, ("POST",))

    async def failover_history(ctx_, request, reader, writer):
        body = _body(request)
        server = ctx.scenario.server(body.get("server", ""))
        if server is None or not isinstance(body.get("history"), list):
            raise HttpError(400, "server and history list needed")
        server.raw["failover_history"] = body["history"]
        return Response.json({"server": server.name, "entries": len(body["history"])})

    r.add("/failover-history", failover_history, ("POST",))

    async def unreachable(ctx_, request, reader, writer):
        if request.method == "GET":
            return Response.json(sorted(getattr(ctx, "unreachable", set())))
        body = _body(request)
        name = str(body.get("server", ""))
        return Response.json({"server": name, "unreachable": await set_unreachable(ctx, name, bool(body.get("unreachable", True)))})

    r.add("/unreachable", unreachable, ("GET", "POST"))

    async def failover_switch(ctx_, request, reader, writer):
        from . import failover
        return await failover.control(ctx, request)

    r.add("/failover", failover_switch, ("GET", "POST"))

    async def tls_state(ctx_, request, reader, writer):
        # h2 offered by ALPN (before http/1.1) on every HTTPS listener, for
        # connections made from now on; off: no ALPN, as at start.
        tls_ctx = getattr(ctx, "ssl_context", None)
        if tls_ctx is None:
            raise HttpError(404, "no TLS listeners")
        if request.method == "POST":
            ctx.offer_h2 = bool(_body(request).get("offer_h2", False))
            tls_ctx.set_alpn_protocols(["h2", "http/1.1"] if ctx.offer_h2 else [])
        return Response.json({"offer_h2": bool(getattr(ctx, "offer_h2", False))})

    r.add("/tls", tls_state, ("GET", "POST"))

    async def helpdesk_state(ctx_, request, reader, writer):
        from . import helpdesk
        return Response.json(helpdesk.control_state(request.method))

    async def helpdesk_faults(ctx_, request, reader, writer):
        from . import helpdesk
        return Response.json(helpdesk.control_faults(request.method, _body(request) if request.method == "POST" else {}))

    async def analytics_state(ctx_, request, reader, writer):
        from . import analytics
        return Response.json(analytics.control_state(request.method))

    async def analytics_faults(ctx_, request, reader, writer):
        from . import analytics
        return Response.json(analytics.control_faults(request.method, _body(request) if request.method == "POST" else {}))

    async def analytics_expire(ctx_, request, reader, writer):
        from . import analytics
        return Response.json(analytics.control_expire())

    async def cloud_account(ctx_, request, reader, writer):
        from . import cloud
        if request.method == "POST":
            return Response.json(cloud.control_switch(ctx, _body(request)))
        return Response.json(cloud.control_state(ctx, request.method))

    r.add("/cloud-account", cloud_account, ("GET", "POST", "DELETE"))
    r.add("/analytics", analytics_state, ("GET", "DELETE"))
    r.add("/analytics/faults", analytics_faults, ("POST", "DELETE"))
    r.add("/analytics/expire", analytics_expire, ("POST",))
    async def nats_state(ctx_, request, reader, writer):
        from . import nats
        return Response.json(nats.control_list(ctx))

    async def nats_rotate(ctx_, request, reader, writer):
        from . import nats
        try:
            return Response.json(nats.control_rotate(ctx, _body(request)))
        except KeyError as e:
            raise HttpError(404, str(e))

    async def nats_publish(ctx_, request, reader, writer):
        from . import nats
        try:
            return Response.json(await nats.control_publish(ctx, _body(request)))
        except KeyError as e:
            raise HttpError(404, str(e))

    async def nats_stream(ctx_, request, reader, writer):
        from . import nats
        try:
            return Response.json(await nats.control_stream(ctx, _body(request)))
        except KeyError as e:
            raise HttpError(404, str(e))

    async def ai_supports(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_ai_supports(ctx, request.method, _body(request)))

    async def health_state(ctx_, request, reader, writer):
        from . import health
        if request.method == "POST":
            return Response.json(health.control_set(_body(request)))
        return Response.json(health.control_counts())

    r.add("/health", health_state, ("GET", "POST"))

    async def exports_state(ctx_, request, reader, writer):
        from . import exports
        return Response.json(exports.control(request.method, _body(request)))

    r.add("/exports", exports_state, ("GET", "POST", "DELETE"))

    async def smartsearch_state(ctx_, request, reader, writer):
        from . import smartsearch
        return Response.json(smartsearch.control(request.method, _body(request)))

    r.add("/smartsearch", smartsearch_state, ("GET", "POST", "DELETE"))

    async def event_log_state(ctx_, request, reader, writer):
        from . import rest
        return Response.json(rest.control_event_log(ctx, request.method, _body(request) or {}))

    r.add("/event-log", event_log_state, ("GET", "POST", "DELETE"))

    async def timelapse_state(ctx_, request, reader, writer):
        from . import timelapse
        return Response.json(timelapse.control(request.method, _body(request)))

    r.add("/timelapse", timelapse_state, ("GET", "POST", "DELETE"))

    async def language_models_state(ctx_, request, reader, writer):
        from . import languagemodels
        return Response.json(languagemodels.control(request.method, _body(request)))

    r.add("/language-models", language_models_state, ("GET", "POST", "DELETE"))

    async def talk_state(ctx_, request, reader, writer):
        from . import talk
        return Response.json(talk.control(request.method, _body(request)))

    r.add("/talk", talk_state, ("GET", "POST", "DELETE"))
    r.add("/nats", nats_state, ("GET",))
    r.add("/nats/rotate", nats_rotate, ("POST",))
    r.add("/nats/publish", nats_publish, ("POST",))
    r.add("/nats/stream", nats_stream, ("POST",))
    r.add("/ai/supports", ai_supports, ("GET", "POST", "DELETE"))

    async def ai_faces(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_ai_faces(ctx, request.method, _body(request)))

    r.add("/ai/faces", ai_faces, ("GET", "POST", "DELETE"))

    async def ai_commands(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_ai_commands(ctx, request.method, _body(request)))

    r.add("/ai/commands", ai_commands, ("GET", "POST", "DELETE"))

    async def ai_face_profiles(ctx_, request, reader, writer):
        from . import faceprofiles
        return Response.json(faceprofiles.control(ctx, request.method, _body(request)))

    r.add("/ai/faceprofiles", ai_face_profiles, ("GET", "POST", "DELETE"))

    async def face_search(ctx_, request, reader, writer):
        from . import faces
        return Response.json(faces.control(ctx, request.method, _body(request)))

    r.add("/ai/facesearch", face_search, ("GET", "POST", "DELETE"))

    async def ai_tasks(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_ai_tasks(ctx, request.method, _body(request)))

    r.add("/ai/tasks", ai_tasks, ("GET", "POST", "DELETE"))

    async def ai_counting(ctx_, request, reader, writer):
        from . import peoplecounting
        return Response.json(peoplecounting.control(request.method, _body(request)))

    r.add("/ai/counting", ai_counting, ("GET", "POST", "DELETE"))

    async def ai_fisheye(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_ai_fisheye(ctx, request.method, _body(request)))

    r.add("/ai/fisheye", ai_fisheye, ("GET", "POST", "DELETE"))

    async def face_events(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_face_events(ctx, request.method, _body(request)))

    r.add("/ai/faceevents", face_events, ("GET", "POST", "DELETE"))

    async def event_rules(ctx_, request, reader, writer):
        from . import eventrules
        return Response.json(eventrules.control(ctx, request.method, _body(request)))

    r.add("/event-rules", event_rules, ("GET", "POST", "DELETE"))

    async def camera_config(ctx_, request, reader, writer):
        from . import camconfig
        return Response.json(camconfig.control(ctx, request.method, _body(request) or {}))

    r.add("/camera-config", camera_config, ("GET", "POST", "DELETE"))

    async def config_rest(ctx_, request, reader, writer):
        from . import config_rest as group
        return Response.json(group.control(ctx, request.method, _body(request) or {}))

    r.add("/config-rest", config_rest, ("GET", "POST", "DELETE"))

    async def ai_preferences(ctx_, request, reader, writer):
        from . import agent_rest
        return Response.json(agent_rest.control_ai_preferences(ctx, request.method, _body(request)))

    r.add("/ai/preferences", ai_preferences, ("GET", "POST"))

    async def ai_deepsearch(ctx_, request, reader, writer):
        from . import deepsearch
        return Response.json(deepsearch.control(request.method, _body(request)))

    r.add("/ai/deepsearch", ai_deepsearch, ("GET", "POST", "DELETE"))

    async def agent_ops_state(ctx_, request, reader, writer):
        from . import agent_ops
        return Response.json(agent_ops.control(ctx, request.method, _body(request)))

    r.add("/agent-ops", agent_ops_state, ("GET", "POST", "DELETE"))

    # Fields of a server's description (system information) changed for a
    # test, such as the client version it asks for; DELETE restores them.
    async def server_fields(ctx_, request, reader, writer):
        saved = ctx.__dict__.setdefault("saved_server_fields", {})
        if request.method == "DELETE":
            for s in ctx.scenario.servers:
                for k, v in saved.pop(s.name, {}).items():
                    if v is None:
                        s.raw.pop(k, None)
                    else:
                        s.raw[k] = v
            return Response.json({"restored": True})
        body = _body(request)
        fields = body.get("fields")
        if not isinstance(fields, dict):
            raise HttpError(400, "fields must be an object")
        changed = []
        for s in ctx.scenario.servers:
            if body.get("name") not in (None, s.name):
                continue
            keep = saved.setdefault(s.name, {})
            for k, v in fields.items():
                keep.setdefault(k, s.raw.get(k))
                s.raw[k] = v
            changed.append(s.name)
        return Response.json({"changed": changed})

    r.add("/server-fields", server_fields, ("POST", "DELETE"))
    r.add("/helpdesk", helpdesk_state, ("GET", "DELETE"))
    r.add("/helpdesk/faults", helpdesk_faults, ("POST", "DELETE"))

    async def legacy_state(ctx_, request, reader, writer):
        from . import legacy
        try:
            return Response.json(legacy.control(ctx, _body(request) if request.method == "POST" else None))
        except ValueError as e:
            raise HttpError(400, str(e))
    r.add("/legacy", legacy_state, ("GET", "POST"))

    async def firmware_state(ctx_, request, reader, writer):
        from . import firmware
        if request.method == "DELETE":
            firmware.reset(ctx)
            return Response.json({"reset": True})
        try:
            return Response.json(firmware.control(ctx, _body(request) if request.method == "POST" else None))
        except ValueError as e:
            raise HttpError(400, str(e))
    r.add("/firmware", firmware_state, ("GET", "POST", "DELETE"))
    from . import modelserver
    modelserver.register_control(r, ctx)
    return r


async def set_unreachable(ctx, name: str, closed_now: bool) -> bool:
    """Closes a server's own listeners (and their open connections) or opens
    them again on the same port numbers; answers whether it is closed."""
    closed = getattr(ctx, "unreachable", set())
    listeners = getattr(ctx, "server_listeners", {}).get(name)
    if not listeners:
        raise HttpError(404, "unknown server")
    if closed_now:
        if name not in closed:
            closed.add(name)
            for listener in listeners:
                await listener.close(hold_port=True)
    elif name in closed:
        for listener in listeners:
            await listener.start(ctx.bind, listener.port)
        closed.discard(name)
    return name in closed


class QuietContext:
    """The control port's own requests are not mixed into the servers' log."""

    def __init__(self, ctx):
        self.ctx = ctx

    def record_request(self, request) -> None:
        pass

    def __getattr__(self, name):
        return getattr(self.ctx, name)
