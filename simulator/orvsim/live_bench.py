"""Benchmark of the live stream path: clip making and unpaced serving.

    python3 -m orvsim.live_bench [--codec h264|h265] [--size 1920x1080]
        [--fps 25] [--seconds 5] [--streams 4]

Prints how long ffmpeg took to make the clip (0 when cached), and the frame
and byte rates that N parallel unpaced streams reach over loopback.
"""

from __future__ import annotations

import argparse
import copy
import threading
import time

from . import media
from .live_testing import DEFAULT_SCENARIO, LiveHarness, StreamClient, get_request


def main(argv=None) -> int:
    p = argparse.ArgumentParser(prog="live_bench")
    p.add_argument("--codec", default="h264", choices=("h264", "h265"))
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--seconds", type=float, default=5.0, help="how long to read")
    p.add_argument("--streams", type=int, default=4)
    a = p.parse_args(argv)
    width, height = (int(x) for x in a.size.lower().split("x"))

    doc = copy.deepcopy(DEFAULT_SCENARIO)
    cam = doc["servers"][0]["cameras"][0]
    cam["streams"] = [{"index": 0, "codec": a.codec, "width": width, "height": height,
                       "fps": a.fps, "gop": a.fps * 2, "seconds": 4}]
    cam.pop("audio", None)
    with LiveHarness(doc) as sim:
        spec = media.VideoSpec(codec=a.codec, width=width, height=height, fps=a.fps,
                               gop=a.fps * 2, seconds=4)
        t0 = time.monotonic()
        clip = sim.warm(spec)
        made = time.monotonic() - t0
        avg = sum(len(u.data) for u in clip.units) / len(clip.units)
        print(f"clip {spec.key()}: {len(clip.units)} frames, {avg / 1024:.1f} KiB/frame, "
              f"ready in {made:.2f} s")
        sid = sim.login()
        port = sim.ports["nvr1"]
        target = f"/orvpro/streaming/getstream.cgi?ch=1&stream_id=0&buf_sz=0&sid={sid}"
        counts = [[0, 0] for _ in range(a.streams)]
        stop = time.monotonic() + a.seconds

        def reader(slot):
            with StreamClient(port, get_request(target, f"127.0.0.1:{port}")) as c:
                c.read_head()
                c.read_return_code()
                while time.monotonic() < stop:
                    h, payload = c.read_frame()
                    slot[0] += 1
                    slot[1] += 56 + len(payload)

        threads = [threading.Thread(target=reader, args=(counts[i],)) for i in range(a.streams)]
        start = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.monotonic() - start
        frames = sum(c[0] for c in counts)
        size = sum(c[1] for c in counts)
        print(f"{a.streams} unpaced streams for {took:.1f} s: {frames / took:.0f} frames/s, "
              f"{size / took / 1e6:.1f} MB/s, {frames / took / a.streams / a.fps:.1f}x real time per stream")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
