"""The client link on 9184: relaunch rules, words to the client, sign-out
requests of a logout notice (against the simulator), and the launcher as the
agent runs under the user manager (no debug mode)."""

import asyncio
import hashlib
import json
import os
import shutil
import sqlite3
import ssl
import tempfile
import sys
import time
import unittest
import urllib.parse

import websockets

from agent_harness import Agent, PAGE_ORIGIN, connect, no_reply, request, run

sys.path.insert(0, os.path.join(os.environ.get("ORV_SOURCE_DIR", "../../.."), "simulator", "tests"))
from simharness import Simulator  # noqa: E402

UPTIME = 2  # relaunch threshold of these tests, in seconds
R1 = "orvpro://admin:Pw123@127.0.0.1:1?&CryptData=CRYPTblob99&lang=en&startByRelaunch=1&hasPass=1"
R0 = "orvpro://admin:Pw123@127.0.0.1:1?&CryptData=x&lang=en&startByRelaunch=0&hasPass=1"


def boot(sid, restore=R0, skip="0"):
    return {"Method": "boot_finished", "sid": sid, "restoreParam": restore,
            "assistPanelParam": "assistpanel://op@x?lang=en", "skipRelaunch": skip, "pid": "4242"}


async def link_session(agent, frames, stay, expect_words=0):
    """One client link: sends frames, keeps it `stay` seconds, returns the words heard."""
    words = []
    async with connect(9184, cafile=agent.cert) as ws:
        for f in frames:
            await ws.send(json.dumps(f))
        deadline = time.monotonic() + stay
        while time.monotonic() < deadline:
            got = await no_reply(ws, max(0.01, deadline - time.monotonic()))
            if got is not None:
                words.append(got)
    return words


class ClientLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.agent = Agent(min_uptime=UPTIME, debug=False, env={"DISPLAY": ":77"}).start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()
        log = cls.agent.service_log + cls.agent.debug_log()
        cls.agent.cleanup()
        for secret in ("Pw123", "CRYPTblob99", "JwsSid55", "noticeSid9"):
            assert secret not in log, secret

    def setUp(self):
        self.agent.clear_launches()

    def launched(self, count, timeout=5.0):
        return self.agent.wait_launches(count, timeout)

    def test_relaunch_now_shotdown_skip_and_short_links(self):
        rows = [
            # frames after boot, stay, expected words, expected relaunch argument (None: no relaunch)
            ([{"Method": "relaunch_now", "sid": "a"}], 0.3, ["GetApShotDown"], R0 + "&relaunch=1"),
            ([{"Method": "ap_shotdown", "sid": "a"}], UPTIME + 0.3, ["GetApShotDown"], None),
            ([{"Method": "ap_freeze_relaunch", "sid": "a"}, {"Method": "ap_shotdown", "sid": "a"}], 0.3,
             ["GetApFreezeRelaunch", "GetApShotDown"], None),
            ([], 0.3, [], None),  # lived less than the threshold
            ([{"Method": "refreshRestoreParam", "sid": "a", "restoreParam": "logout=1"},
              {"Method": "relaunch_now", "sid": "a"}], 0.3, ["GetApShotDown"], "logout=1&relaunch=1"),
        ]
        for frames, stay, words, argument in rows:
            self.agent.clear_launches()
            heard = run(link_session(self.agent, [boot("a")] + frames, stay))
            self.assertEqual(heard, words, frames)
            got = self.launched(1, timeout=1.0 if argument is None else 5.0)
            if argument is None:
                self.assertEqual(got, [], frames)
            else:
                self.assertEqual(len(got), 1, frames)
                self.assertEqual(got[0]["url"], argument)
                self.assertEqual(got[0]["urlFileMode"], 0o600)
                # Started in the session, in the program's own folder.
                self.assertEqual(got[0]["cwd"], self.agent.install)
                self.assertEqual(got[0]["display"], ":77")
        # skipRelaunch "1" wins even over relaunch_now, and stays set.
        self.agent.clear_launches()
        run(link_session(self.agent, [boot("a", skip="1"), boot("a", skip="0"), {"Method": "relaunch_now", "sid": "a"}], 0.3))
        self.assertEqual(self.launched(1, timeout=1.0), [])

    def test_third_counted_relaunch_signs_out(self):
        expected = [R1 + "&relaunch=1", R1 + "&relaunch=1", "logout=1&relaunch=1", R1 + "&relaunch=1"]
        for i, argument in enumerate(expected):
            run(link_session(self.agent, [boot("chain", restore=R1)], UPTIME + 0.2))
            got = self.launched(i + 1)
            self.assertEqual(len(got), i + 1)
            self.assertEqual(got[i]["url"], argument, i)

    def test_link_without_boot_starts_client_without_argument(self):
        run(link_session(self.agent, [], UPTIME + 0.2))
        got = self.launched(1)
        self.assertEqual(len(got), 1)
        self.assertEqual(got[0]["argv"], [])
        self.assertIsNone(got[0]["url"])

    def test_words_of_pages_reach_one_link(self):
        async def go():
            async with connect(9184, cafile=self.agent.cert) as a, connect(9184, cafile=self.agent.cert) as b, \
                    connect(9102, origin=PAGE_ORIGIN) as page:
                # These links ask not to be relaunched: under load they can outlive the
                # relaunch threshold, and a relaunch is not what this case is about.
                await a.send(json.dumps(boot("ZOLT_JWS JwsSid55", skip="1")))
                await b.send(json.dumps(boot("JwsSid55", skip="1")))
                await a.send(json.dumps({"Method": "Boot_finished", "sid": "other"}))
                await asyncio.sleep(0.2)
                r = json.loads(await request(page, {"Method": "OpenMonitor", "Sid": "JwsSid55", "ServerIP": "127.0.0.1",
                                                    "ServerPort": 8080, "socket_id": 1}))
                self.assertEqual(r["success"], True)
                heard = [await no_reply(a, 0.5), await no_reply(b, 0.5)]
                self.assertEqual(sorted(h for h in heard if h), ["MoveToTop"])
                # A word the agent does not know announced nothing: "other" is not alive.
                await page.send(json.dumps({"Method": "OpenMonitor", "Sid": "other", "ServerIP": "127.0.0.1",
                                            "ServerPort": 8080}))
                self.assertEqual(len(self.launched(1)), 1)
                await a.send(b"\x01\x02")
                self.assertEqual(await asyncio.wait_for(a.recv(), 5), b"\x01\x02")
        run(go())
        # Closing the two links started nothing more.
        time.sleep(0.5)
        self.assertEqual(len(self.agent.launches()), 1)

    def test_no_display_starts_nothing(self):
        agent = None
        try:
            self.agent.stop()
            agent = Agent(min_uptime=UPTIME, debug=False).start()
            run(link_session(agent, [boot("a"), {"Method": "relaunch_now", "sid": "a"}], 0.3))
            time.sleep(1.0)
            self.assertEqual(agent.launches(), [])
        finally:
            if agent:
                agent.stop()
                self.assertIn("launchGUIApplication active session not found", agent.service_log)
                agent.cleanup()
            type(self).agent = Agent(min_uptime=UPTIME, debug=False, env={"DISPLAY": ":77"}).start()


class Shutdown(unittest.TestCase):
    def test_stop_relaunches_none(self):
        agent = Agent(min_uptime=1, debug=False, env={"DISPLAY": ":77"}).start()
        try:
            async def go():
                async with connect(9184, cafile=agent.cert) as ws:
                    await ws.send(json.dumps(boot("s1")))
                    await asyncio.sleep(1.3)
                    agent.proc.send_signal(15)
                    try:
                        await asyncio.wait_for(ws.recv(), 5)
                    except websockets.ConnectionClosed:
                        pass
                    return ws.close_code
            code = run(go())
            self.assertEqual(agent.proc.wait(10), 0)
            self.assertEqual(code, 1000)
            time.sleep(0.5)
            self.assertEqual(agent.launches(), [])
        finally:
            agent.stop()
            self.assertIn("StopAgentService", agent.service_log)
            agent.cleanup()


