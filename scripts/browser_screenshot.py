#!/usr/bin/env python3
"""Takes the browser's screenshot of a page, as the reference pictures of the golden pages are
made: headless Chromium (Debian's package, software rendering) with a screen of 375 x 667 CSS
pixels at device scale 2, a new empty profile, the picture taken after a budget of virtual time.
The page runs in a frame of the screen's size, so that it reads the screen's size at load.

usage: browser_screenshot.py URL OUT.png [--budget MS] [--chromium PATH]

Writes OUT.png as 8-bit RGBA, top row first (750 x 1334). Exits 0 when the picture was written,
1 otherwise. Also importable: screenshot(url, out, budget_ms, chromium), and live_screenshot(url,
out, ready) for a page in real time, taken once ready() says so.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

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


class _DevTools:
    """Chromium's DevTools protocol over the pipe of --remote-debugging-pipe (fd 3 in, fd 4 out,
    each message JSON ended by a NUL), enough to drive one page."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def wire():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--enable-unsafe-swiftshader",
             "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
             "--hide-scrollbars", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--window-size=%d,%d" % (CSS_WIDTH, CSS_HEIGHT), "--force-device-scale-factor=%d" % SCALE,
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, close_fds=False,
            preexec_fn=wire)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.pending = b""
        self.next_id = 0

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.pending:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("chromium closed its DevTools pipe")
                self.pending += chunk
            text, self.pending = self.pending.split(b"\0", 1)
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})

    def close(self):
        for fd in (self.to_browser, self.from_browser):
            os.close(fd)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def live_screenshot(url, out, ready, timeout=120, chromium=""):
    """The screen of the page in real time, taken once ready() answers true (asked every 100 ms):
    for pages that stop drawing on a frame of their own, whose picture virtual time does not
    reach. Raises RuntimeError when the page is not ready within timeout seconds."""
    chromium = chromium or find_chromium()
    if not chromium:
        raise RuntimeError("chromium is not installed")
    profile = tempfile.mkdtemp(prefix="browser-screenshot-")
    browser = _DevTools(chromium, profile)
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": CSS_WIDTH, "height": CSS_HEIGHT, "deviceScaleFactor": SCALE, "mobile": False}, session)
        browser.call("Page.navigate", {"url": url}, session)
        deadline = time.monotonic() + timeout
        while not ready():
            if time.monotonic() > deadline:
                raise RuntimeError("the page was not ready within %d s" % timeout)
            time.sleep(0.1)
        # The frame of the moment lands on the screen before it is read.
        time.sleep(0.5)
        data = browser.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
        raw = os.path.join(profile, "shot.png")
        with open(raw, "wb") as f:
            f.write(base64.b64decode(data))
        width, height, pixels = compare.read_png(raw)
        compare.write_png(out, width, height, pixels)
        return width, height
    finally:
        browser.close()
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
