"""Reads the PNG screenshots Chromium takes (8-bit RGB or RGBA, not interlaced), with zlib only,
and measures regions of them: enough to tell a drawn canvas from a blank one and lit text from
an empty box."""

import struct
import zlib


class Image:
    def __init__(self, width, height, luma):
        self.width, self.height = width, height
        self.luma = luma  # one brightness byte per pixel, rows top to bottom

    def region(self, x0, y0, x1, y1):
        x0, x1 = max(0, x0), min(self.width, x1)
        y0, y1 = max(0, y0), min(self.height, y1)
        rows = [self.luma[y * self.width + x0:y * self.width + x1] for y in range(y0, y1)]
        return Image(max(0, x1 - x0), max(0, y1 - y0), b"".join(rows))

    def spread(self):
        """Brightest minus darkest, ignoring the extreme 1% either side (stray pixels)."""
        if not self.luma:
            return 0
        ordered = sorted(self.luma)
        cut = len(ordered) // 100
        return ordered[-1 - cut] - ordered[cut]

    def lit_fraction(self, threshold):
        """The share of pixels at least this bright."""
        if not self.luma:
            return 0.0
        return sum(1 for v in self.luma if v >= threshold) / len(self.luma)


def decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, color, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(color)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {color}, interlace {interlace})")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    previous = bytearray(stride)
    luma = bytearray(width * height)
    pos = 0
    for y in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        unfilter(kind, line, previous, channels)
        for x in range(width):
            r, g, b = line[x * channels:x * channels + 3]
            luma[y * width + x] = (r * 299 + g * 587 + b * 114) // 1000
        previous = line
    return Image(width, height, bytes(luma))


def unfilter(kind, line, previous, bpp):
    if kind == 0:
        return
    for i in range(len(line)):
        left = line[i - bpp] if i >= bpp else 0
        up = previous[i]
        if kind == 1:
            line[i] = (line[i] + left) & 0xFF
        elif kind == 2:
            line[i] = (line[i] + up) & 0xFF
        elif kind == 3:
            line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
        elif kind == 4:
            corner = previous[i - bpp] if i >= bpp else 0
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            line[i] = (line[i] + predictor) & 0xFF
        else:
            raise ValueError(f"bad PNG filter {kind}")
