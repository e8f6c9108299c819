"""A fisheye camera's lens settings (fisheye.cgi) and its snapshot
(getliveimage.cgi): values with and without def_ keys, a set stored and
pushed to the clients as notice 18, refusals."""

import asyncio
import json
import os
import tempfile
import unittest

from simharness import Simulator, run_async
from orvsim import websocket

SCENARIO = {"name": "fisheyecgi", "servers": [{
    "name": "nvr1", "type": 0, "prefix": "/orvpro", "version": "2.1.0.0",
    "users": [{"name": "admin", "password": "admin", "rights": {"admin": True}}],
    "cameras": [
        {"channel": 1, "name": "Fisheye", "guid": "fe000000000000000000000000000001", "fisheye": True,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 320, "fps": 10, "seconds": 1,
                      "fisheye": True}]},
        {"channel": 2, "name": "Own lens", "guid": "fe000000000000000000000000000002", "fisheye": True,
         "dewarp": {"radius_x": 0.45}, "dewarp_defaults": False,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 10, "seconds": 1}]},
        {"channel": 4, "name": "Set here", "guid": "fe000000000000000000000000000004", "fisheye": True,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 10, "seconds": 1}]},
        {"channel": 3, "name": "Plain", "guid": "fe000000000000000000000000000003",
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 10, "seconds": 1}]}]}]}

FORM = {"Content-Type": "application/x-www-form-urlencoded"}


class FisheyeCgiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        path = os.path.join(cls.folder.name, "fisheyecgi.json")
        with open(path, "w") as f:
            json.dump(SCENARIO, f)
        cls.sim = Simulator(path)
        cls.sid = cls.sim.login()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        cls.folder.cleanup()

    def cgi(self, act, body, stream=0):
        st, _, data = self.sim.request("POST", f"/orvpro/apis/fisheye.cgi?sid={self.sid}&act={act}&stream_id={stream}",
                                       body, FORM)
        self.assertEqual(st, 200)
        return json.loads(data)

    def test_settings_with_and_without_default_keys(self):
        got = self.cgi("get_dewarp_setting", "guid=fe000000000000000000000000000001")
        self.assertTrue(got["success"])
        self.assertEqual(got["data"]["radius_x"], 0.5)
        self.assertEqual(got["data"]["def_latitude"], 60.0)
        own = self.cgi("get_dewarp_setting", "guid=fe000000000000000000000000000002")["data"]
        self.assertEqual(own["radius_x"], 0.45)
        self.assertFalse(any(k.startswith("def_") for k in own))

    def test_refusals(self):
        cases = [("not a fisheye", "get_dewarp_setting", "guid=fe000000000000000000000000000003", 0),
                 ("unknown camera", "get_dewarp_setting", "guid=ff", 0),
                 ("unknown stream", "get_dewarp_setting", "guid=fe000000000000000000000000000001", 5),
                 ("missing value", "set_dewarp", "guid=fe000000000000000000000000000001&radius_x=0.4", 0),
                 ("unknown act", "other", "guid=fe000000000000000000000000000001", 0)]
        for what, act, body, stream in cases:
            with self.subTest(what):
                self.assertFalse(self.cgi(act, body, stream)["success"])
        st, _, _ = self.sim.request("POST", "/orvpro/apis/fisheye.cgi?act=get_dewarp_setting&stream_id=0",
                                    "guid=fe000000000000000000000000000001", FORM)
        self.assertEqual(st, 401, "no session")

    def test_set_is_stored_and_pushed(self):
        async def go():
            ws = await websocket.connect("127.0.0.1", self.sim.ports("nvr1")["http"], "/orvpro/ardun/",
                                         "notify-protocol")
            await ws.send_text(json.dumps({"server": {"notice_reason": {
                "action": 0, "type": 12, "command_id": "c1", "sid": self.sid, "token": "", "zsauth_type": 0,
                "client_ip": "127.0.0.1"}}}))
            await asyncio.wait_for(ws.recv(), 5)
            body = ("guid=fe000000000000000000000000000004&radius_x=0.4&radius_y=0.42&latitude=70"
                    "&radius_ratio=0.3&pan=90")
            done = await asyncio.to_thread(self.cgi, "set_dewarp", body)
            self.assertTrue(done["success"])
            while True:
                notice = json.loads(await asyncio.wait_for(ws.recv(), 5))
                if notice["server"]["notice_reason"]["type"] == 18:
                    await ws.close()
                    return notice
        notice = run_async(go())
        sizes = notice["server"]["system_information"]["fisheye_support"]["default_camera_list"][0][
            "model_list"][0]["size_list"]
        self.assertIn({"w": 320, "h": 240, "v": 0, "x": 128.0, "y": 100.8, "ratio": 0.3, "latitude": 70.0}, sizes)
        got = self.cgi("get_dewarp_setting", "guid=fe000000000000000000000000000004")["data"]
        self.assertEqual((got["radius_x"], got["radius_y"], got["latitude"], got["radius_ratio"], got["pan"]),
                         (0.4, 0.42, 70.0, 0.3, 90.0))

    def test_snapshot(self):
        st, headers, data = self.sim.request(
            "GET", f"/orvpro/apis/getliveimage.cgi?sid={self.sid}&guid=fe000000000000000000000000000001&stream_id=0")
        self.assertEqual(st, 200)
        self.assertEqual(headers.get("Content-Type"), "image/jpeg")
        self.assertEqual(data[:3], b"\xff\xd8\xff")
        st, _, _ = self.sim.request(
            "GET", f"/orvpro/apis/getliveimage.cgi?sid={self.sid}&guid=fe000000000000000000000000000001&stream_id=3")
        self.assertEqual(st, 404)


if __name__ == "__main__":
    unittest.main()
