"""Camera configuration CGIs: connection records, the catalogue, cameras added
and edited through set_settings with their refusals, the CSV import file
parsed, the media viewer's status from the scenario or control, the camera
scan's rounds, the connection test and the one-add-at-a-time rule; the
session travels in the query."""

import base64
import json
import unittest
import urllib.parse

from simharness import SimulatorTestCase

HEADER = "Camera Name,Brand,Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL"


class CameraConfigTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/camera-config")
        sid = self.sid = self.sim.login()
        self.auth = f"zsauth_type=0&zsauth_token={sid}&sid={sid}"

    def post(self, api, body, extra="", headers=None):
        st, _, answer = self.sim.request("POST", f"/orvpro/apis/{api}?{self.auth}{extra}", body=body,
                                         headers=headers or {"Content-Type": "application/x-www-form-urlencoded"})
        return st, answer

    def cameras(self):
        return self.sim.control("GET", "/camera-config")[1]["nvr1"]

    def test_records_and_catalogue(self):
        guid = self.cameras()["cameras"][0]["guid"]
        st, answer = self.post("camera_configuration.cgi", f"guids={guid}", "&act=get_settings")
        items = json.loads(answer)["items"]
        self.assertEqual((st, items[0]["guid"], items[0]["brand"]), (200, guid, "SimCam"))
        self.sim.control("POST", "/camera-config", {"records": {guid: {"name": "a,\"b\"", "password": "x=1",
                                                                       "guid": "ignored"}}})
        items = json.loads(self.post("camera_configuration.cgi", f"guids={guid}", "&act=get_settings")[1])["items"]
        self.assertEqual((items[0]["guid"], items[0]["name"], items[0]["password"]), (guid, 'a,"b"', "x=1"))
        self.assertEqual(json.loads(self.post("camera_configuration.cgi", "guids=nope", "&act=get_settings")[1])["items"], [])
        st, _, cat = self.sim.request("GET", f"/orvpro/apis/cam_info.json?{self.auth}")
        self.assertTrue(json.loads(cat)["success"])
        st, _, _ = self.sim.request("GET", "/orvpro/apis/cam_info.json")
        self.assertEqual(st, 401)
        # Control's catalogue answers in place of the built-in one until reset.
        other = {"success": True, "brands": [{"text": "Other", "value": "Other", "models": []}],
                 "https_models": [], "rtsp_models": [], "no_rtsp_models": []}
        self.sim.control("POST", "/camera-config", {"catalogue": other})
        self.assertEqual(json.loads(self.sim.request("GET", f"/orvpro/apis/cam_info.json?{self.auth}")[2]), other)
        self.sim.control("DELETE", "/camera-config")
        brands = json.loads(self.sim.request("GET", f"/orvpro/apis/cam_info.json?{self.auth}")[2])["brands"]
        self.assertEqual([b["text"] for b in brands], ["ONVIF", "SimCam"])

    def test_set_settings_adds_edits_and_refuses(self):
        guid = self.cameras()["cameras"][0]["guid"]
        new = [{"model": "0000002C0000000B", "name": "Gate, east", "ip": "10.0.0.5", "port": 80, "account": "a",
                "password": "p&=1", "rtsp_port": 554, "https_port": 443}]
        body = "act=set_settings&edit_later=0&connection=" + urllib.parse.quote(json.dumps(new))
        self.assertEqual(json.loads(self.post("recording_settings.cgi", body)[1]), {"success": True})
        added = self.cameras()["added"]
        self.assertEqual([(c["name"], c["password"], c["brand"]) for c in added], [("Gate, east", "p&=1", "ONVIF")])
        edit = [dict(new[0], name="Renamed", guid=guid)]
        body = "act=set_settings&connection=" + urllib.parse.quote(json.dumps(edit))
        self.post("recording_settings.cgi", body)
        self.assertEqual(self.cameras()["cameras"][0]["name"], "Renamed")
        self.sim.control("POST", "/camera-config", {"refuse_names": ["Bad"]})
        bad = "act=set_settings&connection=" + urllib.parse.quote(json.dumps([dict(new[0], name="Bad")]))
        self.assertEqual(json.loads(self.post("recording_settings.cgi", bad)[1]), {"success": False, "error_code": 13})
        self.sim.control("POST", "/camera-config", {"status": 503})
        self.assertEqual(self.post("recording_settings.cgi", body)[0], 503)

    def test_check_time_profile_lists_the_cameras_by_use(self):
        all_day, custom = "6943AE3F3607450F02D9A583F112AF44", "0123456789ABCDEF0123456789ABCDEF"
        cams = [c["guid"] for c in self.cameras()["cameras"]]

        def check(schedule):
            st, answer = self.post("recording_settings.cgi", "act=check_time_profile&profile_index=" + schedule)
            self.assertEqual(st, 200)
            return json.loads(answer)

        # The scenario's Entrance records continuously with the all-day schedule.
        self.assertEqual(check(all_day), {"success": True, "datas": [{"normal": cams[0], "snapshot": "", "edge": ""}]})
        self.sim.control("POST", "/camera-config", {"time_profiles": {cams[1]: {"snapshot": custom, "edge": custom},
                                                                      cams[2]: {"normal": custom}}})
        self.assertEqual(check(custom)["datas"], [{"normal": cams[2], "snapshot": cams[1], "edge": cams[1]}])
        # set_settings moves a camera's continuous recording to another schedule.
        edit = [{"guid": cams[2], "name": "Hall", "model": "00000051000000A1"}]
        body = ("act=set_settings&recording_time_profile_index=" + all_day
                + "&connection=" + urllib.parse.quote(json.dumps(edit)))
        self.assertEqual(json.loads(self.post("recording_settings.cgi", body)[1]), {"success": True})
        self.assertEqual(check(all_day)["datas"][0]["normal"], ",".join([cams[0], cams[2]]))
        self.assertEqual(check(custom)["datas"][0]["normal"], "")
        self.assertEqual(json.loads(self.post("recording_settings.cgi", "act=check_time_profile")[1]),
                         {"success": False, "error_code": 22})

    def test_import_file_is_parsed(self):
        text = (HEADER + "\n\"Gate, \"\"east\"\"\",ONVIF,ONVIF Profile S+T Cameras,10.0.0.7,8080,,u,p,,,\n"
                "Odd,NoSuchBrand,X,10.0.0.8,80,554,,,,,\n")
        boundary = "----b1"
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"importname\"; filename=\"cams.csv\"\r\n"
                f"Content-Type: text/csv\r\n\r\n{text}\r\n--{boundary}--\r\n").encode()
        st, answer = self.post("cam_cfg_backup.cgi", body, "&api=ORVPro.Camera&method=import&version=1&config=1",
                               {"Content-Type": f"multipart/form-data; boundary={boundary}"})
        reply = json.loads(answer)
        self.assertTrue(reply["success"])
        self.assertEqual([(d["name"], d["port"], d["rtsp_port"], d["umsid"], d["status"]) for d in reply["datas"]],
                         [('Gate, "east"', 8080, 554, "0000002C0000000B", 0), ("Odd", 80, 554, "", 1)])
        self.assertTrue(reply["import_file_name"].endswith("cams.csv"))

    def get(self, api, query):
        st, _, answer = self.sim.request("GET", f"/orvpro/apis/{api}?{self.auth}&{query}")
        return st, answer

    def scan(self, query="sub_function=Start_basic"):
        import xml.etree.ElementTree as ET
        st, answer = self.get("get_msas_list.cgi", query)
        self.assertEqual(st, 200)
        return [(c.findtext("umsid"), c.findtext("address"), c.findtext("port")) for c in ET.fromstring(answer)]

    def test_scan_rounds_spread_and_repeat_cameras(self):
        dome, onvif = "00000051000000A1", "0000002C0000000B"
        first = [(dome, "192.168.50.21", "80"), ("", "192.168.50.40", "80")]
        # Every round repeats what the earlier ones found; later cameras join.
        self.assertEqual(self.scan(), first)
        self.assertEqual(self.scan(), first[:1] + [(dome, "192.168.50.22", "80")] + first[1:])
        third = self.scan()
        self.assertIn((onvif, "192.168.50.30", None), third)  # no <port> element
        self.assertEqual(len(third), 4)
        far = "sub_function=Start_basic_advanced&ip_start=10.20.0.1&ip_end=10.20.0.9&account=far&password=x&port="
        self.assertEqual(self.scan(far), [(onvif, "10.20.0.5", "8080")])
        self.assertEqual(self.scan(far.replace("ip_end=10.20.0.9", "ip_end=10.20.0.4")), [])
        self.assertEqual(self.scan(far + "80"), [])
        st, answer = self.get("get_msas_list.cgi", "sub_function=Stop")
        self.assertEqual(json.loads(answer), {"success": False, "error_code": 2})
        self.sim.control("POST", "/camera-config", {"discoverable": []})
        self.assertEqual(self.scan(), [])

    def test_camera_connection_test_answers_by_credentials(self):
        def test(address, port, user, password):
            q = urllib.parse.urlencode({"test_action": 1, "ipcam_umsid": "x", "ipcam_address": address,
                                        "ipcam_port": port, "ipcam_username": user, "ipcam_password": password})
            st, answer = self.get("ipcam_test.cgi", q)
            self.assertEqual(st, 200)
            return answer.decode()
        record = self.cameras()["cameras"][0]
        for args, code in [(("192.168.50.21", 80, "admin", "Cam&=pw1"), "0"),
                           (("192.168.50.21", 80, "admin", "wrong"), "-2"),
                           (("192.168.50.21", 81, "admin", "Cam&=pw1"), "-1"),
                           (("192.168.9.9", 80, "admin", "Cam&=pw1"), "-1"),
                           ((record["ip"], record["port"], record["account"], record["password"]), "0")]:
            self.assertEqual(test(*args), code, args)
        st, _, _ = self.sim.request("GET", "/orvpro/apis/ipcam_test.cgi?ipcam_address=192.168.50.21")
        self.assertEqual(st, 401)

    def test_second_add_while_one_runs_is_refused(self):
        import threading
        self.sim.control("POST", "/camera-config", {"add_delay_ms": 1500})
        new = [{"model": "0000002C0000000B", "name": "Slow", "ip": "10.0.0.9", "port": 80}]
        body = "act=set_settings&connection=" + urllib.parse.quote(json.dumps(new))
        answers = []
        first = threading.Thread(target=lambda: answers.append(self.post("recording_settings.cgi", body)))
        first.start()
        import time
        deadline = time.time() + 5
        while time.time() < deadline and not [r for r in self.cameras()["requests"] if "Slow" in r.get("body", "")]:
            time.sleep(0.05)
        self.assertEqual(json.loads(self.post("recording_settings.cgi", body)[1]), {"success": False, "error_code": 11})
        # Edits (entries with guid) are not adds and pass beside it.
        guid = self.cameras()["cameras"][0]["guid"]
        edit = "act=set_settings&connection=" + urllib.parse.quote(json.dumps([dict(new[0], guid=guid)]))
        self.assertEqual(json.loads(self.post("recording_settings.cgi", edit)[1]), {"success": True})
        first.join(10)
        self.assertEqual(json.loads(answers[0][1]), {"success": True})
        self.assertEqual([c["name"] for c in self.cameras()["added"]], ["Slow"])
        self.assertEqual(json.loads(self.post("recording_settings.cgi", body)[1]), {"success": True})

    def upload(self, text, name="cams.csv"):
        boundary = "----b2"
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"importname\"; filename=\"{name}\"\r\n"
                f"Content-Type: text/csv\r\n\r\n{text}\r\n--{boundary}--\r\n").encode()
        return json.loads(self.post("cam_cfg_backup.cgi", body, "&api=ORVPro.Camera&method=import&version=1&config=1",
                                    {"Content-Type": f"multipart/form-data; boundary={boundary}"})[1])

    def test_import_config_applies_the_files_settings(self):
        config = {"pre_recording_time": 7, "stream_data": [{"name": "Stream 1", "resolution": "1280x720"}]}
        encoded = base64.b64encode(json.dumps(config, indent="\t").encode()).decode()
        reply = self.upload(HEADER + f"\nGate,ONVIF,ONVIF Profile S+T Cameras,10.0.0.7,80,554,u,p,,{encoded},\n"
                            "Dock,ONVIF,ONVIF Profile S+T Cameras,10.0.0.8,80,554,u,p,,%%%,\n"
                            "Yard,ONVIF,ONVIF Profile S+T Cameras,10.0.0.9,80,554,u,p,,,\n")
        file_name = reply["import_file_name"]

        def add(name, ip, extra):
            conn = [{"model": "0000002C0000000B", "name": name, "ip": ip, "port": 80, "account": "u",
                     "password": "p", "rtsp_port": 554, "https_port": 0}]
            body = ("act=set_settings&edit_later=1&import_config=1" + extra + "&connection="
                    + urllib.parse.quote(json.dumps(conn)))
            return json.loads(self.post("recording_settings.cgi", body)[1])
        # A file the server never got is refused, and nothing is added.
        self.assertEqual(add("Gate", "10.0.0.7", "&camera_import_file=import_9_other.csv"),
                         {"success": False, "error_code": 25})
        self.assertEqual(self.cameras()["added"], [])
        cases = [("Gate", "10.0.0.7", "applied"), ("Dock", "10.0.0.8", "unreadable"), ("Yard", "10.0.0.9", "none"),
                 ("Gate", "10.9.9.9", "none")]
        for name, ip, outcome in cases:
            self.assertEqual(add(name, ip, "&camera_import_file=" + urllib.parse.quote(file_name)), {"success": True})
        state = self.cameras()
        self.assertEqual([state["settings"][c["guid"]]["import_config"] for c in state["added"]],
                         [c[2] for c in cases])
        gate = state["added"][0]["guid"]
        st, answer = self.post("recording_settings.cgi", f"act=get_settings_for_edit&guid={gate}")
        record = json.loads(answer)
        self.assertEqual((record["pre_recording_time"], record["stream_data"][0]["resolution"]), (7, "1280x720"))
        # Without a file the camera is added with the server's own settings.
        self.assertEqual(add("Fence", "10.0.0.10", ""), {"success": True})
        self.assertNotIn("import_config", self.cameras()["settings"][self.cameras()["added"][-1]["guid"]])

    def test_media_viewer_status(self):
        def status(act="status"):
            st, _, answer = self.sim.request("GET", f"/orvpro/apis/cmv_info.cgi?sid={self.sid}&act={act}")
            return st, (json.loads(answer) if st == 200 else None)
        self.assertEqual(status(), (200, {"success": True, "cmv_activated": True,
                                          "display_name": "Kestrel Media Viewer 2", "zpkg_name": "KestrelMediaViewer2"}))
        self.assertEqual(status("list"), (200, {"success": False}))
        st, _, _ = self.sim.request("GET", "/orvpro/apis/cmv_info.cgi?act=status")
        self.assertEqual(st, 401)
        self.sim.control("POST", "/camera-config", {"cmv": {"activated": False}})
        self.assertEqual(status(), (200, {"success": True, "cmv_activated": False}))
        self.sim.control("POST", "/camera-config", {"cmv": None})
        self.assertEqual(status()[0], 404)
        self.sim.control("DELETE", "/camera-config")
        self.assertTrue(status()[1]["cmv_activated"])


if __name__ == "__main__":
    unittest.main()
