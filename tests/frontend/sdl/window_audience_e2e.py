#!/usr/bin/env python3
"""End to end: the parental gate and the age screen in the real Toybox window under Xvfb,
with real X input.

First `toybox --audience children` from the main menu in a 360 x 640 window (a private Xvfb,
a fake browser opener first on PATH): it clicks Rate Us and checks that the gate comes up
instead of the store: a click in its first half second is not counted, a wrong answer asks a
fresh question and opens nothing, the right answer (worked out from the question's words)
opens the address, and More Games' gate closes by its close control with nothing opened.
Then `toybox --audience mixed` from the start: the age screen is up before anything else
asks the player, an adult's answer ("42") gives the general treatment, and only then does
the consent form come (the window's sandbox settings ask for it).
Every step waits for the trace line that proves the one before it, as window_e2e.py does
(whose driver this reuses). F12 writes the gate as the window shows it.

Usage: window_audience_e2e.py TOYBOX [--out DIR]. Exit code 77 (skipped) without Xvfb or
xdotool.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as e2e  # noqa: E402

# The gate's controls in the 720 x 1280 layout (services/audience/audience_screen.cpp):
# a 3 x 4 pad of 160 x 130 keys from (90, 540), 190 and 154 px apart; the close control.
KEYS = {d: (90 + ((d - 1) % 3) * 190 + 80, 540 + ((d - 1) // 3) * 154 + 65) for d in range(1, 10)}
KEYS[0] = (90 + 190 + 80, 540 + 3 * 154 + 65)
OK = (90 + 2 * 190 + 80, 540 + 3 * 154 + 65)  # the same place on the age screen
CLOSE = (585, 205)

WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
         "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
         "eighteen", "nineteen"]
TENS = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"]


def number(words):
    if words in WORDS:
        return WORDS.index(words)
    tens, _, ones = words.partition("-")
    return TENS.index(tens) * 10 + (WORDS.index(ones) if ones else 0)


def solve(question):
    """ "What is A times B?" or "What is A plus B?", the numbers in words."""
    _, _, a, op, b = question.rstrip("?").split()
    return number(a) * number(b) if op == "times" else number(a) + number(b)


def click_at(driver, logical):
    driver.move(logical)
    driver.xdo("click", "1")


def type_number(driver, n):
    for digit in str(n):
        click_at(driver, KEYS[int(digit)])


def wait_settled(trace, shown):
    """Waits for a frame half a second or more after the gate came up (its guard's time)."""
    t = trace.lines[shown]["t"] + 0.55
    return trace.wait_for("the gate's first half second", lambda l: l["kind"] == "frame" and
                          l["t"] >= t, shown)


def gate(step):
    return lambda l: l["kind"] == "gate" and l["step"] == step


def play(driver, trace):
    menu = trace.wait_for("the main menu", lambda l: l["kind"] == "scene" and l["name"] == "MainMenu")
    driver.wait_frame("a frame of the main menu", False)
    driver.click("RateButton")
    shown = trace.wait_for("the gate", gate("shown"), menu)
    click_at(driver, KEYS[1])  # too soon: the guard drops it
    trace.wait_for("the early click dropped", lambda l: e2e.ad_step(l, "touch_ignored", "parental_gate"), shown)
    wait_settled(trace, shown)
    driver.screenshot("parental-gate")
    question = trace.lines[shown]["question"]
    type_number(driver, 10 if solve(question) != 10 else 11)
    click_at(driver, OK)
    failed = trace.wait_for("the wrong answer", gate("failed"), shown)
    fresh = trace.wait_for("a fresh question", gate("shown"), failed)
    type_number(driver, solve(trace.lines[fresh]["question"]))
    click_at(driver, OK)
    passed = trace.wait_for("the right answer", gate("passed"), fresh)
    trace.wait_for("the store page opened", lambda l: l["kind"] == "url", passed)
    driver.wait_frame("a frame after the gate", False)
    driver.click("MoreGamesButton")
    again = trace.wait_for("the gate again", gate("shown"), passed)
    wait_settled(trace, again)
    click_at(driver, CLOSE)
    closed = trace.wait_for("the gate closed", gate("closed"), again)
    driver.wait_frame("a frame after closing", False)
    driver.screenshot("main-menu-after-gate")
    trace.poll()
    urls = [l for l in trace.lines if l["kind"] == "url"]
    if len(urls) != 1 or trace.lines.index(urls[0]) < passed:
        raise e2e.Failure(f"addresses opened: {urls}")
    if any(l["kind"] == "ad" and (l.get("format") == "app_open" or l["step"] == "form_show")
           for l in trace.lines):
        raise e2e.Failure("an app-open ad or the consent form under the families treatment")
    del closed


def play_mixed(driver, trace):
    asked = trace.wait_for("the age awaited", lambda l: l["kind"] == "audience" and
                           l["families"] is None)
    if any(l["kind"] == "ad" for l in trace.lines):
        raise e2e.Failure("an ad request before the age answer")
    driver.wait_frame("a frame under the age screen", False)
    wait_settled(trace, asked)
    driver.screenshot("age-screen")
    type_number(driver, 42)
    click_at(driver, OK)
    answered = trace.wait_for("the general treatment", lambda l: l["kind"] == "audience" and
                              l["families"] is False, asked)
    trace.wait_for("the consent form, after the answer", lambda l: e2e.ad_step(l, "form_show"),
                   answered)
    for line in trace.lines[:answered]:
        if line["kind"] == "ad":
            raise e2e.Failure(f"an ad line before the age answer: {line}")


def run_once(toybox, out, audience, scene, play):
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    bin_dir = os.path.join(out, "bin")
    os.makedirs(bin_dir)
    # SDL hands addresses to xdg-open: a stand-in that opens nothing.
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(opener, 0o755)
    trace_path = os.path.join(out, "trace.jsonl")
    xvfb, xvfb_pipe, display = e2e.start_xvfb(os.path.join(out, "xvfb.log"))
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
               TOYBOX_WINDOW_SIZE=f"{e2e.WINDOW[0]}x{e2e.WINDOW[1]}", TOYBOX_CAPTURE_DIR=out,
               XDG_DATA_HOME=out, ASAN_OPTIONS="detect_leaks=0",
               PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    env.pop("WAYLAND_DISPLAY", None)
    log_path = os.path.join(out, "toybox.log")
    log = open(log_path, "w")
    game = subprocess.Popen(
        [toybox, "--audience", audience, *(["--scene", scene] if scene else []), "--prefs",
         os.path.join(out, "prefs.db"), "--trace", trace_path, "--trace-objects",
         "--trace-frames", "--seconds", "300"], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        try:
            window = e2e.find_window(env, game)
            trace = e2e.Trace(trace_path, game)
            driver = e2e.Driver(env, window, trace, out)
            play(driver, trace)
            e2e.check_pictures(driver.shots)
            game.send_signal(signal.SIGTERM)
            if game.wait(timeout=e2e.STEP_TIMEOUT) != 0:
                raise e2e.Failure(f"the game exited with {game.returncode} when asked to quit")
        except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                raise e2e.Failure(f"{e}\n--- toybox log ---\n{f.read()[-2000:]}")
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        if xvfb.poll() is None:
            xvfb.terminate()
            xvfb.wait()
        os.close(xvfb_pipe)
        log.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("toybox")
    parser.add_argument("--out")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("e2e: skipped: Xvfb or xdotool is not installed (scripts/deps.sh installs both)")
        return e2e.SKIPPED
    out = args.out or tempfile.mkdtemp(prefix="toybox-audience-e2e-")
    try:
        run_once(args.toybox, os.path.join(out, "children"), "children", "MainMenu", play)
        run_once(args.toybox, os.path.join(out, "mixed"), "mixed", None, play_mixed)
    except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print(f"e2e: FAILED: {e}\n(trace and log in {out})", file=sys.stderr)
        return 1
    print(f"e2e: passed; trace and screenshots in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
