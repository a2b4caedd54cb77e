#!/usr/bin/env python3
"""The interactive page in a real browser.

plugin-host writes the page for a price file; headless Chromium loads it
from disk (offline), driven over its DevTools pipe. The test waits for the
page's own signal that it has drawn (data-bars-drawn on the body, set after
the chart's first frames), at most --wait seconds, then checks that every
bar was drawn, that the page raised no error and wrote nothing to the
console, and keeps a screenshot beside the page.

  check_html_page.py --plugin-host EXE --chromium EXE --input CSV --bars N --out DIR
                     [--arg=ARG ...] [--readout=TEXT ...] [--first-tick=TEXT]

--arg: one more argument for plugin-host (repeatable). --readout: a text the
readout (the last bar's, as the page opens) must hold, exactly as the input
wrote it (repeatable). --first-tick: the label the time axis drew at the
first bar (the page notes it on the body as data-first-tick when the
library asks for it).
"""

import argparse
import base64
import json
import os
import select
import subprocess
import sys
import time


class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages, each ended by a
    NUL byte, in on its descriptor 3 and out on its descriptor 4."""

    def __init__(self, chromium, profile):
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        # Above the descriptors the child's 3 and 4 will take.
        self._r_child = os.dup(to_browser_r) if to_browser_r < 10 else to_browser_r
        self._w_child = os.dup(from_browser_w) if from_browser_w < 10 else from_browser_w

        def place():
            os.dup2(self._r_child, 3)
            os.dup2(self._w_child, 4)

        self._log = open(os.path.join(profile, "..", "browser.log"), "wb")
        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
             "--no-default-browser-check", "--user-data-dir=" + profile, "--remote-debugging-pipe",
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
            pass_fds=(3, 4), preexec_fn=place)
        for fd in {to_browser_r, from_browser_w, self._r_child, self._w_child}:
            os.close(fd)
        self._out = to_browser_w
        self._in = from_browser_r
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser in time")
            ready, _, _ = select.select([self._in], [], [], left)
            if not ready:
                continue
            chunk = os.read(self._in, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe (exit %s)" % self.process.poll())
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=30.0):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._out, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for_event(self, method, timeout):
        deadline = time.monotonic() + timeout
        seen = len(self.events)
        while True:
            for e in self.events[seen:]:
                if e.get("method") == method:
                    return e
            seen = len(self.events)
            self.events.append(self._read_message(deadline))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._out)
        os.close(self._in)
        self._log.close()


# Resolves once the page says it has drawn (or has failed).
WAIT_FOR_DRAWN = """
new Promise((resolve) => {
  const done = () => {
    const d = document.body.dataset;
    if (d.barsDrawn === undefined && d.error === undefined) return false;
    resolve(JSON.stringify({bars: d.barsDrawn ?? null, error: d.error ?? null}));
    return true;
  };
  if (!done()) new MutationObserver(done).observe(document.body, {attributes: true});
})
"""


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--plugin-host", required=True)
    a.add_argument("--chromium", required=True)
    a.add_argument("--input", required=True)
    a.add_argument("--bars", required=True, type=int)
    a.add_argument("--out", required=True)
    a.add_argument("--arg", action="append", default=[], help="one more argument for plugin-host")
    a.add_argument("--readout", action="append", default=[], help="a text the readout must hold")
    a.add_argument("--first-tick", help="the label the time axis must draw at the first bar")
    a.add_argument("--wait", type=float, default=120.0, help="longest wait, in seconds, for the page to draw")
    o = a.parse_args()

    os.makedirs(o.out, exist_ok=True)
    page = os.path.abspath(os.path.join(o.out, "page.html"))
    run = subprocess.run([o.plugin_host, o.input] + o.arg + ["-o", os.path.join(o.out, "page.csv"), "--html", page],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("plugin-host failed (%d): %s" % (run.returncode, run.stderr))

    profile = os.path.abspath(os.path.join(o.out, "profile"))
    os.makedirs(profile, exist_ok=True)
    browser = Browser(o.chromium, profile)
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.call(domain + ".enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False}, session=session)
        browser.call("Page.navigate", {"url": "file://" + page}, session=session)
        browser.wait_for_event("Page.loadEventFired", o.wait)
        result = browser.call("Runtime.evaluate", {"expression": WAIT_FOR_DRAWN, "awaitPromise": True},
                              session=session, timeout=o.wait)
        if "exceptionDetails" in result:
            sys.exit("the page could not be read: %s" % result["exceptionDetails"])
        state = json.loads(result["result"]["value"])
        readout = browser.call("Runtime.evaluate", {"expression": 'document.getElementById("readout").innerHTML'},
                               session=session)["result"].get("value", "")
        first_tick = browser.call("Runtime.evaluate", {"expression": "document.body.dataset.firstTick ?? null"},
                                  session=session)["result"].get("value")
        shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
        with open(os.path.join(o.out, "page.png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        # The console's messages and uncaught errors, as the browser reported them.
        console = []
        for e in browser.events:
            m = e.get("method")
            if m == "Runtime.consoleAPICalled":
                console.append("console.%s: %s" % (e["params"]["type"], " ".join(
                    str(x.get("value", x.get("description", ""))) for x in e["params"]["args"])))
            elif m == "Runtime.exceptionThrown":
                console.append("exception: %s" % e["params"]["exceptionDetails"].get("text", ""))
            elif m == "Log.entryAdded":
                console.append("log %s: %s" % (e["params"]["entry"]["level"], e["params"]["entry"]["text"]))
    finally:
        browser.close()

    if state["error"] is not None:
        sys.exit("the page failed: %s" % state["error"])
    if state["bars"] != str(o.bars):
        sys.exit("the page drew %s bars, not %d" % (state["bars"], o.bars))
    readout = readout.replace("&nbsp;", " ")
    for text in o.readout:
        if text not in readout:
            sys.exit("the readout lacks '%s': %s" % (text, readout))
    if o.first_tick is not None and first_tick != o.first_tick:
        sys.exit("the time axis drew %r at the first bar, not %r" % (first_tick, o.first_tick))
    if console:
        sys.exit("the page wrote to the console:\n" + "\n".join(console))
    print("the page drew %s bars" % state["bars"])


if __name__ == "__main__":
    main()
