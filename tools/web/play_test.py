#!/usr/bin/env python3
"""Plays the browser build in headless Chromium as a phone would, and checks what it shows.

    play_test.py BUILD_DIR [--shots DIR] [--timeout S]

Serves BUILD_DIR (gemwake.html and the rest) on 127.0.0.1 and opens it on a 360 x 740 phone screen
with touch events. The first frame must come within --first-frame seconds; then it waits for the
menu, checks that the game stops while the page is hidden or loses focus and goes on after, taps
to start, drags (the sound starts as the finger lifts), checks the canvas (not blank, the HUD's
level text lit) and that a second finger moves nothing, drags the character off the course, ends
the run on the death screen (which saves), reloads the page and finds the same save in the
browser's storage and in the game. Screenshots of the menu, the run and the death screen go to
--shots. Exits 0 when every check passed, 1 with the failed check otherwise; 77 when there is no
build or no Chromium (ctest counts that as skipped).
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import png  # noqa: E402

SKIP = 77
PHONE = (360, 740)
# The game's logical screen (portrait, y down here as in CSS).
LOGICAL = (1080, 1920)
# The HUD's level box (Canvas/HUD/Level): 300 x 150 px, 56 px below the top, centred.
HUD_LEVEL = (390, 56, 690, 206)
START_TAP = (540, 670)   # an empty spot above the menu's buttons
END_RUN = (540, 1300)    # Canvas/DeathMenu/Panel/EndRun

# IndexedDB as the page's file system stores it: database "/saves", one record per path.
READ_STORED_SAVE = """
new Promise((resolve, reject) => {
  const open = indexedDB.open('/saves');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
    const get = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/saves/savedata.data');
    get.onerror = () => reject(get.error);
    get.onsuccess = () => { db.close(); resolve(get.result ? Array.from(get.result.contents) : null); };
  };
})
"""


# The driver's errors for an object or component that is not in the scene.
NOT_THERE = ("no object at path", "no object has a")

# Every path the browser's storage holds for the saves' directory.
READ_STORED_PATHS = """
new Promise((resolve, reject) => {
  const open = indexedDB.open('/saves');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    const keys = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys();
    keys.onerror = () => reject(keys.error);
    keys.onsuccess = () => { db.close(); resolve(keys.result.map(String).sort()); };
  };
})
"""


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)
    print(f"ok: {what}")


class Game:
    """The page, seen through the canvas and the game's driver hook."""

    def __init__(self, page):
        self.page = page

    def drive(self, command):
        answer = self.page.evaluate(f"Module.gemwakeDrive({json.dumps(command)})")
        if not answer or not answer.get("ok"):
            raise Failed(f"driver: {json.dumps(command)} -> {answer}")
        return answer

    def value(self, component, field, path=None):
        command = {"op": "get", "component": component, "fields": [field]}
        if path:
            command["path"] = path
        return self.drive(command)["values"][field]

    def present(self, command):
        """The answer, or None while what it asks about is not there (the game opens on its loading
        scene, where the menu and the game's components do not exist yet)."""
        answer = self.page.evaluate(f"Module.gemwakeDrive({json.dumps(command)})")
        if answer and not answer.get("ok") and answer.get("error", "").startswith(NOT_THERE):
            return None
        if not answer or not answer.get("ok"):
            raise Failed(f"driver: {json.dumps(command)} -> {answer}")
        return answer

    def active(self, path):
        answer = self.present({"op": "get", "path": path})
        return bool(answer and answer["activeInHierarchy"])

    def loaded(self):
        answer = self.present({"op": "get", "component": "GameData", "fields": ["dataLoaded"]})
        return bool(answer and answer["values"]["dataLoaded"])

    def game_time(self):
        return self.drive({"op": "step", "frames": 0})["time"]

    def wait(self, what, condition, timeout):
        started = time.monotonic()
        while not condition():
            if time.monotonic() - started > timeout:
                raise Failed(f"{what}: not within {timeout:.0f}s")
            time.sleep(0.1)
        print(f"ok: {what} ({time.monotonic() - started:.1f}s)")

    def wait_started(self, timeout):
        """Waits for the page's first frame; returns its time in seconds since navigation."""
        ms = self.page.wait_for("window.Module && Module.gemwakeTimes && Module.gemwakeTimes.firstFrame", timeout,
                                "the first frame")
        return ms / 1000.0

    # The canvas fills the page; the game letterboxes its logical screen inside it.
    def to_css(self, x, y):
        w, h = self.page.evaluate("[Module.canvas.clientWidth, Module.canvas.clientHeight]")
        scale = min(w / LOGICAL[0], h / LOGICAL[1])
        return ((w - LOGICAL[0] * scale) / 2 + x * scale, (h - LOGICAL[1] * scale) / 2 + y * scale)

    def tap(self, x, y):
        cx, cy = self.to_css(x, y)
        self.page.touch("touchStart", [(cx, cy, 0)])
        time.sleep(0.1)
        self.page.touch("touchEnd", [])
        time.sleep(0.1)

    def drag(self, points, seconds, lift=True):
        """Finger down at the first logical point, through the others, up at the last (unless
        lift is false)."""
        css = [self.to_css(x, y) for x, y in points]
        self.page.touch("touchStart", [(*css[0], 0)])
        steps = max(2, int(seconds * 30))
        for i in range(1, steps + 1):
            t = i / steps * (len(css) - 1)
            a, b = css[min(int(t), len(css) - 2)], css[min(int(t), len(css) - 2) + 1]
            f = t - min(int(t), len(css) - 2)
            self.page.touch("touchMove", [(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, 0)])
            time.sleep(seconds / steps)
        if lift:
            self.page.touch("touchEnd", [])

    def screenshot(self, shots, name):
        data = self.page.screenshot(os.path.join(shots, name + ".png") if shots else None)
        return png.decode(data)

    def logical_region(self, image, box):
        x0, y0 = self.to_css(box[0], box[1])
        x1, y1 = self.to_css(box[2], box[3])
        return image.region(int(x0), int(y0), int(x1), int(y1))

    def errors(self):
        lines = self.drive({"op": "log"})["lines"]
        return [line["text"] for line in lines if line["level"] == "error"]


