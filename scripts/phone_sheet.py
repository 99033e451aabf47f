#!/usr/bin/env python3
"""Makes docs/phone-sheet.png: every screen as a phone of 390 x 844 CSS pixels at 3 device
pixels each (1170 x 2532) shows it, drawn by the real window on the GPU at that size.

    python3 scripts/phone_sheet.py build/release/src/toybox [--out docs/phone-sheet.png]

Starts a private Xvfb, plays each screen in the window (1170 x 2532 points, letterboxed as a
phone's browser page is), brings it to the moment to show with a script, saves the window
with F12 (xdotool) and lays the pictures out in rows, each on the phone's own bars, with its
name under it. Needs Xvfb, xdotool and rsvg-convert (the art tool's rasteriser).
"""

import argparse
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PHONE = (1170, 2532)  # 390 x 844 CSS pixels at 3x
BAR = "#1a1424"       # the window's letterbox bars

DEMO = os.path.join(ROOT, "content", "demo")


def screens():
    """(caption, scene, script steps before the capture, seconds into the run to capture at,
    more options)"""
    popit = json.load(open(os.path.join(DEMO, "popit.json")))
    colour_at = next(s["at"] for s in popit if str(s.get("tap", "")).startswith("ColorButton"))
    pieces = [s for s in popit if s["at"] < colour_at]
    win = json.load(open(os.path.join(DEMO, "trading-win.json")))
    return [
        ("Splash", "Splash", [], 1.0),
        ("Main menu", "MainMenu", [], 1.5),
        ("Age screen", "MainMenu", [], 1.5, ["--audience", "mixed"]),
        ("Parental gate", "MainMenu", [{"at": 1.0, "tap": "RateButton"}], 2.0,
         ["--audience", "children"]),
        ("Loading", "FakeLoading", [], 1.5),
        ("Toys", "ModeSelection", [], 1.5),
        ("Pop-it: drag hint", "Gameplay", [], 1.9),
        ("Pop-it: colours", "Gameplay", pieces, colour_at - 0.3),
        ("Pop-it: pop", "Gameplay", popit[:-2], popit[-2]["at"] + 0.8),
        ("Pop-it: done", "Gameplay", popit[:-1], popit[-1]["at"] - 0.3),
        ("Trading", "game", [], 0.9),
        ("Trading: won", "game", win, win[-1]["at"] + 4.0),
        ("Slime", "SlimeAsmr", [], 3.8),
        ("Fruit", "FruitCollecting", [], 1.5),
        ("Bulbs", "BulbScene", [], 1.5),
        ("Lights", "LightSceneOn", [], 1.5),
        ("Balloons", "BaloonScene", [], 3.8),
    ]


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1200x2600x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 30)
    number = os.read(read_end, 64).decode().strip() if ready else ""
    os.close(read_end)
    if not number:
        xvfb.kill()
        sys.exit("phone_sheet: Xvfb did not start")
    return xvfb, ":" + number


