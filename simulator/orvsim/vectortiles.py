"""The loopback vector-tile service of OpenStreetMap e-maps:

  GET /data/v1/{z}/{x}/{y}.pbf   one Mapbox Vector Tile (version 2, extent 4096)
  GET /data/v1/style.json        the client's "Bright" style with this
                                 server's tiles as its "openmaptiles" source

A small town is drawn around each of a server's `vector_tiles.towns`
({"lon", "lat", "radius_m"}; by default one around 25.06 N 121.637 E,
where an OpenStreetMap e-map opens without a view of its own): a street grid (layer "transportation", class "primary" through the
centre, else "minor"), a park block and a pond ("park", "water"), and one
building per block (layer "building" with `render_height` 8..60 m and
`render_min_height` 0, from z 12 on). Tiles answer with CORS open, since the
map page runs from the client's resources. The encoder is ours: protobuf
varints and length-delimited fields by hand, geometry as MVT commands.
"""

from __future__ import annotations

import json
import math
import os
import re
from typing import Dict, Iterable, List, Sequence, Tuple

from .http import Response

EXTENT = 4096
BLOCK_M = 80.0           # street spacing
DEFAULT_TOWNS = [{"lon": 121.637, "lat": 25.06, "radius_m": 800.0}]
STYLE_FILE = os.path.join(os.path.dirname(__file__), "..", "..", "orv_app", "client", "qml", "web",
                          "osm-bright-style.json")


# ---- protobuf by hand ----
def varint(n: int) -> bytes:
    out = bytearray()
    n &= (1 << 64) - 1
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def zigzag(n: int) -> int:
    return (n << 1) ^ (n >> 63)


def field_varint(num: int, value: int) -> bytes:
    return varint(num << 3) + varint(value)


def field_bytes(num: int, data: bytes) -> bytes:
    return varint((num << 3) | 2) + varint(len(data)) + data


def packed(num: int, values: Iterable[int]) -> bytes:
    return field_bytes(num, b"".join(varint(v) for v in values))


# ---- geometry ----
def command(cmd: int, count: int) -> int:
    return (cmd & 7) | (count << 3)


def encode_geometry(kind: int, parts: Sequence[Sequence[Tuple[int, int]]]) -> List[int]:
    """MVT commands of line strings (kind 2) or polygon rings (kind 3; the
    last point is not repeated, the ring is closed by ClosePath)."""
    out: List[int] = []
    cx = cy = 0
    for part in parts:
        first = True
        for i, (x, y) in enumerate(part):
            if first:
                out.append(command(1, 1))
                first = False
            elif i == 1:
                out.append(command(2, len(part) - 1))
            out += [zigzag(x - cx), zigzag(y - cy)]
            cx, cy = x, y
        if kind == 3:
            out.append(command(7, 1))
    return out


def ring_area(ring: Sequence[Tuple[int, int]]) -> float:
    """Shoelace sum in tile coordinates (y down): positive is clockwise on
    screen, the winding of an exterior ring."""
    return sum(ring[i][0] * ring[(i + 1) % len(ring)][1] - ring[(i + 1) % len(ring)][0] * ring[i][1]
               for i in range(len(ring))) / 2.0


class Layer:
    def __init__(self, name: str):
        self.name = name
        self.keys: List[str] = []
        self.values: List[Tuple[str, object]] = []
        self.features: List[bytes] = []

    def _key(self, k: str) -> int:
        if k not in self.keys:
            self.keys.append(k)
        return self.keys.index(k)

    def _value(self, v) -> int:
        kind = "s" if isinstance(v, str) else "i"
        if (kind, v) not in self.values:
            self.values.append((kind, v))
        return self.values.index((kind, v))

    def add(self, kind: int, parts, props: Dict[str, object], fid: int) -> None:
        tags: List[int] = []
        for k, v in props.items():
            tags += [self._key(k), self._value(v)]
        body = field_varint(1, fid) + packed(2, tags) + field_varint(3, kind) + packed(4, encode_geometry(kind, parts))
        self.features.append(body)

    def encode(self) -> bytes:
        out = field_varint(15, 2) + field_bytes(1, self.name.encode())
        for f in self.features:
            out += field_bytes(2, f)
        for k in self.keys:
            out += field_bytes(3, k.encode())
        for kind, v in self.values:
            out += field_bytes(4, field_bytes(1, v.encode()) if kind == "s" else field_varint(4, int(v)))
        return out + field_varint(5, EXTENT)


# ---- the town ----
def lonlat_to_world(lon: float, lat: float) -> Tuple[float, float]:
    """Web Mercator position, 0..1 from the top-left of the world."""
    s = math.sin(math.radians(max(-85.05112878, min(85.05112878, lat))))
    return (lon + 180.0) / 360.0, 0.5 - math.log((1 + s) / (1 - s)) / (4 * math.pi)


