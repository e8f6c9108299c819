"""Clips made with ffmpeg, cut into frame units, looped with rising times."""

import json
import os
import subprocess
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from orvsim import media  # noqa: E402
from orvsim.live_testing import cache_dir_for_tests  # noqa: E402


def nal_types(unit: bytes, codec: str) -> list:
    out = []
    for nal in media.split_nal_units(unit):
        out.append(nal[0] & 0x1F if codec == "h264" else (nal[0] >> 1) & 0x3F)
    return out


def ffprobe(path: str) -> dict:
    proc = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                           "stream=codec_name,width,height,nb_read_frames,sample_rate,channels",
                           "-of", "json", path], capture_output=True, timeout=60, check=True)
    return json.loads(proc.stdout)["streams"][0]


def ffprobe_frames(path: str) -> str:
    proc = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                           "-of", "csv=p=0", path], capture_output=True, timeout=60, check=True)
    return proc.stdout.decode().strip()


PARAMS = {"h264": {7, 8}, "h265": {32, 33, 34}}
KEY_TYPES = {"h264": {5}, "h265": set(range(16, 24))}


class VideoClips(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cache = media.MediaCache(cache_dir_for_tests())
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_access_units_decode_and_key_frames_carry_parameter_sets(self):
        for codec in ("h264", "h265"):
            with self.subTest(codec=codec):
                spec = media.VideoSpec(codec=codec, width=320, height=240, fps=25, gop=10, seconds=1)
                clip = self.cache.video(spec)
                self.assertEqual(len(clip.units), 30)          # rounded up to 3 whole GOPs
                self.assertEqual([i for i, u in enumerate(clip.units) if u.key], [0, 10, 20])
                for i, unit in enumerate(clip.units):
                    self.assertTrue(unit.data.startswith(b"\0\0\0\1"), i)
                    types = set(nal_types(unit.data, codec))
                    self.assertEqual(bool(types & KEY_TYPES[codec]), unit.key, i)
                    if unit.key:
                        self.assertTrue(PARAMS[codec] <= types, (i, types))
                # Decoding from the second key frame on works by itself.
                path = os.path.join(self.tmp.name, f"tail.{codec}")
                with open(path, "wb") as f:
                    f.write(b"".join(u.data for u in clip.units[10:]))
                info = ffprobe(path)
                self.assertEqual(info["codec_name"], "h264" if codec == "h264" else "hevc")
                self.assertEqual((info["width"], info["height"]), (320, 240))
                self.assertEqual(int(info["nb_read_frames"]), 20)

    def test_key_frames_without_inline_parameter_sets_get_them(self):
        # A camera that sends SPS/PPS once: later key frames must still start
        # a decodable stream.  The fixture keeps only the first SPS and PPS.
        spec = media.VideoSpec(codec="h264", width=160, height=120, fps=25, gop=10, seconds=1)
        clip = self.cache.video(spec)
        seen = set()
        nals = []
        for unit in clip.units[:20]:
            for nal in media.split_nal_units(unit.data):
                t = nal[0] & 0x1F
                if t in (7, 8):
                    if t in seen:
                        continue
                    seen.add(t)
                nals.append(nal)
        raw = b"".join(b"\0\0\1" + n for n in nals)
        self.assertEqual(nal_types(raw, "h264").count(7), 1)
        units = media.cut_access_units(raw, "h264")
        self.assertEqual(len(units), 20)
        second = units[10]
        self.assertTrue(second.key)
        self.assertEqual(nal_types(second.data, "h264")[:2], [7, 8])
        self.assertFalse(set(nal_types(units[11].data, "h264")) & {7, 8})
        tail = os.path.join(self.tmp.name, "tail-once.h264")
        with open(tail, "wb") as f:
            f.write(b"".join(u.data for u in units[10:]))
        self.assertEqual(int(ffprobe(tail)["nb_read_frames"]), 10)

    def test_counter_strip_reads_back_every_frame_number(self):
        # Decoded in display order, B-frames too: frame i shows the number i.
        for codec, bframes in (("h264", 0), ("h264", 2), ("h265", 2)):
            with self.subTest(codec=codec, bframes=bframes):
                spec = media.VideoSpec(codec=codec, width=320, height=180, fps=10, gop=10, seconds=2,
                                       bframes=bframes, counter=True)
                clip = self.cache.video(spec)
                path = os.path.join(self.tmp.name, f"counter-{codec}-{bframes}.es")
                with open(path, "wb") as f:
                    f.write(b"".join(u.data for u in clip.units))
                raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                                      "-pix_fmt", "gray", "-"], capture_output=True, check=True).stdout
                size = 320 * 180
                frames = [raw[i * size:(i + 1) * size] for i in range(len(raw) // size)]
                self.assertEqual(len(frames), 20)
                got = [media.read_counter(lambda x, y, f=f: f[y * 320 + x], 320, 180) for f in frames]
                self.assertEqual(got, list(range(20)))
        # A picture without the strip reads as nothing.
        self.assertIsNone(media.read_counter(lambda x, y: 128, 320, 180))
        self.assertNotEqual(media.VideoSpec(counter=True).key(), media.VideoSpec().key())

    def test_fisheye_clip_warps_the_pattern_and_keeps_a_readable_counter(self):
        # B-frames too: the counter strip, drawn after the warp, reads back in
        # display order; the picture above it is not the flat pattern.
        flat = dict(codec="h264", width=320, height=320, fps=10, gop=10, seconds=1, bframes=2, counter=True)
        fisheye = media.VideoSpec(fisheye=True, **flat)
        self.assertNotEqual(fisheye.key(), media.VideoSpec(**flat).key())

        def decode(s, name):
            path = os.path.join(self.tmp.name, name)
            with open(path, "wb") as f:
                f.write(b"".join(u.data for u in self.cache.video(s).units))
            raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                                  "-pix_fmt", "gray", "-"], capture_output=True, check=True).stdout
            size = 320 * 320
            return [raw[i * size:(i + 1) * size] for i in range(len(raw) // size)]

        frames = decode(fisheye, "fisheye.es")
        self.assertEqual(len(frames), 10)
        got = [media.read_counter(lambda x, y, f=f: f[y * 320 + x], 320, 320) for f in frames]
        self.assertEqual(got, list(range(10)))
        plain = decode(media.VideoSpec(**flat), "flat.es")
        above = 320 * 280
        diff = sum(abs(a - b) for a, b in zip(frames[0][:above], plain[0][:above])) / above
        self.assertGreater(diff, 20)

    def test_a_fisheye_stream_of_a_scenario_gets_the_fisheye_clip_and_tags(self):
        from orvsim import live, scenario
        doc = {"servers": [{"name": "s", "cameras": [
            {"channel": 1, "fisheye": True, "fisheye_lens": 0x0203, "fisheye_mount": 2,
             "streams": [{"index": 0, "width": 320, "height": 320, "fisheye": True}, {"index": 1}]},
            {"channel": 2, "streams": [{"index": 0, "fisheye": True}]}]}]}
        cams = scenario.parse(doc).servers[0].cameras
        cases = [  # camera, stream, fisheye clip, tag list
            (0, 0, True, media.fisheye_extension(0x0203, 2)),
            (0, 1, False, media.fisheye_extension(0x0203, 2)),
            (1, 0, True, b""),  # the clip alone: a camera not marked fisheye sends no tags
        ]
        for cam, stream, clip, ext in cases:
            with self.subTest(camera=cam, stream=stream):
                plan = live.plan_for(cams[cam], cams[cam].streams[stream])
                self.assertEqual(plan.video.fisheye, clip)
                self.assertEqual(plan.video_extension, ext)

    def test_bad_specs_are_refused(self):
        cases = [dict(codec="vp9"), dict(width=641), dict(fps=0), dict(gop=-1),
                 dict(width=10000)]
        cases += [dict(codec="mjpeg", bframes=2), dict(codec="mjpeg", trailer=-1), dict(codec="av1", bframes=1)]
        for kw in cases:
            with self.subTest(kw=kw), self.assertRaises(ValueError):
                media.VideoSpec(**kw)
        for kw in [dict(codec="mp3"), dict(codec="g711u", sample_rate=16000),
                   dict(sample_rate=12345), dict(channels=3)]:
            with self.subTest(kw=kw), self.assertRaises(ValueError):
                media.AudioSpec(**kw)

    def test_jpeg_pictures_each_a_key_frame_with_the_bytes_after_its_end(self):
        spec = media.VideoSpec(codec="mjpeg", width=160, height=120, fps=10, gop=10, seconds=1, trailer=5)
        clip = self.cache.video(spec)
        self.assertEqual(len(clip.units), 10)
        for i, unit in enumerate(clip.units):
            self.assertTrue(unit.key, i)
            self.assertEqual(unit.order, i)
            self.assertTrue(unit.data.startswith(b"\xff\xd8\xff"), i)
            self.assertTrue(unit.data.endswith(b"\xff\xd9" + b"\x5a" * 5), i)
        # Without the trailer each picture decodes by itself.
        path = os.path.join(self.tmp.name, "one.jpg")
        with open(path, "wb") as f:
            f.write(clip.units[3].data[:-5])
        self.assertEqual(ffprobe(path)["codec_name"], "mjpeg")
        self.assertEqual(media.VIDEO_FOURCC["mjpeg"], b"QIVG")  # plain pictures: the plain JPEG code

    @unittest.skipUnless(shutil.which("jpegtran"), "jpegtran (libjpeg-turbo-progs) is not installed")
    def test_jpeg_pictures_with_restart_markers_decode_as_the_plain_ones(self):
        plain = self.cache.video(media.VideoSpec(codec="mjpeg", width=160, height=128, fps=10, gop=10, seconds=1))
        spec = media.VideoSpec(codec="mjpeg", width=160, height=128, fps=10, gop=10, seconds=1, restart=1, trailer=3)
        self.assertNotEqual(spec.key(), plain.spec.key())
        clip = self.cache.video(spec)
        self.assertEqual(len(clip.units), 10)
        for i, unit in enumerate(clip.units):
            data = unit.data[:-3]
            self.assertTrue(data.endswith(b"\xff\xd9"), i)
            dri = data.find(b"\xff\xdd\x00\x04")
            self.assertGreater(dri, 0, i)
            scan = data[data.find(b"\xff\xda"):]
            # One marker after each of the 8 MCU rows but the last, RST0 to RST6.
            self.assertEqual([m for m in range(0xD0, 0xD8) if bytes([0xFF, m]) in scan], list(range(0xD0, 0xD7)), i)
        # Lossless: the same pictures as without the markers.
        for name, unit in (("rst.jpg", clip.units[2].data[:-3]), ("plain.jpg", plain.units[2].data)):
            with open(os.path.join(self.tmp.name, name), "wb") as f:
                f.write(unit)
        digests = [subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(self.tmp.name, n), "-f", "md5", "-"],
                                  capture_output=True, text=True).stdout for n in ("rst.jpg", "plain.jpg")]
        self.assertTrue(digests[0].startswith("MD5="), digests)
        self.assertEqual(digests[0], digests[1])
        for kw in (dict(restart=-1), dict(restart=1, codec="h264")):
            with self.subTest(kw=kw), self.assertRaises(ValueError):
                media.VideoSpec(**kw)

    def test_av1_temporal_units_key_frames_carry_the_sequence_header(self):
        spec = media.VideoSpec(codec="av1", width=160, height=120, fps=10, gop=10, seconds=2)
        clip = self.cache.video(spec)
        self.assertEqual(len(clip.units), 20)
        self.assertEqual([i for i, u in enumerate(clip.units) if u.key], [0, 10])
        for i, unit in enumerate(clip.units):
            kinds = []
            at = 0
            while at < len(unit.data):
                kinds.append((unit.data[at] >> 3) & 0xF)
                size, at = media._leb128(unit.data, at + 1)
                at += size
            self.assertNotIn(2, kinds, i)  # no temporal delimiter
            self.assertEqual(kinds[0] == 1, unit.key, (i, kinds))
        # Decoding from the second key frame on works by itself.
        path = os.path.join(self.tmp.name, "tail.obu")
        with open(path, "wb") as f:
            f.write(b"".join(b"\x12\x00" + u.data for u in clip.units[10:]))
        self.assertEqual(int(ffprobe_frames(path)), 10)
        self.assertEqual(media.VIDEO_FOURCC["av1"], b"qAV1")

    def test_cache_reuses_the_file(self):
        spec = media.VideoSpec(codec="h264", width=160, height=120, fps=10, gop=10, seconds=1)
        folder = os.path.join(self.tmp.name, "cache")
        media.MediaCache(folder).video(spec)
        path = os.path.join(folder, spec.key() + ".h264")
        stamp = os.stat(path).st_mtime_ns
        again = media.MediaCache(folder).video(spec)
        self.assertEqual(os.stat(path).st_mtime_ns, stamp)
        self.assertEqual(len(again.units), 10)
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])


