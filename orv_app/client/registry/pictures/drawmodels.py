#!/usr/bin/env python3
"""Builds the 3-D e-map scene's models as binary glTF 2.0 files.

Each model is one mesh of one primitive (POSITION, NORMAL, 16-bit indices)
with one material giving its colour: simple shapes of our own, small and
told apart by form and colour.  Usage: drawmodels.py OUTDIR
"""
import json
import math
import os
import struct
import sys


def facing(a, b, c, n):
    """Sign of the turn a -> b -> c seen along the normal n."""
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    return sum(cross[k] * n[k] for k in range(3))


def f32(x):
    """x as the 32-bit float the buffer stores (accessor bounds must match)."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Mesh:
    def __init__(self):
        self.pos, self.nrm, self.idx = [], [], []

    def quad(self, a, b, c, d, n):
        if facing(a, b, c, n) < 0:  # glTF fronts wind counter-clockwise
            a, b, c, d = a, d, c, b
        base = len(self.pos)
        self.pos += [a, b, c, d]
        self.nrm += [n] * 4
        self.idx += [base, base + 1, base + 2, base, base + 2, base + 3]

    def tri(self, a, b, c, n):
        if facing(a, b, c, n) < 0:
            b, c = c, b
        base = len(self.pos)
        self.pos += [a, b, c]
        self.nrm += [n] * 3
        self.idx += [base, base + 1, base + 2]

    def box(self, cx, cy, cz, sx, sy, sz):
        x0, x1 = cx - sx / 2, cx + sx / 2
        y0, y1 = cy - sy / 2, cy + sy / 2
        z0, z1 = cz - sz / 2, cz + sz / 2
        self.quad((x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1), (1, 0, 0))
        self.quad((x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0), (-1, 0, 0))
        self.quad((x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (0, 1, 0))
        self.quad((x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (0, -1, 0))
        self.quad((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (0, 0, 1))
        self.quad((x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (0, 0, -1))

    def prism(self, cx, cy, cz, r0, r1, h, sides, axis='y'):
        """A frustum along axis from c to c + h: radius r0 at the base, r1 at
        the top (r1 = 0 gives a cone), flat-shaded, with its caps."""
        def place(u, v, w):  # u, w across the axis, v along it
            if axis == 'y':
                return (cx + u, cy + v, cz + w)
            return (cx + v, cy + u, cz + w)  # along x

        def dirn(u, v, w):
            return (u, v, w) if axis == 'y' else (v, u, w)

        ring = [(math.cos(2 * math.pi * i / sides), math.sin(2 * math.pi * i / sides)) for i in range(sides)]
        slope = (r0 - r1) / h
        for i in range(sides):
            (ca, sa), (cb, sb) = ring[i], ring[(i + 1) % sides]
            mid = math.atan2(sa + sb, ca + cb)
            ln = math.sqrt(1 + slope * slope)
            n = dirn(math.cos(mid) / ln, slope / ln, math.sin(mid) / ln)
            a, b = place(r0 * ca, 0, r0 * sa), place(r0 * cb, 0, r0 * sb)
            c, d = place(r1 * cb, h, r1 * sb), place(r1 * ca, h, r1 * sa)
            if r0 > 0 and r1 > 0:
                self.quad(a, d, c, b, n)
            elif r1 > 0:
                self.tri(a, d, c, n)
            else:
                self.tri(a, d, b, n)
            if r0 > 0:
                self.tri(place(0, 0, 0), a, b, dirn(0, -1, 0))
            if r1 > 0:
                self.tri(place(0, h, 0), c, d, dirn(0, 1, 0))


def glb(mesh, colour):
    """Packs a mesh as glTF 2.0 binary: header, JSON chunk, BIN chunk."""
    pos = b''.join(struct.pack('<3f', *p) for p in mesh.pos)
    nrm = b''.join(struct.pack('<3f', *n) for n in mesh.nrm)
    idx = struct.pack('<%dH' % len(mesh.idx), *mesh.idx)
    idx += b'\0' * (-len(idx) % 4)
    count = len(mesh.pos)
    lo = [f32(min(p[k] for p in mesh.pos)) for k in range(3)]
    hi = [f32(max(p[k] for p in mesh.pos)) for k in range(3)]
    nlo = [f32(min(n[k] for n in mesh.nrm)) for k in range(3)]
    nhi = [f32(max(n[k] for n in mesh.nrm)) for k in range(3)]
    doc = {
        'asset': {'version': '2.0', 'generator': 'orv drawmodels'},
        'scene': 0,
        'scenes': [{'nodes': [0]}],
        'nodes': [{'mesh': 0}],
        'meshes': [{'primitives': [{'attributes': {'POSITION': 0, 'NORMAL': 1}, 'indices': 2,
                                     'material': 0, 'mode': 4}]}],
        'materials': [{'pbrMetallicRoughness': {'baseColorFactor': list(colour) + [1.0],
                                                'metallicFactor': 0.0, 'roughnessFactor': 0.8}}],
        'accessors': [
            {'bufferView': 0, 'componentType': 5126, 'count': count, 'type': 'VEC3', 'min': lo, 'max': hi},
            {'bufferView': 1, 'componentType': 5126, 'count': count, 'type': 'VEC3', 'min': nlo, 'max': nhi},
            {'bufferView': 2, 'componentType': 5123, 'count': len(mesh.idx), 'type': 'SCALAR',
             'min': [min(mesh.idx)], 'max': [max(mesh.idx)]},
        ],
        'bufferViews': [
            {'buffer': 0, 'byteOffset': 0, 'byteLength': len(pos), 'target': 34962},
            {'buffer': 0, 'byteOffset': len(pos), 'byteLength': len(nrm), 'target': 34962},
            {'buffer': 0, 'byteOffset': len(pos) + len(nrm), 'byteLength': len(mesh.idx) * 2, 'target': 34963},
        ],
        'buffers': [{'byteLength': len(pos) + len(nrm) + len(idx)}],
    }
    js = json.dumps(doc, separators=(',', ':')).encode()
    js += b' ' * (-len(js) % 4)
    binary = pos + nrm + idx
    total = 12 + 8 + len(js) + 8 + len(binary)
    return (struct.pack('<4sII', b'glTF', 2, total) + struct.pack('<I4s', len(js), b'JSON') + js
            + struct.pack('<I4s', len(binary), b'BIN\0') + binary)


def camera():
    m = Mesh()
    m.box(0, 0.06, 0, 0.2, 0.1, 0.1)                    # body
    m.prism(0.1, 0.06, 0, 0.035, 0.035, 0.05, 16, 'x')  # lens
    m.box(-0.02, 0.005, 0, 0.03, 0.01, 0.03)            # mount
    return m


def fisheye_camera():
    m = Mesh()
    m.prism(0, 0, 0, 0.12, 0.12, 0.03, 24)              # base plate
    m.prism(0, 0.03, 0, 0.08, 0.03, 0.06, 24)           # dome
    return m


def tile(thick):
    m = Mesh()
    m.box(0, thick / 2, 0, 1.0, thick, 1.0)
    return m


def view():
    m = Mesh()
    m.prism(0, 0.02, 0, 0.12, 0.0, 0.2, 4, 'x')         # a viewing pyramid
    return m


def missing():
    m = Mesh()
    m.box(0, 0.05, 0, 0.1, 0.1, 0.1)
    m.box(0, 0.14, 0, 0.03, 0.06, 0.03)                 # an exclamation mark
    m.box(0, 0.2, 0, 0.03, 0.03, 0.03)
    return m


def people():
    m = Mesh()
    m.box(-0.02, 0.05, 0, 0.025, 0.1, 0.03)             # legs
    m.box(0.02, 0.05, 0, 0.025, 0.1, 0.03)
    m.box(0, 0.15, 0, 0.08, 0.1, 0.04)                  # body
    m.prism(0, 0.2, 0, 0.025, 0.025, 0.04, 12)          # head
    return m


def marker(sides):
    m = Mesh()
    m.prism(0, 0, 0, 0.0, 0.05, 0.1, 12)                # the pin's point, tip on the floor
    m.prism(0, 0.1, 0, 0.06, 0.06, 0.03, sides)         # its head: one number of sides per kind
    return m


EVENTS = [
    ('evt_motion', (0.95, 0.55, 0.10)), ('evt_alarm', (0.90, 0.10, 0.10)),
    ('evt_cross', (0.95, 0.85, 0.10)), ('evt_audio', (0.30, 0.70, 0.95)),
    ('evt_tampering', (0.55, 0.25, 0.70)), ('evt_pir', (0.95, 0.35, 0.55)),
    ('evt_autotracking', (0.20, 0.75, 0.45)), ('evt_intrusion', (0.75, 0.05, 0.25)),
    ('evt_temperature', (1.00, 0.45, 0.30)), ('evt_people_counting', (0.35, 0.45, 0.95)),
    ('evt_vehicle_license_plate', (0.20, 0.55, 0.55)), ('evt_abandoned_object', (0.60, 0.45, 0.25)),
    ('evt_miss_object', (0.45, 0.45, 0.45)), ('evt_human', (0.10, 0.60, 0.85)),
    ('evt_vehicle', (0.15, 0.35, 0.55)), ('evt_departure', (0.65, 0.80, 0.20)),
    ('evt_wrong_way', (0.85, 0.20, 0.60)), ('evt_loitering', (0.90, 0.70, 0.45)),
]


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, 'events'), exist_ok=True)
    models = {
        'camera': (camera(), (0.25, 0.28, 0.32)),
        'fisheye_camera': (fisheye_camera(), (0.85, 0.87, 0.90)),
        'emap': (tile(0.02), (0.86, 0.82, 0.72)),
        'emap_osm': (tile(0.02), (0.55, 0.78, 0.55)),
        'view': (view(), (0.95, 0.85, 0.30)),
        'missing': (missing(), (0.85, 0.10, 0.75)),
        'people': (people(), (0.20, 0.50, 0.90)),
    }
    for i, (name, colour) in enumerate(EVENTS):
        models['events/' + name] = (marker(3 + i), colour)
    for name, (mesh, colour) in models.items():
        with open(os.path.join(out, name + '.glb'), 'wb') as f:
            f.write(glb(mesh, colour))


if __name__ == '__main__':
    main()
