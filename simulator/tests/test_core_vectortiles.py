"""The loopback vector-tile service: tiles decoded here with a protobuf reader
of the test's own (no generated code) hold the town's layers, buildings with
render_height, clockwise exterior rings and coordinates where Web Mercator
puts the town; the style names the server's own tiles; the demo's OpenStreetMap e-map (scenario
demo_ai, which scripts/demo.sh runs) points at them."""

import json
import math
import sys
import unittest

from simharness import SimulatorTestCase, SIM_DIR

sys.path.insert(0, SIM_DIR)
from orvsim import vectortiles  # noqa: E402



def read_varint(data, pos):
    shift = value = 0
    while True:
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, pos


def fields(data):
    """(field number, wire type, value) of a message: ints for varints,
    bytes for length-delimited fields."""
    pos = 0
    while pos < len(data):
        key, pos = read_varint(data, pos)
        num, wire = key >> 3, key & 7
        if wire == 0:
            value, pos = read_varint(data, pos)
        elif wire == 2:
            n, pos = read_varint(data, pos)
            value, pos = data[pos:pos + n], pos + n
        else:
            raise AssertionError(f"unexpected wire type {wire}")
        yield num, wire, value


def packed(data):
    pos, out = 0, []
    while pos < len(data):
        v, pos = read_varint(data, pos)
        out.append(v)
    return out


def unzigzag(n):
    return (n >> 1) ^ -(n & 1)


def geometry(cmds):
    """Rings or lines as lists of absolute points."""
    parts, x, y, i = [], 0, 0, 0
    while i < len(cmds):
        cmd, count = cmds[i] & 7, cmds[i] >> 3
        i += 1
        if cmd == 7:
            continue
        for _ in range(count):
            x += unzigzag(cmds[i])
            y += unzigzag(cmds[i + 1])
            i += 2
            if cmd == 1:
                parts.append([])
            parts[-1].append((x, y))
    return parts


def decode(tile):
    """{layer name: {"extent", "version", "features": [(type, props, parts)]}}."""
    layers = {}
    for num, _, raw in fields(tile):
        assert num == 3
        name, keys, values, feats, extent, version = None, [], [], [], 4096, None
        for n, _, v in fields(raw):
            if n == 1:
                name = v.decode()
            elif n == 2:
                feats.append(v)
            elif n == 3:
                keys.append(v.decode())
            elif n == 4:
                (vn, _, vv), = list(fields(v))
                values.append(vv.decode() if vn == 1 else vv)
            elif n == 5:
                extent = v
            elif n == 15:
                version = v
        out = []
        for f in feats:
            tags, kind, geom = [], None, []
            for n, _, v in fields(f):
                if n == 2:
                    tags = packed(v)
                elif n == 3:
                    kind = v
                elif n == 4:
                    geom = packed(v)
            props = {keys[tags[i]]: values[tags[i + 1]] for i in range(0, len(tags), 2)}
            out.append((kind, props, geometry(geom)))
        layers[name] = {"extent": extent, "version": version, "features": out}
    return layers


def tile_of(lon, lat, z):
    s = math.sin(math.radians(lat))
    wx, wy = (lon + 180) / 360, 0.5 - math.log((1 + s) / (1 - s)) / (4 * math.pi)
    return int(wx * 2 ** z), int(wy * 2 ** z), (wx * 2 ** z % 1) * 4096, (wy * 2 ** z % 1) * 4096


