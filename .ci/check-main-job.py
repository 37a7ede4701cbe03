#!/usr/bin/env python3
"""Judges a run of the main job (scripts/run.sh) from its whole output and its screenshot.

Usage: check-main-job.py OUTPUT.txt SCREENSHOT.png

Fails, with one line per fault, when the run did not reach the game's payment result, when
any of the demo server's secret values shows in the output (the application's lines and the
server's alike), or when the screenshot is missing, unreadable or one colour (nothing drawn)."""
import importlib.util
import os
import struct
import sys
import zlib

PAYMENT_RESULT = "VIZeriVUR支付成功"


def demo_secrets(root):
    path = os.path.join(root, "scripts", "demo-server.py")
    found = importlib.util.spec_from_file_location("demo_server", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.SECRETS


def png_colours(path, limit=2):
    """The number of distinct RGBA colours, counted up to `limit`; raises ValueError on a bad file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat.append(chunk)
        pos += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"unexpected PNG form (depth {depth}, colour type {colour}, interlace {interlace})")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    previous = bytearray(stride)
    seen = set()
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        seen.update(bytes(row[x:x + channels]) for x in range(0, stride, channels))
        if len(seen) >= limit:
            return len(seen)
        previous = row
    return len(seen)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    output_path, screenshot = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(output_path, encoding="utf-8", errors="replace") as f:
        output = f.read()
    faults = []
    if PAYMENT_RESULT not in output:
        faults.append(f"the run did not reach the game's payment result ({PAYMENT_RESULT})")
    for secret in demo_secrets(root):
        if secret in output:
            faults.append(f"the output shows a secret value of the demo server ({secret[:3]}...)")
    if not os.path.isfile(screenshot):
        faults.append(f"no screenshot at {screenshot}")
    else:
        try:
            if png_colours(screenshot) < 2:
                faults.append(f"the screenshot {screenshot} is one colour: nothing was drawn")
        except (ValueError, OSError, zlib.error) as error:
            faults.append(f"the screenshot {screenshot} cannot be read: {error}")
    for fault in faults:
        print(f"main job: {fault}", file=sys.stderr)
    if not faults:
        print("main job: reached the payment result, showed no secret, saved a drawn screenshot")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
