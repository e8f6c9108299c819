"""The live streams of the simulator program itself, over plain TCP and TLS."""

import base64
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))

from orvsim import media  # noqa: E402
from orvsim.live_testing import StreamClient, get_request  # noqa: E402


class SimulatorProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.TemporaryDirectory(prefix="orvsim-app-")
        cls.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "..", "orvsim.py"), "--scenario", "demo",
             "--state-dir", cls.state.name, "--live-speed", "0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = cls.proc.stdout.readline()
        if not line.startswith("SIMULATOR READY "):
            cls.proc.kill()
            raise RuntimeError(f"simulator did not start: {line!r} {cls.proc.stderr.read()}")
        cls.ready = json.loads(line[len("SIMULATOR READY "):])

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        try:
            cls.proc.wait(10)
        except subprocess.TimeoutExpired:
            cls.proc.kill()
            cls.proc.wait(5)
        cls.proc.stdout.close()
        cls.proc.stderr.close()
        cls.state.cleanup()

    def login(self) -> str:
        pwd = base64.b64encode(b"admin").decode()
        url = f"http://127.0.0.1:{self.ready['http']}/cgi-bin/authLogin.cgi?user=admin&serviceKey=1&pwd={pwd}"
        with urllib.request.urlopen(url, timeout=10) as r:
            body = r.read().decode()
        return re.search(r"<authSid><!\[CDATA\[([^\]]+)", body).group(1)

    def check_stream(self, c):
        status, _ = c.read_head()
        self.assertEqual(status, 200)
        self.assertEqual(c.read_return_code(), 0)
        h, payload = c.read_frame()
        self.assertEqual((h["fourcc"], h["key"], h["width"], h["height"]), (b"w264", 1, 640, 480))
        self.assertEqual(payload[:4], b"\0\0\0\1")

    def test_stream_over_tcp_and_tls(self):
        sid = self.login()
        target = f"/orvpro/streaming/getstream.cgi?ch=3&stream_id=0&buf_sz=1000&sid={sid}"
        port = self.ready["http"]
        with StreamClient(port, get_request(target, f"127.0.0.1:{port}")) as c:
            self.check_stream(c)

        tls_port = self.ready["https"]
        context = ssl.create_default_context(cafile=self.ready["ca"])
        raw = socket.create_connection(("127.0.0.1", tls_port), timeout=20)
        c = StreamClient.__new__(StreamClient)
        c.sock = context.wrap_socket(raw, server_hostname="localhost")
        c.buf = bytearray()
        try:
            c.sock.sendall(get_request(target, f"localhost:{tls_port}"))
            self.check_stream(c)
        finally:
            c.close()


if __name__ == "__main__":
    unittest.main()
