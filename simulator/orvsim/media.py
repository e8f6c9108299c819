"""Real media for the simulator's live streams.

Clips are made once with the ``ffmpeg`` program, kept in a cache folder and
cut into the units a recording server sends one per frame header:

* H.264 / H.265: Annex B access units.  Every NAL unit is written behind a
  4-byte start code (readers check for 00 00 00 01 at the frame start) and
  every key access unit carries its parameter sets (VPS/SPS/PPS), so a client
  can start decoding at any key frame, including the first one after a loop.
* AAC: one ADTS frame (header included) per unit, 1024 samples each.
* G.711 mu-law / A-law: fixed chunks of 40 ms of 8-bit samples.

``FrameSource`` loops a clip forever and yields complete frames (56-byte frame
header + payload) with monotonically increasing millisecond time stamps;
video and audio are interleaved by time.

Frame header, little-endian, 56 bytes::

    0  fourcc[4]   4 key flag u32   8 width u32   12 height u32
    16 time ms i64 24 extra[24]    48 extension size u32   52 payload size u32

Audio payloads start with an 8-byte description (sample rate u32, bits per
sample u16, channels u16) and carry extension size 8.  Video frames of a
fisheye camera start with a big-endian tag list (u16 count, then per entry
u32 tag, u16 length, value): tag 2 (lens type u32, mount type u32) and, when
given, tag 3 (panorama word u32).

Cache folder: ``$ORVSIM_CACHE`` when set, else ``<state folder>/media-cache``
(the caller passes the simulator's state folder), else
``~/.cache/orvsim/media``.
"""

from __future__ import annotations

import asyncio
import bisect
import dataclasses
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import threading
from pathlib import Path
from typing import Iterator, Optional

FRAME_HEADER = struct.Struct("<4sIIIq24sII")
assert FRAME_HEADER.size == 56
AUDIO_DESC = struct.Struct("<IHH")

# Default four-character codes of the frames we serve. Our JPEG pictures
# are plain, so they go under the plain JPEG code: "zJPG" is the code of
# pictures carrying an encrypted region, which readers decrypt and refuse
# without one (a stream may still name it with "fourcc").
VIDEO_FOURCC = {"h264": b"w264", "h265": b"w265", "mjpeg": b"QIVG", "av1": b"qAV1"}
AUDIO_FOURCC = {"aac": b"QAAC", "g711u": b"G711", "g711a": b"A711"}

_FONT_CANDIDATES = (
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
)

G711_CHUNK_MS = 40
AAC_SAMPLES_PER_FRAME = 1024


class MediaError(RuntimeError):
    """Making or reading a clip failed (ffmpeg missing, bad stream ...)."""


def fourcc_bytes(text: str | bytes) -> bytes:
    """Four bytes of a code; shorter codes ("AAC", "PCM") are NUL-padded."""
    raw = text.encode("ascii") if isinstance(text, str) else bytes(text)
    if not 1 <= len(raw) <= 4:
        raise ValueError(f"four-character code must have 1..4 characters: {text!r}")
    return raw.ljust(4, b"\0")


def pack_frame_header(fourcc: bytes, key: bool, width: int, height: int,
                      time_ms: int, payload_size: int, ext_size: int = 0,
                      extra: bytes = b"") -> bytes:
    return FRAME_HEADER.pack(fourcc_bytes(fourcc), 1 if key else 0, width, height,
                             time_ms, extra[:24].ljust(24, b"\0"), ext_size,
                             payload_size)


def unpack_frame_header(data: bytes) -> dict:
    (fourcc, key, width, height, time_ms, extra, ext_size,
     size) = FRAME_HEADER.unpack(data[:56])
    return {"fourcc": fourcc, "key": key, "width": width, "height": height,
            "time_ms": time_ms, "extra": extra, "ext_size": ext_size,
            "payload_size": size}


def panorama_extension(panorama: int) -> bytes:
    """The tag list of a 360-degree camera that is no fisheye: tag 3 alone
    (0x10000 dual fisheye, 0x20000 equirectangular)."""
    return struct.pack(">H", 1) + struct.pack(">IHI", 3, 4, panorama & 0xFFFFFFFF)


