"""Camera configuration CGIs of a recording server: the connection records of
its cameras, the camera catalogue, cameras added, edited and imported, and
the import file parsed.

All take the session in the query (``zsauth_type``, ``zsauth_token``, ``sid``,
or ``sid`` alone as the configuration pages send it).

* ``POST /apis/camera_configuration.cgi?...&act=get_settings`` body
  ``guids=<guid>``: ``{"success": true, "items": [record]}`` (record: guid,
  name, brand, model, ip, port, rtsp_port, https_port, rtsp_wanport,
  https_wanport, account, password); an unknown guid gives ``items`` [].
* ``GET /apis/cam_info.json``: the catalogue (brands with models,
  https_models, rtsp_models, no_rtsp_models): an ONVIF model (three streams,
  single or multiple stream mode, audio, capture modes, edge recording,
  HTTPS port), "SC Dome 4MP" (one stream), "SC Fisheye 12MP" (mount types,
  display modes, user-defined mounting, lens profiles) and "SC Box Lite"
  (no RTSP port, no protocol or rotation choice). A scenario camera's record
  has the fisheye model when it is a fisheye camera, else the dome (its
  ``"config_model"`` names another). The scenario entry's ``"catalogue"``
  object, or control's, answers in its place (a server of another maker's
  models).
* ``/apis/recording_settings.cgi`` form body (POST) or query (GET):
  ``act=model_check&data={"camera": [{"umsid", "port", ...}]}``:
  ``{"success": true, "different"}``, whether the models differ;
  ``act=get_setting_option&umsid=&ip=&port=&...``: the model's settings
  record (control's ``html_setting_option`` N answers the next N with an
  HTML error page);
  ``GET act=get_constraint&umsid=&...&stream_data=<JSON>`` (or
  ``multi_single_stream_data``): the stream lists again with the choices
  allowed beside those sent: the frame rates narrowed by the resolution
  (2560x1440 up to 15), a frame rate not allowed lowered to one that is;
  ``act=get_settings_for_edit&guid=``: the camera's settings record (its
  model's, with the choices of its last set_settings);
  ``act=set_settings&...&connection=<JSON list>``: each entry with ``guid``
  changes that camera's record, each without adds a camera (a new guid, a
  new channel of the server, announced to its clients by a channel-list
  notice, type 3 action 3000); the other form fields are kept as the
  camera's settings; ``preview=1`` tries the settings on one camera (an
  entry with ``guid``), kept in "previews" only, and starts its rec_status
  count again (control's ``preview_refuse`` error code refuses it). Refused
  with ``{"success": false, "error_code": N}``: a missing or unknown act 2,
  an unknown guid 4, an unknown model 5, a port outside 1..65535 6, a name
  holding one of ``\\/:*?<>|`` 13, an add while another runs 11 (below), a
  ``connection`` that is not a JSON list 22;
  ``refuse`` {"error_code"} refuses every set_settings; ``refuse_names``
  refuses an entry of that name (``{"success": false, "error_code": 13}``);
  ``status`` answers set_settings with that HTTP status; ``garbage`` answers
  set_settings with text that is not JSON; with ``import_config=1`` and
  ``camera_import_file`` naming an uploaded file, each camera added takes
  its row's Config column (by name and address; Base64 JSON) as its
  settings record, and its settings say ``import_config`` "applied",
  "unreadable" or "none"; a file never uploaded gives ``{"success": false,
  "error_code": 25}``;
  ``act=check_time_profile&profile_index=<schedule GUID>``: ``{"success":
  true, "datas": [{"normal", "snapshot", "edge"}]}``, the comma-separated ids
  of the cameras whose continuous recording, automatic snapshots and edge
  recording use that schedule; kept per camera, from the scenario camera's
  ``"recording_schedule"``, ``"snapshot_schedule"`` and ``"edge_schedule"``
  (none when absent), changed by set_settings'
  ``recording_time_profile_index``, ``snapshot_time_profile_index`` and
  ``edge_recording_time_profile_index`` and by control's ``"time_profiles"``;
  no ``profile_index`` gives ``{"success": false, "error_code": 22}``;
  ``act=set_pre_recording&guid=&pre_recording_time=&post_recording_time=``:
  a camera's pre- and post-recording times, stored (the event capabilities'
  "pre_recording" list and the settings record show them; 5 and 10 at the
  start); an unknown guid gives ``{"success": false, "error_code": 4}``,
  times that are not whole numbers in 2..300 (pre) and 10..300 (post)
  ``{"success": false, "error_code": 22}``.
* ``GET /apis/get_msas_list.cgi?...&sub_function=Start_basic``: one round
  of the server's camera scan as XML text (``<msas><camera><umsid/>
  <address/><vender/><model/><mac_addr/><port/></camera>...</msas>``, the port
  left out for a camera without one). The cameras come from the scenario
  entry's ``"discoverable"`` list ({"umsid", "brand", "model", "address",
  "mac", "port"?, "account", "password", "round"?, "network"?}): a camera
  shows from its ``round`` (1 when absent; rounds count since the reset)
  and again in every later round. ``sub_function=Start_basic_advanced&
  ip_start=&ip_end=&account=&password=&port=`` answers the cameras of
  ``"network": "other"`` whose address lies in the range (and whose port is
  the one asked, when given); another sub_function gives
  ``{"success": false, "error_code": 2}``.
* ``GET /apis/ipcam_test.cgi?...&ipcam_address=&ipcam_port=&ipcam_username=
  &ipcam_password=...``: plain text ``0`` when a discoverable camera or a
  camera of the server has that address and port with those credentials,
  ``-2`` when the credentials differ, ``-1`` when no camera is there.
* A set_settings that adds cameras (entries without ``guid``) while another
  add is still running is refused ``{"success": false, "error_code": 11}``;
  control's ``"add_delay_ms"`` makes an add take that long.
* ``GET /apis/cmv_info.cgi?...&act=status``: whether the NAS's media viewer
  application is activated, from the scenario entry's ``"cmv"`` object
  {"activated", "name"?, "id"?}: ``{"success": true, "cmv_activated",
  "display_name"?, "zpkg_name"?}`` (a name or id the scenario leaves out is
  left out); another act gives ``{"success": false}``; without the object
  (a server that has no such application) HTTP 404.
* ``POST /apis/cam_cfg_backup.cgi?...&api=ORVPro.Camera&method=import``:
  multipart part "importname" with a CSV file (header ``Camera Name,Brand,
  Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL``);
  answers ``{"success", "import_file_name", "datas": [...]}`` with each row's
  name, brand, model, ip, port, rtsp_port, https_port, account, password,
  umsid and ``status`` (1 when the brand is not in the catalogue); another
  header gives ``success`` false. The file's rows are kept under its
  ``import_file_name`` (control GET ``import_files``).

``camera_status.cgi act=rec_status`` (eventrules.py routes it here): true
from the ``rec_status_after``-th poll of a camera on (2 at the start, never
when negative). ``getliveimage.cgi`` (agent_rest.py): with ``test=yes`` a
snapshot for connection data (a catalogue model, an address and a port in
range, else 404; each query kept in "images"); a camera in ``image_refuse``
has no live image (404).

Control ``/camera-config``: GET every server's cameras (scenario cameras with
their records, then added ones), settings and requests; POST {"server"?,
"refuse"?, "refuse_names"?, "status"?, "garbage"?, "records"?: {camera guid:
{field: value}} (connection record fields changed), "time_profiles"?: {camera
guid: {"normal"?, "snapshot"?, "edge"?: schedule GUID}}, "cmv"? (the media
viewer object, null for none), "discoverable"? (the list above),
"add_delay_ms"?, "html_setting_option"?, "preview_refuse"?,
"rec_status_after"?, "image_refuse"?, "catalogue"? (the catalogue answered,
null for the built-in one)}; DELETE resets (the channels added
leave the server, announced with retrieve 1).
"""

