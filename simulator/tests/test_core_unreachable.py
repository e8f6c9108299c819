"""The control API's "unreachable": a server's own ports close (the listener
and the connections already open) and open again on the same numbers; the
other servers keep answering."""

import http.client
import json
import socket
import unittest

from simharness import Simulator


class UnreachableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def connects(self, port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2):
                return True
        except OSError:
            return False

    def test_close_and_reopen(self):
        ports = self.sim.ports("nvr1")
        held = socket.create_connection(("127.0.0.1", ports["http"]), timeout=5)
        st, body = self.sim.control("POST", "/unreachable", {"server": "nvr1", "unreachable": True})
        self.assertEqual((st, body["unreachable"]), (200, True))
        self.assertFalse(self.connects(ports["http"]))
        self.assertFalse(self.connects(ports["https"]))
        held.settimeout(5)
        self.assertEqual(held.recv(1), b"", "an open connection is closed too")
        held.close()
        st, _, _ = self.sim.request("GET", "/orvcenterentry", server="center")
        self.assertEqual(st, 200, "other servers still answer")
        self.assertEqual(self.sim.control("GET", "/unreachable")[1], ["nvr1"])

        st, body = self.sim.control("POST", "/unreachable", {"server": "nvr1", "unreachable": False})
        self.assertEqual((st, body["unreachable"]), (200, False))
        self.assertEqual(self.sim.ports("nvr1"), ports)
        st, _, _ = self.sim.request("GET", "/orvcenterentry", server="nvr1")
        self.assertEqual(st, 200)
        self.assertEqual(self.sim.control("GET", "/unreachable")[1], [])

    def test_unknown_server(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.sim.control_port, timeout=10)
        try:
            conn.request("POST", "/unreachable", body=json.dumps({"server": "nope"}),
                         headers={"Content-Type": "application/json"})
            self.assertEqual(conn.getresponse().status, 404)
        finally:
            conn.close()


if __name__ == "__main__":
    unittest.main()
