"""Configuration resources of rule targets and schedules: schedule, SMS
provider and custom action URL life cycles with the refusals a server gives,
the mail and SMS tests, name and reference checks and the event-URL conflict
check over the event-rule store, and the target test call a loopback
listener sees."""

import base64
import http.server
import json
import threading
import unittest
import urllib.parse

from simharness import SimulatorTestCase

ALL = "1" * 288
WEEK = [{"name": d, "content": ALL} for d in range(7)]
BUILTIN_ALL_DAY = "6943AE3F3607450F02D9A583F112AF44"


class ConfigTargetsTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/config-rest")
        self.sim.control("DELETE", "/event-rules")
        self.sid = self.sim.login()

    def call(self, method, path, body=None, query=""):
        data = body if isinstance(body, (bytes, str)) or body is None else json.dumps(body)
        st, _, answer = self.sim.request(method, f"/orvpro{path}?sid={self.sid}&{query}", body=data,
                                         headers={"Content-Type": "application/json"})
        self.assertEqual(st, 200, answer)
        return json.loads(answer)

    def seed_rule(self, **fields):
        channel = "0" * 28 + "0001"
        self.sim.control("POST", "/event-rules", {"rules": [dict({"channel": channel, "event": 1}, **fields)]})
        return self.sim.control("GET", "/event-rules")[1]["nvr1"]["rules"][-1]["GUID"]

    def test_no_session_is_refused(self):
        st, _, _ = self.sim.request("GET", "/orvpro/cfg/TimeProfileList?sid=nope&")
        self.assertEqual(st, 401)

    def test_schedule_life_cycle_and_refusals(self):
        listed = self.call("GET", "/cfg/TimeProfileList")["profileList"]
        self.assertEqual([p["name"] for p in listed], ["_ALL_DAY_", "_WEEKDAY_", "_WEEKEND_"])
        made = self.call("POST", "/cfg/Schedule", {"name": "Nights", "description": "", "content": WEEK})
        self.assertEqual(made["err_code"], 0)
        guid = made["GUID"]
        self.assertRegex(guid, r"^[0-9A-F]{32}$")
        week = [{"name": d, "content": "0" * 144 + "1" * 144} for d in range(7)]
        self.assertEqual(self.call("PUT", "/cfg/Schedule", {"name": "Evenings", "content": week},
                                   f"GUID={guid}")["err_code"], 0)
        read = self.call("GET", "/cfg/Schedule", query=f"GUID={guid}")
        self.assertEqual((read["name"], read["content"][3]["content"]), ("Evenings", "0" * 144 + "1" * 144))
        self.assertEqual(len(self.call("GET", "/cfg/Schedule")["content"]), 4)
        refusals = [
            ("POST", "{oops", "", 2),
            ("POST", {"name": "  ", "content": WEEK}, "", 3),
            ("POST", {"name": "Evenings", "content": WEEK}, "", 0x94057503),
            ("POST", {"name": "Six", "content": WEEK[:6]}, "", 5),
            ("POST", {"name": "Short", "content": [{"name": d, "content": "1" * 96} for d in range(7)]}, "", 5),
            ("POST", {"name": "Letters", "content": [{"name": d, "content": "x" * 288} for d in range(7)]}, "", 5),
            ("PUT", {"name": "X", "content": WEEK}, "GUID=0123", 6),
            ("PUT", {"name": "X", "content": WEEK}, f"GUID={BUILTIN_ALL_DAY}", 7),
            ("DELETE", None, f"GUID={BUILTIN_ALL_DAY}", 7),
            ("GET", None, "GUID=0123", 6),
        ]
        for method, body, query, code in refusals:
            with self.subTest(method=method, body=body, query=query):
                answer = self.call(method, "/cfg/Schedule", body, query)
                self.assertEqual(answer["err_code"], code)
                self.assertTrue(answer["err_str"])
        # A taken name in the server's words, which the rule wizard reads.
        taken = self.call("POST", "/cfg/Schedule", {"name": "Evenings", "content": WEEK})
        self.assertIn("already exists", taken["err_str"])
        self.seed_rule(schedule=guid)
        self.assertEqual(self.call("DELETE", "/cfg/Schedule", query=f"GUID={guid}")["err_code"], 8)
        self.sim.control("DELETE", "/event-rules")
        self.assertEqual(self.call("DELETE", "/cfg/Schedule", query=f"GUID={guid}")["err_code"], 0)
        self.assertEqual(self.call("GET", "/cfg/Schedule", query=f"GUID={guid}")["err_code"], 6)

    def test_sms_providers_and_tests(self):
        self.assertEqual([p["vol"] for p in self.call("GET", "/cfg/SmsProviderConfigList")["configList"]], [0])
        good = "https://x.invalid/?to=@@PhoneNumber@@&t=@@Text@@"
        vol = self.call("POST", "/cfg/SmsProviderConfig", {"config": {"provider": "Mine", "urlType": good}})["vol"]
        self.assertEqual(vol, 1)
        self.assertEqual(self.call("PUT", "/cfg/SmsProviderConfig",
                                   {"config": {"provider": "Ours", "urlType": good}, "vol": vol})["err_code"], 0)
        names = [p["provider"] for p in self.call("GET", "/cfg/SmsProviderConfigList")["configList"]]
        self.assertEqual(names[1], "Ours")
        refusals = [
            ("POST", {"config": {"provider": "", "urlType": good}}, "", 3),
            ("POST", {"config": {"provider": "A", "urlType": "https://x/?t=@@Text@@"}}, "", 5),
            ("POST", {"config": {"provider": "A", "urlType": "https://x/?to=@@PhoneNumber@@"}}, "", 5),
            ("PUT", {"config": {"provider": "A", "urlType": good}, "vol": 0}, "", 7),
            ("PUT", {"config": {"provider": "A", "urlType": good}, "vol": 9}, "", 6),
            ("DELETE", None, "vol=0", 7),
            ("DELETE", None, "vol=9", 6),
        ]
        for method, body, query, code in refusals:
            with self.subTest(method=method, body=body, query=query):
                self.assertEqual(self.call(method, "/cfg/SmsProviderConfig", body, query)["err_code"], code)
        self.assertEqual(self.call("DELETE", "/cfg/SmsProviderConfig", query=f"vol={vol}")["err_code"], 0)
        mail = {"smtp_receiver": "a@b.invalid", "smtp_server_address": "mail.invalid", "smtp_server_port": "25"}
        self.assertEqual(self.call("POST", "/cfg/TestSmtp", mail)["err_code"], 0)
        for key in mail:
            with self.subTest(missing=key):
                self.assertEqual(self.call("POST", "/cfg/TestSmtp", dict(mail, **{key: ""}))["err_code"], 12)
        sms = {"sms_phone1": "5550100", "sms_provider": "SimSMS"}
        self.assertEqual(self.call("POST", "/cfg/TestSms", sms)["err_code"], 0)
        self.assertEqual(self.call("POST", "/cfg/TestSms", {"sms_provider": "SimSMS"})["err_code"], 12)
        self.assertEqual(self.call("POST", "/cfg/TestSms", {"sms_phone1": "1"})["err_code"], 12)

    def test_url_targets_checks_and_conflicts(self):
        guid = "0123456789ABCDEF0123456789ABCDEF"
        secret = base64.b64encode("pä ss".encode()).decode()
        record = {"name": "Door bell", "GUID": guid, "url": "http://127.0.0.1:9/x", "method": "POST",
                  "auth": "basic", "username": "u", "password": secret}
        self.assertEqual(self.call("POST", "/cfg/CustomActionURL", record)["GUID"], guid)
        self.assertEqual(self.call("GET", "/cfg/CustomActionURL", query=f"GUID={guid}")["password"], secret)
        self.assertEqual(self.call("GET", "/cfg/CustomActionURLList")["list"],
                         [{"GUID": guid, "name": "Door bell", "method": "POST"}])
        other = "F" * 32
        refusals = [
            ("POST", "not json", 2),
            ("POST", dict(record, GUID="0123456789abcdef0123456789abcdef"), 11),
            ("POST", dict(record), 4),
            ("POST", dict(record, GUID=other), 4),
            ("POST", dict(record, GUID=other, name=" "), 3),
            ("POST", dict(record, GUID=other, name="B", url="ftp://127.0.0.1/"), 9),
            ("POST", dict(record, GUID=other, name="B", method="PATCH"), 10),
            ("PUT", dict(record, GUID=other, name="B"), 6),
        ]
        for method, body, code in refusals:
            with self.subTest(method=method, body=body):
                self.assertEqual(self.call(method, "/cfg/CustomActionURL", body)["err_code"], code)
        name_q = "name=" + urllib.parse.quote("Door bell")
        self.assertTrue(self.call("GET", "/cfg/CheckCustomActionURLName", query=name_q)["exist"])
        self.assertFalse(self.call("GET", "/cfg/CheckCustomActionURLName", query=f"{name_q}&GUID={guid}")["exist"])
        ref = lambda extra="": self.call("GET", "/cfg/CheckCustomActionURLRef", query=f"GUID={guid}{extra}")
        self.assertEqual(ref(), {"err_code": 0, "err_str": "", "exist": False})
        rule = self.seed_rule(name="Ring", url_targets=[{"guid": guid, "action_id": "a1"}],
                              url_event={"name": "gate", "token": "tok-1"})
        self.assertTrue(ref()["exist"])
        self.assertFalse(ref("&current_action_id=a1")["exist"])
        self.assertEqual(self.call("GET", "/cfg/CheckCustomActionURLRef", query="GUID=" + other)["err_code"], 6)
        self.assertEqual(self.call("DELETE", "/cfg/CustomActionURL", query=f"GUID={guid}")["err_code"], 8)
        same = lambda body: self.call("POST", "/rule_operation.cgi", body, "func=rules_with_same_url_event")["rules"]
        self.assertEqual([r["name"] for r in same({"url_name": "gate", "url_token": "other"})], ["Ring"])
        self.assertEqual([r["name"] for r in same({"url_name": "x", "url_token": "tok-1"})], ["Ring"])
        self.assertEqual(same({"url_name": "gate", "url_token": "tok-1", "rule_guid": rule}), [])
        self.sim.control("DELETE", "/event-rules")
        self.assertEqual(self.call("DELETE", "/cfg/CustomActionURL", query=f"GUID={guid}")["err_code"], 0)

    def test_target_test_calls_loopback_listener(self):
        seen = []

        class Listener(http.server.BaseHTTPRequestHandler):
            def do_PUT(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                seen.append((self.command, self.path, self.headers.get("Authorization"),
                             self.headers.get("X-Key"), body))
                self.send_response(204 if self.path == "/ok" else 503)
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Listener)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            port = server.server_address[1]
            for guid, path in (("A" * 32, "/ok"), ("B" * 32, "/down")):
                self.call("POST", "/cfg/CustomActionURL",
                          {"name": path, "GUID": guid, "url": f"http://127.0.0.1:{port}{path}", "method": "PUT",
                           "auth": "basic", "username": "u", "password": base64.b64encode(b"pw").decode()})
            test = {"GUID": "A" * 32, "headers_num": 1, "key0": "X-Key", "val0": "v", "body": "hello",
                    "bodytype": "text", "content_type": "text/plain"}
            self.assertEqual(self.call("POST", "/cfg/TestCustomActionURL", test)["err_code"], 0)
            failed = self.call("POST", "/cfg/TestCustomActionURL", dict(test, GUID="B" * 32))
            self.assertEqual(failed["err_code"], 13)
            self.assertIn("503", failed["err_str"])
            self.assertEqual(self.call("POST", "/cfg/TestCustomActionURL", dict(test, GUID="C" * 32))["err_code"], 6)
            self.assertEqual(seen[0], ("PUT", "/ok", "Basic " + base64.b64encode(b"u:pw").decode(), "v", b"hello"))
            self.assertEqual(len(seen), 2)
        finally:
            server.shutdown()
            server.server_close()

    def test_rule_target_information(self):
        first = self.call("GET", "/apis/logical_input.cgi", query="add_name=")
        second = self.call("GET", "/apis/logical_input.cgi", query="add_name=")
        self.assertTrue(first["success"])
        self.assertNotEqual(first["token"], second["token"])
        self.assertIsInstance(first["local_ip_list"], list)
        st, _, body = self.sim.request("GET", "/mid/platform", headers={"Authorization": self.sid})
        self.assertEqual((st, json.loads(body)), (200, {"platform": "XK-NAS"}))
        self.sim.control("POST", "/config-rest", {"ruleinfo": {"platform": "xk-nasarm", "cloud_url": "https://c/"}})
        st, _, body = self.sim.request("GET", "/mid/platform", headers={"Authorization": self.sid})
        self.assertEqual(json.loads(body)["platform"], "xk-nasarm")
        st, _, body = self.sim.request("GET", "/mid/cloud_url", headers={"Authorization": self.sid})
        self.assertEqual(json.loads(body), {"success": True, "cloud_url": "https://c/"})
        self.assertEqual(self.sim.request("GET", "/mid/platform")[0], 401)
        logged = self.sim.control("GET", "/config-rest")[1]["nvr1"]["requests"]
        self.assertIn("/mid/cloud_url", [r["path"] for r in logged])
        users = self.call("GET", "/cfg/AllUsers", query="type=0&asc=1&sort_key=name")["userList"]["userInfo"]
        self.assertEqual([u["name"] for u in users], sorted(u["name"] for u in users))
        self.sim.control("POST", "/config-rest", {"ruleinfo": {"devices": [{"receiver_user_id": "admin"}]}})
        self.assertEqual(self.call("GET", "/apis/push_notification.cgi", query="act=get_device_list"),
                         {"success": True, "list": [{"receiver_user_id": "admin"}]})


if __name__ == "__main__":
    unittest.main()