from __future__ import annotations

import asyncio
import base64
import binascii
import csv
import io
import ipaddress
import json
import threading
import uuid
from typing import Any, Dict, List

from .http import Response

HEADER = ["Camera Name", "Brand", "Model", "IP Address", "Port", "RTSP Port", "Account", "Password",
          "HTTPS Port", "Config", "URL"]
ONVIF = "0000002C0000000B"
DOME = "00000051000000A1"
FISHEYE = "00000051000000F1"
BOX = "00000051000000B2"
CATALOGUE = {
    "success": True,
    "brands": [
        {"text": "ONVIF", "value": "ONVIF", "models": [
            {"text": "ONVIF Profile S+T Cameras", "value": ONVIF, "default_user_name": "admin",
             "default_password": ""}]},
        {"text": "SimCam", "value": "SimCam", "models": [
            {"text": "SC Dome 4MP", "value": DOME, "default_user_name": "admin", "default_password": "admin"},
            {"text": "SC Fisheye 12MP", "value": FISHEYE, "default_user_name": "admin", "default_password": "admin"},
            {"text": "SC Box Lite", "value": BOX, "default_user_name": "admin", "default_password": "admin"}]},
    ],
    "https_models": [ONVIF],
    "rtsp_models": [ONVIF, DOME, FISHEYE],
    "no_rtsp_models": [BOX],
}


def _pairs(values):
    return [{"text": v, "value": v} for v in values]


# Frame rates a resolution allows: the larger pictures stop at 15 frames.
FRAME_RATES = {"2560x1440": ["1", "5", "10", "15"], "1920x1080": ["1", "5", "10", "15", "25", "30"],
               "1280x720": ["1", "5", "10", "15", "25", "30"], "640x360": ["1", "5", "10", "15", "25", "30"]}
QUALITIES = ["High", "Normal", "Low", "4096000bps", "2048000bps", "1024000bps"]


def _stream(resolutions, resolution, frame_rate, quality, normal=1, alarm=1, codecs=("H.264", "H.265")):
    return {"resolution": _pairs(resolutions), "frame_rate": _pairs(FRAME_RATES[resolution]),
            "video_codec": _pairs(codecs), "video_quality": _pairs(QUALITIES),
            "selected_resolution": resolution, "selected_frame_rate": frame_rate,
            "selected_video_codec": codecs[0], "selected_video_quality": quality,
            "enable_normal_recording": normal, "enable_alarm_recording": alarm}


ALL_DAY = "6943AE3F3607450F02D9A583F112AF44"
# Characters the server refuses in a camera name.
FORBIDDEN_NAME = set('\\/:*?<>|')
ERR_ACT, ERR_GUID, ERR_MODEL, ERR_PORT, ERR_NAME, ERR_DATA = 2, 4, 5, 6, 13, 22


