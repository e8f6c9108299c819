"""Generated scenarios for load figures: one Center listing N recording
servers of M cameras each, or one recording server of N cameras.

    python3 -m orvsim.generate --servers 256 --cameras 16 [--quick-lists] > center-256x16.json
    python3 -m orvsim.generate --single 4096 > nvr-4096.json

A single server is "nvr1" (type 0, prefix /orvpro) with cameras "cam-0001" …
(channel ids of the simulator's own form), one small stream each.

The servers are "rs1" … "rsN" (type 0, plain mode "orv_pro"), their
`autonomy_lid`s are 32 hexadecimal digits of their number, their ids fixed
UUIDs; every camera has one small H.264 stream, all alike, so the clip cache
holds one clip. Users are those of the Center scenario's administrator.
"""

from __future__ import annotations

import argparse
import json
import sys


def center_scenario(servers: int, cameras: int, quick_lists: bool = False) -> dict:
    if servers < 1 or cameras < 0:
        raise ValueError("servers must be at least 1 and cameras not negative")
    stream = {"index": 0, "codec": "h264", "width": 320, "height": 180, "fps": 5, "seconds": 2}
    members = []
    autonomies = []
    for n in range(1, servers + 1):
        name = f"rs{n}"
        members.append({"name": name, "type": 0, "version": "2.1.0.0", "model": "ORV-SIM-GEN",
                        "display_name": f"Generated NVR {n}",
                        "cameras": [{"channel": c, "name": f"{name}-cam{c}", "streams": [dict(stream)]}
                                    for c in range(1, cameras + 1)]})
        autonomies.append({"server": name, "mode": "orv_pro", "lid": f"{n:032X}",
                           "id": f"7a1e0000-0000-4000-8000-{n:012x}", "lname": f"Generated {n}", "health": 0})
    center = {"name": "center1", "type": 7, "version": "2.1.0.0", "client_version": "2.9.0.1700",
              "client_required": "2.0.0.0", "model": "ORV-CENTER-SIM", "session_ttl": 3600, "cameras": [],
              "autonomies": autonomies}
    if quick_lists:
        # The servers' channel lists inside the Center's quick data.
        center["quick_channel_lists"] = True
    return {"name": f"center-{servers}x{cameras}",
            "users": [{"name": "admin", "password": "admin", "rights": {"admin": True}}],
            "servers": [center] + members}


def single_scenario(cameras: int) -> dict:
    if cameras < 1:
        raise ValueError("cameras must be at least 1")
    stream = {"index": 0, "codec": "h264", "width": 320, "height": 180, "fps": 5, "seconds": 2}
    server = {"name": "nvr1", "type": 0, "prefix": "/orvpro", "version": "2.1.0.0", "model": "ORV-SIM-GEN",
              "users": [{"name": "admin", "password": "admin", "rights": {"admin": True}}],
              "cameras": [{"channel": c, "name": f"cam-{c:04d}", "streams": [dict(stream)]}
                          for c in range(1, cameras + 1)]}
    return {"name": f"nvr-{cameras}", "servers": [server]}


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--servers", type=int, default=64)
    p.add_argument("--cameras", type=int, default=16)
    p.add_argument("--quick-lists", action="store_true", help="the Center sends the servers' lists in its quick data")
    p.add_argument("--single", type=int, default=0, help="one recording server with this many cameras instead")
    a = p.parse_args(argv)
    try:
        scenario = single_scenario(a.single) if a.single else center_scenario(a.servers, a.cameras, a.quick_lists)
        json.dump(scenario, sys.stdout, indent=1)
    except ValueError as e:
        print(e, file=sys.stderr)
        return 2
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
