#!/usr/bin/env python3
"""Runs the benchmark pages in ostrel-player and, when given, in headless Chromium, interleaved.

Serves the repository root on 127.0.0.1 (the pages under bench/pages/, pixi.js from node_modules)
and answers the pages' marks (harness.js): at the "start" mark (after the warm-up frames) and at
the "end" mark it reads the CPU time of every thread of the measured program's whole process tree
from /proc, so the figure is CPU per frame over the measured frames only, start-up left out. The
page reports the largest wall-clock gap between two frames after its first frame. Each program
runs in real time (its own display clock) until the page's end mark, then is stopped.
Prints one line per run and a table of medians, with the median of the ratios player / Chromium of
the interleaved pairs.
The first-frame pages are timed from the page's first script to the end of its first frame
(loading and parsing its libraries, building the scene, compiling its shaders), on a first start
(the player with a new home, Chromium with a new profile: no cache of either) and on a second
start with the same home or profile, where what each program keeps on disk may serve.
Before a page is timed, its screen is checked: the page runs once more in each program and stops
its loop at the end mark, so the screen holds that frame; the player's screenshot must not be
black, and, with Chromium, must match Chromium's screenshot of the same frame by the rule of the
golden pictures (tests/graphics/golden/compare.py). A page that fails the check is not timed, and
the run exits 1.
"""

import argparse
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "graphics", "golden"))
import browser_screenshot  # noqa: E402
import compare  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# title, page, query, whether it draws glyphs (judged with the text threshold)
PAGES = [
    ("Canvas 2D: 2,000 drawImage + 200 fillRect + 50 fillText", "canvas2d.html", "", True),
    ("Canvas 2D: 2,000 atlas sprites, own alpha, in a clip", "alpha-clip.html", "", False),
    ("Canvas 2D: the same sprites in a rotated clip", "alpha-clip.html", "clip=rotated", False),
    ("Canvas 2D: the same, lighter, in a circle in the rectangle", "alpha-clip.html", "clip=nested", False),
    ("Canvas 2D: the same under a clip kept from the first frame", "alpha-clip.html", "clip=kept", False),
    ("Canvas 2D: 1 round-clipped portrait a frame", "clip-portraits.html", "portraits=1", False),
    ("Canvas 2D: 10 round-clipped portraits a frame", "clip-portraits.html", "portraits=10", False),
    ("Canvas 2D: 30 round-clipped portraits a frame", "clip-portraits.html", "portraits=30", False),
    ("Canvas 2D: 100 round-clipped portraits a frame", "clip-portraits.html", "portraits=100", False),
    ("Canvas 2D: viewport clipped unrestored, from frame 300", "clip-unrestored.html", "warmup=300", False),
    ("Canvas 2D: viewport clipped unrestored, from frame 3,000", "clip-unrestored.html", "warmup=3000", False),
    ("WebGL: 2,000 draw calls", "webgl.html", "", False),
    ("pixi.js 7.4.2, 1,000 sprites", "pixi.html", "sprites=1000", False),
    ("pixi.js 7.4.2, 5,000 sprites", "pixi.html", "sprites=5000", False),
    ("createjs 1.0.1: 300 bitmaps, 100 shapes, 40 texts on its Ticker", "easel.html", "", True),
    ("A still game: 2D drawn once, idle frames, timers", "still.html", "", False),
    ("Saving every frame: 20 localStorage setItem of 100 chars", "storage.html", "", False),
    # Frames that cover the screen, as games draw them every frame.
    ("Screen-covering: 300 long lines, each stroked", "lines.html", "", False),
    ("Screen-covering: 300 long lines in one path", "lines.html", "path=one", False),
    ("Screen-covering: 2048 x 2048 world redrawn, drawn scaled", "world.html", "", False),
    ("Screen-covering: the same world drawn once, drawn scaled", "world.html", "world=once", False),
    ("Screen-covering: 2,000 upright sprites at fractional places", "fractional.html", "", False),
    ("Screen-covering: 1,500 lighter glows, scaled", "glows.html", "", False),
    ("Screen-covering: a parallax of four stretched layers", "parallax.html", "", False),
    ("Screen-covering: 500 turned sprites", "turned.html", "sprites=500", False),
    ("Screen-covering: 2,000 turned sprites", "turned.html", "sprites=2000", False),
]

# Pages whose cost per frame must not grow with play: (title of the early run, title of the late
# run); the player's CPU per frame late / early is printed for each.
GROWTH_PAIRS = [
    ("Canvas 2D: viewport clipped unrestored, from frame 300",
     "Canvas 2D: viewport clipped unrestored, from frame 3,000"),
]

