"""h2 offered by ALPN on the HTTPS listeners (control /tls) and the client's
choice in the request log; off again, no protocol is negotiated."""

import http.client
import ssl
import unittest

from simharness import SimulatorTestCase


class AlpnTest(SimulatorTestCase):
    def get(self, protocols):
        ctx = ssl.create_default_context(cafile=self.sim.ca)
        if protocols:
            ctx.set_alpn_protocols(protocols)
        conn = http.client.HTTPSConnection("127.0.0.1", self.sim.ports("nvr1")["https"], timeout=10, context=ctx)
        try:
            conn.request("GET", "/orvcenterentry")
            self.assertEqual(conn.getresponse().status, 200)
        finally:
            conn.close()
        _, log = self.sim.control("GET", "/requests?path=/orvcenterentry")
        return log[-1]["alpn"]

    def test_offer_and_choice(self):
        self.assertIsNone(self.get(["h2", "http/1.1"]), "nothing offered at start")
        st, body = self.sim.control("POST", "/tls", {"offer_h2": True})
        self.assertEqual((st, body["offer_h2"]), (200, True))
        rows = [(["h2", "http/1.1"], "h2"), (["http/1.1"], "http/1.1"), ([], None)]
        for protocols, chosen in rows:
            with self.subTest(protocols=protocols):
                self.assertEqual(self.get(protocols), chosen)
        self.sim.control("POST", "/tls", {"offer_h2": False})
        self.assertIsNone(self.get(["h2", "http/1.1"]))


if __name__ == "__main__":
    unittest.main()
