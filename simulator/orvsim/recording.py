"""Recordings of the simulated cameras and their GOP streams.

A channel's recording is a list of spans ``[start_ms, end_ms]`` over the
cached clips of its stream (``media.py``): the clip loops from each span's
start, one group of pictures (GOP) per key frame.  Spans come from the
camera's ``recordings`` entry in the scenario (a list of ``[start, end]`` in
ms since 1970, ``end`` 0 meaning "still recording"); without one a camera
records continuously from 30 days ago until now.

A camera's ``gaps`` (a list of ``[at, length]`` in ms) are holes inside a
span that do not end it: the frames recorded from ``at`` on come ``length``
ms later (a recorder that lost its camera for a while and went on in the
same file). ``at`` is a time of the recording without the gaps before it;
put it on a group boundary so that the frame after the hole is a key frame.

``gops(...)`` yields the GOPs of a span from a position in either direction;
``pack_v2`` / ``pack_v1`` lay one out as a second- or first-generation GOP
frame (16-byte or 76-byte header, then its payload).

A camera's video tag list (a fisheye camera's lens and mount, a panorama
word; ``media.fisheye_extension``) is the group's codec data: it leads the
GOP payload (v1: before the indexes, its size in header word 64; v2: after
the track records, its size in the video record's last word), and the
frames themselves hold only their coded data. The maker's frames made from
a group (``pack_frames``, ``maker_video_frame``) carry it again at the start
of each video payload, counted by the frame header's extension size.
"""

from __future__ import annotations

import dataclasses
import struct
import time
from typing import Iterator, Optional

GOP_V2 = struct.Struct("<4I")
GOP_V2_VIDEO = struct.Struct("<I4sII24sI")
GOP_V2_AUDIO = struct.Struct("<I4sIII")
GOP_V1 = struct.Struct("<6I24s7I")
ENTRY = struct.Struct("<qI")
assert GOP_V2.size == 16 and GOP_V2_VIDEO.size == 44 and GOP_V2_AUDIO.size == 20 and GOP_V1.size == 76

GHS_DEFAULT, GHS_OPEN_LATER, GHS_EOS = 0, 1, 2
DEFAULT_DAYS = 30


def now_ms() -> int:
    return int(time.time() * 1000)


