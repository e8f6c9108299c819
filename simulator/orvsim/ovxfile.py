"""Recording files (".ovx") as a recording server's export writes them.

An ovx file is a RIFF AVI file whose video chunks each carry the 56-byte frame
header of the live stream (see ``media``) in front of the coded picture; a
header alone (payload size 0) is a filler entry without a picture.  The video
is H.264 ("w264"), HEVC ("w265") or MJPEG ("QIVG"); with B-frames the chunks
are in decoding order and each frame header carries the picture's
presentation time, as a recording does.  Audio chunks carry raw codec frames
without a header; the stream's WAVE format tag names the codec: 0xFAAC and
0x0AAC (AAC, one ADTS frame per chunk), 1 (16-bit PCM), 7 (G.711 mu-law) or
6 (G.711 A-law).  The index (``idx1``) has one entry per chunk, key frames
flagged.

Command line, used by the engine's tests to make fixtures::

    python3 -m orvsim.ovxfile OUT [--video h264|h265|mjpeg|none] [--bframes N]
        [--audio faac|0aac|pcm|g711u|g711a|none] [--seconds N]
        [--gop N] [--fps N] [--filler-every N] [--stale-index video:N|audio:N]
        [--zero-audio rate|channels|bits] [--size WxH] [--cache DIR]
        [--fourcc CODE] [--headers-only] [--aac-per-chunk N] [--zero-times]

``--fourcc`` writes another video code over the codec's own, ``--headers-only``
keeps only the frame headers (a recording whose pictures were all lost), and
``--aac-per-chunk`` packs that many ADTS frames into each audio chunk;
``--zero-times`` writes 0 as every frame header's time.
"""

from __future__ import annotations

import argparse
import math
import struct
import sys
from pathlib import Path
from typing import Optional

from .media import (AAC_SAMPLES_PER_FRAME, G711_CHUNK_MS, AudioSpec, MediaCache, VideoSpec,
                    pack_frame_header)

WAVE_TAGS = {"faac": 0xFAAC, "0aac": 0x0AAC, "pcm": 0x0001, "g711u": 0x0007, "g711a": 0x0006}
VIDEO_FOURCC = b"w264"
VIDEO_FOURCCS = {"h264": b"w264", "h265": b"w265", "mjpeg": b"QIVG"}
AVIIF_KEYFRAME = 0x10
PCM_CHUNK_MS = 40


def _chunk(tag: bytes, data: bytes) -> bytes:
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def _list(kind: bytes, body: bytes) -> bytes:
    return b"LIST" + struct.pack("<I", len(body) + 4) + kind + body


