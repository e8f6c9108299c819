"""Start-up of the simulator: scenario, certificates, listeners, READY line.

    python3 simulator/orvsim.py --scenario demo [--bind 127.0.0.1]
        [--http-port 0] [--https-port 0] [--control-port 0] [--no-tls]
        [--state-dir DIR] [--local-daemon [--local-daemon-port 10181]]
        [--unix-socket PATH] [--live-speed F]

Once every socket listens it prints one line to stdout:

    SIMULATOR READY {"http":P,"https":Q,"control":C,"ca":"/path/ca.pem",
                     "servers":{"nvr1":{"http":P,"https":Q}}, ...}

The first server of the scenario takes --http-port/--https-port; further
servers take the ports their scenario entry names (0 = a free port). SIGTERM
or SIGINT stops every listener and ends the process with status 0.
"""

from __future__ import annotations

import argparse
import asyncio
import json
import logging
import os
import signal
import sys
import tempfile
from typing import List

from . import accelerator, agent_rest, agentpage, analytics, auth, camconfig, center, cloud, config_rest, control, eventrules, exports, failover, timelapse, firmware, health, talk, helpdesk, languagemodels, legacy, modelserver, nats, notices, proxy, relayhooks, rest, scenario as scenario_mod, serverchecks, smartsearch, tls, vectortiles, webpages
from .context import Context
from .http import HttpServer, Router

log = logging.getLogger("orvsim")

try:  # the live-stream module is optional for the core to run
    from . import live
    from . import playback
except ImportError:  # pragma: no cover
    live = None


def build_router(ctx, server) -> Router:
    router = Router()
    if server.type in legacy.LEGACY_TYPES:
        # An older surveillance server speaks its CGIs only.
        legacy.register(router, ctx, server)
        return router
    for module in (auth, rest, center, failover, proxy, notices, agent_rest, cloud, helpdesk, agentpage, webpages, analytics, nats, health, exports, timelapse, talk, eventrules, relayhooks, firmware, camconfig, config_rest, serverchecks, smartsearch, languagemodels, vectortiles):
        module.register(router, ctx, server)
    if live is not None:
        live.register(router, ctx, server)
        playback.register(router, ctx, server)
    return router


def parse_args(argv: List[str]) -> argparse.Namespace:
    p = argparse.ArgumentParser(prog="orvsim", description="Recording-server simulator")
    p.add_argument("--scenario", default="demo", help="scenario name (simulator/scenarios/NAME.json) or file")
    p.add_argument("--bind", default="127.0.0.1", help="address of the server listeners")
    p.add_argument("--http-port", type=int, default=0)
    p.add_argument("--https-port", type=int, default=0)
    p.add_argument("--control-port", type=int, default=0)
    p.add_argument("--no-tls", action="store_true", help="no HTTPS listeners")
    p.add_argument("--untrusted-https", action="store_true",
                   help="also an HTTPS listener of the first server with a self-signed certificate outside the CA")
    p.add_argument("--state-dir", default="", help="folder for certificates and media (default: a new temporary folder)")
    p.add_argument("--local-daemon", action="store_true", help="also serve the local stream daemon")
    p.add_argument("--local-daemon-port", type=int, default=10181)
    p.add_argument("--unix-socket", default="", help="Unix socket of the local stream daemon")
    p.add_argument("--live-speed", type=float, default=None,
                   help="pacing of live streams: 1 = real time, 0 = as fast as the socket takes")
    p.add_argument("--transcode", action="store_true", help="also serve a media transcoding service peer")
    # The client reaches the service on fixed ports (10888 control, 10889
    # frames): a test gives the peer a loopback address of its own there.
    p.add_argument("--transcode-bind", default="127.0.0.1", help="address of the transcoding peer")
    p.add_argument("--transcode-control-port", type=int, default=0)
    p.add_argument("--transcode-stream-port", type=int, default=0)
    p.add_argument("--log-level", default="WARNING")
    accelerator.add_arguments(p)
    modelserver.add_arguments(p)
    return p.parse_args(argv)


