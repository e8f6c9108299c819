"""Notification socket: subprotocol, the start-up notice chain with
command ids, error notices, pushed notices, dropped sockets."""

import asyncio
import json
import unittest
import uuid

from simharness import SimulatorTestCase, run_async
from orvsim import notices, scenario, websocket


def request(ntype, action, sid, cid=None, **extra):
    reason = {"action": action, "type": ntype, "command_id": cid or str(uuid.uuid4()),
              "sid": sid, "token": "", "zsauth_type": 0, "client_ip": "127.0.0.1"}
    reason.update(extra)
    return {"server": {"notice_reason": reason}}


class NoticeTest(SimulatorTestCase):
    async def open(self, path="/orvpro/ardun/", server="nvr1", protocol="notify-protocol"):
        return await websocket.connect("127.0.0.1", self.sim.ports(server)["http"], path, protocol)

    async def ask(self, ws, obj):
        await ws.send_text(json.dumps(obj))
        return json.loads(await asyncio.wait_for(ws.recv(), 5))

    def test_startup_chain_answers_echo_type_action_and_command_id(self):
        sid = self.sim.login("viewer", "pa+ss/w=rd?")

        async def go():
            ws = await self.open()
            self.assertEqual(ws.subprotocol, "notify-protocol")
            chain = [(0, 0), (10, 0), (17, 0), (2, 0), (20, 20000), (18, 18000), (24, 0), (24, 24001),
                     (26, 0), (6, 6001), (5, 5000), (7, 7000), (12, 12001), (12, 0), (3, 0)]
            answers = {}
            for t, a in chain:
                cid = str(uuid.uuid4())
                ans = await self.ask(ws, request(t, a, sid, cid))
                head = ans["server"]["notice_reason"]
                self.assertEqual((head["type"], head["action"], head["command_id"]), (t, a, cid), ans)
                answers[(t, a)] = ans["server"]
            await ws.close()
            return answers

        ans = run_async(go())
        caps = {c["type"]: c["action"] for c in ans[(0, 0)]["notice_capability_list"]}
        for t in (0, 2, 10, 17, 18, 20, 24, 26, 6, 5, 7, 12):
            self.assertIn(t, caps)
        self.assertIn(18000, caps[18])
        rights = ans[(10, 0)]["access_right"]
        self.assertEqual(rights["account"]["username"], ["viewer"])
        by_guid = {c["channel_guid"]: c for c in rights["channel_right_list"]}
        self.assertEqual(sorted(c["video"] for c in by_guid.values()), [False, False, True])
        quick = ans[(2, 0)]["system_information"]
        self.assertEqual(quick["system_information"]["server"]["orvpro_server"]["version"], "2.1.0.0")
        # The viewer may see channel 1 only.
        self.assertEqual([c["channel_name"] for c in quick["channel_information"]["channel_list"]], ["Entrance"])
        self.assertIsInstance(ans[(17, 0)]["system_information"]["time_information"]["server_gmt_time"], int)
        load = ans[(12, 12001)]["system_information"]["server"]["orvpro_server"]["server_loading"]
        self.assertIsInstance(load["cur_cpu_info"]["idle_pcnt"], str)
        views = ans[(5, 5000)]["user_added_resource"]["view"]["view_list"]
        self.assertEqual(len(views[0]["cell_list"]), 3)
        self.assertEqual(ans[(24, 24001)]["channel_information"], {"failover_channel_list": []})
        self.assertIn("zudav_list", ans[(6, 6001)]["user_added_resource"]["metadata"]["metadata_type"])

    def test_failures_are_error_notices_with_the_command_id(self):
        sid = self.sim.login()

        async def go():
            ws = await self.open()
            out = []
            for obj in (request(2, 0, "not-a-session", "c-1"),            # bad session
                        request(2, 0, "", "c-2", token=sid + "x"),        # bad token
                        request(13, 0, sid, "c-3"),                       # not served
                        request(5, 5998, sid, "c-4")):                    # unknown action
                out.append(await self.ask(ws, obj))
            await ws.send_text("not json")
            out.append(json.loads(await asyncio.wait_for(ws.recv(), 5)))
            # Token form works as well as sid (a Center-managed server sends both).
            ok = await self.ask(ws, request(0, 0, "", "c-5", token=sid))
            await ws.close()
            return out, ok

        out, ok = run_async(go())
        for ans, cid in zip(out, ("c-1", "c-2", "c-3", "c-4", "")):
            with self.subTest(cid=cid):
                self.assertEqual(ans["server"]["notice_reason"]["type"], -1)
                self.assertEqual(ans["server"]["notice_reason"]["command_id"], cid)
                self.assertEqual(ans["server"]["error"]["command_id"], cid)
                self.assertLess(ans["server"]["error"]["error_code"], 0)
        self.assertEqual(ok["server"]["notice_reason"]["type"], 0)

    def test_recordings_status_calendar_and_logs(self):
        sid = self.sim.login("admin", "admin")
        day = 1_700_006_400_000  # on an hour

        async def go():
            ws = await self.open()
            chans = (await self.ask(ws, request(3, 0, sid)))["server"]["channel_information"]["channel_list"]
            guid = chans[0]["channel_guid"]
            rng = {"stream_id": 255, "channel_guid": guid, "start_time": str(day), "end_time": str(day + 3 * 3600_000),
                   "type": 5}
            out = {"chans": chans,
                   "timeline": await self.ask(ws, request(19, 0, sid, input=rng)),
                   "codec": await self.ask(ws, request(19, 19001, sid, input=dict(rng, stream_id=0))),
                   "calendar": await self.ask(ws, request(22, 0, sid, input=dict(rng, type=1))),
                   "status": await self.ask(ws, request(21, 0, sid)),
                   "logs": await self.ask(ws, request(15, 0, sid)),
                   "syslogs": await self.ask(ws, request(15, 15001, sid)),
                   "bad": await self.ask(ws, request(19, 0, sid, input=dict(rng, channel_guid="nope")))}
            await ws.close()
            return out

        a = run_async(go())
        self.assertEqual(a["chans"][0]["stream_info"]["multi_stream_list"][0]["video_fcc"], "Q264")
        self.assertEqual(a["chans"][0]["stream_info"]["multi_stream_list"][0]["video_resolution"], 2)  # 360 lines
        tl = a["timeline"]["server"]["long_response_data"]["timeline_info_list"][0]
        self.assertEqual(tl["hint"], 0)
        self.assertEqual([iv["type"] for iv in tl["interval_list"]], [1, 0, 0])
        self.assertEqual(tl["interval_list"][1]["start_time"], str(day + 3600_000))
        codec = a["codec"]["server"]["long_response_data"]["timeline_info_list"][0]["interval_list"][0]
        self.assertEqual((codec["fourcc"], codec["width"], codec["audio_type"]), ("Q264", 640, 0))
        cal = a["calendar"]["server"]["long_response_data"]["calendar_list"][0]["rec_list"]
        self.assertEqual(cal, [{"date": "2023-11-15", "type": 1}])
        status = a["status"]["server"]["realtime_event"]["channel_status_list"]
        self.assertEqual(status[0]["living_status"][0]["connection_status"], 6)
        self.assertIn("date_time", a["logs"]["server"]["realtime_event"]["log_list"][0])
        self.assertIn("UTC_time_s", a["syslogs"]["server"]["realtime_event"]["log_list"][0])
        self.assertEqual(a["bad"]["server"]["notice_reason"]["type"], -1)

    def test_pushed_notice_notice_fault_and_dropped_socket(self):
        sid = self.sim.login()

        async def go():
            ws = await self.open()
            await self.ask(ws, request(0, 0, sid))
            loop = asyncio.get_running_loop()
            body = {"channel_information": {"channel_list": [{"channel_guid": "g", "retrieve": 1}]}}
            st, res = await loop.run_in_executor(None, self.sim.control, "POST", "/notices",
                                                 {"server": "nvr1", "type": 3, "action": 3000, "body": body})
            self.assertEqual(res["sent"], 1)
            pushed = json.loads(await asyncio.wait_for(ws.recv(), 5))
            st, _ = await loop.run_in_executor(None, self.sim.control, "POST", "/faults",
                                               {"notice_type": 2, "kind": "error", "code": -77, "count": 1})
            failed = await self.ask(ws, request(2, 0, sid, "q-1"))
            st, res = await loop.run_in_executor(None, self.sim.control, "POST", "/sockets/drop", {"server": "nvr1"})
            self.assertEqual(res["dropped"], 1)
            with self.assertRaises(websocket.WebSocketClosed):
                await asyncio.wait_for(ws.recv(), 5)
            return pushed, failed

        pushed, failed = run_async(go())
        self.assertEqual(pushed["server"]["notice_reason"], {"type": 3, "action": 3000, "command_id": ""})
        self.assertEqual(pushed["server"]["channel_information"]["channel_list"][0]["retrieve"], 1)
        self.assertEqual((failed["server"]["error"]["error_code"], failed["server"]["error"]["command_id"]), (-77, "q-1"))
        st, log = self.sim.control("GET", "/notice-requests")
        self.assertTrue(any(r.get("command_id") == "q-1" for r in log))

    def test_socket_paths_by_server_type_and_plain_http_refused(self):
        async def go():
            ws = await self.open("/dirododa/ardun/", server="moved")
            proto = ws.subprotocol
            await ws.close()
            with self.assertRaises(ConnectionError):
                await self.open("/orvpro/ardun/", server="moved")
            ws = await self.open(protocol=None)
            none_proto = ws.subprotocol
            await ws.close()
            return proto, none_proto

        proto, none_proto = run_async(go())
        self.assertEqual(proto, "notify-protocol")
        self.assertIsNone(none_proto)
        st, _, _ = self.sim.request("GET", "/orvpro/ardun/")
        self.assertEqual(st, 426)


