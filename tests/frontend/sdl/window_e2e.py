#!/usr/bin/env python3
"""End to end: the real Toybox window under Xvfb, driven by real X input (xdotool).

Starts a private Xvfb (a free display chosen by Xvfb itself), runs `toybox` in a 360 x 640
window with a fresh prefs store, an object trace and a line per frame, then: finds the window
by its title, answers the consent form and closes the app-open ad (the sandbox's test ads),
clicks Play on the main menu, reaches mode selection, widens the window (bars appear at the
sides), opens pop-it, drags a puzzle piece onto its place, and presses F12 at each step so
that the window writes what it shows.

Nothing waits on a guessed delay: every step waits (with a generous timeout) for the trace
line that proves the step before it took effect, so a slow machine only makes it slower.
The drag is paced by frames: each pointer move waits for a frame that used it, the pointer
stays on the place for two more frames (the game sees the piece over its place one frame
after moving it there) before the release, whatever a frame costs (a debug build's frame
can take a tenth of a second or more).
The window draws on the GPU (Mesa's software OpenGL ES under Xvfb).
Checks: the window is titled "Toybox"; the clicks cause the scene changes; the screenshots
are not blank and differ from step to step; the game exits cleanly when asked to quit.

Usage: window_e2e.py TOYBOX [--out DIR]. Exit code 77 (skipped) without Xvfb or xdotool.
"""

import argparse
import hashlib
import json
import os
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
LOGICAL = (720, 1280)
WINDOW = (360, 640)
# The sandbox ad presenter's controls (logical pixels), where ad_presenter.cpp puts them.
AGREE = (360, 768)
CLOSE = (648, 72)
STEP_TIMEOUT = 60.0  # seconds any one step may take to show in the trace
POLL = 0.02
NEAR = 3.0  # logical pixels: a pointer this close to where it was sent got there (rounding)


class Failure(Exception):
    pass


class Trace:
    """Follows the trace file as the game writes it (flushed once per frame)."""

    def __init__(self, path, game):
        self.path = path
        self.game = game
        self.lines = []
        self.objects = {}  # name -> latest "object" line
        self._partial = ""
        self._offset = 0

    def poll(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8") as f:
            f.seek(self._offset)
            chunk = f.read()
            self._offset = f.tell()
        text = self._partial + chunk
        *complete, self._partial = text.split("\n")
        for raw in complete:
            if not raw.strip():
                continue
            line = json.loads(raw)
            self.lines.append(line)
            if line.get("kind") == "object":
                self.objects[line["object"]] = line

    def wait_for(self, what, predicate, start=0, timeout=STEP_TIMEOUT):
        """Waits for a line at index >= start that satisfies predicate; answers its index."""
        deadline = time.monotonic() + timeout
        while True:
            self.poll()
            for i in range(start, len(self.lines)):
                if predicate(self.lines[i]):
                    return i
            if self.game.poll() is not None:
                raise Failure(f"the game exited ({self.game.returncode}) waiting for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {timeout:.0f} s")
            time.sleep(POLL)

    def wait_scene(self, name, start=0):
        return self.wait_for(f'scene "{name}"',
                             lambda l: l["kind"] == "scene" and l["name"] == name, start)

    def rect(self, name):
        line = self.objects.get(name)
        if not line or not line.get("active") or "rect" not in line:
            return None
        return line["rect"]


class Driver:
    def __init__(self, env, window, trace, out):
        self.env = env
        self.window = window
        self.trace = trace
        self.out = out
        self.shots = []

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout.strip()

    def to_window(self, logical):
        """Logical pixels to window points, through the same letterbox as the game."""
        geo = dict(kv.split("=") for kv in self.xdo("getwindowgeometry", "--shell",
                                                    self.window).split())
        w, h = int(geo["WIDTH"]), int(geo["HEIGHT"])
        scale = min(w / LOGICAL[0], h / LOGICAL[1])
        ox, oy = (w - LOGICAL[0] * scale) / 2, (h - LOGICAL[1] * scale) / 2
        return round(ox + logical[0] * scale), round(oy + logical[1] * scale)

    def centre_of(self, name):
        r = self.trace.rect(name)
        if r is None:
            raise Failure(f'no active object "{name}" with a rect in the trace')
        return (r[0] + r[2] / 2, r[1] + r[3] / 2)

    def move(self, logical):
        x, y = self.to_window(logical)
        self.xdo("mousemove", "--window", self.window, str(x), str(y))

    def click(self, name):
        self.move(self.centre_of(name))
        self.xdo("click", "1")

    def wait_frame(self, what, held, at=None):
        """Waits for a frame, ended after now, that saw the pointer held (or not) at `at`."""
        def seen(line):
            if line["kind"] != "frame" or line["held"] != held:
                return False
            return at is None or (abs(line["pointer"][0] - at[0]) <= NEAR and
                                  abs(line["pointer"][1] - at[1]) <= NEAR)
        self.trace.poll()
        return self.trace.wait_for(what, seen, len(self.trace.lines))

    def drag(self, src, dst, steps=24):
        """Presses on src, slides to dst a frame at a time and releases there, as a finger
        would: every step waits for a frame that used it, so no frame gets several."""
        a, b = self.centre_of(src), self.centre_of(dst)
        self.move(a)
        self.xdo("mousedown", "1")
        self.wait_frame(f"the press on {src}", True, a)
        for i in range(1, steps + 1):
            t = i / steps
            p = (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
            self.move(p)
            self.wait_frame(f"drag step {i} of {steps}", True, p)
        # The frame that moved the piece over its place is not the one that notices it
        # there: hold on for two more frames before letting go.
        for n in (1, 2):
            self.wait_frame(f"frame {n} held on {dst}", True, b)
        self.xdo("mouseup", "1")
        self.wait_frame(f"the release on {dst}", False)

    def screenshot(self, label):
        """F12: the window writes what it shows; waits for its log line."""
        start = len(self.trace.lines)
        self.move((LOGICAL[0] / 2, 8))  # keys go to the window under the pointer
        self.xdo("key", "F12")
        i = self.trace.wait_for(
            f"the {label} screenshot",
            lambda l: l["kind"] == "log" and l["text"].startswith("SCREENSHOT: wrote "), start)
        path = self.trace.lines[i]["text"][len("SCREENSHOT: wrote "):]
        named = os.path.join(self.out, f"{len(self.shots) + 1:02d}-{label}.png")
        os.replace(path, named)
        self.shots.append(named)
        print(f"e2e: {label}: {named}")


def start_xvfb(log_path):
    """Starts a private Xvfb on a display it picks; answers it and the display's name.

    Xvfb writes the display number and a newline to the -displayfd pipe, maybe in more than
    one write: the pipe is read to the newline and kept open while Xvfb runs (a closed pipe
    fails its next write and Xvfb exits). Its output goes to `log_path`, shown when it fails.
    """
    read_end, write_end = os.pipe()
    log = open(log_path, "w")
    try:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x1400x24", "-nolisten",
             "tcp"], pass_fds=[write_end], stdout=log, stderr=subprocess.STDOUT)
    finally:
        os.close(write_end)
        log.close()
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            break  # Xvfb closed its end (it exited) or the time ran out
        number += chunk
    if not number.endswith(b"\n") or not number.strip().isdigit():
        os.close(read_end)
        if xvfb.poll() is None:
            xvfb.kill()
        code = xvfb.wait()
        with open(log_path, encoding="utf-8", errors="replace") as f:
            said = f.read()[-2000:]
        raise Failure(f"Xvfb did not start (exit {code}, display number {number!r})\n"
                      f"--- Xvfb log ---\n{said}")
    return xvfb, read_end, ":" + number.decode().strip()


