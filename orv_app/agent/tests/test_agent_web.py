"""The agent's web-page commands and instance registry on 9102 and 9143."""

import asyncio
import json
import os
import pwd
import shutil
import socket
import subprocess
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
            s.connect(("127.0.0.1", 9102))
            async with websockets.connect("ws://127.0.0.1:9102", sock=s, open_timeout=5) as ws:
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
            async with connect(9102, origin=PAGE_ORIGIN) as ws:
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
        open_msg = {"Method": "OpenMonitor", "Sid": sid, "ServerIP": "127.0.0.1", "ServerPort": 9,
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
        open_msg = {"Method": "OpenMonitor", "Sid": sid, "ServerIP": "127.0.0.1", "ServerPort": 9, "socket_id": 5}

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
                # The same program re-registering over a new socket takes its entry along.
                r = json.loads(await request(b, reg(pid=4711)))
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

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs another user: runs as root, to start a peer as nobody")
    def test_other_user_is_refused(self):
        async def register_owner():
            async with connect(9143) as owner:
                await request(owner, reg(instanceId="mine"))
                script = ("import asyncio,json,ssl,websockets\n"
                          "async def m():\n"
                          " c=ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT);c.check_hostname=False;c.verify_mode=ssl.CERT_NONE\n"
                          " out=[]\n"
                          " async with websockets.connect('wss://127.0.0.1:9143',ssl=c) as w:\n"
                          "  await w.send(json.dumps({'method':'instance.list'}));out.append(json.loads(await w.recv()))\n"
                          "  await w.send(json.dumps({'method':'register','params':{'instanceId':'x','pid':1,'port':1,"
                          "'startedAt':'t','automationSecret':'s','protocolVersion':'1'}}));out.append(json.loads(await w.recv()))\n"
                          " try:\n"
                          "  async with websockets.connect('wss://127.0.0.1:9184',ssl=c) as w:\n"
                          "   await w.recv()\n"
                          " except websockets.ConnectionClosed as e: out.append(e.code)\n"
                          " print(json.dumps(out))\n"
                          "asyncio.run(m())\n")
                proc = await asyncio.create_subprocess_exec(
                    "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c", script,
                    stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE, cwd="/")
                out, err = await asyncio.wait_for(proc.communicate(), 20)
                return out, err
        out, err = run(register_owner())
        got = json.loads(out.decode().strip().splitlines()[-1]) if out.strip() else err.decode()
        self.assertEqual([g["code"] for g in got[:2]], ["REGISTRY_FORBIDDEN", "REGISTRY_FORBIDDEN"], got)
        self.assertNotIn("autoSecret123", out.decode())
        self.assertEqual(got[2], 1011)


if __name__ == "__main__":
    unittest.main()
