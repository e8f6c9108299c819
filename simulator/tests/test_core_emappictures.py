"""E-map pictures and records: the PNG and SVG floor plans decode to the size
asked, two e-maps get different plans, a camera icon carries its calibration,
AI choice and lines as Base64 JSON, and the demo's administrator may open
every e-map."""

import base64
import json
import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from orvsim import emappictures, notices, scenario  # noqa: E402


def decode_png(data: bytes):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG without filters."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, size = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        crc = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0]
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, kind
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h = size
    raw = zlib.decompress(idat)
    assert len(raw) == h * (1 + 3 * w)
    return w, h, [raw[r * (1 + 3 * w) + 1:(r + 1) * (1 + 3 * w)] for r in range(h)]


class EmapPicturesTest(unittest.TestCase):
    def test_png_and_svg_plans(self):
        w, h, rows = decode_png(emappictures.png(320, 200, 0))
        self.assertEqual((w, h), (320, 200))
        self.assertEqual(rows[0][:3], bytes(emappictures.WALL))      # the outer wall
        self.assertEqual(rows[40][3 * 40:3 * 41], bytes(emappictures.FLOOR))
        self.assertNotEqual(emappictures.png(320, 200, 0), emappictures.png(320, 200, 3))
        root = ET.fromstring(emappictures.svg(320, 200, 1))
        self.assertEqual((root.get("width"), root.get("height")), ("320", "200"))
        self.assertGreater(len(root), 5)
        body, kind = emappictures.picture({"image_format": "svg", "image_size": [64, 40]})
        self.assertEqual(kind, "image/svg+xml")
        self.assertEqual(ET.fromstring(body).get("width"), "64")
        self.assertEqual(emappictures.picture({})[1], "image/png")

    def test_icon_texts_and_rights(self):
        server = scenario.load("demo_ai").servers[0]
        emaps = [notices.emap_object(server, m) for m in server.raw["emaps"]]
        ai = next(e for e in emaps if e["name"] == "AI floor")
        prop = ai["icon_list"][0]["versatile_prop"]
        calibration = json.loads(base64.b64decode(prop["calibration_json"]))
        self.assertTrue(calibration["enabled"])
        self.assertEqual(len(calibration["homographyMatrix"]), 9)
        self.assertEqual(json.loads(base64.b64decode(prop["ai_service_json"])),
                         {"selectedSubject": "iva.sub.demo.hd1", "version": 1})
        self.assertNotIn("detect_lines", prop)
        self.assertNotIn("calibration_json", ai["icon_list"][1]["versatile_prop"])
        # The demo's administrator is given every e-map.
        admin = notices.access_right(server, "admin")
        self.assertEqual({r["guid"] for r in admin["emap_right_list"] if r["permission"]}, {e["guid"] for e in emaps})

if __name__ == "__main__":
    unittest.main()