class App:
    def __init__(self, args):
        self.args = args
        self.listeners: List[HttpServer] = []
        self.daemon = None
        self.transcode = None
        self.stop_event = asyncio.Event()

    async def start(self) -> dict:
        a = self.args
        scen = scenario_mod.load(a.scenario)
        state = a.state_dir or tempfile.mkdtemp(prefix="orvsim-")
        os.makedirs(state, exist_ok=True)
        ctx = Context(scen, state)
        ctx.options = a
        self.ctx = ctx
        ssl_ctx = None
        if not a.no_tls:
            ca, crt, key = tls.make_certificates(state)
            ctx.ca_file = ca
            ssl_ctx = tls.server_context(crt, key)
        # The control API's /tls may offer h2 by ALPN on it.
        ctx.ssl_context = ssl_ctx
        # Before the routers: a server with NATS announces the service.
        nats.start(ctx, scen)
        # A server's own listeners, for the control API's "unreachable".
        ctx.server_listeners = {}
        ctx.unreachable = set()
        ctx.bind = a.bind
        # Every server's router, for the Center's proxy (proxy.py).
        ctx.routers = {}
        for i, server in enumerate(scen.servers):
            router = build_router(ctx, server)
            ctx.routers[server.name] = router
            http_port = a.http_port if i == 0 else server.http_port
            # A server may listen on an address of its own (e.g. "::1").
            bind = str(server.raw.get("bind", a.bind))
            plain = HttpServer(ctx, router, server)
            ports = {"http": await plain.start(bind, http_port)}
            self.listeners.append(plain)
            ctx.server_listeners[server.name] = [plain]
            if ssl_ctx is not None:
                https_port = a.https_port if i == 0 else server.https_port
                secure = HttpServer(ctx, router, server, ssl_ctx)
                ports["https"] = await secure.start(bind, https_port)
                self.listeners.append(secure)
                ctx.server_listeners[server.name].append(secure)
            if server.name in ctx.nats:
                ports["nats"] = ctx.nats[server.name].port
                ports["nats_ws"] = ctx.nats[server.name].ws_port
            ctx.ports[server.name] = ports
            # The address its OpenStreetMap e-maps name for their tiles.
            server.bound_http_port = ports["http"]
        # The control port is for local tests only, whatever --bind says.
        nats.start_clients(ctx)
        ctl = HttpServer(control.QuietContext(ctx), control.build_router(ctx))
        control_port = await ctl.start("127.0.0.1", a.control_port)
        self.listeners.append(ctl)
        first = ctx.ports[scen.servers[0].name]
        if ssl_ctx is not None and a.untrusted_https:
            crt, key = tls.make_untrusted_certificate(state)
            server = scen.servers[0]
            untrusted = HttpServer(ctx, ctx.routers[server.name], server, tls.server_context(crt, key))
            first["https_untrusted"] = await untrusted.start(a.bind, 0)
            self.listeners.append(untrusted)
            ctx.server_listeners[server.name].append(untrusted)
        ready = {"http": first["http"], "https": first.get("https", 0), "control": control_port,
                 "ca": ctx.ca_file, "state": state, "servers": ctx.ports}
        if "https_untrusted" in first:
            ready["https_untrusted"] = first["https_untrusted"]
        if (a.local_daemon or a.unix_socket) and live is not None:
            self.daemon = await live.start_daemon(ctx, a.local_daemon_port if a.local_daemon else None,
                                                  a.unix_socket or "")
            if self.daemon is not None:
                ready["local"] = self.daemon.port
                ready["unix"] = self.daemon.unix_path
        self.listeners += await accelerator.start(ctx, a, ready)
        self.listeners += await modelserver.start(ctx, a, ready, ssl_ctx)
        if a.transcode:
            from . import transcode
            self.transcode = await transcode.start_peer(ctx, a.transcode_bind, a.transcode_control_port,
                                                        a.transcode_stream_port)
            ready["transcode"] = {"control": self.transcode.control_port, "stream": self.transcode.stream_port}
        return ready

    async def close(self) -> None:
        if self.transcode is not None:
            await self.transcode.close()
        if self.daemon is not None:
            await self.daemon.close()
        if getattr(self, "ctx", None) is not None and self.ctx.notices is not None:
            self.ctx.notices.drop(None, graceful=False)
        for l in self.listeners:
            await l.close()
        if getattr(self, "ctx", None) is not None:
            nats.stop(self.ctx)


async def run(argv: List[str]) -> int:
    args = parse_args(argv)
    logging.basicConfig(level=getattr(logging, args.log_level.upper(), logging.WARNING),
                        stream=sys.stderr, format="%(asctime)s %(name)s %(levelname)s %(message)s")
    app = App(args)
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, app.stop_event.set)
    try:
        ready = await app.start()
    except (scenario_mod.ScenarioError, tls.TlsError, OSError, ValueError) as e:
        print(f"orvsim: {e}", file=sys.stderr, flush=True)
        await app.close()
        return 2
    print("SIMULATOR READY " + json.dumps(ready, separators=(",", ":")), flush=True)
    await app.stop_event.wait()
    await app.close()
    return 0


def main(argv=None) -> int:
    return asyncio.run(run(sys.argv[1:] if argv is None else argv))