def fisheye_extension(lens: int, mount: int, panorama: Optional[int] = None) -> bytes:
    entries = [struct.pack(">IHII", 2, 8, lens & 0xFFFFFFFF, mount & 0xFFFFFFFF)]
    if panorama is not None:
        entries.append(struct.pack(">IHI", 3, 4, panorama & 0xFFFFFFFF))
    return struct.pack(">H", len(entries)) + b"".join(entries)


# --------------------------------------------------------------------------
# Clip descriptions


@dataclasses.dataclass(frozen=True)
class VideoSpec:
    codec: str = "h264"          # "h264", "h265", "mjpeg" (JPEG pictures, every one a key frame) or "av1"
    width: int = 640
    height: int = 360
    fps: int = 25
    gop: int = 25
    seconds: int = 4             # clip length; rounded up to whole GOPs
    bframes: int = 0             # B-frames between references (sent in decode order)
    counter: bool = False        # a machine-readable frame-number strip (COUNTER_BITS)
    fisheye: bool = False        # the pattern (and its clock) seen through a 180-degree fisheye lens
    still: bool = False          # the pattern's first picture held (no clock) under a light sensor noise: a scene
                                 # whose only change is the strip, yet no two pictures alike byte for byte
    trailer: int = 0             # mjpeg: bytes a camera leaves after each picture's end marker (FF D9)
    restart: int = 0             # mjpeg: a restart marker (DRI, RSTn) every this many MCU rows; 0 none

    def __post_init__(self):
        if self.codec not in VIDEO_FOURCC:
            raise ValueError(f"unknown video codec {self.codec!r} (h264, h265, mjpeg, av1)")
        if self.codec in ("mjpeg", "av1") and self.bframes:
            raise ValueError(f"{self.codec} clips are made without B-frames")
        if not isinstance(self.trailer, int) or not 0 <= self.trailer <= 4096:
            raise ValueError(f"video trailer must be 0 to 4096 bytes: {self.trailer!r}")
        if not isinstance(self.restart, int) or not 0 <= self.restart <= 64:
            raise ValueError(f"video restart must be 0 to 64 MCU rows: {self.restart!r}")
        if self.restart and self.codec != "mjpeg":
            raise ValueError("restart markers are for mjpeg clips")
        for name in ("width", "height", "fps", "gop", "seconds"):
            value = getattr(self, name)
            if not isinstance(value, int) or value <= 0:
                raise ValueError(f"video {name} must be a positive integer: {value!r}")
        if self.width % 2 or self.height % 2 or self.width > 7680 or self.height > 4320:
            raise ValueError(f"unsupported picture size {self.width}x{self.height}")
        if self.fps > 120:
            raise ValueError(f"frame rate too high: {self.fps}")
        if not isinstance(self.bframes, int) or not 0 <= self.bframes <= 4:
            raise ValueError(f"video bframes must be 0 to 4: {self.bframes!r}")

    @property
    def frames(self) -> int:
        n = self.fps * self.seconds
        return -(-n // self.gop) * self.gop

    def key(self) -> str:
        base = f"{self.codec}_{self.width}x{self.height}_{self.fps}fps_g{self.gop}_{self.frames}f"
        return (base + (f"_b{self.bframes}" if self.bframes else "") + ("_c" if self.counter else "")
                + ("_fe" if self.fisheye else "") + (f"_r{self.restart}" if self.restart else "")
                + ("_still" if self.still else ""))


@dataclasses.dataclass(frozen=True)
class AudioSpec:
    codec: str = "aac"           # "aac", "g711u" or "g711a"
    sample_rate: int = 16000
    channels: int = 1
    seconds: int = 4

    def __post_init__(self):
        if self.codec not in AUDIO_FOURCC:
            raise ValueError(f"unknown audio codec {self.codec!r} (aac, g711u, g711a)")
        if self.codec != "aac" and (self.sample_rate != 8000 or self.channels != 1):
            raise ValueError("G.711 audio is 8000 Hz mono")
        if self.sample_rate not in (8000, 16000, 22050, 24000, 32000, 44100, 48000):
            raise ValueError(f"unsupported sample rate {self.sample_rate}")
        if self.channels not in (1, 2):
            raise ValueError(f"unsupported channel count {self.channels}")
        if not isinstance(self.seconds, int) or self.seconds <= 0:
            raise ValueError(f"audio seconds must be a positive integer: {self.seconds!r}")

    @property
    def bits(self) -> int:
        return 8 if self.codec.startswith("g711") else 16

    def key(self) -> str:
        return f"{self.codec}_{self.sample_rate}hz_{self.channels}ch_{self.seconds}s"


@dataclasses.dataclass
class AccessUnit:
    data: bytes
    key: bool
    offset: int = 0     # first byte of its first NAL unit in the clip's stream
    order: int = -1     # presentation index in the clip (-1: not known)


@dataclasses.dataclass
class VideoClip:
    spec: VideoSpec
    units: list[AccessUnit]

    @property
    def frame_ms(self) -> float:
        return 1000.0 / self.spec.fps


@dataclasses.dataclass
class AudioClip:
    spec: AudioSpec
    frames: list[bytes]
    samples_per_frame: int


# --------------------------------------------------------------------------
# Bitstream cutting


def split_nal_units(stream: bytes) -> list[bytes]:
    """NAL units of an Annex B byte stream, without their start codes."""
    return [nal for _, nal in _nal_units_at(stream)]


def _nal_units_at(stream: bytes) -> list[tuple[int, bytes]]:
    """(offset, NAL unit) pairs of an Annex B byte stream."""
    starts = []
    i, n = 0, len(stream)
    while True:
        j = stream.find(b"\0\0\1", i)
        if j < 0:
            break
        starts.append(j + 3)
        i = j + 3
    units = []
    for k, s in enumerate(starts):
        end = starts[k + 1] - 3 if k + 1 < len(starts) else n
        # A 4-byte start code leaves one zero before the next 3-byte code;
        # trailing zeros are never part of a NAL unit.
        nal = stream[s:end].rstrip(b"\0")
        if nal:
            units.append((s, nal))
    return units


def set_presentation_order(path, units: list[AccessUnit]) -> None:
    """Gives each unit of a clip with B-frames its presentation index.

    The decoder (ffprobe) lists the pictures in presentation order with the
    stream position of the packet each came from; a recording stamps its
    frames with presentation times, so the simulator needs the order.
    """
    proc = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "frame=pkt_pos", "-of", "csv=p=0",
                           str(path)], capture_output=True, check=False)
    if proc.returncode != 0:
        raise MediaError(f"ffprobe failed on {path}: {proc.stderr.decode(errors='replace').strip()[-300:]}")
    starts = [u.offset for u in units]
    rank = 0
    for line in proc.stdout.decode().split():
        field = line.strip().strip(",")
        if not field.isdigit():
            continue
        # A packet starts at its first start code (3 or 4 bytes before the NAL).
        i = bisect.bisect_right(starts, int(field) + 4) - 1
        if 0 <= i < len(units) and units[i].order < 0:
            units[i].order = rank
            rank += 1
    if any(u.order < 0 for u in units):
        raise MediaError(f"{path}: not every picture has a presentation position")