class AudioClips(unittest.TestCase):
    def test_units(self):
        cache = media.MediaCache(cache_dir_for_tests())
        for codec, rate in (("aac", 16000), ("g711u", 8000), ("g711a", 8000)):
            with self.subTest(codec=codec):
                clip = cache.audio(media.AudioSpec(codec=codec, sample_rate=rate, seconds=2))
                if codec == "aac":
                    total = 0
                    for frame in clip.frames:
                        self.assertEqual(frame[0], 0xFF)
                        length = ((frame[3] & 3) << 11) | (frame[4] << 3) | (frame[5] >> 5)
                        self.assertEqual(length, len(frame))
                        total += 1
                    # 2 s at 16 kHz is 31.25 frames of 1024 samples, plus priming
                    self.assertGreaterEqual(total, 31)
                    self.assertEqual(clip.samples_per_frame, 1024)
                else:
                    self.assertEqual(len(clip.frames), 50)        # 40 ms chunks
                    self.assertTrue(all(len(f) == 320 for f in clip.frames))


class Looping(unittest.TestCase):
    def test_times_rise_across_loops_and_audio_is_interleaved(self):
        cache = media.MediaCache(cache_dir_for_tests())
        video = cache.video(media.VideoSpec(codec="h264", width=160, height=120, fps=10,
                                            gop=5, seconds=1))
        audio = cache.audio(media.AudioSpec(codec="g711u", sample_rate=8000, seconds=1))
        ext = media.fisheye_extension(7, 3, 360)
        src = iter(media.FrameSource(video, audio, base_ms=1_000_000, video_extension=ext))
        frames = [next(src) for _ in range(200)]          # 5+ loops of the 10-frame clip
        last = {"video": -1, "audio": -1}
        prev_offset = -1.0
        for f in frames:
            h = media.unpack_frame_header(f.header)
            self.assertGreater(h["time_ms"], last[f.kind])
            last[f.kind] = h["time_ms"]
            self.assertGreaterEqual(f.offset_ms, prev_offset)
            prev_offset = f.offset_ms
            self.assertEqual(h["payload_size"], len(f.payload))
            if f.kind == "video":
                self.assertEqual((h["fourcc"], h["width"], h["height"]), (b"w264", 160, 120))
                self.assertEqual(h["ext_size"], len(ext))
                self.assertEqual(f.payload[:len(ext)], ext)
                self.assertTrue(f.payload[len(ext):].startswith(b"\0\0\0\1"))
            else:
                self.assertEqual(h["fourcc"], b"G711")
                self.assertEqual(h["ext_size"], 8)
                self.assertEqual(f.payload[:8], b"\x40\x1f\0\0\x08\0\x01\0")   # 8000 Hz, 8 bit, mono
        video_frames = [f for f in frames if f.kind == "video"]
        self.assertEqual([i for i, f in enumerate(video_frames[:20]) if f.key], [0, 5, 10, 15])
        first = media.unpack_frame_header(video_frames[0].header)["time_ms"]
        tenth = media.unpack_frame_header(video_frames[10].header)["time_ms"]
        self.assertEqual((first, tenth), (1_000_000, 1_001_000))

    def test_fisheye_extension_layout(self):
        ext = media.fisheye_extension(7, 3, 360)
        # count 2; tag 2 len 8 (lens, mount); tag 3 len 4 (panorama), big-endian
        self.assertEqual(ext.hex(), "0002" "00000002" "0008" "00000007" "00000003"
                                    "00000003" "0004" "00000168")


if __name__ == "__main__":
    unittest.main()
