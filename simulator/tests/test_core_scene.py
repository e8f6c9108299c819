"""Scene recordings (``scene.py``): the schedule, its spans and states, the
group each recorded group takes from the state clips (samples whole minutes
apart never see the same key frame), the transition clip of a change inside
a group, and the clips themselves decoded by ffmpeg: the box changes its
region only, the lighting step raises the luma and keeps the colour."""

import os
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import media, recording, scene  # noqa: E402

T0 = 1_800_000_000_000 // 600_000 * 600_000  # on a 10-minute boundary
H = 3_600_000


def camera(schedule, **extra):
    raw = {"scene": {"schedule": schedule, **extra}}
    return types.SimpleNamespace(raw=raw, channel=1)


class Schedule(unittest.TestCase):
    def test_spans_states_and_errors(self):
        cam = camera([[T0 + H, T0 + 2 * H, "box"], [T0, T0 + H, "empty"], [T0 + 3 * H, T0 + 4 * H, "lit"]])
        self.assertEqual(scene.spans(cam), [[T0, T0 + 2 * H], [T0 + 3 * H, T0 + 4 * H]])
        self.assertEqual(recording.spans(cam), scene.spans(cam), "the timeline's spans are the schedule's")
        self.assertEqual(scene.state_at(cam, T0), "empty")
        self.assertEqual(scene.state_at(cam, T0 + H - 1), "empty")
        self.assertEqual(scene.state_at(cam, T0 + H), "box")
        self.assertIsNone(scene.state_at(cam, T0 + 2 * H + 5))
        self.assertEqual(scene.box_rect(cam), scene.DEFAULT_BOX)
        for bad in ([[T0, T0, "empty"]], [[T0, T0 + 10, "fog"]], [[T0, T0 + 10, "box"], [T0 + 5, T0 + 20, "empty"]]):
            with self.assertRaises(ValueError, msg=bad):
                scene.schedule(camera(bad))
        with self.assertRaises(ValueError):
            scene.box_rect(camera([], box=[0.9, 0.1, 0.2, 0.2]))


@unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg is not installed")
class Clips(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.cache = media.MediaCache(cls.dir.name)
        cls.spec = media.VideoSpec(codec="h264", width=160, height=96, fps=25, gop=50, bframes=2)
        # Box from T0 + 1 h (a key frame), lighting from T0 + 2 h; the box
        # leaves at T0 + 2.5 h + 1 s, inside a group.
        cls.cam = camera([[T0, T0 + H, "empty"], [T0 + H, T0 + 2 * H, "box"], [T0 + 2 * H, T0 + 2 * H + 1_801_000, "lit_box"],
                          [T0 + 2 * H + 1_801_000, T0 + 3 * H, "lit"]])
        cls.rec = scene.SceneRecording(cls.cam, cls.cache, cls.spec, b"H264")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def group(self, t):
        return next(g for what, g in self.rec.gops(t, True) if what == "gop")

    def picture(self, t):
        """The decoded key frame of the group holding t: (Y, U, V) planes."""
        g = self.group(t)
        with tempfile.NamedTemporaryFile(suffix=".h264") as f:
            f.write(g.video[0][1])
            f.flush()
            raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "h264", "-i", f.name, "-frames:v", "1",
                                  "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"], capture_output=True, check=True).stdout
        w, h = self.spec.width, self.spec.height
        return raw[:w * h], raw[w * h:w * h * 5 // 4], raw[w * h * 5 // 4:w * h * 3 // 2]

    def mean(self, plane, w, rect):
        x0, y0, x1, y1 = rect
        values = [plane[y * w + x] for y in range(y0, y1) for x in range(x0, x1)]
        return sum(values) / len(values)

    def test_groups_a_whole_number_of_minutes_apart_differ(self):
        for unit in (1, 2, 3, 5, 10):
            starts = [self.group(T0 + m * unit * 60_000) for m in range(8)]
            first = [g.video[0][1] for g in starts]
            for a, b in zip(first, first[1:]):
                self.assertNotEqual(a, b, f"{unit}-minute samples")
            self.assertTrue(all(g.start == T0 + m * unit * 60_000 for m, g in enumerate(starts)))

    def test_box_lighting_and_transition(self):
        w, h = self.spec.width, self.spec.height
        x, y, bw, bh = scene.DEFAULT_BOX
        inside = (int(x * w) + 4, int(y * h) + 4, int((x + bw) * w) - 4, int((y + bh) * h) - 4)
        outside = (4, 4, int(x * w) - 8, h - 4)
        empty, box = self.picture(T0 + H - 2000), self.picture(T0 + H)
        lit_box, lit = self.picture(T0 + 2 * H), self.picture(T0 + 3 * H - 2000)
        # The box changes its region, not the rest.
        self.assertGreater(abs(self.mean(empty[0], w, inside) - self.mean(box[0], w, inside))
                           + abs(self.mean(empty[1], w // 2, [v // 2 for v in inside]) - self.mean(box[1], w // 2, [v // 2 for v in inside])), 12)
        self.assertLess(abs(self.mean(empty[0], w, outside) - self.mean(box[0], w, outside)), 2)
        # The lighting step: luma up everywhere, colour kept.
        self.assertGreater(self.mean(lit_box[0], w, outside) - self.mean(box[0], w, outside), 15)
        for plane in (1, 2):
            half = [v // 2 for v in outside]
            self.assertLess(abs(self.mean(lit_box[plane], w // 2, half) - self.mean(box[plane], w // 2, half)), 3)
        # The box leaves 1 s into a group: that group's key frame still shows
        # it (a transition clip), the next one does not.
        leave = T0 + 2 * H + 1_801_000
        during = self.group(leave)
        self.assertEqual(during.start, leave - 1000)
        self.assertEqual(len(during.video), 50)
        self.assertIn((("lit_box", "lit"), 25), self.rec.clips)
        in_group, after = self.picture(leave), self.picture(leave + 1000)
        self.assertLess(abs(self.mean(in_group[0], w, inside) - self.mean(lit_box[0], w, inside)), 2)
        self.assertLess(abs(self.mean(after[0], w, inside) - self.mean(lit[0], w, inside)), 2)
        # Presentation times: B-frames come in decode order, every frame of
        # the group once, on the frame grid.
        times = sorted(t for t, _ in during.video)
        self.assertEqual(times, [during.start + i * 40 for i in range(50)])


if __name__ == "__main__":
    unittest.main()