def check_pause(game, hide, show, what):
    t0 = game.game_time()
    game.page.evaluate(hide)
    time.sleep(0.2)
    t1 = game.game_time()
    time.sleep(1.0)
    t2 = game.game_time()
    check(t2 == t1, f"{what}: the game stops (game time {t1:.2f} -> {t2:.2f} in a second away)")
    game.page.evaluate(show)
    time.sleep(0.5)
    t3 = game.game_time()
    check(t3 > t2, f"{what}: the game goes on when back (game time {t2:.2f} -> {t3:.2f})")
    check(t3 - t0 < 1.2, f"{what}: the time away is not counted ({t3 - t0:.2f}s of game time in 1.7s)")


# The page's visibility and focus as a phone changes them (another app, the screen off): the
# events emscripten listens to, with document.hidden to match.
HIDE = ("Object.defineProperty(document, 'hidden', {value: true, configurable: true});"
        "Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});"
        "document.dispatchEvent(new Event('visibilitychange'))")
SHOW = ("Object.defineProperty(document, 'hidden', {value: false, configurable: true});"
        "Object.defineProperty(document, 'visibilityState', {value: 'visible', configurable: true});"
        "document.dispatchEvent(new Event('visibilitychange'))")
AUDIO_STATE = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"
BLUR = "window.dispatchEvent(new FocusEvent('blur'))"
FOCUS = "window.dispatchEvent(new FocusEvent('focus'))"


