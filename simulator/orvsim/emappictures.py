"""E-map pictures drawn when asked: a floor plan as PNG (zlib and struct of
the standard library) or SVG, so the client decodes a real picture. The plan
is a pale floor with walls around and between four rooms, a darker corridor
and a door gap per room; `seed` moves the walls so two e-maps differ."""
import struct
import zlib

FLOOR = (0xd8, 0xdc, 0xe0)
WALL = (0x40, 0x48, 0x50)
CORRIDOR = (0xb0, 0xb8, 0xc0)


def _walls(width: int, height: int, seed: int):
    """Rectangles (x, y, w, h) of the corridor and the walls."""
    t = max(2, min(width, height) // 60)
    split = width // 2 + (seed * 37) % max(1, width // 5) - width // 10
    cy = height // 2 - height // 16
    ch = height // 8
    corridor = [(t, cy, width - 2 * t, ch)]
    walls = [(0, 0, width, t), (0, height - t, width, t), (0, 0, t, height), (width - t, 0, t, height),
             (split, 0, t, cy), (split, cy + ch, t, height - cy - ch),
             # the corridor's walls, each with a door gap per room
             (t, cy, split // 2 - t, t), (split // 2 + width // 20, cy, width - split // 2 - width // 20 - t, t),
             (t, cy + ch, split - split // 3, t), (split - split // 3 + width // 20, cy + ch,
                                                   width - split + split // 3 - width // 20 - t, t)]
    return corridor, walls


def png(width: int = 800, height: int = 500, seed: int = 0) -> bytes:
    corridor, walls = _walls(width, height, seed)
    rows = [bytearray(bytes(FLOOR) * width) for _ in range(height)]

    def fill(rect, colour):
        x, y, w, h = rect
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(width, x + w), min(height, y + h)
        if x1 <= x0:
            return
        span = bytes(colour) * (x1 - x0)
        for r in range(y0, y1):
            rows[r][3 * x0:3 * x1] = span

    for rect in corridor:
        fill(rect, CORRIDOR)
    for rect in walls:
        fill(rect, WALL)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def svg(width: int = 800, height: int = 500, seed: int = 0) -> bytes:
    corridor, walls = _walls(width, height, seed)

    def rect(r, colour):
        x, y, w, h = r
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="#{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}"/>'

    body = [rect((0, 0, width, height), FLOOR)] + [rect(r, CORRIDOR) for r in corridor] + [rect(r, WALL) for r in walls]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">' + "".join(body) + "</svg>").encode()


def picture(raw: dict, seed: int = 0):
    """(bytes, content type) of a scenario e-map: "image_format" png (the
    default) or svg, "image_size" [w, h]."""
    w, h = (raw.get("image_size") or [800, 500])[:2]
    if str(raw.get("image_format", "png")).lower() == "svg":
        return svg(int(w), int(h), seed), "image/svg+xml"
    return png(int(w), int(h), seed), "image/png"