def _h264_info(nal: bytes):
    t = nal[0] & 0x1F
    vcl = 1 <= t <= 5
    first_slice = vcl and len(nal) > 1 and bool(nal[1] & 0x80)
    return t, vcl, first_slice, t == 5, t in (7, 8), t in (6, 7, 8, 9, 14, 15)


def _h265_info(nal: bytes):
    t = (nal[0] >> 1) & 0x3F
    vcl = t <= 31
    first_slice = vcl and len(nal) > 2 and bool(nal[2] & 0x80)
    # prefix SEI (39), AUD (35) and parameter sets open a new access unit
    # when they follow picture data; suffix SEI (40) belongs to the picture.
    return t, vcl, first_slice, 16 <= t <= 23, t in (32, 33, 34), t in (32, 33, 34, 35, 39)


def cut_jpeg_pictures(stream: bytes, trailer: int = 0) -> list[AccessUnit]:
    """The pictures of a concatenated JPEG stream (each from its start marker
    FF D8 to its end marker FF D9), every one a key frame; ``trailer`` bytes
    of padding follow each end marker, as some cameras send them."""
    units = []
    at = stream.find(b"\xff\xd8\xff")
    while at >= 0:
        nxt = stream.find(b"\xff\xd8\xff", at + 3)
        end = nxt if nxt >= 0 else len(stream)
        picture = stream[at:end]
        if not picture.endswith(b"\xff\xd9"):
            raise MediaError("a JPEG picture without its end marker")
        units.append(AccessUnit(picture + bytes([0x5A]) * trailer, True, at, len(units)))
        at = nxt
    return units