def pcm_chunks(sample_rate: int, seconds: int) -> list[bytes]:
    """A 440 Hz tone as 16-bit mono PCM, in chunks of 40 ms."""
    per_chunk = sample_rate * PCM_CHUNK_MS // 1000
    chunks = []
    for c in range(seconds * 1000 // PCM_CHUNK_MS):
        samples = (int(8000 * math.sin(2 * math.pi * 440 * (c * per_chunk + i) / sample_rate))
                   for i in range(per_chunk))
        chunks.append(struct.pack(f"<{per_chunk}h", *samples))
    return chunks


def build_ovx(video_units, width: int, height: int, fps: int, *,
              audio_kind: Optional[str] = None, audio_frames: Optional[list[bytes]] = None,
              sample_rate: int = 16000, channels: int = 1, start_ms: int = 1_700_000_000_000,
              filler_every: int = 0, stale_index: Optional[tuple] = None, zero_audio: str = "",
              video_fourcc: bytes = VIDEO_FOURCC, aac_per_chunk: int = 1, zero_times: bool = False) -> bytes:
    """The bytes of an ovx file.

    ``video_units`` are (coded picture, key) pairs, or (coded picture, key,
    presentation index) triples, in decoding order; with
    ``filler_every`` N a header-only entry follows every N-th picture; with
    ``stale_index`` ("video" or "audio", N) the index is damaged (see the code);
    ``zero_audio`` ("rate", "channels" or "bits") writes that field of the audio
    format as 0.
    """
    frame_ms = 1000.0 / fps
    movi = bytearray()
    index = bytearray()
    video_chunks = 0

    # Without video the audio is stream 0.
    audio_tag = b"01wb" if video_units else b"00wb"
    entries = {b"00dc": [], audio_tag: []}

    def add(tag: bytes, data: bytes, key: bool):
        offset = 4 + len(movi)  # from the "movi" fourcc, as AVI writers do
        movi.extend(_chunk(tag, data))
        entry = tag + struct.pack("<III", AVIIF_KEYFRAME if key else 0, offset, len(data))
        entries[tag].append(entry)
        index.extend(entry)

    audio_frames = audio_frames or []
    audio_ms = (aac_per_chunk * AAC_SAMPLES_PER_FRAME * 1000.0 / sample_rate) if audio_kind in ("faac", "0aac") \
        else float(G711_CHUNK_MS if audio_kind in ("g711u", "g711a") else PCM_CHUNK_MS)
    a = 0
    for n, unit in enumerate(video_units):
        picture, key = unit[0], unit[1]
        shown = unit[2] if len(unit) > 2 and unit[2] >= 0 else n
        t = 0 if zero_times else start_ms + round(shown * frame_ms)
        header = pack_frame_header(video_fourcc, key, width, height, t, len(picture))
        add(b"00dc", header + picture, key)
        video_chunks += 1
        if filler_every and (n + 1) % filler_every == 0:
            add(b"00dc", pack_frame_header(video_fourcc, False, width, height, t, 0), False)
            video_chunks += 1
        # Audio interleaved by time.
        while audio_kind and a < len(audio_frames) and a * audio_ms <= (n + 1) * frame_ms:
            add(audio_tag, audio_frames[a], True)
            a += 1
    while audio_kind and a < len(audio_frames):
        add(audio_tag, audio_frames[a], True)
        a += 1

    if stale_index:
        # A damaged index, as a fuzzed file holds it: each stream's first
        # N chunks, the damaged stream's then its last chunk and chunk N-1
        # again. Reading past chunk N-1 meets chunks the index lacks, and
        # libavformat adds them to the index as it reads.
        damaged, n = stale_index
        index = bytearray()
        for tag, listed in entries.items():
            if listed:
                index.extend(b"".join(listed[:n]))
                if tag == (b"00dc" if damaged == "video" else b"01wb") and len(listed) > n:
                    index.extend(listed[-1] + listed[n - 1])
    streams = (1 if video_units else 0) + (1 if audio_kind else 0)
    largest = max([len(u[0]) + 56 for u in video_units] + [len(f) for f in audio_frames])
    avih = struct.pack("<IIIIIIIIII16x", int(1_000_000 / fps), 0, 0, 0x10, len(video_units), 0, streams,
                       largest, width if video_units else 0, height if video_units else 0)
    hdrl = _chunk(b"avih", avih)
    if video_units:
        vstrh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", video_fourcc, 0, 0, 0, 0, 1, fps, 0, video_chunks,
                            largest, 0xFFFFFFFF, 0, 0, 0, width, height)
        vstrf = struct.pack("<IiiHH4sIiiII", 40, width, height, 1, 24, video_fourcc, width * height * 3, 0, 0, 0,
                            0)
        hdrl += _list(b"strl", _chunk(b"strh", vstrh) + _chunk(b"strf", vstrf))
    if audio_kind:
        tag = WAVE_TAGS[audio_kind]
        if audio_kind == "pcm":
            scale, rate, sample_size, block, bits = 2 * channels, 2 * channels * sample_rate, 2 * channels, \
                2 * channels, 16
        elif audio_kind in ("g711u", "g711a"):
            scale, rate, sample_size, block, bits = channels, channels * sample_rate, channels, channels, 8
        else:
            scale, rate, sample_size, block, bits = aac_per_chunk * AAC_SAMPLES_PER_FRAME, sample_rate, 0, 1, 16
        length = len(audio_frames) if sample_size == 0 else sum(len(f) for f in audio_frames) // sample_size
        astrh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"auds", b"\0\0\0\0", 0, 0, 0, 0, scale, rate, 0, length,
                            max(len(f) for f in audio_frames), 0xFFFFFFFF, sample_size, 0, 0, 0, 0)
        fields = {"channels": channels, "rate": sample_rate, "bits": bits}
        if zero_audio:
            fields[zero_audio] = 0
        astrf = struct.pack("<HHIIHHH", tag, fields["channels"], fields["rate"],
                            rate if audio_kind in ("pcm", "g711u", "g711a") else 4000, block, fields["bits"], 0)
        hdrl += _list(b"strl", _chunk(b"strh", astrh) + _chunk(b"strf", astrf))
    body = _list(b"hdrl", hdrl) + _list(b"movi", bytes(movi)) + _chunk(b"idx1", bytes(index))
    return b"RIFF" + struct.pack("<I", len(body) + 4) + b"AVI " + body