def find_window(env, game):
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Toybox$"],
                               env=env, capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        if game.poll() is not None:
            raise Failure(f"the game exited ({game.returncode}) before its window showed")
        time.sleep(POLL)
    raise Failure('no visible window named "Toybox"')


def check_pictures(shots):
    digests = {}
    for path in shots:
        with open(path, "rb") as f:
            data = f.read()
        # A flat picture compresses to almost nothing; a drawn scene does not.
        if len(data) < 4000:
            raise Failure(f"{path} looks blank ({len(data)} bytes)")
        digest = hashlib.sha256(data).hexdigest()
        if digest in digests:
            raise Failure(f"{path} shows the same picture as {digests[digest]}")
        digests[digest] = path


def ad_step(line, step, fmt=None):
    return line["kind"] == "ad" and line["step"] == step and (fmt is None or line["format"] == fmt)


def click_until(driver, trace, at, what, predicate, start):
    """Clicks at `at` until the trace shows `what`: an ad's control does nothing in the ad's
    first half second on screen (the touch guard), nor before its countdown has run out."""
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        driver.move(at)
        driver.xdo("click", "1")
        try:
            return trace.wait_for(what, predicate, start, timeout=0.5)
        except Failure:
            if trace.game.poll() is not None:
                raise
    raise Failure(f"clicks at {at} did not bring {what} within {STEP_TIMEOUT:.0f} s")


def close_full_screen_ad(driver, trace, fmt, opened):
    return click_until(driver, trace, CLOSE, f"the {fmt} ad closed",
                       lambda l: ad_step(l, "closed", fmt), opened)