def _options(model: str) -> Dict[str, Any]:
    """The settings record the server offers for a camera of `model`."""
    record: Dict[str, Any] = {
        "success": True, "support_protocol": 1,
        "protocol_options": [{"text": "TCP", "value": "0"}, {"text": "UDP", "value": "1"},
                             {"text": "HTTP", "value": "2"}],
        "selected_protocol": "0", "support_capture_mode": 0, "support_camera_rotate": 1,
        "camera_rotate_options": [{"text": "%d&deg;" % d, "value": str(d)} for d in (0, 90, 180, 270)],
        "selected_camera_rotate": "0", "support_camera_mirror": 1, "enabled_camera_mirror": 0,
        "support_fisheye_mount_type": 0, "support_display_mode": 0, "support_user_define_fisheye": 0,
        "support_immer_vision": 0, "support_multi_stream": 0, "support_audio": 0, "audio_enabled": False,
        "video_enabled": True, "recording_time_profile_index": ALL_DAY, "snapshot_time_profile_index": ALL_DAY,
        "pre_recording_time": 5, "post_recording_time": 10, "auto_snapshot_enabled": False,
        "auto_snapshot_stream_id": 0, "take_snapshot_each_min": 10, "save_mode": "local",
        "snapshot_smb_path": "/Public/snapshots", "remote_ip": "", "remote_share": "", "remote_folder": "",
        "remote_account": "", "remote_password": "", "normal_enabled_streams": "1", "alarm_enabled_streams": "1",
        "stream_data": [_stream(["2560x1440", "1920x1080", "1280x720"], "1920x1080", "15", "4096000bps")]}
    if model == ONVIF:
        record.update({
            "support_multi_stream": 1, "orv_multi_stream_mode": 1, "support_audio": 1,
            "support_capture_mode": 1, "capture_mode_option": [{"text": "16:9", "value": "0"},
                                                                {"text": "4:3", "value": "1"}],
            "selected_capture_mode": "0", "support_edge_recording": 1, "edge_recording_enabled": 0,
            "edge_recording_time_profile_index": ALL_DAY, "normal_enabled_streams": "100",
            "alarm_enabled_streams": "110",
            "stream_data": [_stream(["2560x1440", "1920x1080"], "2560x1440", "15", "4096000bps", 1, 1),
                            _stream(["1280x720", "640x360"], "1280x720", "15", "Normal", 0, 1),
                            _stream(["640x360"], "640x360", "10", "Low", 0, 0)],
            "multi_single_stream_data": [_stream(["2560x1440", "1920x1080"], "1920x1080", "25", "High")]})
    elif model == FISHEYE:
        modes = [{"text": "Fisheye", "value": "0"}, {"text": "Panorama", "value": "1"},
                 {"text": "Quad", "value": "2"}]
        record.update({
            "support_camera_rotate": 0, "support_fisheye_mount_type": 1,
            "fisheye_mount_type_options": [{"text": "Ceiling", "value": "0"}, {"text": "Wall", "value": "1"},
                                           {"text": "Floor", "value": "2"}],
            "fisheye_mount_type": "0", "support_display_mode": 1, "selected_display_mode": 0,
            "display_mode_options": [{"value": "0", "display_mode": modes}, {"value": "1", "display_mode": modes[:2]},
                                     {"value": "2", "display_mode": modes}],
            "support_user_define_fisheye": 1, "user_define_fisheye": 0, "support_immer_vision": 1,
            "immer_vision_enabled": 0, "immer_vision_len_type": "0",
            "immer_vision_len_options": [{"text": "B5", "value": "0"}, {"text": "C2", "value": "1"}],
            "stream_data": [_stream(["2560x1440", "1920x1080"], "2560x1440", "10", "High")]})
    elif model == BOX:
        record.update({"support_protocol": 0, "support_camera_rotate": 0, "support_camera_mirror": 0,
                       "stream_data": [_stream(["1280x720", "640x360"], "1280x720", "15", "Normal",
                                               codecs=("H.264",))]})
    return record


def _known_model(model: str) -> bool:
    return any(m["value"] == model for b in CATALOGUE["brands"] for m in b["models"])


def _port_ok(port) -> bool:
    try:
        return 1 <= int(str(port)) <= 65535
    except ValueError:
        return False


def _refused(code: int) -> Response:
    return Response.json({"success": False, "error_code": code})


_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}


def _fresh(server) -> Dict[str, Any]:
    # Channels an earlier set_settings added leave the server with the state,
    # and its clients hear of it.
    gone = [c for c in server.cameras if c.raw.get("added_by_config")]
    server.cameras[:] = [c for c in server.cameras if not c.raw.get("added_by_config")]
    _push_channels(server, gone, removed=True)
    cameras = []
    for cam in server.cameras:
        model = str(cam.raw.get("config_model") or (FISHEYE if cam.fisheye else DOME))
        cameras.append({"guid": cam.guid, "name": cam.name, "brand": "SimCam", "model": model,
                        "ip": "127.0.0.%d" % (10 + cam.channel), "port": 80, "rtsp_port": "554", "https_port": "",
                        "rtsp_wanport": "", "https_wanport": "", "account": "admin", "password": "pw%d" % cam.channel})
    profiles = {cam.guid: {"normal": str(cam.raw.get("recording_schedule") or ""),
                           "snapshot": str(cam.raw.get("snapshot_schedule") or ""),
                           "edge": str(cam.raw.get("edge_schedule") or "")} for cam in server.cameras}
    return {"cameras": cameras, "added": [], "settings": {}, "requests": [], "refuse": None,
            "time_profiles": profiles,
            "pre_recording": {c["guid"]: [5, 10] for c in cameras},
            "refuse_names": [], "status": 200, "garbage": False, "imports": 0, "import_files": {},
            "discoverable": [dict(c) for c in server.raw.get("discoverable") or []], "scan_rounds": 0,
            "adding": False, "add_delay_ms": 0,
            "cmv": dict(server.raw["cmv"]) if isinstance(server.raw.get("cmv"), dict) else None,
            "html_setting_option": 0, "previews": [],
            "preview_refuse": None, "rec_status_after": 2, "rec_polls": {}, "image_refuse": [], "images": [],
            "catalogue": dict(server.raw["catalogue"]) if isinstance(server.raw.get("catalogue"), dict) else None}


