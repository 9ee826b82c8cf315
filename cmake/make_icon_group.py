#!/usr/bin/env python3
"""Writes a Windows icon file whose images are all stored as PNG.

    make_icon_group.py OUT.ico IMAGE.png...

Each PNG must be 32-bit RGBA (ImageMagick's PNG32:) of at most 256 x 256
pixels; the entries keep the order given. The resource compiler turns the
file into one icon group whose images keep their PNG form.
"""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make_icon_group: {name} is not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or colour != 6:
        sys.exit(f"make_icon_group: {name} is not 32-bit RGBA (bit depth {depth}, colour type {colour})")
    if not (1 <= width <= 256 and 1 <= height <= 256):
        sys.exit(f"make_icon_group: {name} is {width} x {height}, larger than an icon entry allows")
    return width, height


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, names = sys.argv[1], sys.argv[2:]
    images = []
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for (width, height), data in images:
        # 256 is written as 0 in the one-byte fields.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + blobs)


if __name__ == "__main__":
    main()
