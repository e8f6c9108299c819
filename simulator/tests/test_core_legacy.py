"""The older surveillance servers of the "legacy" scenario: sign-in with a
Base64 password, the Basic and sid checks, changes through the control API
and the open notification stream."""

import base64
import json
import os
import socket
import time
import unittest
import urllib.parse

from simharness import SIM_DIR, Simulator, b64

SCENARIO = os.path.join(SIM_DIR, "scenarios", "legacy.json")
PASSWORD = "Adm1n-Secret!"


def basic(user="admin", password=PASSWORD):
    return {"Authorization": "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()}


class LegacyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator(SCENARIO)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def login(self, user="admin", password=PASSWORD):
        q = f"user={urllib.parse.quote(user)}&pwd={urllib.parse.quote(b64(password), safe='')}"
        st, _, data = self.sim.request("POST", "/cgi-bin/authLogin.cgi?" + q, b"", server="ss1")
        self.assertEqual(st, 200)
        return json.loads(data).get("sid")

    def get(self, target, headers=None):
        st, _, data = self.sim.request("GET", target, headers=headers if headers is not None else basic(),
                                       server="ss1")
        return st, data.decode()

    def test_sign_in_checks_and_logout(self):
        sid = self.login()
        self.assertTrue(sid)
        self.assertIsNone(self.login(password="wrong"))
        self.assertEqual(self.get(f"/cgi-bin/zstatusex.cgi?group=Channel&sid={sid}", headers={})[0], 401)
        st, text = self.get(f"/cgi-bin/zstatusex.cgi?group=Channel&sid={sid}")
        self.assertIn("<return>0</return>", text)
        self.assertIn("<return>-1</return>", self.get("/cgi-bin/zstatusex.cgi?group=Channel&sid=nope")[1])
        # The lens tables ask for the sid only.
        self.assertIn("<Brand", self.get(f"/cgi-bin/surveillance/apis/fisheye.cgi?act=get_def_table&sid={sid}",
                                         headers={})[1])
        self.assertIn("<return>0</return>", self.get("/cgi-bin/zstatusex.cgi?sid=center-autonomy-sid-0001")[1])
        self.sim.request("POST", f"/cgi-bin/authLogin.cgi?logout=1&sid={sid}", b"", server="ss1")
        self.assertIn("<return>-1</return>", self.get(f"/cgi-bin/zstatusex.cgi?sid={sid}")[1])

    def test_channel_changes_reach_the_replies(self):
        sid = self.login()
        self.sim.control("POST", "/legacy", {"server": "wx1", "op": "rename", "channel": 2, "name": "Rear"})
        self.sim.control("POST", "/legacy", {"server": "wx1", "op": "add",
                                             "camera": {"channel": 3, "name": "New", "umsid": "WX0003"}})
        self.sim.control("POST", "/legacy", {"server": "wx1", "op": "remove", "channel": 1})
        st, _, data = self.sim.request("GET", "/cgi-bin/z_status.cgi?user=admin&standard=1&sid=" + self.login_wx(),
                                       headers=basic(), server="wx1")
        lines = data.decode().split("\n")
        self.assertEqual(lines[1][:3], "002")
        self.assertEqual(lines[2:4], ["Rear", "New"])
        self.assertTrue(sid)

    def login_wx(self):
        q = f"user=admin&pwd={urllib.parse.quote(b64(PASSWORD), safe='')}"
        _, _, data = self.sim.request("POST", "/cgi-bin/authLogin.cgi?" + q, b"", server="wx1")
        return json.loads(data)["sid"]

    def test_notify_stream_carries_pushed_writes_until_closed(self):
        sid = self.login()
        port = self.sim.ports("ss1")["http"]
        auth = basic()["Authorization"]
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(f"GET /cgi-bin/notify.cgi?clientVer=1&sid={sid} HTTP/1.1\r\nHost: x\r\n"
                      f"Authorization: {auth}\r\n\r\n".encode())
            head = b""
            while b"\r\n\r\n" not in head:
                head += s.recv(4096)
            self.assertTrue(head.startswith(b"HTTP/1.1 200"))
            deadline = time.monotonic() + 5
            while self.sim.control("GET", "/legacy")[1]["ss1"]["notify_streams"] < 1:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            self.sim.control("POST", "/legacy", {"server": "ss1", "op": "push", "data": "1\n2\n"})
            self.sim.control("POST", "/legacy", {"server": "ss1", "op": "close"})
            body = head.split(b"\r\n\r\n", 1)[1]
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                body += chunk
            self.assertEqual(body, b"1\n2\n")


if __name__ == "__main__":
    unittest.main()