def _of(server) -> Dict[str, Any]:
    # A fresh state only when there is none: making one takes the channels
    # added since off the server (and announces it), so it must not run on
    # every request.
    state = _state.get(server.name)
    if state is None:
        state = _state[server.name] = _fresh(server)
    return state


def pre_recording(server) -> List[Dict[str, Any]]:
    """The cameras' recording times as the event capabilities list them."""
    with _lock:
        state = _of(server)
        return [{"guid": g, "pre_rec_sec": t[0], "post_rec_sec": t[1]} for g, t in state["pre_recording"].items()]


TIME_PROFILE_FIELDS = (("normal", "recording_time_profile_index"), ("snapshot", "snapshot_time_profile_index"),
                       ("edge", "edge_recording_time_profile_index"))


def schedule_users(server, schedule: str) -> List[Dict[str, str]]:
    """The cameras whose continuous, snapshot or edge recording uses the
    schedule, in camera order: [{"guid", "name"}]."""
    with _lock:
        state = _of(server)
        return [{"guid": c["guid"], "name": c["name"]} for c in state["cameras"] + state["added"]
                if schedule and schedule in state["time_profiles"].get(c["guid"], {}).values()]


def _check_time_profile(state, form: Dict[str, str]) -> Response:
    schedule = form.get("profile_index", "")
    if not schedule:
        return Response.json({"success": False, "error_code": 22})
    lists = {kind: ",".join(c["guid"] for c in state["cameras"] + state["added"]
                            if state["time_profiles"].get(c["guid"], {}).get(kind) == schedule)
             for kind, _ in TIME_PROFILE_FIELDS}
    return Response.json({"success": True, "datas": [lists]})


def _set_pre_recording(state, form: Dict[str, str]) -> Response:
    guid = form.get("guid", "")
    if _find(state, guid) is None:
        return Response.json({"success": False, "error_code": 4})
    try:
        pre, post = int(form.get("pre_recording_time", "")), int(form.get("post_recording_time", ""))
    except ValueError:
        return Response.json({"success": False, "error_code": 22})
    if not (2 <= pre <= 300 and 10 <= post <= 300):
        return Response.json({"success": False, "error_code": 22})
    state["pre_recording"][guid] = [pre, post]
    return Response.json({"success": True})


def _find(state, guid: str):
    for c in state["cameras"] + state["added"]:
        if c["guid"] == guid:
            return c
    return None


def _model_text(value: str) -> str:
    for b in CATALOGUE["brands"]:
        for m in b["models"]:
            if m["value"] == value:
                return m["text"]
    return value


def _umsid(brand: str, model: str):
    for b in CATALOGUE["brands"]:
        if b["text"] != brand:
            continue
        for m in b["models"]:
            if model in (m["text"], m["value"]):
                return m["value"]
        return None
    return None


def _edit_settings(state, guid: str) -> Dict[str, Any]:
    cam = _find(state, guid)
    record = _options(cam["model"] if cam else DOME)
    profiles = state["time_profiles"].get(guid, {})
    record["recording_time_profile_index"] = profiles.get("normal") or "DEFAULT-SCHEDULE"
    record["snapshot_time_profile_index"] = profiles.get("snapshot") or "DEFAULT-SCHEDULE"
    if "edge_recording_time_profile_index" in record and profiles.get("edge"):
        record["edge_recording_time_profile_index"] = profiles["edge"]
    if guid in state["pre_recording"]:
        record["pre_recording_time"], record["post_recording_time"] = state["pre_recording"][guid]
    _remember(record, state["settings"].get(guid, {}).get("fields", {}))
    # An imported camera's record is the one its file row carried.
    record.update(state["settings"].get(guid, {}).get("record", {}))
    return record


# Form fields of set_settings and the record fields they set.
REMEMBERED = (("protocol_type", "selected_protocol", str), ("camera_rotate", "selected_camera_rotate", str),
              ("capture_mode", "selected_capture_mode", str), ("fisheye_mount_type", "fisheye_mount_type", str),
              ("orv_multi_stream_mode", "orv_multi_stream_mode", int),
              ("enabled_camera_mirror", "enabled_camera_mirror", int),
              ("user_define_fisheye", "user_define_fisheye", int),
              ("video_enabled", "video_enabled", lambda v: v == "1"),
              ("audio_enabled", "audio_enabled", lambda v: v == "1"),
              ("edge_recording_enabled", "edge_recording_enabled", int),
              ("auto_snapshot_enabled", "auto_snapshot_enabled", lambda v: v == "1"),
              ("auto_snapshot_stream_id", "auto_snapshot_stream_id", int),
              ("take_snapshot_each_min", "take_snapshot_each_min", int), ("save_mode", "save_mode", str),
              ("remote_ip", "remote_ip", str), ("remote_share", "remote_share", str),
              ("remote_folder", "remote_folder", str), ("remote_account", "remote_account", str),
              ("remote_password", "remote_password", str))


