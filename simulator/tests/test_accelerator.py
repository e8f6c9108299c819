"""The accelerator host's load monitor of the simulator program, on its own
loopback address and the client's fixed port (10886), with its faults."""

import http.client
import json
import socket
import time
import unittest

from simharness import Simulator

HOST = "127.0.0.3"
TARGET = "/VIDuzuZezuziv/gpu_info?method=cur_data&name=GAM"


class AcceleratorMonitor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator("demo", ["--accelerator-bind", HOST])

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("DELETE", "/faults")

    def get(self, target=TARGET, timeout=10):
        port = self.sim.ready["accelerator"]["port"]
        conn = http.client.HTTPConnection(HOST, port, timeout=timeout)
        try:
            conn.request("GET", target)
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    def test_listens_on_its_own_address_and_answers_the_load(self):
        self.assertEqual(self.sim.ready["accelerator"], {"host": HOST, "port": 10886})
        status, body = self.get()
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), {"data": {"busy_pcnt": 37}})
        # Only on its own address: 127.0.0.1:10886 stays free for anything else.
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", 10886), timeout=2).close()
        # The request is logged like any other, with its query.
        _, log = self.sim.control("GET", "/requests?path=/VIDuzuZezuziv/gpu_info")
        self.assertEqual(log[-1]["query"], {"method": "cur_data", "name": "GAM"})

    def test_unknown_query_or_path_is_refused(self):
        for target, status in (("/VIDuzuZezuziv/gpu_info?method=history&name=GAM", 400),
                               ("/VIDuzuZezuziv/gpu_info", 400),
                               ("/VIDuzuZezuziv/other?method=cur_data&name=GAM", 404)):
            with self.subTest(target=target):
                self.assertEqual(self.get(target)[0], status)

    def test_faults_are_switched_through_the_control_api(self):
        path = "/VIDuzuZezuziv/gpu_info"
        self.sim.control("POST", "/faults", {"kind": "status", "status": 503, "body": "busy", "path": path,
                                             "count": 1})
        self.assertEqual(self.get(), (503, b"busy"))
        self.assertEqual(self.get()[0], 200, "a one-shot fault fires once")

        self.sim.control("POST", "/faults", {"kind": "status", "status": 200, "delay": 0.5, "path": path,
                                             "body": '{"data":{"busy_pcnt":81}}', "count": 1})
        start = time.monotonic()
        status, body = self.get()
        self.assertGreaterEqual(time.monotonic() - start, 0.45)
        self.assertEqual(json.loads(body)["data"]["busy_pcnt"], 81)

        self.sim.control("POST", "/faults", {"kind": "return_code", "code": -2, "path": path, "count": 1})
        self.assertEqual(json.loads(self.get()[1]), {"error_code": -2})

        self.sim.control("POST", "/faults", {"kind": "close", "path": path, "count": 1})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.get()

        self.sim.control("POST", "/faults", {"kind": "slow", "delay": 5, "path": path, "count": 1})
        with self.assertRaises(socket.timeout):
            self.get(timeout=0.5)


class AcceleratorOptions(unittest.TestCase):
    def test_a_non_loopback_address_is_refused(self):
        with self.assertRaises(RuntimeError) as e:
            Simulator("demo", ["--accelerator-bind", "0.0.0.0", "--accelerator-port", "0"])
        self.assertIn("loopback", str(e.exception))


if __name__ == "__main__":
    unittest.main()
