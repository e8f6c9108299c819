"""Face recognition of a server (faces.py): the metadata query's filters and
paging over the face data set through the control API, the person names, the
photos, the providers and the photo search's notice."""

import json
import unittest
import urllib.parse

from simharness import SimulatorTestCase, run_async
from orvsim import websocket

CAMERA_2 = "Yard"  # the test scenario's second camera


class FacesTest(SimulatorTestCase):
    def setUp(self):
        self.sid = self.sim.login()
        self.sim.control("DELETE", "/ai/facesearch")
        self.sim.control("POST", "/ai/facesearch", {
            "persons": [{"name": 'Al "the" Bo', "key": "a\\b", "provider": "p1", "photo": "UEhPVE8="},
                        {"name": "Carol", "key": "c", "provider": "p1"}],
            "strangers": [{"id": "5", "num": 51, "photo": "U1RS"}],
            "detections": [{"person": "a\\b", "channel": 1, "time": 1000 * i, "age": 30, "confidence": 80,
                            "result_id": "r%d" % i, "photo": "UkVT"} for i in range(1, 6)] +
                          [{"person": "c", "channel": 2, "time": 10000, "age": 70},
                           {"stranger": "5", "channel": 1, "time": 20000, "gender": "female"}],
            "providers": [{"app_name": "orv-face", "service_provider_id": "p1"}]})

    def post(self, rel, body, query=""):
        target = "/orvpro" + rel + "?sid=" + urllib.parse.quote(self.sid, safe="") + query
        st, _, data = self.sim.request("POST", target, body=json.dumps(body).encode())
        self.assertEqual(st, 200)
        return json.loads(data)

    def get(self, rel, query):
        target = "/orvpro" + rel + "?sid=" + urllib.parse.quote(self.sid, safe="") + "&" + query
        st, _, data = self.sim.request("GET", target)
        self.assertEqual(st, 200)
        return json.loads(data)

    def query(self, meta, query="&start=0&limit=50"):
        return self.post("/orvip/Metadata/Query_ai", {"metadata": meta}, query)["ReturnStatus"]["extra"]

    def test_filters_and_paging(self):
        # Keys and names as the client escapes them.
        extra = self.query({"person_key": ["a\\\\b"], "registered": True}, "&start=1&limit=2")
        self.assertEqual(extra["count"], 5)
        self.assertEqual([e["date"] for e in extra["metadatalist"]], ["4000", "3000"])
        self.assertEqual(self.query({"person_name": ['Al \\"the\\" Bo'], "registered": True})["count"], 5)
        self.assertEqual(self.query({"start_age": 65, "end_age": 999, "registered": True})["count"], 1)
        self.assertEqual(self.query({"registered": True, "start_confidence": 85, "end_confidence": 100})["count"], 1)
        self.assertEqual(self.query({"registered": True, "start_time_stamp": "2000",
                                     "end_time_stamp": "4000"})["count"], 2)
        strangers = self.query({"registered": False})
        self.assertEqual([(e["stranger_id"], e["registered"]) for e in strangers["metadatalist"]], [("5", False)])
        self.assertEqual(self.query({"registered": False, "gender": "male"})["count"], 0)
        timeline = self.query({"registered": True}, "&sort_column=date&limit=50&dir=DESC&need_timeline=1")
        self.assertEqual(sum(list(h.values())[0] for h in timeline["timeline"]), 6)

    def test_match_keys_and_scripted_replies(self):
        self.sim.control("POST", "/ai/facesearch", {"detections": [
            {"person": "c", "channel": 2, "time": 7000, "confidence": 77, "result_id": "r7",
             "thumbnail": "VEg=", "scene": "U0M="},
            {"person": "c", "channel": 1, "time": 6000, "face_id": "f6", "similarity": 0.5}],
            "query_replies": [{"ReturnStatus": {"statusCode": 9}}, {"other": 1}]})
        body = {"metadata": {"registered": True}}
        for expected in ({"ReturnStatus": {"statusCode": 9}}, {"other": 1}):
            self.assertEqual(self.post("/orvip/Metadata/Query_ai", body, "&start=0&limit=5"), expected)
        first, second = self.query({"registered": True})["metadatalist"]
        self.assertEqual((first["channel_guid"], first["channel_name"], first["face_id"], first["similarity"]),
                         (first["channel_sid"], CAMERA_2, "r7", 77))
        self.assertEqual((first["face_thumbnail"], first["scene_thumbnail"]), ("VEg=", "U0M="))
        self.assertEqual((second["face_id"], second["similarity"]), ("f6", 0.5))
        self.assertNotIn("face_thumbnail", second)

    def test_names_photos_and_providers(self):
        names = self.post("/orvip/Metadata/query_face_person_name_group_list",
                          {"metadata": {"function_name": "FaceRecognition", "person_name": ["car"]}})
        self.assertEqual(names["ReturnStatus"]["extra"]["person_name_list"], ["Carol"])
        self.assertEqual(self.get("/open_ai/orv_ai_cgi/search/photo", "is_key=1&name=a%5Cb")["photo"], "UEhPVE8=")
        self.assertEqual(self.get("/open_ai/orv_ai_cgi/search/photo", "stranger_id=5")["photo"], "U1RS")
        self.assertEqual(self.get("/open_ai/orv_ai_cgi/search/photo", "result_id=r2")["photo"], "UkVT")
        self.assertNotEqual(self.get("/open_ai/orv_ai_cgi/search/photo", "is_key=1&name=c")["ret_code"], 0)
        providers = self.get("/open_ai/orv_ai_cgi/services", "x=1")["provider_list"]
        self.assertEqual([p["provider"]["service_provider_id"] for p in providers], ["p1"])

    def test_result_and_profile_pictures_of_the_command_interface(self):
        def picture(query):
            target = "/orvpro/open_ai/orv_ai_cgi/iva/cmd?sid=" + urllib.parse.quote(self.sid, safe="") + "&" + query
            st, _, data = self.sim.request("GET", target)
            return st, data
        self.assertEqual(picture("act=get_result_image&result_id=r3&sub_name=s"), (200, b"RES"))
        self.assertEqual(picture("act=get_profile_image&profile_id=id-a%5Cb&sub_name=s"), (200, b"PHOTO"))
        self.assertEqual(picture("act=get_profile_image&profile_id=a%5Cb&sub_name=s"), (200, b"PHOTO"))
        self.assertEqual(picture("act=get_result_image&result_id=nope&sub_name=s")[0], 404)
        self.assertEqual(picture("act=get_profile_image&profile_id=c&sub_name=s")[0], 404)

    def test_hours_of_the_timeline_in_local_time(self):
        import time
        t = int(time.mktime((2026, 12, 30, 10, 5, 0, 0, 0, -1))) * 1000
        self.sim.control("POST", "/ai/facesearch", {"detections": [{"person": "c", "channel": 1, "time": t}]})
        timeline = self.query({"registered": True}, "&limit=50&dir=DESC&need_timeline=1")["timeline"]
        self.assertEqual(timeline, [{"2026-12-30 10:00": 1}])

    def test_photo_search_refused_or_answered_by_notice(self):
        self.sim.control("POST", "/ai/facesearch", {"photo_search": {"mode": "refuse", "error_code": 7}})
        answer = self.post("/open_ai/orv_ai_cgi/search/name", {"command_id": "cmd-1", "photo": "QUJD"})
        self.assertEqual((answer["success"], answer["error_code"]), (False, 7))
        self.sim.control("POST", "/ai/facesearch", {"photo_search": {
            "mode": "accept", "matches": [{"person": "a\\b", "score": 0.9}, {"stranger": "5"}]}})

        async def search():
            ws = await websocket.connect("127.0.0.1", self.sim.ports("nvr1")["http"], "/orvpro/ardun/")
            try:
                answer = self.post("/open_ai/orv_ai_cgi/search/name", {"command_id": "cmd-2", "photo": "QUJD"})
                self.assertEqual(answer["success"], "TRUE")
                while True:
                    notice = json.loads(await ws.recv())["server"]
                    if notice["notice_reason"]["action"] == 8001:
                        return notice
            finally:
                await ws.close()

        notice = run_async(search())
        self.assertEqual(notice["notice_reason"]["command_id"], "cmd-2")
        profiles = notice["iva_info"]["profiles"]
        self.assertEqual([(p["type"], p.get("profile_key")) for p in profiles],
                         [("registered", "a\\b"), ("unregistered", "")])
        self.assertEqual(profiles[1]["stranger_num"], 51)
        self.assertEqual(self.sim.control("GET", "/ai/facesearch")[1]["uploads"][-1]["command_id"], "cmd-2")


if __name__ == "__main__":
    unittest.main()
