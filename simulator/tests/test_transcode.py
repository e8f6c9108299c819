"""The transcoding-service peer as a client sees it over loopback: control
commands and replies, the frame stream handshake, echoed and ffmpeg-encoded
replies, and the fault switches."""

import asyncio
import glob
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import media, transcode  # noqa: E402
from orvsim.context import Context  # noqa: E402


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError(f"closed after {len(data)} of {n} bytes")
        data += chunk
    return data


class PeerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="tc-sim-")
        cls.ctx = Context(None, cls.state)
        cls.loop = asyncio.new_event_loop()
        cls.thread = threading.Thread(target=cls.loop.run_forever, daemon=True)
        cls.thread.start()
        cache = media.MediaCache(os.environ.get("ORVSIM_CACHE") or os.path.join(cls.state, "cache"))
        cls.peer = asyncio.run_coroutine_threadsafe(transcode.start_peer(cls.ctx, cache=cache), cls.loop).result(10)

    @classmethod
    def tearDownClass(cls):
        asyncio.run_coroutine_threadsafe(cls.peer.close(), cls.loop).result(10)
        cls.loop.call_soon_threadsafe(cls.loop.stop)
        cls.thread.join(5)

    def setUp(self):
        self.ctx.faults.clear()
        self.ctx.requests.clear()

    def command(self, obj_or_text):
        text = obj_or_text if isinstance(obj_or_text, str) else json.dumps(obj_or_text)
        with socket.create_connection(("127.0.0.1", self.peer.control_port), timeout=5) as s:
            data = text.encode()
            s.sendall(struct.pack("<I", len(data)) + data)
            (n,) = struct.unpack("<I", recv_exact(s, 4))
            return recv_exact(s, n).decode()

    def create(self):
        reply = json.loads(self.command({"cmd": "create"}))
        self.assertEqual(reply["ret_val"], 0)
        return reply["sess_id"]

    def set_option(self, sid, opt, val):
        return json.loads(self.command({"cmd": "mts_cmd", "sess_id": sid,
                                        "mts_cmd": {"cmd": "set", "opt": opt, "val": val}}))

    def open_stream(self, sid):
        s = socket.create_connection(("127.0.0.1", self.peer.stream_port), timeout=5)
        s.sendall(struct.pack("<I", len(sid)) + sid.encode())
        (code,) = struct.unpack("<i", recv_exact(s, 4))
        return s, code

    def exchange(self, s, header, payload):
        s.sendall(header + payload)
        (code,) = struct.unpack("<I", recv_exact(s, 4))
        if code != 0:
            return code, None, None
        info = media.unpack_frame_header(recv_exact(s, 56))
        return code, info, recv_exact(s, info["payload_size"])

    def test_session_commands_and_log(self):
        sid = self.create()
        self.assertEqual(self.set_option(sid, "fps", {"denominator": 2})["ret_val"], 0)
        self.assertEqual(json.loads(self.command({"cmd": "touch", "sess_id": sid}))["ret_val"], 0)
        self.assertEqual(json.loads(self.command({"cmd": "close", "sess_id": sid}))["ret_val"], 0)
        # A closed or unknown session is refused.
        self.assertEqual(json.loads(self.command({"cmd": "touch", "sess_id": sid}))["ret_val"], -1)
        paths = [r["path"] for r in self.ctx.requests]
        self.assertEqual(paths, ["mts/create", "mts/option/fps", "mts/touch", "mts/close", "mts/touch"])
        self.assertEqual(json.loads(self.ctx.requests[1]["body"])["mts_cmd"]["val"], {"denominator": 2})

    def test_stream_echo_and_refusal(self):
        sid = self.create()
        s, code = self.open_stream(sid)
        with s:
            self.assertEqual(code, 0)
            header = media.pack_frame_header(b"Q264", True, 320, 240, 1234, 5)
            code, info, payload = self.exchange(s, header, b"abcde")
            self.assertEqual((code, info["fourcc"], info["time_ms"], payload), (0, b"Q264", 1234, b"abcde"))
        s, code = self.open_stream("nobody")
        s.close()
        self.assertEqual(code, -1)

    def test_encoder_size_replies_decodable_h264(self):
        sid = self.create()
        self.assertEqual(self.set_option(sid, "venc", {"codec": "libx264", "width": 160, "height": 96,
                                                       "params": ""})["ret_val"], 0)
        s, code = self.open_stream(sid)
        units = []
        with s:
            for i in range(12):
                header = media.pack_frame_header(b"Q264", i == 0, 640, 360, 1000 + 40 * i, 3)
                code, info, payload = self.exchange(s, header, b"xyz")
                self.assertEqual((code, info["width"], info["height"]), (0, 160, 96))
                units.append(payload)
        with tempfile.NamedTemporaryFile(suffix=".h264") as f:
            f.write(b"".join(b"\0\0\0\1" + u if not u.startswith(b"\0\0") else u for u in units))
            f.flush()
            probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                    "stream=codec_name,width,height,nb_read_frames", "-of", "json", f.name],
                                   capture_output=True, timeout=60, check=True)
        stream = json.loads(probe.stdout)["streams"][0]
        self.assertEqual((stream["codec_name"], stream["width"], stream["height"]), ("h264", 160, 96))
        self.assertEqual(int(stream["nb_read_frames"]), 12)

    def test_clip_is_made_when_the_encoder_is_set(self):
        # A peer with an empty cache of its own: the clip for the encoder's
        # size and groups appears with no frame sent, and the answers follow
        # the encoder's "g=N".
        folder = tempfile.mkdtemp(prefix="tc-cache-", dir=self.state)
        peer = asyncio.run_coroutine_threadsafe(
            transcode.start_peer(self.ctx, cache=media.MediaCache(folder)), self.loop).result(10)
        main, self.peer = self.peer, peer
        try:
            sid = self.create()
            self.assertEqual(self.set_option(sid, "venc", {"codec": "libx264", "width": 96, "height": 64,
                                                           "params": "preset=fast:g=7"})["ret_val"], 0)
            deadline = time.monotonic() + 120
            while not glob.glob(os.path.join(folder, "h264_96x64_25fps_g7_*.h264")):
                self.assertLess(time.monotonic(), deadline, "no clip made after the encoder was set")
                time.sleep(0.05)
            s, code = self.open_stream(sid)
            with s:
                self.assertEqual(code, 0)
                keys = []
                for i in range(15):
                    header = media.pack_frame_header(b"Q264", i == 0, 640, 360, 40 * i, 1)
                    code, info, _ = self.exchange(s, header, b"x")
                    self.assertEqual((code, info["width"], info["height"]), (0, 96, 64))
                    keys.append(bool(info["key"]))
            self.assertEqual([i for i, k in enumerate(keys) if k], [0, 7, 14])
            # The peer has seen the stream end before it closes (else its
            # handler is cancelled mid-read and asyncio logs that).
            deadline = time.monotonic() + 10
            while peer._tasks and time.monotonic() < deadline:
                time.sleep(0.02)
        finally:
            self.peer = main
            asyncio.run_coroutine_threadsafe(peer.close(), self.loop).result(10)

    def test_control_faults(self):
        cases = [
            ({"kind": "refuse", "code": -5}, lambda r: self.assertEqual(json.loads(r)["ret_val"], -5)),
            ({"kind": "empty_id"}, lambda r: self.assertEqual(json.loads(r)["sess_id"], "")),
            ({"kind": "raw", "body": "[1]"}, lambda r: self.assertEqual(r, "[1]")),
        ]
        for rule, check in cases:
            with self.subTest(rule=rule["kind"]):
                self.ctx.faults.add(dict(rule, path="mts/create", count=1))
                check(self.command({"cmd": "create"}))
        for kind in ("short", "close"):
            with self.subTest(rule=kind):
                self.ctx.faults.add({"kind": kind, "path": "mts/create", "count": 1})
                with self.assertRaises(ConnectionError):
                    self.command({"cmd": "create"})
        with self.subTest(rule="oversized_length"):
            self.ctx.faults.add({"kind": "oversized_length", "length": 5000, "path": "mts/create", "count": 1})
            with socket.create_connection(("127.0.0.1", self.peer.control_port), timeout=1) as s:
                s.sendall(struct.pack("<I", 17) + b'{"cmd": "create"}')
                self.assertEqual(struct.unpack("<I", recv_exact(s, 4))[0], 5000)
                recv_exact(s, 14)
                with self.assertRaises(socket.timeout):
                    recv_exact(s, 1)

    def test_frame_faults(self):
        sid = self.create()
        self.ctx.faults.add({"kind": "code", "path": "mts/frame", "count": 1})
        s, code = self.open_stream(sid)
        with s:
            header = media.pack_frame_header(b"Q264", True, 8, 8, 0, 1)
            self.assertEqual(self.exchange(s, header, b"x")[0], transcode.NOT_SUPPORTED)
            self.assertEqual(self.exchange(s, header, b"y")[2], b"y")
            self.ctx.faults.add({"kind": "stall", "path": "mts/frame", "count": 1})
            s.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                self.exchange(s, header, b"z")
        self.ctx.faults.add({"kind": "refuse", "code": 7, "path": "mts/stream", "count": 1})
        s, code = self.open_stream(sid)
        s.close()
        self.assertEqual(code, 7)


if __name__ == "__main__":
    unittest.main()
