#!/usr/bin/env python3
"""Plays the browser build in headless Chromium over the DevTools protocol.

  browser_check.py --url http://127.0.0.1:PORT/play/ --expect "velimo headless: ..."
                   [--shots DIR] [--figures FILE] [--lang tr-TR]

At a phone's viewport (390x844 CSS pixels, touch, device pixel ratio 3):
  1. /play/?headless=1&seed=S&seconds=N prints one "velimo web:" line whose
     fields equal the desktop's headless summary (--expect);
  2. /play/ reaches the menu (the first visit's daily panel closed with a tap),
     a tap starts a run, a real swipe through Input.dispatchTouchEvent moves
     the runner a lane;
  3. after a reload the first visit's coins are still there (IndexedDB).
With --shots, captures of the menu, the HUD and the store in portrait and
landscape; with --figures, the time to the first menu frame and the frame
times. With --lang, the browser's language (headless Chromium otherwise
keeps en-US, which the page hands the game): the game must take it, and
the captures' names end in it. Exits 0 when every check holds; prints one
line per check.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}


class Browser:
    def __init__(self, chromium, extra=()):
        self.profile = tempfile.mkdtemp(prefix="velimo-chromium-")
        args = [chromium, "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--remote-debugging-port=0", "--user-data-dir=" + self.profile, "--no-first-run",
                "--no-default-browser-check", "--disable-background-timer-throttling",
                "--autoplay-policy=no-user-gesture-required", *extra, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("chromium did not start")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        pages = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port))
        page = next(p for p in pages if p.get("type") == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=10,
                                              suppress_origin=True)
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _receive(self, timeout):
        self.ws.settimeout(timeout)
        try:
            message = json.loads(self.ws.recv())
        except websocket.WebSocketTimeoutException:
            return None
        if "id" not in message:
            self.events.append(message)
        return message

    def call(self, method, timeout=60, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        deadline = time.time() + timeout
        while time.time() < deadline:
            m = self._receive(1)
            if m and m.get("id") == my_id:
                if "error" in m:
                    raise RuntimeError("%s: %s" % (method, m["error"]))
                return m.get("result", {})
        raise RuntimeError(method + ": no answer")

    def console_line(self, prefix, timeout):
        """The first console line starting with prefix (collected so far or to come)."""
        deadline = time.time() + timeout
        while True:
            for e in self.events:
                if e.get("method") == "Runtime.consoleAPICalled":
                    args = e["params"].get("args", [])
                    text = " ".join(str(a.get("value", "")) for a in args)
                    if text.startswith(prefix):
                        return text
            if time.time() > deadline:
                return None
            self._receive(0.5)

    def evaluate(self, expression, wait=False):
        r = self.call("Runtime.evaluate", timeout=180 if wait else 60, expression=expression,
                      returnByValue=True, awaitPromise=wait)
        return r.get("result", {}).get("value")

    def state(self):
        v = self.evaluate("(typeof Module !== 'undefined' && Module.calledRun && Module._velimo_state)"
                          " ? Module.UTF8ToString(Module._velimo_state()) : ''")
        return json.loads(v) if v else {}

    def wait_state(self, pred, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            s = self.state()
            if s and pred(s):
                return s
            time.sleep(0.1)
        return None

    def region(self, name):
        """The element's centre in CSS pixels, or None."""
        v = self.evaluate(
            "(function(){var r=JSON.parse(Module.UTF8ToString(Module.ccall('velimo_region','number',"
            "['string'],[%s])));if(r.x===undefined)return null;var c=Module.canvas;"
            "var k=c.clientWidth/c.width;return [(r.x+r.w/2)*k,(r.y+r.h/2)*k];})()" % json.dumps(name))
        return v

    def touch(self, points):
        """points: [(type, x, y)]: a finger's path in CSS pixels."""
        for kind, x, y in points:
            tp = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]
            self.call("Input.dispatchTouchEvent", type=kind, touchPoints=tp)
            time.sleep(0.03)

    def tap(self, x, y):
        self.touch([("touchStart", x, y), ("touchEnd", x, y)])

    def swipe(self, x0, y0, x1, y1, steps=6):
        path = [("touchStart", x0, y0)]
        for i in range(1, steps + 1):
            path.append(("touchMove", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps))
        path.append(("touchEnd", x1, y1))
        self.touch(path)

    def shot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def navigate(self, url):
        self.events.clear()
        self.call("Page.navigate", url=url)


