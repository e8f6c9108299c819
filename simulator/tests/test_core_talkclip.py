"""The talking camera's sound (``talkclip.py``): stereo 48 kHz AAC whose
decoded parts are where the layout says (speech, silence, loud noise, a
siren), and the camera fields that ask for it."""

import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import live, media, talkclip  # noqa: E402

SPEC = media.AudioSpec(codec="aac", sample_rate=48000, channels=2, seconds=8)


def rms(samples: array.array, rate: int, channels: int, start: float, end: float) -> float:
    a, b = int(start * rate) * channels, int(end * rate) * channels
    part = samples[a:b]
    return math.sqrt(sum(s * s for s in part) / len(part)) if part else 0.0


@unittest.skipUnless(all(shutil.which(t) for t in ("ffmpeg", "ffprobe", "sox", "espeak-ng")),
                     "needs ffmpeg, sox and espeak-ng")
class TalkClipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.cache = media.MediaCache(cls.tmp.name)
        cls.clip = talkclip.talk_clip(cls.cache, SPEC)
        cls.path = os.path.join(cls.tmp.name, "talk_" + SPEC.key() + ".aac")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_format_and_length(self):
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                "-of", "csv=p=0", self.path], capture_output=True, text=True, check=True)
        self.assertEqual(probe.stdout.strip(), "aac,48000,2")
        # 1024 samples per ADTS frame; the encoder adds its priming frame.
        frames = len(self.clip.frames)
        self.assertGreaterEqual(frames, SPEC.seconds * 48000 // 1024)
        self.assertLessEqual(frames, SPEC.seconds * 48000 // 1024 + 3)
        # Made once: a second call reads the cache.
        self.assertEqual(talkclip.talk_clip(self.cache, SPEC).frames, self.clip.frames)

    def test_parts_are_where_the_layout_says(self):
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", self.path, "-f", "s16le", "-acodec", "pcm_s16le", "-"],
                             capture_output=True, check=True).stdout
        samples = array.array("h")
        samples.frombytes(pcm[:len(pcm) // 2 * 2])
        # AAC's delay shifts the decoded sound by a few ms: each span is
        # measured 0.1 s inside its edges.
        levels = {}
        for name, start, end in talkclip.segments(SPEC):
            level = rms(samples, 48000, 2, start + 0.1, end - 0.1)
            levels.setdefault(name, []).append(level)
        self.assertGreater(min(levels["speech"]), 1000)
        self.assertLess(max(levels["silence"]), 50)
        self.assertGreater(min(levels["noise"]), 10000)
        self.assertGreater(min(levels["siren"]), 10000)

    def test_camera_fields(self):
        stream = types.SimpleNamespace(codec="h264", width=320, height=240, fps=25, raw={"seconds": 8})
        camera = types.SimpleNamespace(audio="aac", fisheye=False,
                                       raw={"audio_rate": 48000, "audio_channels": 2, "audio_clip": "talk"})
        plan = live.plan_for(camera, stream)
        self.assertTrue(plan.talk)
        self.assertEqual(plan.audio, SPEC)
        # Too short, or not AAC: refused as misconfigured.
        for audio, seconds in (("aac", 4), ("g711u", 8)):
            with self.subTest(audio=audio, seconds=seconds):
                with self.assertRaises(ValueError):
                    live.plan_for(types.SimpleNamespace(audio=audio, fisheye=False, raw={"audio_clip": "talk"}),
                                  types.SimpleNamespace(codec="h264", width=320, height=240, fps=25,
                                                        raw={"seconds": seconds}))
        with self.assertRaises(ValueError):
            talkclip.talk_clip(self.cache, media.AudioSpec(codec="aac", seconds=4))


if __name__ == "__main__":
    unittest.main()
