"""End to end: the real OrvProClient started with -aiagent on an Xvfb display
beside the real OrvProAgent. The client publishes its automation endpoint in
the agent's registry; a local tool finds it there (trusting the agent's own
certificate), connects to ws://127.0.0.1:<port>/automation/v1, reads health,
self and docs.index, passes trust.handshake with the registry's secret and is
refused with a wrong one. Ending the client removes its registry entry.
orv_ctrl drives the same client: a table of command lines (listing, each
selector, JSON and text output, a secret-bearing -p, entries that are not
the client's) and an interactive session through a pipe that outlives the
client's idle close. Signed in to the simulator's demo server with stored
profiles, orv_ctrl's display commands run as a table: loads, cameras.add,
the activations, screenshots of tiles, playback and its time range, PTZ,
input and ui.tree (the last three as raw requests), each answer checked with
its exit code and what it changed; playback without the playback right is
refused. The bookmark and task commands and, as raw interactive requests,
the rule and schedule methods run on the same kind of session, each effect
read back. The search commands run over the recorded data of the demo server
with its licence-plate service: event, bookmark, plate and face searches,
the next page, JSON output and the refusals with their exit codes. Every wait is
bounded."""

import asyncio
import base64
import contextlib
import functools
import glob
import json
import os
import random
import re
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.environ.get("ORV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "orv_app", "agent", "tests"))
sys.path.insert(0, os.path.join(SOURCE, "orv_app", "ctrl", "tests"))
sys.path.insert(0, os.path.join(SOURCE, "simulator", "tests"))
import agent_harness  # noqa: E402
import simharness  # noqa: E402
import websockets  # noqa: E402
from ctrl_peers import run_ctrl as run_ctrl_once, signed  # noqa: E402

# The demo server with a PTZ camera (channel 2) and its presets.
PTZ_SCENARIO = os.path.join(SOURCE, "orv_app", "client", "automation_display", "tests", "automation_ptz.json")
# The demo server with its licence-plate service (plates on two cameras).
LPR_SCENARIO = os.path.join(SOURCE, "simulator", "scenarios", "demo_lpr.json")
SLOW = 4 if os.environ.get("ORV_SANITIZE") else 1
# The demo server's Parking (the PTZ camera) and Lobby.
PARKING, LOBBY = "5a1c0b3e9d2f4c6a8e7b10d4c2f90002", "5a1c0b3e9d2f4c6a8e7b10d4c2f90003"


# The client's error guide (docs.guide, errorHandling) tells an automation
# caller to retry REGISTRY_UNAVAILABLE (orv_ctrl's exit code -35: no answer
# from the agent's registry, e.g. a connection the loaded agent dropped within
# its 5 s handshake limit, as on a machine busy with sanitized test programs)
# after these waits, logging each attempt. orv_ctrl
# asks the registry once, before it sends any request or reads any
# interactive line, so a retried start runs no command twice; no case here
# expects that code.
REGISTRY_RETRY_MS = (500, 1000, 2000)


def registry_retry(attempt, wait_ms, args, out):
    print(f"orv_ctrl {args}: attempt {attempt} ended with exit code -35 ({out.strip()!r}); "
          f"retried after {wait_ms} ms", file=sys.stderr)
    time.sleep(wait_ms / 1000)


def run_ctrl(args, env, input_text=None, timeout=40):
    """orv_ctrl's exit code, output and errors, its REGISTRY_UNAVAILABLE
    retried as the error guide says."""
    for attempt, wait_ms in enumerate((*REGISTRY_RETRY_MS, None), 1):
        rc, out, err = run_ctrl_once(args, env, input_text, timeout)
        if rc != -35 or wait_ms is None:
            return rc, out, err
        registry_retry(attempt, wait_ms, args, out)


def start_interactive(env, timeout):
    """orv_ctrl --interactive and what it printed up to its first prompt,
    retried like run_ctrl when it ends before that prompt with
    REGISTRY_UNAVAILABLE."""
    args = [os.environ["ORV_CTRL_BIN"], "--interactive"]
    for attempt, wait_ms in enumerate((*REGISTRY_RETRY_MS, None), 1):
        session = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        opening = read_until(session, "", "orv_ctrl> ", timeout)
        if "orv_ctrl> " in opening or wait_ms is None:
            return session, opening
        try:
            rc = signed(session.wait(timeout=timeout))
        except subprocess.TimeoutExpired:
            return session, opening
        if rc != -35:
            return session, opening
        session.stdin.close()
        session.stdout.close()
        session.stderr.close()
        registry_retry(attempt, wait_ms, args[1:], opening)


def stop(proc):
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(20 * SLOW)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wait_for_close_from(pid, port, timeout):
    """True once the peer on `port` has closed (or begun closing) the TCP
    connection that process `pid` holds to it: its close is waiting unread
    in that socket (receive queue not empty, or CLOSE_WAIT), since `pid`
    reads nothing while it waits for its next input line."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        inodes = set()
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        except OSError:
            return False
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    remote_port = int(fields[2].rsplit(":", 1)[1], 16)
                    state, rx_queue = fields[3], int(fields[4].split(":")[1], 16)
                    if fields[9] in inodes and remote_port == port and (rx_queue > 0 or state in ("07", "08")):
                        return True
        time.sleep(0.1)
    return False


def read_until(proc, text, then, timeout):
    """What `proc` printed up to and including the first `then` after
    `text`, read straight from its pipe (nothing is left buffered for a
    later communicate), or all it printed when `timeout` passes first."""
    got = b""
    deadline = time.time() + timeout
    fd = proc.stdout.fileno()
    while time.time() < deadline:
        decoded = got.decode(errors="replace")
        at = decoded.find(text)
        if at >= 0 and decoded.find(then, at) >= 0:
            break
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            got += chunk
    return got.decode(errors="replace")


def store_profile(data_dir, port, user, password):
    """A login profile of one member, written as the client writes it into
    its appData.db (the password sealed under the installation key the
    client made in its data folder); returns the profile's guid."""
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM

    def b64(text):
        return base64.b64encode(text.encode()).decode()

    with open(os.path.join(data_dir, "record.key"), "rb") as f:
        key = f.read()
    nonce = os.urandom(12)
    sealed = "v2:" + base64.b64encode(nonce + AESGCM(key).encrypt(nonce, password.encode(), None)).decode()
    guid, member = os.urandom(16).hex().upper(), os.urandom(16).hex().upper()
    now = int(time.time() * 1000)
    with sqlite3.connect(os.path.join(data_dir, "appData.db"), timeout=30) as db:
        db.execute("INSERT INTO loginProfileInfoTable (profileGUID, profileName, isGroup, isFavorite, pinCode, "
                   "viewData, emapData, cameraGroupList, metaData, lastActivedTime) "
                   "VALUES (?, ?, 'FALSE', 'FALSE', '', '', '', '', '', ?)", (guid, b64("Demo " + user), now))
        db.execute("INSERT INTO loginProfileServerMembers (profileGUID, memberGUID, ip, port, securePort, ssl, user, "
                   "pwd, serverName, serverOSType, serverType, fwWebUiPrefix, fwBuildDate, fwVersion, serverModel, "
                   "serverAliasName, deviceID, cloudDeviceName, userID, userEmail, lastActivedTime) "
                   "VALUES (?, ?, '127.0.0.1', ?, '0', 'FALSE', ?, ?, ?, 'QTS', 'ORV Pro', 'orvpro', '2024', '5.1', "
                   "'TS-1', ?, '', '', '', '', ?)",
                   (guid, member, str(port), b64(user), sealed, b64("nvr1"), b64("demo"), now))
    return guid


def reply_body(out):
    """The status and JSON body of orv_ctrl's plain answer line."""
    m = re.match(r"\[orv_ctrl\] status=(\d+) body=(.*)", out.strip(), re.S)
    if not m:
        raise AssertionError("not an answer line: " + out)
    return int(m.group(1)), json.loads(m.group(2))


@contextlib.asynccontextmanager
async def registry_link(agent):
    """A tool's connection to the agent's registry. The loaded agent may drop
    a connection within its handshake limit, as it may orv_ctrl's; its
    opening is retried on orv_ctrl's schedule, each attempt logged."""
    for attempt, wait_ms in enumerate((*REGISTRY_RETRY_MS, None), 1):
        try:
            tool = await agent_harness.connect(9143, cafile=agent.cert)
            break
        except (websockets.exceptions.InvalidHandshake, OSError, asyncio.TimeoutError) as e:
            if wait_ms is None:
                raise
            print(f"registry link: attempt {attempt} did not open ({e!r}); retried after {wait_ms} ms",
                  file=sys.stderr)
            await asyncio.sleep(wait_ms / 1000)
    try:
        yield tool
    finally:
        await tool.close()


async def instances(agent):
    async with registry_link(agent) as tool:
        reply = json.loads(await agent_harness.request(tool, {"method": "instance.list"}))
    return reply.get("data", {}).get("instances", [])


async def rpc(ws, method, params=None, rid="1"):
    await ws.send(json.dumps({"jsonrpc": "2.0", "id": rid, "method": method, "params": params or {}}))
    return json.loads(await asyncio.wait_for(ws.recv(), 10 * SLOW))


class AutomationEndToEnd(unittest.TestCase):
    def setUp(self):
        if shutil.which("Xvfb") is None:
            self.skipTest("needs Xvfb, which is not installed")
        self.client = os.environ.get("ORV_CLIENT_BIN", "")
        if not os.path.isfile(self.client) or not agent_harness.AGENT:
            self.skipTest("no client or agent build given (ORV_CLIENT_BIN, ORV_AGENT_BIN)")
        self.xvfb = None
        for number in random.sample(range(300, 900), 20):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 20
            while proc.poll() is None and not os.path.exists(f"/tmp/.X11-unix/X{number}") and time.time() < deadline:
                time.sleep(0.05)
            if proc.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{number}"):
                self.xvfb, self.display = proc, f":{number}"
                break
            stop(proc)
        self.assertIsNotNone(self.xvfb, "no Xvfb display could be started")
        self.addCleanup(stop, self.xvfb)
        self.agent = agent_harness.Agent()
        self.addCleanup(self.agent.cleanup)
        self.agent.start()
        self.addCleanup(self.agent.stop)

    def start_client(self, **extra_env):
        env = dict(self.agent.env)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1", DISABLE_HANG_DETECT="1")
        env.update(extra_env)
        data = os.path.join(env["XDG_DATA_HOME"], "ZOLT", "OrvProClient")
        os.makedirs(data, exist_ok=True)
        with sqlite3.connect(os.path.join(data, "appData.db")) as db:
            db.execute("CREATE TABLE IF NOT EXISTS setting (key TEXT UNIQUE, value TEXT)")
            db.execute("INSERT OR REPLACE INTO setting VALUES ('quickStart', '0')")
        self.client_out = open(os.path.join(self.agent.root, "client-output.txt"), "wb")
        self.addCleanup(self.client_out.close)
        proc = subprocess.Popen([self.client, "-aiagent"], env=env, stdout=self.client_out,
                                stderr=subprocess.STDOUT, cwd=env["HOME"])
        self.addCleanup(stop, proc)
        return proc

    def client_output(self):
        with open(self.client_out.name, errors="replace") as f:
            return f.read()[-3000:]

    def client_logs(self, lines=80):
        """What the client printed and the last lines of its newest log
        file, for a failure's message."""
        text = self.client_output() if hasattr(self, "client_out") else ""
        paths = glob.glob(os.path.join(self.agent.data, "ZOLT", "OrvProClient", "log", "*.log"))
        for path in sorted(paths, key=os.path.getmtime)[-1:]:
            with open(path, errors="replace") as f:
                text += f"\n--- {path}\n" + "".join(f.readlines()[-lines:])
        return text

    async def registered(self, client):
        """The client's registry entry, once it is there."""
        deadline = time.time() + 60 * SLOW
        while time.time() < deadline and client.poll() is None:
            try:
                listed = await instances(self.agent)
            except (asyncio.TimeoutError, OSError, websockets.exceptions.InvalidHandshake):
                # The client's start-up takes every core for a while; a
                # registry link that did not open in time, or that the loaded
                # agent dropped in its handshake, is one more look that found
                # nothing, not the end of the wait.
                listed = []
            found = [i for i in listed if i.get("pid") == client.pid]
            if found:
                return found[0]
            await asyncio.sleep(0.3)
        self.fail("the client did not register: " + self.client_output())

    def ctrl_env(self):
        """orv_ctrl's environment: it finds the agent's registry and
        certificate in their default places."""
        env = dict(self.agent.env)
        for key in ("ORV_CTRL_AGENT_CERT_FILE", "ORV_CTRL_AGENT_REGISTRY_PORT", "DISPLAY"):
            env.pop(key, None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        return env

    def wait_for_window(self, env):
        """The client registers before its main window is up; window
        commands answer the retryable WINDOW_NOT_READY or UI_NOT_READY until
        then, and a caller waits that out as this one does."""
        deadline = time.time() + 60 * SLOW
        while True:
            got_rc, out, err = run_ctrl(["--list-windows"], env, timeout=60 * SLOW)
            if got_rc == 0 or not any(code in out for code in ("WINDOW_NOT_READY", "UI_NOT_READY")):
                return
            self.assertLess(time.time(), deadline, ("the main window did not come up", out, self.client_output()))
            time.sleep(0.5)

    def test_client_registers_and_answers_over_its_endpoint(self):
        client = self.start_client()

        async def go():
            entry = await self.registered(client)
            self.assertEqual(entry["protocolVersion"], "1")
            self.assertRegex(entry["automationSecret"], r"^[0-9a-f]{32}$")

            url = f"ws://127.0.0.1:{entry['port']}/automation/v1"
            async with websockets.connect(url, open_timeout=10) as ws:
                health = await rpc(ws, "health", rid=7)
                self.assertEqual(health["id"], "7")
                self.assertEqual(health["result"]["status"], "ok")
                me = (await rpc(ws, "self"))["result"]
                for key in ("instanceId", "pid", "port", "startedAt"):
                    self.assertEqual(me[key], entry[key], key)
                self.assertNotIn(entry["automationSecret"], json.dumps(me))
                state = (await rpc(ws, "state"))["result"]
                self.assertTrue(state["ready"]["processReady"])
                methods = [m["name"] for m in (await rpc(ws, "docs.index"))["result"]["data"]["methods"]]
                self.assertIn("trust.handshake", methods)
                self.assertIn("health", methods)
                wrong = dict((k, entry[k]) for k in ("instanceId", "pid", "port", "startedAt"))
                wrong["automationSecret"] = "0" * 32
                refused = await rpc(ws, "trust.handshake", wrong)
                self.assertEqual(refused["error"]["data"]["details"]["code"], "TRUST_HANDSHAKE_IDENTITY_MISMATCH")
                # The test reset waits for trust; the state needs none.
                untrusted = await rpc(ws, "test.reset")
                self.assertEqual(untrusted["error"]["data"]["details"]["code"], "TRUST_REQUIRED")
                got = (await rpc(ws, "test.getState"))["result"]
                self.assertEqual(got["operation"], "test.getState")
                self.assertIn(got["session"]["state"], ("idle", "disconnected", "connected"))
                self.assertEqual(got["pendingExports"], 0)
                trusted = await rpc(ws, "trust.handshake", dict(wrong, automationSecret=entry["automationSecret"]))
                self.assertEqual(trusted["result"], {"status": "ok", "trusted": True})
                reset = (await rpc(ws, "test.reset", rid="r"))["result"]
                self.assertEqual({k: reset[k] for k in ("status", "requestIdEcho", "operation", "cancelledTasks",
                                                        "clearedNotifications")},
                                 {"status": "ok", "requestIdEcho": "r", "operation": "test.reset",
                                  "cancelledTasks": 0, "clearedNotifications": 0})
                self.assertIsInstance(reset["resetView"], bool)
            # A browser page is refused.
            async with websockets.connect(url, origin="http://127.0.0.1:8080", open_timeout=10) as page:
                with self.assertRaises(websockets.ConnectionClosed) as closed:
                    await asyncio.wait_for(page.recv(), 10)
                self.assertEqual(closed.exception.rcvd.code, 1008)
            return entry

        entry = asyncio.run(asyncio.wait_for(go(), 180 * SLOW))
        client.send_signal(signal.SIGTERM)
        client.wait(30 * SLOW)

        async def gone():
            deadline = time.time() + 20 * SLOW
            while time.time() < deadline:
                if entry["instanceId"] not in [i.get("instanceId") for i in await instances(self.agent)]:
                    return True
                await asyncio.sleep(0.3)
            return False

        self.assertTrue(asyncio.run(gone()), "the entry outlived the client")
        log = self.agent.debug_log() + self.agent.service_log + self.client_output()
        for path in glob.glob(os.path.join(self.agent.data, "ZOLT", "OrvProClient", "log", "*.log")):
            with open(path, errors="replace") as f:
                log += f.read()
        self.assertNotIn(entry["automationSecret"], log)


    def test_orv_ctrl_drives_the_client(self):
        self.require_ctrl()
        idle_ms = 2000 * SLOW
        client = self.start_client(ORVPROCLIENT_AUTOMATION_IDLE_TIMEOUT_MS=str(idle_ms))
        entry = asyncio.run(self.registered(client))
        iid, pid, port = entry["instanceId"], client.pid, entry["port"]
        env = self.ctrl_env()
        me = {"instanceId": iid, "pid": pid, "port": port, "startedAt": entry["startedAt"]}

        def self_reply(out):
            got = json.loads(out)
            self.assertEqual({k: got[k] for k in me}, me)
            self.assertEqual(got["status"], "ok")

        def json_state(out):
            self.assertTrue(json.loads(out)["ready"]["processReady"], out)

        def json_log(out):
            self.assertIn("log", json.loads(out), out)

        def listed(out):
            self.assertEqual(out.splitlines()[0], "Found 1 instance(s)")
            self.assertTrue(out.splitlines()[1].startswith(f"- instance={iid} pid={pid} port={port} "), out)

        def listed_json(out):
            got = json.loads(out)
            self.assertEqual(got["discoverySource"], "agent")
            self.assertEqual([(i["instanceId"], i["pid"], i["port"]) for i in got["instances"]], [(iid, pid, port)])

        def plain_state(out):
            self.assertTrue(out.startswith("[orv_ctrl] status=200 body={"), out)
            self.assertIn('"processReady":true', out)

        def inventory(out):
            self.assertTrue(out.startswith("[orv_ctrl] status=200 body={"), out)
            self.assertIn('"filteredCount":', out)

        def windows(out):
            self.assertTrue(out.startswith("[orv_ctrl] status=200 body={"), out)
            self.assertIn('"windows":', out)

        def refused(code, status):
            def check(out):
                self.assertTrue(out.startswith(f"[orv_ctrl] status={status} "), out)
                self.assertIn(f'"code":"{code}"', out)
            return check

        def profiles(out):
            self.assertTrue(out.startswith("[orv_ctrl] status=200 body={"), out)
            self.assertIn('"operation":"profile.list"', out)

        shots = tempfile.mkdtemp(prefix="orv_shots_")
        self.addCleanup(shutil.rmtree, shots, True)

        def saved_window(out):
            self.assertTrue(out.startswith("[orv_ctrl] status=200 body={"), out)
            body = json.loads(out[len("[orv_ctrl] status=200 body="):])
            self.assertEqual(body["targetMetadata"]["type"], "window")
            self.assertTrue(body["savedPath"].startswith(shots + "/window_"), body)
            self.assertTrue(os.path.getsize(body["savedPath"]) > 0)

        rows = [
            # args, exit code, stdout check (a text or a function)
            (["--list"], 0, listed),
            (["--list", "--json"], 0, listed_json),
            (["--self", "--json"], 0, self_reply),
            (["--self", "--instance", iid, "--json"], 0, self_reply),
            (["--self", "--pid", str(pid), "--json"], 0, self_reply),
            (["--self", "--port", str(port), "--json"], 0, self_reply),
            (["--self", "--instance", "no-such-instance", "--json"], -20, '{"error":"INSTANCE_NOT_FOUND"}\n'),
            (["--self", "--port", str(port + 1 if port < 65535 else 1), "--json"], -20,
             '{"error":"INSTANCE_NOT_FOUND"}\n'),
            (["--state", "--json"], 0, json_state),
            (["--state"], 0, plain_state),
            (["--log", "--json"], 0, json_log),
            # Proven endpoint, handshake with the listed secret, then the command.
            (["--self", "-p", "hunter2", "--json"], 0, self_reply),
            (["--list-views"], 0, inventory),
            (["--list-cameras"], 0, inventory),
            (["--list-emaps"], 0, inventory),
            (["--list-windows"], 0, windows),
            # A display command: the main window saved as a PNG.
            (["--screenshot-window", "--output-dir", shots], 0, saved_window),
            (["--profile-list"], 0, profiles),
            # The client runs no session: nothing to log out.
            (["--profile-logout"], -27, refused("SESSION_NOT_FOUND", 404)),
            # orv_ctrl's profile editing goes to profile.login, which refuses
            # it rather than signing in.
            (["--profile-delete", "--profile-guid", "g"], -1, refused("INVALID_ARGUMENT", 400)),
            (["--profile-login", "--profile-guid", "no-such-profile"], -27,
             refused("PROFILE_MEMBER_NOT_FOUND", 404)),
        ]
        self.wait_for_window(env)
        for args, rc, check in rows:
            with self.subTest(args=args):
                got_rc, out, err = run_ctrl(args, env, timeout=60 * SLOW)
                self.assertEqual(got_rc, rc, (out, err))
                if callable(check):
                    check(out)
                else:
                    self.assertEqual(out, check)
                self.assertNotIn(entry["automationSecret"], out + err)
                self.assertNotIn("hunter2", out)

        # Interactive through a pipe: a raw request with a numeric id, then a
        # line after the client closed the idle connection, then quit.
        session, opening = start_interactive(env, 60 * SLOW)
        self.addCleanup(stop, session)
        self.assertIn("orv_ctrl> ", opening, "orv_ctrl --interactive ended before its first prompt")
        session.stdin.write('{"jsonrpc":"2.0","method":"health","id":7}\n')
        session.stdin.flush()
        # The answer must be read before the wait for the close below: while
        # it waits unread in orv_ctrl's socket it looks like the close.
        first = opening + read_until(session, '"status":"ok"', "orv_ctrl> ", 60 * SLOW)
        # The next line goes only once the client has closed the idle
        # connection: a loaded client's idle timer may fire late, and a line
        # sent before would be answered on the old connection.
        self.assertTrue(wait_for_close_from(session.pid, port, 60 * SLOW),
                        "the client did not close the idle connection")
        session.stdin.write("--self\nquit\n")
        session.stdin.flush()
        out, err = session.communicate(timeout=60 * SLOW)
        out = first + out
        self.assertEqual(session.returncode, 0, (out, err))
        answers = out.replace("orv_ctrl(disconnected)> ", "orv_ctrl> ").split("orv_ctrl> ")
        self.assertTrue(answers[1].startswith("[orv_ctrl] status=200 body={"), out)
        self.assertIn('"status":"ok"', answers[1])
        self.assertIn("[orv_ctrl] disconnected, attempting reconnect...", answers[2])
        self.assertIn(f'"instanceId":"{iid}"', answers[2])
        self.assertNotIn(entry["automationSecret"], out + err)

        # Entries that are not the client's: another id with another process
        # fails the identity check before any secret is sent; the client's own
        # entry cannot be replaced by another program.
        async def forged():
            async with registry_link(self.agent) as tool:
                fake = dict(entry, instanceId="0b7f0c2e-1111-4222-8333-444455556666", pid=os.getpid(),
                            automationSecret="0" * 32)
                reply = json.loads(await agent_harness.request(tool, {"method": "register", "params": fake}))
                self.assertTrue(reply["ok"], reply)
                rc, out, _ = await asyncio.to_thread(
                    run_ctrl, ["--self", "-p", "x", "--instance", fake["instanceId"], "--json"], env, None, 60 * SLOW)
                self.assertEqual(rc, -34, out)
                self.assertEqual(json.loads(out)["code"], "TRUST_ENDPOINT_IDENTITY_MISMATCH")
                # The client's own id cannot be taken over by another socket
                # claiming the client's pid: the agent checks whose socket it is.
                wrong = dict(entry, automationSecret="0" * 32)
                reply = json.loads(await agent_harness.request(tool, {"method": "register", "params": wrong}))
                self.assertEqual((reply["ok"], reply["code"]), (False, "REGISTRY_FORBIDDEN"), reply)
                listed = [i for i in await instances(self.agent) if i["instanceId"] == iid]
                self.assertEqual([i["automationSecret"] for i in listed], [entry["automationSecret"]])
        asyncio.run(asyncio.wait_for(forged(), 180 * SLOW))

    def test_exports_and_tasks_on_the_demo_server(self):
        """orv_ctrl's export and task commands on the client signed in to the
        simulator's demo server: a client export queued on the main window's
        export queue, listed, ended in error (its file cannot be made) and
        then refused a stop; a server export handed to the server (the body
        it received); the refusals and their exit codes."""
        sim, env, admin = self.demo_session()
        lobby = LOBBY
        ok, refused = self.ctrl_checks(env)

        self.assertEqual(ok("--profile-login", "--profile-guid", admin)["sessionState"], "authenticated")
        out_dir = tempfile.mkdtemp(prefix="orv_exports_")
        self.addCleanup(shutil.rmtree, out_dir, True)
        # Six recorded hours a day ago: the export runs long after its answer.
        start = (int(time.time()) // 3600 - 30) * 3600 * 1000
        span = ["--channel-id", lobby, "--start-time", str(start), "--end-time", str(start + 6 * 3600 * 1000)]

        refused(["--export-create", *span, "--export-path", out_dir], "INVALID_ARGUMENT", 400)

        def listed():
            return {i["taskID"]: i for i in ok("--export-list")["items"]}

        def wait_until(what, check, bound):
            deadline = time.time() + bound * SLOW
            while not check():
                self.assertLess(time.time(), deadline, (what, listed()))
                time.sleep(0.2)

        # A valid path: the recording comes, the first stream's file is made
        # and progress moves well before the engine would give up on a
        # silent stream (60 s); then the export is cancelled, long before
        # the hour is through.
        hour = ["--channel-id", lobby, "--start-time", str(start), "--end-time", str(start + 3600 * 1000)]
        running = ok("--export-create", *hour, "--export-path", os.path.join(out_dir, "lobby.mp4"))["taskID"]
        wait_until("the export's file and progress",
                   lambda: listed()[running]["progress"] > 0 and os.listdir(out_dir), 30)
        self.assertEqual(listed()[running]["status"], "ongoing")
        self.assertEqual([f for f in os.listdir(out_dir) if f.startswith("lobby.mp4")], ["lobby.mp4_S1.mp4"])
        ok("--export-cancel", "--task-id", running)
        # A cancelled export leaves the list.
        wait_until("the cancel", lambda: running not in listed(), 30)

        # The file cannot be made (its folder is a file): the export ends in
        # error once the first data has come, after which it is no longer
        # cancellable.
        blocker = os.path.join(out_dir, "not-a-folder")
        with open(blocker, "w"):
            pass
        created = ok("--export-create", *span, "--export-path", os.path.join(blocker, "lobby.mp4"))
        self.assertEqual((created["operation"], created["channelID"]), ("export.create", lobby), created)
        task = created["taskID"]
        self.assertEqual((listed()[task]["type"], listed()[task]["channelID"]), ("export", lobby))
        wait_until("the error", lambda: listed()[task]["status"] not in ("not-started", "ongoing"), 30)
        self.assertEqual(listed()[task]["status"], "error")
        self.assertEqual(ok("--task-status", "--task-id", task)["task"]["state"], "error")
        refused(["--task-cancel", "--task-id", task], "TASK_NOT_CANCELLABLE", 409)
        refused(["--export-cancel", "--task-id", task], "TASK_NOT_CANCELLABLE", 409)
        refused(["--export-cancel", "--task-id", "NO-SUCH-TASK"], "TASK_NOT_FOUND", 404)

        sim.control("DELETE", "/exports")
        server = ok("--export-create-server", *hour, "--dest", "share1", "--file-prefix", "lobby")
        self.assertEqual((server["operation"], server["channelID"]), ("export.create-server", lobby), server)
        _, received = sim.control("GET", "/exports")
        bodies = [r["body"] for r in received["received"]["nvr1"] if r["kind"] == "export-post"]
        self.assertEqual(bodies, [{"dest": "share1", "file_prefix": "lobby", "channel_uuid": lobby, "stream_id": 255,
                                   "rec_type": 5, "start_time": start, "end_time": start + 3600 * 1000,
                                   "av_only": 0}], received)
        # The server caps an export at four hours.
        refused(["--export-create-server", "--channel-id", lobby, "--start-time", str(start), "--end-time",
                 str(start + 5 * 3600 * 1000), "--dest", "share1", "--file-prefix", "lobby"],
                "EXPORT_SERVER_FAILED", 502)

    def require_ctrl(self):
        if not os.path.isfile(os.environ.get("ORV_CTRL_BIN", "")):
            self.skipTest("no orv_ctrl build given (ORV_CTRL_BIN)")

    def demo_session(self, scenario=PTZ_SCENARIO, users=("admin",)):
        """The client beside the simulator's demo server (by default with its
        PTZ camera), its main window up and each of `users` stored as a
        profile (the password its name): the simulator, orv_ctrl's
        environment and the profiles' guids. Skipped without orv_ctrl."""
        self.require_ctrl()
        sim = simharness.Simulator(scenario, extra=("--no-tls",))
        self.addCleanup(sim.stop)
        client = self.start_client()
        asyncio.run(self.registered(client))
        env = self.ctrl_env()
        self.wait_for_window(env)
        # The client has made its database and installation key by now.
        data = os.path.join(self.agent.env["XDG_DATA_HOME"], "ZOLT", "OrvProClient")
        return (sim, env, *(store_profile(data, sim.http_port, user, user) for user in users))

    def ctrl(self, env, *args):
        """orv_ctrl's exit code, output and errors for one command line."""
        return run_ctrl(list(args), env, timeout=90 * SLOW)

    def ctrl_answer(self, env, rc, status, *args):
        """orv_ctrl's answer to one command line, with the exit code and
        status it must have."""
        started = time.monotonic()
        got_rc, out, err = self.ctrl(env, *args)
        if got_rc != rc:
            # How long it ran tells a refused connection (at once) from a
            # lapsed connect or reply (5 s each).
            self.fail(f"exit code {got_rc}, not {rc} after {time.monotonic() - started:.1f} s: {(args, out, err)}\n"
                      f"{self.client_logs()}")
        got_status, body = reply_body(out)
        self.assertEqual(got_status, status, (args, out))
        return got_status, body

    def test_bookmarks_tasks_rules_and_schedules_on_the_demo_server(self):
        """orv_ctrl's bookmark and task commands, and the rule and schedule
        methods as raw requests of an interactive session, on the client
        signed in to the simulator's demo server: each answer with its exit
        code, and its effect read back (the bookmark list, the task list, the
        server's rules and the stored schedule profiles); the people-counting
        methods refused on a server without counting services."""
        sim, env, admin = self.demo_session()
        lobby = LOBBY
        ok, refused = self.ctrl_checks(env)

        def raw(method, params=None):
            return self.raw_answer(env, method, params)

        def raw_ok(method, params=None):
            status, body = raw(method, params)
            self.assertEqual(status, 200, (method, params, body))
            self.assertTrue(body.get("success"), (method, body))
            return body["data"]

        def raw_refused(method, params, code, status):
            got_status, body = raw(method, params)
            self.assertEqual((got_status, body["data"]["details"]["code"]), (status, code), (method, body))

        self.assertEqual(ok("--profile-login", "--profile-guid", admin)["sessionState"], "authenticated")

        # Bookmarks: added, listed with its words, removed and gone from the
        # list (the list reads the server's range afresh).
        when = (int(time.time()) // 3600 - 30) * 3600 * 1000 + 123000
        window = ["--start-time", str(when - 60000), "--end-time", str(when + 60000)]
        refused(["--bookmark-add", "--channel-id", lobby, "--timestamp", "soon", "--name", "Door"],
                "INVALID_ARGUMENT", 400)
        added = ok("--bookmark-add", "--channel-id", lobby, "--timestamp", str(when), "--name", "Night door",
                   "--description", "Left open")
        self.assertEqual((added["operation"], added["name"], added["timestamp"]), ("bookmark.add", "Night door", when),
                         added)
        mark = added["bookmarkID"]
        self.assertTrue(mark, added)

        def marks():
            return {i["bookmarkID"]: i for i in ok("--bookmark-query", "--channel-id", lobby, *window)["items"]}

        self.assertEqual((marks()[mark]["name"], marks()[mark]["description"], marks()[mark]["timestamp"]),
                         ("Night door", "Left open", when))
        removed = ok("--bookmark-remove", "--bookmark-id", mark, "--channel-id", lobby)
        self.assertEqual(removed["bookmarkID"], mark, removed)
        self.assertNotIn(mark, marks())
        refused(["--bookmark-remove", "--channel-id", lobby], "MISSING_PARAMETER", 400)

        # Tasks: a client export (its file cannot be made, its folder being a
        # file, so it ends in error once data came) listed, read and counted,
        # then refused a removal; the unbuilt task methods answer
        # NOT_IMPLEMENTED.
        out_dir = tempfile.mkdtemp(prefix="orv_tasks_")
        self.addCleanup(shutil.rmtree, out_dir, True)
        blocker = os.path.join(out_dir, "not-a-folder")
        with open(blocker, "w"):
            pass
        start = (int(time.time()) // 3600 - 30) * 3600 * 1000
        task = ok("--export-create", "--channel-id", lobby, "--start-time", str(start), "--end-time",
                  str(start + 3600 * 1000), "--export-path", os.path.join(blocker, "lobby.mp4"))["taskID"]

        def tasks():
            return self.task_records(env)

        self.assertEqual((tasks()[task]["type"], tasks()[task]["channelID"]), ("export", lobby))
        # Well short of the engine's 60 s wait for a silent stream.
        deadline = time.time() + 30 * SLOW
        while tasks()[task]["state"] in ("not-started", "ongoing"):
            self.assertLess(time.time(), deadline, tasks())
            time.sleep(0.2)
        self.assertEqual(ok("--task-status", "--task-id", task)["task"]["state"], "error")
        unfinished = [t for t in tasks().values() if t["state"] in ("not-started", "ongoing")]
        self.assertEqual(ok("--task-unfinished-count")["count"], len(unfinished))
        refused(["--task-status", "--task-id", "NO-SUCH-TASK"], "TASK_NOT_FOUND", 404)
        status, body = raw("task.remove", {"taskId": task})
        self.assertEqual((status, body["data"]["details"]["code"]), (409, "TASK_NOT_CANCELLABLE"), body)
        self.assertIn(task, tasks())
        status, body = raw("task.remove", {"taskId": "NO-SUCH-TASK"})
        self.assertEqual((status, body["data"]["details"]["code"]), (404, "TASK_NOT_FOUND"), body)
        for method in ("task.add", "task.run"):
            status, body = raw(method, {"taskId": task})
            self.assertEqual((status, body["data"]["details"]["code"], body["message"]),
                             (501, "NOT_IMPLEMENTED", "Not implemented in current bridge version"), body)

        # Event rules: created off, read, switched on, listed, deleted; the
        # server holds the rule in between.
        motion = 536936448
        rule = {"name": "E2E motion", "enabled": False, "maskedTime": 45,
                "events": [{"eventTypeCode": motion, "sourceId": lobby}],
                "actions": [{"actionTypeCode": 1, "targetId": lobby}]}
        raw_refused("eventRule.create", dict(rule, enabled="no"), "INVALID_ARGUMENT", 400)
        rule_id = raw_ok("eventRule.create", rule)["ruleId"]
        self.assertTrue(rule_id)
        got = raw_ok("eventRule.get", {"ruleId": rule_id})["rule"]
        self.assertEqual((got["name"], got["enabled"]), ("E2E motion", False), got)
        self.assertEqual(raw_ok("eventRule.setEnabled", {"ruleId": rule_id, "enabled": True})["enabled"], True)
        self.assertTrue(raw_ok("eventRule.get", {"ruleId": rule_id})["rule"]["enabled"])
        self.assertIn(rule_id, [r["ruleId"] for r in raw_ok("eventRule.list")["rules"]])
        _, server_rules = sim.control("GET", "/event-rules")
        held = [r for r in server_rules["nvr1"]["rules"] if r["GUID"] == rule_id]
        self.assertEqual([(r["name"], r["parsed"]["MaskedTime"], r["channels"]) for r in held],
                         [("E2E motion", "45", [lobby])], server_rules["nvr1"]["rules"])
        self.assertEqual(raw_ok("eventRule.delete", {"ruleId": rule_id})["ruleId"], rule_id)
        self.assertNotIn(rule_id, [r["ruleId"] for r in raw_ok("eventRule.list")["rules"]])
        raw_refused("eventRule.get", {"ruleId": rule_id}, "NOT_FOUND", 404)
        _, server_rules = sim.control("GET", "/event-rules")
        self.assertEqual([r for r in server_rules["nvr1"]["rules"] if r["GUID"] == rule_id], [])

        # Schedules: the built-ins marked; one created from a grid, read back
        # as written, deleted and gone.
        profiles = raw_ok("schedule.list")["profiles"]
        self.assertTrue(any(p["isDefault"] for p in profiles), profiles)
        nights = [[h < 6 or h >= 22 for h in range(24)] for _ in range(7)]
        guid = raw_ok("schedule.create", {"name": "E2E nights", "scheduleData": nights})["profileGuid"]
        self.assertTrue(guid)
        stored = raw_ok("schedule.get", {"profileGuid": guid})
        self.assertEqual((stored["name"], stored["scheduleData"]), ("E2E nights", nights), stored)
        self.assertIn(guid, [p["guid"] for p in raw_ok("schedule.list")["profiles"]])
        self.assertEqual(raw_ok("schedule.delete", {"profileGuid": guid})["profileGuid"], guid)
        self.assertNotIn(guid, [p["guid"] for p in raw_ok("schedule.list")["profiles"]])
        raw_refused("schedule.get", {"profileGuid": "not-a-guid"}, "INVALID_ARGUMENT", 400)

        # People counting: the demo server offers no counting service, which
        # both methods say before they look at their parameters.
        for method in ("search.humanTasks", "search.humanCount"):
            raw_refused(method, {"interval": "minute"}, "HUMAN_NOT_SUPPORTED", 400)

    def test_search_commands_on_the_demo_server(self):
        """orv_ctrl's search commands on the client signed in to the
        simulator's demo server, over the server's recorded data (one motion
        event per camera a minute apart, 250 bookmarks on the Entrance a
        minute apart, the plates of its licence-plate service, scripted face
        detections): the event search in both categories, by keyword and by
        camera, in text and JSON output; the bookmark search's page; the
        plate search and its next page; the face search by name; each
        refusal with its exit code, the ones orv_ctrl makes itself sending
        nothing."""
        sim, env, admin = self.demo_session(LPR_SCENARIO)
        lobby = LOBBY
        ok, refused = self.ctrl_checks(env)

        self.assertEqual(ok("--profile-login", "--profile-guid", admin)["sessionState"], "authenticated")
        t0 = 1_700_000_000_000
        hour = ["--start-time", str(t0), "--end-time", str(t0 + 3600 * 1000)]

        def logged():
            """The event-log queries the server received, as field maps."""
            _, state = sim.control("GET", "/event-log")
            return [dict(kv.split("=", 1) for kv in r["query"].split("&"))
                    for r in state.get("nvr1", {}).get("requests", [])]

        # The event log, newest first: (extra arguments, category, names).
        everyone = ["Warehouse", "Lobby", "Parking", "Entrance"]
        for extra, category, names in (([], "surveillance", everyone),
                                       ([], "system", []),
                                       (["--keyword", "lobby"], "surveillance", ["Lobby"]),
                                       (["--channel-id", lobby], "surveillance", ["Lobby"]),
                                       (["--offset", "1", "--limit", "2"], "surveillance", everyone[1:3])):
            with self.subTest(extra=extra, category=category):
                page = ok("--search-metadata", *hour, "--category", category, *extra)
                self.assertEqual((page["operation"], page["appliedFilter"]["mode"], page["appliedFilter"]["category"]),
                                 ("search.event", "rest-api-logs", category), page)
                self.assertEqual([i["channelName"] for i in page["items"]], names, page)
                self.assertEqual(page["count"], len(names))
                self.assertEqual(page["total"], len(everyone) if "--offset" in extra else len(names))
                self.assertTrue(all(i["eventId"] == 0x20010001 for i in page["items"]), page)
        first = ok("--search-metadata", *hour, "--category", "surveillance")["items"][0]
        self.assertEqual((first["timestamp"], first["content"], first["subType"]), (t0 + 180000, "Warehouse VMD", "2001"))

        # JSON output: the answer's body alone, on one line; the Event tab ran
        # the same search on the server (its query told apart by the keyword)
        # and is the active tab.
        rc, out, err = self.ctrl(env, "--search-metadata", *hour, "--category", "surveillance", "--channel-id", lobby,
                                 "--keyword", "VMD", "--json")
        self.assertEqual(rc, 0, (out, err))
        self.assertEqual(out.count("\n"), 1, out)
        body = json.loads(out)
        self.assertEqual(([i["channelId"] for i in body["items"]], body["total"]), ([lobby], 1), body)

        def keyed():
            return [q for q in logged() if q.get("content") == "VMD"]

        deadline = time.time() + 30 * SLOW
        while len(keyed()) < 2:
            self.assertLess(time.time(), deadline, logged())
            time.sleep(0.2)
        self.assertEqual([q.get("global_channel_id") for q in keyed()], [lobby, lobby])
        tab = self.raw_answer(env, "ui.getActiveTab")[1]
        self.assertEqual(tab["activeTab"], "eventTab", tab)

        # Bookmarks of every camera whose name holds "Mark 2" in the hour: Mark
        # 2 and Mark 20..29 on the Entrance, newest first, a window of them.
        marks = ok("--search-bookmark", *hour, "--keyword", "Mark 2", "--offset", "2", "--limit", "5")
        self.assertEqual((marks["operation"], marks["total"], marks["count"], marks["offset"], marks["limit"]),
                         ("search.bookmark", 11, 5, 2, 5), marks)
        self.assertEqual([i["content"] for i in marks["items"]], ["Mark 27", "Mark 26", "Mark 25", "Mark 24", "Mark 23"])
        self.assertEqual({i["timestamp"] for i in marks["items"]}, {t0 + 60000 * n for n in range(23, 28)})

        # Plates: the server's 150 rows of SIM1 on the Entrance, 99 fetched,
        # a window at their end; the next page of the same control brings the
        # rest.
        wide = ["--start-time", "1000", "--end-time", "4102444800000"]
        plates = ok("--search-license-plate", *wide, "--plate-number", "SIM1", "--offset", "95", "--limit", "10")
        self.assertEqual((plates["operation"], plates["total"], plates["count"]), ("search.license-plate", 150, 4), plates)
        self.assertTrue(all(i["content"].startswith("SIM1") and i["deviceType"] == "ALPR" for i in plates["items"]),
                        plates)
        following = ok("--search-next-page", "--search-type", "licensePlate", "--offset", "99", "--limit", "100")
        self.assertEqual((following["operation"], following["total"], following["count"]), ("search.next-page", 150, 51),
                         following)

        # Faces: 25 detections of Ann a minute apart on the Entrance and one
        # of Bob on the Parking; pages of 20, newest first, by name.
        entrance = "b99c8455-aabf-5d92-9790-93001326b918"
        detections = [{"person": "k-ann", "channel": 1, "time": t0 + 60000 * i, "result_id": f"r{i}"}
                      for i in range(25)] + [{"person": "k-bob", "channel": 2, "time": t0 + 30}]
        status, _ = sim.control("POST", "/ai/facesearch", {
            "server": "nvr1", "detections": detections,
            "persons": [{"name": "Ann", "key": "k-ann"}, {"name": "Bob", "key": "k-bob"}]})
        self.assertEqual(status, 200)
        faces = ok("--search-face", *hour, "--person-name", "Ann", "--channel-id", entrance)
        self.assertEqual((faces["operation"], faces["total"], faces["count"], faces["totalPages"], faces["page"]),
                         ("search.face", 25, 20, 2, 1), faces)
        self.assertEqual({(i["personName"], i["channelName"]) for i in faces["items"]}, {("Ann", "Entrance")})
        # (The server's own value, as it sent it: seconds as text.)
        self.assertEqual(faces["items"][0]["timestamp"], str((t0 + 60000 * 24) // 1000), faces["items"][0])
        bob = ok("--search-face", *hour, "--person-name", "Bob")
        self.assertEqual([(i["personName"], i["channelName"]) for i in bob["items"]], [("Bob", "Parking")], bob)

        # Refusals: orv_ctrl's own, then the client's; no refused event
        # search reaches the server.
        rc, out, err = self.ctrl(env, "--search-metadata", *hour, "--category", "audit")
        self.assertEqual((rc, out), (-22, ""), err)
        self.assertTrue(err.startswith("Usage:"), err[:200])
        for args, code, status in (
                (["--search-metadata", "--category", "system"], "MISSING_PARAMETER", 400),
                (["--search-metadata", "--start-time", str(t0 + 1), "--end-time", str(t0), "--category", "system"],
                 "INVALID_ARGUMENT", 400),
                (["--search-metadata", *hour, "--category", "system", "--channel-id", "NO-SUCH"], "CHANNEL_NOT_FOUND", 404),
                (["--search-bookmark", "--start-time", "soon", "--end-time", str(t0)], "INVALID_ARGUMENT", 400),
                (["--search-license-plate", *hour, "--channel-id", "NO-SUCH"], "CHANNEL_NOT_FOUND", 404),
                (["--search-next-page", "--search-type", "plate"], "INVALID_ARGUMENT", 400),
                (["--search-face-by-photo", *hour, "--photo-path", os.path.join(tempfile.gettempdir(), "no-such.jpg")],
                 "FILE_NOT_FOUND", 404)):
            with self.subTest(args=args):
                refused(args, code, status)
        self.assertEqual([q for q in logged() if q.get("start_time") == str(t0 + 1) or
                          q.get("global_channel_id") == "NO-SUCH" or "end_time" not in q], [])

    def ctrl_ok(self, env, *args):
        """The body of an answer that must succeed (exit code 0, status 200)."""
        return self.ctrl_answer(env, 0, 200, *args)[1]

    def ctrl_refused(self, env, args, code, status):
        """The body of an answer that must be refused (exit code -1) with
        this code and status."""
        body = self.ctrl_answer(env, -1, status, *args)[1]
        self.assertEqual(body["data"]["details"]["code"], code, (args, body))
        return body

    def ctrl_checks(self, env):
        """`ok(*args)` and `refused(args, code, status)`: ctrl_ok and
        ctrl_refused on orv_ctrl's environment `env`."""
        return functools.partial(self.ctrl_ok, env), functools.partial(self.ctrl_refused, env)

    def task_records(self, env):
        """orv_ctrl's task list by task id; its count is its items'."""
        listed = self.ctrl_ok(env, "--task-list")
        self.assertEqual(listed["count"], len(listed["items"]), listed)
        return {t["taskID"]: t for t in listed["items"]}

    def raw_answers(self, env, *requests):
        """The status and body of each raw JSON-RPC request, given as
        (method, params), sent in one interactive orv_ctrl session."""
        lines = "".join(json.dumps({"jsonrpc": "2.0", "id": str(i), "method": m, "params": p or {}}) + "\n"
                        for i, (m, p) in enumerate(requests))
        rc, out, err = run_ctrl(["--interactive"], env, lines + "quit\n", timeout=90 * SLOW)
        self.assertEqual(rc, 0, (requests, out, err))
        answers = [a for a in out.split("orv_ctrl> ") if a.strip()]
        self.assertEqual(len(answers), len(requests), (requests, out))
        return [reply_body(a) for a in answers]

    def raw_answer(self, env, method, params=None):
        """The status and body of one raw request in an interactive orv_ctrl
        session."""
        return self.raw_answers(env, (method, params))[0]

    def test_running_tasks_stopped_and_removed_on_the_demo_server(self):
        """Client exports that get the simulator's recording: one stopped
        with orv_ctrl's task command while it runs, one removed with
        task.remove, each answered as the export's cancel and then gone from
        the task list, its status and the unfinished count; a second removal
        or stop finds nothing. A server export the server tells of: stopped
        on the server, listed as cancelled, and then refused a removal."""
        sim, env, admin = self.demo_session()
        lobby = LOBBY
        ok, refused = self.ctrl_checks(env)

        def tasks():
            return self.task_records(env)

        def wait_until(what, check, bound):
            deadline = time.time() + bound * SLOW
            while not check():
                self.assertLess(time.time(), deadline, (what, tasks(), self.client_output()))
                time.sleep(0.2)

        def unfinished():
            return len([t for t in tasks().values() if t["state"] in ("not-started", "ongoing")])

        self.assertEqual(ok("--profile-login", "--profile-guid", admin)["sessionState"], "authenticated")
        out_dir = tempfile.mkdtemp(prefix="orv_stops_")
        self.addCleanup(shutil.rmtree, out_dir, True)
        # An hour recorded a day ago: the export runs far longer than the test.
        start = (int(time.time()) // 3600 - 30) * 3600 * 1000
        hour = ["--channel-id", lobby, "--start-time", str(start), "--end-time", str(start + 3600 * 1000)]

        def running_export(name):
            task = ok("--export-create", *hour, "--export-path", os.path.join(out_dir, name))["taskID"]
            # Data came (progress moved, the file is there) while it runs.
            wait_until("the export running", lambda: tasks()[task]["state"] == "ongoing"
                       and tasks()[task]["progress"] > 0, 30)
            self.assertTrue(any(f.startswith(name) for f in os.listdir(out_dir)), os.listdir(out_dir))
            return task

        def gone(task):
            self.assertNotIn(task, tasks())
            refused(["--task-status", "--task-id", task], "TASK_NOT_FOUND", 404)
            self.assertEqual(ok("--task-unfinished-count")["count"], unfinished())

        stopped = running_export("stopped.mp4")
        answer = ok("--task-cancel", "--task-id", stopped)
        self.assertEqual((answer["operation"], answer["taskID"]), ("export.cancel", stopped), answer)
        gone(stopped)

        removed = running_export("removed.mp4")
        status, answer = self.raw_answer(env, "task.remove", {"taskId": removed})
        self.assertEqual((status, answer["operation"], answer["taskID"]), (200, "export.cancel", removed), answer)
        gone(removed)
        status, answer = self.raw_answer(env, "task.remove", {"taskId": removed})
        self.assertEqual((status, answer["data"]["details"]["code"]), (404, "TASK_NOT_FOUND"), answer)
        refused(["--task-cancel", "--task-id", stopped], "TASK_NOT_FOUND", 404)

        # A server export, listed from the server's notice as the server runs
        # it: stopped on the server, then listed as cancelled, which a removal
        # no longer changes.
        sim.control("POST", "/exports", {"server": "nvr1", "notify": True})
        server = ok("--export-create-server", *hour, "--dest", "share1", "--file-prefix", "lobby")["taskID"]
        wait_until("the server's export listed", lambda: server in tasks() and tasks()[server]["state"] == "ongoing", 30)
        self.assertEqual(tasks()[server]["type"], "exportByServer", tasks()[server])
        answer = ok("--task-cancel", "--task-id", server)
        self.assertEqual((answer["operation"], answer["taskID"]), ("export.cancel", server), answer)
        st, _, text = sim.request("GET", f"/orvpro/recording/v1/func/export?act=get_task&sid={sim.login()}")
        self.assertEqual(st, 200, text)
        self.assertEqual([t["state"] for t in json.loads(text)["result"] if t["id"] == server], [4], text)
        wait_until("the server's stop listed", lambda: tasks()[server]["state"] == "canceled", 30)
        self.assertEqual(ok("--task-status", "--task-id", server)["task"]["state"], "canceled")
        status, answer = self.raw_answer(env, "task.remove", {"taskId": server})
        self.assertEqual((status, answer["data"]["details"]["code"]), (409, "TASK_NOT_CANCELLABLE"), answer)
        self.assertIn(server, tasks())

    def test_display_operations_on_the_demo_server(self):
        """orv_ctrl's display commands on the client signed in to the
        simulator's demo server (with its PTZ camera): each answer's status,
        fields and exit code, and what it changed, read back through
        windows.list or the simulator's log of camera commands."""
        sim, env, admin, viewer = self.demo_session(users=("admin", "viewer"))
        parking, lobby = PARKING, LOBBY
        ok, refused = self.ctrl_checks(env)
        ctrl = functools.partial(self.ctrl, env)
        interactive = functools.partial(self.raw_answers, env)

        def tiles():
            return ok("--list-windows")["windows"]

        def names():
            return [t["cameraName"] for t in tiles()]

        def camera_events():
            _, ops = sim.control("GET", "/agent-ops")
            return ops.get("motion", {}).get(parking, {}).get("events", [])

        def wait_for(condition, what, timeout=60 * SLOW):
            deadline = time.time() + timeout
            while not condition():
                self.assertLess(time.time(), deadline, what() if callable(what) else what)
                time.sleep(0.2)

        # Playback without the playback right: the viewer may watch Parking
        # live but play back only Entrance (50 minutes of every hour are
        # recorded: minute 10 a day ago).
        recorded = (int(time.time()) // 3600 - 24) * 3600 * 1000 + 600000
        login = ok("--profile-login", "--profile-guid", viewer)
        self.assertEqual(login["sessionState"], "authenticated", login)
        self.assertEqual(ok("--profile-current")["profile"]["username"], "viewer")
        ok("--load-camera", parking)
        refused(["--playback-seek", "--timestamp-ms", str(recorded)], "PERMISSION_DENIED", 403)
        entrance = [c["cameraId"] for c in ok("--list-cameras")["items"] if c["cameraName"] == "Entrance"][0]
        ok("--load-camera", entrance)
        self.assertEqual(ok("--playback-seek", "--timestamp-ms", str(recorded))["state"]["streamMode"], "playback")
        # The logout hands back to the login dialog; the next sign-in waits for it.
        self.assertEqual(ok("--profile-logout")["sessionState"], "loggingOut")
        tries = []
        wait_for(lambda: tries.append(ctrl("--profile-login", "--profile-guid", admin)) or tries[-1][0] != -29,
                 lambda: ("the session did not end", tries[-1:]))

        # Sign-in with the stored profile, and the session it started.
        self.assertEqual(tries[-1][0], 0, tries[-1])
        login = reply_body(tries[-1][1])[1]
        self.assertEqual((login["operation"], login["sessionState"]), ("profile.login", "authenticated"), login)
        current = ok("--profile-current")["profile"]
        self.assertEqual((current["profileGuid"], current["username"], current["isLoggedIn"], current["port"]),
                         (admin, "admin", True, sim.http_port), current)

        # Inventories.
        cameras = ok("--list-cameras")
        self.assertEqual(sorted(c["cameraName"] for c in cameras["items"]),
                         ["Entrance", "Lobby", "Parking", "Warehouse"], cameras)
        ptz = [c for c in cameras["items"] if c["cameraId"] == parking][0]
        self.assertTrue(ptz["ptzSupport"], ptz)
        views = {v["name"]: v["id"] for v in ok("--list-views")["items"]}
        self.assertEqual(sorted(views), ["All cameras", "Outside"])
        emaps = {e["name"]: e["id"] for e in ok("--list-emaps")["items"]}
        self.assertEqual(sorted(emaps), ["Ground floor", "Warehouse"])

        # Result paging reads the event search control (nothing held yet);
        # the deep search is refused while the client's experimental switch
        # is off.
        page = ok("--search-next-page", "--search-type", " Event ")
        self.assertEqual((page["operation"], page["searchType"], page["count"], page["items"]),
                         ("search.next-page", "event", 0, []), page)
        refused(["--search-next-page", "--search-type", "plate"], "INVALID_ARGUMENT", 400)
        (deep,) = interactive(("search.deep", {"question": "red jacket", "channelIDs": [lobby]}))
        self.assertEqual((deep[0], deep[1]["data"]["details"]["code"]), (400, "DEEP_SEARCH_NOT_SUPPORTED"), deep)

        # Loads: each answer settled, and the grid as it left it.
        load_rows = [
            (["--load-view", views["Outside"]], "load.view", {"id": views["Outside"], "type": "view"},
             lambda: self.assertEqual(names(), ["Entrance", "Parking"])),
            (["--load-camera", lobby], "load.camera", {"id": lobby, "type": "camera"},
             lambda: self.assertEqual(names(), ["Lobby"])),
            (["--load-emap", emaps["Ground floor"]], "load.emap", {"id": emaps["Ground floor"], "type": "emap"},
             lambda: self.assertIn("emap", [t["itemType"] for t in tiles()])),
            (["--load-drop-layout", "22"], "load.drop-layout", {"id": "22_0", "type": "drop-layout"},
             lambda: self.assertEqual([t["itemType"] for t in tiles()], ["droptemp"] * 16)),
            (["--load-layout", "7"], "load.layout", {"id": "7_0", "type": "layout"},
             lambda: self.assertEqual(sorted(names()), ["Entrance", "Lobby", "Parking", "Warehouse"])),
        ]
        for args, operation, target, effect in load_rows:
            with self.subTest(args=args):
                body = ok(*args)
                self.assertEqual((body["operation"], body["target"], body["completed"]), (operation, target, True),
                                 body)
                effect()
            if operation == "load.drop-layout":
                # An empty cell of a drop layout takes no camera.
                refused(["--add-camera", "--row", "1", "--col", "1", "--camera-id", lobby], "INVALID_TARGET_WINDOW",
                        400)

        # cameras.add by cell and by window index, then the activations.
        added = ok("--add-camera", "--row", "1", "--col", "2", "--camera-name", "Lobby")
        self.assertEqual((added["camera"]["cameraId"], added["target"]["windowIndex"]), (lobby, 2), added)
        self.assertEqual(tiles()[1]["channelId"], lobby)
        added = ok("--add-camera", "--window-index", "4", "--camera-id", parking)
        self.assertEqual((added["camera"]["cameraName"], added["target"]["windowIndexMatched"]), ("Parking", True),
                         added)
        grid = tiles()
        self.assertEqual(grid[3]["channelId"], parking)
        refused(["--add-camera", "--window-index", "1", "--camera-id", "no-such-camera"], "CAMERA_NOT_FOUND", 404)
        third = grid[2]["guid"]
        self.assertEqual(ok("--activate-guid", third)["activatedGuid"], third)
        self.assertEqual([t["isActive"] for t in tiles()], [False, False, True, False])
        self.assertEqual(ok("--activate-channel-id", lobby)["activatedGuid"], grid[1]["guid"])
        self.assertTrue(tiles()[1]["isActive"])
        refused(["--activate-channel-id", "0" * 32], "TILE_NOT_FOUND", 404)
        # byIndex counts from 0 in windows.list.
        by_index, out_of_range = interactive(("windows.activate.byIndex", {"index": 0}),
                                             ("windows.activate.byIndex", {"index": 4}))
        self.assertEqual(by_index, (200, dict(by_index[1], activatedGuid=grid[0]["guid"], success=True)))
        self.assertEqual((out_of_range[0], out_of_range[1]["data"]["details"]["code"]),
                         (404, "WINDOW_INDEX_OUT_OF_RANGE"), out_of_range)
        self.assertTrue(tiles()[0]["isActive"])

        # Screenshots of the active tile and of a camera's tile, saved as PNG.
        shots = tempfile.mkdtemp(prefix="orv_shots_")
        self.addCleanup(shutil.rmtree, shots, True)
        for args, kind, tile in ((["--screenshot-active"], "active", grid[0]),
                                 (["--screenshot-camera", "--channel-id", lobby], "camera", grid[1])):
            with self.subTest(args=args):
                shot = ok(*args, "--output-dir", shots)
                meta = shot["targetMetadata"]
                self.assertEqual((meta["type"], meta["guid"], meta["channelId"]),
                                 (kind, tile["guid"], tile["channelId"]), shot)
                with open(shot["savedPath"], "rb") as f:
                    head = f.read(24)
                # The PNG's own size (its header chunk) is the one answered.
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")),
                                 (shot["imageSize"]["width"], shot["imageSize"]["height"]), shot)

        # Playback on the PTZ camera's tile: live first, then sought into its
        # recordings.
        ok("--load-camera", parking)
        refused(["--playback-speed", "--speed", "2"], "PLAYBACK_MODE_REQUIRED", 409)
        playback_rows = [
            (["--playback-seek", "--timestamp-ms", str(recorded)], "playback.seek", "playback", None),
            (["--playback-speed", "--speed", "2.04"], "playback.speed", "playback", 2),
            (["--playback-next-frame"], "playback.next-frame", "playback", None),
            (["--playback-prev-frame"], "playback.prev-frame", "playback", None),
            (["--playback-pause"], "playback.pause", "playback", None),
            (["--playback-play"], "playback.play", "playback", None),
            (["--playback-live"], "playback.live", "live", None),
        ]
        for args, operation, mode, speed in playback_rows:
            with self.subTest(args=args):
                body = ok(*args)
                self.assertEqual((body["operation"], body["state"]["streamMode"], body["target"]["channelId"]),
                                 (operation, mode, parking), body)
                if speed is not None:
                    self.assertEqual(body["state"]["speed"], speed, body)
        # The time range: asked of the server first, found in the channel's
        # timeline once its answer has come.
        window = ["--channel-id", parking, "--start-time", str(recorded), "--end-time", str(recorded + 60000)]
        first = ok("--playback-time-range", *window)
        self.assertEqual((first["window"], first["target"]["guid"]),
                         ({"startTime": recorded, "endTime": recorded + 60000}, ""), first)
        answered = []
        wait_for(lambda: answered.append(ok("--playback-time-range", *window)) or answered[-1]["intervalCount"] > 0,
                 "the timeline never came")
        found = answered[-1]
        self.assertFalse(found["pending"], found)
        self.assertLessEqual(found["range"]["startTime"], recorded, found)
        self.assertGreaterEqual(found["range"]["endTime"], recorded + 60000, found)
        # A window that ends where it starts never leaves orv_ctrl.
        self.assertEqual(ctrl("--playback-time-range", "--channel-id", parking, "--start-time", "5", "--end-time",
                              "5")[:2], (-22, ""))

        # PTZ on the Parking camera; what reached it is in the simulator's log.
        before = len(camera_events())
        moved = ok("--ptz-move", "--channel-id", parking, "--ptz-action", "left", "--ptz-hold-ms", "200")
        self.assertEqual((moved["accepted"], moved["mode"], moved["holdMs"]), (True, "bounded", 200), moved)
        # The hold timer's stop follows the move by itself.
        wait_for(lambda: [e["action"] for e in camera_events()[before:]][-1:] == ["stop"], "no stop after the hold")
        self.assertEqual(camera_events()[before].get("direction"), "left", camera_events())
        self.assertTrue(ok("--ptz-stop", "--channel-id", parking)["accepted"])
        # The camera's own preset numbers count from 0.
        sim.control("POST", "/agent-ops", {"presets": {parking: {"0": "Home", "2": "Gate", "3": "gate"}}})
        preset = ok("--ptz-preset", "--channel-id", parking, "--ptz-action", "goto", "--ptz-preset-name", "gate")
        self.assertEqual((preset["index"], preset["name"]), (3, "Gate"), preset)
        wait_for(lambda: camera_events()[-1].get("preset") == 2, "the preset goto did not reach the camera")
        position = ok("--ptz-goto-pos", "--channel-id", parking, "--row", "320", "--col", "240")
        self.assertEqual((position["x"], position["y"], position["frameWidth"]), (320, 240, 640), position)
        self.assertTrue(ok("--ptz-cruise", "--channel-id", parking, "--ptz-action", "start")["accepted"])
        refused(["--ptz-move", "--channel-id", lobby, "--ptz-action", "left"], "PTZ_NOT_SUPPORTED", 400)

        # Input and the UI tree through raw requests.
        tree, key, click = interactive(("ui.tree", {"visibleOnly": True}), ("input.key", {"key": "Escape"}),
                                       ("input.mouse", {"x": 10, "y": 10}))
        self.assertEqual(tree[0], 200)
        self.assertIn("main_root", [i["objectName"] for i in tree[1]["items"]])
        self.assertEqual(key, (200, {"sentCount": 1, "status": "ok"}))
        self.assertEqual(click, (200, {"action": "click", "status": "ok", "x": 10, "y": 10}))

def load_tests(loader, tests, pattern):
    """Every case, or one shard's share: with GTEST_TOTAL_SHARDS and
    GTEST_SHARD_INDEX set (the suite registers a long program as shards
    under those names, each its own CTest test), every n-th case in the
    order of their ids, so that the shards together run each case once.
    Each case starts its own display, agent (on free ports) and client, so
    shards run side by side."""
    total = int(os.environ.get("GTEST_TOTAL_SHARDS", "1") or 1)
    index = int(os.environ.get("GTEST_SHARD_INDEX", "0") or 0)
    if total <= 1:
        return tests
    if not 0 <= index < total:
        raise ValueError(f"shard index {index} is not below the shard count {total}")
    def cases(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                yield from cases(test)
            else:
                yield test
    ordered = sorted(cases(tests), key=lambda test: test.id())
    return unittest.TestSuite(test for i, test in enumerate(ordered) if i % total == index)


if __name__ == "__main__":
    unittest.main()
