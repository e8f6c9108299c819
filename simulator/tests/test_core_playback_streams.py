"""Which recorded stream a playback open names on a pro server, whose
recorded streams are numbered from 1: on a camera the scenario numbers from
0 (the demo's), stream 1 is its first stream and a stream it lacks opens as
one that recorded nothing, so that an export's pass per stream ends instead
of being refused; 255 is the main stream; past the third, refused."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import simharness  # noqa: E402
from orvsim import playback, recording, scenario  # noqa: E402

DEMO = os.path.join(simharness.SIM_DIR, "scenarios", "demo.json")
LOBBY = "5a1c0b3e9d2f4c6a8e7b10d4c2f90003"


def camera(indexes):
    return scenario.Camera(channel=1, name="c", streams=[scenario.Stream(index=i) for i in indexes])


class RecordedStreams(unittest.TestCase):
    def test_which_stream_a_number_names(self):
        # (camera's stream indexes, asked number, first generation) ->
        # (scenario index it reads, recorded anything)
        cases = [
            ((0,), 1, False, 0, True),
            ((0,), 2, False, None, False),
            ((0,), 3, False, None, False),
            ((0,), 255, False, 0, True),
            ((0, 1), 1, False, 1, True),
            ((0, 1), 2, False, 1, True),
            ((1, 2, 3), 2, False, 2, True),
        ]
        for indexes, number, gen1, source, recorded in cases:
            with self.subTest(indexes=indexes, number=number):
                cam = camera(indexes)
                spec = playback._recorded_stream(cam, number, gen1)
                self.assertIsNotNone(spec)
                self.assertEqual(spec.index, number if number != 255 else source)
                self.assertEqual(bool(recording.spans(cam, spec)), recorded)
                if source is not None:
                    self.assertEqual((spec.codec, spec.width), (cam.streams[indexes.index(source)].codec,
                                                                cam.streams[indexes.index(source)].width))
        for indexes, number, gen1 in [((0,), 4, False), ((0,), 2, True), ((1, 2), 3, False), ((), 1, False)]:
            with self.subTest(refused=(indexes, number, gen1)):
                self.assertIsNone(playback._recorded_stream(camera(indexes), number, gen1))


class OpenOnTheDemoServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = simharness.Simulator(DEMO, extra=("--no-tls",))
        cls.addClassCleanup(cls.sim.stop)

    def test_each_recorded_stream_opens(self):
        sid = self.sim.login()
        for stream, answer in [(1, "0"), (2, "0"), (3, "0"), (255, "0"), (4, "-3")]:
            with self.subTest(stream=stream):
                status, _, body = self.sim.request(
                    "GET", f"/orvpro/apis/zplay.cgi?ver=v1&cmd=open&query_type=0&ch_sid={LOBBY}&stream={stream}"
                           f"&start_time=1700000000000&recording_type=0&data_type=1&ch_type=0&gop_mode=1"
                           f"&sid={sid}&direction=1")
                lines = body.decode().split()
                self.assertEqual((status, lines[0]), (200, answer), body)
                self.assertEqual(len(lines), 2 if answer == "0" else 1, body)


if __name__ == "__main__":
    unittest.main()
