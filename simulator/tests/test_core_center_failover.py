"""The center scenario's failover pair and the Center's proxy: the group form
of the failover status, the "failover" switch (the active server refuses,
the Center pushes its two notices, the history grows, the spare serves the
active server's cameras, and all of it reverses), and the proxy path that
runs a listed server's own router for REST, the notification socket and
getstream.cgi."""

import asyncio
import json
import os
import socket
import unittest
import urllib.parse

from simharness import SIM_DIR, Simulator, b64, run_async

from orvsim import websocket

CENTER_SCENARIO = os.path.join(SIM_DIR, "scenarios", "center.json")
CLIENT_ID, CLIENT_SECRET = "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"
RS1_LID = "00000000000000000000000000000A01"
RS3_ID = "7a1e0000-0000-4000-8000-0000000000a3"
SPARE_ID = "7a1e0000-0000-4000-8000-0000000000a9"
RS3_CAMERAS = {"7a1e0000-0000-4000-8000-00000000c301", "7a1e0000-0000-4000-8000-00000000c302"}


def notice(ntype, action, token, cid="t"):
    return json.dumps({"server": {"notice_reason": {"type": ntype, "action": action, "command_id": cid,
                                                    "token": token}}})


class CenterFailoverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator(CENTER_SCENARIO, extra=("--no-tls",))

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def center_token(self):
        body = (f"grant_type=password&username=admin&password={urllib.parse.quote(b64('admin'), safe='')}"
                f"&client_id={CLIENT_ID}&client_secret={CLIENT_SECRET}")
        st, _, data = self.sim.request("POST", "/orvcenter/auth/token", body,
                                       {"Content-Type": "application/x-www-form-urlencoded"}, server="center1")
        self.assertEqual(st, 200, data)
        return "Bearer " + json.loads(data)["access_token"]

    def test_a_centralized_member_takes_its_centers_token(self):
        # (server, query form, taken): rs1 is managed by center1, rs2 is not.
        token = self.center_token()[len("Bearer "):]
        cases = [
            ("rs1", "orvcenter_token={c}", 200),
            ("rs1", "zsauth_token={c}&zsauth_type=1", 200),
            ("rs1", "sid={c}", 401),
            ("rs2", "orvcenter_token={c}", 401),
            ("rs2", "sid={c}", 401),
            ("rs1", "orvcenter_token=not-a-token", 401),
        ]
        for server, form, want in cases:
            with self.subTest(server=server, form=form):
                st, _, body = self.sim.request("GET", "/orvpro/management/watermark/list?" + form.format(c=token),
                                               server=server)
                self.assertEqual(st, want, body)

    def status(self, token):
        st, _, data = self.sim.request("GET", "/orvcenter/failover/get_status?orvcenter_token=" +
                                       urllib.parse.quote(token), server="center1")
        self.assertEqual(st, 200, data)
        return json.loads(data)

    def history(self, token):
        st, _, data = self.sim.request("GET", "/orvcenter/failover/get_history?orvcenter_token=" +
                                       urllib.parse.quote(token) + "&autonomy_id=" + RS3_ID, server="center1")
        self.assertEqual(st, 200)
        return json.loads(data)["datas"]

    def refuses(self, server):
        try:
            with socket.create_connection(("127.0.0.1", self.sim.ports(server)["http"]), timeout=2):
                return False
        except OSError:
            return True

    def test_failover_switch_and_its_notices(self):
        token = self.center_token()
        groups = self.status(token)["group_status"]
        self.assertEqual(len(groups), 1)
        active, spare = groups[0]["active_server_list"][0], groups[0]["spare_server_list"][0]
        self.assertEqual((active["autonomy_id"], active["spare_autonomy_id"], active["takeover"]),
                         (RS3_ID, SPARE_ID, False))
        self.assertEqual((spare["autonomy_id"], spare["takeover"], spare["active_autonomy_id"]), (SPARE_ID, False, ""))
        self.assertEqual(spare["server_port"], self.sim.ports("spare1")["http"])
        self.assertEqual(self.history(token), [])

        async def run():
            port = self.sim.ports("center1")["http"]
            ws = await websocket.connect("127.0.0.1", port, "/orvcenter/ardun/")
            await ws.send_text(notice(23, 0, token))
            listed = json.loads(await ws.recv())["server"]["autonomy_list"]
            spare_token = next(e["autonomy_token"] for e in listed if e["autonomy_id"] == SPARE_ID)

            async def spare_cameras():
                sws = await websocket.connect("127.0.0.1", self.sim.ports("spare1")["http"], "/orvpro/ardun/")
                await sws.send_text(notice(2, 0, spare_token))
                doc = json.loads(await sws.recv())
                await sws.close()
                chans = doc["server"]["system_information"]["channel_information"]["channel_list"]
                return {c["channel_guid"] for c in chans}

            self.assertEqual(await spare_cameras(), set())
            loop = asyncio.get_running_loop()
            st, body = await loop.run_in_executor(None, self.sim.control, "POST", "/failover",
                                                  {"active": "rs3", "on": True})
            self.assertEqual((st, body["on"], body["spare"], body["sent"]), (200, True, "spare1", 1))
            pushed = [json.loads(await ws.recv())["server"] for _ in range(2)]
            self.assertEqual(pushed[0]["notice_reason"]["type"], 23)
            self.assertEqual(pushed[0]["notice_reason"]["action"], 23000)
            entry = pushed[0]["autonomy_list"][0]
            self.assertEqual((entry["autonomy_id"], entry["autonomy_health_status"]), (RS3_ID, 2))
            self.assertEqual(pushed[1]["notice_reason"]["type"], 11)
            info = pushed[1]["failover_information"]
            self.assertEqual((info["type"], info["active_autonomy_id"], info["spare_autonomy_id"]),
                             (1, RS3_ID, SPARE_ID))
            self.assertTrue(self.refuses("rs3"))
            self.assertEqual(await spare_cameras(), RS3_CAMERAS)

            groups = self.status(token)["group_status"]
            self.assertTrue(groups[0]["active_server_list"][0]["takeover"])
            self.assertEqual(groups[0]["spare_server_list"][0]["active_autonomy_id"], RS3_ID)
            datas = self.history(token)
            self.assertEqual(len(datas), 1)
            self.assertEqual(datas[0]["active_autonomy_id"], RS3_ID)
            period = datas[0]["failover_history"]
            self.assertEqual(len(period), 1)
            self.assertEqual((period[0]["spare_autonomy_id"], period[0]["takeover"]), (SPARE_ID, True))
            self.assertNotIn("open", period[0])

            st, body = await loop.run_in_executor(None, self.sim.control, "POST", "/failover",
                                                  {"active": "rs3", "on": False})
            self.assertEqual((st, body["on"]), (200, False))
            pushed = [json.loads(await ws.recv())["server"] for _ in range(2)]
            self.assertEqual(pushed[0]["autonomy_list"][0]["autonomy_health_status"], 0)
            self.assertEqual(pushed[1]["failover_information"]["type"], 2)
            self.assertFalse(self.refuses("rs3"))
            self.assertEqual(await spare_cameras(), set())
            await ws.close()

        run_async(run())
        period = self.history(token)[0]["failover_history"][0]
        self.assertLessEqual(period["end_time"] - period["start_time"], 60, "the release ends the period")
        self.assertFalse(self.status(token)["group_status"][0]["active_server_list"][0]["takeover"])
        import http.client
        conn = http.client.HTTPConnection("127.0.0.1", self.sim.control_port, timeout=10)
        try:
            conn.request("POST", "/failover", body=json.dumps({"active": "rs1"}))
            self.assertEqual(conn.getresponse().status, 404, "rs1 is in no group")
        finally:
            conn.close()

    def test_proxy_runs_the_listed_servers_router(self):
        self.sim.control("DELETE", "/requests")
        # REST: rs1's own entry document, by the Center's path.
        st, _, data = self.sim.request("GET", f"/orvcenter/autonomies/{RS1_LID}/orvcenterentry", server="center1")
        self.assertEqual(st, 200)
        direct = json.loads(self.sim.request("GET", "/orvcenterentry", server="rs1")[2])
        self.assertEqual(json.loads(data), direct)
        _, log = self.sim.control("GET", "/requests?path=/orvcenterentry")
        via = [r for r in log if r["via"] == "center1"]
        self.assertEqual([r["server"] for r in via], ["rs1"])
        # getstream.cgi answers as rs1 itself does (here: no session).
        path = "/orvpro/streaming/getstream.cgi?ch=1&stream=0&sid=nope"
        direct = self.sim.request("GET", path, server="rs1")
        proxied = self.sim.request("GET", "/orvcenter/autonomies/rs1" + path, server="center1")
        self.assertEqual((proxied[0], proxied[2]), (direct[0], direct[2]))
        _, log = self.sim.control("GET", "/requests?path=/orvpro/streaming/getstream.cgi")
        self.assertEqual([(r["server"], r["via"]) for r in log], [("rs1", None), ("rs1", "center1")])
        # Unknown servers and unknown paths.
        self.assertEqual(self.sim.request("GET", "/orvcenter/autonomies/nobody/orvcenterentry", server="center1")[0], 404)
        self.assertEqual(self.sim.request("GET", f"/orvcenter/autonomies/{RS1_LID}/no/such", server="center1")[0], 404)

        async def socket_through_proxy():
            port = self.sim.ports("center1")["http"]
            ws = await websocket.connect("127.0.0.1", port, f"/orvcenter/autonomies/{RS1_LID}/orvpro/ardun/")
            sid = await asyncio.get_running_loop().run_in_executor(None, self.sim.login, "admin", "admin", "rs1")
            await ws.send_text(json.dumps({"server": {"notice_reason": {"type": 2, "action": 0, "command_id": "q",
                                                                        "sid": sid}}}))
            doc = json.loads(await ws.recv())["server"]
            await ws.close()
            return doc

        doc = run_async(socket_through_proxy())
        names = {c["channel_name"] for c in doc["system_information"]["channel_information"]["channel_list"]}
        self.assertEqual(names, {"Gate", "Dock"}, "rs1's own quick data")
        # A server that cannot be reached answers 502 through the proxy.
        self.sim.control("POST", "/unreachable", {"server": "rs1", "unreachable": True})
        try:
            self.assertEqual(self.sim.request("GET", "/orvcenter/autonomies/rs1/orvcenterentry", server="center1")[0],
                             502)
        finally:
            self.sim.control("POST", "/unreachable", {"server": "rs1", "unreachable": False})


if __name__ == "__main__":
    unittest.main()
