"""Center token forms, invalidation, entry documents and redirects, TLS with
the generated CA, and the HTTP edge cases clients rely on."""

import base64
import json
import signal
import socket
import ssl
import time
import unittest
import urllib.parse

from simharness import SimulatorTestCase, Simulator, b64

CID = "0123456789abcdef0123456789abcdef"
SECRET = "fedcba9876543210fedcba9876543210"
PW = "c+/=pass"


class CenterEntryTest(SimulatorTestCase):
    def token(self, body=None, query=""):
        st, _, data = self.sim.request("POST", "/orvcenter/auth/token" + query, body,
                                       {"Content-Type": "application/x-www-form-urlencoded"} if body else {},
                                       server="center")
        return st, json.loads(data)

    def test_password_grant_form_and_query_and_refresh(self):
        enc = urllib.parse.quote(b64(PW), safe="")
        st, form = self.token(f"grant_type=password&username=cadmin&password={enc}&client_id={CID}"
                              f"&client_secret={SECRET}&computer_name=PC")
        self.assertEqual(st, 200, form)
        self.assertEqual(form["token_type"], "Bearer")
        self.assertTrue(form["access_token"] and form["refresh_token"])
        self.assertIsInstance(form["expires_at"], int)
        # The engine's form: everything in the query, Base64 not percent-encoded ('+', '/', '=').
        raw = base64.b64encode(PW.encode()).decode()
        self.assertTrue(set("+/=") & set(raw))
        st, q = self.token(query=f"?grant_type=password&username=cadmin&password={raw}&client_id={CID}&client_secret={SECRET}")
        self.assertEqual(st, 200, q)
        st, ref = self.token(f"grant_type=refresh_token&client_id={CID}&client_secret={SECRET}&refresh_token={form['refresh_token']}")
        self.assertEqual(st, 200)
        self.assertNotEqual(ref["access_token"], form["access_token"])
        st, again = self.token(f"grant_type=refresh_token&client_id={CID}&client_secret={SECRET}&refresh_token={form['refresh_token']}")
        self.assertEqual(st, 400, "a refresh token trades once")
        # The old token ended with the refresh; the new one works on the Center.
        st, _, _ = self.sim.request("GET", "/orvcenter/failover/get_history?orvcenter_token=" +
                                    urllib.parse.quote("Bearer " + form["access_token"]), server="center")
        self.assertEqual(st, 401)
        st, _, body = self.sim.request("GET", "/orvcenter/failover/get_history?orvcenter_token=" +
                                       urllib.parse.quote("Bearer " + ref["access_token"]), server="center")
        self.assertEqual((st, json.loads(body)["success"]), (200, True))

    def test_refused_grants(self):
        enc = urllib.parse.quote(b64(PW), safe="")
        good = f"&client_id={CID}&client_secret={SECRET}"
        cases = [
            (f"grant_type=password&username=cadmin&password={urllib.parse.quote(b64('x'))}{good}", 400, "Invalid credentials given."),
            (f"grant_type=password&username=cadmin&password={enc}&client_id={CID}&client_secret=0", 401, None),
            (f"grant_type=refresh_token&refresh_token=nope{good}", 400, None),
            (f"grant_type=magic{good}", 400, None),
        ]
        for body, status, desc in cases:
            with self.subTest(body=body):
                st, res = self.token(body)
                self.assertEqual(st, status)
                self.assertNotIn("access_token", res)
                if desc:
                    self.assertEqual(res["error_description"], desc)

    def test_invalidate_token_both_header_forms(self):
        raw = base64.b64encode(PW.encode()).decode()
        q = f"?grant_type=password&username=cadmin&password={raw}&client_id={CID}&client_secret={SECRET}"
        for form in ("encoded", "bearer", "bare"):
            with self.subTest(form=form):
                st, t = self.token(query=q)
                cred = f"Bearer {t['access_token']}"
                header = {"encoded": "Bearer%20" + t["access_token"], "bearer": cred, "bare": t["access_token"]}[form]
                st, _, _ = self.sim.request("POST", "/orvcenter/auth/v1/invalidate_token?computer_name=PC",
                                            b"", {"Authorization": header}, server="center")
                self.assertEqual(st, 200)
                st, _, _ = self.sim.request("POST", "/orvcenter/auth/v1/invalidate_token", b"",
                                            {"Authorization": header}, server="center")
                self.assertEqual(st, 401, "an ended token cannot be ended again")

    def test_entry_documents_and_redirects(self):
        st, _, body = self.sim.request("GET", "/orventry?t=1")
        doc = json.loads(body)
        self.assertEqual((doc["error_code"], doc["fw_web_ui_prefix"], doc["os"], doc["is_klx"]), (0, "orvpro", "linux", 0))
        self.assertNotIn("force_ssl", doc)
        st, _, body = self.sim.request("GET", "/orventry", server="sslonly")
        doc = json.loads(body)
        self.assertEqual((doc["force_ssl"], doc["https_port"]), (1, self.sim.ports("sslonly")["https"]))
        st, headers, _ = self.sim.request("GET", "/orventry", server="moved")
        self.assertEqual(st, 301)
        self.assertEqual(headers["Location"], f"https://localhost:{self.sim.ports('moved')['https']}/orventry")
        st, _, body = self.sim.request("GET", "/orventry", server="moved", tls=True, host="localhost")
        self.assertEqual(json.loads(body)["fw_web_ui_prefix"], "dirododa")
        st, _, body = self.sim.request("GET", "/orvcenterentry", server="center")
        self.assertEqual(json.loads(body)["fw_web_ui_prefix"], "orvcenter")
        for status in (302, 307, 308):
            with self.subTest(status=status):
                self.sim.control("POST", "/faults", {"kind": "status", "status": status, "path": "/orventry", "count": 1,
                                                     "headers": [["Location", "https://127.0.0.1:1/orventry"]]})
                st, headers, _ = self.sim.request("GET", "/orventry")
                self.assertEqual((st, headers["Location"]), (status, "https://127.0.0.1:1/orventry"))

    def test_tls_is_verified_with_the_generated_ca_and_host_names(self):
        port = self.sim.https_port
        ctx = ssl.create_default_context(cafile=self.sim.ca)
        for host in ("127.0.0.1", "localhost"):
            with self.subTest(host=host):
                with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
                    with ctx.wrap_socket(raw, server_hostname=host) as s:
                        self.assertIn(s.version(), ("TLSv1.2", "TLSv1.3"))
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                ctx.wrap_socket(raw, server_hostname="example.invalid")
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                ssl.create_default_context().wrap_socket(raw, server_hostname="localhost")

    def test_http_edge_cases_reach_handlers_intact(self):
        self.sim.control("DELETE", "/requests")
        # A JSON PUT whose body ends in NUL, and a DELETE with a bare '?'.
        body = b'{"a":1}\0'
        self.sim.raw(b"PUT /orvpro/x HTTP/1.1\r\nHost: h\r\nContent-Type: application/json; charset=utf-8\r\n"
                     b"Expect:\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
        reply = self.sim.raw(b"DELETE /orvpro/management/views/12? HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n"
                             b"Connection: close\r\n\r\n").decode()
        # Unauthenticated, so the handler refuses it; what matters is that it got there whole.
        self.assertRegex(reply, r"^HTTP/1\.1 (401|403|404) ")
        st, log = self.sim.control("GET", "/requests")
        self.assertEqual(log[0]["body"], '{"a":1}\x00')
        self.assertEqual((log[1]["path"], log[1]["query"]), ("/orvpro/management/views/12", {}))
        # A malformed request gets 400 and the server keeps serving.
        reply = self.sim.raw(b"garbage\r\n\r\n").decode()
        self.assertTrue(reply.startswith("HTTP/1.1 400"))
        # So does a chunked body whose size line is not a size.
        for size_line in (b"zz", b"-5"):
            with self.subTest(size_line=size_line):
                reply = self.sim.raw(b"POST /orvcenter/auth/token HTTP/1.1\r\nHost: h\r\n"
                                     b"Transfer-Encoding: chunked\r\n\r\n" + size_line + b"\r\nabc\r\n0\r\n\r\n",
                                     server="center").decode()
                self.assertTrue(reply.startswith("HTTP/1.1 400"), reply)
        st, _, _ = self.sim.request("GET", "/orventry")
        self.assertEqual(st, 200)


class LifecycleTest(unittest.TestCase):
    def test_plain_only_start_and_clean_stop_on_sigterm(self):
        sim = Simulator(extra=["--no-tls"])
        try:
            self.assertEqual(sim.https_port, 0)
            st, status = sim.control("GET", "/status")
            self.assertEqual([s["name"] for s in status["servers"]], ["nvr1", "center", "sslonly", "moved", "old", "managed"])
        finally:
            self.assertEqual(sim.stop(), 0)

    def test_sigterm_with_a_request_in_flight_stops_quietly(self):
        sim = Simulator(extra=["--no-tls"])
        sim.control("POST", "/faults", {"kind": "slow", "delay": 30, "path": "/orventry"})
        conn = socket.create_connection(("127.0.0.1", sim.http_port), timeout=10)
        try:
            conn.sendall(b"GET /orventry HTTP/1.0\r\n\r\n")
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and not sim.control("GET", "/requests?path=/orventry")[1]:
                time.sleep(0.05)
            sim.proc.send_signal(signal.SIGTERM)
            sim.proc.wait(10)
            errors = sim.proc.stderr.read()
        finally:
            conn.close()
        self.assertEqual(sim.stop(), 0)
        self.assertNotIn("Traceback", errors)

    def test_bad_scenario_is_reported(self):
        with self.assertRaises(RuntimeError) as cm:
            Simulator(scenario="/nonexistent/scenario.json")
        self.assertIn("cannot read scenario", str(cm.exception))


if __name__ == "__main__":
    unittest.main()
