"""The agent's service shell: switches, the user unit, the lock file, -t and
-v, -openClient and a log folder that cannot be made."""

import os
import shutil
import socket
import subprocess
import time
import unittest

from agent_harness import AGENT, Agent


def run_agent(agent, *args):
    return subprocess.run([AGENT, *args], env=agent.env, capture_output=True, text=True, timeout=30)


class Shell(unittest.TestCase):
    def setUp(self):
        self.agent = Agent(min_uptime=3600)

    def tearDown(self):
        self.agent.stop()
        self.agent.cleanup()

    def test_unit_file_install_verify_uninstall(self):
        r = run_agent(self.agent, "-i")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        unit = os.path.join(self.agent.config, "systemd", "user", "orvproagent.service")
        with open(unit) as f:
            text = f.read()
        self.assertIn('ExecStart="%s"' % os.path.abspath(AGENT), text)
        self.assertIn("Description=ORV Pro Qt Service.", text)
        if shutil.which("systemd-analyze"):
            v = subprocess.run(["systemd-analyze", "verify", "--user", unit], capture_output=True, text=True,
                               timeout=60, env=self.agent.env)
            if "Failed to" in v.stderr and "bus" in v.stderr.lower():
                v = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True, text=True, timeout=60)
            self.assertEqual(v.returncode, 0, v.stderr)
            self.assertNotIn("orvproagent.service:", v.stderr)
        r = run_agent(self.agent, "-u")
        self.assertEqual(r.returncode, 0)
        self.assertFalse(os.path.exists(unit))

    def test_lock_version_and_terminate(self):
        r = run_agent(self.agent, "-v")
        self.assertIn("not running", r.stdout)
        self.assertEqual(run_agent(self.agent, "-t").returncode, 1)
        self.agent.start()
        second = run_agent(self.agent, "-e")
        self.assertEqual(second.returncode, 1)
        self.assertIn("already running", second.stderr)
        self.assertIn("running (pid %d)" % self.agent.proc.pid, run_agent(self.agent, "-v").stdout)
        self.assertEqual(run_agent(self.agent, "-p").returncode, 0)
        self.assertEqual(run_agent(self.agent, "-t").returncode, 0)
        self.assertEqual(self.agent.proc.wait(10), 0)
        self.agent.stop()
        self.assertIn("<5>StopAgentService", self.agent.service_log)
        self.assertIn("OrvProAgent service stop", self.agent.debug_log())

    def test_debug_mode_switch(self):
        rows = [(["-exec"], "0"), (["-exec", "-execute"], "1"), (["-exec", "-Execute"], "0"), (["-e"], "1")]
        for args, mode in rows:
            a = Agent(min_uptime=3600)
            a.args = list(args)
            try:
                a.start()
            finally:
                a.stop()
                a.cleanup()
            self.assertIn("<5>OrvProService intial debug mode: %s" % mode, a.service_log, args)

    def test_open_client_once_after_9102(self):
        self.agent.args = ["-e", "-openClient"]
        self.agent.start()
        got = self.agent.wait_launches(1)
        time.sleep(0.5)
        got = self.agent.launches()
        self.assertEqual(len(got), 1)
        self.assertEqual(got[0]["argv"], [""])  # debug mode: one empty argument
        self.assertEqual(got[0]["cwd"], self.agent.home)
        self.agent.stop()
        self.assertIn("OrvProAgentApplication start service. port:%d m_openClient:0 (ret:1)" % self.agent.web,
                      self.agent.service_log)

    def test_open_client_after_9143_when_9102_is_taken(self):
        blocker = socket.socket()
        blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        blocker.bind(("127.0.0.1", self.agent.web))
        blocker.listen()
        try:
            # The blocker answers on the web port, so start() sees all three ports open.
            self.agent.args = ["-e", "-openClient"]
            self.agent.start()
            self.assertEqual(len(self.agent.wait_launches(1)), 1)
        finally:
            self.agent.stop()
            blocker.close()
        self.assertIn("<3>OrvProAgentService listen failed on port:%d" % self.agent.web, self.agent.service_log)
        self.assertIn("port:%d m_openClient:0 (ret:1)" % self.agent.registry, self.agent.service_log)

    def test_a_port_another_program_took_before_the_agent_bound_it_is_replaced(self):
        # What a busy machine does between free_ports() and the agent's bind.
        blocker = socket.socket()
        blocker.bind(("127.0.0.1", self.agent.link))
        blocker.listen()
        taken = self.agent.link
        try:
            self.agent.start()
            self.assertNotEqual(self.agent.link, taken)
            self.assertEqual(self.agent.env["ORV_AGENT_PORTS"],
                             "%d,%d,%d" % (self.agent.web, self.agent.registry, self.agent.link))
        finally:
            self.agent.stop()
            blocker.close()
        self.assertIn("QApSocketServer listening on port:%d" % self.agent.link, self.agent.service_log)

    def test_log_folder_cannot_be_made(self):
        blocked = os.path.join(self.agent.root, "datafile")
        with open(blocked, "w") as f:
            f.write("x")
        self.agent.env["XDG_DATA_HOME"] = blocked
        # The certificate goes elsewhere so that the servers still come up.
        with open(os.path.join(self.agent.config, "ZOLT", "OrvProAgent.ini"), "a") as f:
            f.write("[Tls]\nCertificateFile=%s/cert.pem\n" % self.agent.root)
        self.agent.start()
        self.agent.stop()
        self.assertIn("<3>OrvProAgent file log init failed: %s/ZOLT/OrvProClient/log/OrvProAgent\n" % blocked,
                      self.agent.service_log)
        self.assertIn("<5>OrvProAgentService listening on port:%d" % self.agent.registry, self.agent.service_log)


if __name__ == "__main__":
    unittest.main()
