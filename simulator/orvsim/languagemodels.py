"""The language models a server's people-search service hands out, which the
client's local translator lists, downloads and verifies.

At the server's root (no application prefix), each request with the
server's own session as ``sid`` in the query (else 401 with ``error_code``
-1):

* ``GET /zavuzora/apis/v2/deepsearch/language_models``: the listing,
  ``{"error_code": 0, "families": [{"name", "latest"}, ...]}``;
* ``GET .../language_models/<family>/<version>/manifest.json``: ``{"files":
  [{"file", "size_bytes", "sha256"}, ...]}`` made from the version's files
  (size and lower-case SHA-256 of what is served);
* ``GET .../language_models/<family>/<version>/<file>``: the file, with its
  Content-Length; 404 for an unknown version or file.

Control ``POST /language-models {"server": name, ...}`` (keys replace the
earlier ones of that server): ``families`` (the listing's entries, in order,
as given: a family twice or an unsafe ``latest`` is the test's to set),
``versions`` {version: [{"file": name, "path": local file} | {"file": name,
"text": content}]}, ``listing`` {"status", "body"} (the listing's answer
instead, e.g. ``{"status": 500, "body": {"error_code": 4096}}``),
``manifest`` {version: {"status", "body"}} (that manifest's answer instead,
e.g. an empty ``files``), ``names`` {file: name written in the manifest
instead}, ``digest`` {file: "upper" | "wrong"}, ``stall`` {file: bytes} (that
many bytes, then the connection is held open until the client goes),
``cut`` {file: bytes} (the full length announced, that many bytes sent, then
the connection closed), ``chunk`` (bytes per write, default 64 KiB) and
``chunk_delay`` (seconds between writes). ``GET /language-models`` lists
the requests received per server (path and whether the ``sid`` was valid;
never the session itself); ``DELETE`` resets.
"""

from __future__ import annotations

import asyncio
import hashlib
import threading
from typing import Any, Dict, List, Optional

from .http import Response, percent_decode

BASE = "/zavuzora/apis/v2/deepsearch/language_models"

_lock = threading.Lock()
_state: Dict[str, Dict[str, Any]] = {}
_received: Dict[str, List[dict]] = {}


def _config(server) -> Dict[str, Any]:
    with _lock:
        return dict(_state.get(server.name, {}))


def _file_bytes(entry: dict) -> bytes:
    if "path" in entry:
        with open(str(entry["path"]), "rb") as f:
            return f.read()
    return str(entry.get("text", "")).encode("utf-8")


def _files_of(cfg: dict, version: str) -> Optional[List[dict]]:
    files = cfg.get("versions", {}).get(version)
    return list(files) if isinstance(files, list) else None


def _manifest(cfg: dict, version: str, files: List[dict]) -> dict:
    out = []
    for entry in files:
        name = str(entry["file"])
        data = _file_bytes(entry)
        digest = hashlib.sha256(data).hexdigest()
        fault = cfg.get("digest", {}).get(name)
        if fault == "upper":
            digest = digest.upper()
        elif fault == "wrong":
            digest = hashlib.sha256(data + b"!").hexdigest()
        out.append({"file": cfg.get("names", {}).get(name, name), "size_bytes": len(data), "sha256": digest})
    return {"files": out}


def _answer(spec: dict) -> Response:
    body = spec.get("body", {})
    status = int(spec.get("status", 200))
    if isinstance(body, str):
        return Response(status, body, content_type="application/json")
    return Response.json(body, status)


async def _send_file(cfg: dict, name: str, data: bytes, reader, writer) -> None:
    stall = cfg.get("stall", {}).get(name)
    cut = cfg.get("cut", {}).get(name)
    limit = len(data)
    if stall is not None:
        limit = min(limit, int(stall))
    if cut is not None:
        limit = min(limit, int(cut))
    chunk = max(1, int(cfg.get("chunk", 64 * 1024)))
    delay = float(cfg.get("chunk_delay", 0))
    writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                 b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(data))
    sent = 0
    while sent < limit:
        n = min(chunk, limit - sent)
        writer.write(data[sent:sent + n])
        await writer.drain()
        sent += n
        if delay and sent < limit:
            await asyncio.sleep(delay)
    if stall is not None and cut is None:
        # Held until the client goes (or a minute passes).
        try:
            await asyncio.wait_for(reader.read(), 60)
        except (asyncio.TimeoutError, ConnectionError, OSError):
            pass


def register(router, ctx, server) -> None:
    async def handler(ctx_, request, reader, writer):
        valid = ctx.sessions.validate(request) is not None
        with _lock:
            _received.setdefault(server.name, []).append({"path": request.path, "sid_valid": valid})
        if not valid:
            return Response.json({"error_code": -1, "error_message": "session is not valid"}, 401)
        cfg = _config(server)
        rel = request.path[len(BASE):]
        if rel in ("", "/"):
            if "listing" in cfg:
                return _answer(cfg["listing"])
            return Response.json({"error_code": 0, "families": list(cfg.get("families", []))})
        parts = [percent_decode(p) for p in rel.strip("/").split("/")]
        if len(parts) != 3:
            return Response(404, "no such model file\n")
        _family, version, name = parts
        if name == "manifest.json" and version in cfg.get("manifest", {}):
            return _answer(cfg["manifest"][version])
        files = _files_of(cfg, version)
        if files is None:
            return Response.json({"error_code": 2, "error_message": "no such version"}, 404)
        if name == "manifest.json":
            return Response.json(_manifest(cfg, version, files))
        entry = next((e for e in files if str(e["file"]) == name), None)
        if entry is None:
            return Response(404, "no such model file\n")
        await _send_file(cfg, name, _file_bytes(entry), reader, writer)
        return None

    router.add_prefix(BASE, handler, ("GET",))


def control(method: str, body: Optional[dict]) -> dict:
    with _lock:
        if method == "DELETE":
            _state.clear()
            _received.clear()
        elif method == "POST" and isinstance(body, dict):
            name = str(body.get("server", "nvr1"))
            entry = _state.setdefault(name, {})
            for key, value in body.items():
                if key != "server":
                    entry[key] = value
        return {"received": {k: list(v) for k, v in _received.items()}, "servers": sorted(_state)}
