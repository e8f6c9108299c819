"""Another OS user on the same machine: every agent port refuses its
connections at accept, before any handshake or command, and while it holds
many idle connections the registry still answers the agent's own user.

Needs root (a throwaway user is made with useradd and removed after); where
that is not possible the case is skipped, and the test runner reports that to
CTest. What the other user runs is copied into a temporary folder it can read:
the checkout may be private to root."""

import asyncio
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

from agent_harness import PAGE_ORIGIN, Agent, connect, request, run

PEER = r'''
import asyncio, json, socket, ssl, sys, time
import websockets
web, registry, link = (int(p) for p in sys.argv[1].split(","))

async def attempt(port, secure, origin):
    ctx = None
    if secure:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT); ctx.check_hostname = False; ctx.verify_mode = ssl.CERT_NONE
    url = ("wss" if secure else "ws") + "://127.0.0.1:%d" % port
    try:
        async with websockets.connect(url, ssl=ctx, origin=origin, open_timeout=5) as ws:
            await ws.send(json.dumps({"Method": "OpenMonitor", "Sid": "OtherUserSid", "ServerIP": "127.0.0.1",
                                      "ServerPort": 47103}))
            await ws.send(json.dumps({"method": "instance.list"}))
            return "open: " + str(await asyncio.wait_for(ws.recv(), 5))
    except Exception as e:
        return "refused: " + type(e).__name__

async def main():
    out = {"web": await attempt(web, False, "https://evil.example"),
           "web-no-origin": await attempt(web, False, None),
           "registry": await attempt(registry, True, None),
           "link": await attempt(link, True, None)}
    # Sixty idle connections to the registry, held while the owner asks.
    idle = []
    for _ in range(60):
        s = socket.socket()
        s.connect(("127.0.0.1", registry))
        idle.append(s)
    print(json.dumps(out), flush=True)
    sys.stdin.readline()
    # Each was closed at accept, unread: reading gives end of file at once.
    closed = 0
    for s in idle:
        s.settimeout(2)
        try:
            closed += s.recv(1) == b""
        except OSError:
            closed += 1
    print(json.dumps({"idleClosed": closed}), flush=True)

asyncio.run(main())
'''


def can_run():
    if os.geteuid() != 0:
        return "needs another user: runs as root, to make a throwaway one with useradd"
    for tool in ("useradd", "userdel", "setpriv"):
        if not shutil.which(tool):
            return "needs another user: %s is missing" % tool
    return None


@unittest.skipIf(can_run(), can_run() or "")
class OtherUser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user = "orvt%d" % (os.getpid() % 100000)
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", cls.user],
                       check=True, capture_output=True)
        cls.folder = tempfile.mkdtemp(prefix="orvagent-otheruser-")
        os.chmod(cls.folder, 0o755)
        cls.peer = os.path.join(cls.folder, "peer.py")
        with open(cls.peer, "w") as f:
            f.write(PEER)
        os.chmod(cls.peer, 0o644)
        cls.agent = Agent(min_uptime=3600).start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()
        cls.agent.cleanup()
        shutil.rmtree(cls.folder, ignore_errors=True)
        subprocess.run(["userdel", cls.user], capture_output=True)

    def test_every_port_refuses_at_accept_and_the_registry_stays_available(self):
        entry = pwd.getpwnam(self.user)
        ports = "%d,%d,%d" % self.agent.ports
        peer = subprocess.Popen(["setpriv", "--reuid=%d" % entry.pw_uid, "--regid=%d" % entry.pw_gid, "--clear-groups",
                                 "/usr/bin/python3", self.peer, ports], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, cwd=self.folder,
                                env={"PATH": "/usr/bin:/bin", "HOME": self.folder})
        try:
            first = json.loads(peer.stdout.readline() or "{}")
            # The other user's sixty connections are open now: the owner is
            # still served.

            async def own_list():
                # A sanitized agent under a loaded machine accepts slowly; the
                # bound below is the check, not the connection's own time-out.
                async with connect(9143, cafile=self.agent.cert, open_timeout=20) as tool:
                    return json.loads(await request(tool, {"method": "instance.list"}))
            listed = run(own_list())
            peer.stdin.write("\n")
            peer.stdin.flush()
            second = json.loads(peer.stdout.readline() or "{}")
        finally:
            peer.stdin.close()
            peer.wait(20)
            err = peer.stderr.read()
            peer.stdout.close()
            peer.stderr.close()
        self.assertEqual(sorted(first), ["link", "registry", "web", "web-no-origin"], err)
        for name, result in first.items():
            self.assertTrue(result.startswith("refused"), (name, result))
        self.assertTrue(listed["ok"])
        self.assertEqual(second.get("idleClosed"), 60, err)
        # Nothing was started for the other user's OpenMonitor.
        self.assertEqual(self.agent.launches(), [])
        with open(self.agent.stderr.name, encoding="utf-8", errors="replace") as f:
            log = f.read()
        # The idle connections were never in the registry's way: each was
        # refused at accept (four attempts and sixty idle ones), not left to
        # the handshake bound, which says nothing of the kind. This holds on
        # a machine of any speed, where a time bound did not.
        refused = log.count("refused a connection of another user (uid %d)" % entry.pw_uid)
        self.assertGreaterEqual(refused, 64, log[-2000:])
        self.assertIn("OrvProAgentService refused a connection of another user (uid %d)" % entry.pw_uid, log)
        self.assertIn("AP Server refused a connection of another user (uid %d)" % entry.pw_uid, log)
        self.assertNotIn("OtherUserSid", log)



if __name__ == "__main__":
    unittest.main()