def with_restart_markers(source: Path, rows: int, out: str) -> None:
    """Each picture of a concatenated JPEG stream rewritten losslessly by
    jpegtran (libjpeg-turbo-progs) with a restart interval of ``rows`` MCU
    rows: a DRI segment and RST0..RST7 markers in the scan, as cameras that
    want to survive lost bytes send them (ffmpeg's encoder writes none)."""
    if shutil.which("jpegtran") is None:
        raise MediaError("the jpegtran program (libjpeg-turbo-progs) is not installed")
    with open(out, "wb") as f:
        for unit in cut_jpeg_pictures(source.read_bytes()):
            proc = subprocess.run(["jpegtran", "-restart", str(rows), "-copy", "none"], input=unit.data,
                                  capture_output=True, timeout=60)
            if proc.returncode != 0 or b"\xff\xdd" not in proc.stdout:
                raise MediaError(f"jpegtran failed: {proc.stderr.decode(errors='replace').strip()[-300:]}")
            f.write(proc.stdout)


def _leb128(data: bytes, at: int) -> tuple[int, int]:
    value = shift = 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def cut_av1_temporal_units(stream: bytes) -> list[AccessUnit]:
    """The temporal units of a low-overhead AV1 stream (OBUs with sizes), each
    without its temporal delimiter; a key frame's unit starts with the
    stream's sequence header (put in front when the encoder did not repeat it)."""
    obus = []
    at = 0
    while at < len(stream):
        header = stream[at]
        kind = (header >> 3) & 0xF
        start = at
        at += 1 + ((header >> 2) & 1)
        size, at = _leb128(stream, at)
        obus.append((kind, stream[start:at + size], stream[at:at + size]))
        at += size
    units: list[AccessUnit] = []
    sequence = b""
    current: list = []

    def flush():
        if not current:
            return
        key = False
        for kind, _, payload in current:
            if kind in (3, 6) and payload:
                # show_existing_frame 0 and frame_type 0 (KEY_FRAME).
                key = not payload[0] & 0x80 and (payload[0] >> 5) & 3 == 0
                break
        data = b"".join(whole for _, whole, _ in current)
        if key and not any(kind == 1 for kind, _, _ in current):
            data = sequence + data
        units.append(AccessUnit(data, key, 0, len(units)))

    for kind, whole, _ in obus:
        if kind == 2:  # temporal delimiter: a new unit
            flush()
            current = []
            continue
        if kind == 1:
            sequence = whole
        current.append((kind, whole, _))
    flush()
    return units


def cut_access_units(stream: bytes, codec: str) -> list[AccessUnit]:
    """Group NAL units into access units and mark key frames.

    A key access unit lacking its parameter sets gets the latest ones put in
    front, so every key frame is self-contained.
    """
    info = _h264_info if codec == "h264" else _h265_info
    param_order = (7, 8) if codec == "h264" else (32, 33, 34)
    params: dict[int, bytes] = {}
    units: list[AccessUnit] = []
    current: list[bytes] = []
    current_at = 0
    has_vcl = False

    def flush():
        nonlocal current, has_vcl
        if not has_vcl:
            return
        types = [info(n)[0] for n in current]
        key = any(info(n)[3] for n in current)
        if key:
            missing = [params[t] for t in param_order if t in params and t not in types]
            current = missing + current
        units.append(AccessUnit(b"".join(b"\0\0\0\1" + n for n in current), key, current_at))
        current, has_vcl = [], False

    for at, nal in _nal_units_at(stream):
        t, vcl, first_slice, _key, is_param, opens_au = info(nal)
        if has_vcl and (opens_au or (vcl and first_slice)):
            flush()
        if not current:
            current_at = at
        if is_param:
            params[t] = nal
        current.append(nal)
        has_vcl = has_vcl or vcl
    flush()
    if not units:
        raise MediaError(f"no {codec} access units in stream")
    return units


