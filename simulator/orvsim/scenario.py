"""Scenario files: which servers exist, their users, cameras and views.

A scenario is JSON::

    {"name": "demo",
     "users": [...], "cameras": [...], "views": [...],   # defaults for servers
     "servers": [
       {"name": "nvr1", "type": 0, "prefix": "/orvpro", "version": "2.1.0.0",
        "http_port": 0, "https_port": 0,                 # 0 = free port
        "force_ssl": 0, "os": "linux", "is_klx": 0,
        "users": [{"name": "admin", "password": "admin", "rights": {...},
                   "two_step": "none" | "code" | "forced",
                   "security_code": "123456", "security_answer": "blue",
                   "account_token": "...",
                   "refused_account_tokens": {"<token>": -3}}],  # answered code
        "cameras": [{"channel": 1, "name": "Lobby", "live_type": 101,
                     "streams": [{"index": 0, "codec": "h264", "width": 640,
                                  "height": 360, "fps": 15}],
                     "audio": "aac", "ptz": false, "fisheye": false}],
        "views": [{"guid": "...", "name": "All", "layout": 4,
                   "channels": [1, 2, 3, 4]}]}]}

Every object keeps its whole source dict in ``raw`` so that other modules
(live streams, media) can read keys of their own.
"""

from __future__ import annotations

import json
import os
import uuid
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional

SCENARIO_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scenarios")

SERVER_TYPES = (0, 1, 2, 3, 4, 5, 6, 7, 9, 10)  # 9 and 10: older surveillance servers
LIVE_TYPES = (101, 201, 301)
CENTER_TYPE = 7


def default_prefix(server_type: int) -> str:
    return {7: "/orvcenter", 9: "", 10: "", 2: "/dirododa", 3: "/dirododa", 6: "/zuzavoruru",
            4: "/orvsurveillance"}.get(server_type, "/orvpro")


class ScenarioError(ValueError):
    pass


@dataclass
class User:
    name: str
    password: str
    rights: Dict[str, Any] = field(default_factory=dict)
    two_step: str = "none"          # none | code | forced
    security_code: str = ""
    security_answer: str = ""
    account_token: str = ""
    raw: Dict[str, Any] = field(default_factory=dict)

    @property
    def is_admin(self) -> bool:
        return bool(self.rights.get("admin", self.name == "admin"))


@dataclass
class Stream:
    index: int
    codec: str = "h264"
    width: int = 640
    height: int = 360
    fps: int = 15
    raw: Dict[str, Any] = field(default_factory=dict)


@dataclass
class Camera:
    channel: int
    name: str
    live_type: int = 101
    guid: str = ""
    streams: List[Stream] = field(default_factory=list)
    audio: Optional[str] = None
    ptz: bool = False
    fisheye: bool = False
    raw: Dict[str, Any] = field(default_factory=dict)


@dataclass
class View:
    guid: str
    name: str
    layout: int
    channels: List[int]
    raw: Dict[str, Any] = field(default_factory=dict)


@dataclass
class Server:
    name: str
    type: int = 0
    prefix: str = "/orvpro"
    version: str = "2.1.0.0"
    http_port: int = 0
    https_port: int = 0
    force_ssl: int = 0
    os: str = "linux"
    is_klx: int = 0
    model: str = "ORV-SIM"
    guid: str = ""
    users: List[User] = field(default_factory=list)
    cameras: List[Camera] = field(default_factory=list)
    views: List[View] = field(default_factory=list)
    raw: Dict[str, Any] = field(default_factory=dict)

    @property
    def is_center(self) -> bool:
        return self.type == CENTER_TYPE

    def user(self, name: str) -> Optional[User]:
        for u in self.users:
            if u.name == name:
                return u
        return None

    def check_password(self, name: str, password: str) -> bool:
        u = self.user(name)
        return u is not None and u.password == password

    def camera(self, channel: int) -> Optional[Camera]:
        for c in self.cameras:
            if c.channel == int(channel):
                return c
        return None


@dataclass
class Scenario:
    name: str
    servers: List[Server]
    raw: Dict[str, Any] = field(default_factory=dict)

    def server(self, name: str) -> Optional[Server]:
        for s in self.servers:
            if s.name == name:
                return s
        return None


def _need(d: dict, key: str, kind, where: str):
    if key not in d:
        raise ScenarioError(f"{where}: '{key}' is missing")
    v = d[key]
    if not isinstance(v, kind):
        raise ScenarioError(f"{where}: '{key}' has the wrong type")
    return v


def _user(d: dict, where: str) -> User:
    if not isinstance(d, dict):
        raise ScenarioError(f"{where}: a user must be an object")
    two = d.get("two_step", "none")
    if two not in ("none", "code", "forced"):
        raise ScenarioError(f"{where}: two_step must be none, code or forced")
    return User(name=_need(d, "name", str, where), password=_need(d, "password", str, where),
                rights=dict(d.get("rights", {})), two_step=two,
                security_code=str(d.get("security_code", "")),
                security_answer=str(d.get("security_answer", "")),
                account_token=str(d.get("account_token", "")), raw=d)


