"""The configuration REST group: every request recorded with its header and
body, the 401 refusal without a live session, queued replies answered once
in place of the handler, and the control path's read-back and reset."""

import json
import unittest
import urllib.parse

from simharness import SimulatorTestCase


class ConfigRestTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/config-rest")
        self.sid = self.sim.login()

    def state(self):
        return self.sim.control("GET", "/config-rest")[1]["nvr1"]

    def probe(self, method="GET", body=None, headers=None, sid=None):
        sid = self.sid if sid is None else sid
        st, _, answer = self.sim.request(method, f"/orvpro/cfg/FrameProbe?sid={sid}&", body=body, headers=headers)
        return st, json.loads(answer)

    def test_requests_are_recorded_with_header_and_body(self):
        self.assertEqual(self.probe("PUT", body='{"a": 1}', headers={"Authorization": self.sid,
                                                                    "Content-Type": "application/json"}),
                         (200, {"err_code": 0, "err_str": ""}))
        self.probe("DELETE")
        log = self.state()["requests"]
        self.assertEqual([(r["method"], r["path"], r["authorization"], r["content_type"], r["body"]) for r in log],
                         [("PUT", "/cfg/FrameProbe", self.sid, "application/json", '{"a": 1}'),
                          ("DELETE", "/cfg/FrameProbe", "", "", "")])
        self.assertEqual(log[0]["query"], f"sid={self.sid}&")

    def test_no_live_session_is_refused_and_still_recorded(self):
        self.assertEqual(self.probe(sid="not-a-session"), (401, {"err_code": -1, "err_str": "session is not valid"}))
        self.assertEqual(len(self.state()["requests"]), 1)

    def test_queued_reply_answers_once_by_path_and_method(self):
        self.sim.control("POST", "/config-rest", {"replies": [
            {"path": "/cfg/FrameProbe", "method": "POST", "body": {"err_code": 7, "err_str": "refused"}},
            {"path": "/cfg/FrameProbe", "body": "{oops", "status": 200},
            {"path": "/cfg/FrameProbe", "status": 500, "body": {}}]})
        # GET passes the POST-only reply and takes the next one of its path.
        st, _, text = self.sim.request("GET", f"/orvpro/cfg/FrameProbe?sid={self.sid}&")
        self.assertEqual((st, text), (200, b"{oops"))
        self.assertEqual(self.probe("POST", body="{}"), (200, {"err_code": 7, "err_str": "refused"}))
        self.assertEqual(self.probe()[0], 500)
        self.assertEqual(self.probe(), (200, {"err_code": 0, "err_str": ""}))
        self.assertEqual(self.state()["replies"], [])

    def test_reset_forgets_requests_and_replies(self):
        self.sim.control("POST", "/config-rest", {"replies": [{"path": "/cfg/FrameProbe", "body": {"err_code": 1}}]})
        self.probe("POST", body="{}")
        self.sim.control("POST", "/config-rest", {"replies": [{"path": "/cfg/FrameProbe", "body": {"err_code": 1}}]})
        self.sim.control("DELETE", "/config-rest")
        self.assertEqual((self.state()["requests"], self.state()["replies"]), ([], []))
        self.assertEqual(self.probe()[1]["err_code"], 0)


class CapabilitiesAndRecordingTimesTest(SimulatorTestCase):
    """zcapabilities.cgi's two halves (the event half cached until a
    "_nocache" read) and recording_settings.cgi's set_pre_recording."""

    def setUp(self):
        self.sim.control("DELETE", "/event-rules")
        self.sim.control("DELETE", "/camera-config")
        self.sid = self.sim.login()
        self.guid = self.sim.control("GET", "/camera-config")[1]["nvr1"]["cameras"][0]["guid"]

    def caps(self, act):
        st, _, text = self.sim.request("GET", f"/orvpro/apis/zcapabilities.cgi?sid={self.sid}&act={act}")
        return st, json.loads(text) if text else None

    def set_times(self, guid, pre, post):
        body = f"act=set_pre_recording&guid={urllib.parse.quote(guid, safe='')}" \
               f"&pre_recording_time={pre}&post_recording_time={post}"
        st, _, text = self.sim.request("POST", f"/orvpro/apis/recording_settings.cgi?sid={self.sid}&", body=body,
                                       headers={"Content-Type": "application/x-www-form-urlencoded; charset=UTF-8"})
        return st, json.loads(text)

    def times(self, half):
        return {e["guid"]: (e["pre_rec_sec"], e["post_rec_sec"]) for e in half["pre_recording"]}[self.guid]

    def test_camera_half_and_event_half(self):
        st, camera = self.caps("get_camera_capability")
        self.assertEqual(st, 200)
        self.assertIn(self.guid, [g["guid"] for g in camera["cameraControl"][0]["guids"]])
        st, event = self.caps("get_event_capability")
        self.assertEqual((st, self.times(event)), (200, (5, 10)))
        self.assertIn("camera_motion", event)
        self.assertEqual(self.caps("get_nothing")[1]["ret_code"], -2)
        st, _, _ = self.sim.request("GET", "/orvpro/apis/zcapabilities.cgi?sid=stale&act=get_camera_capability")
        self.assertEqual(st, 401)

    def test_only_nocache_shows_a_change(self):
        self.caps("get_event_capability")
        self.assertEqual(self.set_times(self.guid, 30, 120), (200, {"success": True}))
        self.assertEqual(self.times(self.caps("get_event_capability")[1]), (5, 10), "cached")
        self.assertEqual(self.times(self.caps("get_event_capability_nocache")[1]), (30, 120))
        self.assertEqual(self.times(self.caps("get_event_capability")[1]), (30, 120), "cache refreshed")
        # Control's capabilities replace the cache unless told to keep it.
        self.sim.control("POST", "/event-rules", {"capabilities": {"iva_crossline": [self.guid]}, "keep_cache": True})
        self.assertNotIn("iva_crossline", self.caps("get_event_capability")[1])
        self.sim.control("POST", "/event-rules", {"capabilities": {"iva_crossline": [self.guid]}})
        self.assertIn("iva_crossline", self.caps("get_event_capability")[1])

    def test_set_pre_recording_refusals(self):
        for guid, pre, post, code in [("nope", 5, 10, 4), (self.guid, 1, 10, 22), (self.guid, 301, 10, 22),
                                      (self.guid, 5, 9, 22), (self.guid, 5, 301, 22), (self.guid, "x", 10, 22)]:
            self.assertEqual(self.set_times(guid, pre, post), (200, {"success": False, "error_code": code}))
        self.assertEqual(self.set_times(self.guid, 2, 300), (200, {"success": True}))
        self.assertEqual(self.times(self.caps("get_event_capability_nocache")[1]), (2, 300))
        log = self.sim.control("GET", "/camera-config")[1]["nvr1"]["requests"]
        self.assertTrue(log[-1]["body"].startswith("act=set_pre_recording&guid="))

    def test_refused_halves(self):
        for mode, status, text in [("fail", 500, None), ("error", 200, {"err_code": 1, "err_str": "capability refused"}),
                                   ("empty", 200, None)]:
            self.sim.control("POST", "/event-rules", {"refuse": {"event_capability": mode, "camera_capability": mode}})
            for act in ("get_event_capability", "get_camera_capability"):
                st, _, body = self.sim.request("GET", f"/orvpro/apis/zcapabilities.cgi?sid={self.sid}&act={act}")
                self.assertEqual(st, status)
                if text is not None:
                    self.assertEqual(json.loads(body), text)


if __name__ == "__main__":
    unittest.main()