def cut_adts(stream: bytes) -> list[bytes]:
    frames = []
    i = 0
    while i + 7 <= len(stream):
        b = stream
        if b[i] != 0xFF or (b[i + 1] & 0xF0) != 0xF0:
            raise MediaError(f"ADTS sync lost at byte {i}")
        length = ((b[i + 3] & 3) << 11) | (b[i + 4] << 3) | (b[i + 5] >> 5)
        if length < 7 or i + length > len(stream):
            break
        frames.append(bytes(stream[i:i + length]))
        i += length
    if not frames:
        raise MediaError("no ADTS frames in stream")
    return frames


def cut_chunks(samples: bytes, chunk: int) -> list[bytes]:
    usable = len(samples) - len(samples) % chunk
    if usable <= 0:
        raise MediaError("G.711 clip shorter than one chunk")
    return [samples[i:i + chunk] for i in range(0, usable, chunk)]


# --------------------------------------------------------------------------
# The cache


def default_cache_dir(state_dir: str | os.PathLike | None = None) -> Path:
    env = os.environ.get("ORVSIM_CACHE")
    if env:
        return Path(env)
    if state_dir:
        return Path(state_dir) / "media-cache"
    return Path.home() / ".cache" / "orvsim" / "media"


def _font() -> Optional[str]:
    for path in _FONT_CANDIDATES:
        if os.path.isfile(path):
            return path
    return None


# The frame-number strip along the bottom of a counter clip, in cells of
# equal width: black margin, white end mark, black separator, COUNTER_BITS
# bits (most significant first, white = 1), black separator, white end mark,
# black margin. A reader finds a white run between black neighbours, takes
# its length as the cell width and checks the other mark at its place.
COUNTER_BITS = 12
COUNTER_CELLS = COUNTER_BITS + 6