# title, page, query, whether it draws glyphs: timed to the first frame, first and second start
FIRST_FRAME_PAGES = [
    ("three.js 0.149: lit scene, 500 cubes", "three.html", "", False),
]

# A screen this share of whose pixels is black (each of R, G and B at most 8) shows nothing.
BLACK_SHARE = 0.995


def process_tree_cpu(root):
    """CPU seconds (user + system) of root and all its descendants, all threads."""
    parents = {}
    times = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: fields follow the last ')'.
        fields = stat[stat.rindex(")") + 2:].split()
        pid = int(entry)
        parents[pid] = int(fields[1])
        times[pid] = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    tree = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return sum(times.get(pid, 0.0) for pid in tree)


class Runs:
    def __init__(self):
        self.lock = threading.Lock()
        self.pids = {}
        self.marks = {}
        self.done = {}

    def begin(self, run, pid):
        with self.lock:
            self.pids[run] = pid
            self.marks[run] = {}
            self.done[run] = threading.Event()

    def mark(self, run, at, fields):
        with self.lock:
            pid = self.pids.get(run)
            if pid is None:
                return
            record = dict(fields)
            record["cpu"] = process_tree_cpu(pid)
            record["time"] = time.monotonic()
            self.marks[run][at] = record
            if at in ("end", "error"):
                self.done[run].set()


RUNS = Runs()


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/mark":
            query = dict(urllib.parse.parse_qsl(url.query))
            RUNS.mark(query.pop("run", ""), query.pop("at", ""), query)
            self.send_response(204)
            self.end_headers()
            return
        super().do_GET()


def stop(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGINT)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def run_one(kind, command, run, timeout, log, env=None):
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               start_new_session=True, env=env)
    RUNS.begin(run, process.pid)
    deadline = time.monotonic() + timeout
    finished = False
    while not finished and time.monotonic() < deadline:
        finished = RUNS.done[run].wait(0.5)
        if not finished and process.poll() is not None:
            finished = RUNS.done[run].wait(1.0)
            break
    exited = process.poll()
    stop(process)
    marks = RUNS.marks[run]
    if not finished or "end" not in marks or "start" not in marks:
        reason = "no end mark within %d s" % timeout
        if exited is not None:
            reason = "exited with status %d before the end mark" % exited
        reason = marks.get("error", {}).get("what", reason)
        return None, reason
    start, end = marks["start"], marks["end"]
    frames = int(end["frames"])
    return {
        "cpu_ms": 1000.0 * (end["cpu"] - start["cpu"]) / frames,
        "wall_ms": 1000.0 * (end["time"] - start["time"]) / frames,
        "gap_ms": float(end["maxGap"]),
        "first_ms": float(end["firstFrame"]),
        "start_ms": float(end.get("startToFirstFrame", 0)),
        "script_ms": float(end["script"]),
    }, None


