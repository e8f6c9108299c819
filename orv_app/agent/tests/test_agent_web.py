"""The agent's web-page commands and instance registry on 9102 and 9143."""

import asyncio
import json
import os
import pwd
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time
import unittest

import websockets

from agent_harness import Agent, PAGE_ORIGIN, connect, no_reply, request, run

SECRETS = ("Sid4711secret", "CRYPTblob99", "RTok5544", "autoSecret123")


class WebPageCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.agent = Agent(min_uptime=3600).start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()
        log = cls.agent.service_log + cls.agent.debug_log()
        cls.agent.cleanup()
        # Secrets sent in frames never reach either log.
        for s in SECRETS:
            assert s not in log, s

    def setUp(self):
        self.agent.clear_launches()

    def test_initial_on_both_ports(self):
        async def go():
            for port in (9102, 9143):
                async with connect(port, origin=PAGE_ORIGIN) as ws:
                    r = json.loads(await request(ws, {"Method": "Initial", "socket_id": 7}))
                    self.assertEqual(r, {"Method": "Initial", "success": True, "socket_id": 7,
                                         "client_version": "2.9.0.1770",
                                         "orvpro_cms_server": {"upper": "0.0.0.0", "lower": "1.0.0.0"},
                                         "orvpro_server": {"upper": "0.0.0.0", "lower": "1.0.0.0"}})
                    raw = await request(ws, {"Method": "Initial"})
                    self.assertNotIn("socket_id", raw)
                    self.assertTrue(raw.startswith('{"Method":"Initial","client_version"'), raw)
                    await ws.send('{"Method":"initial"}')
                    self.assertIsNone(await no_reply(ws, 0.3))
                    await ws.send(b"\x00\x01bin")
                    self.assertEqual(await asyncio.wait_for(ws.recv(), 5), b"\x00\x01bin")
        run(go())

    def test_non_local_peer_closed_1011(self):
        async def go():
            s = socket.socket()
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", self.agent.web))
            async with websockets.connect("ws://127.0.0.1:%d" % self.agent.web, sock=s, open_timeout=5) as ws:
                with self.assertRaises(websockets.ConnectionClosed):
                    await asyncio.wait_for(ws.recv(), 5)
                self.assertEqual(ws.close_code, 1011)
        run(go())

    def test_launch_url_table(self):
        base = {"Method": "OpenMonitor", "ServerIP": "10.0.0.5", "ServerPort": 8080, "socket_id": "s"}
        rows = [
            ({"UseSSL": 1, "Sid": "Sid4711secret"}, "orvpros://admin:Sid4711secret@10.0.0.5:8080?CMS=0&CryptData=noData"),
            ({"UseSSL": True, "Sid": "a"}, "orvpro://admin:a@10.0.0.5:8080?CMS=0&CryptData=noData"),
            ({"Product": "CMS", "Sid": "b", "Language": "ENG"},
             "orvpro://admin:b@10.0.0.5:8080?CMS=1&CryptData=noData&lang=en"),
            ({"Product": "cms", "Sid": "c", "Language": "XXX", "ServerPort": "8080", "CryptData": "a+b/c="},
             "orvpro://admin:c@10.0.0.5:0?CMS=0&CryptData=a%2Bb%2Fc%3D"),
            ({"Sid": "x@evil:1/p?q", "RefreshToken": "RTok5544", "ClientId": "cid-1", "Language": "SCH"},
             "orvpro://admin:x%40evil%3A1%2Fp%3Fq@10.0.0.5:8080?CMS=0&CryptData=noData&lang=zh_CN"
             "&RefreshToken=RTok5544&ClientID=cid-1"),
            ({"Sid": "d", "ServerIP": "::1"}, "orvpro://admin:d@[::1]:8080?CMS=0&CryptData=noData"),
            ({"Sid": "e", "ServerIP": "nvr.example.com"}, "orvpro://admin:e@nvr.example.com:8080?CMS=0&CryptData=noData"),
        ]

        async def go():
            # A program of the operator's own (no Origin): neither origin rule
            # nor launch rate applies.
            async with connect(9102) as ws:
                for fields, url in rows:
                    self.agent.clear_launches()
                    await ws.send(json.dumps({**base, **fields}))
                    got = self.agent.wait_launches(1)
                    self.assertEqual(len(got), 1, fields)
                    self.assertEqual(got[0]["url"], url)
                    self.assertEqual(got[0]["urlFileMode"], 0o600)
                    self.assertEqual(len(got[0]["argv"]), 1)
                    self.assertTrue(got[0]["argv"][0].startswith("-launchurl-file="))
                    self.assertNotIn("Sid4711", " ".join(got[0]["argv"]))
        run(go())

    def test_invalid_parameters_refused(self):
        rows = [{"ServerIP": "evil.com/x"}, {"ServerIP": ""}, {"ServerIP": "a b"},
                {"RefreshToken": "a&CMS=1"}, {"RefreshToken": "a#b"}, {"RefreshToken": "a%26"},
                {"ClientId": "a b"}, {"ClientId": "a\x01"}]

        async def go():
            async with connect(9102, origin=PAGE_ORIGIN) as ws:
                for fields in rows:
                    msg = {"Method": "OpenMonitor", "Sid": "s1", "ServerIP": "10.0.0.5", "ServerPort": 1,
                           "socket_id": 3, **fields}
                    r = json.loads(await request(ws, msg))
                    self.assertEqual(r, {"Method": "OpenMonitor", "socket_id": 3, "success": False,
                                         "error_msg": "INVALID_PARAMETER"}, fields)
            self.assertEqual(self.agent.wait_launches(1, timeout=0.5), [])
        run(go())

    def test_open_monitor_absent_running_and_closing_client(self):
        sid = "Sid4711secret"
        self.agent.behaviour(link=True, stay=4.0, messages=[])
        open_msg = {"Method": "OpenMonitor", "Sid": sid, "ServerIP": "127.0.0.1", "ServerPort": 8080,
                    "CryptData": "CRYPTblob99", "socket_id": 1}

        async def go():
            async with connect(9143, origin=PAGE_ORIGIN) as a, connect(9143, origin=PAGE_ORIGIN) as b:
                # Absent client: started, and the page hears back once it booted.
                r = json.loads(await request(a, open_msg, timeout=10))
                self.assertEqual(r, {"Method": "OpenMonitor", "socket_id": 1, "success": True})
                self.assertEqual(len(self.agent.launches()), 1)
                # Running client: answered at once and brought to the front.
                r = json.loads(await request(b, {**open_msg, "socket_id": 2}))
                self.assertEqual(r, {"Method": "OpenMonitor", "socket_id": 2, "success": True})
                self.assertEqual(
                    await request(b, {"Method": "CheckAlive", "Sid": sid}),
                    '{"Method":"CheckAlive","success":true,"alive":true}')
                # CheckAlive on a socket that never opened this sid: silence.
                async with connect(9143, origin=PAGE_ORIGIN) as c:
                    await c.send(json.dumps({"Method": "CheckAlive", "Sid": sid}))
                    self.assertIsNone(await no_reply(c, 0.4))
                await b.send(json.dumps({"Method": "OnEventLogout", "Sid": sid}))
                self.assertIsNone(await no_reply(b, 0.4))
            records = self.agent.wait_launches(1)
            # Wait until the client's link ended and its words were recorded.
            for _ in range(100):
                records = self.agent.launches()
                if "words" in records[0]:
                    break
                await asyncio.sleep(0.1)
            self.assertEqual(records[0].get("words"), ["MoveToTop", "WebLogout"], records[0])
            self.assertEqual(len(self.agent.launches()), 1)
        run(go())

    def test_in_closing(self):
        sid = "closingSid"
        self.agent.behaviour(link=True, stay=2.5, messages=[{"Method": "ap_shotdown"}])
        open_msg = {"Method": "OpenMonitor", "Sid": sid, "ServerIP": "127.0.0.1", "ServerPort": 8080, "socket_id": 5}

        async def go():
            async with connect(9102, origin=PAGE_ORIGIN) as ws:
                r = json.loads(await request(ws, open_msg, timeout=10))
                self.assertTrue(r["success"])
                await asyncio.sleep(0.3)
                r = json.loads(await request(ws, open_msg))
                self.assertEqual(r, {"Method": "OpenMonitor", "socket_id": 5, "success": False,
                                     "error_msg": "IN_CLOSING"})
                await asyncio.sleep(3)
                # The link has closed: a new OpenMonitor starts a client again.
                self.agent.behaviour(link=False)
                await ws.send(json.dumps(open_msg))
                self.assertEqual(len(self.agent.wait_launches(2)), 2)
            words = [r.get("words") for r in self.agent.launches() if "words" in r]
            self.assertEqual(words, [["GetApShotDown"]])
        run(go())