def _camera(d: dict, where: str, server_name: str) -> Camera:
    if not isinstance(d, dict):
        raise ScenarioError(f"{where}: a camera must be an object")
    ch = _need(d, "channel", int, where)
    live = int(d.get("live_type", 101))
    if live not in LIVE_TYPES:
        raise ScenarioError(f"{where}: live_type must be one of {LIVE_TYPES}")
    streams = []
    for i, sd in enumerate(d.get("streams", [{"index": 0}])):
        streams.append(Stream(index=int(sd.get("index", i)), codec=str(sd.get("codec", "h264")),
                              width=int(sd.get("width", 640)), height=int(sd.get("height", 360)),
                              fps=int(sd.get("fps", 15)), raw=sd))
    guid = d.get("guid") or str(uuid.uuid5(uuid.NAMESPACE_URL, f"orvsim:{server_name}:cam:{ch}"))
    return Camera(channel=ch, name=str(d.get("name", f"Camera {ch}")), live_type=live, guid=guid,
                  streams=streams, audio=d.get("audio"), ptz=bool(d.get("ptz", False)),
                  fisheye=bool(d.get("fisheye", False)), raw=d)


def _view(d: dict, where: str, server_name: str, i: int) -> View:
    guid = d.get("guid") or str(uuid.uuid5(uuid.NAMESPACE_URL, f"orvsim:{server_name}:view:{i}"))
    return View(guid=guid, name=str(d.get("name", f"View {i + 1}")), layout=int(d.get("layout", 4)),
                channels=[int(c) for c in d.get("channels", [])], raw=d)


def parse(doc: dict) -> Scenario:
    if not isinstance(doc, dict):
        raise ScenarioError("a scenario must be a JSON object")
    servers_doc = _need(doc, "servers", list, "scenario")
    if not servers_doc:
        raise ScenarioError("scenario: 'servers' is empty")
    servers: List[Server] = []
    names = set()
    for i, sd in enumerate(servers_doc):
        where = f"servers[{i}]"
        if not isinstance(sd, dict):
            raise ScenarioError(f"{where}: must be an object")
        name = str(sd.get("name", f"server{i + 1}"))
        if name in names:
            raise ScenarioError(f"{where}: duplicate name {name!r}")
        names.add(name)
        stype = int(sd.get("type", 0))
        if stype not in SERVER_TYPES:
            raise ScenarioError(f"{where}: type must be 0..7, 9 or 10")
        users = [_user(u, f"{where}.users") for u in sd.get("users", doc.get("users", []))]
        cameras = [_camera(c, f"{where}.cameras", name) for c in sd.get("cameras", doc.get("cameras", []))]
        chans = [c.channel for c in cameras]
        if len(set(chans)) != len(chans):
            raise ScenarioError(f"{where}: duplicate camera channel")
        views = [_view(v, f"{where}.views", name, j) for j, v in enumerate(sd.get("views", doc.get("views", [])))]
        servers.append(Server(
            name=name, type=stype, prefix=str(sd.get("prefix", default_prefix(stype))),
            version=str(sd.get("version", "2.1.0.0")), http_port=int(sd.get("http_port", 0)),
            https_port=int(sd.get("https_port", 0)), force_ssl=int(sd.get("force_ssl", 0)),
            os=str(sd.get("os", "linux")), is_klx=int(sd.get("is_klx", 0)),
            model=str(sd.get("model", "ORV-SIM")),
            guid=str(sd.get("guid") or uuid.uuid5(uuid.NAMESPACE_URL, f"orvsim:{name}")),
            users=users, cameras=cameras, views=views, raw=sd))
    return Scenario(name=str(doc.get("name", "scenario")), servers=servers, raw=doc)


def _read(name_or_path: str, seen=()) -> dict:
    path = name_or_path
    if not os.path.exists(path) and os.sep not in name_or_path and not name_or_path.endswith(".json"):
        path = os.path.join(SCENARIO_DIR, name_or_path + ".json")
    try:
        with open(path, "r", encoding="utf-8") as f:
            doc = json.load(f)
    except OSError as e:
        raise ScenarioError(f"cannot read scenario {name_or_path!r}: {e.strerror}")
    except ValueError as e:
        raise ScenarioError(f"scenario {path} is not valid JSON: {e}")
    if not isinstance(doc, dict):
        raise ScenarioError(f"scenario {path} is not an object")
    base = doc.get("base")
    if base is None:
        return doc
    if not isinstance(base, str) or os.sep in base or base in seen:
        raise ScenarioError(f"scenario {path}: bad base {base!r}")
    return _merge(_read(base, seen + (base,)), doc)


def _merge(base: dict, doc: dict) -> dict:
    """`doc` over `base`: top-level keys replace the base's; a server entry
    with the name of a base server replaces that server's keys it names,
    other entries are added."""
    out = dict(base)
    for key, value in doc.items():
        if key not in ("base", "servers"):
            out[key] = value
    servers = [dict(s) for s in base.get("servers", [])]
    for entry in doc.get("servers", []):
        match = next((s for s in servers if s.get("name") == entry.get("name")), None)
        if match is None:
            servers.append(dict(entry))
        else:
            match.update(entry)
    out["servers"] = servers
    return out


def load(name_or_path: str) -> Scenario:
    """A bare name is looked up in simulator/scenarios/<name>.json. A
    document with "base" (a bare scenario name) is that scenario with the
    document's keys and server entries over it."""
    return parse(_read(name_or_path))