def player_env(home):
    """The player's environment with `home` as its home: the runtime's files, the GL driver's
    shader cache among them, go there, as for a person; a shader cache the caller's environment
    names would take the driver's cache away from the runtime's folder, so it is dropped."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR")}
    env["OSTREL_HOME"] = home
    return env


def player_command(args, url, player=None):
    command = [player or args.player]
    for option in args.player_option:
        command += ["--option", option]
    command.append(url)
    return command


def chromium_command(args, profile, url):
    # The player's screen: 375 x 667 CSS pixels at scale 2.
    return [args.chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--window-size=375,667", "--force-device-scale-factor=2",
            "--user-data-dir=" + profile, url]


def black_share(path):
    width, height, pixels = compare.read_png(path)
    black = sum(1 for i in range(0, width * height * 4, 4)
                if pixels[i] <= 8 and pixels[i + 1] <= 8 and pixels[i + 2] <= 8)
    return black / float(width * height)


def check_screen(page, query, text, args, log, base, counter):
    """Runs the page once in the player, stopped on its last frame, and judges its screen.
    Answers None when the screen shows the page's drawing, else the reason."""
    run = "check-%d" % counter
    url = base + page + "?run=%s&warmup=%d&frames=%d" % (run, args.warmup, args.frames) + ("&" + query if query else "")
    folder = tempfile.mkdtemp(prefix="bench-screen-")
    shot = os.path.join(folder, "player.png")
    try:
        command = [args.player]
        for option in args.player_option:
            command += ["--option", option]
        command += ["--screenshot", shot, url]
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True, env=player_env(os.path.join(folder, "home")))
        RUNS.begin(run, process.pid)
        ended = RUNS.done[run].wait(args.timeout)
        # The end mark leaves the page's last frame to reach the screen.
        time.sleep(1.0)
        stop(process)
        if not ended or "end" not in RUNS.marks[run]:
            return RUNS.marks[run].get("error", {}).get("what", "no end mark within %d s" % args.timeout)
        if not os.path.exists(shot):
            return "the player saved no screenshot"
        share = black_share(shot)
        if share >= BLACK_SHARE:
            return "the player's screen stays black (%.1f %% black pixels)" % (100 * share)
        if not args.chromium:
            return None
        reference = os.path.join(folder, "chromium.png")
        # Chromium in real time too: headless virtual time does not run the animation frames.
        browser_run = run + "-chromium"
        RUNS.begin(browser_run, os.getpid())
        browser_url = url.replace("run=" + run, "run=" + browser_run)
        try:
            browser_screenshot.live_screenshot(browser_url, reference, RUNS.done[browser_run].is_set, args.timeout,
                                               args.chromium)
        except RuntimeError as error:
            return "no Chromium picture to compare with: %s" % error
        diff = os.path.join(os.path.dirname(args.log) if args.log else folder,
                            "bench-screen-%s%s.diff.png" % (page.replace(".html", ""), "-" + query if query else ""))
        verdict = compare.main([reference, shot, "--diff", diff] + (["--text"] if text else []))
        if verdict != 0:
            return "the player's screen differs from Chromium's (%s)" % diff
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def screen_shows_page(title, page, query, text, args, log, base, counter):
    """check_screen with its verdict printed."""
    problem = check_screen(page, query, text, args, log, base, counter)
    if problem:
        print("%-58s %-8s FAILED: %s" % (title, "screen", problem), flush=True)
        return False
    print("%-58s %-8s shows what it draws%s" % (title, "screen", " (as Chromium)" if args.chromium else ""),
          flush=True)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--chromium", default="")
    parser.add_argument("--root", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--warmup", type=int, default=30)
    parser.add_argument("--frames", type=int, default=60)
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("--only", default="", help="run only pages whose file and query hold this text")
    parser.add_argument("--player-option", action="append", default=[])
    parser.add_argument("--log", default="")
    parser.add_argument("--baseline-player", default="",
                        help="another ostrel-player (an earlier build) timed interleaved with the player")
    args = parser.parse_args()

    os.chdir(args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/bench/pages/" % server.server_address[1]
    log = open(args.log or os.devnull, "ab")

    programs = [("player", None)]
    if args.baseline_player:
        programs.append(("baseline", None))
    if args.chromium:
        programs.append(("chromium", None))

    results = {}
    rounds = {}
    counter = 0
    failed = []
    for title, page, query, text in PAGES:
        if args.only and args.only not in page + "?" + query:
            continue
        counter += 1
        if not screen_shows_page(title, page, query, text, args, log, base, counter):
            failed.append(title)
            continue
        for round_index in range(args.rounds):
            # Interleave, and alternate who goes first, so a change in the machine's load falls on both.
            order = programs if round_index % 2 == 0 else list(reversed(programs))
            for kind, _ in order:
                counter += 1
                run = "%s-%d" % (kind, counter)
                params = "run=%s&warmup=%d&frames=%d" % (run, args.warmup, args.frames)
                url = base + page + "?" + params + ("&" + query if query else "")
                if kind in ("player", "baseline"):
                    # A first run, like Chromium's with its new profile: the shader cache starts empty.
                    home = tempfile.mkdtemp(prefix="bench-player-home-")
                    player = args.baseline_player if kind == "baseline" else args.player
                    try:
                        result, error = run_one(kind, player_command(args, url, player), run, args.timeout, log,
                                                player_env(home))
                    finally:
                        shutil.rmtree(home, ignore_errors=True)
                else:
                    profile = tempfile.mkdtemp(prefix="bench-chromium-")
                    command = chromium_command(args, profile, url)
                    try:
                        result, error = run_one(kind, command, run, args.timeout, log)
                    finally:
                        shutil.rmtree(profile, ignore_errors=True)
                if result is None:
                    print("%-58s %-8s FAILED: %s" % (title, kind, error), flush=True)
                    continue
                results.setdefault((title, kind), []).append(result)
                rounds.setdefault((title, round_index), {})[kind] = result
                print("%-32s %-8s cpu %6.1f ms/frame  script %5.1f  wall %6.1f  largest gap %5.0f ms  first frame %5.0f ms"
                      % (title[:32], kind, result["cpu_ms"], result["script_ms"], result["wall_ms"], result["gap_ms"],
                         result["first_ms"]), flush=True)

    starts = {}
    for title, page, query, text in FIRST_FRAME_PAGES:
        if args.only and args.only not in page + "?" + query:
            continue
        counter += 1
        if not screen_shows_page(title, page, query, text, args, log, base, counter):
            failed.append(title)
            continue
        for round_index in range(args.rounds):
            order = programs if round_index % 2 == 0 else list(reversed(programs))
            for kind, _ in order:
                # One home (player) or profile (Chromium) for both starts of the round, new for the round.
                folder = tempfile.mkdtemp(prefix="bench-%s-" % kind)
                try:
                    for start in ("first", "second"):
                        counter += 1
                        run = "%s-%d" % (kind, counter)
                        url = base + page + "?run=%s&warmup=2&frames=2" % run + ("&" + query if query else "")
                        if kind == "player":
                            result, error = run_one(kind, player_command(args, url), run, args.timeout, log,
                                                    player_env(folder))
                        else:
                            result, error = run_one(kind, chromium_command(args, folder, url), run, args.timeout,
                                                    log)
                        if result is None:
                            print("%-58s %-8s FAILED: %s" % (title, kind, error), flush=True)
                            break
                        starts.setdefault((title, kind, start), []).append(result["start_ms"])
                        print("%-32s %-8s %-6s start: first frame %5.0f ms after the page's first script "
                              "(the frame itself %5.0f ms)"
                              % (title[:32], kind, start, result["start_ms"], result["first_ms"]), flush=True)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    if args.baseline_player:
        print()
        print("| page | baseline CPU/frame | player CPU/frame | player / baseline (median of pairs) "
              "| baseline largest gap | player largest gap |")
        print("|---|---|---|---|---|---|")
        for title, page, query, _ in PAGES:
            mine, base_runs = results.get((title, "player")), results.get((title, "baseline"))
            if not mine or not base_runs:
                continue
            pairs = [pair["player"]["cpu_ms"] / pair["baseline"]["cpu_ms"]
                     for (name, _), pair in rounds.items() if name == title and "player" in pair and "baseline" in pair]
            print("| %s | %.1f ms | %.1f ms | %.2f | %.0f ms | %.0f ms |"
                  % (title, statistics.median(r["cpu_ms"] for r in base_runs),
                     statistics.median(r["cpu_ms"] for r in mine), statistics.median(pairs),
                     max(r["gap_ms"] for r in base_runs), max(r["gap_ms"] for r in mine)))

    print()
    print("| page | player CPU/frame | Chromium CPU/frame | ratio (median of pairs) | player largest gap "
          "| Chromium largest gap |")
    print("|---|---|---|---|---|---|")
    for title, page, query, _ in PAGES:
        mine = results.get((title, "player"))
        if not mine:
            continue
        theirs = results.get((title, "chromium"))
        cpu = statistics.median(r["cpu_ms"] for r in mine)
        gap = max(r["gap_ms"] for r in mine)
        if theirs:
            their_cpu = statistics.median(r["cpu_ms"] for r in theirs)
            their_gap = max(r["gap_ms"] for r in theirs)
            # The ratio of each interleaved pair, then their median: a pair shares the machine's load.
            pairs = [pair["player"]["cpu_ms"] / pair["chromium"]["cpu_ms"]
                     for (name, _), pair in rounds.items() if name == title and "player" in pair and "chromium" in pair]
            print("| %s | %.1f ms | %.1f ms | %.2f | %.0f ms | %.0f ms |"
                  % (title, cpu, their_cpu, statistics.median(pairs), gap, their_gap))
        else:
            print("| %s | %.1f ms | - | - | %.0f ms | - |" % (title, cpu, gap))
    for early, late in GROWTH_PAIRS:
        before, after = results.get((early, "player")), results.get((late, "player"))
        if before and after:
            print()
            print("%s: player CPU per frame at the later frames / the earlier: %.2f"
                  % (late, statistics.median(r["cpu_ms"] for r in after)
                     / statistics.median(r["cpu_ms"] for r in before)))
    if starts:
        print()
        print("| page (time to the first frame, medians) | player first start | player second start "
              "| Chromium first start | Chromium second start | player second / Chromium first |")
        print("|---|---|---|---|---|---|")

        def median_of(title, kind, start):
            values = starts.get((title, kind, start))
            return statistics.median(values) if values else None

        def shown(value):
            return "%.0f ms" % value if value is not None else "-"

        for title, _, _, _ in FIRST_FRAME_PAGES:
            figures = [median_of(title, kind, start) for kind in ("player", "chromium")
                       for start in ("first", "second")]
            if figures[0] is None and figures[1] is None:
                continue
            ratio = "%.2f" % (figures[1] / figures[2]) if figures[1] and figures[2] else "-"
            print("| %s | %s | %s | %s | %s | %s |" % (title, shown(figures[0]), shown(figures[1]),
                                                       shown(figures[2]), shown(figures[3]), ratio))
    server.shutdown()
    if failed:
        print()
        print("bench-pages: not timed, the screen does not show what the page draws: " + "; ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
