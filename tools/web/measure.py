#!/usr/bin/env python3
"""Sizes and timings of the browser build, beside the native build's.

    measure.py [--web build/web] [--native build/release/gemwake] [--seconds S] [--shots DIR]

Prints, as Markdown tables:
  - the download: each file of the page, raw and gzip -9 (what a server sends compressed);
  - the first frame in headless Chromium on a phone-sized screen, fresh profile: when the runtime
    was ready and when the first frame was drawn, ms after the page opened (a few runs);
  - level 20, finger down, character invincible: each frame's work in headless Chromium (the game's
    frame, WebGL through SwiftShader, software GL) and the frames the page got per second;
  - level 20 the same way, headless (the game's frame without drawing), under the driver, for the
    30 s the game stays on level 20: the native binary, and the browser build in node (the same
    WebAssembly the page runs); the fastest of five runs each.

Timings depend on the machine and what else runs on it; the load average is printed with them.
"""

import argparse
import gzip
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from play_test import PHONE, START_TAP, Game  # noqa: E402

LEVEL = 20
# The driver's way to level 20 with the finger down, in the Main scene (no loading screen): the
# menu after the intro, the level set, invincible (so the run lasts), the touch that starts the run,
# a second to get going.
DRIVE_ARGS = ["--drive", "--seed", "1", "--scene", "Main"]
DRIVE_SETUP = [
    {"op": "step", "frames": 900},
    {"op": "call", "component": "GameData", "method": "SetLevel", "args": [LEVEL]},
    {"op": "set", "component": "DragPlayer", "values": {"invincible": True}},
    {"op": "touch", "phase": "began", "x": 540, "y": 1250},
    {"op": "step", "frames": 60},
]


def sizes(web):
    rows = []
    for name in ("gemwake.html", "gemwake.js", "gemwake.wasm", "gemwake.data"):
        with open(os.path.join(web, name), "rb") as f:
            data = f.read()
        rows.append((name, len(data), len(gzip.compress(data, 9))))
    rows.append(("total", sum(r[1] for r in rows), sum(r[2] for r in rows)))
    print("| file | raw | gzip -9 |\n| --- | ---: | ---: |")
    for name, raw, packed in rows:
        print(f"| {name} | {raw / 1e6:.2f} MB | {packed / 1e6:.2f} MB |")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def first_frames(web, runs):
    print("\n| run | runtime ready | first frame |\n| --- | ---: | ---: |")
    for run in range(runs):
        with browser.Session(web, f"{PHONE[0]},{PHONE[1]}") as page:
            page.phone(*PHONE)
            page.navigate("gemwake.html")
            game = Game(page)
            first = game.wait_started(60)
            ready = page.evaluate("Module.gemwakeTimes.ready") / 1000
            print(f"| {run + 1} | {ready:.2f} s | {first:.2f} s |")


def browser_level(web, seconds, shots):
    with browser.Session(web, f"{PHONE[0]},{PHONE[1]}") as page:
        page.phone(*PHONE)
        page.navigate("gemwake.html")
        game = Game(page)
        game.wait_started(60)
        game.wait("the menu", lambda: game.active("Canvas/MainMenu"), 60)
        game.drive({"op": "call", "component": "GameData", "method": "SetLevel", "args": [LEVEL]})
        game.drive({"op": "set", "component": "DragPlayer", "values": {"invincible": True}})
        page.touch("touchStart", [(*game.to_css(*START_TAP), 0)])
        time.sleep(2)
        level = game.value("Text", "text", "Canvas/HUD/Level/Value")
        page.evaluate("Module.gemwakeTimes.samples = []")
        started = time.monotonic()
        time.sleep(seconds)
        samples = page.evaluate("Module.gemwakeTimes.samples")
        elapsed = time.monotonic() - started
        if shots:
            page.screenshot(os.path.join(shots, f"level{LEVEL}.png"))
        bullets = len(game.drive({"op": "find", "tag": "Bullet"})["objects"])
        page.touch("touchEnd", [])
    return level, samples, elapsed, bullets