def _remember(record: Dict[str, Any], fields: Dict[str, str]) -> None:
    """What an earlier set_settings chose shows in the camera's record."""
    for field, key, convert in REMEMBERED:
        if field in fields:
            try:
                record[key] = convert(fields[field])
            except ValueError:
                pass
    for field, key in (("stream_data", "stream_data"), ("multi_single_stream_data", "multi_single_stream_data")):
        try:
            chosen = json.loads(fields[field]) if field in fields else []
        except ValueError:
            chosen = []
        for stream, choice in zip(record.get(key) or [], chosen if isinstance(chosen, list) else []):
            for part in ("resolution", "frame_rate", "video_codec", "video_quality"):
                if isinstance(choice, dict) and choice.get(part):
                    stream["selected_" + part] = str(choice[part])
    streams = record.get("multi_single_stream_data") if "multi_single_stream_data" in fields else record["stream_data"]
    for field, part in (("normal_enabled_streams", "enable_normal_recording"),
                        ("alarm_enabled_streams", "enable_alarm_recording")):
        if field in fields:
            record[field] = fields[field]
            for stream, digit in zip(streams or [], fields[field]):
                stream[part] = 1 if digit == "1" else 0


def _entries(form: Dict[str, str]):
    """The connection list of a set_settings form, or the refusal."""
    try:
        entries = json.loads(form.get("connection", ""))
    except ValueError:
        entries = None
    if not isinstance(entries, list) or not all(isinstance(e, dict) for e in entries):
        return None, _refused(ERR_DATA)
    return entries, None


def _entry_refusal(state, e: Dict[str, Any]):
    name = str(e.get("name", ""))
    if name in state["refuse_names"] or any(ch in FORBIDDEN_NAME for ch in name):
        return _refused(ERR_NAME)
    if "port" in e and not _port_ok(e.get("port")):
        return _refused(ERR_PORT)
    if e.get("guid") and _find(state, str(e["guid"])) is None:
        return _refused(ERR_GUID)
    if not e.get("guid") and not _known_model(str(e.get("model", ""))):
        return _refused(ERR_MODEL)
    return None


def _preview(state, form: Dict[str, str]) -> Response:
    """set_settings with preview=1: the settings tried on the camera's live
    stream, nothing kept; its stream counts as starting again."""
    entries, refusal = _entries(form)
    if refusal:
        return refusal
    if len(entries) != 1 or not entries[0].get("guid"):
        return _refused(ERR_DATA)
    refusal = _entry_refusal(state, entries[0])
    if refusal:
        return refusal
    if state["preview_refuse"] is not None:
        return _refused(int(state["preview_refuse"]))
    guid = str(entries[0]["guid"])
    state["previews"].append({"guid": guid, "fields": {k: v for k, v in form.items() if k != "connection"}})
    state["rec_polls"][guid] = 0
    return Response.json({"success": True})


def _add_channel(server, target: Dict[str, Any]):
    """A scenario camera for a camera set_settings added, so that channel
    lists, live streams and images know it."""
    from .scenario import Camera, Stream
    streams = len(_options(target["model"])["stream_data"])
    cam = Camera(channel=max([c.channel for c in server.cameras] + [0]) + 1, name=target["name"],
                 guid=target["guid"], streams=[Stream(index=i) for i in range(streams)],
                 raw={"added_by_config": True, "brand": target["brand"], "model": _model_text(target["model"]),
                      "umsid": target["model"], "config_model": target["model"]})
    server.cameras.append(cam)
    return cam


def _push_channels(server, cams, removed: bool = False) -> None:
    """Tells the server's clients of new or removed channels (channel list,
    change: retrieve 0 added, 1 removed)."""
    import asyncio
    try:
        asyncio.get_running_loop()
    except RuntimeError:
        return
    if not cams or _ctx is None:
        return
    from . import notices
    listed = [dict(notices.channel_object(server, c), retrieve=1 if removed else 0) for c in cams]
    text = json.dumps({"server": {
        "notice_reason": {"type": notices.CHANNEL_LIST, "action": 3000, "command_id": ""},
        "channel_information": {"channel_list": listed}}})
    asyncio.ensure_future(_ctx.notices.push(server.name, text))


def _set_settings(server, state, form: Dict[str, str]):
    if state["status"] != 200:
        return Response.json({"success": False, "error_code": -1}, state["status"])
    if state["garbage"]:
        return Response(200, "<html>busy</html>", "text/html")
    if form.get("preview") == "1":
        return _preview(state, form)
    if state["refuse"]:
        return Response.json({"success": False, "error_code": int(state["refuse"].get("error_code", -1))})
    entries, refusal = _entries(form)
    if refusal:
        return refusal
    for e in entries:
        refusal = _entry_refusal(state, e)
        if refusal:
            return refusal
    imported = _import_rows(state, form)
    if imported is None:
        return _refused(25)
    fields = {k: v for k, v in form.items() if k != "connection"}
    new_cams = []
    for e in entries:
        record = {"name": str(e.get("name", "")), "model": str(e.get("model", "")), "ip": str(e.get("ip", "")),
                  "port": e.get("port"), "rtsp_port": str(e.get("rtsp_port", "")),
                  "https_port": str(e.get("https_port", "")), "account": str(e.get("account", "")),
                  "password": str(e.get("password", ""))}
        guid = e.get("guid")
        target = _find(state, str(guid)) if guid else None
        if target is None:
            target = {"guid": uuid.uuid4().hex.upper(), "brand": "", "rtsp_wanport": "", "https_wanport": ""}
            for b in CATALOGUE["brands"]:
                if any(m["value"] == record["model"] for m in b["models"]):
                    target["brand"] = b["text"]
            state["added"].append(target)
            target.update(record)
            new_cams.append(_add_channel(server, target))
        target.update(record)
        state["settings"][target["guid"]] = {"fields": fields}
        _apply_imported(state, imported, target)
        profiles = state["time_profiles"].setdefault(target["guid"], {"normal": "", "snapshot": "", "edge": ""})
        for kind, field in TIME_PROFILE_FIELDS:
            if field in fields:
                profiles[kind] = fields[field]
        try:
            times = [int(fields.get("pre_recording_time", "")), int(fields.get("post_recording_time", ""))]
            state["pre_recording"][target["guid"]] = times
        except ValueError:
            pass
    _push_channels(server, new_cams)
    return Response.json({"success": True})


