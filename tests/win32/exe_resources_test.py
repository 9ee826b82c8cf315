#!/usr/bin/env python3
"""The Windows program's own resources, read back from the built file with
Debian's PE readers (icoutils' wrestool, MinGW's objdump):

- the icon group 32512 with three 32-bit images of 32, 128 and 256 pixels,
  each stored as PNG;
- the version block: file and product version 1.3.1.0 and its string table;
- the manifest's dependency on the common controls 6.0.0.0;
- the GUI subsystem (no console window).

    exe_resources_test.py ZOV-AVODUZ.EXE
"""
import struct
import subprocess
import sys

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def wrestool(exe, *args):
    return subprocess.run(["wrestool", *args, exe], check=True, capture_output=True).stdout


def png_header(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def icon_group(exe):
    listing = wrestool(exe, "-l").decode()
    check("--type=14 --name=32512" in listing, f"no icon group 32512 in the listing:\n{listing}")
    ico = wrestool(exe, "-x", "--type=14", "--name=32512")
    reserved, kind, count = struct.unpack("<HHH", ico[:6])
    check(kind == 1, f"the group is not an icon (type {kind})")
    sizes = []
    for i in range(count):
        w, h, colours, _, planes, bpp, size, offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i: 22 + 16 * i])
        data = ico[offset: offset + size]
        header = png_header(data)
        check(header is not None, f"image {i} is not stored as PNG")
        if header is None:
            continue
        pw, ph, depth, colour = header
        check(bpp == 32, f"image {i} is {bpp}-bit in the directory")
        check(depth == 8 and colour == 6, f"image {i} is not 32-bit RGBA (depth {depth}, colour type {colour})")
        check((w or 256, h or 256) == (pw, ph), f"image {i}: directory says {w}x{h}, the PNG {pw}x{ph}")
        sizes.append(pw)
    check(sorted(sizes) == [32, 128, 256], f"the icon's sizes are {sizes}, expected 32, 128 and 256")


def version_block(exe):
    raw = wrestool(exe, "-x", "--raw", "--type=16")
    at = raw.find(struct.pack("<I", 0xFEEF04BD))
    check(at >= 0, "the version block has no fixed part")
    if at >= 0:
        file_ms, file_ls, prod_ms, prod_ls = struct.unpack("<IIII", raw[at + 8: at + 24])
        version = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        check(version(file_ms, file_ls) == "1.3.1.0", f"file version {version(file_ms, file_ls)}")
        check(version(prod_ms, prod_ls) == "1.3.1.0", f"product version {version(prod_ms, prod_ls)}")
    text = raw.decode("utf-16-le", errors="replace")
    # Each string entry: the key, NUL, padding to 32 bits, the value, NUL.
    strings = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "ProductName", "ProductVersion"):
        i = text.find(key + "\0")
        if i < 0:
            continue
        rest = text[i + len(key):].lstrip("\0")
        strings[key] = rest.split("\0", 1)[0]
    expected = {"CompanyName": "talvex", "FileDescription": "ZOV_AVODUZ", "FileVersion": "1.3.1",
                "ProductName": "ZOV_AVODUZ", "ProductVersion": "1.3.1"}
    check(strings == expected, f"the string table reads {strings}, expected {expected}")


def manifest(exe):
    xml = wrestool(exe, "-x", "--raw", "--type=24", "--name=1").decode("utf-8", errors="replace")
    check('name="Microsoft.Windows.Common-Controls"' in xml, "the manifest names no common controls")
    check('version="6.0.0.0"' in xml, "the common controls are not version 6.0.0.0")
    check('processorArchitecture="*"' in xml, "the dependency is not for any processor")


def subsystem(exe):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True, capture_output=True).stdout.decode()
    line = next((l for l in out.splitlines() if l.startswith("Subsystem")), "")
    check("(Windows GUI)" in line, f"the subsystem is {line.strip() or 'unknown'}, not the Windows GUI")


def main():
    exe = sys.argv[1]
    icon_group(exe)
    version_block(exe)
    manifest(exe)
    subsystem(exe)
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("resources: icon group 32512 (32, 128, 256 PNG), version 1.3.1.0, common controls 6.0.0.0, GUI subsystem")


if __name__ == "__main__":
    main()
