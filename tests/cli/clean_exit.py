#!/usr/bin/env python3
"""The toybox program ends cleanly every time: many short runs, each expected to exit 0.

A run that ends soon after start-up ends while the program's helper threads may still be at
work (libcurl is loaded ahead on one a few frames in); a thread left to race exit() shows
as a run in a hundred or so dying of SIGSEGV, and only when the machine is busy. So the runs
go several at a time on two processors, which keeps them short of processor time.

Headless runs: the fruit demo (exit 0) and a script whose step names no object (exit 2).
With Xvfb and a window build, window runs too: one that ends by its --frames, and ones asked
to quit by SIGTERM and SIGINT once the window is open (SDL turns both into a quit: exit 0).

Usage: clean_exit.py TOYBOX [--runs N] [--window-runs N] [--parallel K]
Exit 0 when every run ended as expected; 1 with each failing run's code and stderr.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "frontend", "sdl"))
sys.dont_write_bytecode = True  # nothing written into the source tree
import window_e2e  # noqa: E402  (its Xvfb start-up)

WINDOW_TIMEOUT = 120.0  # seconds a window run may take to open and end


def two_processors():
    """Two of the processors this process may use (or all, when it has fewer)."""
    allowed = sorted(os.sched_getaffinity(0))
    return set(allowed[:2])


def describe(code):
    if code < 0:
        try:
            return f"killed by {signal.Signals(-code).name}"
        except ValueError:
            return f"killed by signal {-code}"
    return f"exit {code}"


class Runs:
    def __init__(self, toybox, work, cpus):
        self.toybox = toybox
        self.work = work
        self.cpus = cpus
        self.failures = []
        self.counts = {}
        self.lock = threading.Lock()

    def record(self, kind, expected, code, stderr):
        with self.lock:
            self.counts[kind] = self.counts.get(kind, 0) + 1
            if code != expected:
                self.failures.append(
                    f"{kind} run: {describe(code)}, expected {describe(expected)}\n"
                    f"{stderr[-2000:]}")

    def pin(self):
        os.sched_setaffinity(0, self.cpus)

    def headless(self, i):
        missing = i % 2 == 1
        args = [self.toybox, "--headless", "--prefs", "", "--trace-objects"]
        if missing:
            args += ["--seconds", "2", "--script", os.path.join(self.work, "missing.json")]
        else:
            args += ["--scene", "FruitCollecting", "--seed", "5", "--script",
                     os.path.join(SOURCE, "content", "demo", "fruit.json")]
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=self.pin, text=True, errors="replace")
        self.record("headless, a step with no object" if missing else "headless fruit demo",
                    2 if missing else 0, done.returncode, done.stderr)

    def window(self, i, display):
        how = ("frames", "SIGTERM", "SIGINT")[i % 3]
        out = os.path.join(self.work, f"window-{i}")
        os.makedirs(out)
        trace = os.path.join(out, "trace.jsonl")
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
                   TOYBOX_WINDOW_SIZE="180x320", XDG_DATA_HOME=out)
        env.pop("WAYLAND_DISPLAY", None)
        args = [self.toybox, "--prefs", os.path.join(out, "prefs.db"), "--trace", trace]
        args += ["--frames", "20"] if how == "frames" else ["--seconds", "600"]
        with open(os.path.join(out, "stderr.txt"), "w+") as err:
            game = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=err,
                                    preexec_fn=self.pin)
            try:
                if how != "frames":
                    self.wait_open(trace, game)
                    if game.poll() is None:
                        game.send_signal(getattr(signal, how))
                code = game.wait(timeout=WINDOW_TIMEOUT)
            except subprocess.TimeoutExpired:
                game.kill()
                game.wait()
                code = "timeout"
            err.seek(0)
            said = err.read()
        if code == "timeout":
            self.record(f"window ({how})", 0, -signal.SIGKILL,
                        f"no end within {WINDOW_TIMEOUT:.0f} s\n{said}")
        else:
            self.record(f"window ({how})", 0, code, said)

    @staticmethod
    def wait_open(trace, game):
        """Until the trace says the window is open (SDL's quit handlers are set by then)."""
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline and game.poll() is None:
            if os.path.exists(trace):
                with open(trace, encoding="utf-8", errors="replace") as f:
                    for raw in f:
                        try:
                            line = json.loads(raw)
                        except ValueError:
                            continue  # a line still being written
                        if line.get("kind") == "log" and line.get("text", "").startswith(
                                "WINDOW: open"):
                            return
            time.sleep(0.02)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("toybox")
    parser.add_argument("--runs", type=int, default=600,
                        help="headless runs, half of each kind (default 600)")
    parser.add_argument("--window-runs", type=int, default=30,
                        help="window runs under Xvfb, a third of each kind (default 30; "
                             "skipped without Xvfb)")
    parser.add_argument("--parallel", type=int, default=4, help="runs at a time (default 4)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="toybox-clean-exit-")
    try:
        with open(os.path.join(work, "missing.json"), "w") as f:
            json.dump([{"at": 0.5, "tap": "NoSuchObject"}], f)
        runs = Runs(os.path.abspath(args.toybox), work, two_processors())
        started = time.monotonic()
        with ThreadPoolExecutor(args.parallel) as pool:
            list(pool.map(runs.headless, range(args.runs)))
        window_note = ""
        if args.window_runs > 0:
            if not shutil.which("Xvfb"):
                window_note = " (window runs skipped: no Xvfb)"
            else:
                xvfb, pipe, display = window_e2e.start_xvfb(os.path.join(work, "xvfb.log"))
                try:
                    with ThreadPoolExecutor(min(args.parallel, 2)) as pool:
                        list(pool.map(lambda i: runs.window(i, display), range(args.window_runs)))
                finally:
                    xvfb.terminate()
                    xvfb.wait()
                    os.close(pipe)
        seconds = time.monotonic() - started
        summary = ", ".join(f"{n} {kind}" for kind, n in sorted(runs.counts.items()))
        print(f"clean_exit: {summary} in {seconds:.1f} s, {args.parallel} at a time on "
              f"processors {sorted(runs.cpus)}{window_note}")
        if runs.failures:
            for failure in runs.failures:
                print(f"clean_exit: FAILED: {failure}", file=sys.stderr)
            print(f"clean_exit: {len(runs.failures)} runs did not end as expected",
                  file=sys.stderr)
            return 1
        print("clean_exit: every run ended as expected")
        return 0
    except window_e2e.Failure as e:
        print(f"clean_exit: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
