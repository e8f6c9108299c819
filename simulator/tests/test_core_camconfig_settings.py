"""Camera settings pages' CGIs: the model check, the settings offered per
model, stream constraints, set_settings adding channels that the channel-list
notice announces, the preview with rec_status, the test image, and the
refusals in {"success": false, "error_code": N} form."""

import asyncio
import json
import unittest
import urllib.parse
import uuid

from simharness import SimulatorTestCase, run_async
from orvsim import websocket

ONVIF, DOME, FISHEYE, BOX = "0000002C0000000B", "00000051000000A1", "00000051000000F1", "00000051000000B2"


def q(value):
    return urllib.parse.quote(json.dumps(value), safe="")


class CameraSettingsTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/camera-config")
        sid = self.sid = self.sim.login()
        self.auth = f"zsauth_type=0&zsauth_token={sid}&sid={sid}"

    def post(self, api, body):
        st, _, answer = self.sim.request("POST", f"/orvpro/apis/{api}?{self.auth}", body=body,
                                         headers={"Content-Type": "application/x-www-form-urlencoded"})
        return st, answer

    def settings(self, body):
        st, answer = self.post("recording_settings.cgi", body)
        self.assertEqual(st, 200)
        return json.loads(answer)

    def get(self, query):
        st, _, answer = self.sim.request("GET", f"/orvpro/apis/recording_settings.cgi?{self.auth}&{query}")
        self.assertEqual(st, 200)
        return json.loads(answer)

    def state(self):
        return self.sim.control("GET", "/camera-config")[1]["nvr1"]

    def test_refusals_name_their_codes(self):
        guid = self.state()["cameras"][0]["guid"]
        cam = {"model": ONVIF, "name": "Gate", "ip": "10.0.0.5", "port": 80, "account": "a", "password": "p"}
        cases = [
            ("act=", 2),
            ("", 2),
            ("act=set_settings&connection=" + q({"model": ONVIF}), 22),
            ("act=set_settings&connection=notjson", 22),
            ("act=set_settings&connection=" + q([dict(cam, guid="F" * 32)]), 4),
            ("act=set_settings&connection=" + q([dict(cam, model="FFFF")]), 5),
            ("act=set_settings&connection=" + q([dict(cam, port=0)]), 6),
            ("act=set_settings&connection=" + q([dict(cam, port=65536)]), 6),
            ("act=set_settings&connection=" + q([dict(cam, name="a/b")]), 13),
            ("act=set_settings&connection=" + q([dict(cam, name="a|b")]), 13),
            ("act=model_check&data=" + q({"camera": "x"}), 22),
            ("act=model_check&data=" + q({"camera": [{"umsid": "FFFF", "port": "80"}]}), 5),
            ("act=model_check&data=" + q({"camera": [{"umsid": DOME, "port": "99999"}]}), 6),
            ("act=get_setting_option&umsid=FFFF&port=80", 5),
            ("act=get_setting_option&umsid=" + DOME + "&port=0", 6),
            ("act=get_settings_for_edit&guid=nope", 4),
            ("act=set_settings&preview=1&connection=" + q([dict(cam, guid="F" * 32)]), 4),
        ]
        for body, code in cases:
            with self.subTest(body=body):
                self.assertEqual(self.settings(body), {"success": False, "error_code": code})
        self.assertEqual(self.get("act=get_constraint&umsid=FFFF"), {"success": False, "error_code": 5})
        # None of them changed a camera.
        self.assertEqual(self.state()["added"], [])
        self.assertEqual(self.settings("act=get_settings_for_edit&guid=" + guid)["success"], True)

    def test_model_check_and_settings_offered_per_model(self):
        same = {"camera": [{"umsid": DOME, "ip": "a", "port": "80"}, {"umsid": DOME, "port": "81"}]}
        self.assertEqual(self.settings("act=model_check&data=" + q(same)), {"success": True, "different": False})
        mixed = {"camera": [{"umsid": DOME, "port": "80"}, {"umsid": ONVIF, "port": "80"}]}
        self.assertEqual(self.settings("act=model_check&data=" + q(mixed))["different"], True)
        onvif = self.settings(f"act=get_setting_option&umsid={ONVIF}&ip=10.0.0.5&port=80&account=a&password=p")
        self.assertEqual((onvif["support_multi_stream"], len(onvif["stream_data"]), onvif["support_audio"]), (1, 3, 1))
        self.assertEqual(len(onvif["multi_single_stream_data"]), 1)
        fisheye = self.settings(f"act=get_setting_option&umsid={FISHEYE}&port=80")
        self.assertEqual([m["value"] for m in fisheye["display_mode_options"][1]["display_mode"]], ["0", "1"])
        self.assertEqual(fisheye["support_multi_stream"], 0)
        box = self.settings(f"act=get_setting_option&umsid={BOX}&port=80")
        self.assertEqual((box["support_protocol"], box["stream_data"][0]["selected_resolution"]), (0, "1280x720"))
        # An HTML error page first, as a busy server answers, then the record.
        self.sim.control("POST", "/camera-config", {"html_setting_option": 1})
        st, text = self.post("recording_settings.cgi", f"act=get_setting_option&umsid={DOME}&port=80")
        self.assertTrue(text.startswith(b"<html>"))
        self.assertTrue(self.settings(f"act=get_setting_option&umsid={DOME}&port=80")["success"])
        _, _, cat = self.sim.request("GET", f"/orvpro/apis/cam_info.json?{self.auth}")
        cat = json.loads(cat)
        self.assertEqual((cat["no_rtsp_models"], cat["https_models"]), ([BOX], [ONVIF]))

    def test_constraint_narrows_frame_rates_by_resolution(self):
        def constraint(key, streams):
            return self.get(f"act=get_constraint&umsid={ONVIF}&ip=10.0.0.5&port=80&{key}=" + q(streams))

        big = constraint("stream_data", [{"name": "Stream 1", "resolution": "2560x1440", "frame_rate": "30",
                                          "video_codec": "H.265", "video_quality": "High"}])
        first = big["stream_data"][0]
        self.assertEqual([f["value"] for f in first["frame_rate"]], ["1", "5", "10", "15"])
        self.assertEqual((first["selected_frame_rate"], first["selected_video_codec"]), ("15", "H.265"))
        self.assertEqual(len(big["stream_data"]), 3)
        self.assertNotIn("enable_normal_recording", first)
        small = constraint("stream_data", [{"resolution": "1920x1080", "frame_rate": "25"}])
        self.assertEqual(small["stream_data"][0]["frame_rate"][-1]["value"], "30")
        self.assertEqual(small["stream_data"][0]["selected_frame_rate"], "25")
        single = constraint("multi_single_stream_data", [{"resolution": "2560x1440", "frame_rate": "25"}])
        self.assertEqual(single["multi_single_stream_data"][0]["selected_frame_rate"], "15")
        self.assertNotIn("stream_data", single)

    def test_added_cameras_become_channels_announced_to_clients(self):
        ws_port = self.sim.ports("nvr1")["http"]

        async def go():
            ws = await websocket.connect("127.0.0.1", ws_port, "/orvpro/ardun/", "notify-protocol")
            reason = {"action": 0, "type": 0, "command_id": str(uuid.uuid4()), "sid": self.sid, "token": "",
                      "zsauth_type": 0, "client_ip": "127.0.0.1"}
            await ws.send_text(json.dumps({"server": {"notice_reason": reason}}))
            await asyncio.wait_for(ws.recv(), 5)
            cams = [{"model": ONVIF, "name": "Gate %d" % i, "ip": "10.0.0.%d" % i, "port": 80, "account": "a",
                     "password": "p&=%d" % i, "rtsp_port": "554", "https_port": "443"} for i in (1, 2)]
            body = "act=set_settings&edit_later=0&video_enabled=1&connection=" + q(cams)
            loop = asyncio.get_running_loop()
            answer = await loop.run_in_executor(None, self.settings, body)
            pushed = json.loads(await asyncio.wait_for(ws.recv(), 5))
            # Later requests leave the added channels in place: no notice.
            # The edit record of an added camera is its model's.
            guid = pushed["server"]["channel_information"]["channel_list"][0]["channel_guid"]
            record = await loop.run_in_executor(None, self.settings, "act=get_settings_for_edit&guid=" + guid)
            added = (await loop.run_in_executor(None, self.state))["added"]
            try:
                extra = await asyncio.wait_for(ws.recv(), 0.7)
            except asyncio.TimeoutError:
                extra = None
            # The reset takes them away, announced with retrieve 1.
            await loop.run_in_executor(None, self.sim.control, "DELETE", "/camera-config")
            removed = json.loads(await asyncio.wait_for(ws.recv(), 5))
            await ws.close()
            return answer, pushed, record, added, extra, removed

        answer, pushed, record, added, extra, removed = run_async(go())
        self.assertIsNone(extra)
        self.assertEqual(sorted((c["channel_name"], c["retrieve"])
                                for c in removed["server"]["channel_information"]["channel_list"]),
                         [("Gate 1", 1), ("Gate 2", 1)])
        self.assertEqual(answer, {"success": True})
        self.assertEqual(pushed["server"]["notice_reason"], {"type": 3, "action": 3000, "command_id": ""})
        listed = pushed["server"]["channel_information"]["channel_list"]
        self.assertEqual([(c["channel_name"], c["retrieve"], c["manufacturer"]["umsid"]) for c in listed],
                         [("Gate 1", 0, ONVIF), ("Gate 2", 0, ONVIF)])
        self.assertEqual([(c["name"], c["password"]) for c in added], [("Gate 1", "p&=1"), ("Gate 2", "p&=2")])
        self.assertEqual({c["guid"] for c in added}, {c["channel_guid"] for c in listed})
        self.assertEqual(len(record["stream_data"]), 3)
        self.assertEqual({c["channel_guid"] for c in removed["server"]["channel_information"]["channel_list"]},
                         {c["channel_guid"] for c in listed})
        self.assertEqual(self.state()["added"], [])
        self.assertEqual(self.settings("act=get_settings_for_edit&guid=" + added[0]["guid"])["error_code"], 4)
        self.assertEqual(self.settings("act=get_settings_for_edit&guid=" + added[0]["guid"])["error_code"], 4)

    def test_settings_chosen_show_in_the_edit_record(self):
        guid = self.state()["cameras"][0]["guid"]
        streams = [{"name": "Stream 1", "video_codec": "H.265", "resolution": "1280x720", "frame_rate": "10",
                    "video_quality": "Low"}]
        body = ("act=set_settings&edit_later=0&recording_time_profile_index=ABC&video_enabled=0&camera_rotate=90"
                "&normal_enabled_streams=0&alarm_enabled_streams=1&pre_recording_time=7&post_recording_time=20"
                "&save_mode=remote&remote_ip=10.1.1.1&stream_data=" + q(streams)
                + "&connection=" + q([{"guid": guid, "name": "Entrance", "model": DOME, "port": 80}]))
        self.assertEqual(self.settings(body), {"success": True})
        record = self.settings("act=get_settings_for_edit&guid=" + guid)
        stream = record["stream_data"][0]
        self.assertEqual((record["recording_time_profile_index"], record["video_enabled"],
                          record["selected_camera_rotate"], record["pre_recording_time"], record["save_mode"]),
                         ("ABC", False, "90", 7, "remote"))
        self.assertEqual((stream["selected_resolution"], stream["selected_video_codec"],
                          stream["enable_normal_recording"], stream["enable_alarm_recording"]),
                         ("1280x720", "H.265", 0, 1))

    def test_preview_then_rec_status_after_polls_and_images(self):
        cams = self.state()["cameras"]
        guid = cams[0]["guid"]

        def rec_status(g=guid):
            st, answer = self.post("camera_status.cgi", f"act=rec_status&guid={g}&stream_id=0")
            return json.loads(answer)

        self.sim.control("POST", "/camera-config", {"rec_status_after": 3})
        body = ("act=set_settings&edit_later=0&preview=1&video_enabled=1&connection="
                + q([{"guid": guid, "model": DOME, "name": "Entrance", "port": 80, "password": "x"}]))
        self.assertEqual(self.settings(body), {"success": True})
        self.assertEqual([rec_status()["rec_status"] for _ in range(4)], [False, False, True, True])
        self.assertEqual(rec_status("nope"), {"success": False, "error_code": 4})
        # A preview starts the count again, and changes nothing kept.
        self.assertEqual(self.settings(body), {"success": True})
        self.assertFalse(rec_status()["rec_status"])
        self.assertEqual(len(self.state()["previews"]), 2)
        self.assertEqual(self.state()["cameras"][0]["password"], cams[0]["password"])
        self.sim.control("POST", "/camera-config", {"preview_refuse": 9})
        self.assertEqual(self.settings(body), {"success": False, "error_code": 9})

        def image(query):
            st, headers, data = self.sim.request("GET", f"/orvpro/apis/getliveimage.cgi?cache_img=yes&default_img=no"
                                                 f"&{self.auth}&{query}")
            return st, data

        st, data = image(f"test=yes&admin_passwd=--&guest_passwd=--&umsid={DOME}&ip=10.0.0.5&port=80&user=a"
                         "&passwd=" + urllib.parse.quote("p&=1", safe="") + "&rtsp_port=554&https_port=")
        self.assertEqual(st, 200)
        self.assertEqual(data[:2], b"\xff\xd8")
        self.assertEqual(self.state()["images"][-1]["passwd"], "p&=1")
        self.assertEqual(image(f"test=yes&umsid={DOME}&ip=10.0.0.5&port=0")[0], 404)
        self.assertEqual(image("test=yes&umsid=FFFF&ip=10.0.0.5&port=80")[0], 404)
        self.assertEqual(image(f"origin=1&guid={guid}&stream_id=0")[0], 200)
        self.sim.control("POST", "/camera-config", {"image_refuse": [guid]})
        self.assertEqual(image(f"origin=1&guid={guid}&stream_id=0")[0], 404)


if __name__ == "__main__":
    unittest.main()