def counter_geometry(width: int, height: int) -> tuple[int, int, int, int]:
    """(x, y, cell width, cell height) of the strip in a picture of that size."""
    cell = width // COUNTER_CELLS
    cell_h = max(8, height // 10)
    return (width - cell * COUNTER_CELLS) // 2, height - cell_h, cell, cell_h


def read_counter(luma, width: int, height: int) -> Optional[int]:
    """The frame number in a decoded picture of that size (luma(x, y) -> 0..255),
    or None when the strip cannot be read."""
    x0, y0, cell, cell_h = counter_geometry(width, height)
    y = y0 + cell_h // 2
    def bit(i):
        v = luma(x0 + cell * i + cell // 2, y)
        return 1 if v > 160 else (0 if v < 96 else None)
    marks = [bit(i) for i in (0, 1, 2, COUNTER_CELLS - 3, COUNTER_CELLS - 2, COUNTER_CELLS - 1)]
    if marks != [0, 1, 0, 0, 1, 0]:
        return None
    value = 0
    for i in range(COUNTER_BITS):
        b = bit(3 + i)
        if b is None:
            return None
        value = value * 2 + b
    return value


def counter_filters(spec: VideoSpec) -> list[str]:
    x0, y0, cell, cell_h = counter_geometry(spec.width, spec.height)
    box = "drawbox=x={}:y={}:w={}:h={}:color={}:t=fill{}"
    out = [box.format(x0, y0, cell * COUNTER_CELLS, cell_h, "black", "")]
    for i in (1, COUNTER_CELLS - 2):
        out.append(box.format(x0 + cell * i, y0, cell, cell_h, "white", ""))
    for k in range(COUNTER_BITS):
        weight = 1 << (COUNTER_BITS - 1 - k)
        out.append(box.format(x0 + cell * (3 + k), y0, cell, cell_h, "white",
                              f":enable='eq(mod(floor(n/{weight}),2),1)'"))
    return out


def video_command(spec: VideoSpec, out: str) -> list[str]:
    # A fisheye picture is ffmpeg's v360 view of a 2:1 panorama of the
    # pattern, its clock warped with it; the counter strip is drawn after the
    # warp so it stays readable.
    source_w = 2 * spec.height if spec.fisheye else spec.width
    src = f"testsrc2=size={source_w}x{spec.height}:rate={spec.fps}"
    cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
           "-f", "lavfi", "-i", src]
    filters = []
    font = _font()
    if spec.still:
        filters.append("trim=end_frame=1,loop=loop=-1:size=1:start=0,setpts=N/FRAME_RATE/TB")
    if font and not spec.still:
        size = max(12, spec.height // 15)
        x = f"{source_w // 2 - 4 * size}" if spec.fisheye else "8"
        y = f"{spec.height // 3}" if spec.fisheye else "8"
        filters.append(f"drawtext=fontfile={font}:text='%{{pts\\:hms}} #%{{n}}'"
                       f":x={x}:y={y}:fontsize={size}:fontcolor=white:box=1:boxcolor=black@0.6")
    if spec.fisheye:
        filters.append(f"v360=input=e:output=fisheye:h_fov=180:v_fov=180:w={spec.width}:h={spec.height}")
    if spec.counter:
        filters += counter_filters(spec)
    if spec.still:
        filters.append("noise=alls=6:allf=t")
    if filters:
        cmd += ["-vf", ",".join(filters)]
    cmd += ["-frames:v", str(spec.frames), "-pix_fmt", "yuv420p"]
    if spec.codec == "mjpeg":
        cmd += ["-c:v", "mjpeg", "-q:v", "5", "-f", "mjpeg", out]
    elif spec.codec == "av1":
        # Low delay: one shown frame per temporal unit, in order.
        cmd += ["-c:v", "libsvtav1", "-preset", "12", "-g", str(spec.gop),
                "-svtav1-params", f"keyint={spec.gop}:scd=0:pred-struct=1", "-f", "obu", out]
    else:
        cmd += encoder_args(spec, out)
    return cmd


def encoder_args(spec: VideoSpec, out: str) -> list[str]:
    """The encoder part of an H.264 or H.265 clip's ffmpeg command: fixed
    groups of ``spec.gop`` pictures, ``spec.bframes`` B-frames, the
    parameter sets before every key frame, a raw stream into ``out``."""
    if spec.codec == "h264":
        return ["-c:v", "libx264", "-preset", "ultrafast", "-bf", str(spec.bframes),
                "-g", str(spec.gop), "-keyint_min", str(spec.gop), "-sc_threshold", "0",
                "-x264-params", "repeat-headers=1", "-f", "h264", out]
    return ["-c:v", "libx265", "-preset", "ultrafast",
            "-x265-params", (f"keyint={spec.gop}:min-keyint={spec.gop}:scenecut=0:"
                             f"bframes={spec.bframes}:open-gop=0:repeat-headers=1:log-level=error"),
            "-f", "hevc", out]


def audio_command(spec: AudioSpec, out: str) -> list[str]:
    src = f"sine=frequency=440:sample_rate={spec.sample_rate}:duration={spec.seconds}"
    cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
           "-f", "lavfi", "-i", src, "-ac", str(spec.channels)]
    if spec.codec == "aac":
        cmd += ["-c:a", "aac", "-b:a", f"{32 * spec.channels}k", "-f", "adts", out]
    elif spec.codec == "g711u":
        cmd += ["-c:a", "pcm_mulaw", "-f", "mulaw", out]
    else:
        cmd += ["-c:a", "pcm_alaw", "-f", "alaw", out]
    return cmd


class MediaCache:
    """Makes clips with ffmpeg on first use and keeps them on disk.

    Files are written under a temporary name and renamed into place, so two
    simulators sharing a cache never see a half-written clip.
    """

    def __init__(self, folder: str | os.PathLike | None = None):
        self.folder = Path(folder) if folder else default_cache_dir()
        self._lock = threading.Lock()
        self._key_locks: dict[str, threading.Lock] = {}
        self._video: dict[VideoSpec, VideoClip] = {}
        self._audio: dict[AudioSpec, AudioClip] = {}
        self._jpegs: dict[str, list[bytes]] = {}

    def _file(self, key: str, suffix: str, command, make=None) -> Path:
        """The cached file of a key; made by running ``command(tmp)`` (an
        ffmpeg command line) or, with ``make``, by calling ``make(tmp)``."""
        path = self.folder / f"{key}.{suffix}"
        with self._lock:
            lock = self._key_locks.setdefault(key, threading.Lock())
        with lock:
            if path.is_file() and path.stat().st_size > 0:
                return path
            if make is None and shutil.which("ffmpeg") is None:
                raise MediaError("the ffmpeg program is not installed")
            self.folder.mkdir(parents=True, exist_ok=True)
            fd, tmp = tempfile.mkstemp(prefix=f".{key}.", suffix=f".{suffix}", dir=self.folder)
            os.close(fd)
            try:
                if make is not None:
                    make(tmp)
                else:
                    proc = subprocess.run(command(tmp), capture_output=True, timeout=300)
                    if proc.returncode != 0:
                        raise MediaError(f"ffmpeg failed making {key}: "
                                         f"{proc.stderr.decode(errors='replace').strip()[-500:]}")
                if os.path.getsize(tmp) == 0:
                    raise MediaError(f"making {key} gave an empty file")
                os.replace(tmp, path)
            finally:
                if os.path.exists(tmp):
                    os.unlink(tmp)
            return path

    def video(self, spec: VideoSpec) -> VideoClip:
        clip = self._video.get(spec)
        if clip is None:
            suffix = {"h264": "h264", "h265": "h265", "mjpeg": "mjpeg", "av1": "obu"}[spec.codec]
            if spec.restart:
                plain = self._file(dataclasses.replace(spec, restart=0, trailer=0).key(), suffix,
                                   lambda out: video_command(spec, out))
                path = self._file(spec.key(), suffix, None,
                                  make=lambda out: with_restart_markers(plain, spec.restart, out))
            else:
                path = self._file(spec.key(), suffix, lambda out: video_command(spec, out))
            if spec.codec == "mjpeg":
                clip = VideoClip(spec, cut_jpeg_pictures(path.read_bytes(), spec.trailer))
            elif spec.codec == "av1":
                clip = VideoClip(spec, cut_av1_temporal_units(path.read_bytes()))
            else:
                clip = VideoClip(spec, cut_access_units(path.read_bytes(), spec.codec))
            if not clip.units[0].key:
                raise MediaError(f"{path} does not start with a key frame")
            if spec.bframes:
                set_presentation_order(path, clip.units)
            self._video[spec] = clip
        return clip

    def audio(self, spec: AudioSpec) -> AudioClip:
        clip = self._audio.get(spec)
        if clip is None:
            suffix = {"aac": "aac", "g711u": "ul", "g711a": "al"}[spec.codec]
            path = self._file(spec.key(), suffix, lambda out: audio_command(spec, out))
            data = path.read_bytes()
            if spec.codec == "aac":
                clip = AudioClip(spec, cut_adts(data), AAC_SAMPLES_PER_FRAME)
            else:
                samples = spec.sample_rate * G711_CHUNK_MS // 1000
                clip = AudioClip(spec, cut_chunks(data, samples * spec.channels), samples)
            self._audio[spec] = clip
        return clip

    def jpegs(self, width: int, height: int, count: int = 25) -> list[bytes]:
        """``count`` JPEG pictures of a test pattern, made by ffmpeg's MJPEG
        encoder."""
        key = f"jpeg-{width}x{height}-{count}"
        clip = self._jpegs.get(key)
        if clip is None:
            def command(out):
                return ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", f"testsrc2=size={width}x{height}:rate=25", "-frames:v", str(count),
                        "-c:v", "mjpeg", "-q:v", "5", "-f", "mjpeg", out]
            data = self._file(key, "mjpeg", command).read_bytes()
            starts = []
            at = data.find(b"\xff\xd8\xff")
            while at >= 0:
                starts.append(at)
                at = data.find(b"\xff\xd8\xff", at + 3)
            clip = [data[a:b] for a, b in zip(starts, starts[1:] + [len(data)])]
            self._jpegs[key] = clip
        return clip

    def still(self, spec: VideoSpec) -> bytes:
        """The first picture of a video clip as a JPEG (the clip made first)."""
        self.video(spec)
        suffix = "h264" if spec.codec == "h264" else "h265"
        clip = self.folder / f"{spec.key()}.{suffix}"

        def command(out):
            return ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", str(clip),
                    "-frames:v", "1", "-c:v", "mjpeg", "-q:v", "3", "-f", "image2", out]
        return self._file(f"{spec.key()}-still", "jpg", command).read_bytes()

    async def video_async(self, spec: VideoSpec) -> VideoClip:
        return await asyncio.to_thread(self.video, spec)

    async def audio_async(self, spec: AudioSpec) -> AudioClip:
        return await asyncio.to_thread(self.audio, spec)


