"""What the display shows: screenshots of the Xvfb display the tests run on
(ImageMagick's import) and the colours of a rectangle of one."""

import os
import struct
import subprocess
import zlib


def screenshot(path):
    """The whole display, as a PNG at path."""
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", str(path)],
                   check=True, timeout=60, stdin=subprocess.DEVNULL, capture_output=True)


def pixels(png, left, top, width, height):
    """The (r, g, b) rows of a rectangle of a screenshot, top row first."""
    raw = subprocess.run(["convert", str(png), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "rgb:-"],
                         check=True, timeout=60, stdin=subprocess.DEVNULL, capture_output=True).stdout
    if len(raw) != width * height * 3:
        raise AssertionError(f"{png}: {len(raw)} bytes for a {width} x {height} crop")
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


class Image:
    """A screenshot held in memory: 3 bytes (r, g, b) a pixel, rows top down."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) is outside the {self.width} x {self.height} image")
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, width, height):
        rows = [self.rgb[3 * ((top + y) * self.width + left):3 * ((top + y) * self.width + left + width)]
                for y in range(height)]
        return Image(width, height, b"".join(rows))

    def save_png(self, path):
        raw = b"".join(b"\0" + self.rgb[3 * y * self.width:3 * (y + 1) * self.width] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def parse_ppm(data):
    """A binary PPM with 8-bit channels, as import writes it."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise ValueError(f"not an 8-bit binary PPM: {magic!r}, {maxval}")
    rgb = data[pos + 1:pos + 1 + 3 * width * height]
    if len(rgb) != 3 * width * height:
        raise ValueError("the screenshot is cut short")
    return Image(width, height, rgb)


def take(display=None, timeout_s=60):
    """The whole screen of the display (the test's DISPLAY by default), in memory."""
    data = subprocess.run(["import", "-display", display or os.environ["DISPLAY"], "-window", "root", "-depth", "8",
                           "ppm:-"], check=True, timeout=timeout_s, stdin=subprocess.DEVNULL,
                          capture_output=True).stdout
    return parse_ppm(data)