def play(page, shots, timeout, first_frame_limit):
    game = Game(page)
    page.phone(*PHONE)
    page.navigate("gemwake.html")
    first = game.wait_started(timeout)
    check(first < first_frame_limit, f"first frame after {first:.2f}s (limit {first_frame_limit:.0f}s)")
    check(page.evaluate("Module.canvas.clientWidth") == PHONE[0] and
          page.evaluate("Module.canvas.clientHeight") == PHONE[1], "the canvas fills the phone's screen")

    game.wait("the menu", lambda: game.active("Canvas/MainMenu"), timeout)
    time.sleep(1.0)  # the menu's animation settles
    menu = game.screenshot(shots, "menu")
    check(menu.spread() > 40, f"the menu is drawn (brightness spread {menu.spread()})")

    check_pause(game, HIDE, SHOW, "page hidden")
    check_pause(game, BLUR, FOCUS, "focus lost")

    # Browsers start sound only from a gesture, and a touch counts as one when it ends: the first
    # lift must start it.
    sound_before = page.evaluate(AUDIO_STATE)

    # A tap beside the buttons starts the run; the finger then drags the character about and
    # stays down (full speed).
    cx, cy = START_TAP
    # This checks the page, not the player's dodging: the character takes no bullet hits.
    game.drive({"op": "set", "path": "Player", "component": "DragPlayer", "values": {"invincible": True}})
    game.drag([(cx, cy), (cx - 120, cy + 80), (cx + 100, cy + 40), (cx, cy)], 1.0, lift=False)
    check(game.value("DragPlayer", "started"), "a tap beside the buttons starts the run")
    check(game.active("Canvas/HUD"), "the HUD shows")
    run = game.screenshot(shots, "run")
    check(run.spread() > 40, f"the run is drawn (brightness spread {run.spread()})")
    level = game.value("Text", "text", "Canvas/HUD/Level/Value")
    hud = game.logical_region(run, HUD_LEVEL)
    check(hud.lit_fraction(200) > 0.01 and hud.spread() > 100,
          f"the HUD's level box shows its text (level {level}; {100 * hud.lit_fraction(200):.1f}% lit, "
          f"spread {hud.spread()})")

    # Finger 0 moves the character; a second finger, down or moving, and after finger 0 lifts,
    # does not take the drag over.
    def player():
        return game.drive({"op": "get", "path": "Player"})["position"]

    def moved(a, b):
        return abs(a[0] - b[0]) + abs(a[1] - b[1])

    f0, far = game.to_css(cx, cy), game.to_css(200, 1700)
    before = player()
    page.touch("touchMove", [(f0[0] + 40, f0[1] - 60, 0)])
    time.sleep(0.2)
    after = player()
    check(moved(before, after) > 0.5, f"finger 0 drags the character ({moved(before, after):.2f} units)")
    f0 = (f0[0] + 40, f0[1] - 60)
    before = after
    page.touch("touchStart", [(*f0, 0), (*far, 1)])
    time.sleep(0.1)
    page.touch("touchMove", [(*f0, 0), (far[0] + 40, far[1] - 60, 1)])
    time.sleep(0.1)
    page.touch("touchEnd", [(far[0] + 40, far[1] - 60, 1)])  # finger 0 lifts, finger 1 stays down
    time.sleep(0.1)
    page.touch("touchMove", [(far[0] + 80, far[1] - 120, 1)])
    time.sleep(0.2)
    after = player()
    page.touch("touchEnd", [])
    time.sleep(0.1)
    sound = page.evaluate(AUDIO_STATE)
    check(sound == "running", f"the first finger lifted starts the sound (audio {sound_before} -> {sound})")
    check(not game.value("DragPlayer", "dead"), "the character is still in the run")
    # Lifted, the game runs slowly and the course drifts the character a little at most.
    check(moved(before, after) < 0.5, f"a second finger does not move the character ({moved(before, after):.2f} units)")

    # Off the course into the water: the run ends and the death screen comes a second later.
    check(not game.value("DragPlayer", "dead"), "alive before the drag into the water")
    game.drive({"op": "set", "path": "Player", "component": "DragPlayer", "values": {"invincible": False}})
    game.drag([(cx, cy), (cx - 500, cy), (-200, cy)], 0.6)
    game.wait("the death screen", lambda: game.active("Canvas/DeathMenu"), 15)
    time.sleep(0.5)
    death = game.screenshot(shots, "death")
    check(death.spread() > 40, "the death screen is drawn")
    distance = game.value("CurrentRunMetrics", "distanceRan")
    stored_before = page.evaluate("Module.gemwakeSavesStored")
    game.tap(*END_RUN)
    game.wait("End Run saves and the save is stored in the browser",
              lambda: page.evaluate("Module.gemwakeSavesStored") > stored_before, 15)
    saved = page.evaluate(READ_STORED_SAVE, await_promise=True)
    check(saved is not None and len(saved) > 0, f"the browser's storage holds the save ({len(saved or [])} bytes)")
    stored = page.evaluate(READ_STORED_PATHS, await_promise=True)
    files = sorted(path for path in stored if path != "/saves")
    # Beside the save, the replay the death menu keeps of the session; no temporary is left.
    check(files == ["/saves/last-run.replay", "/saves/savedata.data"], f"and no other file, no temporary one ({stored})")
    banked = game.value("GameData", "distanceTravelled")
    check(abs(banked - distance) < 1e-3, f"End Run banked the run's distance ({banked})")
    errors = game.errors()
    check(not errors, "no error lines logged" + (": " + "; ".join(errors) if errors else ""))

    page.call("Page.reload", {"ignoreCache": False})
    time.sleep(0.5)
    first = game.wait_started(timeout)
    check(first < first_frame_limit, f"after the reload, first frame after {first:.2f}s")
    game.wait("the reloaded game has read its save", game.loaded, timeout)
    check(page.evaluate(READ_STORED_SAVE, await_promise=True) == saved, "the stored save is unchanged")
    check(abs(game.value("GameData", "distanceTravelled") - banked) < 1e-3,
          "the reloaded game has the banked distance from its save")
    errors = game.errors()
    check(not errors, "no error lines logged after the reload" + (": " + "; ".join(errors) if errors else ""))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build")
    p.add_argument("--shots", help="directory for the screenshots (menu.png, run.png, death.png)")
    p.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for each stage")
    p.add_argument("--first-frame", type=float, default=10.0, help="seconds allowed for the first frame")
    a = p.parse_args()
    if not os.path.isfile(os.path.join(a.build, "gemwake.html")):
        print(f"play_test: skipped: no web build in {a.build} (make it with tools/web.sh)")
        return SKIP
    if not (os.environ.get("GEMWAKE_CHROMIUM") or browser.shutil.which("chromium")):
        print("play_test: skipped: chromium is not installed (apt-get install chromium)")
        return SKIP
    if a.shots:
        os.makedirs(a.shots, exist_ok=True)
    try:
        with browser.Session(a.build, f"{PHONE[0]},{PHONE[1]}") as page:
            play(page, a.shots, a.timeout, a.first_frame)
    except (Failed, TimeoutError, RuntimeError) as e:
        print(f"FAIL: {e}")
        return 1
    print("play_test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
