#!/usr/bin/env python3
"""Drives the web page in headless Chromium through the DevTools protocol (over --remote-debugging-pipe,
so nothing but Python's standard library and Debian's chromium), for scripts/web-test.sh.

  web-driver.py controls URL OUT_DIR
      Opens URL (a page link that starts the show), and once it plays uses the control bar as a user
      would, by clicks on its elements: pause (the frame and the canvas must stay through a second), one
      step (exactly the next frame), the next part's button (a seek while paused: the part's first frame),
      a click on the timeline's mark of an earlier part (a seek back to its first frame), play (the frames
      go on). Writes OUT_DIR/controls.txt, lines "<name> <frame> <file>" for the canvases to compare with
      the native pictures, and OUT_DIR/seeks.txt, the seeks' times in ms from the click to the first frame.
  web-driver.py seek URL OUT_DIR TARGET...
      Opens URL, pauses, and for each TARGET (seconds) clicks the timeline at that moment and waits for
      its frame: OUT_DIR/seeks.txt gets "<target> <ms> <frame>" a line (the time from the click to the
      first frame shown after the seek).
  web-driver.py layout URL WIDTH HEIGHT FILE
      A screenshot of the page at that window size (the page before Start).

Every wait has a generous limit (a loaded machine is slow): what is checked holds however slow the host.
Exit status 1 with a message when a check fails.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, width=1280, height=1000):
        self.profile = tempfile.mkdtemp(prefix="web-driver-")
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        def descriptors():
            # Chromium reads commands from descriptor 3 and writes answers to 4.
            r, w = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--mute-audio",
             "--autoplay-policy=no-user-gesture-required", "--remote-debugging-pipe",
             f"--window-size={width},{height}", f"--user-data-dir={self.profile}", "about:blank"],
            preexec_fn=descriptors, close_fds=False, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.console = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Runtime.enable", session=True)
        self.call("Page.enable", session=True)

    def _read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=False, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("method") == "Runtime.consoleAPICalled":
                args = answer["params"]["args"]
                self.console.append(" ".join(str(a.get("value", "")) for a in args))
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]

    def js(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", session=True, url=url)

    def click(self, selector):
        """A click as a user's: the mouse pressed and released over the element's middle."""
        r = self.js(f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
                    " e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        self.click_at(r[0], r[1])

    def click_at(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=x, y=y, button="left", clickCount=1)

    def wait(self, what, condition, limit=180):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            value = self.js(condition)
            if value:
                return value
            time.sleep(0.05)
        fail(f"{what}: not after {limit} s (player: {self.js('JSON.stringify(window.pagePlayer)')})")

    def player(self):
        return self.js("({...window.pagePlayer})")

    def canvas_png(self, path):
        data = self.js("document.getElementById('screen').toDataURL('image/png')")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data.split(",", 1)[1]))
        with open(path, "rb") as f:
            return f.read()

    def close(self):
        try:
            self.process.terminate()
            self.process.wait(10)
        except Exception:
            self.process.kill()


def fail(message):
    print(f"web-driver: {message}", file=sys.stderr)
    sys.exit(1)


def wait_playing(b):
    b.wait("the run plays", "window.pagePlayer && pagePlayer.state === 'playing' && pagePlayer.frame >= 0")
    f = b.player()["frame"]
    b.wait("the frames go on", f"pagePlayer.frame > {f} + 10")


def wait_shown(b, what, frame_before):
    """After a seek: the player paused again on a frame other than frame_before."""
    b.wait(what, f"pagePlayer.state === 'paused' && pagePlayer.frame !== {frame_before}")
    time.sleep(0.3)  # the frame stays: a paused player presents nothing more
    return b.player()


def controls(url, out):
    b = Browser()
    try:
        b.open(url)
        wait_playing(b)
        lines, seeks = [], []
        b.click("#play")
        b.wait("pause", "pagePlayer.state === 'paused'")
        time.sleep(0.3)
        held = b.player()["frame"]
        first = b.canvas_png(f"{out}/paused-a.png")
        time.sleep(1.0)
        after = b.player()["frame"]
        second = b.canvas_png(f"{out}/paused-b.png")
        if after != held or first != second:
            fail(f"pause: the picture moved (frame {held}, then {after})")
        print(f"web-driver: pause holds frame {held} and its canvas for a second")
        lines.append(f"paused {held} {out}/paused-a.png")

        b.click("#step")
        b.wait("a step", f"pagePlayer.frame !== {held}")
        time.sleep(0.5)
        stepped = b.player()
        if stepped["frame"] != held + 1 or stepped["state"] != "paused":
            fail(f"step: frame {held} went to {stepped['frame']} ({stepped['state']})")
        b.canvas_png(f"{out}/step.png")
        print(f"web-driver: a step shows frame {held + 1}, still paused")
        lines.append(f"step {held + 1} {out}/step.png")

        b.click("#next-part")
        shown = wait_shown(b, "the next part", held + 1)
        seeks.append(f"next-part {shown['seekMs']} {shown['frame']}")
        b.canvas_png(f"{out}/next-part.png")
        lines.append(f"next-part {shown['frame']} {out}/next-part.png")
        print(f"web-driver: the next part's button shows frame {shown['frame']} ({shown['seekMs']} ms)")

        # Back to the first part by its mark on the timeline.
        mark = b.js("(() => { const m = document.querySelector('#marks .mark'); m.scrollIntoView({block: 'center'});"
                    " const r = m.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2,"
                    " Number(m.dataset.frame), m.dataset.name]; })()")
        before = shown["frame"]
        b.click_at(mark[0], mark[1])
        shown = wait_shown(b, f"the mark of {mark[3]}", before)
        if shown["frame"] != mark[2]:
            fail(f"the mark of {mark[3]}: frame {shown['frame']}, not its first frame {mark[2]}")
        seeks.append(f"mark-{mark[3]} {shown['seekMs']} {shown['frame']}")
        b.canvas_png(f"{out}/mark.png")
        lines.append(f"mark {shown['frame']} {out}/mark.png")
        print(f"web-driver: the mark of {mark[3]} shows its first frame {mark[2]} ({shown['seekMs']} ms)")

        b.click("#play")
        b.wait("play after the seeks", f"pagePlayer.state === 'playing' && pagePlayer.frame > {mark[2]} + 10")
        print("web-driver: play goes on from there")
        with open(f"{out}/controls.txt", "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(f"{out}/seeks.txt", "w") as f:
            f.write("\n".join(seeks) + "\n")
    finally:
        b.close()


def seek(url, out, targets):
    b = Browser()
    try:
        b.open(url)
        wait_playing(b)
        b.click("#play")
        b.wait("pause", "pagePlayer.state === 'paused'")
        lines = []
        for target in targets:
            before = b.player()["frame"]
            x = b.js(f"(() => {{ const t = document.getElementById('timeline'); t.scrollIntoView({{block: 'center'}});"
                     f" const r = t.getBoundingClientRect();"
                     f" const length = Math.max(timeline.seconds, pagePlayer.time, 1);"
                     f" return [r.left + r.width * {float(target)} / length, r.top + r.height / 2]; }})()")
            b.click_at(x[0], x[1])
            shown = wait_shown(b, f"a seek to {target} s", before)
            lines.append(f"{target} {shown['seekMs']} {shown['frame']}")
            print(f"web-driver: seek to {target} s: frame {shown['frame']} after {shown['seekMs']} ms")
        with open(f"{out}/seeks.txt", "w") as f:
            f.write("\n".join(lines) + "\n")
    finally:
        b.close()


def layout(url, width, height, path):
    b = Browser(width, height)
    try:
        b.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=height,
               deviceScaleFactor=1, mobile=width < 600)
        b.open(url)
        b.wait("the page", "document.readyState === 'complete' && document.getElementById('screen').width > 0")
        time.sleep(1.0)
        full = b.js("document.documentElement.scrollHeight")
        b.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=max(height, full),
               deviceScaleFactor=1, mobile=width < 600)
        time.sleep(0.5)
        shot = b.call("Page.captureScreenshot", session=True, format="png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        b.close()


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "controls":
        controls(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "seek":
        seek(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 6 and sys.argv[1] == "layout":
        layout(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