# The panels a visit may open over the menu, and the button that closes each.
CLOSERS = {"daily": "DailyCloseButton", "monthly": "CLOSEButton", "gift": "CLOSEButton",
           "levelinfo": "CLOSEButton", "levelreset": "CLOSEButton"}


def settle_on_menu(b, timeout=60, steady=2.5):
    """Taps the opening panels away until the bare menu has been up a while."""
    deadline = time.time() + timeout
    since = None
    while time.time() < deadline:
        s = b.state()
        screen = s.get("screen")
        if screen == "menu":
            since = since or time.time()
            if time.time() - since >= steady:
                return s
        else:
            since = None
            if screen in CLOSERS:
                time.sleep(1.0)  # the panel's opening slide
                where = b.region(CLOSERS[screen])
                if where:
                    b.tap(*where)
                time.sleep(1.0)
        time.sleep(0.2)
    return None


def fields(line, prefix):
    return line[len(prefix):].split() if line and line.startswith(prefix) else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--url", required=True)
    ap.add_argument("--expect", required=True, help="the desktop's 'velimo headless:' line")
    ap.add_argument("--seed", default="3")
    ap.add_argument("--seconds", default="60")
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--shots")
    ap.add_argument("--figures")
    ap.add_argument("--dpr", type=float, default=3, help="the device pixel ratio")
    ap.add_argument("--lang", help="the browser's language, e.g. tr-TR")
    a = ap.parse_args()
    lang = a.lang.split("-")[0].lower() if a.lang else ""

    def shot_path(name):
        return os.path.join(a.shots, name + ("-" + lang if lang else "") + ".png")

    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            failures.append(what)
        return ok

    PHONE["deviceScaleFactor"] = a.dpr
    # Chromium's own language setting is what navigator.language reports.
    lang_args = ("--accept-lang=%s,%s" % (a.lang, lang),) if lang else ()
    b = Browser(a.chromium, extra=lang_args)
    figures = {}
    try:
        b.call("Runtime.enable")
        b.call("Page.enable")
        b.call("Emulation.setDeviceMetricsOverride", **PHONE)
        b.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

        # 1. The headless run: the same summary as the desktop's.
        t0 = time.time()
        b.navigate("%s?headless=1&seed=%s&seconds=%s" % (a.url, a.seed, a.seconds))
        line = b.console_line("velimo web:", 300)
        figures["headless_seconds"] = round(time.time() - t0, 1)
        want = fields(a.expect, "velimo headless: ")
        got = fields(line, "velimo web: ")
        check(got is not None and got == want,
              "headless summary equals the desktop's\n     desktop: %s\n     browser: %s" % (a.expect, line))

        # 2. A player's first visit.
        t0 = time.time()
        b.navigate(a.url)
        s = b.wait_state(lambda s: s.get("screen") in ("menu", "daily"), 120)
        figures["first_menu_frame_seconds"] = round(time.time() - t0, 2)
        check(s is not None, "the menu comes up (%s)" % s)
        s = settle_on_menu(b)
        check(s is not None, "the opening panels (daily, monthly) close with taps; the menu is up")
        coins = s["coins"] if s else -1
        check(coins > 0, "the first visit has coins (%d)" % coins)
        if lang:
            check(s is not None and s.get("lang") == lang,
                  "the game takes the browser's language (%s)" % (s.get("lang") if s else None))
        time.sleep(1.0)
        if a.shots:
            b.shot(shot_path("web-menu-390x844"))
        if a.figures:
            # Frame times on the menu: 90 animation frames.
            ft = b.evaluate("new Promise(function(done){var t=[],last=0;function f(now){if(last)t.push(now-last);"
                            "last=now;if(t.length<90)requestAnimationFrame(f);else done(t);}requestAnimationFrame(f);})",
                            wait=True)
        play = b.region("PlayArea")
        check(play is not None, "the menu has its play area")
        if play:
            b.tap(*play)
        s = b.wait_state(lambda s: s.get("screen") == "hud", 20)
        check(s is not None, "a tap starts a run")
        time.sleep(2.5)  # the run's opening
        before = b.state().get("lane")
        w, h = PHONE["width"], PHONE["height"]
        b.swipe(w * 0.35, h * 0.6, w * 0.8, h * 0.6)
        s = b.wait_state(lambda s: s.get("lane") != before, 3)
        check(s is not None, "a swipe to the right moves the runner a lane (%s -> %s)" %
              (before, s.get("lane") if s else before))
        if a.shots:
            b.shot(shot_path("web-hud-390x844"))
        # The tab goes away mid-run: the game pauses, commits its settings and
        # the data folder reaches IndexedDB.
        saved = b.state().get("coins", -1)
        b.evaluate("Module._velimo_visibility(0)")
        syncs = b.evaluate("Module.velimoSyncs || 0")
        deadline = time.time() + 10
        while time.time() < deadline and b.evaluate("Module.velimoSyncs || 0") <= syncs:
            time.sleep(0.1)

        # 3. Reload: the coins are still there.
        b.navigate(a.url)
        s = settle_on_menu(b, timeout=120)
        check(s is not None and s.get("coins") == saved,
              "after a reload the coins of the first visit are there (%s, saved %s)" %
              (s.get("coins") if s else None, saved))

        if a.shots:
            settle_on_menu(b)
            store = b.region("STORE")
            if store:
                b.tap(*store)
                b.wait_state(lambda s: s.get("screen") == "store", 10)
                time.sleep(2.0)
                b.shot(shot_path("web-store-390x844"))
            # Landscape: the canvas follows the viewport.
            b.call("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=3,
                   mobile=True)
            time.sleep(2.0)
            b.shot(shot_path("web-store-844x390"))
            b.navigate(a.url)
            settle_on_menu(b)
            b.shot(shot_path("web-menu-844x390"))
            play = b.region("PlayArea")
            if play:
                b.tap(*play)
                b.wait_state(lambda s: s.get("screen") == "hud", 20)
                time.sleep(3.0)
                b.shot(shot_path("web-hud-844x390"))
        if a.figures:
            ft = sorted(ft or [])
            figures["frame_ms_median"] = round(ft[len(ft) // 2], 2) if ft else None
            figures["frame_ms_p90"] = round(ft[int(len(ft) * 0.9)], 2) if ft else None
            with open(a.figures, "w") as f:
                json.dump(figures, f, indent=1)
        print("figures: " + json.dumps(figures), flush=True)
    finally:
        if failures:
            print("the page's console:")
            for e in b.events[-40:]:
                if e.get("method") == "Runtime.consoleAPICalled":
                    print("  " + " ".join(str(x.get("value", "")) for x in e["params"]["args"])[:300])
                elif e.get("method") == "Runtime.exceptionThrown":
                    print("  exception: " + json.dumps(e["params"])[:500])
        b.close()
    # A browser without WebGL 2 gets the page's notice, not a blank page.
    b = Browser(a.chromium, extra=("--disable-3d-apis",) + lang_args)
    try:
        b.call("Runtime.enable")
        b.navigate(a.url)
        line = b.console_line("velimo web: no WebGL 2", 30)
        note = b.evaluate("document.getElementById('note').hidden ? '' : "
                          "document.getElementById('note').textContent")
        check(line is not None and "WebGL 2" in (note or ""),
              "without WebGL 2 the page says so (%s)" % (note or "")[:60])
        if a.shots:
            b.call("Emulation.setDeviceMetricsOverride", **PHONE)
            b.shot(shot_path("web-no-webgl2-390x844"))
    finally:
        b.close()
    if failures:
        print("browser check: %d failed" % len(failures))
        return 1
    print("browser check: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
