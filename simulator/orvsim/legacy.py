"""The older surveillance servers (scenario types 9 and 10) and their CGIs.

A legacy server answers under ``/cgi-bin/`` only (no REST API, no prefix):

* ``POST authLogin.cgi?user=U&pwd=<percent-encoded Base64 of the password>``
  (empty body) -> ``{"sid": ...}``; a refused sign-in -> ``{}`` (no sid);
  ``?logout=1&sid=S`` -> ``{}``. A sid from the control API (``add_sid``), from
  ``accepted_sids``, or a session a Center of the scenario made for the server
  (its list entry's ``autonomy_sid``) is accepted as well.
* Reads with HTTP Basic (a server user) and ``sid=``: ``param.cgi``
  (``action=list&group=System`` or ``group=Control.CACT&channel_id=N``),
  ``get_init_info.cgi?standard=1`` (text, camera blocks as hex-XOR lines),
  ``z_status.cgi?user=&standard=1`` (text), ``zstatusex.cgi?group=Channel``,
  ``getmultistreaminfo.cgi``, ``zcapabilities.cgi?group=Camera`` (XML),
  ``zplay.cgi?cmd=checkfile|searchfile`` (JSON), ``ptz.cgi?ch=&command=&arg=``
  (text "0" or a non-zero number), ``POST setcact.cgi?sid=`` (stores the
  cruising document, answers ``<return>0</return>``).
* ``surveillance/apis/fisheye.cgi`` with ``sid`` but no Basic check:
  ``act=get_def_table|get_user_table`` (XML lens tables) and
  ``act=get_dewarp_setting&ch=N`` (JSON).
* ``notify.cgi?clientVer=1&sid=S``: an open 200 reply without length into
  which the control API writes (``push``) and which it closes (``close``).

A wrong Basic pair answers 401, an unknown sid an XML ``return`` of -1 (a
text CGI "-1"). Faults come from ``/faults`` (kinds "status", "slow",
"close", "oversized", and the legacy ones "xml_return" (``return`` 1),
"cut" (200 with a Content-Length the body never reaches, then closed)).

Cameras of a legacy scenario server (all keys optional) ::

    {"channel": 1, "name": "Gate", "umsid": "CAM0001", "lan": "10.0.0.11",
     "wan": "198.51.100.11", "lan_port": 80, "wan_port": 8001,
     "cam_user": "camadmin", "cam_password": "...", "ptz": true,
     "ptz_capability": 15, "presets": ["Door", ""], "audio": true,
     "fisheye_type": -1, "mount_type": 1, "pan": 0,
     "cruising": {"enabled": true, "entries": [{"pset": 1, "interval": 10,
                                              "do_snapshot": 0}]},
     "streams": [{"fcc": "H264", "resolution": 6}], "rec_bits": 4,
     "dates": ["20261218"], "intervals": [{"rec_type": 2, "start_time": s,
                                           "end_time": s}]}  (s: server seconds)

Control API (``/legacy``): ``GET`` -> per server the stored cruising
documents, PTZ commands and open notify streams; ``POST`` with ``server``
and ``op``: "rename" (``channel``, ``name``), "remove" (``channel``), "add"
(``camera``), "set" (``channel``, ``fields``: camera keys such as
"stream_no" or "cruise_number" to announce huge counts), "reset" (the
scenario's cameras again), "add_sid"
(``sid``), "push" (``data``: text written to every open notify stream of
the server), "close" (closes them).
"""

from __future__ import annotations

import asyncio
import base64
import copy
import json
import secrets
import threading
from typing import Any, Dict, List, Optional
from xml.sax.saxutils import escape

from .http import Response

LEGACY_TYPES = (9, 10)

_lock = threading.Lock()
_state: Dict[str, "LegacyState"] = {}


class LegacyState:
    def __init__(self, server):
        self.server = server
        self.cameras: List[Dict[str, Any]] = [copy.deepcopy(c.raw) for c in server.cameras]
        for c, cam in zip(self.cameras, server.cameras):
            c.setdefault("channel", cam.channel)
            c.setdefault("name", cam.name)
        self.sids: Dict[str, str] = {}
        for s in server.raw.get("accepted_sids", []):
            self.sids[str(s)] = "center"
        self.cruising_posts: List[str] = []
        self.ptz_commands: List[Dict[str, str]] = []
        self.notify: List[asyncio.Queue] = []
        self.loop: Optional[asyncio.AbstractEventLoop] = None


