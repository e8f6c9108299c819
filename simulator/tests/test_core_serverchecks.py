"""The add-servers checks: which entry documents name a service, and the
Daros v2 token service's JSON password grant."""

import json
import unittest

from simharness import Simulator, b64


class ServerChecksTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator(scenario="addservers")

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def entry(self, server, path):
        st, _, body = self.sim.request("GET", path, server=server)
        self.assertEqual(st, 200)
        return json.loads(body)

    def test_services_named_per_entry_document(self):
        cases = [  # server, /orventry names one, /orvcenterentry names one (its display name)
            ("nvr1", True, None), ("both", True, "ORV Center"), ("center", False, "ORV Center"), ("daros", True, None)]
        for server, entry, center in cases:
            with self.subTest(server=server):
                e = self.entry(server, "/orventry?")
                self.assertEqual("server_name" in e, entry)
                c = self.entry(server, "/orvcenterentry?")
                self.assertEqual(c.get("fw_display_name") if "server_name" in c else None, center)
        e = self.entry("nvr1", "/orventry?")
        self.assertEqual((e["server_name"], e["fw_version"], e["fw_build_date"], e["model"], e["os"]),
                         ("Front Desk", "2.9.1.0", "20251201", "ORV-SIM", "linux"))
        self.assertEqual(e["https_port"], self.sim.ports("nvr1")["https"])
        self.assertEqual(self.entry("both", "/orvcenterentry?")["fw_web_ui_prefix"], "orvcenter")

    def test_daros_v2_password_grant(self):
        def token(body):
            st, _, data = self.sim.request("POST", "/daros/oauth/v2/token", body.encode(),
                                           {"Content-Type": "application/json"}, server="daros")
            return st, json.loads(data)
        st, ok = token(json.dumps({"grant_type": "password", "username": "admin", "password": b64("pä+ss/1")}))
        self.assertEqual(st, 200)
        self.assertTrue(ok["access_token"])
        for body, status, error in [
                (json.dumps({"grant_type": "password", "username": "admin", "password": b64("wrong")}), 401, "invalid_grant"),
                (json.dumps({"grant_type": "password", "username": "nobody", "password": b64("x")}), 401, "invalid_grant"),
                ("not json", 400, "invalid_request"),
                (json.dumps({"grant_type": "refresh_token"}), 400, "invalid_request")]:
            with self.subTest(body=body):
                st, res = token(body)
                self.assertEqual((st, res["error"]), (status, error))
                self.assertNotIn("access_token", res)


if __name__ == "__main__":
    unittest.main()
