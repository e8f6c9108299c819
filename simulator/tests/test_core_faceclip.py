"""The face camera clip (``faceclip.py``): H.264 with B-frames over
opencv-doc's messi5.jpg, every unit given its presentation position, and the
pan seen in the decoded pictures: frame n is the scaled picture's window at
the pan position ``face_center`` is computed from."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import faceclip, media  # noqa: E402

SPEC = media.VideoSpec(codec="h264", width=320, height=180, fps=10, gop=10, seconds=4, bframes=2)


def decode_gray(path: str, spec: media.VideoSpec) -> list[bytes]:
    """The clip's pictures in presentation order, one byte per pixel."""
    proc = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                          capture_output=True, check=True)
    size = spec.width * spec.height
    return [proc.stdout[i:i + size] for i in range(0, len(proc.stdout), size)]


def mean_diff(a: bytes, b: bytes, spec: media.VideoSpec, shift: int) -> float:
    """Mean absolute difference of a's columns shift.. and b's columns
    0..width-shift."""
    total, n = 0, 0
    w = spec.width
    for row in range(0, spec.height, 2):
        ra, rb = a[row * w + shift:(row + 1) * w], b[row * w:(row + 1) * w - shift]
        total += sum(abs(x - y) for x, y in zip(ra, rb))
        n += len(ra)
    return total / n


@unittest.skipUnless(shutil.which("ffmpeg") and faceclip.PICTURE.is_file(), "needs ffmpeg and opencv-doc")
class FaceClip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.cache = media.MediaCache(cls.tmp.name)
        cls.clip = faceclip.face_clip(cls.cache, SPEC)
        cls.path = os.path.join(cls.tmp.name, "face_" + SPEC.key() + ".h264")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_units_b_frames_and_order(self):
        self.assertEqual(len(self.clip.units), SPEC.frames)
        self.assertTrue(self.clip.units[0].key)
        self.assertEqual(sorted(u.order for u in self.clip.units), list(range(SPEC.frames)))
        self.assertTrue(any(u.order < i for i, u in enumerate(self.clip.units)),
                        "B-frames: some picture is shown before one sent earlier")
        types = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "frame=pict_type", "-of", "csv=p=0",
                                self.path], capture_output=True, check=True).stdout.decode().split()
        self.assertIn("B", [t.strip(",") for t in types])
        # Made once: the second request reads the cache.
        again = faceclip.face_clip(self.cache, SPEC)
        self.assertEqual([u.offset for u in again.units], [u.offset for u in self.clip.units])

    def test_pictures_pan_as_computed(self):
        frames = decode_gray(self.path, SPEC)
        self.assertEqual(len(frames), SPEC.frames)
        # Half way the window has moved by its whole travel: the right part of
        # frame 0 shifted left by the travel difference matches the middle frame.
        mid = SPEC.frames // 2
        shift = round(faceclip.face_center(SPEC, 0)[0] - faceclip.face_center(SPEC, mid)[0])
        self.assertEqual(shift, int(SPEC.width * faceclip.ZOOM) - SPEC.width)
        moved = mean_diff(frames[0], frames[mid], SPEC, shift)
        still = mean_diff(frames[0], frames[0], SPEC, shift)
        self.assertLess(moved, 6, "the middle frame is frame 0 moved by the pan")
        self.assertGreater(still, 3 * moved, "the picture is not flat")
        # The face stays in view at every frame.
        for n in range(SPEC.frames):
            x, y = faceclip.face_center(SPEC, n)
            self.assertTrue(0 < x < SPEC.width and 0 < y < SPEC.height, n)

    def test_other_codecs_refused(self):
        with self.assertRaises(ValueError):
            faceclip.face_clip(self.cache, media.VideoSpec(codec="mjpeg"))


if __name__ == "__main__":
    unittest.main()