# --------------------------------------------------------------------------
# Looping frame source


@dataclasses.dataclass
class Frame:
    offset_ms: float        # stream time since the source started
    header: bytes
    payload: bytes
    kind: str               # "video" or "audio"
    key: bool

    def wire(self) -> bytes:
        return self.header + self.payload


class FrameSource:
    """Endless interleaved frames of one stream, with rising time stamps
    (video: presentation times, so a clip with B-frames has its frames sent
    out of time order, as a camera sends them).

    ``base_ms`` is the time stamp of the first frame (wall clock by default).
    """

    def __init__(self, video: Optional[VideoClip], audio: Optional[AudioClip] = None, *,
                 base_ms: int, video_fourcc: Optional[bytes] = None,
                 audio_fourcc: Optional[bytes] = None, video_extension: bytes = b"",
                 video_start: int = 0, audio_first: int = 0):
        if video is None and audio is None:
            raise ValueError("a stream needs video or audio")
        self.video = video
        self.audio = audio
        self.base_ms = base_ms
        self.video_fourcc = fourcc_bytes(video_fourcc or VIDEO_FOURCC[video.spec.codec]) if video else None
        self.audio_fourcc = fourcc_bytes(audio_fourcc or AUDIO_FOURCC[audio.spec.codec]) if audio else None
        self.video_extension = video_extension
        # A stream joined mid-clip: video from clip frame video_start on,
        # after audio_first audio frames.
        self.video_start = max(0, int(video_start))
        self.audio_first = max(0, int(audio_first)) if audio else 0
        if audio:
            s = audio.spec
            self._audio_desc = AUDIO_DESC.pack(s.sample_rate, s.bits, s.channels)

    def _video_frame(self, n: int) -> Frame:
        clip = self.video
        count = len(clip.units)
        unit = clip.units[(n + self.video_start) % count]
        offset = n * 1000.0 / clip.spec.fps
        # Sent in decode order, stamped as a camera stamps its pictures: with
        # B-frames each frame carries its presentation time.
        shown = n
        if unit.order >= 0:
            shown = (n + self.video_start) // count * count + unit.order - self.video_start
        payload = self.video_extension + unit.data
        header = pack_frame_header(self.video_fourcc, unit.key, clip.spec.width,
                                   clip.spec.height, self.base_ms + int(shown * 1000.0 / clip.spec.fps),
                                   len(payload), len(self.video_extension))
        return Frame(offset, header, payload, "video", unit.key)

    def _audio_frame(self, n: int) -> Frame:
        clip = self.audio
        data = clip.frames[n % len(clip.frames)]
        offset = n * clip.samples_per_frame * 1000.0 / clip.spec.sample_rate
        payload = self._audio_desc + data
        header = pack_frame_header(self.audio_fourcc, True, 0, 0,
                                   self.base_ms + int(offset), len(payload), 8)
        return Frame(offset, header, payload, "audio", True)

    def __iter__(self) -> Iterator[Frame]:
        nv = na = 0
        while na < self.audio_first:
            na += 1
            yield self._audio_frame(na - 1)
        while True:
            v = self._video_frame(nv) if self.video else None
            a = self._audio_frame(na) if self.audio else None
            if v is not None and (a is None or v.offset_ms <= a.offset_ms):
                nv += 1
                yield v
            else:
                na += 1
                yield a
