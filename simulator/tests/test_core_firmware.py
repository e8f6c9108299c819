"""A Daros device's firmware update API: version check, download and
installation moved on by the status polls, reboot, a configured failure, the
manual upload with its refusals, USB formatting, and no answer without the
session as a bearer token."""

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

    def upload(self, name, data=b"PKG" * 10, field="fileToUpload"):
        boundary = "----sim1234"
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{field}\"; filename=\"{name}\"\r\n"
                f"Content-Type: application/octet-stream\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
        headers = {"Authorization": self.auth["Authorization"],
                   "Content-Type": f"multipart/form-data; boundary={boundary}"}
        st, _, answer = self.sim.request("POST", "/daros/system/upload/firmware?auto_reboot=1", body=body,
                                         headers=headers)
        return st, json.loads(answer)

    def test_manual_upload_installs_or_is_refused(self):
        self.assertEqual(self.upload("fw_2.0.deb"), (200, {"code": 200, "update_result": 0}))
        status = self.call("GET", "system/firmware/status")[1]["firmware"]
        self.assertEqual(status["update_state"], "updating")
        device = self.sim.control("GET", "/firmware")[1]["devices"]["nvr1"]
        self.assertEqual(device["uploads"], [{"filename": "fw_2.0.deb", "size": 30, "boundary": "----sim1234",
                                              "auto_reboot": "1"}])
        # Refusals: a file that is no package, the device's own result, an HTTP status.
        self.sim.control("DELETE", "/firmware")
        self.assertEqual(self.upload("fw.txt")[1]["update_result"], -3)
        self.sim.control("POST", "/firmware", {"server": "nvr1", "upload_result": -2})
        self.assertEqual(self.upload("fw.deb")[1]["update_result"], -2)
        self.sim.control("POST", "/firmware", {"server": "nvr1", "upload_result": 0, "upload_status": 413})
        self.assertEqual(self.upload("fw.deb")[0], 413)
        self.assertEqual(self.upload("fw.deb", field="other")[0], 400)

    def test_usb_formatting_reports_progress_then_the_device_error(self):
        self.sim.control("POST", "/firmware", {"server": "nvr1", "usb_progress": [30, 20],
                                               "usb_error": {"code": 7, "message": "Disk busy"}})
        body = json.dumps({"dev_name": "sdb", "dev_type": "usb", "label": "USB1"})
        st, _, answer = self.sim.request("POST", "/daros/storage/usb/dev_init", body=body, headers=self.auth)
        self.assertEqual((st, json.loads(answer)), (200, {"code": 0}))
        polls = [self.call("GET", "storage/usb/formatprogress?dev_name=sdb1")[1] for _ in range(3)]
        self.assertEqual(polls, [{"code": 0, "data": {"progress": 30}}, {"code": 0, "data": {"progress": 20}},
                                 {"code": 7, "message": "Disk busy"}])
        device = self.sim.control("GET", "/firmware")[1]["devices"]["nvr1"]
        self.assertEqual(device["usb_formats"], [{"dev_name": "sdb", "dev_type": "usb", "label": "USB1"}])
        self.assertEqual(device["usb_queries"], ["sdb1"] * 3)

    def test_without_the_session_nothing_is_answered(self):
        for headers in ({}, {"Authorization": "Bearer not-a-session"}):
            st, body = self.call("GET", "system/firmware/check", headers)
            self.assertEqual(st, 401)
            self.assertEqual(body["error_description"], "The access token is invalid.")


if __name__ == "__main__":
    unittest.main()
