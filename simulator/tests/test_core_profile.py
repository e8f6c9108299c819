"""The profile scenario the local multi-server tests sign in to: a plain-HTTP
server that forces HTTPS (its entry names the HTTPS port, its sign-in answers
plain requests with a redirect), a server listening on ::1 only, a Daros
server, a Center whose entry names it, and the account-token refusal codes."""

import json
import os
import unittest
import urllib.parse

from simharness import SIM_DIR, Simulator, b64, xml_field

SCENARIO = os.path.join(SIM_DIR, "scenarios", "profile.json")


class ProfileScenarioTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator(SCENARIO)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def entry(self, server, path="/orventry", host="127.0.0.1", tls=False):
        st, _, body = self.sim.request("GET", path + "?", server=server, host=host, tls=tls)
        self.assertEqual(st, 200, body)
        return json.loads(body)

    def test_forced_https_server_names_its_port_and_redirects_plain_sign_ins(self):
        doc = self.entry("plain1")
        self.assertEqual((doc["force_ssl"], doc["https_port"]), (1, self.sim.ports("plain1")["https"]))
        login = "/cgi-bin/authLogin.cgi?user=admin&serviceKey=1&pwd=" + urllib.parse.quote(b64("admin"))
        st, headers, _ = self.sim.request("GET", login, server="plain1")
        self.assertEqual(st, 302)
        self.assertTrue(headers["Location"].startswith("https://127.0.0.1:%d/" % self.sim.ports("plain1")["https"]))
        st, _, body = self.sim.request("GET", login, server="plain1", tls=True)
        self.assertEqual((st, xml_field(body.decode(), "authPassed")), (200, "1"))
        self.assertNotIn("force_ssl", self.entry("daros1"))

    def test_ipv6_server_listens_on_loopback_six_only(self):
        self.assertEqual(self.entry("v6pro", host="::1")["fw_web_ui_prefix"], "orvpro")
        with self.assertRaises(OSError):
            self.sim.request("GET", "/orventry?", server="v6pro", host="127.0.0.1")

    def test_center_entry_names_the_center(self):
        doc = self.entry("center1", "/orvcenterentry")
        self.assertEqual((doc["error_code"], doc["server_name"], doc["fw_web_ui_prefix"]), (0, "Head office", "orvcenter"))
        self.assertEqual(self.entry("daros1")["os"], "daros5")

    def test_account_token_codes(self):
        def ret(token):
            q = urllib.parse.urlencode({"serviceKey": 1, "force_to_check_2sv": 1, "remme": 1,
                                        "zid_access_token": token, "zid_user_id": "zid-user-1"})
            st, _, body = self.sim.request("POST", "/cgi-bin/authLogin.cgi", q,
                                           {"Content-Type": "application/x-www-form-urlencoded"}, server="daros1")
            self.assertEqual(st, 200)
            text = body.decode()
            return xml_field(text, "authPassed"), xml_field(text, "access_token_ret")
        self.assertEqual(ret("ACCOUNT-TOKEN-GOOD")[0], "1")
        for code in (-3, -4, -12, -13, -14, -99):
            self.assertEqual(ret("ACCOUNT-TOKEN-M%d" % -code), ("0", str(code)))
        self.assertEqual(ret("unknown"), ("0", "-1"))


if __name__ == "__main__":
    unittest.main()
