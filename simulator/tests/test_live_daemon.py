"""The local daemon form: no product path, on 127.0.0.1:10181 and on a Unix
socket, with the same authentication as the server itself."""

import asyncio
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import live  # noqa: E402
from orvsim.live_testing import LiveHarness, StreamClient, get_request  # noqa: E402


class LocalDaemon(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="orvld-")
        cls.sock_path = os.path.join(cls.tmp.name, "ld.sock")
        cls.sim = LiveHarness(daemon_port=live.DAEMON_PORT, unix_path=cls.sock_path)
        cls.sim.__enter__()
        cls.sid = cls.sim.login()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        cls.tmp.cleanup()

    def transports(self):
        host = f"127.0.0.1:{live.DAEMON_PORT}"
        return (("tcp", lambda target: StreamClient(live.DAEMON_PORT, get_request(target, host))),
                ("unix", lambda target: StreamClient(request=get_request(target, host),
                                                     unix_path=self.sock_path)))

    def test_streams_without_product_path(self):
        for name, open_ in self.transports():
            with self.subTest(transport=name):
                with open_(f"/getstream.cgi?ch=2&stream_id=0&buf_sz=1000&sid={self.sid}") as c:
                    self.assertEqual(c.read_head()[0], 200)
                    self.assertEqual(c.read_return_code(), 0)
                    h, _ = c.read_frame()
                    self.assertEqual((h["fourcc"], h["key"], h["width"]), (b"w265", 1, 320))
                with open_("/getstream.cgi?ch=2&stream_id=0&buf_sz=1000&sid=bogus") as c:
                    self.assertEqual(c.read_head()[0], 200)
                    self.assertEqual(c.read_return_code(), -1)
                    self.assertEqual(c.read_rest(), b"")
                # A client with a local socket sends the server's own forms there.
                with open_(f"/orvpro/streaming/getstream.cgi?ch=2&stream_id=0&sid={self.sid}") as c:
                    self.assertEqual(c.read_head()[0], 200)
                    self.assertEqual(c.read_return_code(), 0)
                with open_("/cgi-bin/getstream.cgi?ch=2&stream_id=0&sid=x") as c:
                    self.assertEqual(c.read_head()[0], 401)
                with open_("/streaming/getstream.cgi?ch=2") as c:
                    self.assertEqual(c.read_head()[0], 404)

    def test_socket_path_too_long_is_a_clear_error(self):
        daemon = live.LocalDaemon(self.sim.ctx, self.sim.ctx.scenario.servers[0])
        with self.assertRaises(ValueError):
            self.sim.call(daemon.start(port=None, unix_path="/tmp/" + "x" * 120))
        self.sim.call(daemon.close())


if __name__ == "__main__":
    unittest.main()
