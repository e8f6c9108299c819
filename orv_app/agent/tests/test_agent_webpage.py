"""A recording server's web page in Qt WebEngine (under Xvfb), served by the
simulator, sends Initial and OpenMonitor to the agent on 9102; the agent starts
the (fake) client, which reports boot_finished, and the page gets its reply."""

import json
import os
import shutil
import subprocess
import sys
import unittest

from agent_harness import Agent

sys.path.insert(0, os.path.join(os.environ.get("ORV_SOURCE_DIR", "../../.."), "simulator", "tests"))
from simharness import Simulator  # noqa: E402

RUNNER = os.environ.get("ORV_WEBPAGE_RUNNER", "")


@unittest.skipUnless(RUNNER and shutil.which("xvfb-run"), "needs the WebEngine runner and xvfb-run")
class WebEnginePage(unittest.TestCase):
    def test_page_opens_the_client(self):
        sim = Simulator()
        agent = Agent().start()
        try:
            agent.behaviour(link=True, stay=3.0)
            url = "http://127.0.0.1:%d/agent-page.html?sid=PageSid77&port=%d&sp=%d" % (
                sim.ports("nvr1")["http"], agent.web, sim.ports("nvr1")["http"])
            env = dict(os.environ, QTWEBENGINE_DISABLE_SANDBOX="1", LIBGL_ALWAYS_SOFTWARE="1",
                       QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox")
            env.pop("QT_QPA_PLATFORM", None)
            r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", RUNNER, url], env=env,
                               capture_output=True, text=True, timeout=120)
            title = [line for line in r.stdout.splitlines() if line.startswith(("done:", "error:", "timeout"))]
            if not (title and title[-1].startswith("done:")):
                with open(agent.stderr.name, encoding="utf-8", errors="replace") as f:
                    self.fail(r.stdout + r.stderr[-2000:] + "\nagent: " + f.read()[-3000:])
            replies = json.loads(title[-1][len("done:"):])
            self.assertEqual(replies[0]["Method"], "Initial")
            self.assertEqual(replies[0]["client_version"], "2.9.0.1770")
            self.assertEqual(replies[1], {"Method": "OpenMonitor", "socket_id": 2, "success": True})
            launches = agent.wait_launches(1)
            self.assertEqual(launches[0]["url"], "orvpro://admin:PageSid77@127.0.0.1:%d?CMS=0&CryptData=page%%2Bblob&lang=en&askOpen=1"
                             % sim.ports("nvr1")["http"])
        finally:
            agent.stop()
            agent.cleanup()
            sim.stop()
        # The page's origin was logged; its sid was not.
        self.assertIn("Client connected: http://127.0.0.1:", agent.service_log)
        self.assertNotIn("PageSid77", agent.service_log)


if __name__ == "__main__":
    unittest.main()
