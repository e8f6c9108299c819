"""orv_ctrl against the real OrvProAgent: discovery through the agent's
registry on its fixed port with the agent's own certificate (found in the
agent's data folder, no setting needed), an instance registered there by a
program that stays connected, and the trust handshake with the secret the
agent lists."""

import json
import os
import ssl
import sys
import unittest

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "agent", "tests"))

from agent_harness import Agent  # noqa: E402
from ctrl_peers import Loop, Automation, make_certificate, run_ctrl  # noqa: E402


class CtrlWithAgentTest(unittest.TestCase):
    def setUp(self):
        self.agent = Agent().start()
        self.loop = Loop()
        self.auto = Automation(self.loop)
        self.env = dict(self.agent.env)
        self.env.pop("ORV_CTRL_AGENT_CERT_FILE", None)
        # orv_ctrl finds the test agent's registry through ORV_AGENT_PORTS.
        self.env.pop("ORV_CTRL_AGENT_REGISTRY_PORT", None)
        self.link = None

    def tearDown(self):
        if self.link:
            self.loop.run(self.link.close)
        self.auto.close()
        self.loop.stop()
        self.agent.stop()
        self.agent.cleanup()

    def register(self):
        """Registers the automation peer as a client does and keeps the socket."""
        ctx = ssl.create_default_context(cafile=self.agent.cert)
        self.link = self.loop.run(lambda: websockets.connect("wss://127.0.0.1:%d" % self.agent.registry, ssl=ctx, open_timeout=5))
        entry = self.auto.entry()
        entry.pop("profileGuid")

        async def send():
            await self.link.send(json.dumps({"method": "register", "params": entry}))
            return json.loads(await self.link.recv())
        reply = self.loop.run(send)
        self.assertTrue(reply["ok"], reply)

    def test_discovery_selection_and_trust_through_the_agent(self):
        self.assertEqual(run_ctrl(["--list"], self.env)[:2], (0, "Found 0 instance(s)\n"))
        self.register()
        rc, out, _ = run_ctrl(["--list", "--json"], self.env)
        self.assertEqual(rc, 0)
        listed = json.loads(out)["instances"]
        self.assertEqual([(i["instanceId"], i["pid"], i["port"], i["profileGuid"]) for i in listed],
                         [(self.auto.instance_id, os.getpid(), self.auto.port, "")])
        self.assertNotIn(self.auto.secret, out)

        rc, out, _ = run_ctrl(["--self", "--instance", self.auto.instance_id, "--json"], self.env)
        self.assertEqual(rc, 0, out)
        self.assertEqual(json.loads(out)["startedAt"], self.auto.started_at)
        # The secret comes from the agent's registry and opens the handshake.
        rc, out, err = run_ctrl(["--profile-login", "--profile-guid", "g", "--json"], self.env)
        self.assertEqual(rc, 0, (out, err))
        self.assertEqual(self.auto.methods()[-3:], ["self", "trust.handshake", "profile.login"])

        # A certificate other than the agent's is not trusted.
        other, _ = make_certificate(self.agent.root, "other")
        self.assertEqual(run_ctrl(["--list"], dict(self.env, ORV_CTRL_AGENT_CERT_FILE=other))[0], -35)

        # The entry leaves with the connection that made it.
        self.loop.run(self.link.close)
        self.link = None
        self.assertEqual(run_ctrl(["--self", "--json"], self.env)[:2], (-20, '{"error":"INSTANCE_NOT_FOUND"}\n'))

    def test_agent_not_running(self):
        self.agent.stop()
        self.assertEqual(run_ctrl(["--list", "--json"], self.env)[:2], (-35, '{"error":"REGISTRY_UNAVAILABLE"}\n'))


if __name__ == "__main__":
    unittest.main()
