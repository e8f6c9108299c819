"""Live streams served over loopback: decodable media, frame headers, every
authentication form and every fault mode as a client sees them."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import media  # noqa: E402
from orvsim.live_testing import LiveHarness, StreamClient, audio_description, get_request  # noqa: E402

PRO = "/orvpro/streaming/getstream.cgi"


def ffprobe(path: str) -> dict:
    proc = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                           "stream=codec_name,width,height,nb_read_frames", "-of", "json", path],
                          capture_output=True, timeout=60, check=True)
    return json.loads(proc.stdout)["streams"][0]


class LiveBase(unittest.TestCase):
    doc = None

    @classmethod
    def setUpClass(cls):
        cls.sim = LiveHarness(cls.doc)
        cls.sim.__enter__()
        cls.port = cls.sim.ports["nvr1"]
        cls.sid = cls.sim.login()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def tearDown(self):
        self.sim.ctx.faults.clear()

    def open(self, target, auth=None, timeout=20.0):
        return StreamClient(self.port, get_request(target, f"127.0.0.1:{self.port}", auth),
                            timeout=timeout)

    def pro(self, query, **kw):
        return self.open(f"{PRO}?{query}", **kw)


class Media(LiveBase):
    def test_served_video_decodes(self):
        for ch, codec, name in ((1, "h264", "h264"), (2, "h265", "hevc")):
            with self.subTest(codec=codec), tempfile.TemporaryDirectory() as tmp, \
                    self.pro(f"ch={ch}&stream_id=0&buf_sz=1000&sid={self.sid}") as c:
                status, _ = c.read_head()
                self.assertEqual((status, c.read_return_code()), (200, 0))
                video = bytearray()
                n = 0
                # 60 frames: longer than the 50-frame clip, so the loop is covered.
                while n < 60:
                    h, payload = c.read_frame()
                    if h["fourcc"] in (b"w264", b"w265"):
                        video += payload[h["ext_size"]:]
                        n += 1
                path = os.path.join(tmp, "out." + codec)
                with open(path, "wb") as f:
                    f.write(video)
                info = ffprobe(path)
                self.assertEqual(info["codec_name"], name)
                self.assertEqual((info["width"], info["height"]), (320, 180))
                self.assertEqual(int(info["nb_read_frames"]), 60)

    def test_frame_headers(self):
        cases = [  # channel, video fourcc, audio fourcc, audio description, video extension
            (1, b"w264", b"QAAC", (16000, 16, 1), b""),
            (2, b"w265", b"A711", (8000, 8, 1), b""),
            (3, b"w264", b"G711", (8000, 8, 1), media.fisheye_extension(7, 3, 360)),
        ]
        for ch, vfcc, afcc, desc, ext in cases:
            with self.subTest(channel=ch), self.pro(f"ch={ch}&stream_id=0&buf_sz=0&sid={self.sid}") as c:
                c.read_head()
                self.assertEqual(c.read_return_code(), 0)
                before = int(time.time() * 1000)
                times = {vfcc: [], afcc: []}
                keys = []
                for _ in range(80):
                    h, payload = c.read_frame()
                    self.assertIn(h["fourcc"], times)
                    self.assertEqual(h["payload_size"], len(payload))
                    times[h["fourcc"]].append(h["time_ms"])
                    if h["fourcc"] == vfcc:
                        keys.append(h["key"])
                        self.assertEqual((h["width"], h["height"]), (320, 180))
                        self.assertEqual(h["ext_size"], len(ext))
                        self.assertEqual(payload[:len(ext)], ext)
                        self.assertEqual(payload[len(ext):len(ext) + 4], b"\0\0\0\1")
                    else:
                        self.assertEqual(h["ext_size"], 8)
                        self.assertEqual(audio_description(payload), desc)
                        if afcc == b"QAAC":
                            self.assertEqual(payload[8], 0xFF)       # ADTS sync
                for fcc, ts in times.items():
                    self.assertTrue(ts, fcc)
                    self.assertEqual(ts, sorted(set(ts)), fcc)      # strictly rising
                    self.assertLess(abs(ts[0] - before), 5000)      # wall-clock based
                video_times = times[vfcc]
                self.assertEqual(video_times[1] - video_times[0], 40)  # 25 fps
                self.assertEqual([i for i, k in enumerate(keys) if k][:3], [0, 10, 20])

    def test_real_time_pacing(self):
        # speed 1: 26 video frames at 25 fps cannot arrive in under a second.
        self.sim.ctx.scenario.raw["live"] = {"speed": 1.0}
        try:
            with self.pro(f"ch=1&stream_id=0&buf_sz=0&sid={self.sid}") as c:
                c.read_head()
                c.read_return_code()
                start = time.monotonic()
                n = 0
                while n < 26:
                    h, _ = c.read_frame()
                    n += h["fourcc"] == b"w264"
                self.assertGreater(time.monotonic() - start, 0.9)
        finally:
            self.sim.ctx.scenario.raw["live"] = {"speed": 0}


class Authentication(LiveBase):
    def stream_works(self, c, gen1=False):
        status, _ = c.read_head()
        self.assertEqual(status, 200)
        if not gen1:
            self.assertEqual(c.read_return_code(), 0)
        h, _ = c.read_frame()
        self.assertEqual((h["fourcc"], h["key"]), (b"w264", 1))

    def test_newer_generation_credentials(self):
        sid = self.sid
        guid = "0a1b2c3d-0000-4000-8000-00000000ab12"
        good = [f"ch=1&stream_id=0&buf_sz=1000&sid={sid}",
                f"ch=1&stream_id=0&buf_sz=1000&orvcenter_token={sid}",
                f"ch=1&stream_id=0&buf_sz=1000&orvcenter_token=Bearer%20{sid}",
                f"ch=1&stream_id=0&buf_sz=1000&cross_token={sid}",
                f"ch=1&stream_id=0&buf_sz=1000&zsauth_type=3&zsauth_token={sid}",
                f"ch=1&stream_id=0&buf_sz=1000&zsauth_type=5&zsauth_token={sid}",
                f"ch_sid={guid}&stream_id=0&buf_sz=1000&sid={sid}",
                f"ch_sid={guid.upper()}&stream_id=0&buf_sz=1000&sid={sid}&extra=1"]
        for query in good:
            with self.subTest(query=query), self.pro(query) as c:
                self.stream_works(c)
        refused = [  # query, return code
            ("ch=1&stream_id=0&buf_sz=1000", -1),
            ("ch=1&stream_id=0&buf_sz=1000&sid=", -1),
            ("ch=1&stream_id=0&buf_sz=1000&sid=0123456789abcdef0123456789abcdef", -1),
            (f"ch=1&stream_id=0&buf_sz=1000&zsauth_type=1&zsauth_token={sid}", -1),
            (f"ch=1&stream_id=0&buf_sz=1000&zsauth_token={sid}", -1),
            (f"ch=9&stream_id=0&buf_sz=1000&sid={sid}", -2),
            (f"ch_sid=no-such-channel&stream_id=0&buf_sz=1000&sid={sid}", -2),
            (f"ch=1&stream_id=3&buf_sz=1000&sid={sid}", -3),
            (f"ch=1&stream_id=x&buf_sz=1000&sid={sid}", -4),
            (f"stream_id=0&buf_sz=1000&sid={sid}", -4),
        ]
        for query, code in refused:
            with self.subTest(query=query), self.pro(query) as c:
                status, _ = c.read_head()
                self.assertEqual(status, 200)
                self.assertEqual(c.read_return_code(), code)
                self.assertEqual(c.read_rest(), b"")          # never a frame

    def test_expired_and_revoked_sessions_are_refused(self):
        expired = self.sim.login()
        revoked = self.sim.login()
        self.sim.call(_run(lambda: self.sim.ctx.sessions.expire(credential=expired)))
        self.sim.call(_run(lambda: self.sim.ctx.sessions.revoke(revoked)))
        for sid in (expired, revoked):
            with self.subTest(sid=sid), self.pro(f"ch=1&stream_id=0&buf_sz=0&sid={sid}") as c:
                c.read_head()
                self.assertEqual(c.read_return_code(), -1)

    def test_first_generation_basic_authorization(self):
        targets = ["/cgi-bin/getstream.cgi?ch=1&stream_id=0&sid=x",
                   "/cgi-bin/vgetstream.cgi?mch=1&sid=x",
                   # last four hex digits of the channel id, in decimal
                   f"/cgi-bin/getstream.cgi?ch={0xab12}&stream_id=0&sid=x"]
        for target in targets:
            with self.subTest(target=target):
                with self.open(target, auth="admin:secret") as c:
                    self.stream_works(c, gen1=True)
                for auth in (None, "admin:wrong", "nobody:secret", "admin"):
                    with self.open(target, auth=auth) as c:
                        status, headers = c.read_head()
                        self.assertEqual(status, 401)
                        self.assertIn('WWW-Authenticate: Basic realm="orvsim"', headers)
                        self.assertNotIn(b"\0\0\0\1", c.read_rest())
        for target, status in (("/cgi-bin/getstream.cgi?ch=9&stream_id=0&sid=x", 404),
                               ("/cgi-bin/getstream.cgi?ch=1&stream_id=2&sid=x", 404),
                               ("/cgi-bin/vgetstream.cgi?sid=x", 400)):
            with self.subTest(target=target), self.open(target, auth="admin:secret") as c:
                self.assertEqual(c.read_head()[0], status)


    def test_rights_of_the_user(self):
        viewer = self.sim.login(user="viewer")
        with self.pro(f"ch=1&stream_id=0&buf_sz=0&sid={viewer}") as c:
            self.stream_works(c)
            fourccs = {c.read_frame()[0]["fourcc"] for _ in range(30)}
            self.assertEqual(fourccs, {b"w264"})             # no audio right
        with self.pro(f"ch=2&stream_id=0&buf_sz=0&sid={viewer}") as c:
            c.read_head()
            self.assertEqual(c.read_return_code(), -6)       # no live right
            self.assertEqual(c.read_rest(), b"")
        with self.open("/cgi-bin/getstream.cgi?ch=2&stream_id=0&sid=x", auth="viewer:look") as c:
            self.assertEqual(c.read_head()[0], 403)
        with self.open("/cgi-bin/getstream.cgi?ch=1&stream_id=0&sid=x", auth="viewer:look") as c:
            self.stream_works(c, gen1=True)


async def _run(fn):
    return fn()


class Faults(LiveBase):
    def good(self):
        return f"ch=1&stream_id=0&buf_sz=0&sid={self.sid}"

    def test_answer_faults(self):
        self.sim.fault(kind="status", status=404, path_prefix=PRO, count=1)
        with self.pro(self.good()) as c:
            self.assertEqual(c.read_head()[0], 404)
        with self.pro(self.good()) as c:                     # count 1: fired once
            self.assertEqual(c.read_head()[0], 200)

        self.sim.fault(kind="close", channel=1, count=1)
        with self.pro(self.good()) as c:
            self.assertEqual(c.read_rest(), b"")

        self.sim.fault(kind="negative_return", code=-7, channel=1, count=1)
        with self.pro(self.good()) as c:
            self.assertEqual(c.read_head()[0], 200)
            self.assertEqual(c.read_return_code(), -7)
            self.assertEqual(c.read_rest(), b"")

        self.sim.fault(kind="negative_return", channel=1, count=1)
        with self.open("/cgi-bin/getstream.cgi?ch=1&stream_id=0&sid=x", auth="admin:secret") as c:
            self.assertEqual(c.read_head()[0], 500)             # no return-code line there

        self.sim.fault(kind="slow", delay=1.0, channel=1, count=1)
        start = time.monotonic()
        with self.pro(self.good()) as c:
            self.assertEqual(c.read_head()[0], 200)
            self.assertGreaterEqual(time.monotonic() - start, 0.9)
            self.assertEqual(c.read_return_code(), 0)
            c.read_frame()

    def test_stream_faults(self):
        self.sim.fault(kind="stop_sending", after_frames=3, channel=1, count=1)
        with self.pro(self.good(), timeout=1.5) as c:
            c.read_head()
            c.read_return_code()
            for _ in range(3):
                c.read_frame()
            with self.assertRaises(socket.timeout):
                c.read_frame()

        self.sim.fault(kind="close_mid_frame", after_frames=2, channel=1, count=1)
        with self.pro(self.good()) as c:
            c.read_head()
            c.read_return_code()
            c.read_frame()
            c.read_frame()
            with self.assertRaises(EOFError):
                c.read_frame()

        self.sim.fault(kind="unknown_fourcc", after_frames=2, channel=1, count=1)
        with self.pro(self.good()) as c:
            c.read_head()
            c.read_return_code()
            self.assertEqual(c.read_frame()[0]["fourcc"], b"w264")
            c.read_frame()
            h, payload = c.read_frame()
            self.assertEqual(h["fourcc"], b"ZZZZ")
            self.assertEqual(h["extra"].rstrip(b"\0"), b"sim: unknown fourcc")
            self.assertEqual(h["payload_size"], len(payload))

        self.sim.fault(kind="oversized_length", after_frames=1, channel=1, count=1)
        with self.pro(self.good(), timeout=1.5) as c:
            c.read_head()
            c.read_return_code()
            c.read_frame()
            header = media.unpack_frame_header(c.read_exact(56))
            self.assertEqual(header["payload_size"], 0xFFFFFFFF)
            with self.assertRaises(socket.timeout):
                c.read_exact(1)

    def test_random_drops_cut_every_connection_and_are_counted(self):
        self.sim.ctx.live_stats.clear()
        self.sim.fault(kind="drop_random", min_seconds=0.3, max_seconds=0.6, scope="stream")
        read = 0
        for _ in range(2):                                      # a reconnection is cut too
            start = time.monotonic()
            cut = False
            with self.pro(self.good(), timeout=5) as c:
                c.read_head()
                self.assertEqual(c.read_return_code(), 0)
                try:
                    while time.monotonic() - start < 3.0:      # unpaced: frames never run out
                        c.read_frame()
                        read += 1
                except (EOFError, ConnectionError):
                    cut = True
            self.assertTrue(cut, "the stream was not cut within 3 s")
            self.assertGreaterEqual(time.monotonic() - start, 0.25)
        stats = self.sim.ctx.live_stats["nvr1/1/0"]
        self.assertEqual((stats["connections"], stats["drops"]), (2, 2))
        self.assertGreaterEqual(stats["video_frames"] + stats["audio_frames"], read)
        self.assertGreater(read, 0)

    def test_faults_match_their_stream_only(self):
        self.sim.fault(kind="status", status=404, channel=2)
        with self.pro(self.good()) as c:
            self.assertEqual(c.read_head()[0], 200)
        with self.pro(f"ch=2&stream_id=0&buf_sz=0&sid={self.sid}") as c:
            self.assertEqual(c.read_head()[0], 404)


if __name__ == "__main__":
    unittest.main()
