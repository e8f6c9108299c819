"""Live frames of the AI tasks, as the server's AI services publish them on
NATS, one frame per step of a schedule (``frame(kind, step)``):

* "HumanDetection": one person box;
* "CrossLineCounting": zone "c1" whose in and out counts rise each step, with
  two named counters ("rtt_settings") whose figures rise with them;
* "DensityCounting": zone "d1" whose number of objects rises to its maximum;
* "AreaStay": object "o1" enters zone "z1" at step 1, stays (its stay time
  growing by ``stay_step_ms`` a step) past the dwell time, where the server
  alerts it, and leaves at ``leave_step``; object "o2" stays outside;
* "FaceRecognition": a recognition start per step with the distinct result
  id "<prefix><step>" (and a local "resultPath" when one is given: on every
  step, or with ``local_every`` N on the steps divisible by N only), for the
  face-picture benchmark and the demo.

Option ``zone`` names the zone of the counting and area-stay frames instead
(the zone ids of a scenario's setting data). Frames are stamped with
CLOCK_MONOTONIC in µs (the event benchmarks' clock), or with option
``clock`` "video" in milliseconds on the clock of the live video frames
(the wall clock, see live.py), as a server stamps a detection with the time
of its frame.
"""

from __future__ import annotations

import time


def _box(x: float, y: float, w: float, h: float) -> list:
    return [{"x": x, "y": y}, {"x": x + w, "y": y}, {"x": x + w, "y": y + h}, {"x": x, "y": y + h}]


def stamp_now(clock=None) -> int:
    """Now on `clock`: "video" the live frames' milliseconds, else
    CLOCK_MONOTONIC in µs."""
    if clock == "video":
        return int(time.time() * 1000)
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def frame(kind: str, step: int, options: dict = None) -> dict:
    o = options or {}
    stamp = o.get("timestamp", stamp_now(o.get("clock")))
    result: dict = {"objects": []}
    msg = {"timestamp": stamp, "outputFps": 15.0}
    if kind == "CrossLineCounting":
        msg["zones"] = [{"zone_id": o.get("zone", "c1"), "in": 2 * step, "out": step,
                         "rtt_settings": [{"setting_id": "s1", "name": "Today", "summary": 2 * step},
                                          {"setting_id": "s2", "name": "Week", "summary": 10 + 2 * step}]}]
    elif kind == "DensityCounting":
        most = int(o.get("max", 10))
        num = min(step, most)
        msg["zones"] = [{"zone_id": o.get("zone", "d1"), "num": num, "max": most, "percentage": num * 100 // max(most, 1)}]
    elif kind == "AreaStay":
        stay_ms = int(o.get("stay_step_ms", 1000))
        dwell_ms = int(o.get("dwell_ms", 3000))
        leave = int(o.get("leave_step", 6))
        inside = 1 <= step < leave
        spent = max(0, step - 1) * stay_ms if inside else 0
        zones = [{"zoneId": o.get("zone", "z1"), "accumulatedTimeMs": spent, "isAlerted": spent >= dwell_ms}] if inside else []
        result["objects"] = [
            {"objectId": "o1", "position": _box(0.2 + 0.01 * step, 0.3, 0.1, 0.3), "isInsidePolygon": inside,
             "insideZones": zones},
            {"objectId": "o2", "position": _box(0.7, 0.1, 0.1, 0.2), "isInsidePolygon": False, "insideZones": []},
        ]
    elif kind == "FaceRecognition":
        tube = {"status": "start", "resultId": f"{o.get('prefix', 'bench-')}{step}",
                "position": _box(0.4, 0.4, 0.2, 0.1), "profileId": "", "score": 0.9}
        if o.get("resultPath") and step % max(1, int(o.get("local_every", 1))) == 0:
            tube["resultPath"] = o["resultPath"]
        result["tubes"] = [tube]
    else:
        result["objects"] = [{"position": _box(0.1, 0.1, 0.2, 0.4)}]
        kind = "HumanDetection"
    msg["function"] = {"funcName": kind, "settingData": [], "funcResult": result}
    return msg