def state(server) -> LegacyState:
    with _lock:
        st = _state.get(server.name)
        if st is None:
            st = _state[server.name] = LegacyState(server)
        return st


def _basic_ok(server, request) -> bool:
    auth = request.headers.get("Authorization", "") or ""
    if not auth.startswith("Basic "):
        return False
    try:
        user, _, pwd = base64.b64decode(auth[6:].strip()).decode("utf-8").partition(":")
    except Exception:
        return False
    return server.check_password(user, pwd)


def _sid_ok(ctx, st: LegacyState, request) -> bool:
    sid = request.query.get("sid", "")
    if sid in st.sids:
        return True
    # A session a Center of the scenario made for this server (the
    # autonomy_sid of its list entry).
    return bool(sid) and ctx.sessions.lookup(sid, st.server.name) is not None


def _xml(root: str, body: str, code: int = 0) -> Response:
    return Response.xml(f"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<{root}><return>{code}</return>{body}</{root}>")


def _el(name: str, value) -> str:
    return f"<{name}>{escape(str(value))}</{name}>"


def _int(value, default=0) -> int:
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


# --- replies -----------------------------------------------------------------

def system_xml(server) -> str:
    raw = server.raw
    stype = 1 if server.type == 10 else 0
    fields = [("tz", raw.get("tz", "Europe/Berlin")), ("ntp_server", raw.get("ntp_server", "pool.ntp.org")),
              ("ntp_enabled", raw.get("ntp_enabled", 1)), ("server_name", raw.get("server_name", server.name)),
              ("nas_system_version", raw.get("nas_system_version", "4.3.6")),
              ("system_version", raw.get("system_version", "5.1.0")), ("model_name", server.model),
              ("build_number", raw.get("build_number", "20261201")),
              ("mac_address", raw.get("mac_address", "00-11-22-AA-BB-CC")), ("system_type", stype),
              ("zpkg_version", raw.get("zpkg_version", server.version)),
              ("zpkg_build_date", raw.get("zpkg_build_date", "20261202")),
              ("timezone_bias", raw.get("timezone_bias", 60)), ("dst_bias", raw.get("dst_bias", 60))]
    return "".join(_el(k, v) for k, v in fields)


def hex_xor_line(text: str, key: int, salt: int) -> str:
    out = [f"{(salt << 8) | key:08X}"]
    for i, ch in enumerate(text.encode("latin-1")):
        out.append(f"{(((salt + i) & 0xFFFF) << 8) | (ch ^ key):08X}")
    return "".join(out)


def init_info_text(st: LegacyState) -> str:
    server = st.server
    lines = [f"server name={server.name}", f"version={server.version}", "build=20261201",
             f"channel number={len(st.cameras)}", "//----------"]
    for n, c in enumerate(st.cameras):
        key = 0x30 + (n * 7) % 0x40
        first = f"{_int(c.get('channel')):03d} {c.get('umsid', 'CAM%04d' % _int(c.get('channel')))} " \
                f"{c.get('lan', '10.0.0.%d' % (10 + n))} {c.get('wan', '198.51.100.%d' % (10 + n))}"
        user = str(c.get("cam_user", "camadmin"))
        pwd = str(c.get("cam_password", "cam-secret-%d" % _int(c.get("channel"))))
        second = f"{user:>32}{pwd:>32}{_int(c.get('lan_port', 80)):6d}{_int(c.get('wan_port', 8000 + n)):6d}"
        lines.append(hex_xor_line(first, key, 0x1234 + n))
        lines.append(hex_xor_line(second, key, 0x4321 + n))
    lines.append("----------//")
    return "\n".join(lines) + "\n"


def z_status_text(st: LegacyState) -> str:
    n = len(st.cameras)
    groups = ["".join("%X" % (_int(c.get("rec_bits", 4)) & 0xF) for c in st.cameras)]
    groups += ["".join("1" for _ in st.cameras) for _ in range(4)]
    return "OK\n" + f"{n:03d}" + "".join(groups) + "\n" + "".join(str(c.get("name", "")) + "\n" for c in st.cameras)