def spans(camera, stream=None) -> list[list[int]]:
    """The camera's recorded spans, oldest first; an open end is "now".

    A stream of the camera may name its own ``recordings``; an empty list
    there is a stream that recorded nothing (a camera whose second and third
    streams were never recorded)."""
    own = (stream.raw or {}).get("recordings") if stream is not None else None
    if own is not None:
        return sorted([[int(s), int(e)] for s, e in own])
    raw = (camera.raw or {}).get("recordings")
    if not raw and (camera.raw or {}).get("scene"):
        from . import scene  # a scene's schedule names its spans
        return scene.spans(camera)
    if not raw:
        # From a midnight (UTC) 30 days back, so the GOP grid stays put.
        day = 86400 * 1000
        return [[(now_ms() - DEFAULT_DAYS * day) // day * day, 0]]
    out = sorted([[int(s), int(e)] for s, e in raw])
    return out


def _end(span) -> int:
    return span[1] or now_ms()


@dataclasses.dataclass
class Gop:
    start: int                  # time of the key frame (ms)
    video: list                 # (time, bytes)
    audio: list                 # (time, bytes)
    width: int
    height: int
    video_fourcc: bytes
    audio_fourcc: Optional[bytes]
    sample_rate: int = 0
    bits: int = 0
    channels: int = 0
    extension: bytes = b""


class Recording:
    """The GOPs of one channel stream over its spans."""

    def __init__(self, camera, video_clip, audio_clip, video_fourcc: bytes, audio_fourcc: Optional[bytes],
                 extension: bytes = b"", audio_after=None, stream=None):
        self.spans = spans(camera, stream)
        self.video = video_clip
        self.audio = audio_clip
        self.video_fourcc = video_fourcc
        self.audio_fourcc = audio_fourcc
        self.extension = extension
        # A recording whose GOPs name a zero sample rate, channel count or
        # sample size ("rate", "channels", "bits") in their audio record,
        # as a damaged or careless recorder writes them.
        self.audio_zero = str(((camera.raw or {}) if camera is not None else {}).get("audio_zero", ""))
        # A camera whose sound changes format: from the group at or after
        # ``audio_change["at"]`` on, the GOPs carry ``audio_after`` (the same
        # codec at ``audio_change["rate"]``).
        change = ((camera.raw or {}) if camera is not None else {}).get("audio_change") or {}
        self.audio_change_at = int(change.get("at", 0)) if audio_after is not None else 0
        self.audio_after = audio_after
        self.gaps = sorted([int(a), int(n)] for a, n in
                           (((camera.raw or {}) if camera is not None else {}).get("gaps") or []))
        spec = video_clip.spec
        self.frame_ms = 1000.0 / spec.fps
        self.gop_frames = spec.gop
        self.gop_ms = spec.gop * 1000.0 / spec.fps

    def shifted(self, t: int) -> int:
        """The stream time of a recorded time: the lengths of the gaps at or before it added."""
        return t + sum(n for a, n in self.gaps if t >= a)

    def unshifted(self, t: int) -> int:
        """The recorded time of a stream time; a time inside a gap gives the gap's first frame."""
        total = 0
        for a, n in self.gaps:
            if t < a + total:
                break
            if t < a + total + n:
                return a
            total += n
        return t - total

    def span_at(self, t: int) -> Optional[int]:
        for i, s in enumerate(self.spans):
            if s[0] <= t < _end(s):
                return i
        return None

    def next_span(self, t: int, forward: bool) -> Optional[int]:
        """The span holding t, else the first one after (before) it."""
        i = self.span_at(t)
        if i is not None:
            return i
        if forward:
            return next((k for k, s in enumerate(self.spans) if s[0] > t), None)
        return next((k for k in range(len(self.spans) - 1, -1, -1) if _end(self.spans[k]) <= t), None)

    def units_for(self, span: list, k: int):
        """The clip units of group k of a span and the index of its key frame."""
        units = self.video.units
        return units, (k * self.gop_frames) % len(units)

    def gop(self, span: list, k: int) -> Gop:
        recorded = span[0] + int(k * self.gop_ms)
        start = self.shifted(recorded)
        units, first = self.units_for(span, k)
        video = []
        base = units[first].order
        for i in range(self.gop_frames):
            unit = units[(first + i) % len(units)]
            # Frames go out in decode order stamped with presentation times;
            # with B-frames the two orders differ inside the group.
            shown = unit.order - base if unit.order >= 0 and base >= 0 else i
            t = self.shifted(recorded + int(shown * self.frame_ms))
            if t >= _end(span):
                continue
            video.append((t, unit.data))
        audio = []
        g = Gop(start, video, audio, self.video.spec.width, self.video.spec.height, self.video_fourcc,
                self.audio_fourcc, extension=self.extension)
        if self.audio is not None:
            a = self.audio
            if self.audio_after is not None and recorded >= self.audio_change_at:
                a = self.audio_after
            spf_ms = a.samples_per_frame * 1000.0 / a.spec.sample_rate
            n = int((recorded - span[0]) / spf_ms)
            end = recorded + int(self.gop_ms)
            while True:
                t = span[0] + int(n * spf_ms)
                if t >= end or self.shifted(t) >= _end(span):
                    break
                if t >= recorded:
                    audio.append((self.shifted(t), a.frames[n % len(a.frames)]))
                n += 1
            g.sample_rate, g.bits, g.channels = a.spec.sample_rate, a.spec.bits, a.spec.channels
            if self.audio_zero in ("rate", "bits", "channels"):
                setattr(g, "sample_rate" if self.audio_zero == "rate" else self.audio_zero, 0)
        return g

    def gops(self, position: int, forward: bool, end_ms: int = 0) -> Iterator[tuple[str, Optional[Gop]]]:
        """("gop", Gop) items from the GOP holding position, then ("eos", None)
        at a span's end (start when backward) or the session's end, or
        ("later", None) on reaching the present of a span still recording."""
        i = self.next_span(position, forward)
        if i is None:
            # Nothing recorded at all, or past the last closed span: the end.
            yield ("eos", None) if forward is False or not self.spans or self.spans[-1][1] else ("later", None)
            return
        span = self.spans[i]
        position = self.unshifted(min(max(position, span[0]), _end(span) - 1))
        k = int((position - span[0]) // self.gop_ms)
        while True:
            start = self.shifted(span[0] + int(k * self.gop_ms))
            if k < 0:
                yield ("eos", None)
                return
            if end_ms and forward and start >= end_ms:
                yield ("eos", None)
                return
            if start >= _end(span):
                yield ("later", None) if span[1] == 0 else ("eos", None)
                return
            yield ("gop", self.gop(span, k))
            k += 1 if forward else -1


def pack_v2(g: Gop) -> bytes:
    vrec = GOP_V2_VIDEO.pack(len(g.video), g.video_fourcc, g.width, g.height, bytes(24), len(g.extension))
    arec = b""
    aidx = b""
    adata = b""
    audio = g.audio_fourcc is not None and g.audio
    if audio:
        arec = GOP_V2_AUDIO.pack(len(g.audio), g.audio_fourcc, g.sample_rate, g.bits, g.channels)
        aidx = b"".join(ENTRY.pack(t, len(d)) for t, d in g.audio)
        adata = b"".join(d for _, d in g.audio)
    vidx = b"".join(ENTRY.pack(t, len(d)) for t, d in g.video)
    vdata = b"".join(d for _, d in g.video)
    payload = vrec + arec + g.extension + vidx + aidx + vdata + adata
    return GOP_V2.pack(1, 1 if audio else 0, GHS_DEFAULT, len(payload)) + payload


def pack_v2_status(status: int, size: int = 0) -> bytes:
    return GOP_V2.pack(0, 0, status, size)


def pack_v1(g: Gop, status: int = GHS_DEFAULT) -> bytes:
    audio = g.audio_fourcc is not None and g.audio
    vidx = b"".join(ENTRY.pack(t, len(d)) for t, d in g.video)
    aidx = b"".join(ENTRY.pack(t, len(d)) for t, d in g.audio) if audio else b""
    data = b"".join(d for _, d in g.video) + (b"".join(d for _, d in g.audio) if audio else b"")
    payload = g.extension + vidx + aidx + data
    header = GOP_V1.pack(0 if audio else 1, len(g.video), len(g.audio) if audio else 0,
                         struct.unpack("<I", g.video_fourcc)[0], g.width, g.height, bytes(24),
                         struct.unpack("<I", g.audio_fourcc)[0] if audio else 0, g.sample_rate, g.bits, g.channels,
                         len(g.extension), len(payload), status)
    return header + payload


def pack_v1_status(status: int) -> bytes:
    return GOP_V1.pack(0, 0, 0, 0, 0, 0, bytes(24), 0, 0, 0, 0, 0, 0, status)


def maker_video_frame(g: Gop, t: int, data: bytes, key: bool) -> bytes:
    """One video frame of the group as the maker's frame: the group's codec
    data (its tag list) at the start of the payload as its extension."""
    from . import media
    return media.pack_frame_header(g.video_fourcc, key, g.width, g.height, t, len(g.extension) + len(data),
                                   len(g.extension)) + g.extension + data


def pack_frames(g: Gop, first_generation: bool = False) -> bytes:
    """The GOP as the maker's frames (56-byte header + payload), video in
    decode order with the audio interleaved by time; audio payloads carry
    their 8-byte description.
    A first-generation server sends the key frame first and its audio frames
    with time 0 (they belong to the video frame before them) and no
    key-frame flag."""
    from . import media
    # Video stays in decode order (a B-frame after the frame it refers to);
    # each audio frame goes before the first video frame of a later time.
    audio = sorted(g.audio, key=lambda x: x[0])
    items = []
    a = 0
    for t, d in g.video:
        while a < len(audio) and audio[a][0] < t:
            items.append((audio[a][0], 1, audio[a][1]))
            a += 1
        items.append((t, 0, d))
    items += [(t, 1, d) for t, d in audio[a:]]
    if first_generation and g.video:
        items.sort(key=lambda x: 0 if x[2] is g.video[0][1] else 1)
    out = []
    first = True
    for t, kind, d in items:
        if kind == 0:
            out.append(maker_video_frame(g, t, d, first))
            first = False
        else:
            desc = struct.pack("<IHH", g.sample_rate, g.bits, g.channels)
            out.append(media.pack_frame_header(g.audio_fourcc, not first_generation, 0, 0,
                                               0 if first_generation else t, len(desc) + len(d), 8) + desc + d)
    return b"".join(out)