class LogoutNotice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()
        # The client's pins: the simulator's certificate for its nvr1 HTTPS port only.
        cls.client_data = tempfile.mkdtemp(prefix="orvagent-clientdata-")
        port = cls.sim.ports("nvr1")["https"]
        der = ssl.PEM_cert_to_DER_cert(ssl.get_server_certificate(("127.0.0.1", port)))
        db = sqlite3.connect(os.path.join(cls.client_data, "appData.db"))
        db.execute("CREATE TABLE certificatePin (host TEXT NOT NULL, port INTEGER NOT NULL, sha256 TEXT NOT NULL, "
                   "createdAt INTEGER, PRIMARY KEY (host, port, sha256))")
        db.execute("INSERT INTO certificatePin VALUES ('127.0.0.1', ?, ?, 0)", (port, hashlib.sha256(der).hexdigest()))
        db.commit()
        db.close()
        cls.agent = Agent(ini_extra="[Client]\nDataPath=%s\n" % cls.client_data).start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()
        cls.agent.cleanup()
        cls.sim.stop()
        shutil.rmtree(cls.client_data, ignore_errors=True)

    def requests(self, prefix):
        st, body = self.sim.control("GET", "/requests?prefix=" + urllib.parse.quote(prefix))
        self.assertEqual(st, 200)
        return body if isinstance(body, list) else body.get("requests", [])

    def wait_requests(self, prefix, count):
        for _ in range(100):
            got = self.requests(prefix)
            if len(got) >= count:
                return got
            time.sleep(0.05)
        return self.requests(prefix)

    def notice(self, **n):
        base = {"baseUrl": "http://127.0.0.1:%d" % self.sim.ports("nvr1")["http"], "apiPrefix": "orvpro",
                "osType": "meros", "sid": "noticeSid9", "sendLoginNotice": True, "sendEliminateToken": True,
                "computerName": "desk 1&2", "computerIp": "10.1.1.1"}
        base.update(n)
        return {"Method": "logoutNotice", "sid": "n", "pid": "1", "notice": base}

    def test_meros_and_daros(self):
        self.sim.control("DELETE", "/requests")
        run(link_session(self.agent, [self.notice()], 0.1))
        got = self.wait_requests("/orvpro/", 2)
        self.assertEqual([(r["method"], r["path"]) for r in got],
                         [("GET", "/orvpro/apis/orvuser.cgi"), ("POST", "/orvpro/auth/v1/invalidate_token")])
        self.assertEqual(got[0]["query"], {"sid": "noticeSid9", "act": "logout", "ip": "10.1.1.1", "comp_name": "desk 1&2"})
        self.assertNotIn("authorization", {k.lower() for k, _ in got[0]["headers"]})
        self.assertIn(("authorization", "noticeSid9"), [(k.lower(), v) for k, v in got[1]["headers"]])
        self.assertEqual(got[1]["query"], {"computer_name": "desk 1&2"})

        self.sim.control("DELETE", "/requests")
        run(link_session(self.agent, [self.notice(osType="daros", refreshToken="rt-1", apiPrefix="")], 0.1))
        got = self.wait_requests("/", 2)
        self.assertEqual([(r["method"], r["path"]) for r in got],
                         [("GET", "/apis/orvuser.cgi"), ("GET", "/daros/oauth/logout")])
        self.assertEqual(got[1]["query"], {"zsauth_type": "3", "access_token": "noticeSid9", "refresh_token": "rt-1"})

        self.sim.control("DELETE", "/requests")
        run(link_session(self.agent, [self.notice(sendLoginNotice=False), self.notice(baseUrl=""),
                                      self.notice(sendLoginNotice=False, sendEliminateToken=False)], 0.1))
        got = self.wait_requests("/", 1)
        time.sleep(0.5)
        self.assertEqual([r["path"] for r in self.requests("/")], ["/orvpro/auth/v1/invalidate_token"])


    def test_tls_trust_by_pin_only(self):
        tls = "https://127.0.0.1:%d" % self.sim.ports("nvr1")["https"]
        other = "https://127.0.0.1:%d" % self.sim.ports("center")["https"]
        self.sim.control("DELETE", "/requests")
        # Pinned for nvr1's port: verified by the pin. center presents the same
        # certificate on another port, which is not pinned: refused.
        run(link_session(self.agent, [self.notice(baseUrl=tls, sendLoginNotice=False),
                                      self.notice(baseUrl=other, sendLoginNotice=False)], 0.1))
        got = self.wait_requests("/orvpro/auth/v1/invalidate_token", 1)
        time.sleep(1.0)
        got = self.requests("/")
        self.assertEqual([(r["path"], r["tls"], r["port"]) for r in got],
                         [("/orvpro/auth/v1/invalidate_token", True, self.sim.ports("nvr1")["https"])])


if __name__ == "__main__":
    unittest.main()