def play(driver, trace):
    trace.wait_for("the GPU renderer", lambda l: l["kind"] == "log" and
                   l["text"].startswith("WINDOW: drawing on the GPU"))
    trace.wait_scene("Splash")
    driver.screenshot("splash")

    # Without --ads the window plays with content/ads/window.json: the consent form over the
    # splash (start-up goes on under it) and the app-open ad over the first main menu wait
    # for the player's answer and close, and the game gets none of those clicks.
    form = trace.wait_for("the consent form", lambda l: ad_step(l, "form_show"))
    click_until(driver, trace, AGREE, "the consent answer", lambda l: ad_step(l, "answered"), form)
    menu = trace.wait_scene("MainMenu")
    opened = trace.wait_for("the app-open ad", lambda l: ad_step(l, "opened", "app_open"), menu)
    driver.screenshot("app-open-ad")
    close_full_screen_ad(driver, trace, "app_open", opened)
    driver.screenshot("main-menu")
    driver.click("PlayButton")
    loading = trace.wait_scene("FakeLoading", menu)
    modes = trace.wait_scene("ModeSelection", loading)
    driver.screenshot("mode-selection")

    # A wider window letterboxes the picture: clicks must still land where they are meant.
    driver.xdo("windowsize", "--sync", driver.window, "560", "640")
    driver.click("PopItButton")
    loading = trace.wait_scene("FakeLoading", modes)
    trace.wait_scene("Gameplay", loading)
    driver.screenshot("popit")

    # A puzzle piece and its place: the first active "Piece..." with a "Place..." of the same
    # ending (pop-it names them for what they are).
    trace.poll()
    piece = next((n for n in trace.objects if n.startswith("Piece") and trace.rect(n)), None)
    place = piece and "Place" + piece[len("Piece"):]
    if not piece or not trace.rect(place):
        print("e2e: Gameplay has no puzzle piece and place with rects yet: drag not checked")
        return
    before = len(trace.lines)
    driver.drag(piece, place)
    trace.wait_for(f"{piece} placed (a vibration)", lambda l: l["kind"] == "vibrate", before)
    driver.screenshot("piece-placed")


def run_once(toybox, out):
    """One whole run; raises Failure."""
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    trace_path = os.path.join(out, "trace.jsonl")
    xvfb_log = os.path.join(out, "xvfb.log")
    xvfb, xvfb_pipe, display = start_xvfb(xvfb_log)
    print(f"e2e: Xvfb on display {display}")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
               TOYBOX_WINDOW_SIZE=f"{WINDOW[0]}x{WINDOW[1]}", TOYBOX_CAPTURE_DIR=out,
               XDG_DATA_HOME=out, ASAN_OPTIONS="detect_leaks=0", TOYBOX_RENDERER="gpu")
    env.pop("WAYLAND_DISPLAY", None)
    log_path = os.path.join(out, "toybox.log")
    log = open(log_path, "w")
    game = subprocess.Popen(
        [toybox, "--prefs", os.path.join(out, "prefs.db"), "--trace", trace_path,
         "--trace-objects", "--trace-frames", "--seconds", "900"], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        try:
            window = find_window(env, game)
            trace = Trace(trace_path, game)
            driver = Driver(env, window, trace, out)
            title = driver.xdo("getwindowname", window)
            if title != "Toybox":
                raise Failure(f'the window is titled "{title}"')
            play(driver, trace)
            check_pictures(driver.shots)
            # SDL turns SIGTERM into a quit request: the game should end as if closed.
            game.send_signal(signal.SIGTERM)
            if game.wait(timeout=STEP_TIMEOUT) != 0:
                raise Failure(f"the game exited with {game.returncode} when asked to quit")
            check_kept(os.path.join(out, "prefs.db"), trace_path)
        except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                tail = f.read()[-2000:]
            lost = ""
            if xvfb.poll() is not None:
                with open(xvfb_log, encoding="utf-8", errors="replace") as f:
                    lost = (f"\n--- Xvfb on {display} exited ({xvfb.returncode}) during the run; "
                            f"its log ---\n{f.read()[-2000:]}")
            raise Failure(f"{e}\n--- toybox log ---\n{tail}{lost}")
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        if xvfb.poll() is None:
            xvfb.terminate()
            xvfb.wait()
        os.close(xvfb_pipe)
        log.close()


def check_kept(prefs_path, trace_path):
    """What the run keeps was all written before the process ended: the prefs store whole,
    its write-ahead log folded back in and gone, and the trace's last line complete."""
    if os.path.exists(prefs_path + "-wal"):
        raise Failure("the prefs store was left with its write-ahead log")
    db = sqlite3.connect(f"file:{prefs_path}?mode=ro", uri=True)
    try:
        verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        db.close()
    if verdict != "ok":
        raise Failure(f"the prefs store is damaged after the quit: {verdict}")
    with open(trace_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        json.loads(lines[-1])
    except (IndexError, ValueError) as e:
        raise Failure(f"the trace ends with an incomplete line after the quit ({e})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("toybox")
    parser.add_argument("--out", help="where the trace and screenshots go (default: a new "
                                      "temporary folder)")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("e2e: skipped: Xvfb or xdotool is not installed (scripts/deps.sh installs both)")
        return SKIPPED
    out = args.out or tempfile.mkdtemp(prefix="toybox-e2e-")
    # One run: a failure says what failed (the display server's own log included when it is
    # the one that went), and nothing is tried again.
    try:
        run_once(args.toybox, out)
    except Failure as e:
        print(f"e2e: FAILED: {e}\n(trace and log in {out})", file=sys.stderr)
        return 1
    print(f"e2e: passed; trace and screenshots in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