def _hash(*xs: int) -> int:
    h = 2166136261
    for x in xs:
        h = ((h ^ (x & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    return h


class Town:
    def __init__(self, raw: Dict[str, float]):
        self.lon, self.lat = float(raw["lon"]), float(raw["lat"])
        self.radius = float(raw.get("radius_m", 800.0))
        self.m_per_lon = 111320.0 * math.cos(math.radians(self.lat))
        self.m_per_lat = 110574.0
        self.n = int(self.radius // BLOCK_M)

    def lonlat(self, ex: float, ny: float) -> Tuple[float, float]:
        return self.lon + ex / self.m_per_lon, self.lat + ny / self.m_per_lat

    def bbox(self) -> Tuple[float, float, float, float]:
        w0 = lonlat_to_world(*self.lonlat(-self.radius, self.radius))
        w1 = lonlat_to_world(*self.lonlat(self.radius, -self.radius))
        return w0[0], w0[1], w1[0], w1[1]

    def buildings(self):
        """(id, ring in metres east/north, height) of every block's building."""
        for i in range(-self.n, self.n):
            for j in range(-self.n, self.n):
                if (i, j) in ((0, 0), (-1, 0)):
                    continue  # the park and the pond
                h = _hash(i, j)
                w = 20 + h % 30
                d = 20 + (h >> 8) % 30
                x0 = i * BLOCK_M + 10 + (h >> 16) % 10
                y0 = j * BLOCK_M + 10 + (h >> 20) % 10
                height = 8 + (h >> 4) % 53
                yield _hash(i, j, 7) & 0x7FFFFFFF, [(x0, y0), (x0 + w, y0), (x0 + w, y0 + d), (x0, y0 + d)], height

    def streets(self):
        """(class, [start, end] in metres) of the grid's streets."""
        r = self.n * BLOCK_M
        for k in range(-self.n, self.n + 1):
            cls = "primary" if k == 0 else "minor"
            yield cls, [(k * BLOCK_M, -r), (k * BLOCK_M, r)]
            yield cls, [(-r, k * BLOCK_M), (r, k * BLOCK_M)]


def _tile_point(z: int, x: int, y: int, lon: float, lat: float) -> Tuple[int, int]:
    wx, wy = lonlat_to_world(lon, lat)
    scale = 2 ** z
    return int(round((wx * scale - x) * EXTENT)), int(round((wy * scale - y) * EXTENT))


def tile(z: int, x: int, y: int, towns: Sequence[Town]) -> bytes:
    """One tile's bytes: only layers with features are written."""
    scale = 2 ** z
    tx0, ty0, tx1, ty1 = x / scale, y / scale, (x + 1) / scale, (y + 1) / scale
    building, transport, park, water = Layer("building"), Layer("transportation"), Layer("park"), Layer("water")
    for town in towns:
        bx0, by0, bx1, by1 = town.bbox()
        if bx1 < tx0 or bx0 > tx1 or by1 < ty0 or by0 > ty1:
            continue

        def ring(metres):
            pts = [_tile_point(z, x, y, *town.lonlat(ex, ny)) for ex, ny in metres]
            return pts if ring_area(pts) > 0 else list(reversed(pts))

        if z >= 10:
            for n, (cls, line) in enumerate(town.streets()):
                pts = [_tile_point(z, x, y, *town.lonlat(ex, ny)) for ex, ny in line]
                transport.add(2, [pts], {"class": cls}, n + 1)
        park.add(3, [ring([(0, 0), (BLOCK_M, 0), (BLOCK_M, BLOCK_M), (0, BLOCK_M)])], {"class": "park"}, 1)
        water.add(3, [ring([(-BLOCK_M + 8, 8), (-8, 8), (-8, BLOCK_M - 8), (-BLOCK_M + 8, BLOCK_M - 8)])],
                  {"class": "lake"}, 1)
        if z >= 12:
            for fid, metres, height in town.buildings():
                pts = ring(metres)
                xs, ys = [p[0] for p in pts], [p[1] for p in pts]
                if max(xs) < -64 or min(xs) > EXTENT + 64 or max(ys) < -64 or min(ys) > EXTENT + 64:
                    continue
                building.add(3, [pts], {"render_height": height, "render_min_height": 0}, fid)
    return b"".join(field_bytes(3, layer.encode()) for layer in (water, park, transport, building) if layer.features)


def style(base: str) -> str:
    """The client's built-in style with this server's tiles."""
    with open(STYLE_FILE, encoding="utf-8") as f:
        return f.read().replace("{TILE_SERVER_URL}", base, 1)


_TILE = re.compile(r"^/data/v1/(\d{1,2})/(\d+)/(\d+)\.pbf$")
_HOST = re.compile(r"^[A-Za-z0-9.\-]+(:\d{1,5})?$|^\[[0-9A-Fa-f:]+\](:\d{1,5})?$")
CORS = [("Access-Control-Allow-Origin", "*")]


def style_url(server) -> str:
    """Where a server's e-maps find the style of its tiles (its plain HTTP
    listener, known once it listens)."""
    host = str(server.raw.get("bind", "127.0.0.1"))
    host = f"[{host}]" if ":" in host else host
    return f"http://{host}:{getattr(server, 'bound_http_port', 0)}/data/v1/style.json"


def towns_of(server) -> List[Town]:
    raw = (server.raw.get("vector_tiles") or {}).get("towns") or DEFAULT_TOWNS
    return [Town(t) for t in raw]


def register(router, ctx, server) -> None:
    towns = towns_of(server)

    async def serve(ctx_, request, reader, writer) -> Response:
        if request.path == "/data/v1/style.json":
            # The address the page reached us at; written into a JSON text,
            # so only a plain host and port are taken.
            host = request.headers.get("host") or ""
            if not _HOST.match(host):
                return Response(400, "bad host", headers=CORS)
            return Response(200, style(f"http://{host}"), "application/json", headers=CORS)
        m = _TILE.match(request.path)
        if not m:
            return Response(404, "no such tile", headers=CORS)
        z, x, y = (int(g) for g in m.groups())
        if z > 22 or x >= 2 ** z or y >= 2 ** z:
            return Response(404, "no such tile", headers=CORS)
        return Response(200, tile(z, x, y, towns), "application/x-protobuf", headers=CORS)

    router.add_prefix("/data/v1/", serve)