class EmapRightTest(unittest.TestCase):
    """The e-map list of the access-right notice follows a user's ``emaps``
    right; without it nobody, an administrator included, gets one."""

    def test_emaps_right_names_the_emaps_shown(self):
        doc = {"servers": [{"name": "s", "emaps": [
            {"guid": "E1", "name": "Ground floor", "icons": []},
            {"guid": "E2", "name": "Warehouse", "icons": []}],
            "users": [{"name": "admin", "password": "a", "rights": {"admin": True}},
                      {"name": "all", "password": "a", "rights": {"admin": True, "emaps": True}},
                      {"name": "named", "password": "a", "rights": {"emaps": ["Warehouse"]}},
                      {"name": "byguid", "password": "a", "rights": {"emaps": ["E1", "nowhere"]}}]}]}
        server = scenario.parse(doc).servers[0]
        cases = {"admin": [], "all": ["E1", "E2"], "named": ["E2"], "byguid": ["E1"], "stranger": []}
        for user, guids in cases.items():
            with self.subTest(user=user):
                listed = notices.access_right(server, user)["emap_right_list"]
                self.assertEqual([e["guid"] for e in listed], guids)
                self.assertTrue(all(e["permission"] is True for e in listed))


if __name__ == "__main__":
    unittest.main()
