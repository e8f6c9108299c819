"""The configuration REST group: every request recorded with its header and
body, the 401 refusal without a live session, queued replies answered once
in place of the handler, and the control path's read-back and reset."""

import json
import unittest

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


if __name__ == "__main__":
    unittest.main()
