"""The recording server's side of the agent's PTZ, manual-recording, audit,
watermark and server-log requests, strict about what it receives.

Each handler checks the request as a recording server does and answers its
refusal form when something is wrong:

* PTZ (``/ptz/v1/channel_list/<ch>/ptz/...``): a known action word, a
  ``direction`` word for start and stop moves, integer ``x_axis``/``y_axis``,
  a preset object with an integer index and a text name, presets that exist
  for delete and goto, a tour body with its two switches and preset list.
  Command replies are ``{"error_code": "<n>", "error_message": m}``; refusals
  answer 400 (bad request) or 404 (unknown preset) with a non-zero code.
* Manual recording (``/apis/mrec.cgi``): ``ch`` not empty, ``act`` 0 or 1.
* Audit (``/logs/...SystemClient``): an object with an integer ``event_id``
  and text ``user``, ``source_ip``, ``source_name``; refusals answer 400 with
  ``{"code": 22, "mesg": m}`` (an integer code, as the servers send it).
* Watermarks: insert and update bodies must be JSON objects with the text
  members the client sends (else 400); delete needs the ``text`` query key.
  An unknown GUID is answered 200 with ``ret_code`` 404, as the servers do;
  each change is announced to the clients as notice 30 with its ``request_id``.
* Logistics search (``/orvproprojects/vendralogis/metadata`` at the server
  root): integer ``start`` and ``max_results``, the ``logisbox_no`` key always
  (empty matches every box), both picking-window keys or neither, integer
  times; refusals answer 400 with ``{"ret_code": 22, "mesg": m}``. The boxes
  are filtered by box number (part of it), the exact goods, ITF, pack, EAN and
  branch values and the window, then paged; ``act=getdisplayname`` answers
  the column names. POST ``/agent-ops {"logistics": [...]}`` sets the boxes
  (a box with a ``"server"`` name is that server's alone; every other box is
  every server's); ``{"logistics_columns": {<server>: [{"key",
  "display_name"}]}}`` gives a server its own column names;
  ``{"logistics_reply": {"ret_code", "mesg"}}`` makes every search answer that
  refusal (200, no data) until set to null. A stalled answer is the request
  fault ``{"kind": "slow", "path": "/orvproprojects/vendralogis/metadata"}``.
* Server log (``/apis/diagnosis.cgi?nvr_ddb=download``): the archive set by
  the control API (``POST /agent-ops {"log_archive": {"size", "filename",
  "delay", "quoted"}}``), streamed in chunks; "filename" null sends no
  disposition line, "quoted" true puts the name in double quotes.

``POST /agent-ops {"presets": {<ch>: {<index>: <name>}}}`` adds presets a goto
may name. State (per simulator, for tests to read through ``GET /agent-ops``): presets
and tours per channel, channels recording, audit entries, watermarks,
logistics boxes, and each channel's motion: ``"motion": {<ch>: {"moving":
<direction of the running continuous move> | null, "events": [{"t": <ms on
the simulator's monotonic clock>, "action": "start" | "stop" | <action word>
| "goto" | "set_pos", "direction"?, "preset"?, "x"?, "y"?, "was_moving"?}]}}``
(a stop records the direction it names and the move it ended).
"""

from __future__ import annotations

import asyncio
import json
import time
import urllib.parse
import uuid
from typing import Optional

from .http import Response

PTZ_WORDS = {"up", "down", "left", "right", "up_left", "up_right", "down_left", "down_right",
             "zoom_in", "zoom_out", "focus_far", "focus_near", "home", "auto_focus"}

DEFAULT_ARCHIVE = {"size": 22, "filename": "server_log.zip", "delay": 0.0}

LOGISTICS_COLUMNS = [{"key": "logisbox_no", "display_name": "Box number"},
                     {"key": "goods_name", "display_name": "Goods"},
                     {"key": "picking_time", "display_name": "Picked at"}]


def _box(no: str, goods: str, utc: int, branch: str, channels: int = 1, staff: str = "s1",
         zudav: str = "Z1") -> dict:
    names = {"s1": "Kim", "s2": "Lee", "s3": "Park"}
    return {"goods_num": 3, "picking_time_utc": utc, "picking_time": str(utc), "branch_id": branch,
            "branch_name": "Branch " + branch, "ean_no": "490" + no, "goods_id": goods, "goods_name": "Goods " + goods,
            "itf_no": "ITF" + no, "logisbox_no": no, "pack_barcode": "P" + no, "staff_id": staff,
            "staff_name": names.get(staff, staff), "zudav_name": zudav, "warehouse_id": "w1",
            "channel_guid_list": [{"guid": "ch-" + no + ("" if i == 0 else "-%d" % i), "name": "Dock " + no + ("" if i == 0 else "/%d" % i)}
                                  for i in range(channels)]}


