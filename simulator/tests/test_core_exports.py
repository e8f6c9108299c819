"""Server exports through ``/recording/v1/func/export``: a started task and
its id spellings, the task list that then holds it, the stop, the refusals
with the server's error members, the 21st running task, a session that is
not valid, a start the server holds unanswered until it is released, and
the notices of a started and a stopped task."""

import asyncio
import json
import threading
import time
import unittest
import uuid

from simharness import SimulatorTestCase, run_async
from orvsim import websocket  # noqa: E402 (found through simharness)

PATH = "/orvpro/recording/v1/func/export"
CAM = str(uuid.uuid5(uuid.NAMESPACE_URL, "orvsim:nvr1:cam:1")).replace("-", "").upper()


def body(**over):
    b = {"dest": "share1", "file_prefix": "clip", "channel_uuid": CAM, "stream_id": 255, "rec_type": 5,
         "start_time": 1700000000000, "end_time": 1700000060000, "av_only": 0}
    b.update(over)
    return b


class ServerExportTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/exports")
        self.sid = self.sim.login()

    def call(self, method, payload, sid=None):
        st, _, text = self.sim.request(method, f"{PATH}?zsauth_type=0&zsauth_token={sid or self.sid}",
                                       body=json.dumps(payload) if not isinstance(payload, str) else payload,
                                       headers={"Content-Type": "application/json"})
        return st, json.loads(text)

    def listed(self):
        st, _, text = self.sim.request("GET", f"{PATH}?act=get_task&sid={self.sid}")
        self.assertEqual(st, 200)
        return json.loads(text)["result"]

    def test_start_lists_and_stops(self):
        st, answer = self.call("POST", body())
        self.assertEqual(st, 200)
        self.assertTrue(answer["success"], answer)
        task_id = answer["id"]
        [task] = self.listed()
        self.assertEqual((task["id"], task["channel_uuid"], task["state"], task["dest"]), (task_id, CAM, 2, "share1"))
        self.assertEqual((task["start_time"], task["end_time"], task["rec_type"]), (1700000000000, 1700000060000, 5))
        self.assertEqual(self.call("PUT", {"act": "stop", "id": task_id})[1], {"success": True})
        self.assertEqual(self.listed()[0]["state"], 4)
        # Stopped once; a second stop and an unknown id are refused.
        for payload in ({"act": "stop", "id": task_id}, {"act": "stop", "id": "NOPE"}, {"act": "pause", "id": task_id}):
            st, refused = self.call("PUT", payload)
            self.assertFalse(refused["success"], payload)
            self.assertTrue(refused["error_hex"].startswith("0xC4"), refused)
        received = self.sim.control("GET", "/exports")[1]["received"]["nvr1"]
        self.assertEqual([r["kind"] for r in received if r["kind"].startswith("export-")][:2], ["export-post", "export-put"])
        self.assertEqual(received[0]["body"], body())

    def test_id_spellings(self):
        for key, nested in (("task_id", False), ("taskID", False), ("guid", True), ("id", True)):
            self.sim.control("POST", "/exports", {"server": "nvr1", "id_key": key, "id_nested": nested})
            answer = self.call("POST", body())[1]
            holder = answer["result"] if nested else answer
            self.assertEqual(list(holder), [key] if nested else ["success", key], answer)

    def test_refusals(self):
        cases = [
            (body(dest=""), "0xC4000201", ""),
            (body(stream_id="255"), "0xC4000201", ""),
            (body(rec_type=2), "0xC4000202", ""),
            (body(channel_uuid="F" * 32), "0xC4000203", "0x00000002"),
            (body(end_time=1700000000000 + 4 * 3600 * 1000 + 1), "0xC4000204", ""),
            (body(end_time=1700000000000), "0xC4000204", ""),
            ("[1, 2]", "0xC4000200", ""),
        ]
        for payload, error_hex, internal in cases:
            st, answer = self.call("POST", payload)
            self.assertEqual(st, 200)
            self.assertFalse(answer["success"], payload)
            self.assertEqual(answer["error_hex"], error_hex, payload)
            self.assertEqual(answer.get("internal_errno_hex", ""), internal, payload)
            self.assertTrue(answer["error_message"])
        self.assertEqual(self.listed(), [])
        # Four hours exactly pass.
        self.assertTrue(self.call("POST", body(end_time=1700000000000 + 4 * 3600 * 1000))[1]["success"])

    def test_at_most_twenty_running(self):
        ids = [self.call("POST", body())[1]["id"] for _ in range(20)]
        refused = self.call("POST", body())[1]
        self.assertEqual(refused["error_hex"], "0xC4000205")
        self.call("PUT", {"act": "stop", "id": ids[0]})
        self.assertTrue(self.call("POST", body())[1]["success"])

    def test_answer_override_and_session(self):
        self.sim.control("POST", "/exports", {"server": "nvr1", "answer": {"success": False}})
        self.assertEqual(self.call("POST", body())[1], {"success": False})
        st, _ = self.call("POST", body(), sid="not-a-session")
        self.assertEqual(st, 401)

    def test_silent_start_is_answered_once_released(self):
        self.sim.control("POST", "/faults", {"kind": "silent", "path": PATH, "method": "POST", "count": 1})
        got = []
        worker = threading.Thread(target=lambda: got.append(self.call("POST", body())))
        worker.start()
        self.addCleanup(worker.join, 10)
        self.addCleanup(self.sim.control, "POST", "/stalls/release")
        deadline = time.time() + 10
        while self.sim.control("GET", "/stalls")[1]["held"] != 1:
            self.assertLess(time.time(), deadline, "the start never reached the hold")
            time.sleep(0.02)
        # Held: no answer, nothing started, other requests answered.
        self.assertEqual((got, self.listed()), ([], []))
        self.assertEqual(self.sim.control("POST", "/stalls/release")[1], {"released": 1})
        worker.join(10)
        [(st, answer)] = got
        self.assertEqual(st, 200)
        self.assertTrue(answer["success"], answer)
        self.assertEqual([t["id"] for t in self.listed()], [answer["id"]])
        self.assertEqual(self.sim.control("GET", "/stalls")[1]["held"], 0)

    def test_started_and_stopped_tasks_are_told_to_the_sockets(self):
        self.sim.control("POST", "/exports", {"server": "nvr1", "notify": True, "id_key": "taskID", "id_nested": True})
        sid = self.sid

        async def go():
            ws = await websocket.connect("127.0.0.1", self.sim.ports("nvr1")["http"], "/orvpro/ardun/",
                                         "notify-protocol")
            reason = {"action": 0, "type": 0, "command_id": "c", "sid": sid, "token": "", "zsauth_type": 0,
                      "client_ip": "127.0.0.1"}
            await ws.send_text(json.dumps({"server": {"notice_reason": reason}}))
            await asyncio.wait_for(ws.recv(), 5)
            loop = asyncio.get_running_loop()
            st, started = await loop.run_in_executor(None, self.call, "POST", body())
            task_id = started["result"]["taskID"]
            told = [json.loads(await asyncio.wait_for(ws.recv(), 5))]
            await loop.run_in_executor(None, self.call, "PUT", {"act": "stop", "id": task_id})
            told.append(json.loads(await asyncio.wait_for(ws.recv(), 5)))
            ws.abort()
            return task_id, told

        task_id, told = run_async(go())
        for notice, state in zip(told, (2, 4)):
            self.assertEqual(notice["server"]["notice_reason"], {"type": 8, "action": 8050, "command_id": ""})
            [task] = notice["server"]["iva_info"]["task"]
            self.assertEqual((task["id"], task["state"], task["channel_uuid"], task["dest"], task["account"]),
                             (task_id, state, CAM, "share1", "admin"))


if __name__ == "__main__":
    unittest.main()