def zstatusex_xml(st: LegacyState) -> str:
    out = []
    for k, c in enumerate(st.cameras):
        out.append(f"<ch{k}>" + _el("umsid_undefined", c.get("umsid_undefined", 0)) +
                   _el("schedule_rec_enabled", c.get("schedule_rec", 1)) +
                   _el("manual_rec_enabled", c.get("manual_rec", 0)) +
                   _el("alarm_rec_enabled", c.get("alarm_rec", 1)) +
                   _el("connection_status", c.get("connection_status", 1)) +
                   _el("current_fps", c.get("fps", 15)) + _el("current_bitrate", c.get("bitrate", 2048)) + f"</ch{k}>")
    return "".join(out)


def multistream_xml(st: LegacyState) -> str:
    out = []
    for k, c in enumerate(st.cameras):
        streams = c.get("streams", [{"fcc": "H264", "resolution": 6}, {"fcc": "H264", "resolution": 2}])
        body = _el("stream_no", c.get("stream_no", len(streams)))
        for j, s in enumerate(streams):
            body += f"<stream{j}>" + _el("id", s.get("id", j)) + _el("fcc", s.get("fcc", "H264")) + \
                _el("resolution", s.get("resolution", 6)) + f"</stream{j}>"
        out.append(f"<ch{k}>{body}</ch{k}>")
    return "".join(out)


def preset_text(names: List[str]) -> str:
    out = f"{len(names):03d}"
    for name in names:
        data = name.encode("utf-8")[:99]
        out += "-?" if not data else f"{len(data):02d}" + data.hex().upper()
    return out


def capability_xml(st: LegacyState) -> str:
    out = []
    for k, c in enumerate(st.cameras):
        ptz = bool(c.get("ptz", False))
        out.append(f"<ch{k}>" + _el("audio", 1 if c.get("audio", True) else 0) + _el("audio_out", 1) +
                   _el("fisheye_type", c.get("fisheye_type", -1)) + _el("ptz", 1 if ptz else 0) +
                   _el("ptz_capability", str(c.get("ptz_capability", 15 if ptz else 0)) + " \n") +
                   _el("ptz_preset", c.get("ptz_preset_text", preset_text(c.get("presets", []) if ptz else []))) +
                   _el("ptz_preset_cap", 1) + f"</ch{k}>")
    return "".join(out)


def cruising_xml(c: Dict[str, Any]) -> str:
    cr = c.get("cruising", {})
    entries = cr.get("entries", [])
    body = "".join(f"<entry_{i}>" + _el("pset", e.get("pset", 1)) + _el("interval", e.get("interval", 10)) +
                   _el("do_snapshot", e.get("do_snapshot", 0)) + f"</entry_{i}>" for i, e in enumerate(entries))
    return _el("enabled", 1 if cr.get("enabled") else 0) + \
        f"<list>{_el('number', c.get('cruise_number', len(entries)))}{body}</list>"


LENS_DEFAULT = [{"Name": "Vendor A", "ID": "1", "models": [
    {"Name": "FE-1", "ID": "11", "sizes": [{"W": 1920, "H": 1920, "V": 1, "X": 960.5, "Y": 958.0,
                                            "Latitude": 90.0, "Ratio": 1.0},
                                           {"W": 2048, "H": 1536, "V": 2, "X": 1024.0, "Y": 768.0,
                                            "Ratio": 0.8}]}]}]
LENS_USER = [{"Name": "Own", "ID": "100", "models": [{"Name": "Lab lens", "ID": "101",
                                                      "sizes": [{"W": 1280, "H": 960, "V": 1, "X": 640.0}]}]}]


def lens_xml(brands) -> str:
    out = ["<?xml version=\"1.0\"?><FisheyeTable>"]
    for b in brands:
        out.append(f"<Brand Name=\"{escape(b['Name'])}\" ID=\"{b['ID']}\">")
        for m in b["models"]:
            out.append(f"<Model Name=\"{escape(m['Name'])}\" ID=\"{m['ID']}\">")
            for s in m["sizes"]:
                out.append(f"<Size W=\"{s['W']}\" H=\"{s['H']}\" V=\"{s['V']}\">" +
                           "".join(_el(k, s[k]) for k in ("X", "Y", "Latitude", "Ratio") if k in s) + "</Size>")
            out.append("</Model>")
        out.append("</Brand>")
    out.append("</FisheyeTable>")
    return "".join(out)


