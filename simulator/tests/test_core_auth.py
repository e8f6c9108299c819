"""Sign-in CGIs, keep-alive, logout and every authentication form, against
the simulator program on loopback."""

import base64
import http.client
import json
import time
import unittest
import urllib.parse

from simharness import SimulatorTestCase, b64, xml_field

FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def form_login(user, password, extra=""):
    body = f"user={urllib.parse.quote(user)}&serviceKey=1&pwd={urllib.parse.quote(b64(password), safe='')}"
    return body + (("&" + extra) if extra else "")


class AuthTest(SimulatorTestCase):
    def login_text(self, method, body, server="nvr1", tls=False):
        if method == "POST":
            st, _, data = self.sim.request("POST", "/cgi-bin/authLogin.cgi", body, FORM, server=server, tls=tls)
        else:
            st, _, data = self.sim.request("GET", "/cgi-bin/authLogin.cgi?" + body, server=server, tls=tls)
        return st, data.decode()

    def test_password_login_post_and_get_give_a_working_session(self):
        for method in ("POST", "GET"):
            with self.subTest(method=method):
                st, text = self.login_text(method, form_login("viewer", "pa+ss/w=rd?"))
                self.assertEqual(st, 200)
                sid = xml_field(text, "authSid")
                self.assertTrue(sid)
                self.assertEqual(xml_field(text, "username"), "viewer")
                self.assertIn("<authSid><![CDATA[" + sid + "]]", text)
                st, _, body = self.sim.request("POST", f"/cgi-bin/userConfig.cgi?func=abcde&sid={sid}", b"")
                self.assertEqual((st, body), (200, b""))

    def test_refused_logins_carry_no_session(self):
        cases = [
            # (user, password, extra, element expected, value)
            ("admin", "wrong", "", None, None),
            ("nobody", "admin", "", None, None),
            ("locked", "locked", "", "authMessageRet", "-7"),
            ("secure", "secure", "", "need_2sv", "1"),
            ("strict", "strict", "", "force_2sv", "1"),
            ("secure", "secure", "security_code=000000", None, None),
            # A two-step account's POST asks for the second step, code or not.
            ("secure", "secure", "security_code=123456", "need_2sv", "1"),
        ]
        for user, pw, extra, elem, value in cases:
            # The second step is read from the GET query only.
            method = "GET" if extra.endswith("000000") else "POST"
            with self.subTest(user=user, extra=extra):
                st, text = self.login_text(method, form_login(user, pw, extra))
                self.assertEqual(st, 200)
                self.assertNotIn("authSid", text)
                if elem is None:
                    for e in ("authMessageRet", "need_2sv", "force_2sv"):
                        self.assertNotIn(e, text)
                else:
                    self.assertEqual(xml_field(text, elem), value)

    def test_two_step_code_answer_and_remembered_ztoken(self):
        st, text = self.login_text("GET", form_login("secure", "secure", "security_code=123456&remme=1"))
        self.assertTrue(xml_field(text, "authSid"))
        ztoken = xml_field(text, "ztoken")
        self.assertTrue(ztoken)
        st, text = self.login_text("GET", form_login("secure", "secure", "security_answer=blue"))
        self.assertTrue(xml_field(text, "authSid"))
        # The computer that passed before signs in with its ztoken alone,
        # through the GET; the POST still asks for the second step.
        remembered = form_login("secure", "secure", f"force_to_check_2sv=1&ztoken={ztoken}")
        st, text = self.login_text("POST", remembered)
        self.assertNotIn("authSid", text)
        self.assertEqual(xml_field(text, "need_2sv"), "1")
        st, text = self.login_text("GET", remembered)
        self.assertTrue(xml_field(text, "authSid"))
        st, text = self.login_text("GET", form_login("secure", "secure", "force_to_check_2sv=1&ztoken=forged"))
        self.assertEqual(xml_field(text, "need_2sv"), "1")

    def test_an_unencoded_plus_in_a_form_body_is_refused(self):
        raw = b64("Pl>s~?")
        self.assertIn("+", raw)
        cases = [
            # (method, password text as sent, signed in)
            ("POST", urllib.parse.quote(raw, safe=""), True),
            ("POST", raw, False),     # the form decoder reads the '+' as a blank
            ("GET", urllib.parse.quote(raw, safe=""), True),
            ("GET", raw, True),       # in a query a '+' stays a '+'
        ]
        for method, pwd, ok in cases:
            with self.subTest(method=method, pwd=pwd):
                st, text = self.login_text(method, f"user=plus&serviceKey=1&pwd={pwd}")
                self.assertEqual(st, 200)
                self.assertEqual(bool(xml_field(text, "authSid")), ok, text)

    def test_account_token_login(self):
        st, text = self.login_text("POST", "serviceKey=1&force_to_check_2sv=1&remme=1&zid_access_token=zid-token-1&zid_user_id=u1")
        self.assertEqual(xml_field(text, "username"), "zid")
        st, text = self.login_text("POST", "serviceKey=1&force_to_check_2sv=1&remme=1&zid_access_token=bad&zid_user_id=u1")
        self.assertNotIn("authSid", text)
        self.assertEqual(xml_field(text, "access_token_ret"), "-1")

    def test_post_without_content_length_and_engine_http10_login(self):
        body = form_login("admin", "admin").encode()
        raw = (b"POST /cgi-bin/authLogin.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               b"Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n" + body)
        reply = self.sim.raw(raw).decode()
        self.assertTrue(reply.startswith("HTTP/1.1 200"))
        self.assertIn("<authSid><![CDATA[", reply)
        # The engine: HTTP/1.0, raw Base64 (a '+' stays a '+'), reads until close.
        pw = base64.b64encode(b"pa+ss/w=rd?").decode()
        req = (f"GET /cgi-bin/authLogin.cgi?user=viewer&serviceKey=1&pwd={pw} HTTP/1.0\r\n"
               "User-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nHost: 127.0.0.1\r\n\r\n")
        reply = self.sim.raw(req.encode(), half_close=False).decode()
        self.assertTrue(reply.startswith("HTTP/1.0 200"), reply[:40])
        sid = reply.split("<authSid><![CDATA[", 1)[1].split("]]", 1)[0]
        # Engine keep-alive and logout by session id.
        reply = self.sim.raw(f"GET /cgi-bin/authLogin.cgi?sid={sid} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode(),
                             half_close=False).decode()
        self.assertIn(f"<authSid><![CDATA[{sid}]]", reply)
        reply = self.sim.raw(f"GET /cgi-bin/authLogout.cgi?logout=1&sid={sid} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode(),
                             half_close=False).decode()
        self.assertTrue(reply.startswith("HTTP/1.0 200"))
        st, _, body = self.sim.request("POST", f"/cgi-bin/userConfig.cgi?func=abcde&sid={sid}", b"")
        self.assertNotEqual(body, b"", "a logged-out session must not look alive")

    def test_every_credential_form_and_expiry(self):
        sid = self.sim.login()
        basic = base64.b64encode(b"admin:admin").decode()
        bad_basic = base64.b64encode(b"admin:nope").decode()
        q = "act=login&ip=127.0.0.1&comp_name=PC%201"
        cases = [
            (f"sid={sid}&{q}", {}, 200),
            (f"zsauth_token={sid}&zsauth_type=0&{q}", {}, 200),
            (f"sid={sid}&zsauth_token={sid}&zsauth_type=0&{q}", {}, 200),
            (q, {"Authorization": sid}, 200),
            (q, {"Authorization": "Bearer " + sid}, 200),
            (q, {"Authorization": "Basic " + basic}, 200),
            (q, {"Authorization": "Basic " + bad_basic}, 401),
            (f"sid=deadbeef&{q}", {}, 401),
            (q, {}, 401),
        ]
        for query, headers, want in cases:
            with self.subTest(query=query, headers=headers):
                st, _, body = self.sim.request("GET", "/orvpro/apis/orvuser.cgi?" + query, headers=headers)
                self.assertEqual(st, want, body)
                self.assertEqual('"error_code": "0"' in body.decode(), want == 200)
        # A session of one server is refused by another.
        st, _, _ = self.sim.request("GET", f"/orvpro/apis/orvuser.cgi?sid={sid}&{q}", server="sslonly")
        self.assertEqual(st, 401)
        st, res = self.sim.control("POST", "/sessions/expire", {"credential": sid})
        self.assertEqual(res["expired"], 1)
        st, _, _ = self.sim.request("GET", f"/orvpro/apis/orvuser.cgi?sid={sid}&{q}")
        self.assertEqual(st, 401)
        st, _, body = self.sim.request("POST", f"/cgi-bin/userConfig.cgi?func=abcde&sid={sid}", b"")
        self.assertNotEqual(body, b"")

    def test_agent_requests_take_only_their_servers_credential_form(self):
        # (server, query form, taken): each type and version takes the forms
        # the client sends it and refuses the others, even with a live session.
        cases = [
            ("nvr1", "sid={c}", True),
            ("nvr1", "zsauth_token={c}&zsauth_type=0", True),     # 2.1: the newer form
            ("nvr1", "zsauth_token={c}&zsauth_type=3", True),
            ("nvr1", "zsauth_token={c}&zsauth_type=1", False),
            ("nvr1", "orvcenter_token={c}", False),
            ("nvr1", "sid={c}&zsauth_token={c}&zsauth_type=0", False),
            ("old", "sid={c}", True),
            ("old", "zsauth_token={c}&zsauth_type=0", False),     # 1.9.9 predates it
            ("managed", "zsauth_token={c}&zsauth_type=1", True),
            ("managed", "zsauth_token={c}&zsauth_type=3", True),
            ("managed", "sid={c}", False),
            ("managed", "zsauth_token={c}&zsauth_type=0", False),
            ("center", "orvcenter_token={c}", True),
            ("center", "zsauth_token={c}&zsauth_type=1", True),
            ("center", "sid={c}", False),
            ("center", "zsauth_token={c}&zsauth_type=0", False),
        ]
        sessions = {"nvr1": self.sim.login(), "old": self.sim.login(server="old"),
                    "managed": self.sim.login(server="managed")}
        for server, form, taken in cases:
            with self.subTest(server=server, form=form):
                prefix = "/orvcenter" if server == "center" else "/orvpro"
                cred = sessions.get(server, "no-session")
                st, _, body = self.sim.request("GET", f"{prefix}/management/watermark/list?" + form.format(c=cred),
                                               server=server)
                refused_form = b"credential form not accepted" in body
                self.assertEqual(refused_form, not taken, body)
                if server != "center":
                    self.assertEqual(st, 200 if taken else 401, body)
        # The header line alone is left to the session check.
        st, _, _ = self.sim.request("GET", "/orvpro/failover/get_status", headers={"Authorization": sessions["nvr1"]})
        self.assertEqual(st, 200)

    def test_refuse_login_fault_and_https_redirect(self):
        st, rule = self.sim.control("POST", "/faults", {"kind": "refuse_login", "path": "/cgi-bin/authLogin.cgi", "count": 1})
        self.assertEqual(st, 200)
        st, text = self.login_text("POST", form_login("admin", "admin"))
        self.assertNotIn("authSid", text)
        st, text = self.login_text("POST", form_login("admin", "admin"))
        self.assertIn("authSid", text, "a count-1 fault fires once")
        # A server that only accepts HTTPS redirects a plain login; the body names https.
        st, headers, body = self.sim.request("POST", "/cgi-bin/authLogin.cgi", form_login("admin", "admin"), FORM, server="sslonly")
        self.assertEqual(st, 302)
        self.assertIn("https", body.decode())
        self.assertTrue(headers["Location"].startswith(f"https://127.0.0.1:{self.sim.ports('sslonly')['https']}/"))
        st, text = self.login_text("POST", form_login("admin", "admin"), server="sslonly", tls=True)
        self.assertTrue(xml_field(text, "authSid"))

    def test_sign_in_faults_of_both_endpoints(self):
        """The faults the engine's session tests need at authLogin.cgi and at
        the Center's token endpoint: slow, close, oversized and a sign-in
        that passes without a session id or token."""
        center_form = (f"grant_type=password&username=cadmin&password={urllib.parse.quote(b64('c+/=pass'), safe='')}"
                       "&client_id=0123456789abcdef0123456789abcdef&client_secret=fedcba9876543210fedcba9876543210")
        endpoints = [
            ("nvr1", "/cgi-bin/authLogin.cgi", form_login("admin", "admin")),
            ("center", "/orvcenter/auth/token", center_form),
        ]
        for server, path, body in endpoints:
            def sign_in():
                return self.sim.request("POST", path, body, FORM, server=server)

            with self.subTest(server=server, kind="slow"):
                self.sim.control("POST", "/faults", {"kind": "slow", "delay": 0.6, "path": path, "count": 1})
                start = time.monotonic()
                st, _, data = sign_in()
                self.assertGreaterEqual(time.monotonic() - start, 0.55)
                self.assertEqual(st, 200)
                self.assertTrue(b"authSid" in data or b'"access_token"' in data, data)
            with self.subTest(server=server, kind="close"):
                self.sim.control("POST", "/faults", {"kind": "close", "path": path, "count": 1})
                with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
                    sign_in()
            with self.subTest(server=server, kind="oversized"):
                self.sim.control("POST", "/faults", {"kind": "oversized", "size": 2 * 1024 * 1024, "path": path,
                                                     "count": 1})
                st, _, data = sign_in()
                self.assertEqual((st, len(data)), (200, 2 * 1024 * 1024))
            with self.subTest(server=server, kind="empty_sid"):
                self.sim.control("POST", "/faults", {"kind": "empty_sid", "path": path, "count": 1})
                st, _, data = sign_in()
                self.assertEqual(st, 200)
                if server == "nvr1":
                    self.assertIn("<authSid><![CDATA[]]></authSid>", data.decode())
                else:
                    reply = json.loads(data)
                    self.assertEqual(reply["token_type"], "Bearer")
                    self.assertEqual(reply["access_token"], "")
            # Each rule fired once: the next sign-in is normal again.
            st, _, data = sign_in()
            self.assertEqual(st, 200)
            self.assertNotIn(b"<authSid><![CDATA[]]>", data)
            self.assertNotIn(b'"access_token": ""', data)
        self.assertEqual(self.sim.control("GET", "/faults")[1], [])

    def test_request_log_keeps_the_client_bytes(self):
        self.sim.control("DELETE", "/requests")
        self.sim.login()
        st, log = self.sim.control("GET", "/requests?path=/cgi-bin/authLogin.cgi")
        self.assertEqual(len(log), 1)
        self.assertEqual(log[0]["method"], "POST")
        self.assertTrue(log[0]["body"].startswith("user=admin&serviceKey=1&pwd="))


if __name__ == "__main__":
    unittest.main()
