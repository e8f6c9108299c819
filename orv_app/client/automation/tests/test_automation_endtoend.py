"""End to end: the real OrvProClient started with -aiagent on an Xvfb display
beside the real OrvProAgent. The client publishes its automation endpoint in
the agent's registry; a local tool finds it there (trusting the agent's own
certificate), connects to ws://127.0.0.1:<port>/automation/v1, reads health,
self and docs.index, passes trust.handshake with the registry's secret and is
refused with a wrong one. Ending the client removes its registry entry.
Every wait is bounded."""

import asyncio
import glob
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

SOURCE = os.environ.get("ORV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "orv_app", "agent", "tests"))
import agent_harness  # noqa: E402
import websockets  # noqa: E402

SLOW = 4 if os.environ.get("ORV_SANITIZE") else 1


def stop(proc):
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(20 * SLOW)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


async def instances(agent):
    async with agent_harness.connect(9143, cafile=agent.cert) as tool:
        reply = json.loads(await agent_harness.request(tool, {"method": "instance.list"}))
    return reply.get("data", {}).get("instances", [])


async def rpc(ws, method, params=None, rid="1"):
    await ws.send(json.dumps({"jsonrpc": "2.0", "id": rid, "method": method, "params": params or {}}))
    return json.loads(await asyncio.wait_for(ws.recv(), 10 * SLOW))


class AutomationEndToEnd(unittest.TestCase):
    def setUp(self):
        if shutil.which("Xvfb") is None:
            self.skipTest("Xvfb is not installed")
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

    def start_client(self):
        env = dict(self.agent.env)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1", DISABLE_HANG_DETECT="1")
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

    def test_client_registers_and_answers_over_its_endpoint(self):
        client = self.start_client()

        async def go():
            entry = None
            deadline = time.time() + 60 * SLOW
            while time.time() < deadline and client.poll() is None:
                found = [i for i in await instances(self.agent) if i.get("pid") == client.pid]
                if found:
                    entry = found[0]
                    break
                await asyncio.sleep(0.3)
            self.assertIsNotNone(entry, "the client did not register: " + self.client_output())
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
                trusted = await rpc(ws, "trust.handshake", dict(wrong, automationSecret=entry["automationSecret"]))
                self.assertEqual(trusted["result"], {"status": "ok", "trusted": True})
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


if __name__ == "__main__":
    unittest.main()