def _boxes() -> list:
    # One box picked after 2038, so that 64-bit times are seen; one watched by
    # three channels, one by two.
    return [_box("B100", "G1", 1700000000, "7"), _box("B101", "G2", 1700003600, "7", 3, "s2", "Z2"),
            _box("B200", "G1", 4102444800, "8", 2, "s3", "Z3")]


def state(ctx) -> dict:
    return ctx.__dict__.setdefault("agent_ops", _fresh())


def _fresh() -> dict:
    return {"presets": {}, "tours": {}, "cruising": {}, "recording": {}, "audit": [],
            "watermarks": {}, "log_archive": dict(DEFAULT_ARCHIVE), "moves": [], "motion": {}, "logistics": _boxes(),
            "logistics_columns": {}, "logistics_reply": None, "resources": {}}


def resources(ctx, server) -> dict:
    """The views, e-maps (and their pictures) and metadata one server keeps
    for the agent's edits, first filled from the scenario: its views, its
    e-maps and the bookmarks its notices list."""
    per_server = state(ctx)["resources"]
    if server.name not in per_server:
        from .notices import emap_object
        marks = {}
        counts = server.raw.get("bookmarks", {})
        for cam in server.cameras:
            for i in range(int(counts.get(str(cam.channel), 0))):
                marks[str(uuid.uuid5(uuid.NAMESPACE_URL, f"{cam.guid}:bookmark:{i}"))] = {"scenario": True}
        per_server[server.name] = {
            "views": {v.guid: {"guid": v.guid, "name": v.name} for v in server.views},
            "emaps": {e["guid"]: {"guid": e["guid"], "name": e.get("name", "")}
                      for e in (emap_object(server, m) for m in server.raw.get("emaps", []))},
            "images": {}, "metadata": marks}
    return per_server[server.name]


def _add_resources(ctx, body: dict) -> None:
    """POST /agent-ops {"resources": {"server"?, "views", "emaps", "metadata"}}:
    ids that the edits then find (every server when "server" is absent)."""
    servers = [s for s in ctx.scenario.servers if body.get("server") in (None, s.name)]
    for server in servers:
        store = resources(ctx, server)
        for kind in ("views", "emaps", "metadata"):
            for guid in body.get(kind, []):
                store[kind].setdefault(str(guid), {"guid": str(guid)})


def control(ctx, method: str, body: dict) -> dict:
    st = state(ctx)
    if method == "DELETE":
        ctx.__dict__["agent_ops"] = _fresh()
        st = state(ctx)
        from .notices import clear_added_bookmarks
        clear_added_bookmarks()
    elif method == "POST" and isinstance(body.get("log_archive"), dict):
        st["log_archive"] = dict(DEFAULT_ARCHIVE, **body["log_archive"])
    elif method == "POST" and isinstance(body.get("logistics"), list):
        st["logistics"] = body["logistics"]
    elif method == "POST" and isinstance(body.get("logistics_columns"), dict):
        st["logistics_columns"].update(body["logistics_columns"])
    elif method == "POST" and "logistics_reply" in body:
        st["logistics_reply"] = body["logistics_reply"]
    elif method == "POST" and isinstance(body.get("resources"), dict):
        _add_resources(ctx, body["resources"])
    elif method == "POST" and isinstance(body.get("presets"), dict):
        # {<channel>: {<preset index>: <name>}}: presets a goto may name.
        for channel, entries in body["presets"].items():
            st["presets"].setdefault(str(channel), {}).update({str(k): str(v) for k, v in dict(entries).items()})
    return st


def _command(code: int = 0, message: str = "", status: int = 200) -> Response:
    return Response.json({"error_code": str(code), "error_message": message}, status)


def _is_int(v) -> bool:
    return isinstance(v, int) and not isinstance(v, bool)


def _int_text(text: Optional[str]) -> bool:
    if text is None:
        return False
    try:
        int(text, 10)
        return True
    except ValueError:
        return False


