"""The RTSP camera of orvsim.rtspserver, checked with the ffmpeg tools as a
client: each transport, Basic authentication, and the end and stall switches.

Run with the system interpreter (GStreamer's Python bindings are Debian's)."""

import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SIM = HERE.parent
CACHE = os.environ.get("ORVSIM_CACHE", str(SIM / ".test-cache"))


class Camera:
    def __init__(self, *args, seconds=20):
        self.proc = subprocess.Popen([sys.executable, "-m", "orvsim.rtspserver", "--seconds", str(seconds),
                                      "--cache", CACHE, *args],
                                     cwd=SIM, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            self.close()
            raise RuntimeError("the RTSP camera did not start: " + self.proc.stderr.read())
        self.port = int(line[1])

    def url(self, credentials=""):
        return f"rtsp://{credentials}127.0.0.1:{self.port}/clip"

    def close(self):
        """Stops the camera; returns the transports of the SETUPs it answered, in order."""
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        rest = self.proc.stdout.read() if not self.proc.stdout.closed else ""
        self.proc.stdout.close()
        self.proc.stderr.close()
        return [line.split()[1] for line in rest.splitlines() if line.startswith("setup ")]


def run(cmd, timeout):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


class RtspPeerTest(unittest.TestCase):
    def test_transports_and_authentication(self):
        camera = Camera("--user", "cam", "--password", "s3cret", "--audio")
        closed = False
        try:
            for transport in ("tcp", "udp", "http"):
                with self.subTest(transport=transport):
                    out = run(["ffprobe", "-v", "error", "-rtsp_transport", transport, "-show_entries",
                               "stream=codec_name", "-of", "csv=p=0", camera.url("cam:s3cret@")], 30)
                    self.assertEqual(out.returncode, 0, out.stderr)
                    self.assertEqual(out.stdout.split(), ["h264", "aac"])
            refused = run(["ffprobe", "-v", "error", "-rtsp_transport", "tcp", camera.url("cam:wrong@")], 30)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("401", refused.stderr)
            # The camera reports each stream's SETUP with the transport asked
            # for (over the HTTP tunnel: interleaved TCP); the refused client
            # never got that far.
            closed = True
            self.assertEqual(camera.close(), ["tcp", "tcp", "udp", "udp", "tcp", "tcp"])
        finally:
            if not closed:
                camera.close()

    def test_end_switch_ends_the_stream(self):
        camera = Camera("--end-after", "2")
        try:
            started = time.monotonic()
            out = run(["ffmpeg", "-v", "error", "-rtsp_transport", "tcp", "-i", camera.url(), "-f", "null", "-"], 30)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertLess(time.monotonic() - started, 20)
        finally:
            camera.close()

    def test_stall_switch_keeps_the_session_open_without_data(self):
        # A 3-second clip ends by itself (the end switch's test shows how
        # quickly); stalled after 1 s the client is still waiting at 8 s.
        camera = Camera("--stall-after", "1", seconds=3)
        try:
            with self.assertRaises(subprocess.TimeoutExpired):
                run(["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_packets", "-of", "csv=p=0",
                     camera.url()], 8)
        finally:
            camera.close()

    def test_camera_outlives_a_reader_that_went_away(self):
        # The starter stops reading: the SETUP reports then meet a closed
        # pipe, and the camera still answers every client.
        camera = Camera()
        try:
            camera.proc.stdout.close()
            for _ in range(2):
                out = run(["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries", "stream=codec_name",
                           "-of", "csv=p=0", camera.url()], 30)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertEqual(out.stdout.split(), ["h264"])
            self.assertIsNone(camera.proc.poll())
            camera.proc.terminate()
            camera.proc.wait(10)
            errors = camera.proc.stderr.read()
            self.assertNotIn("BrokenPipeError", errors)
            self.assertNotIn("Traceback", errors)
        finally:
            camera.close()

    def test_short_clip_ends_by_itself(self):
        camera = Camera(seconds=3)
        try:
            out = run(["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_packets", "-of", "csv=p=0",
                       camera.url()], 20)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertGreater(len(out.stdout.splitlines()), 50)
        finally:
            camera.close()


if __name__ == "__main__":
    unittest.main()