def driven_run(command, cwd, frames):
    """One process: the driver's set-up, then `frames` frames in one step command. All commands go
    in at once, as a file would (under node the page's runtime reads stdin only up to what is
    there, so it cannot be spoken to line by line). Returns the wall time, the HUD's level and the
    bullets in play at the end."""
    commands = DRIVE_SETUP + [
        {"op": "get", "path": "Canvas/HUD/Level/Value", "component": "Text", "fields": ["text"]},
        {"op": "step", "frames": frames},
        {"op": "find", "tag": "Bullet"},
        {"op": "quit"},
    ]
    text = "".join(json.dumps(c) + "\n" for c in commands)
    started = time.perf_counter()
    out = subprocess.run(command, cwd=cwd, input=text, capture_output=True, text=True, check=True).stdout
    elapsed = time.perf_counter() - started
    answers = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    if len(answers) != len(commands) or not all(x.get("ok") for x in answers):
        raise RuntimeError(f"{command[0]}: the driver did not answer every command: {out[-500:]}")
    return elapsed, answers[-4]["values"]["text"], len(answers[-2]["objects"])


def driven_level(command, cwd, frames, runs=5):
    """Time per frame at the level: runs `frames` apart, so start-up and set-up cancel out; the
    fastest of a few of each, as other work on the machine only ever adds time. For the node run,
    whose start-up (about a second) is far longer than the frames."""
    short = min(driven_run(command, cwd, 0)[0] for _ in range(runs))
    long, level, bullets = min(driven_run(command, cwd, frames) for _ in range(runs))
    return level, max(0.0, long - short) / frames * 1000, bullets


def spoken_level(command, frames, runs=5):
    """The native build answers line by line: the step command alone is timed (the fastest of a
    few runs)."""
    best = None
    for _ in range(runs):
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)

        def ask(c):
            proc.stdin.write(json.dumps(c) + "\n")
            proc.stdin.flush()
            answer = json.loads(proc.stdout.readline())
            if not answer.get("ok"):
                raise RuntimeError(f"{c} -> {answer}")
            return answer

        for c in DRIVE_SETUP:
            ask(c)
        level = ask({"op": "get", "path": "Canvas/HUD/Level/Value", "component": "Text", "fields": ["text"]})
        started = time.perf_counter()
        ask({"op": "step", "frames": frames})
        elapsed = time.perf_counter() - started
        bullets = len(ask({"op": "find", "tag": "Bullet"})["objects"])
        ask({"op": "quit"})
        proc.wait()
        if best is None or elapsed < best[0]:
            best = (elapsed, level["values"]["text"], bullets)
    return best[1], best[0] / frames * 1000, best[2]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--web", default="build/web")
    p.add_argument("--native", default="build/release/gemwake")
    p.add_argument("--seconds", type=float, default=10.0, help="seconds of play timed in the browser")
    p.add_argument("--frames", type=int, default=1800,
                   help="frames timed under the driver (30 s: the game stays on level 20 that long)")
    p.add_argument("--runs", type=int, default=3, help="page loads timed for the first frame")
    p.add_argument("--shots", help="directory for a screenshot of the timed run")
    a = p.parse_args()
    if a.shots:
        os.makedirs(a.shots, exist_ok=True)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores\n")
    sizes(a.web)
    first_frames(a.web, a.runs)

    level, samples, elapsed, bullets = browser_level(a.web, a.seconds, a.shots)
    print(f"\nLevel {LEVEL} in headless Chromium (HUD says {level}; {bullets} bullets in play at the end):\n")
    print("| frames | per second | work mean | median | p95 | max |\n| ---: | ---: | ---: | ---: | ---: | ---: |")
    print(f"| {len(samples)} | {len(samples) / elapsed:.1f} | {statistics.mean(samples):.2f} ms | "
          f"{statistics.median(samples):.2f} ms | {percentile(samples, 95):.2f} ms | {max(samples):.2f} ms |")

    print(f"\nLevel {LEVEL} headless under the driver, {a.frames} frames of 1/60 s:\n")
    print("| build | per frame | bullets at the end |\n| --- | ---: | ---: |")
    native = os.path.abspath(a.native)
    if os.path.exists(native):
        level, ms, bullets = spoken_level([native, *DRIVE_ARGS], a.frames)
        print(f"| native ({level}) | {ms:.3f} ms | {bullets} |")
    level, ms, bullets = driven_level(["node", "--no-experimental-fetch", "gemwake.js", *DRIVE_ARGS],
                                      a.web, a.frames)
    print(f"| WebAssembly in node ({level}) | {ms:.3f} ms | {bullets} |")
    print(f"\nload average {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
