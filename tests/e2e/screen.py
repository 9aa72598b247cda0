"""What the display shows: screenshots of the Xvfb display the tests run on
(ImageMagick's import) and the colours of a rectangle of one."""

import os
import subprocess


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
