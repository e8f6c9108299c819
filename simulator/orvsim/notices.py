"""Notification WebSocket: notice requests in, notices out.

A client opens ``<product path>/ardun/`` with the subprotocol
"notify-protocol" and sends requests ``{"server":{"notice_reason":{...}}}``
carrying ``type``, ``action``, ``command_id`` and its credential (``sid`` or
``token``). Every answer is ``{"server":{"notice_reason":{...}, <body>}}``
whose notice_reason echoes the request's type, action and command_id. A
request that cannot be served (unreadable, no valid session, no right,
unknown type) is answered with an Error_Occured notice (type -1) carrying the
request's command_id and an "error" object.

Tests push further notices through the control API (`NoticeHub.push`).
"""

from __future__ import annotations

import asyncio
import base64
import json
import logging
import math
import time
import uuid
from typing import Any, Dict, List, Optional, Set, Tuple

from . import websocket

log = logging.getLogger("orvsim.notices")

ERROR_OCCURED = -1
CAPABILITY_LIST, QUICK_DATA, CHANNEL_LIST, VIEW_LAYOUT, BOOKMARK, EMAP = 0, 2, 3, 5, 6, 7
ACCESS_RIGHT, SERVER_INFO, EVENT_LOG, TIME_INFORMATION, FISHEYE_SUPPORT = 10, 12, 15, 17, 18
TIMELINE_LIST, PTZ_LIST, CHANNEL_STATUS_LIST, CALENDAR_LIST = 19, 20, 21, 22
REMOVED_CHANNEL_LIST, PROJECTION_SUPPORT = 24, 26

# Longest range a timeline request may span (one interval per hour).
MAX_TIMELINE_INTERVALS = 10000

# Error codes carried by Error_Occured answers.
ERR_BAD_REQUEST = -400
ERR_SESSION = -401
ERR_RIGHT = -403
ERR_UNSUPPORTED = -404

SERVER_LOADING_INTERVAL_HINT = 5

DEFAULT_CAPABILITIES = [
    {"type": CAPABILITY_LIST, "action": [0]},
    {"type": QUICK_DATA, "action": [0]},
    {"type": CHANNEL_LIST, "action": [0, 3000, 3100]},
    {"type": VIEW_LAYOUT, "action": [5000, 5999]},
    {"type": BOOKMARK, "action": [6000, 6001]},
    {"type": EMAP, "action": [7000]},
    {"type": ACCESS_RIGHT, "action": [0]},
    {"type": EVENT_LOG, "action": [0, 15001]},
    {"type": SERVER_INFO, "action": [0, 12001, 12002]},
    {"type": TIME_INFORMATION, "action": [0]},
    {"type": FISHEYE_SUPPORT, "action": [0, 18000]},
    {"type": TIMELINE_LIST, "action": [0, 19001]},
    {"type": PTZ_LIST, "action": [20000]},
    {"type": CHANNEL_STATUS_LIST, "action": [0]},
    {"type": CALENDAR_LIST, "action": [0]},
    {"type": REMOVED_CHANNEL_LIST, "action": [0, 24001]},
    {"type": PROJECTION_SUPPORT, "action": [0]},
]


def ws_paths(server) -> List[str]:
    """The socket path depends on the server type; the product prefix is
    accepted as well so that a scenario with its own prefix stays reachable."""
    by_type = {7: "/orvcenter", 2: "/dirododa", 3: "/dirododa", 6: "/zuzavoruru",
               4: "/orvsurveillance", 5: "/orvsurveillance"}.get(server.type, "/orvpro")
    paths = [by_type + "/ardun/"]
    if server.prefix + "/ardun/" not in paths:
        paths.append(server.prefix + "/ardun/")
    return paths


class NoticeError(Exception):
    def __init__(self, code: int, message: str):
        super().__init__(message)
        self.code = code
        self.message = message


# -- record builders ------------------------------------------------------

def _user_rights(server, user_name: str) -> Dict[str, Any]:
    u = server.user(user_name)
    return u.rights if u else {}


def _allowed(rights: Dict[str, Any], key: str, channel: int) -> bool:
    """A right given as a list names the channels it covers; absent means all."""
    if rights.get("admin", False):
        return True
    v = rights.get(key, True)
    if isinstance(v, list):
        return channel in v
    return bool(v)


def channel_object(server, cam) -> Dict[str, Any]:
    streams = []
    for st in cam.streams:
        streams.append({"stream_id": st.index, "video_fcc": video_fourcc(st.codec),
                        "audio_fcc": (cam.audio or "").upper(), "video_fps": st.fps,
                        "video_resolution": resolution_class(st.height)})
    main = cam.streams[0] if cam.streams else None
    obj = {
        "channel_guid": cam.guid,
        "channel_name": cam.name,
        "channel_index": cam.channel,
        "federation_id": server.guid,
        # A camera with a loudspeaker names its talk format (1 G.726, 5 G.711 mu-law).
        "audio": {"audio_out_format": int(cam.raw.get("audio_out_format", 0)),
                  "audio_out_support": bool(cam.raw.get("audio_out_format", 0)),
                  "audio_recording_support": bool(cam.audio)},
        "auto_cruising": {"enabled": False, "auto_cruising_list": []},
        "event_installation": {"input": {"input_enabled_list": []},
                               "motion": {"motion_detection_settings_support": True,
                                          "motion_detection_support": True, "motion_enabled": False}},
        "fisheye": {"fisheye_type": 0 if cam.fisheye else -1, "display_mode": 0, "mount_type": 0,
                    "panorama_pan": 0, "immer_vision_enabled": False},
        "projection": {"projection_type": 0},
        "manufacturer": {"camera_brand": cam.raw.get("brand", "SimCam"),
                         "camera_model": cam.raw.get("model", "FE-1" if cam.fisheye else "SC-1"),
                         "umsid": cam.raw.get("umsid", "5113FE01" if cam.fisheye else "5113SC01"),
                         "umsid_undefined": 0},
        "network_setting": {"lan_addr": "127.0.0.1", "lan_port": 80, "rtsp_port_1": 554,
                            "rtsp_port_2": 0, "wan_addr": "", "wan_port": 0},
        "recording_status": {"alarm_rec_enabled": False, "manual_rec_enabled": False,
                             "schedule_rec_enabled": True},
        "stream_info": {"multi_stream_ret": 0, "multi_stream_list": streams,
                        "main_stream": {"support_vs_dwap": False, "video_codec_id": -1,
                                        "video_fps": main.fps if main else -1,
                                        "video_resolution": -1,
                                        "video_resolution_str": f"{main.width}x{main.height}" if main else ""}},
        "virtual_camera_list": [],
        "video_setting_support": False,
        "camera_web_ui_support": False,
        "live_type": cam.live_type,
    }
    obj.update(cam.raw.get("channel_json", {}))
    return obj


