#!/usr/bin/env python3
"""Takes the browser's screenshot of a page, as the reference pictures of the golden pages are
made: headless Chromium (Debian's package, software rendering) with a screen of 375 x 667 CSS
pixels at device scale 2, a new empty profile, the picture taken after a budget of virtual time.
The page runs in a frame of the screen's size, so that it reads the screen's size at load.

usage: browser_screenshot.py URL OUT.png [--budget MS] [--chromium PATH]

Writes OUT.png as 8-bit RGBA, top row first (750 x 1334). Exits 0 when the picture was written,
1 otherwise. Also importable: screenshot(url, out, budget_ms, chromium).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "graphics", "golden"))
import compare  # noqa: E402

CSS_WIDTH, CSS_HEIGHT, SCALE = 375, 667, 2


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return ""


def screenshot(url, out, budget_ms=2500, chromium=""):
    chromium = chromium or find_chromium()
    if not chromium:
        raise RuntimeError("chromium is not installed")
    profile = tempfile.mkdtemp(prefix="browser-screenshot-")
    raw = os.path.join(profile, "shot.png")
    # Headless Chromium lays a page out in a window of its own size first and only takes the
    # screen's size for the picture: a page that reads innerWidth or innerHeight at load would
    # see the wrong window. In a frame of the screen's size it sees the screen's.
    frame = os.path.join(profile, "frame.html")
    with open(frame, "w") as f:
        f.write('<!doctype html><html><head><meta charset="utf-8"><style>html, body { margin: 0; padding: 0;'
                ' overflow: hidden; background: #000; } iframe { position: fixed; left: 0; top: 0; border: 0;'
                ' width: %dpx; height: %dpx; }</style></head><body><iframe src="%s"></iframe></body></html>'
                % (CSS_WIDTH, CSS_HEIGHT, url.replace('"', "%22")))
    try:
        command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--enable-unsafe-swiftshader",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--no-first-run", "--hide-scrollbars", "--user-data-dir=" + profile,
                   "--window-size=%d,%d" % (CSS_WIDTH, CSS_HEIGHT), "--force-device-scale-factor=%d" % SCALE,
                   "--virtual-time-budget=%d" % budget_ms, "--screenshot=" + raw, "file://" + frame]
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                       timeout=120, check=False)
        if not os.path.exists(raw):
            raise RuntimeError("chromium wrote no screenshot of " + url)
        width, height, pixels = compare.read_png(raw)
        compare.write_png(out, width, height, pixels)
        return width, height
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    budget = int(argv[argv.index("--budget") + 1]) if "--budget" in argv else 2500
    chromium = argv[argv.index("--chromium") + 1] if "--chromium" in argv else ""
    for value in (str(budget), chromium):
        if value in args:
            args.remove(value)
    if len(args) != 2:
        print(__doc__.strip().splitlines()[3])
        return 2
    try:
        width, height = screenshot(args[0], args[1], budget, chromium)
    except (RuntimeError, OSError, ValueError, subprocess.TimeoutExpired) as error:
        print("browser_screenshot.py: %s" % error, file=sys.stderr)
        return 1
    print("%s (%dx%d)" % (args[1], width, height))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