def _json_object(request):
    try:
        # The JSON PUT of the client sends the text's terminating NUL too.
        obj = json.loads(request.body.rstrip(b"\0").decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return obj if isinstance(obj, dict) else None


def _motion(st, channel: str, action: str, **fields) -> None:
    m = st["motion"].setdefault(channel, {"moving": None, "events": []})
    event = dict({"t": round(time.monotonic() * 1000.0, 3), "action": action}, **fields)
    if action == "start":
        m["moving"] = fields.get("direction")
    elif action == "stop":
        event["was_moving"] = m["moving"]
        m["moving"] = None
    m["events"].append(event)


def answer_ptz(ctx, request, rel: str) -> Response:
    """rel: the path after the product prefix, "/ptz/v1/channel_list/..."."""
    st = state(ctx)
    parts = rel.split("/")
    # "", "ptz", "v1", "channel_list", <ch>, "ptz", ...
    if len(parts) < 7 or parts[5] != "ptz":
        return _command(404, "no such PTZ resource", 404)
    channel = urllib.parse.unquote(parts[4])
    tail = parts[6:]
    m = request.method
    q = request.query
    if tail[0] == "action_list" and len(tail) == 3 and tail[2] == "invoke" and m == "PUT":
        word = tail[1]
        if word in ("start_move", "stop_move"):
            if q.get("direction") not in PTZ_WORDS:
                return _command(22, "unknown direction", 400)
            st["moves"].append([channel, word, q["direction"]])
            _motion(st, channel, "start" if word == "start_move" else "stop", direction=q["direction"])
            return _command()
        if word == "set_pos":
            if not (_int_text(q.get("x_axis")) and _int_text(q.get("y_axis"))):
                return _command(22, "bad position", 400)
            st["moves"].append([channel, word, q["x_axis"], q["y_axis"]])
            _motion(st, channel, "set_pos", x=int(q["x_axis"]), y=int(q["y_axis"]))
            return _command()
        if word not in PTZ_WORDS:
            return _command(22, "unknown action", 400)
        st["moves"].append([channel, word])
        _motion(st, channel, word)
        return _command()
    presets = st["presets"].setdefault(channel, {})
    if tail[0] == "preset_list":
        if len(tail) == 1 and m == "POST":
            body = _json_object(request)
            if (body is None or list(body.keys()) != ["preset_index", "preset_name"]
                    or not _is_int(body["preset_index"]) or not isinstance(body["preset_name"], str)):
                return _command(22, "bad preset", 400)
            presets[str(body["preset_index"])] = body["preset_name"]
            return _command()
        index = tail[1] if len(tail) > 1 else ""
        if not _int_text(index):
            return _command(22, "bad preset index", 400)
        if len(tail) == 2 and m == "DELETE":
            if index not in presets:
                return _command(404, "no such preset", 404)
            if q.get("preset_name") != presets[index]:
                return _command(22, "preset name does not match", 400)
            del presets[index]
            return _command()
        if tail[2:] == ["action_list", "goto", "invoke"] and m == "PUT":
            if index not in presets:
                return _command(404, "no such preset", 404)
            st["moves"].append([channel, "goto", index])
            _motion(st, channel, "goto", preset=int(index))
            return _command()
        return _command(404, "no such PTZ resource", 404)
    if tail[0] == "auto_cruising":
        if tail[1:2] == ["action_list"] and len(tail) == 4 and tail[3] == "invoke" and m == "PUT":
            if tail[2] not in ("true", "false"):
                return _command(22, "bad switch", 400)
            st["cruising"][channel] = tail[2] == "true"
            return _command()
        if tail[1:] == ["preset_list"] and m == "PUT":
            body = _json_object(request)
            if (body is None or not isinstance(body.get("stop_when_ptzing"), bool)
                    or not isinstance(body.get("enable"), bool) or not isinstance(body.get("preset_list"), list)):
                return _command(22, "bad tour", 400)
            for p in body["preset_list"]:
                if not (isinstance(p, dict) and _is_int(p.get("interval")) and _is_int(p.get("preset_index"))
                        and isinstance(p.get("snapshot"), bool)):
                    return _command(22, "bad tour preset", 400)
            st["tours"][channel] = body
            return _command()
    return _command(404, "no such PTZ resource", 404)


def answer_recording(ctx, request) -> Response:
    ch = request.query.get("ch", "")
    act = request.query.get("act")
    if request.method != "PUT" or not ch or act not in ("0", "1"):
        return _command(22, "bad recording request", 400)
    state(ctx)["recording"][ch] = act == "1"
    return _command()


# A fisheye camera's lens values until fisheye.cgi sets others; a camera's
# "dewarp" entry gives its own, "dewarp_defaults": false leaves the def_ keys
# out of the answer.
DEWARP_DEFAULT = {"radius_x": 0.5, "radius_y": 0.5, "latitude": 60.0, "radius_ratio": 0.2, "pan": 0}


def answer_fisheye(ctx, request) -> Response:
    """``fisheye.cgi`` (POST, body ``guid=…``): ``act=get_dewarp_setting``
    answers a fisheye stream's lens values (with ``def_`` keys), and
    ``act=set_dewarp`` stores the five values of the body and pushes the
    changed fisheye support (notice 18) to the server's clients."""
    form = {k: v[0] for k, v in urllib.parse.parse_qs(request.body.decode("utf-8", "replace")).items()}
    server = request.server
    cam = next((c for c in server.cameras if c.guid == form.get("guid")), None) if server else None
    try:
        index = int(request.query.get("stream_id", "0"))
    except ValueError:
        index = -1
    if request.method != "POST" or cam is None or not cam.fisheye or all(st.index != index for st in cam.streams):
        return Response.json({"success": False, "error_msg": "no such fisheye stream"})
    defaults = dict(DEWARP_DEFAULT, **cam.raw.get("dewarp", {}))
    saved = cam.__dict__.setdefault("dewarp_saved", {})
    act = request.query.get("act")
    if act == "get_dewarp_setting":
        data = dict(saved.get(index, defaults))
        if cam.raw.get("dewarp_defaults", True):
            data.update({"def_" + k: v for k, v in defaults.items()})
        return Response.json({"success": True, "data": data})
    if act == "set_dewarp":
        try:
            values = {k: float(form[k]) for k in DEWARP_DEFAULT}
        except (KeyError, ValueError):
            return Response.json({"success": False, "error_msg": "bad dewarp values"})
        saved[index] = values
        from . import notices
        text = json.dumps({"server": {
            "notice_reason": {"type": notices.FISHEYE_SUPPORT, "action": 0, "command_id": ""},
            "system_information": {"fisheye_support": notices.fisheye_support(server)}}})
        asyncio.ensure_future(ctx.notices.push(server.name, text))
        return Response.json({"success": True})
    return Response.json({"success": False, "error_msg": "unknown act"})


async def answer_live_image(ctx, request) -> Response:
    """``getliveimage.cgi``: the first picture of a camera's stream (``guid``,
    ``stream_id``) as a JPEG; 404 for an unknown camera or stream."""
    from . import live
    guid = request.query.get("guid", "")
    cam = next((c for c in request.server.cameras if c.guid == guid), None) if request.server else None
    try:
        index = int(request.query.get("stream_id", "0"))
    except ValueError:
        index = -1
    stream = next((st for st in cam.streams if st.index == index), None) if cam else None
    if stream is None:
        return Response(404, "no such camera stream\n")
    plan = live.plan_for(cam, stream)
    data = await asyncio.to_thread(live.media_cache(ctx).still, plan.video)
    return Response(200, data, content_type="image/jpeg")


def answer_audit(ctx, request) -> Response:
    body = _json_object(request)
    if (body is None or not _is_int(body.get("event_id"))
            or not all(isinstance(body.get(k), str) for k in ("user", "source_ip", "source_name"))):
        return Response.json({"code": 22, "mesg": "bad entry"}, 400)
    state(ctx)["audit"].append(body)
    return Response.json({"code": "0", "mesg": ""})


def _notify_watermark(ctx, request, guid: str, retrieve: int) -> None:
    """Every client of the server hears of a change, with the request's
    command id (``request_id``), as the servers announce it."""
    text = json.dumps({"server": {
        "notice_reason": {"type": 30, "action": 0, "command_id": request.query.get("request_id", "")},
        "user_added_resource": {"water_mark": {"watermark_list": [{"guid": guid, "retrieve": retrieve}]}}}})
    asyncio.ensure_future(ctx.notices.push(request.server.name if request.server else None, text))


def answer_logistics(ctx, request) -> Response:
    q = request.query
    st = state(ctx)
    server = getattr(request.server, "name", None)
    if q.get("act") == "getdisplayname":
        return Response.json({"ret_code": 0, "mesg": "",
                              "columns": st["logistics_columns"].get(server, LOGISTICS_COLUMNS)})

    def refuse(m: str) -> Response:
        return Response.json({"ret_code": 22, "mesg": m}, 400)

    if not _int_text(q.get("start")) or not _int_text(q.get("max_results")):
        return refuse("start and max_results must be integers")
    if "logisbox_no" not in q:
        return refuse("logisbox_no missing")
    window = [k in q for k in ("picking_start_time", "picking_end_time")]
    if any(window) and not all(window):
        return refuse("picking window needs both ends")
    if all(window) and not (_int_text(q["picking_start_time"]) and _int_text(q["picking_end_time"])):
        return refuse("picking times must be integers")
    if st["logistics_reply"]:
        return Response.json(dict(st["logistics_reply"]))
    rows = []
    for box in st["logistics"]:
        if box.get("server") not in (None, server):
            continue
        if q["logisbox_no"] and q["logisbox_no"] not in box.get("logisbox_no", ""):
            continue
        if any(k in q and box.get(k) != q[k] for k in ("goods_id", "itf_no", "pack_barcode", "ean_no", "branch_id")):
            continue
        if all(window) and not int(q["picking_start_time"]) <= box.get("picking_time_utc", 0) <= int(
                q["picking_end_time"]):
            continue
        rows.append(box)
    start, count = max(0, int(q["start"])), max(0, int(q["max_results"]))
    page = rows[start:start + count]
    return Response.json({"ret_code": 0, "mesg": "", "total_count": len(rows), "query_count": len(page),
                          "data": page})


def answer_watermark(ctx, request, rel: str) -> Response:
    marks = state(ctx)["watermarks"]
    m = request.method
    if rel == "/management/watermark/list" and m == "GET":
        return Response.json({"ret_code": 0, "watermarkList": list(marks.keys())})
    if rel in ("/management/watermark/insert", "/management/watermark/update") and m == "PUT":
        body = _json_object(request)
        keys = ["text", "content", "image"] if rel.endswith("insert") else ["GUID", "text", "content", "image"]
        if body is None or list(body.keys()) != keys or not all(isinstance(body[k], str) for k in keys):
            return Response.json({"ret_code": 22, "mesg": "bad watermark"}, 400)
        if rel.endswith("insert"):
            guid = str(uuid.uuid4())
        else:
            guid = body.pop("GUID")
            if guid not in marks:
                return Response.json({"ret_code": 404, "mesg": "no such watermark"})
        marks[guid] = body
        _notify_watermark(ctx, request, guid, 0 if rel.endswith("insert") else 2)
        return Response.json({"ret_code": 0, "GUID": guid})
    wid = urllib.parse.unquote(rel.rsplit("/", 1)[-1])
    if m == "DELETE":
        if "text" not in request.query:
            return Response.json({"ret_code": 22, "mesg": "text missing"}, 400)
        if marks.pop(wid, None) is None:
            return Response.json({"ret_code": 404, "mesg": "no such watermark"})
        _notify_watermark(ctx, request, wid, 1)
        return Response.json({"ret_code": 0})
    if m == "GET":
        w = marks.get(wid)
        if w is None:
            return Response.json({"ret_code": 404, "mesg": "no such watermark"})
        return Response.json({"ret_code": 0, "content": w.get("content", ""), "image": w.get("image", "")})
    return Response.json({"ret_code": 405, "mesg": "method"}, 405)


CHUNK = 1 << 20


def _disposition(spec: dict) -> str:
    name = spec["filename"]
    return f'attachment; filename="{name}"' if spec.get("quoted") else f"attachment; filename={name}"


async def stream_log_archive(ctx, request, writer) -> Optional[Response]:
    """Writes the archive itself (the connection closes after it); None."""
    if request.query.get("nvr_ddb") != "download":
        return Response.json({"error_code": "22", "error_message": "unknown command"}, 400)
    spec = state(ctx)["log_archive"]
    size = int(spec.get("size", 0))
    head = Response(200, b"", "application/octet-stream", close=True,
                    headers=[("Content-Length", str(size))]
                    + ([("Content-Disposition", _disposition(spec))] if spec.get("filename") is not None else []))
    writer.write(head.encode("HTTP/1.1"))
    await writer.drain()
    # A zip's end record first, then filler bytes: a recognisable archive of
    # any size without holding it in memory.
    block = (b"PK\x05\x06" + b"\0" * 18 + bytes(range(256)) * (CHUNK // 256))[:CHUNK]
    sent = 0
    delay = float(spec.get("delay", 0.0))
    while sent < size:
        n = min(CHUNK, size - sent)
        writer.write(block[:n])
        await writer.drain()
        sent += n
        if delay:
            await asyncio.sleep(delay)
    return None