# --- handlers ----------------------------------------------------------------

def _camera_at_index(st: LegacyState, index) -> Optional[Dict[str, Any]]:
    for c in st.cameras:
        if _int(c.get("channel"), -999) == _int(index, -1):
            return c
    return None


async def _faulted(ctx, request, writer):
    """A fault's response, None to drop the connection, or PASS."""
    from .agent_rest import PASS, fault_response
    fault = ctx.faults.take_request(request)
    if fault and fault.get("kind") == "cut":
        body = b"<?xml version=\"1.0\"?><reply><return>0</return><ch0><umsid"
        writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4096\r\n\r\n" + body)
        await writer.drain()
        return None
    if fault and fault.get("kind") == "xml_return":
        return _xml("reply", "", int(fault.get("code", 1)))
    return await fault_response(fault)


def _handler(ctx, server):
    async def handle(ctx_, request, reader, writer):
        from .agent_rest import PASS
        st = state(server)
        st.loop = asyncio.get_running_loop()
        r = await _faulted(ctx, request, writer)
        if r is not PASS:
            return r
        name = request.path[len("/cgi-bin/"):]
        q = request.query
        if name == "authLogin.cgi":
            return _login(st, request)
        if name == "surveillance/apis/fisheye.cgi":
            return _fisheye(ctx, st, request)
        if not _basic_ok(server, request):
            return Response(401, "unauthorized\n", headers=[("WWW-Authenticate", "Basic realm=\"legacy\"")])
        if not _sid_ok(ctx, st, request):
            if name in ("get_init_info.cgi", "z_status.cgi", "ptz.cgi"):
                return Response(200, "-1")
            if name in ("zplay.cgi",):
                return Response.json({"return": "-1"})
            return _xml("reply", "", -1)
        with _lock:
            if name == "param.cgi" and q.get("group") == "System":
                return _xml("system", system_xml(server))
            if name == "param.cgi" and q.get("group") == "Control.CACT":
                c = _camera_at_index(st, q.get("channel_id"))
                return _xml("cact", cruising_xml(c)) if c is not None else _xml("cact", "", 2)
            if name == "get_init_info.cgi":
                return Response(200, init_info_text(st))
            if name == "z_status.cgi":
                return Response(200, z_status_text(st))
            if name == "zstatusex.cgi":
                return _xml("zstatusex", zstatusex_xml(st))
            if name == "getmultistreaminfo.cgi":
                return _xml("multistream", multistream_xml(st))
            if name == "zcapabilities.cgi":
                return _xml("capability", capability_xml(st))
            if name == "zplay.cgi":
                return _zplay(st, q)
            if name == "ptz.cgi":
                st.ptz_commands.append({"ch": q.get("ch", ""), "command": q.get("command", ""),
                                        "arg": q.get("arg", "")})
                c = _camera_at_index(st, q.get("ch"))
                if c is None or not c.get("ptz"):
                    return Response(200, "4")
                return Response(200, str(c.get("ptz_reply", "0")))
            if name == "setcact.cgi":
                st.cruising_posts.append(request.body.decode("utf-8", "replace"))
                return Response.xml("<return>0</return>")
        if name == "notify.cgi":
            return await _notify(st, request, reader, writer)
        return Response(404, "not found\n")
    return handle


def _login(st: LegacyState, request) -> Response:
    q = request.query
    if q.get("logout") == "1":
        with _lock:
            st.sids.pop(q.get("sid", ""), None)
        return Response.json({})
    user = q.get("user", "")
    try:
        pwd = base64.b64decode(q.get("pwd", "")).decode("utf-8")
    except Exception:
        pwd = None
    if pwd is None or not st.server.check_password(user, pwd):
        return Response.json({})
    sid = secrets.token_hex(12)
    with _lock:
        st.sids[sid] = user
    return Response.json({"sid": sid})


