"""Holes inside a recorded span (a camera's ``gaps``): the frames recorded
from a hole on come later, the span goes on, and positions map back. A
camera's ``audio_change``: the groups from a time on carry sound of another
sample rate. A stream's own spans. Where a camera's tag list (a fisheye
camera's lens) goes in each GOP form."""

import os
import sys
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import recording  # noqa: E402


def clip(fps=25, gop=25, frames=100):
    spec = types.SimpleNamespace(fps=fps, gop=gop, width=320, height=240)
    units = [types.SimpleNamespace(order=i, data=bytes([i % 256]), key=i % gop == 0) for i in range(frames)]
    return types.SimpleNamespace(spec=spec, units=units)


def camera(raw):
    return types.SimpleNamespace(raw=raw)


T0 = 1_000_000


class Gaps(unittest.TestCase):
    def setUp(self):
        raw = {"recordings": [[T0, T0 + 120_000]], "gaps": [[T0 + 20_000, 9960], [T0 + 40_000, 9959]]}
        self.rec = recording.Recording(camera(raw), clip(), None, b"H264", None)

    def times(self, position, end):
        out = []
        for what, gop in self.rec.gops(position, True):
            if what != "gop" or gop.start >= end:
                break
            out.extend(t for t, _ in gop.video)
        return sorted(out)

    def test_frames_after_a_hole_come_its_length_later(self):
        t = self.times(T0 + 15_000, T0 + 60_000)
        jumps = [(b - a) for a, b in zip(t, t[1:]) if b - a > 40]
        self.assertEqual(jumps, [10_000, 9_999])
        self.assertEqual(t[0], T0 + 15_000)
        # The frame after each hole is its group's key frame.
        self.assertIn(T0 + 20_000 + 9960, t)
        self.assertIn(T0 + 40_000 + 9960 + 9959, t)

    def test_positions_map_back_through_the_holes(self):
        self.assertEqual(self.rec.unshifted(T0 + 10_000), T0 + 10_000)
        self.assertEqual(self.rec.unshifted(T0 + 25_000), T0 + 20_000)  # inside the first hole
        self.assertEqual(self.rec.unshifted(T0 + 31_000), T0 + 21_040)
        self.assertEqual(self.rec.shifted(T0 + 45_000), T0 + 45_000 + 9960 + 9959)
        gop = next(g for what, g in self.rec.gops(T0 + 25_000, True) if what == "gop")
        self.assertEqual(gop.start, T0 + 20_000 + 9960)

    def test_span_end_is_a_time_of_the_stream(self):
        t = self.times(T0 + 100_000, T0 + 200_000)
        # Frames the holes pushed past the span's end are not sent.
        # (after both holes the frames lie 19 919 ms later: + 59 919 + 40 k).
        self.assertEqual(t[-1], T0 + 119_999)
        self.assertEqual((t[-1] - T0 - 59_919) % 40, 0)

    def test_without_gaps_nothing_moves(self):
        rec = recording.Recording(camera({"recordings": [[T0, T0 + 60_000]]}), clip(), None, b"H264", None)
        t = []
        for what, gop in rec.gops(T0, True):
            if what != "gop":
                break
            t.extend(x for x, _ in gop.video)
        self.assertEqual(sorted(t), [T0 + 40 * i for i in range(1500)])