def _model_check(state, form: Dict[str, str]) -> Response:
    """Whether the cameras about to be configured together share a model."""
    try:
        cams = json.loads(form.get("data", "")).get("camera")
    except (ValueError, AttributeError):
        cams = None
    if not isinstance(cams, list) or not cams or not all(isinstance(c, dict) for c in cams):
        return _refused(ERR_DATA)
    for c in cams:
        if not _known_model(str(c.get("umsid", ""))):
            return _refused(ERR_MODEL)
        if not _port_ok(c.get("port", "")):
            return _refused(ERR_PORT)
    return Response.json({"success": True, "different": len({str(c["umsid"]) for c in cams}) > 1})


def _setting_option(state, form: Dict[str, str]) -> Response:
    """The settings record offered for a camera about to be added; control's
    "html_setting_option" answers that many first with an HTML error page."""
    if state["html_setting_option"] > 0:
        state["html_setting_option"] -= 1
        return Response(200, "<html><body>502 Bad Gateway</body></html>", "text/html")
    if not _known_model(form.get("umsid", "")):
        return _refused(ERR_MODEL)
    if not _port_ok(form.get("port", "")):
        return _refused(ERR_PORT)
    return Response.json(_options(form["umsid"]))


def _constraint(state, q: Dict[str, str]) -> Response:
    """The stream choices still allowed with those in the query: the frame
    rates narrow with the resolution; a choice not allowed gives way to the
    nearest one that is."""
    model = q.get("umsid", "")
    if not _known_model(model):
        return _refused(ERR_MODEL)
    if "port" in q and not _port_ok(q["port"]):
        return _refused(ERR_PORT)
    options = _options(model)
    key = "multi_single_stream_data" if "multi_single_stream_data" in q else "stream_data"
    try:
        chosen = json.loads(q.get(key, "[]"))
    except ValueError:
        chosen = None
    if not isinstance(chosen, list):
        return _refused(ERR_DATA)
    answer = []
    for i, stream in enumerate(options.get(key) or []):
        choice = chosen[i] if i < len(chosen) and isinstance(chosen[i], dict) else {}
        values = lambda part: [e["value"] for e in stream[part]]
        res = str(choice.get("resolution") or stream["selected_resolution"])
        res = res if res in values("resolution") else stream["selected_resolution"]
        rates = FRAME_RATES[res]
        rate = str(choice.get("frame_rate") or stream["selected_frame_rate"])
        if rate not in rates:
            rate = max((r for r in rates if int(r) <= int(rate)) if rate.isdigit() else rates, key=int,
                       default=rates[0])
        out = dict(stream, frame_rate=_pairs(rates), selected_resolution=res, selected_frame_rate=rate)
        for part in ("video_codec", "video_quality"):
            if choice.get(part) in values(part):
                out["selected_" + part] = choice[part]
        for flag in ("enable_normal_recording", "enable_alarm_recording"):
            out.pop(flag, None)
        answer.append(out)
    return Response.json({"success": True, key: answer})


def rec_status(server, form: Dict[str, str]) -> Response:
    """``camera_status.cgi act=rec_status``: whether a camera's stream records
    again after a preview; true from control's "rec_status_after" polls on
    (never when negative)."""
    with _lock:
        state = _of(server)
        guid = form.get("guid", "")
        if _find(state, guid) is None:
            return _refused(ERR_GUID)
        polls = state["rec_polls"][guid] = state["rec_polls"].get(guid, 0) + 1
        after = int(state["rec_status_after"])
        return Response.json({"success": True, "rec_status": 0 <= after <= polls})


def live_image_refused(server, guid: str) -> bool:
    """Whether control's "image_refuse" lists the camera: its live image then
    fails."""
    with _lock:
        return guid in _of(server)["image_refuse"]


async def test_image(ctx, request) -> Response:
    """The test form of ``getliveimage.cgi`` (``test=yes``): a snapshot of the
    camera at ``ip``/``port`` with ``user``/``passwd``, before the server
    keeps it; a model not in the catalogue or a port outside 1..65535 gives
    404. Kept in the state's "images" as sent."""
    from . import live
    q, server = request.query, request.server
    with _lock:
        _of(server)["images"].append(dict(q))
    if not _known_model(q.get("umsid", "")) or not q.get("ip") or not _port_ok(q.get("port", "")):
        return Response(404, "camera not reachable\n")
    cam = next((c for c in server.cameras if c.streams), None)
    if cam is None:
        return Response(404, "camera not reachable\n")
    plan = live.plan_for(cam, cam.streams[0])
    import asyncio
    data = await asyncio.to_thread(live.media_cache(ctx).still, plan.video)
    return Response(200, data, content_type="image/jpeg")


def _scan_xml(cameras: List[Dict[str, Any]]) -> str:
    from xml.sax.saxutils import escape
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<msas>"]
    for c in cameras:
        out.append("<camera><umsid>%s</umsid><address>%s</address><vender>%s</vender><model>%s</model>"
                   "<mac_addr>%s</mac_addr>" % tuple(escape(str(c.get(k, ""))) for k in
                                                       ("umsid", "address", "brand", "model", "mac")))
        if c.get("port") is not None:
            out.append("<port>%s</port>" % escape(str(c["port"])))
        out.append("</camera>")
    out.append("</msas>")
    return "\n".join(out)