class MissingClient(unittest.TestCase):
    def test_exe_not_exist_and_registry_still_served(self):
        agent = Agent(install_client=False).start()
        try:
            async def go():
                async with connect(9102, origin=PAGE_ORIGIN) as ws:
                    for msg in ({"Method": "Initial", "socket_id": 1}, {"Method": "OpenMonitor", "Sid": "q"}, "not json"):
                        r = json.loads(await request(ws, msg))
                        expect = dict(msg) if isinstance(msg, dict) else {}
                        expect.update(success=False, error_msg="EXE_NOT_EXIST")
                        self.assertEqual(r, expect)
                async with connect(9143) as tool:
                    r = json.loads(await request(tool, {"method": "instance.list"}))
                    self.assertTrue(r["ok"])
            run(go())
        finally:
            agent.stop()
            agent.cleanup()


def reg(**p):
    base = {"instanceId": "inst-1", "pid": 4711, "port": 8080, "startedAt": "2026-12-19T07:00:00Z",
            "automationSecret": "autoSecret123", "protocolVersion": "1"}
    base.update(p)
    return {"method": "register", "params": {k: v for k, v in base.items() if v is not None}}


class Registry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.agent = Agent().start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()
        log = cls.agent.service_log + cls.agent.debug_log()
        cls.agent.cleanup()
        assert "autoSecret123" not in log and "otherSecret" not in log

    def test_field_checks(self):
        missing = "Missing required field: "
        rows = [
            (reg(instanceId=None), "REGISTRY_INVALID_ARGUMENT", missing + "instanceId"),
            (reg(instanceId="  "), "REGISTRY_INVALID_ARGUMENT", missing + "instanceId"),
            (reg(pid=0), "REGISTRY_INVALID_ARGUMENT", missing + "pid"),
            (reg(pid="abc"), "REGISTRY_INVALID_ARGUMENT", missing + "pid"),
            (reg(port="8080"), "REGISTRY_INVALID_ARGUMENT", missing + "port"),
            (reg(port=8080.5), "REGISTRY_INVALID_ARGUMENT", missing + "port"),
            (reg(startedAt=""), "REGISTRY_INVALID_ARGUMENT", missing + "startedAt"),
            (reg(automationSecret=None), "REGISTRY_INVALID_ARGUMENT", missing + "automationSecret"),
            (reg(protocolVersion=1), "REGISTRY_INVALID_ARGUMENT", missing + "protocolVersion"),
            (reg(protocolVersion="2"), "REGISTRY_PROTOCOL_UNSUPPORTED", "Unsupported protocolVersion"),
        ]

        async def go():
            async with connect(9143) as ws:
                for msg, code, message in rows:
                    r = json.loads(await request(ws, msg))
                    self.assertEqual(r["code"], code, msg)
                    self.assertEqual(r["message"], message)
                    self.assertEqual(r["statusHint"], 400)
                    self.assertFalse(r["ok"])
                    if code == "REGISTRY_PROTOCOL_UNSUPPORTED":
                        self.assertEqual(r["data"], {"supportedProtocolVersion": "1", "protocolVersion": "2"})
                    else:
                        self.assertEqual(r["data"], {})
                r = await request(ws, {"method": "instance.list"})
                self.assertEqual(r, '{"code":"REGISTRY_OK","data":{"instances":[],"supportedProtocolVersion":"1"},"ok":true}')
                await ws.send(json.dumps({"method": "instance.List"}))
                # Not a registry request: goes on as a web-page frame without "Method".
                self.assertIsNone(await no_reply(ws, 0.3))
        run(go())

    def test_register_list_unregister(self):
        async def go():
            async with connect(9143) as a, connect(9143) as b, connect(9102) as plain:
                r = await request(a, reg(pid="4711", protocolVersion=" 1 ", isLoggedIn="true", readyState="connected",
                                         instanceId=" inst-1 "))
                self.assertEqual(r, '{"code":"REGISTRY_OK","data":{"instanceId":"inst-1","protocolVersion":"1"},"ok":true}')
                lst = json.loads(await request(b, {"method": "instance.list", "params": 5}))
                self.assertEqual(lst["data"]["instances"], [{
                    "instanceId": "inst-1", "pid": 4711, "port": 8080, "startedAt": "2026-12-19T07:00:00Z",
                    "automationSecret": "autoSecret123", "protocolVersion": "1", "readyState": "connected",
                    "isLoggedIn": False}])
                self.assertEqual(json.loads(await request(plain, {"method": "instance.list"}))["data"]["instances"], [])
                # Same socket again: one entry with the second values.
                await request(a, reg(port=9090, isLoggedIn=True, username="op"))
                inst = json.loads(await request(b, {"method": "instance.list"}))["data"]["instances"]
                self.assertEqual([(i["port"], i["isLoggedIn"], i.get("username")) for i in inst], [(9090, True, "op")])
                # Another live socket may not take it over, not even to remove it.
                r = json.loads(await request(b, reg(pid=999, automationSecret="otherSecret")))
                self.assertEqual((r["code"], r["statusHint"], r["data"]), ("REGISTRY_FORBIDDEN", 403, {"instanceId": "inst-1"}))
                r = json.loads(await request(b, {"method": "unregister", "params": {"instanceId": "inst-1"}}))
                self.assertEqual((r["code"], r["message"]), ("REGISTRY_FORBIDDEN", "Instance is owned by a different socket"))
                r = json.loads(await request(b, {"method": "unregister", "params": {"instanceId": " nope "}}))
                self.assertEqual((r["code"], r["statusHint"], r["data"]), ("REGISTRY_NOT_FOUND", 404, {"instanceId": "nope"}))
                # A new socket claiming the owner's pid takes nothing: the kernel
                # shows the socket is not that process's.
                r = json.loads(await request(b, reg(pid=4711)))
                self.assertEqual(r["code"], "REGISTRY_FORBIDDEN")
                # The same program re-registering over a new socket takes its entry along
                # (this test process holds both sockets).
                r = json.loads(await request(a, reg(pid=os.getpid())))
                self.assertEqual(r["code"], "REGISTRY_OK")
                r = json.loads(await request(b, reg(pid=os.getpid())))
                self.assertEqual(r["code"], "REGISTRY_OK")
                r = json.loads(await request(a, {"method": "unregister", "params": {"instanceId": "inst-1"}}))
                self.assertEqual(r["code"], "REGISTRY_FORBIDDEN")
                r = json.loads(await request(b, {"method": "unregister", "params": {"instanceId": "inst-1"}}))
                self.assertEqual(r, {"ok": True, "code": "REGISTRY_REMOVED", "data": {"instanceId": "inst-1"}})
                await request(a, reg(instanceId="inst-2"))
            # The owner closed: the entry is gone, and a new owner may register.
            async with connect(9143) as c:
                for _ in range(50):
                    inst = json.loads(await request(c, {"method": "instance.list"}))["data"]["instances"]
                    if not inst:
                        break
                    await asyncio.sleep(0.05)
                self.assertEqual(inst, [])
        run(go())

    def test_pages_are_refused(self):
        async def go():
            async with connect(9143, origin=PAGE_ORIGIN) as page:
                for msg in ({"method": "instance.list"}, reg(), {"method": "unregister", "params": {"instanceId": "x"}}):
                    r = json.loads(await request(page, msg))
                    self.assertEqual((r["ok"], r["code"], r["statusHint"]), (False, "REGISTRY_FORBIDDEN", 403))
                    self.assertNotIn("instances", r["data"])
        run(go())



