"""The relay switches that action icons call: any method is answered with the
asked status, after the asked hold, and logged with its body."""

import time
import unittest

from simharness import SimulatorTestCase


class RelayHooksTest(SimulatorTestCase):
    def test_methods_statuses_and_log(self):
        for method, query, status in [("GET", "", 200), ("POST", "?status=503", 503), ("DELETE", "?status=x", 400),
                                      ("PUT", "?status=99", 400)]:
            st, _, body = self.sim.request(method, "/relay/door" + query, body=b"open" if method == "POST" else None)
            self.assertEqual(st, status, method)
            self.assertEqual(body.decode(), "relay door: " + method)
        log = self.sim.control("GET", "/requests?path=/relay/door")[1]
        self.assertEqual([r["method"] for r in log], ["GET", "POST", "DELETE", "PUT"])
        self.assertEqual(log[1]["body"], "open")

    def test_hold_delays_the_answer(self):
        start = time.monotonic()
        st, _, _ = self.sim.request("GET", "/relay/slow?hold_ms=300")
        self.assertEqual(st, 200)
        self.assertGreaterEqual(time.monotonic() - start, 0.3)


if __name__ == "__main__":
    unittest.main()
