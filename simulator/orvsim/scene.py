"""Scene recordings: a camera whose recording follows a schedule of known
states, so that what a frame at any instant shows is known to the tests.

A camera's ``scene`` entry in the scenario::

    "scene": {"schedule": [[start_ms, end_ms, "empty"], [start_ms, end_ms, "box"], ...],
              "box": [x, y, w, h]}

Each schedule entry is a stretch ``[start, end)`` in one state: "empty" (a
static textured background: the first picture of ffmpeg's ``testsrc2`` held),
"box" (the same with a box of another texture, ``testsrc``'s first picture,
at the normalised rectangle ``box``; default [0.55, 0.35, 0.25, 0.3]), "lit"
and "lit_box" (the same two under a lighting step: the picture's luma
raised, its colour kept; both pictures are held at a narrowed contrast and
saturation so
that the step clips no channel). Entries that meet make one recorded span; a hole
between entries is time without recording. Without ``recordings`` of its
own the camera's spans are those of the schedule.

Each state is one ffmpeg-made clip of 10 s (whole groups of the stream's
``gop``, B-frames as the stream asks) under a light sensor noise, so no two
pictures are alike byte for byte; a group of the recording takes one group
of its state's clip, chosen so that the key frames of samples a whole
number of 1, 2, 3, 5 or 10 minutes apart differ (a prober taking them
would otherwise see the same picture twice). A state change inside a group
(not on its key frame) takes a transition clip of one group that shows the
earlier state up to the change's frame and the later one from it; a
snapshot, which answers the key frame of the group holding the instant,
shows the change from the next group on. An hour of recording thus costs
a few short clips and no hour is encoded.

The schedule is the tests' ground truth: ``state_at(camera, t)``.
"""

from __future__ import annotations

import dataclasses
from typing import Optional

from . import media, recording

STATES = ("empty", "box", "lit", "lit_box")
DEFAULT_BOX = (0.55, 0.35, 0.25, 0.3)
CLIP_SECONDS = 10
LIGHTING = 0.12          # eq brightness of the lit states (luma up by about 30 of 255)
NOISE = 4
CONTRAST = 0.7
SATURATION = 0.6


def schedule(camera) -> list[tuple[int, int, str]]:
    """The camera's schedule, oldest first (ValueError if malformed)."""
    raw = ((camera.raw or {}) if camera is not None else {}).get("scene") or {}
    out = []
    for entry in raw.get("schedule") or []:
        start, end, state = int(entry[0]), int(entry[1]), str(entry[2])
        if state not in STATES:
            raise ValueError(f"unknown scene state {state!r} ({', '.join(STATES)})")
        if end <= start:
            raise ValueError(f"scene entry ends before it starts: {entry!r}")
        out.append((start, end, state))
    out.sort()
    for a, b in zip(out, out[1:]):
        if b[0] < a[1]:
            raise ValueError(f"scene entries overlap: {a!r} and {b!r}")
    return out


def is_scene(camera) -> bool:
    return bool(((camera.raw or {}) if camera is not None else {}).get("scene"))


def spans(camera) -> list[list[int]]:
    """The recorded spans of a schedule: its entries, those that meet joined."""
    out: list[list[int]] = []
    for start, end, _ in schedule(camera):
        if out and out[-1][1] == start:
            out[-1][1] = end
        else:
            out.append([start, end])
    return out


def state_at(camera, t: int) -> Optional[str]:
    """The state of the scene at t, None where nothing is recorded."""
    for start, end, state in schedule(camera):
        if start <= t < end:
            return state
    return None


def box_rect(camera) -> tuple[float, float, float, float]:
    raw = ((camera.raw or {}) if camera is not None else {}).get("scene") or {}
    box = raw.get("box") or DEFAULT_BOX
    x, y, w, h = (float(v) for v in box)
    if not (0 <= x < 1 and 0 <= y < 1 and 0 < w <= 1 - x and 0 < h <= 1 - y):
        raise ValueError(f"scene box outside the picture: {box!r}")
    return x, y, w, h


# --------------------------------------------------------------------------
# Clips


def _picture_chain(state: str, label: str, bg: str, bx: str, geometry) -> str:
    """Filters turning the held background `bg` (and box picture `bx`) into
    the picture of `state`, named `label`."""
    x, y = geometry
    chain = f"[{bg}]null[{label}_a]"
    last = f"{label}_a"
    if state in ("box", "lit_box"):
        chain += f";[{last}][{bx}]overlay=x={x}:y={y}[{label}_b]"
        last = f"{label}_b"
    else:
        chain += f";[{bx}]nullsink"
    if state in ("lit", "lit_box"):
        chain += f";[{last}]eq=brightness={LIGHTING}[{label}_c]"
        last = f"{label}_c"
    return chain + f";[{last}]null[{label}]"