def sound(rate):
    spec = types.SimpleNamespace(sample_rate=rate, bits=16, channels=1)
    return types.SimpleNamespace(spec=spec, frames=[bytes([rate // 1000])] * 10, samples_per_frame=1024)


class AudioChange(unittest.TestCase):
    def test_groups_from_the_change_on_carry_the_other_format(self):
        raw = {"recordings": [[T0, T0 + 60_000]], "audio_change": {"at": T0 + 10_000, "rate": 8000}}
        rec = recording.Recording(camera(raw), clip(), sound(16000), b"H264", b"QAAC", audio_after=sound(8000))
        before = next(g for what, g in rec.gops(T0 + 9_000, True) if what == "gop")
        after = next(g for what, g in rec.gops(T0 + 10_000, True) if what == "gop")
        self.assertEqual((before.sample_rate, before.audio[0][1]), (16000, bytes([16])))
        self.assertEqual((after.sample_rate, after.audio[0][1]), (8000, bytes([8])))
        # 1024 samples at 8 kHz: 128 ms a frame on the span's grid (79 x 128 ms).
        times = [t for t, _ in after.audio]
        self.assertEqual(times[0], T0 + 10_112)
        self.assertEqual(times[1] - times[0], 128)

    def test_without_a_second_clip_nothing_changes(self):
        raw = {"recordings": [[T0, T0 + 60_000]], "audio_change": {"at": T0 + 10_000, "rate": 8000}}
        rec = recording.Recording(camera(raw), clip(), sound(16000), b"H264", b"QAAC")
        after = next(g for what, g in rec.gops(T0 + 10_000, True) if what == "gop")
        self.assertEqual(after.sample_rate, 16000)


class StreamSpans(unittest.TestCase):
    """A stream's own ``recordings``: an empty list is a stream that recorded
    nothing while the camera's other streams keep the camera's spans."""

    def test_an_empty_stream_has_no_groups(self):
        cam = camera({"recordings": [[T0, T0 + 60_000]]})
        empty = types.SimpleNamespace(raw={"index": 2, "recordings": []})
        main = types.SimpleNamespace(raw={"index": 1})
        self.assertEqual(recording.spans(cam, empty), [])
        self.assertEqual(recording.spans(cam, main), [[T0, T0 + 60_000]])
        rec = recording.Recording(cam, clip(), None, b"H264", None, stream=empty)
        self.assertEqual([g for what, g in rec.gops(T0 + 1_000, True) if what == "gop"], [])
        full = recording.Recording(cam, clip(), None, b"H264", None, stream=main)
        self.assertEqual(next(g for what, g in full.gops(T0 + 1_000, True) if what == "gop").start, T0 + 1_000)


class TagListPlace(unittest.TestCase):
    """A camera's tag list is the group's codec data: in front of the GOP
    indexes (v1) or after the track records (v2), counted by the header or
    record; the frames hold only their own data. The maker's frames made
    from the group carry it as each video payload's extension."""

    TAGS = b"\x00\x01\x00\x00\x00\x02\x00\x08\x00\x00\x00\x07\x00\x00\x00\x03"

    def setUp(self):
        cam = camera({"recordings": [[T0, T0 + 60_000]]})
        self.gop = next(g for what, g in recording.Recording(cam, clip(), None, b"w264", None, extension=self.TAGS)
                        .gops(T0, True) if what == "gop")

    def test_gop_v1_and_v2_carry_it_as_codec_data(self):
        g = self.gop
        self.assertTrue(all(len(d) == 1 for _, d in g.video), "frames hold only their coded data")
        v1 = recording.pack_v1(g)
        head = recording.GOP_V1.unpack(v1[:76])
        codec_size, buffer_size = head[11], head[12]
        self.assertEqual(codec_size, len(self.TAGS))
        payload = v1[76:]
        self.assertEqual(len(payload), buffer_size)
        self.assertEqual(payload[:codec_size], self.TAGS)
        self.assertEqual(codec_size + 12 * len(g.video) + len(g.video), buffer_size)  # the size rule
        v2 = recording.pack_v2(g)
        payload = v2[16:]
        record = recording.GOP_V2_VIDEO.unpack(payload[:44])
        self.assertEqual(record[-1], len(self.TAGS))
        self.assertEqual(payload[44:44 + len(self.TAGS)], self.TAGS)
        first = recording.ENTRY.unpack(payload[44 + len(self.TAGS):56 + len(self.TAGS)])
        self.assertEqual(first, (g.video[0][0], 1))
        self.assertEqual(44 + len(self.TAGS) + 12 * len(g.video) + len(g.video), len(payload))

    def test_maker_frames_carry_it_as_their_extension(self):
        from orvsim import media
        data = recording.pack_frames(self.gop)
        at, seen = 0, 0
        while at < len(data):
            h = media.unpack_frame_header(data[at:at + 56])
            payload = data[at + 56:at + 56 + h["payload_size"]]
            self.assertEqual(h["ext_size"], len(self.TAGS))
            self.assertEqual(payload[:len(self.TAGS)], self.TAGS)
            self.assertEqual(len(payload), len(self.TAGS) + 1)
            at += 56 + h["payload_size"]
            seen += 1
        self.assertEqual(seen, len(self.gop.video))
        one = recording.maker_video_frame(self.gop, T0, b"\x00\x00\x00\x01", True)
        self.assertEqual(media.unpack_frame_header(one[:56])["ext_size"], len(self.TAGS))
        self.assertEqual(one[56:], self.TAGS + b"\x00\x00\x00\x01")


if __name__ == "__main__":
    unittest.main()