def wait_for_words(agent, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        got = agent.launches()
        if got and all("words" in r for r in got):
            return [True]
        time.sleep(0.05)
    return []


def open_monitor(sid, ip, port, ssl=0, socket_id=1):
    return {"Method": "OpenMonitor", "Sid": sid, "ServerIP": ip, "ServerPort": port, "UseSSL": ssl,
            "socket_id": socket_id}


class OriginPolicy(unittest.TestCase):
    """Which pages may open which server, and how often."""

    @classmethod
    def setUpClass(cls):
        # The servers the operator signed in to before, as the client stores them.
        cls.client_data = tempfile.mkdtemp(prefix="orvagent-known-")
        db = sqlite3.connect(os.path.join(cls.client_data, "appData.db"))
        db.execute("CREATE TABLE connectionHistory (host TEXT, user TEXT, pwd TEXT, time INTEGER, alias TEXT, "
                   "hostName TEXT)")
        db.execute("INSERT INTO connectionHistory (host, user, time) VALUES ('https://nvr.known:443', 'YQ==', 5)")
        db.execute("INSERT INTO connectionHistory (time) VALUES (1)")
        db.execute("CREATE TABLE loginProfileServerMembers (profileGUID TEXT, memberGUID TEXT, ip TEXT, port TEXT, "
                   "securePort TEXT, ssl BOOLEAN)")
        db.execute("INSERT INTO loginProfileServerMembers VALUES ('p', 'm', '10.7.7.7', '8080', '8443', 1)")
        db.commit()
        db.close()
        cls.agent = Agent(min_uptime=3600, ini_extra="[Client]\nDataPath=%s\n" % cls.client_data).start()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()
        cls.log = cls.agent.service_log + cls.agent.debug_log()
        cls.agent.cleanup()
        shutil.rmtree(cls.client_data, ignore_errors=True)
        assert "OriginSid" not in cls.log

    def setUp(self):
        self.agent.clear_launches()

    def test_origins(self):
        # (page origin, server opened, launched, the client asks first)
        rows = [
            ("https://evil.example", ("127.0.0.1", 47103, 0), False, None),
            ("null", ("127.0.0.1", 8080, 0), False, None),
            ("http://10.0.0.5:8080", ("10.0.0.5", 8080, 0), True, True),        # its own page, never used
            ("https://10.0.0.5:8080", ("10.0.0.5", 8080, 0), False, None),      # scheme differs
            ("http://10.0.0.5:8081", ("10.0.0.5", 8080, 0), False, None),       # port differs
            ("https://NVR.known", ("nvr.known", 443, 1), True, False),          # default port, known
            ("https://nvr.known", ("10.9.9.9", 80, 0), True, True),             # a known server's page
            ("http://10.7.7.7:8080", ("10.7.7.7", 8443, 1), True, False),       # a profile member
        ]
        for i, (origin, (ip, port, ssl), launched, asks) in enumerate(rows):
            self.agent.clear_launches()

            async def go():
                async with connect(9102, origin=origin) as ws:
                    await ws.send(json.dumps(open_monitor("OriginSid%d" % i, ip, port, ssl, socket_id=i)))
                    return await no_reply(ws, 1.0 if not launched else 0.3)
            reply = run(go())
            got = self.agent.wait_launches(1, timeout=3.0 if launched else 0.5)
            self.assertEqual(len(got), 1 if launched else 0, (origin, ip, port))
            if launched:
                self.assertEqual("&askOpen=1" in got[0]["url"], asks, got[0]["url"])
            else:
                self.assertEqual(json.loads(reply), {"Method": "OpenMonitor", "socket_id": i, "success": False,
                                                     "error_msg": "ORIGIN_NOT_ALLOWED"}, origin)
        with open(self.agent.stderr.name, encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertIn("OpenMonitor refused: origin https://evil.example is neither the server it opens", log)

    def test_a_declined_request_answers_the_page(self):
        # The client asked the operator, who declined: it sends open_cancelled
        # instead of boot_finished, and the page hears why.
        self.agent.behaviour(link=True, boot=False, stay=1.0, messages=[{"Method": "open_cancelled"}])

        async def go():
            async with connect(9102, origin="http://10.0.0.9:8080") as ws:
                await ws.send(json.dumps(open_monitor("DeclinedSid", "10.0.0.9", 8080, socket_id=4)))
                return json.loads(await asyncio.wait_for(ws.recv(), 10))
        self.assertEqual(run(go()), {"Method": "OpenMonitor", "socket_id": 4, "success": False,
                                     "error_msg": "CANCELLED_BY_USER"})
        got = self.agent.wait_launches(1)
        self.assertIn("&askOpen=1", got[0]["url"])
        # The stand-in client has ended its link (it writes its record again then).
        self.assertTrue(any(wait_for_words(self.agent)), self.agent.launches())

    def test_a_burst_is_cut_to_the_rate(self):
        async def go():
            replies = []
            async with connect(9143, origin="http://10.0.0.6:8080") as ws:
                for i in range(10):
                    await ws.send(json.dumps(open_monitor("RateSid%d" % i, "10.0.0.6", 8080, socket_id=i)))
                for _ in range(7):
                    replies.append(json.loads(await asyncio.wait_for(ws.recv(), 5)))
            # Another page is counted apart.
            async with connect(9143, origin="http://10.0.0.8:8080") as other:
                await other.send(json.dumps(open_monitor("RateOther", "10.0.0.8", 8080)))
                await no_reply(other, 0.3)
            return replies
        replies = run(go())
        self.assertEqual({(r["success"], r["error_msg"]) for r in replies}, {(False, "TOO_MANY_REQUESTS")})
        self.assertEqual(sorted(r["socket_id"] for r in replies), list(range(3, 10)))
        time.sleep(0.5)
        urls = [l["url"] for l in self.agent.wait_launches(4)]
        self.assertEqual(len(urls), 4, urls)
        self.assertEqual(sum("10.0.0.8" in u for u in urls), 1)


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Limits(unittest.TestCase):
    """Huge messages and many connections from the agent's own user."""

    def test_huge_message_closed_1009_and_logs_stay_small(self):
        agent = Agent(min_uptime=3600).start()
        try:
            before = vm_hwm_kib(agent.proc.pid)

            async def go():
                codes = {}
                for port in (9102, 9143, 9184):
                    async with connect(port, origin=PAGE_ORIGIN if port == 9102 else None, cafile=None,
                                       max_size=None) as ws:
                        with self.assertRaises(websockets.ConnectionClosed):
                            # The agent may close while the message is still going out.
                            await ws.send('{"Method":"Initial","pad":"' + "a" * (10 * 1024 * 1024) + '"}')
                            await asyncio.wait_for(ws.recv(), 20)
                        codes[port] = ws.close_code
                # The port still serves.
                async with connect(9102, origin=PAGE_ORIGIN) as ws:
                    r = json.loads(await request(ws, {"Method": "Initial", "socket_id": 9}))
                return codes, r
            codes, r = run(go())
            self.assertEqual(codes, {9102: 1009, 9143: 1009, 9184: 1009})
            self.assertEqual(r["socket_id"], 9)
            grown = vm_hwm_kib(agent.proc.pid) - before
            print("agent peak memory growth after three 10 MB messages: %d KiB" % grown)
            # Under AddressSanitizer freed memory is held in its quarantine
            # (256 MiB by default), so the peak says nothing of what the agent
            # keeps; the plain run checks it.
            if not os.environ.get("ASAN_OPTIONS"):
                self.assertLess(grown, 64 * 1024)
        finally:
            agent.stop()
            logs = agent.service_log + agent.debug_log()
            agent.cleanup()
        self.assertLess(len(logs), 512 * 1024)
        self.assertNotIn("a" * 200, logs)

    def test_a_large_frame_is_logged_as_a_summary(self):
        agent = Agent(min_uptime=3600).start()
        try:
            async def go():
                async with connect(9102, origin=PAGE_ORIGIN) as ws:
                    await ws.send(json.dumps({"Method": "Initial", "Sid": "SummarySid1",
                                              "pad": "b" * 500000 + "\nforged line"}))
                    await asyncio.wait_for(ws.recv(), 5)
                    # The reply echoes a huge socket_id: its log line is cut too.
                    await ws.send(json.dumps({"Method": "Initial", "socket_id": "c" * 300000}))
                    await asyncio.wait_for(ws.recv(), 5)
                # A launch URL of a huge token is logged cut as well.
                async with connect(9102) as tool:
                    await tool.send(json.dumps({"Method": "OpenMonitor", "Sid": "s", "ServerIP": "127.0.0.1",
                                                "ServerPort": 1, "ClientId": "d" * 300000}))
                    await no_reply(tool, 0.5)
            run(go())
        finally:
            agent.stop()
            debug_log = agent.debug_log()
            agent.cleanup()
        for log in (agent.service_log, debug_log):
            lines = [line for line in log.splitlines() if "Msg form Web" in line and "size=500" in line]
            self.assertEqual(len(lines), 1, log[-2000:])
            self.assertIn("method=Initial size=500", lines[0])
            self.assertLess(len(lines[0]), 600)
            self.assertNotIn("SummarySid1", log)
            self.assertNotIn("forged line", log.replace("\\x0a", ""))
            self.assertLess(max(len(line) for line in log.splitlines()), 1200)

    def test_connection_cap(self):
        agent = Agent(min_uptime=3600).start()
        try:
            async def go():
                held, refused = [], []
                for _ in range(20):
                    ws = await connect(9102, origin=PAGE_ORIGIN)
                    try:
                        await asyncio.wait_for(ws.recv(), 0.3)
                    except asyncio.TimeoutError:
                        held.append(ws)
                    except websockets.ConnectionClosed:
                        refused.append(ws.close_code)
                for ws in held:
                    await ws.close()
                return len(held), refused
            held, refused = run(go())
            self.assertEqual(held, 16)
            self.assertEqual(refused, [1013] * 4)
        finally:
            agent.stop()
            agent.cleanup()


if __name__ == "__main__":
    unittest.main()
