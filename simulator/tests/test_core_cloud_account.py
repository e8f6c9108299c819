"""The cloud's account service and device API (orvsim/cloud.py): a browser
sign-in followed the way a browser would, the code exchange's checks,
refresh-token rotation, user information and the device lists per account,
the switches and faults."""

import base64
import hashlib
import http.client
import json
import os
import secrets
import ssl
import tempfile
import unittest
import urllib.parse

from simharness import TEST_SCENARIO, Simulator

CLIENT_ID = "0123456789abcdef01234567"
SECRET = "S" * 48
REDIRECT = "http://127.0.0.1:9243/oauth2/callback"
OWNED = [{"device_id": "dev/1", "device_name": "Hall", "packages": [{"name": "ORVProServer"}]}]


def s256(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")


class CloudAccountTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(TEST_SCENARIO) as f:
            scenario = json.load(f)
        scenario["cloud"] = {"account": {
            "client_id": CLIENT_ID, "client_secret": SECRET, "signin_user": "u1",
            "users": [
                {"user_id": "u1", "emails": [{"email": "one@example.com", "is_primary": True}],
                 "avatars": {"small": "https://a/1.png"}, "owned": OWNED,
                 "shared": [{"device_id": "s1", "device_name": "Shared"}],
                 "organization": {"device_id": "o1", "device_name": "Org"}},
                {"user_id": "u2", "emails": [{"email": "two@example.com"}], "owned": []},
            ]}}
        fd, cls.scenario_path = tempfile.mkstemp(suffix=".json")
        with os.fdopen(fd, "w") as f:
            json.dump(scenario, f)
        cls.sim = Simulator(cls.scenario_path)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        os.unlink(cls.scenario_path)

    def setUp(self):
        self.sim.control("DELETE", "/cloud-account")
        self.sim.control("POST", "/cloud-account", {"code_in": "query", "auth_error": None, "token_style": "plain",
                                                    "signin_user": None})
        self.sim.control("DELETE", "/faults")

    # -- helpers --------------------------------------------------------------
    def https(self, method, target, body=None, headers=None):
        ctx = ssl.create_default_context(cafile=self.sim.ca)
        conn = http.client.HTTPSConnection("127.0.0.1", self.sim.https_port, timeout=10, context=ctx)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            conn.close()

    def post_form(self, pairs):
        body = "&".join(k + "=" + urllib.parse.quote(v, safe="") for k, v in pairs)
        st, _, data = self.https("POST", "/zid/oauth/token", body,
                                 {"Content-Type": "application/x-www-form-urlencoded; charset=UTF-8"})
        return st, json.loads(data)

    def browser_code(self, challenge, redirect=REDIRECT, client_id=CLIENT_ID):
        """Follows the sign-in page through its redirects; the last Location."""
        auth = ("/oauth/auth?response_type=code&client_id=" + client_id + "&code_challenge_method=S256"
                "&code_challenge=" + challenge + "&redirect_uri=" + redirect)
        st, headers, _ = self.https("GET", "/zid/signin?create=0&state=" + urllib.parse.quote(auth, safe="")
                                    + "&hide_signup=true")
        self.assertEqual(st, 302)
        location = headers["Location"]
        self.assertTrue(location.startswith("/zid/oauth/auth?"), location)
        return self.https("GET", location)

    def sign_in(self, verifier=None):
        verifier = verifier or secrets.token_urlsafe(32)
        st, headers, _ = self.browser_code(s256(verifier))
        self.assertEqual(st, 302)
        code = urllib.parse.parse_qs(urllib.parse.urlsplit(headers["Location"]).query)["code"][0]
        return code, verifier

    def exchange(self, code, verifier, redirect=REDIRECT, secret=SECRET):
        return self.post_form([("grant_type", "authorization_code"), ("client_id", CLIENT_ID),
                               ("client_secret", secret), ("code", code), ("code_verifier", verifier),
                               ("redirect_uri", redirect)])

    def refresh(self, token):
        return self.post_form([("grant_type", "refresh_token"), ("refresh_token", token),
                               ("client_id", CLIENT_ID), ("client_secret", SECRET)])

    # -- cases ----------------------------------------------------------------
    def test_sign_in_exchange_and_account_data(self):
        code, verifier = self.sign_in()
        st, tokens = self.exchange(code, verifier)
        self.assertEqual(st, 200, tokens)
        access = tokens["access_token"]
        st, _, body = self.https("GET", "/zid/v1.2/me?access_token=" + urllib.parse.quote(access, safe=""),
                                 headers={"Authorization": "Bearer " + access})
        me = json.loads(body)
        self.assertEqual((st, me["code"], me["result"]["user_id"]), (200, 0, "u1"))
        self.assertEqual(me["result"]["emails"][0]["email"], "one@example.com")
        bearer = {"Authorization": "Bearer " + access}
        lists = {
            "/v1.2/device?limit=200": OWNED,
            "/v1.2/device/sharedtome?offset=0&limit=200": [{"device_id": "s1", "device_name": "Shared"}],
            "/v1.2/device?organization_id=all": {"device_id": "o1", "device_name": "Org"},
            "/v1.2/device/dev%2F1": OWNED[0],
        }
        for target, result in lists.items():
            st, _, body = self.https("GET", target, headers=bearer)
            self.assertEqual((st, json.loads(body)), (200, {"code": 0, "result": result}), target)
        self.assertEqual(json.loads(self.https("GET", "/v1.2/device/nope", headers=bearer)[2])["code"], 404)
        self.assertEqual(self.https("GET", "/v1.2/device?limit=200")[0], 401)
        state = self.sim.control("GET", "/cloud-account")[1]
        self.assertEqual(state["counts"], {"signin": 1, "auth": 1, "token": 1, "me": 1, "owned": 2, "shared": 1,
                                           "organization": 1, "device": 2})

    def test_code_exchange_checks(self):
        code, verifier = self.sign_in()
        cases = [
            ("wrong verifier", lambda c, v: self.exchange(c, v[:-1] + ("A" if v[-1] != "A" else "B")),
             400, "invalid_grant"),
            ("other redirect URI", lambda c, v: self.exchange(c, v, "http://127.0.0.1:19243/oauth2/callback"),
             400, "invalid_grant"),
            ("wrong secret", lambda c, v: self.exchange(c, v, secret="x" * 48), 401, "invalid_client"),
        ]
        for name, call, status, error in cases:
            with self.subTest(name):
                c, v = self.sign_in()
                st, reply = call(c, v)
                self.assertEqual((st, reply.get("error")), (status, error))
        st, _ = self.exchange(code, verifier)
        self.assertEqual(st, 200)
        st, reply = self.exchange(code, verifier)
        self.assertEqual((st, reply["error"]), (400, "invalid_grant"), "a code works once")

    def test_authorise_redirects(self):
        challenge = s256("v" * 43)
        self.sim.control("POST", "/cloud-account", {"code_in": "fragment"})
        st, headers, _ = self.browser_code(challenge)
        self.assertEqual(st, 302)
        self.assertRegex(headers["Location"], r"^http://127\.0\.0\.1:9243/oauth2/callback#code=[\w-]+$")
        self.sim.control("POST", "/cloud-account", {"code_in": "query", "auth_error": "access_denied"})
        st, headers, _ = self.browser_code(challenge)
        self.assertTrue(headers["Location"].startswith(REDIRECT + "?error=access_denied&error_description="))
        self.sim.control("POST", "/cloud-account", {"auth_error": None})
        st, headers, _ = self.browser_code("short")
        self.assertTrue(headers["Location"].startswith(REDIRECT + "?error=invalid_request"))
        for redirect, client in [("http://10.0.0.1:9243/oauth2/callback", CLIENT_ID),
                                 ("http://127.0.0.1:8080/oauth2/callback", CLIENT_ID), (REDIRECT, "f" * 24)]:
            self.assertEqual(self.browser_code(challenge, redirect, client)[0], 400, redirect + " " + client)

    def test_refresh_rotates_and_keeps_special_characters(self):
        self.sim.control("POST", "/cloud-account", {"token_style": "special"})
        first = self.sim.control("POST", "/cloud-account", {"issue": "u2"})[1]
        for ch in "+/=":
            self.assertIn(ch, first["refresh_token"])
        st, second = self.refresh(first["refresh_token"])
        self.assertEqual(st, 200, second)
        self.assertNotEqual(second["refresh_token"], first["refresh_token"])
        self.assertEqual(self.refresh(first["refresh_token"]), (400, {
            "error": "invalid_grant", "error_description": "The refresh token is invalid or expired"}))
        # Sent without encoding, "+" reads as a blank: refused.
        raw = ("grant_type=refresh_token&refresh_token=" + second["refresh_token"] + "&client_id=" + CLIENT_ID
               + "&client_secret=" + SECRET)
        st, _, body = self.https("POST", "/zid/oauth/token", raw, {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual((st, json.loads(body)["error"]), (400, "invalid_grant"))
        self.sim.control("POST", "/cloud-account", {"revoke": "u2"})
        third = self.sim.control("POST", "/cloud-account", {"issue": "u2"})[1]
        self.sim.control("POST", "/cloud-account", {"revoke": "u2"})
        self.assertEqual(self.refresh(third["refresh_token"])[0], 400)

    def test_faults(self):
        tokens = self.sim.control("POST", "/cloud-account", {"issue": "u1"})[1]
        self.sim.control("POST", "/faults", {"kind": "status", "status": 500, "body": "<html>oops</html>",
                                             "path": "/zid/oauth/token", "count": 1})
        st, _, body = self.https("POST", "/zid/oauth/token", "grant_type=refresh_token")
        self.assertEqual((st, body), (500, b"<html>oops</html>"))
        self.sim.control("POST", "/faults", {"kind": "status", "status": 200, "body": "not json",
                                             "path": "/v1.2/device", "count": 1})
        st, _, body = self.https("GET", "/v1.2/device?limit=200",
                                 headers={"Authorization": "Bearer " + tokens["access_token"]})
        self.assertEqual((st, body), (200, b"not json"))
        self.sim.control("POST", "/faults", {"kind": "slow", "delay": 3, "path": "/zid/v1.2/me", "count": 1})
        ctx = ssl.create_default_context(cafile=self.sim.ca)
        conn = http.client.HTTPSConnection("127.0.0.1", self.sim.https_port, timeout=0.5, context=ctx)
        with self.assertRaises(OSError):
            conn.request("GET", "/zid/v1.2/me?access_token=" + tokens["access_token"])
            conn.getresponse().read()
        conn.close()


if __name__ == "__main__":
    unittest.main()