class VectorTileServiceTest(SimulatorTestCase):

    def get_tile(self, z, x, y):
        st, headers, body = self.sim.request("GET", f"/data/v1/{z}/{x}/{y}.pbf")
        self.assertEqual(st, 200)
        self.assertEqual(headers.get("access-control-allow-origin") or headers.get("Access-Control-Allow-Origin"), "*")
        return decode(body)

    def test_tile_at_the_town_holds_its_layers_and_buildings(self):
        x, y, cx, cy = tile_of(121.637, 25.06, 14)
        layers = self.get_tile(14, x, y)
        self.assertEqual(set(layers), {"water", "park", "transportation", "building"})
        for layer in layers.values():
            self.assertEqual((layer["version"], layer["extent"]), (2, 4096))
        buildings = layers["building"]["features"]
        self.assertGreater(len(buildings), 50)
        for kind, props, rings in buildings:
            self.assertEqual(kind, 3)
            self.assertTrue(8 <= props["render_height"] <= 60, props)
            self.assertEqual(props["render_min_height"], 0)
            ring = rings[0]
            area = sum(ring[i][0] * ring[(i + 1) % len(ring)][1] - ring[(i + 1) % len(ring)][0] * ring[i][1]
                       for i in range(len(ring)))
            self.assertGreater(area, 0, "exterior rings run clockwise on screen")
        # The park's block starts at the town's centre and reaches east and
        # south on screen (north is up): 80 m at z 14 is about 57 tile units.
        (_, park_props, park_rings), = layers["park"]["features"]
        xs = [p[0] for p in park_rings[0]]
        ys = [p[1] for p in park_rings[0]]
        self.assertAlmostEqual(min(xs), cx, delta=1.5)
        self.assertAlmostEqual(max(ys), cy, delta=1.5)
        metres_per_unit = 40075016.686 * math.cos(math.radians(25.06)) / 2 ** 14 / 4096
        self.assertAlmostEqual((max(xs) - min(xs)) * metres_per_unit, 80, delta=2)
        classes = {p["class"] for _, p, _ in layers["transportation"]["features"]}
        self.assertEqual(classes, {"primary", "minor"})

    def test_far_and_low_zoom_tiles(self):
        x, y, _, _ = tile_of(-70.0, -30.0, 14)
        self.assertEqual(self.get_tile(14, x, y), {})            # nothing drawn there
        x, y, _, _ = tile_of(121.637, 25.06, 11)
        self.assertNotIn("building", self.get_tile(11, x, y))   # buildings from z 12 on
        for path in ("/data/v1/3/8/0.pbf", "/data/v1/23/0/0.pbf", "/data/v1/a/b/c.pbf", "/data/v1/1/0/0.png"):
            self.assertEqual(self.sim.request("GET", path)[0], 404, path)

    def test_style_names_the_servers_own_tiles(self):
        st, _, body = self.sim.request("GET", "/data/v1/style.json")
        self.assertEqual(st, 200)
        style = json.loads(body)
        self.assertEqual(style["name"], "Bright")
        self.assertEqual(style["sources"]["openmaptiles"]["tiles"],
                         [f"http://127.0.0.1:{self.sim.http_port}/data/v1/{{z}}/{{x}}/{{y}}.pbf"])
        ids = [layer["id"] for layer in style["layers"]]
        self.assertIn("building", ids)
        self.assertIn("building-top", ids)
        st, _, _ = self.sim.request("GET", "/data/v1/style.json", headers={"Host": 'x","y'})
        self.assertEqual(st, 400)



class OsmEmapTest(unittest.TestCase):
    def test_demo_osm_emap_names_the_servers_style(self):
        from orvsim import notices, scenario
        server = scenario.load("demo_ai").servers[0]
        server.bound_http_port = 41234   # set by the program once it listens
        raw = next(m for m in server.raw["emaps"] if m.get("osm"))
        emap = notices.emap_object(server, raw)
        self.assertEqual((emap["name"], emap["image_format"]), ("Street map", "osm"))
        view = json.loads(emap["image_md5"])
        self.assertEqual((view["center_lon"], view["center_lat"], view["zoom_level"]), (121.637, 25.06, 16))
        self.assertEqual(view["style_json"], "http://127.0.0.1:41234/data/v1/style.json")
        cameras = [i for i in emap["icon_list"] if i["icon_type"] == 0]
        self.assertEqual(len(cameras), 2)
        self.assertAlmostEqual(cameras[0]["x"], 121.6362)   # longitude in x, latitude in y
        self.assertAlmostEqual(cameras[0]["y"], 25.0606)
        # The default town is where the demo's maps open.
        town, = vectortiles.towns_of(server)
        self.assertEqual((town.lon, town.lat), (121.637, 25.06))


class EncoderTest(unittest.TestCase):
    def test_varints_and_zigzag(self):
        for n, enc in [(0, b"\x00"), (1, b"\x01"), (127, b"\x7f"), (128, b"\x80\x01"), (300, b"\xac\x02")]:
            self.assertEqual(vectortiles.varint(n), enc)
            self.assertEqual(read_varint(enc, 0), (n, len(enc)))
        for n in (0, -1, 1, -2, 2047, -2048):
            self.assertEqual(unzigzag(vectortiles.zigzag(n)), n)

    def test_geometry_round_trip(self):
        ring = [(10, 10), (20, 10), (20, 30), (10, 30)]
        cmds = vectortiles.encode_geometry(3, [ring])
        self.assertEqual(cmds[0], 9)            # MoveTo, 1
        self.assertEqual(cmds[3], (3 << 3) | 2)  # LineTo, 3
        self.assertEqual(cmds[-1], 15)          # ClosePath
        self.assertEqual(geometry(cmds), [ring])
        line = [(0, 0), (-5, 7), (9, -3)]
        self.assertEqual(geometry(vectortiles.encode_geometry(2, [line])), [line])


if __name__ == "__main__":
    unittest.main()
