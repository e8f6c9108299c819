"""A camera clip with a face in it: opencv-doc's messi5.jpg (installed at
test time, never committed), scaled to 1.5 times the clip's size and seen
through a window of the clip's size that pans slowly left and right across
it and back, so that the face moves across the picture. H.264 or H.265 with
the B-frames its `VideoSpec` asks for, made through the media cache like the pattern clips.

The face of the picture (centred at (246, 111) of 548 x 342) stays in view at
every pan position; ``face_center(spec, n)`` says where it is in frame n.
"""

import math
from pathlib import Path

from . import media

PICTURE = Path("/usr/share/doc/opencv-doc/examples/data/messi5.jpg")
# The centre of the player's face in messi5.jpg (548 x 342).
PICTURE_SIZE = (548, 342)
PICTURE_FACE = (246, 111)
# The scaled picture is this many times the clip's size.
ZOOM = 1.5


def _pan_x(spec: media.VideoSpec, n: int) -> float:
    """The window's left edge in frame n: 0 to its full travel and back
    once over the clip (a cosine, so the motion is slow at the ends)."""
    travel = spec.width * ZOOM - spec.width
    return travel * (0.5 - 0.5 * math.cos(2 * math.pi * n / spec.frames))


def face_center(spec: media.VideoSpec, n: int) -> tuple[float, float]:
    """Where the face's centre is in frame n, in the clip's pixels."""
    sx = spec.width * ZOOM / PICTURE_SIZE[0]
    sy = spec.height * ZOOM / PICTURE_SIZE[1]
    y_offset = 0.0  # the window keeps the picture's top
    return PICTURE_FACE[0] * sx - _pan_x(spec, n), PICTURE_FACE[1] * sy - y_offset


def face_clip_command(spec: media.VideoSpec, picture: Path, out: str) -> list[str]:
    if spec.codec not in ("h264", "h265"):
        raise ValueError("face clips are H.264 or H.265")
    big_w, big_h = int(spec.width * ZOOM) // 2 * 2, int(spec.height * ZOOM) // 2 * 2
    travel = big_w - spec.width
    pan = f"{travel}*(0.5-0.5*cos(2*PI*n/{spec.frames}))"
    filters = f"scale={big_w}:{big_h},crop={spec.width}:{spec.height}:x='{pan}':y=0,format=yuv420p"
    return (["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
             "-loop", "1", "-framerate", str(spec.fps), "-i", str(picture), "-vf", filters,
             "-frames:v", str(spec.frames)] + media.encoder_args(spec, out))


def face_clip(cache: media.MediaCache, spec: media.VideoSpec, picture: Path = PICTURE) -> media.VideoClip:
    """The face clip of ``spec`` (codec, size, rate, group, length,
    B-frames), cut into access units in decode order."""
    if not picture.is_file():
        raise media.MediaError(f"the face picture {picture} is missing (opencv-doc)")
    suffix = {"h264": "h264", "h265": "h265"}.get(spec.codec)
    if suffix is None:
        raise ValueError("face clips are H.264 or H.265")
    path = cache._file("face_" + spec.key(), suffix, lambda out: face_clip_command(spec, picture, out))
    clip = media.VideoClip(spec, media.cut_access_units(path.read_bytes(), spec.codec))
    if not clip.units or not clip.units[0].key:
        raise media.MediaError(f"{path} does not start with a key frame")
    if spec.bframes:
        media.set_presentation_order(path, clip.units)
    return clip
