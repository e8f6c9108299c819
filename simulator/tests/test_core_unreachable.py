"""The control API's "unreachable": a server's own ports close (the listener
and the connections already open) and open again on the same numbers; the
other servers keep answering."""

import http.client
import json
import socket
import ssl
import unittest

from simharness import SimulatorTestCase


class UnreachableTest(SimulatorTestCase):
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

    def test_a_handshake_ending_after_the_close_is_not_served(self):
        # Accepted by the listener before it closed, its TLS handshake only
        # afterwards: the closed server still answers nothing on it.
        ports = self.sim.ports("nvr1")
        early = socket.create_connection(("127.0.0.1", ports["https"]), timeout=5)
        try:
            st, _ = self.sim.control("POST", "/unreachable", {"server": "nvr1", "unreachable": True})
            self.assertEqual(st, 200)
            ctx = ssl.create_default_context(cafile=self.sim.ca)
            ctx.check_hostname = False
            got = b""
            try:
                tls = ctx.wrap_socket(early, server_hostname="127.0.0.1")
                tls.sendall(b"GET /orvcenterentry HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                got = tls.recv(100)
            except OSError:
                pass
            self.assertEqual(got, b"", "no answer from a closed server")
        finally:
            early.close()
            self.sim.control("POST", "/unreachable", {"server": "nvr1", "unreachable": False})
        st, _, _ = self.sim.request("GET", "/orvcenterentry", server="nvr1", tls=True)
        self.assertEqual(st, 200)

    def test_the_numbers_stay_the_servers_while_it_is_away(self):
        # Other programs beside take free numbers all the while: one that got
        # the closed server's number would keep it from opening again. No
        # case here has connected to this server, so nothing else (a closed
        # connection's wait) holds its numbers.
        ports = self.sim.ports("managed")
        st, _ = self.sim.control("POST", "/unreachable", {"server": "managed", "unreachable": True})
        self.assertEqual(st, 200)
        try:
            for name, port in ports.items():
                self.assertFalse(self.connects(port), name)
                with socket.socket() as other:
                    with self.assertRaises(OSError, msg=f"{name} {port} was free for another program"):
                        other.bind(("127.0.0.1", port))
        finally:
            st, body = self.sim.control("POST", "/unreachable", {"server": "managed", "unreachable": False})
        self.assertEqual((st, body["unreachable"]), (200, False))
        for name, port in ports.items():
            self.assertTrue(self.connects(port), name)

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
