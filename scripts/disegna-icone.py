#!/usr/bin/env python3
"""Draws the program's icon: an emerald rounded square holding a white folder with a tick.

Writes icons/*.png, icons/icon.ico, icons/icon.icns and the 16x16 RGBA pixels carried in the
program (src/lib/icona.cpp). Run from the repository's top folder."""
import struct
import zlib

EMERALD = (16, 185, 129)
WHITE = (255, 255, 255)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_segment(u, v, a, b, width=0.04):
    ax, ay = a
    bx, by = b
    t = ((u - ax) * (bx - ax) + (v - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)
    t = min(max(t, 0.0), 1.0)
    return (u - ax - t * (bx - ax)) ** 2 + (v - ay - t * (by - ay)) ** 2 <= width * width


def colour_at(u, v):
    """u, v in [0, 1): the colour of the picture there, or None for transparent."""
    if not inside_rounded(u, v, 0.03, 0.03, 0.97, 0.97, 0.2):
        return None
    # Folder: a tab and a body.
    if inside_rounded(u, v, 0.2, 0.26, 0.48, 0.4, 0.04) or inside_rounded(
        u, v, 0.2, 0.33, 0.8, 0.76, 0.06
    ):
        # A tick cut out of the body.
        if near_segment(u, v, (0.37, 0.55), (0.46, 0.64)) or near_segment(
            u, v, (0.46, 0.64), (0.64, 0.46)
        ):
            return EMERALD
        return WHITE
    return EMERALD


def render(size, samples=4):
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) / size,
                                  (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha == 0:
                pixels += bytes(4)
            else:
                covered = acc[3] // 255
                pixels += bytes((acc[0] // covered, acc[1] // covered, acc[2] // covered, alpha))
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = {n: png(n, render(n)) for n in (16, 32, 128, 256)}
    for name, n in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
        with open("icons/" + name, "wb") as f:
            f.write(images[n])
    sizes = (16, 32, 256)
    offset = 6 + 16 * len(sizes)
    ico = struct.pack("<HHH", 0, 1, len(sizes))
    for n in sizes:
        ico += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(images[n]), offset)
        offset += len(images[n])
    ico += b"".join(images[n] for n in sizes)
    with open("icons/icon.ico", "wb") as f:
        f.write(ico)
    entries = [(b"ic07", images[128]), (b"ic08", images[256])]
    body = b"".join(k + struct.pack(">I", 8 + len(d)) + d for k, d in entries)
    with open("icons/icon.icns", "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)

    pixels = render(16)
    lines = []
    for i in range(0, len(pixels), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in pixels[i:i + 16]) + ",")
    with open("src/lib/icona.cpp", "w") as f:
        f.write('#include "lib/configurazione.hpp"\n\nnamespace velmasta::lib {\n\n')
        f.write("// Drawn by scripts/disegna-icone.py.\n")
        f.write("const std::array<std::uint8_t, 1024> ICONA_PREDEFINITA = {\n")
        f.write("\n".join(lines))
        f.write("\n};\n\n}  // namespace velmasta::lib\n")


main()