def make_ovx(out: str | Path, *, audio: str = "faac", seconds: int = 2, gop: int = 10, fps: int = 25,
             width: int = 320, height: int = 240, filler_every: int = 0, stale_index: Optional[tuple] = None,
             zero_audio: str = "", cache: Optional[str] = None, video: str = "h264", bframes: int = 0,
             fourcc: Optional[bytes] = None, headers_only: bool = False, aac_per_chunk: int = 1,
             zero_times: bool = False) -> Path:
    media = MediaCache(cache)
    if video == "none":
        units = []
    elif video == "mjpeg":
        # Every JPEG picture is a key frame.
        units = [(p, True) for p in media.jpegs(width, height, seconds * fps)]
    else:
        clip = media.video(VideoSpec(codec=video, width=width, height=height, fps=fps, gop=gop, seconds=seconds,
                                     bframes=bframes))
        units = [(u.data, u.key, u.order) for u in clip.units]
    if headers_only:
        units = [(b"",) + tuple(u[1:]) for u in units]
    frames = None
    rate = 16000
    if audio in ("faac", "0aac"):
        frames = media.audio(AudioSpec(codec="aac", sample_rate=rate, channels=1, seconds=seconds)).frames
        if aac_per_chunk > 1:
            frames = [b"".join(frames[i:i + aac_per_chunk]) for i in range(0, len(frames), aac_per_chunk)]
    elif audio == "pcm":
        frames = pcm_chunks(rate, seconds)
    elif audio in ("g711u", "g711a"):
        rate = 8000
        frames = media.audio(AudioSpec(codec=audio, sample_rate=rate, channels=1, seconds=seconds)).frames
    data = build_ovx(units, width, height, fps, audio_kind=None if audio == "none" else audio,
                     audio_frames=frames, sample_rate=rate, filler_every=filler_every, stale_index=stale_index,
                     zero_audio=zero_audio, video_fourcc=fourcc or VIDEO_FOURCCS.get(video, VIDEO_FOURCC),
                     aac_per_chunk=aac_per_chunk if audio in ("faac", "0aac") else 1, zero_times=zero_times)
    out = Path(out)
    tmp = out.with_name(out.name + ".part")
    tmp.write_bytes(data)
    tmp.replace(out)
    return out


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Write a recording file (.ovx) from the simulator's clips.")
    parser.add_argument("out")
    parser.add_argument("--audio", default="faac", choices=["faac", "0aac", "pcm", "g711u", "g711a", "none"])
    parser.add_argument("--video", default="h264", choices=sorted(VIDEO_FOURCCS) + ["none"],
                        help="the video codec, or none for a recording of sound alone")
    parser.add_argument("--bframes", type=int, default=0, help="B-frames between references (H.264, HEVC)")
    parser.add_argument("--fourcc", default="", help="the video code written instead of the codec's own")
    parser.add_argument("--headers-only", action="store_true", help="video chunks with the frame header alone")
    parser.add_argument("--aac-per-chunk", type=int, default=1, help="ADTS frames in each AAC audio chunk")
    parser.add_argument("--zero-times", action="store_true", help="frame headers with the time 0")
    parser.add_argument("--seconds", type=int, default=2)
    parser.add_argument("--gop", type=int, default=10)
    parser.add_argument("--fps", type=int, default=25)
    parser.add_argument("--filler-every", type=int, default=0)
    parser.add_argument("--stale-index", default="", metavar="video:N|audio:N",
                        help="a damaged index: the first N chunks of each stream, then the named stream's "
                             "last chunk and its chunk N-1 again")
    parser.add_argument("--zero-audio", default="", choices=["", "rate", "channels", "bits"],
                        help="write this field of the audio format as 0")
    parser.add_argument("--size", default="320x240")
    parser.add_argument("--cache", default=None)
    args = parser.parse_args(argv)
    width, height = (int(v) for v in args.size.split("x"))
    stale = None
    if args.stale_index:
        kind, _, n = args.stale_index.partition(":")
        if kind not in ("video", "audio") or not n.isdigit() or int(n) < 1:
            parser.error("--stale-index takes video:N or audio:N")
        stale = (kind, int(n))
    make_ovx(args.out, audio=args.audio, seconds=args.seconds, gop=args.gop, fps=args.fps, width=width,
             height=height, filler_every=args.filler_every, stale_index=stale,
             zero_audio=args.zero_audio, cache=args.cache, video=args.video, bframes=args.bframes,
             fourcc=args.fourcc.encode().ljust(4, b"\0")[:4] if args.fourcc else None,
             headers_only=args.headers_only, aac_per_chunk=max(1, args.aac_per_chunk), zero_times=args.zero_times)
    return 0


if __name__ == "__main__":
    sys.exit(main())