def wait_for_line(path, test, game, timeout):
    deadline = time.monotonic() + timeout
    seen = 0
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                lines = f.readlines()
            for line in lines[seen:]:
                try:
                    if test(json.loads(line)):
                        return True
                except ValueError:
                    pass
            seen = len(lines)
        if game.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def capture(toybox, env, work, index, scene, steps, at, more=()):
    """Plays `scene` with `steps` in the window and saves it with F12 `at` seconds in."""
    script = os.path.join(work, "s%d.json" % index)
    with open(script, "w") as f:
        json.dump(steps, f)
    trace = os.path.join(work, "t%d.jsonl" % index)
    shots = os.path.join(work, "shots%d" % index)
    os.makedirs(shots, exist_ok=True)
    run_env = dict(env, TOYBOX_CAPTURE_DIR=shots, TOYBOX_WINDOW_SIZE="%dx%d" % PHONE)
    game = subprocess.Popen(
        [toybox, "--scene", scene, "--prefs", "", "--seed", "1", "--script", script,
         "--ads", os.path.join(ROOT, "content", "ads", "sandbox.json"), "--trace", trace,
         "--trace-frames",
         "--seconds", str(at + 20), *more], env=run_env, stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(work, "e%d.txt" % index), "w"))
    try:
        # The run's clock is the trace's "t": wait for a frame past the moment, then F12.
        if not wait_for_line(trace, lambda l: l.get("t", 0) >= at, game, at + 60):
            with open(os.path.join(work, "e%d.txt" % index)) as f:
                sys.exit("phone_sheet: %s never reached %.1f s\n%s" % (scene, at, f.read()[-2000:]))
        window = ""
        while not window:
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Toybox$"],
                                    env=env, capture_output=True, text=True).stdout.split()
            window = window[0] if window else ""
        subprocess.run(["xdotool", "key", "--window", window, "F12"], env=env, check=True)
        if not wait_for_line(trace, lambda l: l.get("kind") == "log" and
                             "SCREENSHOT: wrote" in l.get("text", ""), game, 30):
            sys.exit("phone_sheet: no F12 capture of %s" % scene)
    finally:
        game.kill()
        game.wait()
    files = sorted(os.listdir(shots))
    return os.path.join(shots, files[-1])


def sheet(pictures, out, scale, columns=5):
    w, h = PHONE
    caption = 120
    rows = (len(pictures) + columns - 1) // columns
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
             'width="%d" height="%d">' % (columns * (w + 40) + 40, rows * (h + caption + 40) + 40),
             '<rect width="100%" height="100%" fill="#f4eef8"/>']
    for i, (name, png) in enumerate(pictures):
        x = 40 + (i % columns) * (w + 40)
        y = 40 + (i // columns) * (h + caption + 40)
        with open(png, "rb") as f:
            data = base64.b64encode(f.read()).decode()
        pw, ph = w, round(w * 1280 / 720)  # the picture, letterboxed top and bottom
        parts.append('<rect x="%d" y="%d" width="%d" height="%d" rx="60" fill="%s"/>'
                     % (x, y, w, h, BAR))
        parts.append('<image x="%d" y="%d" width="%d" height="%d" xlink:href="data:image/png;'
                     'base64,%s"/>' % (x, y + (h - ph) // 2, pw, ph, data))
        parts.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-weight="bold" '
                     'font-size="72" text-anchor="middle" fill="#3a2a5a">%s</text>'
                     % (x + w // 2, y + h + 90, name))
    parts.append("</svg>")
    svg = out + ".svg"
    with open(svg, "w") as f:
        f.write("\n".join(parts))
    subprocess.run(["rsvg-convert", "--format", "png", "--zoom", str(scale), "--output", out, svg],
                   check=True)
    os.remove(svg)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("toybox")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "phone-sheet.png"))
    ap.add_argument("--keep", help="also keep each screen's picture in this folder")
    # Half size by default: the sheet kept in docs/ stays under 2 MB, and each screen still
    # shows at 1.5 device pixels a CSS pixel; --scale 1 lays out every device pixel.
    ap.add_argument("--scale", type=float, default=0.5, help="size of the sheet (default 0.5)")
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "rsvg-convert"):
        if not shutil.which(tool):
            sys.exit("phone_sheet: %s is missing" % tool)
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("WAYLAND_DISPLAY", None)
    pictures = []
    try:
        with tempfile.TemporaryDirectory() as work:
            for i, (name, scene, steps, at, *more) in enumerate(screens()):
                png = capture(os.path.abspath(args.toybox), env, work, i, scene, steps, at,
                              *more)
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    kept = os.path.join(args.keep, "%02d.png" % i)
                    shutil.copy(png, kept)
                pictures.append((name, png))
                print("phone_sheet: %s" % name, flush=True)
            sheet(pictures, args.out, args.scale)
    finally:
        xvfb.kill()
        xvfb.wait()
    print("phone_sheet: wrote %s" % args.out)


if __name__ == "__main__":
    main()
