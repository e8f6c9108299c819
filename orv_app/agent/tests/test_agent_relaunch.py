"""The real client started by the agent: a client that ends through its
ordinary path (SIGTERM, as a session logout or `systemctl stop` sends) tells
the agent before it closes, so the agent does not start it again; a client
that is killed (SIGKILL) is started again. The client runs on its own Xvfb
display; without Xvfb or a client build the cases are skipped (the test
runner reports that to CTest)."""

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

from agent_harness import Agent, connect, free_ports, run


def refusing_port():
    return free_ports(1)[0]

CLIENT = os.environ.get("ORV_CLIENT_BIN", "")
SLOW = 4 if os.environ.get("ORV_SANITIZE") else 1


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def missing():
    return [name for name, ok in (("Xvfb", shutil.which("Xvfb")),
                                  ("a client build (ORV_CLIENT_BIN)", CLIENT and os.path.isfile(CLIENT))) if not ok]


@unittest.skipIf(missing(), "needs %s" % ", ".join(missing()))
class Relaunch(unittest.TestCase):
    def setUp(self):
        self.xvfb = None
        for number in random.sample(range(300, 900), 20):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            proc = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: proc.poll() is not None or os.path.exists("/tmp/.X11-unix/X%d" % number), 20) \
                    and proc.poll() is None:
                self.xvfb, display = proc, ":%d" % number
                break
            proc.kill()
            proc.wait()
        self.assertIsNotNone(self.xvfb, "no Xvfb display could be started")
        self.agent = Agent(min_uptime=0, install_client=False, extra_args=["-openClient"],
                           env={"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LIBGL_ALWAYS_SOFTWARE": "1",
                                "DISABLE_HANG_DETECT": "1"})
        # The agent starts this wrapper as its client program: it records the
        # start and becomes the real client (same process id).
        self.starts = os.path.join(self.agent.records, "starts")
        wrapper = os.path.join(self.agent.install, "OrvProClient")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\necho $$ >> "%s"\nexec "%s" "$@" >> "%s/client-output.txt" 2>&1\n'
                    % (self.starts, os.path.abspath(CLIENT), self.agent.root))
        os.chmod(wrapper, 0o755)
        data = os.path.join(self.agent.data, "ZOLT", "OrvProClient")
        os.makedirs(data, exist_ok=True)
        with sqlite3.connect(os.path.join(data, "appData.db")) as db:
            db.execute("CREATE TABLE IF NOT EXISTS setting (key TEXT UNIQUE, value TEXT)")
            db.execute("INSERT OR REPLACE INTO setting VALUES ('quickStart', '0')")

    def tearDown(self):
        # The agent first: its shutdown relaunches nothing.
        self.agent.stop()
        for pid in self.pids():
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        self.xvfb.terminate()
        self.xvfb.wait(10)
        self.agent.cleanup()

    def pids(self):
        try:
            with open(self.starts) as f:
                return [int(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def log(self):
        with open(self.agent.stderr.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def client_output(self):
        try:
            with open(os.path.join(self.agent.root, "client-output.txt"), errors="replace") as f:
                return f.read()[-3000:]
        except FileNotFoundError:
            return ""

    def linked(self, count):
        """The `count`-th client link is up at both ends: the client has sent its first word on it."""
        def words():
            log = self.log()
            return log.count("method=refreshRestoreParam") + log.count("method=boot_finished")
        return wait_for(lambda: words() >= count, 60 * SLOW)

    def test_sigterm_is_not_relaunched_and_sigkill_is(self):
        self.agent.start()
        self.assertTrue(wait_for(lambda: len(self.pids()) == 1, 20), self.log())
        self.assertTrue(self.linked(1), self.log() + self.client_output())
        first = self.pids()[0]
        os.kill(first, signal.SIGTERM)
        self.assertTrue(wait_for(lambda: not alive(first), 30 * SLOW), self.client_output())
        self.assertTrue(wait_for(lambda: "session disconnected: 1" in self.log(), 10))
        # Nothing more is started.
        time.sleep(3)
        self.assertEqual(len(self.pids()), 1, self.log())
        self.assertIn("method=ap_shotdown", self.log())

        # A killed client announces nothing: the agent starts it again. This
        # one the agent starts for a program of the operator's (no Origin),
        # towards a port that refuses.
        async def open_monitor():
            async with connect(9102) as tool:
                await tool.send(json.dumps({"Method": "OpenMonitor", "Sid": "RelaunchSid", "ServerIP": "127.0.0.1",
                                            "ServerPort": refusing_port()}))
        run(open_monitor())
        self.assertTrue(wait_for(lambda: len(self.pids()) == 2, 20), self.log())
        self.assertTrue(self.linked(2), self.log() + self.client_output())
        second = self.pids()[1]
        os.kill(second, signal.SIGKILL)
        self.assertTrue(wait_for(lambda: len(self.pids()) == 3, 20 * SLOW), self.log())
        self.assertIn("launch app:", self.log())


    def test_a_client_started_before_the_agent_links_once_it_comes(self):
        # No agent yet, so no certificate: the client's first attempts fail.
        self.assertFalse(os.path.exists(self.agent.cert))
        client = subprocess.Popen([os.path.join(self.agent.install, "OrvProClient")], env=self.agent.env,
                                  cwd=self.agent.home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(wait_for(lambda: len(self.pids()) == 1, 20))
            time.sleep(4 * SLOW)
            self.assertIsNone(client.poll(), self.client_output())
            # The agent comes and makes its certificate; the client's next
            # attempt reads it and links (the first back-off step is 5 s).
            self.agent.args = ["-e"]
            self.agent.start()
            self.assertTrue(self.linked(1), self.log() + self.client_output())
        finally:
            client.terminate()
            client.wait(30 * SLOW)



if __name__ == "__main__":
    unittest.main()
