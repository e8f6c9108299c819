"""Makes the clips of scenarios' camera streams ahead of the tests.

    python3 -m orvsim.warm [SCENARIO ...]     (default: every scenario file)

A clip is made with ffmpeg the first time a stream asks for it. In a fresh
cache folder that first request waits for the encoder, which on a loaded
machine takes longer than a test's wait for its first pictures (an H.265
clip at 1280x720 took 14 s at load 29). The build runs this once per build
folder, so no timed wait of a test pays for ffmpeg. Clips already in the
cache are only looked up. The cache folder is $ORVSIM_CACHE (see media.py).
"""

from __future__ import annotations

import glob
import os
import sys
from typing import List

from . import live, media, scenario as scenario_mod


def specs(scen) -> list:
    """Every video and audio clip the scenario's camera streams send."""
    out = []
    for server in scen.servers:
        for camera in server.cameras:
            for stream in camera.streams:
                try:
                    plan = live.plan_for(camera, stream)
                except ValueError:
                    continue  # a misconfigured stream is refused at run time
                for spec in (plan.video, plan.audio):
                    if spec is not None and spec not in out:
                        out.append(spec)
    return out


def main(argv: List[str] | None = None) -> int:
    names = list(sys.argv[1:] if argv is None else argv)
    if not names:
        names = sorted(glob.glob(os.path.join(scenario_mod.SCENARIO_DIR, "*.json")))
    cache = media.MediaCache(media.default_cache_dir())
    cache.folder.mkdir(parents=True, exist_ok=True)
    wanted = []
    for name in names:
        for spec in specs(scenario_mod.load(name)):
            if spec not in wanted:
                wanted.append(spec)
    for spec in wanted:
        try:
            if isinstance(spec, media.VideoSpec):
                cache.video(spec)
            else:
                cache.audio(spec)
        except media.MediaError as e:
            # The stream that needs the clip reports it; the build goes on.
            print(f"orvsim.warm: {e}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
