#!/usr/bin/env python3
"""Summary of a start-up trace of livegrid_bench (run with ORV_START_TRACE=1,
its standard error given here as a file or on standard input).

For every drop or view load: per stage of a tile's start (tile made, create
animation started, player made, engine playing, stream connected, decoder
format, first decoded picture, first picture handed to the surface, its
notice seen on the GUI thread, first scene-graph update holding it while the
surface is hidden or shown, a refused upload, first texture upload, first
window frame after it, first presentation seen on the GUI thread) the median
and worst time since the drop, and the median and worst time each stage took
after the one it follows, over the tiles.
"""
import sys
from statistics import median

STAGES = ["tile", "animation", "player", "play", "connected", "format", "decoded", "handed", "noticed", "synced-hidden", "synced-nothing-new", "synced", "paint-hidden",
          "paint", "refused", "uploaded", "shown",
          "presented"]
# The stage each one is measured from (the animation runs beside the player).
AFTER = {"animation": "tile", "player": "tile", "play": "player", "connected": "play", "format": "connected",
         "decoded": "format", "handed": "decoded", "noticed": "handed", "synced-hidden": "noticed", "synced-nothing-new": "noticed",
         "synced": "noticed", "paint-hidden": "handed",
         "paint": "noticed",
         "refused": "handed", "uploaded": "handed", "shown": "uploaded",
         "presented": "shown"}


def blocks(lines):
    block = None
    for line in lines:
        parts = line.split()
        if len(parts) != 4 or parts[0] != "start-trace":
            continue
        t, who, stage = float(parts[1]), parts[2], parts[3]
        if stage == "drop":
            if block:
                yield block
            block = {"name": who, "t0": t, "tiles": {}, "swaps": []}
        elif block is None:
            continue
        elif stage == "swap":
            block["swaps"].append(t)
        else:
            block["tiles"].setdefault(who, {}).setdefault(stage, t)
    if block:
        yield block


def summary(block):
    t0 = block["t0"]
    swaps = block["swaps"]
    for stages in block["tiles"].values():
        up = stages.get("uploaded")
        if up is not None:
            later = [s for s in swaps if s >= up]
            if later:
                stages["shown"] = later[0]
    print(f"{block['name']}: {len(block['tiles'])} tiles, {len(swaps)} window frames until the last first picture")
    print(f"  {'stage':10} {'since drop: med':>16} {'worst':>8}   {'after previous: med':>20} {'worst':>8}  (tiles)")
    for stage in STAGES:
        since = [s[stage] - t0 for s in block["tiles"].values() if stage in s]
        if not since:
            continue
        prev = AFTER.get(stage)
        gaps = [s[stage] - s[prev] for s in block["tiles"].values() if stage in s and prev in s]
        gap = f"{median(gaps):20.0f} {max(gaps):8.0f}" if gaps else f"{'':20} {'':8}"
        print(f"  {stage:10} {median(since):16.0f} {max(since):8.0f}   {gap}  ({len(since)}"
              + (f", from {prev}" if prev else "") + ")")


def main():
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for block in blocks(source):
        summary(block)


if __name__ == "__main__":
    main()
