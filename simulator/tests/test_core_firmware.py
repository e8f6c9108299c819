"""A Daros device's firmware update API: version check, download and
installation moved on by the status polls, reboot, a configured failure, and
no answer without the session as a bearer token."""

import json
import unittest

from simharness import SimulatorTestCase


class FirmwareTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/firmware")
        self.auth = {"Authorization": "Bearer " + self.sim.login(), "Content-Type": "application/json"}

    def call(self, method, path, headers=None):
        st, _, body = self.sim.request(method, "/daros/" + path, headers=self.auth if headers is None else headers)
        return st, json.loads(body)

    def test_online_update_runs_through_its_states(self):
        st, check = self.call("GET", "system/firmware/check")
        self.assertEqual(st, 200)
        self.assertEqual(check, {"code": 200, "firmware": {"newest_version": "1.1.0", "status": "upgradable",
                                                           "version": "1.0.0"}})
        self.assertEqual(self.call("POST", "system/download/firmware")[1], {"code": 200, "download_result": 0})
        states = [self.call("GET", "system/firmware/status")[1]["firmware"] for _ in range(2)]
        self.assertEqual([(s["update_state"], s["download_progress"]) for s in states],
                         [("downloading", 50), ("downloaded", 100)])
        self.assertEqual(self.call("POST", "system/firmware/update?auto_reboot=1")[1], {"code": 200, "update_result": 0})
        states = [self.call("GET", "system/firmware/status")[1]["firmware"] for _ in range(2)]
        self.assertEqual([(s["update_state"], s["update_progress"], s["update_result"]) for s in states],
                         [("updating", 50, 0), ("updated", 100, 0)])
        self.assertEqual(self.call("POST", "system/power/reboot")[1], {"code": 200})
        self.assertEqual(self.call("GET", "system/firmware/check")[1]["firmware"]["status"], "installed")
        log = self.sim.control("GET", "/firmware")[1]["log"]
        self.assertEqual([r["path"] for r in log][:2], ["system/firmware/check", "system/download/firmware"])
        self.assertIn({"server": "nvr1", "method": "POST", "path": "system/firmware/update", "auto_reboot": "1"}, log)

    def test_configured_result_ends_in_error(self):
        self.sim.control("POST", "/firmware", {"server": "nvr1", "update_result": 3, "step": 100})
        self.call("POST", "system/firmware/update?auto_reboot=0")
        status = self.call("GET", "system/firmware/status")[1]["firmware"]
        self.assertEqual((status["update_state"], status["update_result"]), ("error", 3))

    def test_without_the_session_nothing_is_answered(self):
        for headers in ({}, {"Authorization": "Bearer not-a-session"}):
            st, body = self.call("GET", "system/firmware/check", headers)
            self.assertEqual(st, 401)
            self.assertEqual(body["error_description"], "The access token is invalid.")


if __name__ == "__main__":
    unittest.main()