def video_fourcc(codec: str) -> str:
    """The server's four-character code of a stream codec."""
    return {"h264": "Q264", "h265": "Q265", "hevc": "Q265", "mjpeg": "QIVG", "mpeg4": "QMP4",
            "av1": "qAV1"}.get((codec or "").lower(), (codec or "").upper())


def resolution_class(height: int) -> int:
    """The server's resolution class of a picture height (1 QCIF .. 8 4K)."""
    for limit, code in ((144, 1), (360, 2), (480, 3), (960, 4), (1080, 5), (1440, 7), (2160, 8)):
        if height <= limit:
            return code
    return 10


def _input(reason: Dict[str, Any]) -> Dict[str, Any]:
    inp = reason.get("input")
    return inp if isinstance(inp, dict) else {}


def _range(inp: Dict[str, Any]):
    try:
        start, end = int(inp.get("start_time", 0)), int(inp.get("end_time", 0))
    except (TypeError, ValueError):
        raise NoticeError(ERR_BAD_REQUEST, "start_time and end_time must be numbers")
    if end < start:
        raise NoticeError(ERR_BAD_REQUEST, "end_time before start_time")
    return start, end


def recordings(server, cam, start: int, end: int) -> List[Dict[str, Any]]:
    """Recorded intervals of a camera within [start, end] (ms). A camera's
    "recordings" list of [start, end, type] is used as given (an end of 0
    reaching now), a scene camera's schedule likewise (``scene.py``); otherwise the
    camera records 50 minutes of every hour up to now, every sixth hour as an
    alarm recording (type 1). At most MAX_TIMELINE_INTERVALS intervals."""
    given = cam.raw.get("recordings")
    if given is None and cam.raw.get("scene"):
        from . import scene  # a scene camera records its schedule
        given = scene.spans(cam)
    out: List[Dict[str, Any]] = []
    if isinstance(given, list):
        for rec in given:
            s_, e_, t_ = int(rec[0]), int(rec[1]), int(rec[2]) if len(rec) > 2 else 0
            # An end of 0 is a recording still going on, as the media side reads it.
            e_ = e_ or int(time.time() * 1000)
            if e_ >= start and s_ <= end:
                out.append({"type": t_, "start_time": str(s_), "end_time": str(e_), "stream_id": 0})
        return out[:MAX_TIMELINE_INTERVALS]
    hour = 3_600_000
    # Nothing is recorded after now: a window reaching into the future (a
    # calendar month, the rest of today) ends with the recording going on.
    end = min(end, int(time.time() * 1000))
    h = (start // hour) * hour
    while h <= end and len(out) < MAX_TIMELINE_INTERVALS:
        s_, e_ = max(h, start), min(h + 50 * 60_000, end)
        if s_ < e_:
            out.append({"type": 1 if (h // hour) % 6 == 0 else 0, "start_time": str(s_), "end_time": str(e_),
                        "stream_id": 0})
        h += hour
    return out


def timeline_answer(server, reason: Dict[str, Any], codec: bool) -> Dict[str, Any]:
    """19/0 (hint 0, a full answer) or 19/19001 (intervals with codec details)."""
    inp = _input(reason)
    start, end = _range(inp)
    guid = inp.get("channel_guid", "")
    cam = next((c for c in server.cameras if c.guid == guid), None)
    if cam is None:
        raise NoticeError(ERR_BAD_REQUEST, "unknown channel_guid")
    intervals = recordings(server, cam, start, end)
    if codec:
        st = cam.streams[0] if cam.streams else None
        audio = {"aac": 7, "g711u": 4, "g711a": 5, "g726": 1}.get((cam.audio or "").lower(), 0)
        for iv in intervals:
            iv.update({"fourcc": video_fourcc(st.codec) if st else "", "width": st.width if st else 0,
                       "height": st.height if st else 0, "audio_type": audio, "sample_rate": 8000 if audio else 0,
                       "bits_per_sample": 16 if audio else 0, "audio_channels": 1 if audio else 0})
    return {"long_response_data": {"timeline_info_list": [{"channel_guid": guid, "hint": 0,
                                                           "interval_list": intervals}]}}


def timeline_notice(guid: str, hint: int, intervals: List[List[int]]) -> Dict[str, Any]:
    """A pushed timeline change: hint 1 (a range was cut) or 2 (ask again)."""
    return {"server": {"notice_reason": {"type": TIMELINE_LIST, "action": 0, "command_id": ""},
                       "long_response_data": {"timeline_info_list": [{
                           "channel_guid": guid, "hint": hint,
                           "interval_list": [{"type": t, "start_time": s_, "end_time": e_, "stream_id": 0}
                                             for s_, e_, t in intervals]}]}}}


def calendar_answer(server, reason: Dict[str, Any]) -> Dict[str, Any]:
    """22/0: the days of [start, end] with recordings of the asked kind
    (input type 4 normal recordings, 1 alarm recordings)."""
    inp = _input(reason)
    start, end = _range(inp)
    kind = int(inp.get("type", 4))
    guid = inp.get("channel_guid", "")
    cams = [c for c in server.cameras if not guid or c.guid == guid]
    out = []
    for cam in cams:
        days: Dict[str, int] = {}
        for iv in recordings(server, cam, start, end):
            bit = 0x1 if iv["type"] == 1 else 0x4
            if bit == kind:
                day = time.strftime("%Y-%m-%d", time.gmtime(int(iv["start_time"]) // 1000))
                days[day] = days.get(day, 0) | bit
        out.append({"channel_guid": cam.guid, "rec_list": [{"date": d, "type": t} for d, t in sorted(days.items())]})
    return {"long_response_data": {"calendar_list": out}}


def channel_status(server, user: str) -> Dict[str, Any]:
    """21/0: every visible camera connected (or its scenario "status"), its
    streams at their frame rates, scheduled recording running."""
    out = []
    for cam in visible_cameras(server, user):
        status = int(cam.raw.get("status", 6))
        out.append({"channel_guid": cam.guid,
                    "living_status": [{"idx": st.index, "connection_status": status,
                                       "current_fps": float(st.fps), "current_bitrate": 512.0}
                                      for st in cam.streams],
                    "recording_status": {"alarm_rec_in_process": False, "manual_rec_in_process": False,
                                         "pre_rec_in_process": False, "schedule_rec_in_process": status == 6},
                    "recorded_statistic": {"alarm_rec_days": 1, "alarm_rec_size": 10,
                                           "normal_rec_days": 7, "normal_rec_size": 700}})
    return {"realtime_event": {"channel_status_list": out}}


def _logs_in_window(logs, reason: Dict[str, Any]):
    """The entries a 15001 query asks for: inside [start_time, end_time]
    (milliseconds, when given), of the listed event ids (when any), newest
    first, at most max_results (when positive); without window and count in
    the scenario's order. Log type 3 (events) or no
    type asks for the scenario's logs; other types get none."""
    inp = _input(reason)
    if "log_type" in inp and int(inp.get("log_type") or 0) not in (0, 3):
        return []
    start = int(inp.get("start_time") or 0)
    end = int(inp.get("end_time") or 0)
    wanted = {int(i) for i in inp.get("event_id") or []}
    picked = [e for e in logs
              if (not wanted or int(e.get("event_id", 0)) in wanted)
              and (not start or int(e.get("time_ms", 0)) >= start)
              and (not end or int(e.get("time_ms", 0)) <= end)]
    limit = int(inp.get("max_results") or 0)
    if not (start or end or limit):
        return picked  # an unbounded query: the scenario's order
    picked.sort(key=lambda e: int(e.get("time_ms", 0)), reverse=True)
    return picked[:limit] if limit > 0 else picked


def scenario_logs(server) -> List[Dict[str, Any]]:
    """The server's recorded events: the scenario's "logs", or one motion
    event per camera."""
    logs = server.raw.get("logs")
    if logs is None:
        logs = [{"event_id": 0x20010001, "channel": c.channel, "args": [c.name, "VMD"],
                 "time_ms": 1_700_000_000_000 + 60_000 * i, "level": 1}
                for i, c in enumerate(server.cameras)]
    return logs


def event_logs(server, reason: Dict[str, Any], query: bool) -> Dict[str, Any]:
    """15/0 live event logs or 15/15001 answers to an event-log query (the
    window, ids and count of _logs_in_window): the scenario's "logs" (each
    {"event_id", "channel", "args", "time_ms", "level"}, optionally
    "channel_idx": the action-recording channel indexes, by default the
    camera's own); default one motion event per camera. Query answers carry
    "UTC_time_s" and "global_channel_id", live logs "date_time" and
    "channel_guid"."""
    logs = scenario_logs(server)
    if query:
        logs = _logs_in_window(logs, reason)
    out = []
    for entry in logs:
        cam = server.camera(entry.get("channel", 0))
        rec = {"args": [str(a) for a in entry.get("args", [])], "event_id": int(entry.get("event_id", 0)),
               "level": int(entry.get("level", 0)), "nas_ip": "127.0.0.1", "nas_name": server.name,
               "source_ip": "127.0.0.1", "source_name": cam.name if cam else "", "user": "",
               "is_point_event": True, "is_start_event": False,
               "act_recording_info": {"channel_idx": [int(i) for i in entry["channel_idx"]] if "channel_idx" in entry
                                      else ([cam.channel - 1] if cam else [])}}
        when = str(int(entry.get("time_ms", 1_700_000_000_000)))
        if query:
            rec.update({"UTC_time_s": when, "global_channel_id": cam.guid if cam else ""})
        else:
            rec.update({"date_time": when, "channel_guid": cam.guid if cam else ""})
        out.append(rec)
    return {"realtime_event": {"log_list": out}}


def emap_object(server, raw: Dict[str, Any]) -> Dict[str, Any]:
    """An e-map of the scenario. One that carries "icon_list" is sent as
    written; one with "icons" gets them built: {"camera": n} a camera icon,
    {"emap": guid} a link, {"tree": guid} a child e-map, {"view": name} a
    view link, each with "x" and "y" as fractions of the picture (on an
    OpenStreetMap e-map, one with "osm" {"center": [lon, lat], "zoom",
    "style"}, the longitude and the latitude)."""
    if "icon_list" in raw or "icons" not in raw:
        return raw
    guid = raw.get("guid") or str(uuid.uuid5(uuid.NAMESPACE_URL, f"{server.name}:emap:{raw.get('name', '')}"))
    icons = []
    for i, icon in enumerate(raw.get("icons", [])):
        entry = {"icon_guid": str(uuid.uuid5(uuid.NAMESPACE_URL, f"{guid}:icon:{i}")),
                 "x": float(icon.get("x", 0.5)), "y": float(icon.get("y", 0.5))}
        if "camera" in icon:
            cam = server.camera(int(icon["camera"]))
            entry["icon_type"] = 0
            entry["versatile_prop"] = {"channel_guid": cam.guid if cam else "", "rotation": float(icon.get("rotation", 0)),
                                       "show_video": bool(icon.get("show_video", False)),
                                       "video_x": 0, "video_y": 0, "video_w": 320, "video_h": 180}
            # The calibration document, the AI service chosen for the people
            # markers and the detection lines, each as Base64 of its JSON.
            texts = {"calibration_json": icon.get("calibration"),
                     "ai_service_json": {"version": 1, "selectedSubject": icon["ai_subject"]}
                     if "ai_subject" in icon else None,
                     "detect_lines": icon.get("lines")}
            for key, value in texts.items():
                if value is not None:
                    entry["versatile_prop"][key] = base64.b64encode(
                        json.dumps(value, separators=(",", ":"), sort_keys=True).encode()).decode()
        elif "view" in icon:
            view = next((v for v in server.views if v.name == icon["view"]), None)
            entry["icon_type"] = 2
            entry["versatile_prop"] = {"view_guid": view.guid if view else ""}
        else:
            entry["icon_type"] = 3 if "tree" in icon else 1
            entry["versatile_prop"] = {"emap_guid": icon.get("tree") or icon.get("emap", "")}
        icons.append(entry)
    image_format, image_md5 = raw.get("image_format", "png"), raw.get("image_md5", "")
    osm = raw.get("osm")
    if osm is not None:
        # An OpenStreetMap e-map: its view in the image fields as the client
        # keeps it; "style": "local" names this server's own vector tiles.
        view = {"center_lon": float(osm["center"][0]), "center_lat": float(osm["center"][1]),
                "zoom_level": int(osm.get("zoom", 15))}
        if osm.get("style") == "local":
            from .vectortiles import style_url
            view["style_json"] = style_url(server)
        elif osm.get("style"):
            view["style_json"] = str(osm["style"])
        image_format, image_md5 = "osm", json.dumps(view, separators=(",", ":"))
    return {"guid": guid, "name": raw.get("name", ""), "description": raw.get("description", ""),
            "keep_aspect_ratio": True, "create_time": "2024-06-01T00:00:00Z", "create_user": "admin",
            "modify_time": "2024-06-01T00:00:00Z", "modify_user": "admin",
            "image_format": image_format, "image_md5": image_md5,
            "icon_list": icons}


def visible_cameras(server, user_name: str):
    rights = _user_rights(server, user_name)
    return [c for c in server.cameras if _allowed(rights, "live", c.channel) or _allowed(rights, "playback", c.channel)]


def emap_rights(server, user_name: str) -> List[Dict[str, Any]]:
    """The e-maps a user may open: the user's ``emaps`` right, true for every
    e-map of the server or a list naming e-maps by name or guid. Without it
    the list is empty, administrators included, as the server sends it."""
    shown = _user_rights(server, user_name).get("emaps", False)
    if not shown:
        return []
    out = []
    for raw in server.raw.get("emaps", []):
        guid = emap_object(server, raw).get("guid", "")
        if shown is True or (isinstance(shown, list) and (raw.get("name") in shown or guid in shown)):
            out.append({"guid": guid, "permission": True})
    return out


def access_right(server, user_name: str) -> Dict[str, Any]:
    u = server.user(user_name)
    rights = u.rights if u else {}
    admin = bool(u and u.is_admin)
    chans = []
    for c in server.cameras:
        chans.append({"channel_guid": c.guid, "video": _allowed(rights, "live", c.channel),
                      "playback": _allowed(rights, "playback", c.channel),
                      "audio": _allowed(rights, "audio", c.channel), "ptz": _allowed(rights, "ptz", c.channel),
                      "export": _allowed(rights, "export", c.channel),
                      "bookmark": _allowed(rights, "bookmark", c.channel),
                      "alarm": _allowed(rights, "alarm", c.channel)})
    return {
        "account": {"group": ["administrators"] if admin else ["everyone"], "username": [user_name],
                    "privilege": ["administrator-orv"] if admin else list(rights.get("privilege", ["viewer"])),
                    "is_domain_user": False, "all_permission": 1 if admin else 0},
        "management_right": {"emap": admin, "view": admin, "channel": admin,
                             "log": bool(rights.get("log", admin))},
        "channel_right_list": chans,
        "emap_right_list": emap_rights(server, user_name),
        "view_right_list": [{"guid": v.guid, "permission": True} for v in server.views],
        "final_updater_info": {"name": "admin", "is_domain_user": False},
    }


def time_information(server) -> Dict[str, Any]:
    return {"ntp_enabled": False, "ntp_server": "", "time_zone": server.raw.get("time_zone", "UTC"),
            "timezone_path": server.raw.get("timezone_path", "Etc/UTC"), "daylight_saving": False,
            "server_gmt_time": int(time.time()), "dateformatindex": 0}


def server_loading() -> Dict[str, Any]:
    # Values travel as strings, as the server's own probes report them.
    t = time.time()
    user = 10.0 + 5.0 * math.sin(t / 10.0)
    return {"cur_cpu_info": {"idle_pcnt": f"{100.0 - user - 4.0:.1f}", "iowait_pcnt": "0.5",
                             "steal_pcnt": "0.0", "sys_pcnt": "3.5", "user_pcnt": f"{user:.1f}"},
            "cur_mem_info": {"MemTotal": "8167000", "MemFree": "2100000", "MemAvailable": "5200000",
                             "Buffers": "210000", "Cached": "2900000", "SwapTotal": "2097148",
                             "SwapFree": "2097148", "pgfault": "123456", "pgmajfault": "321"}}


def server_object(server, user_name: str) -> Dict[str, Any]:
    orv = {"version": server.version, "internal_name": server.raw.get("internal_name", "ORVPro"),
           "build_date": server.raw.get("build_date", "20240601"),
           "client_version": server.raw.get("client_version", ""),
           "ardun_version": server.raw.get("ardun_version", "1.0.0"),
           "orv_status": "NORMAL", "is_protected": False,
           "is_support_failover": bool(server.raw.get("failover")),
           "orv_is_debug_flag_on": False, "services": server.raw.get("services", {}),
           "client_capability": server.raw.get("client_capability", {}),
           "server_loading": server_loading(),
           "passwd_info": [{"user": user_name, "min_alert_day": 7, "timeout_day": -1}]}
    out = {"orvpro_server": orv,
           "meros": {"model_name": server.model, "server_name": server.name,
                      "version": server.raw.get("os_version", "5.1.0"), "build_date": "20240601"}}
    # What client a server asks for; a Center names the lowest client version.
    if "client_required" in server.raw:
        out["orvpro_pc_client_required"] = {"lower": server.raw["client_required"]}
    return out


def _dewarped_block(view, cam, d, first: int, row: Optional[int]) -> List[Dict[str, Any]]:
    """One fisheye camera's cells: its undewarped picture (a Normal cell) and
    up to three region children (Fisheye cells naming it as their parent,
    each with its region's PTZ), then with ``panorama`` a panorama child
    (view type 16). Laid out 2 x 2 when ``row`` is None, else along ``row``."""
    parent = str(uuid.uuid5(uuid.NAMESPACE_URL, f"{view.guid}:cell:{first}"))
    base = {"camera_source": 0, "channel_guid": cam.guid, "stream_idx": 0,
            "keep_aspect_ratio": False, "auto_stream": True}

    def place(i):
        return {"col": i % 2, "row": i // 2} if row is None else {"col": i, "row": row}

    cells = [dict({"cell_type": 1, "guid": parent, "col_span": 1, "row_span": 1,
                   "versatile_prop": dict(base)}, **place(0))]
    children = [(int(d.get("view_type", 1)), ptz) for ptz in d.get("regions", [])[:3]]
    if d.get("panorama"):
        children.append((16, [0, 0, 1]))
    for i, (view_type, ptz) in enumerate(children):
        prop = dict(base, fisheye_view_type=view_type, parent_cell_guid=parent,
                    ptz_list=[{"pan": ptz[0], "tilt": ptz[1], "zoom": ptz[2]}] +
                             [{"pan": 0, "tilt": 0, "zoom": 0}] * 3)
        cells.append(dict({"cell_type": 4,
                           "guid": str(uuid.uuid5(uuid.NAMESPACE_URL, f"{view.guid}:cell:{first + i + 1}")),
                           "col_span": 1, "row_span": 1, "versatile_prop": prop}, **place(i + 1)))
    return cells


def dewarped_cells(view, server) -> Tuple[List[Dict[str, Any]], int, int]:
    """The cells of a dewarped view with its columns and rows. ``dewarped`` is
    one camera's entry (a "1O3R" view, 2 x 2) or a list of them (one row per
    camera); entries naming a missing camera are left out."""
    d = view.raw["dewarped"]
    if isinstance(d, dict):
        cam = server.camera(int(d.get("channel", 0)))
        return (_dewarped_block(view, cam, d, 0, None), 2, 2) if cam else ([], 0, 0)
    cells: List[Dict[str, Any]] = []
    rows = 0
    for entry in d:
        cam = server.camera(int(entry.get("channel", 0)))
        if cam is None:
            continue
        cells += _dewarped_block(view, cam, entry, len(cells), rows)
        rows += 1
    cols = max((c["col"] + 1 for c in cells), default=0)
    return cells, cols, rows


def vendor_fisheye_cells(view, server) -> List[Dict[str, Any]]:
    """A view's cells of cameras that dewarp by themselves: ``vendor`` lists
    entries {"channel", "dewarp_method", "view_type", "regions": [[pan, tilt,
    zoom], ...]}, each one VendorFisheye cell (type 5) in a row of its own
    column; entries naming a missing camera are left out."""
    cells: List[Dict[str, Any]] = []
    for i, d in enumerate(view.raw["vendor"]):
        cam = server.camera(int(d.get("channel", 0)))
        if cam is None:
            continue
        ptz = [{"pan": r[0], "tilt": r[1], "zoom": r[2]} for r in d.get("regions", [])[:4]]
        ptz += [{"pan": 0, "tilt": 0, "zoom": 0}] * (4 - len(ptz))
        prop = {"camera_source": 0, "channel_guid": cam.guid, "stream_idx": 0, "keep_aspect_ratio": False,
                "auto_stream": True, "fisheye_view_type": int(d.get("view_type", 0)),
                "dewarp_method": int(d.get("dewarp_method", 0)), "ptz_list": ptz}
        cells.append({"cell_type": 5, "guid": str(uuid.uuid5(uuid.NAMESPACE_URL, f"{view.guid}:vendor:{i}")),
                      "col": len(cells), "row": 0, "col_span": 1, "row_span": 1, "versatile_prop": prop})
    return cells


def view_object(server, view) -> Dict[str, Any]:
    n = max(1, view.layout)
    cols = max(1, math.ceil(math.sqrt(n)))
    rows = max(1, math.ceil(n / cols))
    cells = []
    if "dewarped" in view.raw:
        cells, dcols, drows = dewarped_cells(view, server)
        if cells:
            cols, rows = dcols, drows
    elif "vendor" in view.raw:
        cells = vendor_fisheye_cells(view, server)
        if cells:
            cols, rows = len(cells), 1
    for i, ch in enumerate(view.channels[: rows * cols] if not cells else []):
        cam = server.camera(ch)
        if cam is None:
            continue
        cells.append({"cell_type": 4 if cam.fisheye else 1,
                      "guid": str(uuid.uuid5(uuid.NAMESPACE_URL, f"{view.guid}:cell:{i}")),
                      "col": i % cols, "row": i // cols, "col_span": 1, "row_span": 1,
                      "versatile_prop": {"camera_source": 0, "channel_guid": cam.guid, "stream_idx": 0,
                                         "keep_aspect_ratio": False, "auto_stream": True}})
    # Views were changed one minute apart in scenario order, so a client that
    # lists the oldest change first shows them in that order.
    order = next((i for i, v in enumerate(server.views) if v is view), 0)
    changed = f"2024-06-01T00:{order % 60:02d}:00Z"
    return {"guid": view.guid, "name": view.name, "rows": rows, "cols": cols, "lock": False,
            "create_time": "2024-06-01T00:00:00Z", "create_user": "admin", "description": "",
            "modify_time": changed, "modify_user": "admin", "parent_guid": str(view.raw.get("parent", "")),
            "is_folder": bool(view.raw.get("folder", False)), "cell_list": cells}


def fisheye_support(server) -> Dict[str, Any]:
    sizes = []
    for c in server.cameras:
        if c.fisheye and c.streams:
            st = c.streams[0]
            # Lens values set through fisheye.cgi replace the defaults.
            saved = getattr(c, "dewarp_saved", {}).get(st.index)
            if saved:
                sizes.append({"w": st.width, "h": st.height, "v": 0, "x": saved["radius_x"] * st.width,
                              "y": saved["radius_y"] * st.height, "ratio": saved["radius_ratio"],
                              "latitude": saved["latitude"]})
            else:
                sizes.append({"w": st.width, "h": st.height, "v": 0, "x": st.width / 2.0,
                              "y": st.height / 2.0, "ratio": 1.0, "latitude": 90.0})
    # Identifiers carry a two-character prefix; a channel's UMSID is the brand
    # id and the model id without it.
    models = [{"model_id": "0xFE01", "model_name": "FE-1", "size_list": sizes}] if sizes else []
    return {"customized_camera_list": [],
            "default_camera_list": [{"brand_id": "0x5113", "brand_name": "SimCam", "model_list": models}] if models else []}


# The servers' type id of bookmarks among the metadata kinds.
BOOKMARK_ZUDAV_ID = "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB"


def bookmark_page(server, reason: Dict[str, Any]):
    """One page of a bookmark query: the scenario's "bookmarks" give a count
    per channel number ({"1": 250}); the request's "input" carries the
    "guid" list naming the channels, "start" and "limit" the page. Returns
    (records, total)."""
    inp = reason.get("input") if isinstance(reason.get("input"), dict) else {}
    records = _bookmark_records(server, inp)
    try:
        start = max(0, int(inp.get("start", 0)))
        limit = max(0, min(100, int(inp.get("limit", 100))))
    except (TypeError, ValueError):
        raise NoticeError(ERR_BAD_REQUEST, "start and limit must be numbers")
    return records[start:start + limit], len(records)


# Bookmarks added through the agent's REST calls, per server name ({oid:
# record}): queries list them until they are removed. (The scenario's own
# bookmarks stay listed: tests count them.)
_added_bookmarks: Dict[str, Dict[str, Any]] = {}


def note_bookmark_added(server, record: Dict[str, Any]) -> None:
    _added_bookmarks.setdefault(server.name, {})[record["oid"]] = record


def note_bookmark_removed(server, oid: str) -> None:
    _added_bookmarks.get(server.name, {}).pop(oid, None)


def clear_added_bookmarks() -> None:
    _added_bookmarks.clear()


def _bookmark_records(server, inp: Dict[str, Any]) -> List[Dict[str, Any]]:
    """Every bookmark record of the channels and kinds a request's input names."""
    records = _scenario_bookmark_records(server, inp)
    added = _added_bookmarks.get(server.name)
    kinds = inp.get("zudav_id") or []
    if not added or (kinds and BOOKMARK_ZUDAV_ID not in kinds):
        return records
    wanted = inp.get("guid") or []
    for rec in added.values():
        channels = [c.get("guid") for c in rec.get("channel_guid_list", []) if isinstance(c, dict)]
        if wanted and not any(c in wanted for c in channels):
            continue
        listed = {k: v for k, v in rec.items() if k != "retrive"}
        records.append(dict(listed, type="BOOKMARK", zudav_id=BOOKMARK_ZUDAV_ID, zudav_name="Bookmark"))
    return records


def _scenario_bookmark_records(server, inp: Dict[str, Any]) -> List[Dict[str, Any]]:
    counts = server.raw.get("bookmarks", {})
    wanted = inp.get("guid") or []
    kinds = inp.get("zudav_id") or []
    records = []
    # Only a query for the bookmark kind (or for every kind) finds bookmarks.
    if kinds and BOOKMARK_ZUDAV_ID not in kinds:
        return records
    for cam in server.cameras:
        if wanted and cam.guid not in wanted:
            continue
        for i in range(int(counts.get(str(cam.channel), 0))):
            records.append({
                "oid": str(uuid.uuid5(uuid.NAMESPACE_URL, f"{cam.guid}:bookmark:{i}")),
                "type": "BOOKMARK", "zudav_id": BOOKMARK_ZUDAV_ID, "zudav_name": "Bookmark",
                "utc_time": str(1_700_000_000 + 60 * i), "timezone": "UTC",
                "channel_guid_list": [{"guid": cam.guid, "channel_index": cam.channel, "channel_name": cam.name}],
                "metadata": {"Name": f"Mark {i}", "Description": ""}})
    return records


def metadata_types(server) -> List[Dict[str, Any]]:
    """The server's metadata sources: the scenario's "metadata_types"
    ([{"type", "zudav_id", "zudav_name"}]) or bookmarks and one generic source."""
    return server.raw.get("metadata_types") or [
        {"type": "BOOKMARK", "zudav_id": BOOKMARK_ZUDAV_ID, "zudav_name": "Bookmark"},
        {"type": "GENERIC", "zudav_id": "generic", "zudav_name": "Generic"}]


def metadata_page(server, reason: Dict[str, Any]):
    """One page of a metadata search over the scenario's "metadata" records
    ([{"oid", "type", "zudav_id", "zudav_name", "channel", "time" (s),
    "name", "description", "retrive"}]) and its bookmarks. The request's
    "input" narrows by "zudav_id" and "guid" lists, the first "keyword_list"
    entry (a case-blind part of the name or description; the client's
    escaping of quotes and backslashes undone), "start_time"/"end_time" (ms,
    end excluded) and pages by "start" and "limit". Returns (records, total)."""
    inp = reason.get("input") if isinstance(reason.get("input"), dict) else {}
    if not inp.get("keyword_list") and not server.raw.get("metadata"):
        return bookmark_page(server, reason)
    marks = _bookmark_records(server, inp)
    kinds = inp.get("zudav_id") or []
    wanted = inp.get("guid") or []
    words = inp.get("keyword_list") or [""]
    word = str(words[0]).replace('\\\\\\"', '"').replace("\\\\", "\\").lower()
    try:
        t0 = int(inp.get("start_time", 0) or 0)
        t1 = int(inp.get("end_time", 0) or 0)
        start = max(0, int(inp.get("start", 0)))
        limit = max(0, min(100, int(inp.get("limit", 100))))
    except (TypeError, ValueError):
        raise NoticeError(ERR_BAD_REQUEST, "times, start and limit must be numbers")
    records = []
    for raw in server.raw.get("metadata", []):
        cam = server.camera(int(raw.get("channel", 0)))
        if cam is None or (wanted and cam.guid not in wanted):
            continue
        if kinds and raw.get("zudav_id") not in kinds:
            continue
        when = int(raw.get("time", 0))
        if t1 > 0 and not (t0 <= when * 1000 < t1):
            continue
        text = (str(raw.get("name", "")) + "\n" + str(raw.get("description", ""))).lower()
        if word and word not in text:
            continue
        rec = {"oid": raw["oid"], "type": raw.get("type", "GENERIC"), "zudav_id": raw.get("zudav_id", "generic"),
               "zudav_name": raw.get("zudav_name", "Generic"), "utc_time": str(when), "timezone": "UTC",
               "channel_guid_list": [{"guid": cam.guid, "channel_index": cam.channel, "channel_name": cam.name}],
               "metadata": {"Name": raw.get("name", ""), "Description": raw.get("description", "")}}
        if "retrive" in raw:
            rec["retrive"] = int(raw["retrive"])
        records.append(rec)
    records += [m for m in marks if (not word or word in m["metadata"]["Name"].lower())
                and (t1 <= 0 or t0 <= int(m["utc_time"]) * 1000 < t1)]
    return records[start:start + limit], len(records)


# -- hub ------------------------------------------------------------------

class Connection:
    def __init__(self, ws: websocket.WebSocket, server, peer):
        self.ws = ws
        self.server = server
        self.peer = peer
        self.user: Optional[str] = None
        self.opened = time.time()


class NoticeHub:
    def __init__(self, ctx):
        self.ctx = ctx
        self.connections: Set[Connection] = set()

    def summary(self) -> List[dict]:
        return [{"server": c.server.name, "user": c.user, "peer": list(c.peer) if c.peer else None,
                 "opened": c.opened} for c in self.connections]

    async def push(self, server_name: Optional[str], text: str) -> int:
        n = 0
        for c in list(self.connections):
            if server_name and c.server.name != server_name:
                continue
            try:
                await c.ws.send_text(text)
                n += 1
            except (ConnectionError, websocket.WebSocketClosed, RuntimeError):
                self.connections.discard(c)
        return n

    def drop(self, server_name: Optional[str], graceful: bool = False) -> int:
        n = 0
        for c in list(self.connections):
            if server_name and c.server.name != server_name:
                continue
            if graceful:
                asyncio.ensure_future(c.ws.close(1001, "going away"))
            else:
                c.ws.abort()
            self.connections.discard(c)
            n += 1
        return n

    # -- one socket ---------------------------------------------------------
    async def serve(self, ctx, request, reader, writer):
        ws = await websocket.accept(request, reader, writer)
        if ws is None:
            return None
        conn = Connection(ws, request.server, request.peer)
        self.connections.add(conn)
        try:
            while True:
                text = await ws.recv()
                await self.handle(conn, text)
        except websocket.WebSocketClosed:
            pass
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            self.connections.discard(conn)
            if not ws.closed:
                await ws.close()
        return None

    async def handle(self, conn: Connection, text: str) -> None:
        reason: Dict[str, Any] = {}
        try:
            doc = json.loads(text)
            reason = doc["server"]["notice_reason"]
            if not isinstance(reason, dict):
                raise TypeError
        except (ValueError, KeyError, TypeError):
            self.ctx.notice_requests.append({"server": conn.server.name, "text": text, "time": time.time()})
            await self._send(conn, self.error_notice({}, ERR_BAD_REQUEST, "notice request is not readable"))
            return
        self.ctx.notice_requests.append({"server": conn.server.name, "text": text, "time": time.time(),
                                         "type": reason.get("type"), "action": reason.get("action"),
                                         "command_id": reason.get("command_id")})
        ntype, action = reason.get("type", 0), reason.get("action", 0)
        fault = self.ctx.faults.take_notice(conn.server.name, ntype, action)
        if fault is not None:
            kind = fault["kind"]
            if kind == "silent":
                return
            if kind == "close":
                conn.ws.abort()
                self.connections.discard(conn)
                return
            if kind == "slow":
                await asyncio.sleep(float(fault.get("delay", 1.0)))
            if kind == "error":
                await self._send(conn, self.error_notice(reason, int(fault.get("code", -1)),
                                                         fault.get("message", "simulated failure")))
                return
        try:
            body = self.answer(conn, reason)
        except NoticeError as e:
            await self._send(conn, self.error_notice(reason, e.code, e.message))
            return
        await self._send(conn, body)

    async def _send(self, conn: Connection, obj: Dict[str, Any]) -> None:
        try:
            await conn.ws.send_text(json.dumps(obj))
        except (ConnectionError, websocket.WebSocketClosed, RuntimeError):
            self.connections.discard(conn)

    @staticmethod
    def header(reason: Dict[str, Any], ntype=None, action=None) -> Dict[str, Any]:
        return {"type": reason.get("type", 0) if ntype is None else ntype,
                "action": reason.get("action", 0) if action is None else action,
                "command_id": str(reason.get("command_id", ""))}

    def error_notice(self, reason: Dict[str, Any], code: int, message: str) -> Dict[str, Any]:
        cid = str(reason.get("command_id", "")) if isinstance(reason, dict) else ""
        return {"server": {"notice_reason": {"type": ERROR_OCCURED, "action": reason.get("action", 0) if reason else 0,
                                             "command_id": cid},
                           "error": {"error_code": code, "error_message": message, "command_id": cid}}}

    def _session(self, conn: Connection, reason: Dict[str, Any]):
        for key in ("token", "sid"):
            cred = reason.get(key)
            if isinstance(cred, str) and cred:
                s = self.ctx.sessions.lookup(cred, conn.server.name)
                if s is not None:
                    return s
        return None

    def answer(self, conn: Connection, reason: Dict[str, Any]) -> Dict[str, Any]:
        ntype, action = reason.get("type"), reason.get("action", 0)
        if not isinstance(ntype, int) or not isinstance(action, int):
            raise NoticeError(ERR_BAD_REQUEST, "type and action must be numbers")
        session = self._session(conn, reason)
        if session is None:
            raise NoticeError(ERR_SESSION, "session is not valid")
        conn.user = session.user
        server = conn.server
        default_caps = DEFAULT_CAPABILITIES
        if server.is_center:
            from .center import CENTER_CAPABILITIES
            default_caps = CENTER_CAPABILITIES
        caps = server.raw.get("capabilities", default_caps)
        entry = next((c for c in caps if c.get("type") == ntype), None)
        if entry is None or (action and action not in entry.get("action", [])):
            raise NoticeError(ERR_UNSUPPORTED, f"notice {ntype}/{action} is not supported")
        head = self.header(reason)
        user = session.user
        body: Dict[str, Any]

        if server.is_center:
            from .center import center_answer
            special = center_answer(self.ctx, server, ntype, action, user)
            if special is not None:
                return {"server": dict({"notice_reason": head}, **special)}

        if ntype == CAPABILITY_LIST:
            body = {"notice_capability_list": caps}
        elif ntype == ACCESS_RIGHT:
            body = {"access_right": access_right(server, user)}
        elif ntype == TIME_INFORMATION:
            body = {"system_information": {"time_information": time_information(server)}}
        elif ntype == QUICK_DATA:
            body = {"system_information": {
                "channel_information": {"channel_list": [channel_object(server, c) for c in visible_cameras(server, user)]},
                "notice_reason": head,
                "system_information": {"server": server_object(server, user),
                                       "time_information": time_information(server)}}}
            if server.is_center and server.raw.get("quick_channel_lists"):
                from .center import member_channel_lists
                body["system_information"]["autonomy_information"] = member_channel_lists(self.ctx, server, user)
        elif ntype == CHANNEL_LIST and server.is_center and action == 0:
            # A Center answers with its servers' channel lists, one per server.
            from .center import member_channel_lists
            body = {"autonomy_information": member_channel_lists(self.ctx, server, user)}
        elif ntype == CHANNEL_LIST:
            body = {"channel_information": {"channel_list": [channel_object(server, c) for c in visible_cameras(server, user)]}}
        elif ntype == SERVER_INFO:
            if action == 12001:
                body = {"system_information": {"server": {"orvpro_server": {"server_loading": server_loading()}}}}
            else:
                body = {"system_information": {"server": server_object(server, user)}}
        elif ntype == PTZ_LIST:
            rights = _user_rights(server, user)
            lst = []
            for c in visible_cameras(server, user):
                ptz = c.ptz and _allowed(rights, "ptz", c.channel)
                presets = c.raw.get("presets", ["Home", "Gate"] if c.ptz else [])
                lst.append({"channel_guid": c.guid, "ptz_support": ptz,
                            # A scenario camera may name its own bits (continuous
                            # moves 256/512, set position 64, auto focus 1024).
                            "ptz_capability": int(c.raw.get("ptz_capability", 1 | 2 | 4 | 16 | 32)) if ptz else 0,
                            "ptz_preset_capability": {"max_preset_count": 16 if ptz else 0,
                                                      "set_index_support": ptz, "set_name_support": ptz},
                            # Preset names travel as Base64 of their UTF-8 text.
                            "ptz_preset_info": {"preset_name_list": [base64.b64encode(str(p).encode()).decode()
                                                                     for p in presets],
                                                "preset_number": len(presets)}})
            body = {"long_response_data": {"ptz_list": lst}}
        elif ntype == TIMELINE_LIST:
            body = timeline_answer(server, reason, codec=action == 19001)
        elif ntype == CALENDAR_LIST:
            body = calendar_answer(server, reason)
        elif ntype == CHANNEL_STATUS_LIST:
            body = channel_status(server, user)
        elif ntype == EVENT_LOG:
            body = event_logs(server, reason, query=action == 15001)
        elif ntype == FISHEYE_SUPPORT:
            body = {"system_information": {"fisheye_support": fisheye_support(server)}}
        elif ntype == PROJECTION_SUPPORT:
            body = {"system_information": {"projection_support": {"projection_camera_list": [],
                                                                  "projection_dynamic_camera_list": []}}}
        elif ntype == REMOVED_CHANNEL_LIST:
            removed = server.raw.get("removed_channels", [])
            key = "failover_channel_list" if action == 24001 else "Removed_Channel_List"
            body = {"channel_information": {key: removed if action != 24001 else server.raw.get("failover_channels", [])}}
        elif ntype == BOOKMARK:
            if action == 6001:
                body = {"user_added_resource": {"metadata": {"metadata_type": {"zudav_list": metadata_types(server)}}}}
            else:
                page, total = metadata_page(server, reason)
                body = {"user_added_resource": {"metadata": {"metadata_list": page, "count": total}}}
        elif ntype == VIEW_LAYOUT:
            body = {"user_added_resource": {"view": {"view_list": [view_object(server, v) for v in server.views]}}}
        elif ntype == EMAP:
            body = {"user_added_resource": {"emap": {"emap_list": [emap_object(server, m)
                                                                   for m in server.raw.get("emaps", [])]}}}
        else:
            raise NoticeError(ERR_UNSUPPORTED, f"notice {ntype} is not served by this simulator")
        return {"server": dict({"notice_reason": head}, **body)}


def register(router, ctx, server) -> None:
    if ctx.notices is None:
        ctx.notices = NoticeHub(ctx)
    hub = ctx.notices

    async def handler(ctx_, request, reader, writer):
        if not request.is_websocket():
            from .http import Response
            return Response(426, "websocket upgrade required\n", headers=[("Upgrade", "websocket")])
        return await hub.serve(ctx_, request, reader, writer)

    for p in ws_paths(server):
        router.add(p, handler, ("GET",))