def _in_range(address: str, start: str, end: str) -> bool:
    try:
        a, lo, hi = (ipaddress.ip_address(x.strip()) for x in (address, start, end))
    except ValueError:
        return False
    return lo <= a <= hi


def _scan_round(state, q) -> Response:
    """One round of the camera scan: the basic scan's cameras known by this
    round, or the advanced scan's cameras of the other network in range."""
    sub = q.get("sub_function", "")
    if sub not in ("Start_basic", "Start_basic_advanced"):
        return Response.json({"success": False, "error_code": 2})
    state["scan_rounds"] += 1
    rounds = state["scan_rounds"]
    if sub == "Start_basic":
        found = [c for c in state["discoverable"] if c.get("network", "nas") != "other"
                 and int(c.get("round", 1)) <= rounds]
    else:
        port = q.get("port", "").strip()
        found = [c for c in state["discoverable"] if c.get("network") == "other"
                 and int(c.get("round", 1)) <= rounds
                 and _in_range(str(c.get("address", "")), q.get("ip_start", ""), q.get("ip_end", ""))
                 and (not port or str(c.get("port")) == port)]
    return Response(200, _scan_xml(found), "text/xml")


def _camera_test(state, q) -> Response:
    """A connection test: 0 when a camera at that address and port takes the
    credentials, -2 when it refuses them, -1 when nothing is there."""
    address, port = q.get("ipcam_address", ""), q.get("ipcam_port", "")
    known = [(str(c.get("address", "")), str(c.get("port", "")), str(c.get("account", "")),
              str(c.get("password", ""))) for c in state["discoverable"]]
    known += [(str(c.get("ip", "")), str(c.get("port", "")), str(c.get("account", "")), str(c.get("password", "")))
              for c in state["cameras"] + state["added"]]
    there = [k for k in known if k[0] == address and k[1] == port]
    if not there:
        return Response(200, "-1", "text/plain")
    creds = (q.get("ipcam_username", ""), q.get("ipcam_password", ""))
    return Response(200, "0" if any(k[2:] == creds for k in there) else "-2", "text/plain")


def _guarded_set_settings(server, state, form: Dict[str, str]):
    """set_settings with the server's one-add-at-a-time rule: an add (an entry
    without guid) while another add runs is refused; an add takes
    ``add_delay_ms`` when control asks for it."""
    try:
        entries = json.loads(form.get("connection", ""))
        adds = isinstance(entries, list) and any(isinstance(e, dict) and not e.get("guid") for e in entries)
    except ValueError:
        adds = False
    if not adds:
        return _set_settings(server, state, form)
    if state["adding"]:
        return Response.json({"success": False, "error_code": 11})
    delay = int(state.get("add_delay_ms") or 0)
    if delay <= 0:
        return _set_settings(server, state, form)
    state["adding"] = True

    async def later():
        try:
            await asyncio.sleep(delay / 1000.0)
        finally:
            with _lock:
                state["adding"] = False
        with _lock:
            return _set_settings(server, state, form)
    return later()


def _import(state, request) -> Response:
    from .firmware import _multipart_file
    part = _multipart_file(request, "importname")
    if part is None:
        return Response.json({"success": False, "error_code": 22})
    name, data, _ = part
    try:
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    except UnicodeDecodeError:
        return Response.json({"success": False, "error_code": 23})
    if not rows or rows[0] != HEADER:
        return Response.json({"success": False, "error_code": 24})
    datas: List[Dict[str, Any]] = []
    configs: List[str] = []
    for r in rows[1:]:
        if not any(r):
            continue
        r = (r + [""] * len(HEADER))[:len(HEADER)]
        umsid = _umsid(r[1], r[2])
        datas.append({"name": r[0], "brand": r[1], "model": r[2], "ip": r[3],
                      "port": int(r[4]) if r[4].isdigit() else 80, "rtsp_port": int(r[5]) if r[5].isdigit() else 554,
                      "https_port": int(r[8]) if r[8].isdigit() else 0, "account": r[6], "password": r[7],
                      "umsid": umsid or "", "status": 0 if umsid else 1})
        configs.append(r[9])
    state["imports"] += 1
    file_name = "import_%d_%s" % (state["imports"], name)
    _keep_import_file(state, file_name, datas, configs)
    return Response.json({"success": True, "import_file_name": file_name, "datas": datas})


def _keep_import_file(state, file_name: str, datas: List[Dict[str, Any]], configs: List[str]) -> None:
    """The rows of an uploaded file, by camera name and address, with their
    Config column read: what a later set_settings with import_config=1 and
    this camera_import_file applies to the camera it adds."""
    state["import_files"][file_name] = [{"name": d["name"], "ip": d["ip"], "config": _read_config(config)}
                                        for d, config in zip(datas, configs)]


def _read_config(text: str):
    """The Config column: Base64 of a JSON object; None when empty, "bad"
    when it is not readable."""
    if not text:
        return None
    try:
        value = json.loads(base64.b64decode(text, validate=True).decode("utf-8"))
    except (ValueError, UnicodeDecodeError, binascii.Error):
        return "bad"
    return value if isinstance(value, dict) else "bad"


def _import_rows(state, form: Dict[str, str]):
    """The kept rows of the file a set_settings imports from: [] without
    import_config=1 or without camera_import_file, None for a file never
    uploaded (refused)."""
    if form.get("import_config") != "1" or not form.get("camera_import_file"):
        return []
    return state["import_files"].get(form["camera_import_file"])


