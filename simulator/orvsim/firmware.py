"""Firmware update API of a Daros network device (``/daros/system/...``).

Every request needs ``Authorization: Bearer <session>`` of a session on that
server; without one the answer is HTTP 401 with ``error_description``.

* ``GET  system/firmware/check``: ``{"code":200,"firmware":{"newest_version",
  "status","version"}}``; status "upgradable" while the newest version
  differs from the installed one, else "installed".
* ``POST system/download/firmware``: starts the download (``download_result`` 0).
* ``POST system/firmware/update?auto_reboot=0|1``: starts installing.
* ``GET  system/firmware/status``: the device's progress; each poll moves the
  download or installation on by ``step`` percent (default 50): downloading
  → downloaded, updating → updated (or, with a configured ``update_result``
  other than 0, that result in "error" state).
* ``POST system/power/reboot``: state "rebooting".
* ``POST system/upload/firmware?auto_reboot=0|1``: a multipart form whose
  part "fileToUpload" carries the package; the device starts installing it
  (state "updating") and answers ``{"code":200,"update_result":0}``. Failure
  modes: ``upload_result`` (the device's refusal, e.g. -2 locked, -4
  downgrade) answered as ``update_result``; a file name that does not end in
  ".deb" gives -3; ``upload_status`` (e.g. 413) answers with that HTTP status;
  a body without that part gives HTTP 400; ``upload_body`` (a text, an HTML
  page say) is answered as a 200 "text/html" body instead of the JSON one;
  ``upload_stall`` (seconds) sends the head and the first bytes of the JSON
  answer, then holds the connection that long before closing it. Each upload
  is kept (file name, size, boundary, auto_reboot) under "uploads".
* ``POST storage/usb/dev_init`` ``{"dev_name","dev_type","label"}`` starts
  formatting (``{"code":0}``; ``usb_init`` ``{"code","message"}`` refuses);
  ``GET storage/usb/formatprogress?dev_name=`` serves the next value of
  ``usb_progress`` (default [50, 100]) as ``{"code":0,"data":{"progress"}}``,
  then repeats the last one; ``usb_error`` ``{"code","message"}`` answers
  every poll after the values are used up.

Scenario (per server): ``"firmware": {"version", "newest_version", "step",
"update_result", "estimated_time", "upload_result", "upload_status",
"upload_body", "upload_stall", "usb_progress", "usb_error", "usb_init"}``. Control: ``GET /firmware`` gives every
server's state and the requests in order; ``POST /firmware {"server", ...}``
changes the same members (and "state"); ``DELETE /firmware`` resets.
"""

from __future__ import annotations

import asyncio
from typing import Any, Dict

from .http import Response


def _device(ctx, server) -> Dict[str, Any]:
    devices = ctx.__dict__.setdefault("firmware_devices", {})
    d = devices.get(server.name)
    if d is None:
        given = server.raw.get("firmware", {})
        d = {"version": str(given.get("version", "1.0.0")),
             "newest_version": str(given.get("newest_version", "1.1.0")),
             "step": int(given.get("step", 50)),
             "update_result": int(given.get("update_result", 0)),
             "estimated_time": int(given.get("estimated_time", 60)),
             "upload_result": int(given.get("upload_result", 0)),
             "upload_status": int(given.get("upload_status", 200)),
             "upload_body": given.get("upload_body"),
             "upload_stall": float(given.get("upload_stall", 0)),
             "usb_progress": list(given.get("usb_progress", [50, 100])),
             "usb_error": given.get("usb_error"), "usb_init": given.get("usb_init"),
             "usb_polls": 0, "usb_formats": [], "uploads": [],
             "state": "", "download_progress": 0, "update_progress": 0, "auto_reboot": None}
        devices[server.name] = d
    return d


def _log(ctx, server, request, path: str) -> None:
    ctx.__dict__.setdefault("firmware_log", []).append(
        {"server": server.name, "method": request.method, "path": path,
         "auto_reboot": request.query.get("auto_reboot")})


def _authorised(ctx, request) -> bool:
    for auth in request.headers.get_all("Authorization"):
        if auth.lower().startswith("bearer "):
            if ctx.sessions.lookup(auth[7:].strip(), request.server.name) is not None:
                return True
    return False


def _endpoint(path: str, handler):
    async def serve(ctx, request, reader, writer) -> Response:
        server = request.server
        _log(ctx, server, request, path)
        if not _authorised(ctx, request):
            return Response.json({"error": "invalid_token", "error_description": "The access token is invalid."}, 401)
        answer = handler(ctx, request, _device(ctx, server))
        if isinstance(answer, Response):
            return answer
        if isinstance(answer, _Stall):
            await answer.serve(writer)
            return None
        if isinstance(answer, tuple):
            return Response.json(answer[0], answer[1])
        return Response.json(answer)
    return serve


def _multipart_file(request, field: str):
    """(file name, bytes, boundary) of the form part named ``field``, or None."""
    ctype = request.headers.get("Content-Type") or ""
    boundary = ""
    for item in ctype.split(";"):
        key, _, value = item.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip('"')
    if not ctype.lower().startswith("multipart/form-data") or not boundary:
        return None
    for chunk in request.body.split(b"--" + boundary.encode("latin-1")):
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            continue
        head_text = head.decode("utf-8", "replace")
        if f'name="{field}"' not in head_text:
            continue
        name = ""
        marker = 'filename="'
        if marker in head_text:
            name = head_text.split(marker, 1)[1].split('"', 1)[0]
        if data.endswith(b"\r\n"):
            data = data[:-2]
        return name, data, boundary
    return None


