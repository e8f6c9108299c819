"""Runs OrvProAgent in the foreground (-e) with a private home, config and
runtime folder, a fake client program in its install folder, and ports of its
own (ORV_AGENT_PORTS), so the tests run beside an installed agent. Small
asyncio WebSocket helpers for pages (with Origin), tools (without) and client
links; they take the agent's standard port numbers (9102 web, 9143 registry,
9184 link) as names of the running test agent's three ports."""

import asyncio
import glob
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
AGENT = os.environ.get("ORV_AGENT_BIN", "")
PAGE_ORIGIN = "http://127.0.0.1:8080"
STANDARD_PORTS = (9102, 9143, 9184)
# The ports of the agent started last (connect() maps the standard numbers).
CURRENT_PORTS = dict(zip(STANDARD_PORTS, STANDARD_PORTS))


def free_ports(count):
    """Ports the system has just handed out and released (bound together, so distinct)."""
    socks = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


class Agent:
    def __init__(self, install_client=True, min_uptime=60, extra_args=(), env=None, debug=True, ini_extra=""):
        self.root = tempfile.mkdtemp(prefix="orvagent-test-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.runtime = os.path.join(self.root, "run")
        self.install = os.path.join(self.root, "install")
        self.records = os.path.join(self.root, "records")
        for d in (self.home, self.config, self.data, self.runtime, self.install, self.records):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)
        if install_client:
            for name in ("OrvProClient", "AssistPanel"):
                shutil.copy(os.path.join(HERE, "fake_client.py"), os.path.join(self.install, name))
                os.chmod(os.path.join(self.install, name), 0o755)
        os.makedirs(os.path.join(self.config, "ZOLT"))
        with open(os.path.join(self.config, "ZOLT", "OrvProAgent.ini"), "w") as f:
            f.write("[Install]\nPath=%s\n[Relaunch]\nMinUptimeSeconds=%d\n%s" % (self.install, min_uptime, ini_extra))
        self.env = dict(os.environ)
        for k in ("ORVPROCLIENT_LOG_PATH", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(k, None)
        self.env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.config, "XDG_DATA_HOME": self.data,
                         "XDG_RUNTIME_DIR": self.runtime, "FAKE_CLIENT_DIR": self.records,
                         "PYTHONDONTWRITEBYTECODE": "1"})
        self.env.update(env or {})
        # Without -e the agent runs as under the user manager: no debug mode,
        # programs start in the graphical session (DISPLAY set by the test).
        self.args = ["-e", *extra_args] if debug else list(extra_args)
        self.proc = None
        self.service_log = ""
        self._take_ports()

    def _take_ports(self):
        self.web, self.registry, self.link = free_ports(3)
        self.env["ORV_AGENT_PORTS"] = "%d,%d,%d" % (self.web, self.registry, self.link)
        self.env["ORV_CTRL_AGENT_REGISTRY_PORT"] = str(self.registry)

    @property
    def ports(self):
        return (self.web, self.registry, self.link)

    @property
    def cert(self):
        return os.path.join(self.data, "ZOLT", "OrvProAgent", "agent-cert.pem")

    def start(self, attempts=3):
        # A port free_ports() handed out is free again until the agent binds
        # it, and another program of a busy machine may take it meanwhile
        # (the agent then logs "listen failed" for it): the agent starts again
        # on new ports. The web port is left out of that, as a test may
        # block it on purpose.
        for attempt in range(1, attempts + 1):
            CURRENT_PORTS.update(zip(STANDARD_PORTS, self.ports))
            self.stderr = open(os.path.join(self.root, "service.log"), "w")
            self.proc = subprocess.Popen([AGENT, *self.args], env=self.env, stdout=subprocess.PIPE,
                                         stderr=self.stderr, text=True, cwd=self.home)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                if self.proc.poll() is not None:
                    with open(self.stderr.name) as f:
                        raise RuntimeError("agent ended early: " + f.read())
                if all(port_open(p) for p in self.ports) and self._own_ports():
                    return self
                if self._lost_port():
                    break
                time.sleep(0.05)
            else:
                # Not left running for the rest of the run.
                self.stop()
                raise RuntimeError("agent did not listen: " + self.service_log)
            lost = self.ports
            self.stop()
            if attempt < attempts:
                self._take_ports()
                print("agent harness: attempt %d: another program took one of the ports %s; again on %s"
                      % (attempt, lost, self.ports), file=sys.stderr)
        raise RuntimeError("agent lost its ports %d times: %s" % (attempts, self.service_log))

    def _lost_port(self):
        with open(self.stderr.name, encoding="utf-8", errors="replace") as f:
            log = f.read()
        return any("listen failed on port:%d" % p in log for p in (self.registry, self.link))

    def _own_ports(self):
        # Our agent logged its three listeners (or the test blocks one itself).
        with open(self.stderr.name, encoding="utf-8", errors="replace") as f:
            log = f.read()
        return "QApSocketServer listening on port:%d" % self.link in log and (
            "port:%d m_openClient" % self.registry in log)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        if self.proc:
            self.proc.stdout.close()
            self.stderr.close()
            with open(self.stderr.name, encoding="utf-8", errors="replace") as f:
                self.service_log = f.read()
        return self.proc.returncode if self.proc else None

    def debug_log(self):
        text = ""
        for p in glob.glob(os.path.join(self.data, "ZOLT", "OrvProClient", "log", "OrvProAgent", "*.log")):
            with open(p, encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    # -- fake client records ----------------------------------------------
    def behaviour(self, **b):
        b.setdefault("cert", self.cert)
        try:
            os.unlink(os.path.join(self.records, "link-claimed"))
        except FileNotFoundError:
            pass
        with open(os.path.join(self.records, "behaviour.json"), "w") as f:
            json.dump(b, f)

    def launches(self):
        out = []
        for p in sorted(glob.glob(os.path.join(self.records, "launch-*.json"))):
            with open(p) as f:
                out.append(json.load(f))
        return out

    def wait_launches(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            got = self.launches()
            if len(got) >= count:
                return got
            time.sleep(0.05)
        return self.launches()

    def clear_launches(self):
        for p in glob.glob(os.path.join(self.records, "launch-*.json")):
            os.unlink(p)


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def tls_context(cafile=None):
    if cafile:
        return ssl.create_default_context(cafile=cafile)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


# How long a connection may take to open: a sanitized agent on a loaded
# machine (the AddressSanitizer suite starts many programs at once) accepts
# and shakes hands slowly. No test reads a refusal from this time-out.
OPEN_TIMEOUT = 30 if os.environ.get("ASAN_OPTIONS") else 5


def connect(port, origin=None, cafile=None, **kw):
    """A page (origin given) or a tool (no Origin header) on 9102 (ws) or 9143/9184 (wss),
    the standard numbers naming the test agent's ports."""
    secure = port in (9143, 9184)
    url = ("wss" if secure else "ws") + "://127.0.0.1:%d" % CURRENT_PORTS.get(port, port)
    return websockets.connect(url, origin=origin, ssl=tls_context(cafile) if secure else None,
                              **{"open_timeout": OPEN_TIMEOUT, "close_timeout": 1, **kw})


async def request(ws, obj, timeout=5.0):
    await ws.send(obj if isinstance(obj, str) else json.dumps(obj))
    return await asyncio.wait_for(ws.recv(), timeout)


async def no_reply(ws, timeout=0.5):
    try:
        got = await asyncio.wait_for(ws.recv(), timeout)
        return got
    except asyncio.TimeoutError:
        return None


def run(coro):
    return asyncio.run(asyncio.wait_for(coro, 60))