def _apply_imported(state, rows, target) -> None:
    """An imported camera takes the stream and recording settings its row of
    the file carries (kept as its settings record; "import_config" in the
    camera's settings says whether a readable one was applied)."""
    if not rows:
        return
    config = next((r["config"] for r in rows if (r["name"], r["ip"]) == (target.get("name"), target.get("ip"))),
                  None)
    settings = state["settings"][target["guid"]]
    settings["import_config"] = "applied" if isinstance(config, dict) else ("unreadable" if config else "none")
    if isinstance(config, dict):
        settings["record"] = dict(config)


def _answer(request, state):
    path = request.path[len(request.server.prefix):]
    q = request.query
    if path == "/apis/cam_info.json":
        return Response.json(state["catalogue"] if state["catalogue"] is not None else CATALOGUE)
    if path == "/apis/camera_configuration.cgi":
        if q.get("act") != "get_settings":
            return Response.json({"success": False, "error_code": 2})
        guid = request.form().get("guids", "")
        cam = _find(state, guid)
        return Response.json({"success": True, "items": [dict(cam)] if cam else []})
    if path == "/apis/recording_settings.cgi":
        form = request.form() if request.method == "POST" else {}
        act = form.get("act", q.get("act", ""))
        handler = RECORDING_SETTINGS_ACTS.get(act)
        if handler is None:
            return _refused(ERR_ACT)
        return handler(request, state, form)
    if path == "/apis/cam_cfg_backup.cgi":
        return _import(state, request)
    if path == "/apis/cmv_info.cgi":
        return _cmv_status(state, q)
    if path == "/apis/get_msas_list.cgi":
        return _scan_round(state, q)
    if path == "/apis/ipcam_test.cgi":
        return _camera_test(state, q)
    return Response(404, "not found\n")


def _for_edit(request, state, form):
    if _find(state, form.get("guid", "")) is None:
        return _refused(ERR_GUID)
    return Response.json(_edit_settings(state, form.get("guid", "")))


RECORDING_SETTINGS_ACTS = {
    "get_settings_for_edit": _for_edit,
    "set_settings": lambda request, state, form: _guarded_set_settings(request.server, state, form),
    "set_pre_recording": lambda request, state, form: _set_pre_recording(state, form),
    "check_time_profile": lambda request, state, form: _check_time_profile(state, form),
    "model_check": lambda request, state, form: _model_check(state, form),
    "get_setting_option": lambda request, state, form: _setting_option(state, form),
    "get_constraint": lambda request, state, form: _constraint(state, request.query),
}


def _cmv_status(state, q) -> Response:
    cmv = state["cmv"]
    if cmv is None:
        return Response(404, "not found\n")
    if q.get("act") != "status":
        return Response.json({"success": False})
    answer = {"success": True, "cmv_activated": bool(cmv.get("activated", False))}
    for field, key in (("name", "display_name"), ("id", "zpkg_name")):
        if field in cmv:
            answer[key] = str(cmv[field])
    return Response.json(answer)


def _change_records(state, records: dict) -> None:
    """Control's "records" {camera guid: {field: value}}: fields of the
    cameras' connection records changed (name, model, password ...), for
    exports of awkward names and planted secrets."""
    for guid, fields in (records or {}).items():
        camera = _find(state, str(guid))
        if camera is not None and isinstance(fields, dict):
            camera.update({k: v for k, v in fields.items() if k != "guid"})


def _change(state, body: dict) -> None:
    _change_records(state, body.get("records"))
    for key in ("refuse", "refuse_names", "status", "garbage", "add_delay_ms", "html_setting_option",
                "preview_refuse", "rec_status_after", "image_refuse"):
        if key in body:
            state[key] = body[key]
    for guid, kinds in (body.get("time_profiles") or {}).items():
        profiles = state["time_profiles"].setdefault(str(guid), {"normal": "", "snapshot": "", "edge": ""})
        for kind, _ in TIME_PROFILE_FIELDS:
            if kind in (kinds or {}):
                profiles[kind] = str(kinds[kind] or "")
    if "discoverable" in body:
        state["discoverable"] = [dict(c) for c in body["discoverable"] or []]
        state["scan_rounds"] = 0
    if "cmv" in body:
        state["cmv"] = dict(body["cmv"]) if isinstance(body["cmv"], dict) else None
    if "catalogue" in body:
        state["catalogue"] = dict(body["catalogue"]) if isinstance(body["catalogue"], dict) else None


def control(ctx, method: str, body: dict) -> dict:
    from . import recordedcgi
    return recordedcgi.control(ctx, method, body, lock=_lock, states=_state, fresh=_fresh, state_of=_of,
                               change=_change)


_ctx = None


def register(router, ctx, server) -> None:
    global _ctx
    _ctx = ctx
    from . import recordedcgi
    from .agent_rest import query_form_accepted
    routes = [("/apis/cam_info.json", ("GET",)), ("/apis/cmv_info.cgi", ("GET",)),
              ("/apis/get_msas_list.cgi", ("GET",)), ("/apis/ipcam_test.cgi", ("GET",)),
              ("/apis/recording_settings.cgi", ("GET", "POST"))]
    routes += [(p, ("POST",)) for p in ("/apis/camera_configuration.cgi", "/apis/cam_cfg_backup.cgi")]
    recordedcgi.register(
        router, ctx, server, lock=_lock, state_of=_of, routes=routes,
        record=lambda request: {"content_type": request.headers.get("Content-Type") or "",
                                "authorization": request.headers.get("Authorization") or "",
                                "body": request.text() if not request.path.endswith("cam_cfg_backup.cgi")
                                else "(file)"},
        accepted=lambda request: recordedcgi.document_form(request) or query_form_accepted(request), refusal=({"success": False, "error_code": -1}, 401), answer=_answer)