class _Stall:
    """A JSON answer of which only the head and first bytes are sent."""

    def __init__(self, seconds: float, answer: Dict[str, Any]):
        self.seconds = seconds
        self.answer = Response.json(answer).encode()

    async def serve(self, writer) -> None:
        head, _, body = self.answer.partition(b"\r\n\r\n")
        writer.write(head + b"\r\n\r\n" + body[: len(body) // 2])
        await writer.drain()
        await asyncio.sleep(self.seconds)


def _upload(ctx, request, d):
    part = _multipart_file(request, "fileToUpload")
    if part is None:
        return {"error": "invalid_request", "error_description": "no fileToUpload part"}, 400
    name, data, boundary = part
    d["uploads"].append({"filename": name, "size": len(data), "boundary": boundary,
                         "auto_reboot": request.query.get("auto_reboot")})
    if d["upload_status"] != 200:
        return {"error": "rejected", "error_description": "upload rejected"}, d["upload_status"]
    result = d["upload_result"] or (0 if name.endswith(".deb") else -3)
    if result:
        return {"code": 200, "update_result": result}
    d.update(state="updating", update_progress=0, auto_reboot=request.query.get("auto_reboot"))
    if d.get("upload_stall"):
        return _Stall(float(d["upload_stall"]), {"code": 200, "update_result": 0})
    if d.get("upload_body") is not None:
        return Response(200, str(d["upload_body"]), "text/html")
    return {"code": 200, "update_result": 0}


def _usb_init(ctx, request, d):
    body = request.json() or {}
    d["usb_formats"].append({k: body.get(k) for k in ("dev_name", "dev_type", "label")})
    d["usb_polls"] = 0
    if d["usb_init"]:
        return dict(d["usb_init"])
    return {"code": 0}


def _usb_progress(ctx, request, d):
    d.setdefault("usb_queries", []).append(request.query.get("dev_name"))
    values = d["usb_progress"]
    i = d["usb_polls"]
    d["usb_polls"] = i + 1
    if i >= len(values) and d["usb_error"]:
        return dict(d["usb_error"])
    value = values[min(i, len(values) - 1)] if values else 0
    return {"code": 0, "data": {"progress": value}}


def _check(ctx, request, d):
    status = "upgradable" if d["newest_version"] != d["version"] else "installed"
    return {"code": 200, "firmware": {"newest_version": d["newest_version"], "status": status,
                                      "version": d["version"]}}


def _download(ctx, request, d):
    d.update(state="downloading", download_progress=0)
    return {"code": 200, "download_result": 0}


def _update(ctx, request, d):
    d.update(state="updating", update_progress=0, auto_reboot=request.query.get("auto_reboot"))
    if d.get("upload_stall"):
        return _Stall(float(d["upload_stall"]), {"code": 200, "update_result": 0})
    if d.get("upload_body") is not None:
        return Response(200, str(d["upload_body"]), "text/html")
    return {"code": 200, "update_result": 0}


def _status(ctx, request, d):
    result = 0
    if d["state"] == "downloading":
        d["download_progress"] = min(100, d["download_progress"] + d["step"])
        if d["download_progress"] >= 100:
            d["state"] = "downloaded"
    elif d["state"] == "updating":
        d["update_progress"] = min(100, d["update_progress"] + d["step"])
        if d["update_progress"] >= 100:
            if d["update_result"]:
                d["state"], result = "error", d["update_result"]
            else:
                d["state"] = "updated"
                d["version"] = d["newest_version"]
    return {"code": 200, "firmware": {"update_state": d["state"], "download_progress": d["download_progress"],
                                      "update_estimated_time": d["estimated_time"], "update_stage": 1,
                                      "update_progress": d["update_progress"], "update_result": result}}


def _reboot(ctx, request, d):
    d["state"] = "rebooting"
    return {"code": 200}


def control(ctx, body):
    """GET (body None): state and request log; POST: change a server's device."""
    if body is not None:
        server = ctx.scenario.server(str(body.get("server", "")))
        if server is None:
            raise ValueError("unknown server")
        d = _device(ctx, server)
        for key in ("version", "newest_version", "step", "update_result", "estimated_time", "state",
                    "upload_result", "upload_status", "upload_body", "upload_stall", "usb_progress", "usb_error", "usb_init"):
            if key in body:
                d[key] = body[key]
    return {"devices": dict(ctx.__dict__.get("firmware_devices", {})), "log": list(ctx.__dict__.get("firmware_log", []))}


def reset(ctx) -> None:
    ctx.__dict__.pop("firmware_devices", None)
    ctx.__dict__.pop("firmware_log", None)


def register(router, ctx, server) -> None:
    for method, path, handler in (("GET", "system/firmware/check", _check),
                                  ("POST", "system/download/firmware", _download),
                                  ("POST", "system/firmware/update", _update),
                                  ("GET", "system/firmware/status", _status),
                                  ("POST", "system/power/reboot", _reboot),
                                  ("POST", "system/upload/firmware", _upload),
                                  ("POST", "storage/usb/dev_init", _usb_init),
                                  ("GET", "storage/usb/formatprogress", _usb_progress)):
        router.add("/daros/" + path, _endpoint(path, handler), (method,))
