"""The README's main job, end to end: scripts/demo.sh (with the build it is
given) starts the simulator's demo server and the client on an Xvfb display
of this test; the client signs in through its launch-URL file and shows the
view "All cameras". The test waits (bounded) for four "first frame presented"
lines, takes two screenshots a second apart and reads, in each of the four
tiles, the frame-number strip the simulator's demo clips carry: every tile's
number advanced by about the elapsed time times its frame rate and its
picture changed. SIGTERM to the script ends the client with status 0.

Waits are bounded and generous: an AddressSanitizer build is several times
slower, so the bounds grow with ORV_SANITIZE. The reading of the strips
tolerates key-frame-only playback (a decoder balancer stepping a tile down
advances its number by whole groups of pictures).
"""

import glob
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.environ.get("ORV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "simulator"))
from orvsim import media  # noqa: E402

WIDTH, HEIGHT = 1280, 1024
SLOW = 4 if os.environ.get("ORV_SANITIZE") else 1
# Demo streams: 15 and 10 frames per second, 10 s clips (150 and 100 frames).
RATES = (15, 10)


def strips(gray, width, height):
    """Frame-number strips found in a grey screenshot: {(x, y): value}, where
    (x, y) is where the strip's left end mark starts, in screen pixels."""
    # The strip's white may show darker than full white: only its contrast
    # with black is relied on.
    table = bytes(ord("b") if v <= 50 else (ord("w") if v >= 100 else ord("m")) for v in range(256))
    cells = media.COUNTER_CELLS
    found = {}
    for y in range(0, height, 2):
        row = gray[y * width:(y + 1) * width]
        text = row.translate(table).decode("ascii")
        for m in re.finditer(r"(?<=b)w{4,200}(?=b)", text):
            x0, approx = m.start(), m.end() - m.start()
            # The right end mark starts (cells - 3) cells later; it gives the
            # exact (fractional) cell width.
            lo, hi = x0 + int(approx * (cells - 3.6)), x0 + int(approx * (cells - 2.4))
            right = re.search(r"bw", text[lo:hi + 1])
            if not right:
                continue
            cell = (lo + right.start() + 1 - x0) / (cells - 3)
            if abs(cell - approx) > 0.35 * approx + 1:
                continue

            def bit(i):
                v = row[int(x0 + cell * (i - 1) + cell / 2)] if 0 <= x0 + cell * (i - 1) + cell / 2 < width else 128
                return 1 if v >= 100 else (0 if v <= 50 else None)
            marks = [bit(i) for i in (0, 1, 2, cells - 3, cells - 2, cells - 1)]
            if marks != [0, 1, 0, 0, 1, 0]:
                continue
            bits = [bit(3 + k) for k in range(media.COUNTER_BITS)]
            if None in bits:
                continue
            value = int("".join(map(str, bits)), 2)
            key = (x0 // 12, y // 24)
            found.setdefault(key, []).append((x0, y, cell, value))
    # One strip is many rows tall: keep the most common reading per place.
    out = {}
    for rows in found.values():
        values = [r[3] for r in rows]
        best = max(set(values), key=values.count)
        if values.count(best) >= 2:
            x0, y, cell, _ = rows[0]
            out[(x0, y)] = (best, cell)
    # Neighbouring keys of one strip: merge those closer than a cell.
    merged = {}
    for (x, y), (value, cell) in sorted(out.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        if any(abs(x - mx) < 2 * cell and abs(y - my) < 4 * cell for (mx, my) in merged):
            continue
        merged[(x, y)] = (value, cell)
    return merged


def grab(display):
    shot = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", f"{WIDTH}x{HEIGHT}",
                           "-i", display, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                          capture_output=True, timeout=30 * SLOW, check=True).stdout
    if len(shot) != WIDTH * HEIGHT:
        raise AssertionError(f"screenshot of {len(shot)} bytes")
    return shot


def region_difference(a, b, x0, y0, w, h):
    total, n = 0, 0
    for y in range(max(0, y0), min(HEIGHT, y0 + h), 3):
        for x in range(max(0, x0), min(WIDTH, x0 + w), 3):
            total += abs(a[y * WIDTH + x] - b[y * WIDTH + x])
            n += 1
    return total / n if n else 0.0


class DemoEndToEnd(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "ffmpeg"):
            if shutil.which(tool) is None:
                self.skipTest(f"needs {tool}, which is not installed")
        self.binary = os.environ.get("ORV_BINARY_DIR")
        if not self.binary or not os.path.isfile(os.path.join(self.binary, "bin", "OrvProClient")):
            self.skipTest("no client build given (ORV_BINARY_DIR)")
        self.home = tempfile.mkdtemp(prefix="orv-demo-e2e-")
        self.addCleanup(shutil.rmtree, self.home, True)
        # A display number of its own, away from the low numbers that the
        # other Xvfb tests take (-displayfd) at the same time; a number whose
        # lock is held makes that Xvfb exit, and the next one is tried. No
        # reset: the client's start-up probe of the screens is a first X
        # client that disconnects, and a resetting server refuses the next.
        self.xvfb = None
        for number in random.sample(range(300, 900), 20):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp",
                                     "-noreset"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket = f"/tmp/.X11-unix/X{number}"
            deadline = time.time() + 20
            while proc.poll() is None and not os.path.exists(socket) and time.time() < deadline:
                time.sleep(0.05)
            if proc.poll() is None and os.path.exists(socket):
                self.xvfb, self.display = proc, f":{number}"
                break
            self.stop(proc)
        self.assertIsNotNone(self.xvfb, "no Xvfb display could be started")
        self.addCleanup(self.stop, self.xvfb)

    @staticmethod
    def stop(proc, group=False):
        """Ends a process (its whole session when group) that is still running."""
        if proc.poll() is not None:
            return
        try:
            if group:
                os.killpg(proc.pid, signal.SIGKILL)
            else:
                proc.terminate()
            proc.wait(10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            proc.kill()
            proc.wait()

    def client_log(self):
        text = ""
        for path in glob.glob(os.path.join(self.home, "data", "ZOLT", "OrvProClient", "log", "*.log")):
            with open(path, errors="replace") as f:
                text += f.read()
        return text

    def test_demo_shows_four_live_cameras(self):
        env = dict(os.environ)
        h = self.home
        env.update(HOME=h, XDG_DATA_HOME=h + "/data", XDG_CONFIG_HOME=h + "/config", XDG_CACHE_HOME=h + "/cache",
                   XDG_RUNTIME_DIR=h + "/run", DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1",
                   ORV_BUILD_DIR=self.binary, ORV_DEMO_SKIP_BUILD="1", DISABLE_HANG_DETECT="1")
        os.makedirs(h + "/run", mode=0o700)
        # A returning operator: the first-run quick-start dialog would cover the grid.
        data = os.path.join(h, "data", "ZOLT", "OrvProClient")
        os.makedirs(data)
        with sqlite3.connect(os.path.join(data, "appData.db")) as db:
            db.execute("CREATE TABLE setting (key TEXT UNIQUE, value TEXT)")
            db.execute("INSERT INTO setting VALUES ('quickStart', '0')")
        for name in ("ORV_DEMO_SECONDS", "WAYLAND_DISPLAY", "ORVPROCLIENT_LOG_PATH"):
            env.pop(name, None)
        out_path = os.path.join(h, "demo-output.txt")
        out = open(out_path, "wb")
        self.addCleanup(out.close)
        started = time.time()
        demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "demo.sh")], cwd=SOURCE, env=env,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.stop, demo, True)

        def output():
            with open(out_path, errors="replace") as f:
                return f.read()[-4000:]

        # Four tiles present their first pictures.
        deadline = time.time() + 120 * SLOW
        presented = set()
        while time.time() < deadline and demo.poll() is None:
            presented = set(re.findall(r'first frame presented "([^"]+)"', self.client_log()))
            if len(presented) >= 4:
                break
            time.sleep(0.5)
        self.assertGreaterEqual(len(presented), 4,
                                f"tiles presenting: {sorted(presented)}; display {self.display}, Xvfb "
                                f"{'running' if self.xvfb.poll() is None else 'gone'}\n{output()}")
        first_frames = time.time() - started

        # Two screenshots a second apart; retried while the strips are still
        # being found (tiles may still be settling into their places).
        readings = None
        deadline = time.time() + 30 * SLOW
        while time.time() < deadline:
            t1 = time.time()
            a = grab(self.display)
            time.sleep(1.0)
            t2 = time.time()
            b = grab(self.display)
            sa, sb = strips(a, WIDTH, HEIGHT), strips(b, WIDTH, HEIGHT)
            if len(sa) == 4 and len(sb) == 4:
                readings = (a, b, sa, sb, t2 - t1)
                break
            time.sleep(0.5)
        self.assertIsNotNone(readings, f"strips found: {len(sa)} and {len(sb)}\n{output()}")
        a, b, sa, sb, elapsed = readings
        for (x, y), (v1, cell) in sa.items():
            match = [(v, c) for (bx, by), (v, c) in sb.items() if abs(bx - x) < 2 * cell and abs(by - y) < 2 * cell]
            self.assertEqual(len(match), 1, f"tile at {x},{y} not found again")
            v2 = match[0][0]
            # The clip loops: 150 frames at 15 fps, 100 at 10 fps.
            fits = []
            for fps in RATES:
                advance = (v2 - v1) % (fps * 10)
                expected = elapsed * fps
                if 0.4 * expected <= advance <= 1.8 * expected + fps:
                    fits.append(fps)
            self.assertTrue(fits, f"tile at {x},{y}: {v1} -> {v2} in {elapsed:.2f} s")
            # The picture above the strip moves (testsrc2) beyond noise.
            w = int(cell * media.COUNTER_CELLS)
            diff = region_difference(a, b, int(x - cell), int(y - w * 0.45), w, int(w * 0.4))
            self.assertGreater(diff, 2.0, f"tile at {x},{y} did not change")

        # SIGTERM to the script reaches the client, which ends with status 0.
        demo.send_signal(signal.SIGTERM)
        try:
            status = demo.wait(60 * SLOW)
        except subprocess.TimeoutExpired:
            self.fail("the client did not end after SIGTERM\n" + output())
        self.assertEqual(status, 0, output())
        self.assertIn("exit app", self.client_log())
        print(f"benchmark: client start to four presenting tiles {first_frames:.1f} s", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