def clip_command(spec: media.VideoSpec, box, states: tuple[str, ...], change_frame: int, out: str) -> list[str]:
    """ffmpeg making a clip of `states` (one state, or two with the change
    at `change_frame`) at the stream's geometry, held pictures under noise."""
    w, h = spec.width, spec.height
    bw, bh = max(2, int(round(box[2] * w)) // 2 * 2), max(2, int(round(box[3] * h)) // 2 * 2)
    bx, by = int(round(box[0] * w)), int(round(box[1] * h))
    # Held first pictures, their range narrowed so that the lighting step
    # clips nothing (a clipped channel would change the colour too).
    hold = f"trim=end_frame=1,loop=loop=-1:size=1:start=0,setpts=N/FRAME_RATE/TB,eq=contrast={CONTRAST}:saturation={SATURATION}"
    n = len(states)
    graph = [f"[0:v]{hold},split={n}" + "".join(f"[bg{i}]" for i in range(n)),
             f"[1:v]{hold},split={n}" + "".join(f"[bx{i}]" for i in range(n))]
    for i, state in enumerate(states):
        graph.append(_picture_chain(state, f"p{i}", f"bg{i}", f"bx{i}", (bx, by)))
    if n == 1:
        graph.append("[p0]null[mix]")
    else:
        graph.append(f"[p0][p1]overlay=enable='gte(n,{change_frame})'[mix]")
    graph.append(f"[mix]noise=alls={NOISE}:allf=t,format=yuv420p[out]")
    cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
           "-f", "lavfi", "-i", f"testsrc2=size={w}x{h}:rate={spec.fps}",
           "-f", "lavfi", "-i", f"testsrc=size={bw}x{bh}:rate={spec.fps}",
           "-filter_complex", ";".join(graph), "-map", "[out]",
           "-frames:v", str(spec.frames)]
    return cmd + media.encoder_args(spec, out)


def _clip(cache: media.MediaCache, spec: media.VideoSpec, box, states: tuple[str, ...],
          change_frame: int = 0) -> media.VideoClip:
    if spec.codec not in ("h264", "h265"):
        raise ValueError(f"scene recordings are h264 or h265, not {spec.codec}")
    key = (f"scene_{spec.key()}_{'-'.join(states)}" + (f"_at{change_frame}" if len(states) > 1 else "")
           + "_box" + "x".join(f"{v:.4f}" for v in box) + f"_l{LIGHTING}_n{NOISE}_c{CONTRAST}_s{SATURATION}")
    # Clips are kept beside the cache's own, as a recording is made per request.
    made = cache.__dict__.setdefault("_scene_clips", {})
    if key in made:
        return made[key]
    path = cache._file(key, spec.codec, lambda out: clip_command(spec, box, states, change_frame, out))
    units = media.cut_access_units(path.read_bytes(), spec.codec)
    if not units or not units[0].key:
        raise media.MediaError(f"{path} does not start with a key frame")
    if spec.bframes:
        media.set_presentation_order(path, units)
    made[key] = media.VideoClip(spec, units)
    return made[key]


class SceneRecording(recording.Recording):
    """A recording whose groups come from the clips of the schedule's states."""

    def __init__(self, camera, cache: media.MediaCache, spec: media.VideoSpec, video_fourcc: bytes,
                 stream=None):
        self.camera = camera
        self.cache = cache
        self.box = box_rect(camera)
        self.spec = dataclasses.replace(spec, seconds=CLIP_SECONDS, counter=False, still=False, fisheye=False)
        self.schedule = schedule(camera)
        self.clips: dict = {}
        super().__init__(camera, self.clip((self.schedule[0][2] if self.schedule else "empty",)),
                         None, video_fourcc, None, stream=stream)
        self.clip_groups = self.spec.frames // self.spec.gop
        self.per_minute = max(1, int(round(60000 / self.gop_ms)))

    def clip(self, states: tuple[str, ...], change_frame: int = 0) -> media.VideoClip:
        key = (states, change_frame)
        if key not in self.clips:
            spec = self.spec if len(states) == 1 else dataclasses.replace(self.spec, seconds=1)
            self.clips[key] = _clip(self.cache, spec, self.box, states, change_frame)
        return self.clips[key]

    def units_for(self, span: list, k: int):
        recorded = span[0] + int(k * self.gop_ms)
        end = recorded + int(self.gop_ms)
        first = state_at(self.camera, recorded) or "empty"
        # A change inside the group (not on its key frame): a transition.
        for start, _, state in self.schedule:
            if recorded < start < end and state != first:
                frame = int((start - recorded) / self.frame_ms)
                if frame > 0:
                    return self.clip((first, state), frame).units, 0
        g = recorded // int(self.gop_ms)
        pick = (g + g // self.per_minute + g // (5 * self.per_minute)) % self.clip_groups
        return self.clip((first,)).units, pick * self.gop_frames
