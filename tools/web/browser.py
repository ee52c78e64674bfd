#!/usr/bin/env python3
"""Opens a page of a web build in headless Chromium and reports what it did.

    browser.py DIR PAGE [--until TITLE...] [--timeout S] [--text ID] [--screenshot FILE.png]
               [--size W,H]

Serves DIR on the loopback address (a free port), opens PAGE from it in a fresh headless Chromium,
waits until document.title is one of the --until titles, prints the text of element ID, saves a
screenshot, and exits 0 when the title reached is the first --until title, 1 otherwise (another
title, a timeout, a page error). Chromium is driven over its DevTools pipe (file descriptors 3
and 4), so nothing but Python's standard library is needed, and no port besides the page's.
GEMWAKE_BROWSER_LOG=1 shows Chromium's own output.

Real time is used, not Chromium's virtual time: under virtual time the browser hands out only a
couple of animation frames, and a game's main loop runs on those.
"""

import argparse
import base64
import fcntl
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream"}

    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(Quiet, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class DevTools:
    """Chromium's DevTools protocol over --remote-debugging-pipe: NUL-terminated JSON messages."""

    def __init__(self, chromium, args):
        to_chrome_r, self._to_chrome = os.pipe()
        self._from_chrome, from_chrome_w = os.pipe()
        # Chromium reads commands on fd 3 and writes answers on fd 4; bash puts the pipes there, from
        # numbers that cannot be 3 or 4 themselves.
        ends = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_chrome_r, from_chrome_w)]
        for fd in (to_chrome_r, from_chrome_w):
            os.close(fd)
        redirect = f'exec "$0" "$@" 3<&{ends[0]} 4>&{ends[1]} {ends[0]}<&- {ends[1]}>&-'
        log = None if os.environ.get("GEMWAKE_BROWSER_LOG") else subprocess.DEVNULL
        self.proc = subprocess.Popen(["bash", "-c", redirect, chromium, *args, "--remote-debugging-pipe", "about:blank"],
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=ends)
        for fd in ends:
            os.close(fd)
        self._buf = b""
        self._next = 0
        self.session = None

    def _read(self):
        while b"\0" not in self._buf:
            chunk = os.read(self._from_chrome, 65536)
            if not chunk:
                raise RuntimeError("Chromium closed its DevTools pipe")
            self._buf += chunk
        msg, self._buf = self._buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, params=None, session=True):
        self._next += 1
        msg = {"id": self._next, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self._to_chrome, json.dumps(msg).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("id") == self._next:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})

    def attach_page(self):
        for _ in range(100):
            pages = [t for t in self.call("Target.getTargets", session=False)["targetInfos"] if t["type"] == "page"]
            if pages:
                self.session = self.call("Target.attachToTarget", {"targetId": pages[0]["targetId"], "flatten": True},
                                         session=False)["sessionId"]
                return
            time.sleep(0.05)
        raise RuntimeError("Chromium opened no page")

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True, "awaitPromise": await_promise})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise RuntimeError(f"page script failed: {text}")
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout, what=None):
        """Polls a page expression until it is truthy; returns its value, or raises after timeout."""
        started = time.monotonic()
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() - started > timeout:
                raise TimeoutError(f"after {timeout:.0f}s still waiting for {what or expression}")
            time.sleep(0.05)

    def phone(self, width, height, scale=1):
        """A phone's screen: the viewport, a mobile layout and touch events (no mouse)."""
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def touch(self, kind, points):
        """kind: touchStart, touchMove, touchEnd, touchCancel; points: [(x, y, id)] in CSS px."""
        self.call("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for x, y, i in points]})

    def screenshot(self, file=None):
        """A PNG of the viewport; written to file when given. Returns the PNG's bytes."""
        png = base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])
        if file:
            with open(file, "wb") as f:
                f.write(png)
        return png

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except (RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def chromium_args(profile, size):
    args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--mute-audio",
            # WebGL without a GPU: Chromium's software GL, which it now wants asked for by name.
            "--enable-unsafe-swiftshader",
            f"--user-data-dir={profile}", f"--window-size={size}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to start its sandbox as root
    return args


class Session:
    """A served directory and a fresh headless Chromium on one page, for scripts:

        with Session(directory) as page:
            page.navigate("gemwake.html")
    """

    def __init__(self, directory, size="360,640"):
        self.directory, self.size = directory, size

    def __enter__(self):
        chromium = os.environ.get("GEMWAKE_CHROMIUM") or shutil.which("chromium")
        if not chromium:
            raise FileNotFoundError("chromium is not installed (apt-get install chromium)")
        self.server = serve(self.directory)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.profile = tempfile.mkdtemp(prefix="gemwake-chromium-")
        self.tools = DevTools(chromium, chromium_args(self.profile, self.size))
        try:
            self.tools.attach_page()
            self.tools.call("Page.enable")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        self.tools.navigate = lambda page: self.tools.call("Page.navigate", {"url": self.base + page})
        return self.tools

    def __exit__(self, *exc):
        self.tools.close()
        self.server.shutdown()
        shutil.rmtree(self.profile, ignore_errors=True)
        return False


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("dir")
    p.add_argument("page")
    p.add_argument("--until", action="append", default=[], help="a title that ends the wait (first: success)")
    p.add_argument("--timeout", type=float, default=30.0)
    p.add_argument("--text", help="id of an element whose text is printed at the end")
    p.add_argument("--screenshot")
    p.add_argument("--size", default="360,640")
    a = p.parse_args()

    chromium = shutil.which("chromium")
    if not chromium:
        print("browser.py: chromium is not installed (apt-get install chromium)", file=sys.stderr)
        return 2
    server = serve(a.dir)
    url = f"http://127.0.0.1:{server.server_address[1]}/{a.page}"
    profile = tempfile.mkdtemp(prefix="gemwake-chromium-")
    tools = DevTools(chromium, chromium_args(profile, a.size))
    title, ok = None, False
    try:
        tools.attach_page()
        # The viewport is set before the page loads, so the page lays itself out once, at that size.
        width, height = (int(v) for v in a.size.split(","))
        tools.call("Emulation.setDeviceMetricsOverride",
                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        tools.call("Page.navigate", {"url": url})
        started = time.monotonic()
        while time.monotonic() - started < a.timeout:
            title = tools.evaluate("document.readyState === 'complete' ? document.title : ''")
            if title in a.until:
                break
            time.sleep(0.1)
        elapsed = time.monotonic() - started
        if a.text:
            text = tools.evaluate(f"(document.getElementById({json.dumps(a.text)}) || {{}}).textContent || ''")
            sys.stdout.write(text if text.endswith("\n") or not text else text + "\n")
        if a.screenshot:
            shot = tools.call("Page.captureScreenshot", {"format": "png"})
            with open(a.screenshot, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
        ok = bool(a.until) and title == a.until[0]
        if title not in a.until:
            print(f"browser.py: no expected title after {a.timeout:.0f}s (title: {title!r})", file=sys.stderr)
        else:
            print(f"browser.py: title {title!r} after {elapsed:.1f}s", file=sys.stderr)
    finally:
        tools.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