def _fisheye(ctx, st: LegacyState, request) -> Response:
    q = request.query
    if not _sid_ok(ctx, st, request):
        return Response.json({"success": False})
    act = q.get("act", "")
    if act == "get_def_table":
        return Response.xml(lens_xml(st.server.raw.get("lens_default", LENS_DEFAULT)))
    if act == "get_user_table":
        return Response.xml(lens_xml(st.server.raw.get("lens_user", LENS_USER)))
    if act == "get_dewarp_setting":
        with _lock:
            c = _camera_at_index(st, q.get("ch"))
            if c is None or _int(c.get("fisheye_type", -1)) < 0:
                return Response.json({"success": False})
            return Response.json({"success": True, "data": {"mount_type": _int(c.get("mount_type", 1)),
                                                            "pan": _int(c.get("pan", 0))}})
    return Response.json({"success": False})


def _zplay(st: LegacyState, q) -> Response:
    c = _camera_at_index(st, q.get("ch"))
    if q.get("cmd") == "checkfile":
        dates = c.get("dates", []) if c else []
        return Response.json({"return": "0", "count": str(len(dates)), "list": [{"date": d} for d in dates]})
    if q.get("cmd") == "searchfile":
        intervals = c.get("intervals", []) if c else []
        if not intervals:
            return Response.json({"return": "0", "count": "0"})
        return Response.json({"return": "0", "count": str(len(intervals)),
                              "list": [{"rec_type": i.get("rec_type", 0), "start_time": str(i["start_time"]),
                                        "end_time": str(i["end_time"])} for i in intervals]})
    return Response.json({"return": "1"})


async def _notify(st: LegacyState, request, reader, writer):
    queue: asyncio.Queue = asyncio.Queue()
    writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n")
    await writer.drain()
    with _lock:
        st.notify.append(queue)
    # The client leaving ends the stream too (its reads see the end).
    gone = asyncio.ensure_future(reader.read(1))
    try:
        while True:
            got = asyncio.ensure_future(queue.get())
            done, _ = await asyncio.wait({got, gone}, return_when=asyncio.FIRST_COMPLETED)
            if got not in done:
                got.cancel()
                break
            item = got.result()
            if item is None:
                break
            writer.write(item)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        gone.cancel()
        with _lock:
            if queue in st.notify:
                st.notify.remove(queue)
    return None


def register(router, ctx, server) -> None:
    router.add_prefix("/cgi-bin/", _handler(ctx, server), ("GET", "POST"))


# --- control -----------------------------------------------------------------

def control(ctx, body: Optional[dict]) -> dict:
    if body is None:
        with _lock:
            return {name: {"cruising_posts": list(st.cruising_posts), "ptz_commands": list(st.ptz_commands),
                           "notify_streams": len(st.notify), "channels": [c.get("name") for c in st.cameras]}
                    for name, st in _state.items()}
    server = ctx.scenario.server(str(body.get("server", "")))
    if server is None:
        raise ValueError("unknown server")
    st = state(server)
    op = body.get("op")
    with _lock:
        if op == "rename":
            c = _camera_at_index(st, body.get("channel"))
            if c is None:
                raise ValueError("unknown channel")
            c["name"] = str(body.get("name", ""))
        elif op == "remove":
            st.cameras = [c for c in st.cameras if _int(c.get("channel")) != _int(body.get("channel"))]
        elif op == "add":
            st.cameras.append(dict(body.get("camera", {})))
        elif op == "set":
            c = _camera_at_index(st, body.get("channel"))
            if c is None:
                raise ValueError("unknown channel")
            c.update(body.get("fields", {}))
        elif op == "reset":
            fresh = LegacyState(server)
            st.cameras = fresh.cameras
        elif op == "add_sid":
            st.sids[str(body.get("sid", ""))] = "center"
        elif op in ("push", "close"):
            data = None if op == "close" else str(body.get("data", "")).encode("utf-8")
            queues = list(st.notify)
            loop = st.loop
            if loop is not None:
                for queue in queues:
                    loop.call_soon_threadsafe(queue.put_nowait, data)
            return {"streams": len(queues)}
        else:
            raise ValueError("unknown op")
    return {"done": True}
