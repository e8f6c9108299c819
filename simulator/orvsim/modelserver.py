"""The speech model server: the engine bundle and the speech and sound-event
models the client's speech model manager downloads, on an HTTPS port of its
own (``--model-server``; ``--model-server-port``, 0 = a free port).

Layout under the base path ``BASE_PATH``: one folder per artifact holding
``manifest.json`` and the files it lists.

* ``engine/linux-x64/2.0.3``: the two libraries of the engine bundle that
  scripts/setup-deps.sh unpacks (``--model-server-engine DIR``, default
  ``.deps/speech-engine/sherpa-onnx-linux-x64-2.0.3`` of the checkout), with
  their real sizes and SHA-256; array form.
* the catalogue's model folders (``CATALOGUE``): models made on first request
  by the client's test scripts with Debian's python3-onnx (a streaming
  transducer whose joiner writes "help" on loud frames: roles encoder,
  decoder, joiner, tokens; a CED-kind tagger whose loud class is labelled
  "Glass", a glass break to the client: roles model, labels), object form
  keyed by role with a top-level "modelId". Without python3-onnx these
  folders answer 404.
* artifacts a test publishes through the control API (any folder, any files).

Faults per folder (control ``POST /model-server/faults``, each
``{"folder", "kind", ...}`` with an optional ``"count"`` of requests it
applies to):

* ``unsafe_path``: the manifest also lists ``"path"`` (default "sub/evil.bin");
* ``upper_sha256``: the manifest's digests in upper case;
* ``no_sizes``: the manifest without "size" members;
* ``wrong_hash``: the manifest's digest of ``"file"`` (default the first) is
  that of other bytes;
* ``tamper``: ``"file"`` (default the first) is served with one byte changed,
  same size, and the manifest lists the changed bytes' digest;
* ``form``: the manifest in ``"form"`` "array" or "object";
* ``manifest_body``: the manifest request answers ``"body"`` as it is (e.g.
  '{"files": []}', "{}" or text that is not JSON);
* ``cut``: ``"file"`` is announced with its full length, and the connection
  closes after ``"after"`` bytes (default half);
* ``stall``: ``"file"`` sends ``"after"`` bytes (default half), then nothing
  for ``"seconds"`` (default 30), then closes;
* ``status``: ``"target"`` ("manifest" or a file name; default "manifest")
  answers ``"status"`` (default 404);
* ``delay``: ``"target"`` answers after ``"seconds"``.

Every request is in the simulator's request log (and ``GET
/model-server/requests``). Files are streamed in chunks of ``"chunk"`` bytes
(control ``POST /model-server/pace`` ``{"chunk", "interval"}``), so 800 MB
artifacts (``"generate"`` in ``POST /model-server/artifacts``) never sit in
memory.
"""

from __future__ import annotations

import asyncio
import hashlib
import json
import logging
import os
import subprocess
from typing import Dict, List, Optional

from .http import HttpError, HttpServer, Response, Router

log = logging.getLogger("orvsim.modelserver")

BASE_PATH = "/ORVPackages/qt-stt-vad-relates/-/raw/master"
ENGINE_FOLDER = "engine/linux-x64/2.0.3"
ENGINE_FILES = ("libonnxruntime.so", "libsherpa-onnx-c-api.so")
SED_MODEL_ID = "audio-tagging-zipformer-small-2024-04-15"
# The client's model ids and their remote folders.
CATALOGUE = {
    "streaming-zipformer-bilingual-zh-en-2023-02-20": "models/streaming-zipformer-bilingual-zh-en/2023-02-20",
    "streaming-zipformer-en-2023-06-26": "models/streaming-zipformer-en/2023-06-26",
    "streaming-zipformer-zh-2025-06-30": "models/streaming-zipformer-zh/2025-06-30",
    "streaming-zipformer-zh-xlarge-2025-06-30": "models/streaming-zipformer-zh-xlarge/2025-06-30",
    SED_MODEL_ID: "models/audio-tagging-zipformer-small/2024-04-15",
}
SYSTEM_PYTHON = "/usr/bin/python3"
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SPEECH_SCRIPT = os.path.join(REPO, "orv_app", "client", "ondeviceai", "tests", "make_speech_models.py")
TAGGER_SCRIPT = os.path.join(REPO, "platform", "speechengine", "tests", "make_ced_tagger.py")
DEFAULT_ENGINE_DIR = os.path.join(REPO, ".deps", "speech-engine", "sherpa-onnx-linux-x64-2.0.3")
DEFAULT_CHUNK = 256 * 1024


