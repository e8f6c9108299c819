"""The announce command's picture: what a recording server answers for one
alarm event.

In GOP mode 1 the answer is one first-generation GOP from the key frame of
the group holding ``start_time`` up to the event's frame (the frame shown at
``start_time``) in decode order; with B-frames the group's last frames are
then not the last ones shown. Otherwise the maker's key frame or, for data
types 0 and 2, a JPEG (``playback.py`` sends those).

Faults (``cmd`` "announce" in the rule), besides those of ``playback.py``:
"index_past_payload" (the header counts ``extra`` more index entries than
the payload holds), "frame_past_payload" (entry ``frame``, default the last,
says ``size`` bytes more than sent), "no_start_code" (frame ``frame``'s
start code zeroed), "jpeg_group" (a JPEG GOP of fourcc "QIVG": index, then
the picture; ``cut`` drops its closing FF D9), "with_audio" (the GOP also
carries an audio index entry and frame), "p_frame" (the maker frame sent is
the group's second, not a key frame).
"""

from __future__ import annotations

import struct

from . import recording

GROUP_FAULTS = ("index_past_payload", "frame_past_payload", "no_start_code", "jpeg_group", "with_audio")


def event_frames(gop, position: int) -> list:
    """The group's frames in decode order up to the one shown at position."""
    shown = [t for t, _ in gop.video if t <= position]
    event = max(shown) if shown else gop.video[0][0]
    out = []
    for t, data in gop.video:
        out.append((t, data))
        if t == event:
            break
    return out


def _fourcc(code: bytes) -> int:
    return struct.unpack("<I", code)[0]


def _header(gop, videos: int, audios: int, size: int, video_fourcc: bytes, audio_fourcc: bytes = b"\0\0\0\0",
            index_offset: int = 0) -> bytes:
    return recording.GOP_V1.pack(0 if audios else 1, videos, audios, _fourcc(video_fourcc), gop.width, gop.height,
                                 bytes(24), _fourcc(audio_fourcc), 8000 if audios else 0, 16 if audios else 0,
                                 1 if audios else 0, index_offset, size, recording.GHS_DEFAULT)


def group(media_cache, gop, position: int, fault: dict | None) -> bytes:
    """The GOP v1 of an announcement, with a group fault applied."""
    kind = fault.get("kind") if fault else None
    if kind == "jpeg_group":
        pictures = media_cache.jpegs(gop.width, gop.height)
        jpeg = pictures[(gop.start // 40) % len(pictures)]  # the JPEG data types' first picture of the group
        if fault.get("cut"):
            jpeg = jpeg[:-2]
        payload = recording.ENTRY.pack(gop.start, len(jpeg)) + jpeg
        return _header(gop, 1, 0, len(payload), b"QIVG") + payload
    frames = [list(f) for f in event_frames(gop, position)]
    if kind == "no_start_code":
        i = int(fault.get("frame", 0))
        frames[i][1] = bytes(4) + frames[i][1][4:]
    sizes = [len(d) for _, d in frames]
    if kind == "frame_past_payload":
        i = int(fault.get("frame", len(frames) - 1))
        sizes[i] += int(fault.get("size", 1000))
    index = b"".join(recording.ENTRY.pack(t, n) for (t, _), n in zip(frames, sizes))
    data = b"".join(d for _, d in frames)
    count = len(frames)
    if kind == "index_past_payload":
        count += int(fault.get("extra", 100000))
    if kind == "with_audio":
        sound = bytes(160)
        payload = gop.extension + index + recording.ENTRY.pack(gop.start, len(sound)) + data + sound
        return _header(gop, count, 1, len(payload), gop.video_fourcc, b"G711", len(gop.extension)) + payload
    payload = gop.extension + index + data
    return _header(gop, count, 0, len(payload), gop.video_fourcc, index_offset=len(gop.extension)) + payload


def maker_frame(gop, fault: dict | None) -> bytes:
    """The maker frame of an announcement: the key frame, or with "p_frame"
    the group's second frame, flagged as what it is."""
    k = 1 if fault and fault.get("kind") == "p_frame" and len(gop.video) > 1 else 0
    t, unit = gop.video[k]
    return recording.maker_video_frame(gop, t, unit, k == 0)