def add_arguments(parser) -> None:
    parser.add_argument("--model-server", action="store_true",
                        help="also serve the speech model server (HTTPS, a port of its own)")
    parser.add_argument("--model-server-port", type=int, default=0, help="its port (0 = a free port)")
    parser.add_argument("--model-server-engine", default=DEFAULT_ENGINE_DIR,
                        help="folder of the engine bundle it serves")
    parser.add_argument("--model-server-plain", action="store_true",
                        help="serve it over plain HTTP on loopback, for a client that trusts only the "
                             "system's authorities (the demo); the engine's libraries stay pinned by the client")


def tampered(block: bytes, offset: int, changed_at: Optional[int]) -> bytes:
    """The block at `offset` of a file, with the byte at `changed_at` of the
    file inverted when the block holds it."""
    if changed_at is None or not offset <= changed_at < offset + len(block):
        return block
    changed = bytearray(block)
    changed[changed_at - offset] ^= 0xFF
    return bytes(changed)


def sha256_of(path: str, changed_at: Optional[int] = None) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        offset = 0
        while True:
            block = f.read(1 << 20)
            if not block:
                break
            digest.update(tampered(block, offset, changed_at))
            offset += len(block)
    return digest.hexdigest()


class Artifact:
    """One folder: its files by key (a role, or the file name) in order."""

    def __init__(self, folder: str, files: Dict[str, str], form: str, model_id: str = ""):
        self.folder = folder
        self.files = dict(files)  # key -> local path
        self.form = form
        self.model_id = model_id
        self._digests: Dict[tuple, str] = {}

    def name_of(self, key: str) -> str:
        return os.path.basename(self.files[key])

    def key_of_name(self, name: str) -> Optional[str]:
        for key, path in self.files.items():
            if os.path.basename(path) == name:
                return key
        return None

    def digest(self, key: str, tampered: bool = False) -> str:
        path = self.files[key]
        st = os.stat(path)
        cache = (key, st.st_size, st.st_mtime_ns, tampered)
        if cache not in self._digests:
            self._digests[cache] = sha256_of(path, st.st_size // 2 if tampered else None)
        return self._digests[cache]


class ModelServer:
    def __init__(self, ctx, state_dir: str, engine_dir: str):
        self.ctx = ctx
        self.root = os.path.join(state_dir, "model-server")
        os.makedirs(self.root, exist_ok=True)
        self.engine_dir = engine_dir
        self.artifacts: Dict[str, Artifact] = {}
        self.faults: List[dict] = []
        self.requests: List[dict] = []
        self.chunk = DEFAULT_CHUNK
        self.interval = 0.0
        self.port = 0
        self.scheme = "https"
        self.models_error = ""
        if all(os.path.isfile(os.path.join(engine_dir, n)) for n in ENGINE_FILES):
            self.artifacts[ENGINE_FOLDER] = Artifact(
                ENGINE_FOLDER, {n: os.path.join(engine_dir, n) for n in ENGINE_FILES}, "array")

    # -- artifacts --------------------------------------------------------

    def _make_catalogue_model(self, folder: str) -> Optional[Artifact]:
        model_id = next((m for m, f in CATALOGUE.items() if f == folder), None)
        if model_id is None:
            return None
        out = os.path.join(self.root, "made", model_id)
        os.makedirs(out, exist_ok=True)
        if model_id == SED_MODEL_ID:
            files = {"model": os.path.join(out, "ced-tagger.onnx"),
                     "labels": os.path.join(out, "class_labels_indices.csv")}
            command = [SYSTEM_PYTHON, TAGGER_SCRIPT, files["model"], files["labels"]]
        else:
            files = {role: os.path.join(out, name) for role, name in
                     (("encoder", "encoder.onnx"), ("decoder", "decoder.onnx"), ("joiner", "joiner.onnx"),
                      ("tokens", "tokens.txt"))}
            command = [SYSTEM_PYTHON, SPEECH_SCRIPT, out]
        if not all(os.path.isfile(p) for p in files.values()):
            done = subprocess.run(command, capture_output=True, text=True)
            if done.returncode != 0:
                self.models_error = done.stderr.strip().splitlines()[-1:] or ["failed"]
                self.models_error = self.models_error[0]
                log.warning("model %s could not be made: %s", model_id, self.models_error)
                return None
            if model_id == SED_MODEL_ID:
                # Loud sound is a glass break to the client's categories, so
                # that a talking camera's noise raises a sound-event alert.
                with open(files["labels"], "r+", encoding="utf-8") as labels:
                    text = labels.read().replace('"Loud"', '"Glass"')
                    labels.seek(0)
                    labels.write(text)
                    labels.truncate()
        return Artifact(folder, files, "object", model_id)

    def artifact(self, folder: str) -> Optional[Artifact]:
        if folder not in self.artifacts:
            made = self._make_catalogue_model(folder)
            if made is None:
                return None
            self.artifacts[folder] = made
        return self.artifacts[folder]

    def publish(self, body: dict) -> dict:
        folder = str(body.get("folder", "")).strip("/")
        if not folder or ".." in folder.split("/"):
            raise HttpError(400, "folder must be a relative path")
        files = dict(body.get("files") or {})
        for name, size in (body.get("generate") or {}).items():
            files[name] = self._generate(folder, name, int(size))
        if not files:
            raise HttpError(400, "files or generate needed")
        for key, path in files.items():
            if not os.path.isfile(path):
                raise HttpError(400, f"no such file: {path}")
        form = body.get("form", "object" if body.get("model_id") else "array")
        self.artifacts[folder] = Artifact(folder, files, form, str(body.get("model_id", "")))
        return self.describe(folder)

    def _generate(self, folder: str, name: str, size: int) -> str:
        """A file of `size` pseudo-random bytes, written in blocks."""
        out = os.path.join(self.root, "generated", folder.replace("/", "_"))
        os.makedirs(out, exist_ok=True)
        path = os.path.join(out, os.path.basename(name))
        if not (os.path.isfile(path) and os.path.getsize(path) == size):
            block = hashlib.sha256(name.encode()).digest() * (1 << 15)  # 1 MiB
            with open(path, "wb") as f:
                left = size
                while left > 0:
                    f.write(block[:min(left, len(block))])
                    left -= min(left, len(block))
        return path

    def describe(self, folder: str) -> dict:
        a = self.artifacts[folder]
        return {"folder": folder, "form": a.form, "model_id": a.model_id,
                "files": {k: {"path": a.name_of(k), "size": os.path.getsize(p), "sha256": a.digest(k)}
                          for k, p in a.files.items()}}

    # -- faults -----------------------------------------------------------

    def take_fault(self, folder: str, kinds, target: Optional[str] = None, peek: bool = False) -> Optional[dict]:
        for fault in self.faults:
            if fault.get("folder", "").strip("/") != folder or fault.get("kind") not in kinds:
                continue
            if target is not None and fault.get("target", fault.get("file")) not in (None, target):
                continue
            count = fault.get("count")
            if count is not None and not peek:
                if count <= 0:
                    continue
                fault["count"] = count - 1
            return fault
        return None

    def fault_file(self, artifact: Artifact, fault: dict) -> Optional[str]:
        name = fault.get("file")
        if name is None:
            return next(iter(artifact.files)) if artifact.files else None
        return artifact.key_of_name(name) or (name if name in artifact.files else None)

    def manifest(self, a: Artifact) -> bytes:
        upper = self.take_fault(a.folder, ("upper_sha256",)) is not None
        no_sizes = self.take_fault(a.folder, ("no_sizes",)) is not None
        wrong = self.take_fault(a.folder, ("wrong_hash",))
        wrong_key = self.fault_file(a, wrong) if wrong else None
        tamper = self.take_fault(a.folder, ("tamper",), peek=True)
        tamper_key = self.fault_file(a, tamper) if tamper else None
        form_fault = self.take_fault(a.folder, ("form",))
        form = form_fault.get("form", a.form) if form_fault else a.form
        entries = []
        for key, path in a.files.items():
            digest = a.digest(key, tampered=(key == tamper_key))
            if key == wrong_key:
                digest = hashlib.sha256(b"other bytes " + digest.encode()).hexdigest()
            entry = {"path": a.name_of(key), "sha256": digest.upper() if upper else digest}
            if not no_sizes:
                entry["size"] = os.path.getsize(path)
            entries.append((key, entry))
        unsafe = self.take_fault(a.folder, ("unsafe_path",))
        if unsafe:
            bad = str(unsafe.get("path", "sub/evil.bin"))
            entries.append((bad, {"path": bad, "size": 4, "sha256": hashlib.sha256(b"evil").hexdigest()}))
        doc: dict = {}
        if a.model_id:
            doc["modelId"] = a.model_id
        if form == "array":
            doc["files"] = [e for _, e in entries]
        else:
            doc["files"] = {k: e for k, e in entries}
        return json.dumps(doc, indent=2).encode()


def _server(ctx) -> ModelServer:
    server = getattr(ctx, "model_server", None)
    if server is None:
        raise HttpError(404, "model server not started (--model-server)")
    return server


async def serve(ctx, request, reader, writer):
    ms = _server(ctx)
    rel = request.path[len(BASE_PATH):].lstrip("/")
    folder, _, name = rel.rpartition("/")
    ms.requests.append({"path": request.path, "folder": folder, "file": name,
                        "range": request.headers.get("Range")})
    if not folder or not name:
        return Response(404, "not found\n")
    artifact = ms.artifact(folder)
    if artifact is None:
        return Response(404, "no such artifact\n")
    target = "manifest" if name == "manifest.json" else name
    delay = ms.take_fault(folder, ("delay",), target)
    if delay:
        await asyncio.sleep(float(delay.get("seconds", 1.0)))
    status = ms.take_fault(folder, ("status",), target)
    if status:
        return Response(int(status.get("status", 404)), "fault\n")
    if target == "manifest":
        body = ms.take_fault(folder, ("manifest_body",))
        if body:
            return Response(200, str(body.get("body", "")), "application/json")
        return Response(200, ms.manifest(artifact), "application/json")
    key = artifact.key_of_name(name)
    if key is None:
        return Response(404, "no such file\n")
    return await _send_file(ms, artifact, key, writer)


async def _send_file(ms: ModelServer, artifact: Artifact, key: str, writer):
    path = artifact.files[key]
    size = os.path.getsize(path)
    name = artifact.name_of(key)
    cut = ms.take_fault(artifact.folder, ("cut",), name)
    stall = ms.take_fault(artifact.folder, ("stall",), name)
    tamper = ms.take_fault(artifact.folder, ("tamper",), name)
    tamper_at = size // 2 if tamper and ms.fault_file(artifact, tamper) == key else None
    stop_at = size
    for fault in (cut, stall):
        if fault:
            stop_at = min(stop_at, int(fault.get("after", size // 2)))
    head = Response(200, b"", "application/octet-stream",
                    headers=[("Content-Length", str(size))]).encode("HTTP/1.1", head_only=True)
    writer.write(head)
    sent = 0
    with open(path, "rb") as f:
        while sent < stop_at:
            block = f.read(min(ms.chunk, stop_at - sent))
            if not block:
                break
            writer.write(tampered(block, sent, tamper_at))
            sent += len(block)
            await writer.drain()
            if ms.interval:
                await asyncio.sleep(ms.interval)
    if sent < size:
        if stall:
            await asyncio.sleep(float(stall.get("seconds", 30.0)))
        # Cut: the connection ends short of the announced length.
        return None
    await writer.drain()
    return None  # one file per connection: the server closes it


def build_router() -> Router:
    router = Router()
    router.add_prefix(BASE_PATH + "/", serve, ("GET",))
    return router


def register_control(r: Router, ctx) -> None:
    """Control paths on the simulator's control port."""

    def body_of(request) -> dict:
        try:
            return request.json() or {}
        except ValueError:
            raise HttpError(400, "JSON body expected")

    async def state(ctx_, request, reader, writer):
        ms = _server(ctx)
        return Response.json({"port": ms.port, "base": base_url(ms), "engine_dir": ms.engine_dir,
                              "artifacts": {f: ms.describe(f) for f in list(ms.artifacts)},
                              "catalogue": CATALOGUE, "faults": ms.faults, "models_error": ms.models_error})

    async def artifacts(ctx_, request, reader, writer):
        ms = _server(ctx)
        if request.method == "DELETE":
            ms.artifacts.pop(request.query.get("folder", "").strip("/"), None)
            return Response.json({"deleted": True})
        body = body_of(request)
        if body.get("make"):
            made = ms.artifact(str(body["make"]).strip("/"))
            if made is None:
                raise HttpError(404, "not a catalogue folder, or the model could not be made: " + ms.models_error)
            return Response.json(ms.describe(made.folder))
        return Response.json(ms.publish(body))

    async def faults(ctx_, request, reader, writer):
        ms = _server(ctx)
        if request.method == "DELETE":
            ms.faults.clear()
            return Response.json({"cleared": True})
        fault = body_of(request)
        if "folder" not in fault or "kind" not in fault:
            raise HttpError(400, "folder and kind needed")
        fault["folder"] = str(fault["folder"]).strip("/")
        if fault["kind"] in ("status", "delay"):
            fault.setdefault("target", "manifest")
        ms.faults.append(fault)
        return Response.json(fault)

    async def requests(ctx_, request, reader, writer):
        ms = _server(ctx)
        if request.method == "DELETE":
            ms.requests.clear()
            return Response.json({"cleared": True})
        return Response.json(ms.requests)

    async def pace(ctx_, request, reader, writer):
        ms = _server(ctx)
        body = body_of(request)
        ms.chunk = max(1, int(body.get("chunk", ms.chunk)))
        ms.interval = max(0.0, float(body.get("interval", ms.interval)))
        return Response.json({"chunk": ms.chunk, "interval": ms.interval})

    r.add("/model-server", state, ("GET",))
    r.add("/model-server/artifacts", artifacts, ("POST", "DELETE"))
    r.add("/model-server/faults", faults, ("POST", "DELETE"))
    r.add("/model-server/requests", requests, ("GET", "DELETE"))
    r.add("/model-server/pace", pace, ("POST",))


def base_url(ms: ModelServer) -> str:
    return f"{ms.scheme}://127.0.0.1:{ms.port}{BASE_PATH}"


async def start(ctx, args, ready: dict, ssl_ctx) -> List[HttpServer]:
    """Starts the server when --model-server is given; notes it in the READY
    line as "model_server": {"port", "base"}."""
    if not getattr(args, "model_server", False):
        return []
    plain = getattr(args, "model_server_plain", False)
    if ssl_ctx is None and not plain:
        raise ValueError("--model-server needs TLS (drop --no-tls)")
    ms = ModelServer(ctx, ctx.state_dir, args.model_server_engine)
    ms.scheme = "http" if plain else "https"
    ctx.model_server = ms
    listener = HttpServer(ctx, build_router(), None, None if plain else ssl_ctx)
    ms.port = await listener.start("127.0.0.1", args.model_server_port)
    ready["model_server"] = {"port": ms.port, "base": base_url(ms)}
    return [listener]
