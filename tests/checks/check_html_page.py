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

Every page is also checked to open on its whole history, with nothing
coloured on its price axis (the close and stop are tagged inside the pane)
and its first time label whole at the left edge; the options below add
checks of their own.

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
            [chromium, "--headless", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
             "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe"]
            # Chromium will not start as root with its sandbox; other users keep it.
            + (["--no-sandbox"] if hasattr(os, "geteuid") and os.geteuid() == 0 else []) + ["about:blank"],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
            pass_fds=(3, 4), preexec_fn=place)
        for fd in {to_browser_r, from_browser_w, self._r_child, self._w_child}:
            os.close(fd)
        self._out = to_browser_w
        self._in = from_browser_r
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def _read_message(self, deadline, awaited):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the browser did not answer %s in time" % awaited)
            ready, _, _ = select.select([self._in], [], [], left)
            if not ready:
                continue
            chunk = os.read(self._in, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe (exit %s)" % self.process.poll())
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    # The longest wait for an answer: a bound for a browser gone wrong, far
    # above what a page takes on a loaded machine.
    PATIENCE = 240.0

    def call(self, method, params=None, session=None, timeout=PATIENCE):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._out, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline, "%s (%.0f s)" % (method, timeout))
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for_event(self, method, timeout, since=None):
        """The first event `method` from the `since`-th event kept on (by
        default, from now on)."""
        deadline = time.monotonic() + timeout
        seen = len(self.events) if since is None else since
        while True:
            for e in self.events[seen:]:
                if e.get("method") == method:
                    return e
            seen = len(self.events)
            self.events.append(self._read_message(deadline, "with %s (%.0f s)" % (method, timeout)))

    def new_page(self, domains=("Page", "Runtime")):
        """A new tab, 1280 x 720, with `domains` enabled: its session."""
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in domains:
            self.call(domain + ".enable", session=session)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False}, session=session)
        return session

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


# Resolves after four frames of the page: what the chart was asked to do
# before (a range set, a wheel or a move sent) is drawn by then, and what
# the page does about it (the stops' style, the view kept clear of the
# tags, the readout). The library applies a change in its next frame; the
# page's answer to it may ask for one more; input may come a frame late.
# Counted in frames, not time: a loaded machine draws them later, not fewer.
FRAMES = "new Promise((r) => { let n = 4; const f = () => (--n ? requestAnimationFrame(f) : r(true)); requestAnimationFrame(f); })"


# What the rendered page shows, read off the library's canvases and the
# page's elements: coloured pixels on the price axis (a tag over its
# labels), the leftmost inked column of the time axis (a first label cut at
# the edge), where the tags end and the axis begins, the axis's width, and
# the visible range of points.
PIXELS = """
(() => {
  const box = document.getElementById("chart").getBoundingClientRect();
  const axisWidth = window.sarPage.chart.priceScale("right").width();
  const axisLeft = box.right - axisWidth;
  const paneBottom = box.bottom - window.sarPage.chart.timeScale().height();
  let coloured = 0, firstInk = null;
  for (const c of document.querySelectorAll("#chart canvas")) {
    const r = c.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const sx = c.width / r.width, sy = c.height / r.height;
    if (r.left >= axisLeft - 1 && r.bottom <= paneBottom + 1) {
      for (let i = 0; i < data.length; i += 4) {
        const [R, G, B, A] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
        if (A > 128 && Math.max(R, G, B) - Math.min(R, G, B) > 60) ++coloured;
      }
    } else if (r.top >= paneBottom - 1 && r.right <= axisLeft + 1) {
      for (let y = Math.ceil(4 * sy); y < c.height; ++y)
        for (let x = 0; x < c.width; ++x) {
          const i = 4 * (y * c.width + x);
          if (data[i + 3] > 128 && Math.min(data[i], data[i + 1], data[i + 2]) < 160) {
            const at = (r.left - box.left) + x / sx;
            if (firstInk === null || at < firstInk) firstInk = at;
            break;
          }
        }
    }
  }
  let tagRight = null;
  const tags = [];
  for (const t of document.querySelectorAll(".tag")) {
    if (getComputedStyle(t).display === "none") continue;
    tags.push(t.textContent);
    tagRight = Math.max(tagRight ?? -Infinity, t.getBoundingClientRect().right);
  }
  const range = window.sarPage.chart.timeScale().getVisibleLogicalRange();
  return JSON.stringify({coloured, firstInk, tagRight, axisLeft, axisWidth, tags,
                         from: range.from, to: range.to, points: window.sarPage.prices.data().length,
                         legend: document.querySelector("header").innerText});
})()
"""


# Where the latest bar ends and the tags begin, in the pane's pixels.
LATEST_AND_TAGS = """
(() => {
  const scale = window.sarPage.chart.timeScale();
  const box = document.getElementById("chart").getBoundingClientRect();
  const x = scale.logicalToCoordinate(window.sarPage.prices.data().length - 1);
  let left = null;
  for (const t of document.querySelectorAll(".tag")) {
    if (getComputedStyle(t).display === "none") continue;
    left = Math.min(left ?? Infinity, t.getBoundingClientRect().left - box.left);
  }
  return JSON.stringify({latest: x === null ? null : x + scale.options().barSpacing / 2, tags: left});
})()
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
    a.add_argument("--wait", type=float, default=Browser.PATIENCE, help="longest wait, in seconds, for the page to draw")
    a.add_argument("--generate", type=int, help="make the input: this many bars from generate-prices (--input names it)")
    a.add_argument("--generator", help="the generate-prices program, for --generate")
    a.add_argument("--max-bytes", type=int, help="the page must be at most this many bytes")
    a.add_argument("--legend", action="append", default=[], help="a text the page's header must hold")
    a.add_argument("--axis-label", action="append", default=[],
                   help="PRICE=TEXT: the price axis labels PRICE as TEXT")
    a.add_argument("--tag", action="append", default=[], help="a tag the page must show inside the pane")
    a.add_argument("--readout-last-row", action="store_true",
                   help="the readout must hold the input's last row's prices as written")
    a.add_argument("--zoom-last", type=int, help="zoom in on this many latest points, then by the wheel at the right"
                   " edge: the stops must be dots, the latest bar clear of the tags")
    a.add_argument("--hover-first", help="a text the readout must hold with the crosshair over the first point")
    o = a.parse_args()

    os.makedirs(o.out, exist_ok=True)
    if o.generate is not None:
        with open(o.input, "wb") as f:
            subprocess.run([o.generator, str(o.generate)], stdout=f, check=True)
    page = os.path.abspath(os.path.join(o.out, "page.html"))
    run = subprocess.run([o.plugin_host, o.input] + o.arg + ["-o", os.path.join(o.out, "page.csv"), "--html", page],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("plugin-host failed (%d): %s" % (run.returncode, run.stderr))

    profile = os.path.abspath(os.path.join(o.out, "profile"))
    os.makedirs(profile, exist_ok=True)
    browser = Browser(o.chromium, profile)
    try:
        session = browser.new_page(("Page", "Runtime", "Log"))
        started = time.monotonic()
        # The load may be told before the navigation's own answer.
        before = len(browser.events)
        browser.call("Page.navigate", {"url": "file://" + page}, session=session)
        browser.wait_for_event("Page.loadEventFired", o.wait, since=before)
        result = browser.call("Runtime.evaluate", {"expression": WAIT_FOR_DRAWN, "awaitPromise": True},
                              session=session, timeout=o.wait)
        if "exceptionDetails" in result:
            sys.exit("the page could not be read: %s" % result["exceptionDetails"])
        state = json.loads(result["result"]["value"])
        readout = browser.call("Runtime.evaluate", {"expression": 'document.getElementById("readout").innerHTML'},
                               session=session)["result"].get("value", "")
        first_tick = browser.call("Runtime.evaluate", {"expression": "document.body.dataset.firstTick ?? null"},
                                  session=session)["result"].get("value")
        drawn_in = time.monotonic() - started
        seen = json.loads(browser.call("Runtime.evaluate", {"expression": PIXELS}, session=session)["result"]["value"])
        # The axis's labels come from the price series' formatter.
        browser_labels = {}
        for given in o.axis_label:
            value = given.split("=", 1)[0]
            browser_labels[value] = browser.call("Runtime.evaluate", {
                "expression": "window.sarPage.prices.priceFormatter().format(%s)" % float(value)},
                session=session)["result"].get("value")
        hovered = None
        if o.hover_first is not None:
            # The crosshair over the first point, at the left edge of the history.
            x = browser.call("Runtime.evaluate", {"expression": "window.sarPage.chart.timeScale().logicalToCoordinate(0)"
                                                                " + document.getElementById('chart').getBoundingClientRect().left"},
                             session=session)["result"]["value"]
            # A page of many points answers the move a frame or more later;
            # the pointer steps right a pixel at a time, at most 20, until
            # the readout names the first point.
            for _ in range(20):
                browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": 300}, session=session)
                browser.call("Runtime.evaluate", {"expression": FRAMES, "awaitPromise": True}, session=session)
                hovered = browser.call("Runtime.evaluate", {"expression": 'document.getElementById("readout").textContent'},
                                       session=session)["result"]["value"].replace("\u00a0", " ")
                if o.hover_first in hovered:
                    break
                x += 1
        shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
        with open(os.path.join(o.out, "page.png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        zoomed = None
        if o.zoom_last is not None:
            # Zoomed in on the latest bars: one by one, each stop a dot.
            browser.call("Runtime.evaluate", {"expression":
                "window.sarPage.chart.timeScale().setVisibleLogicalRange({from: window.sarPage.prices.data().length - %d,"
                " to: window.sarPage.prices.data().length + 2})" % o.zoom_last}, session=session)
            browser.call("Runtime.evaluate", {"expression": FRAMES, "awaitPromise": True}, session=session)
            zoomed = browser.call("Runtime.evaluate", {"expression": "document.body.dataset.stops"},
                                  session=session)["result"].get("value")
            clear = [json.loads(browser.call("Runtime.evaluate", {"expression": LATEST_AND_TAGS},
                                             session=session)["result"]["value"])]
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
            with open(os.path.join(o.out, "page-zoomed.png"), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            # Then zoomed out and in again by the wheel, the pointer at the
            # pane's right edge, as a reader would.
            right = browser.call("Runtime.evaluate", {"expression":
                "document.getElementById('chart').getBoundingClientRect().left"
                " + window.sarPage.chart.timeScale().width() - 20"}, session=session)["result"]["value"]
            for delta in (120, 120, -120):
                browser.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": right, "y": 400,
                                                          "deltaX": 0, "deltaY": delta}, session=session)
                browser.call("Runtime.evaluate", {"expression": FRAMES, "awaitPromise": True}, session=session)
                clear.append(json.loads(browser.call("Runtime.evaluate", {"expression": LATEST_AND_TAGS},
                                                     session=session)["result"]["value"]))
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
            with open(os.path.join(o.out, "page-wheel.png"), "wb") as f:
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
    if o.readout_last_row:
        with open(o.input, "rb") as f:
            names = f.readline().decode().strip().split(",")
            f.seek(max(0, os.path.getsize(o.input) - 4096))
            last = dict(zip(names, f.read().decode().strip().splitlines()[-1].split(",")))
        o.readout.append("O %s H %s L %s C %s" % (last["Open"], last["High"], last["Low"], last["Close"]))
    for text in o.readout:
        if text not in readout:
            sys.exit("the readout lacks '%s': %s" % (text, readout))
    if o.first_tick is not None and first_tick != o.first_tick:
        sys.exit("the time axis drew %r at the first bar, not %r" % (first_tick, o.first_tick))
    if console:
        sys.exit("the page wrote to the console:\n" + "\n".join(console))
    size = os.path.getsize(page)
    if o.max_bytes is not None and size > o.max_bytes:
        sys.exit("the page is %d bytes, more than %d" % (size, o.max_bytes))
    legend = seen["legend"].replace("\u00a0", " ")
    for text in o.legend:
        if text not in legend:
            sys.exit("the page's header lacks '%s': %s" % (text, legend))
    # It opens on the whole history, every point in view.
    if seen["from"] > 0 or seen["to"] < seen["points"] - 1:
        sys.exit("the page opens on points %.1f to %.1f of %d, not the whole history" %
                 (seen["from"], seen["to"], seen["points"]))
    # Nothing but the axis's own grey labels on the price axis; the tags
    # inside the pane, left of it.
    if seen["coloured"] > 0:
        sys.exit("%d coloured pixels on the price axis: a tag covers its labels" % seen["coloured"])
    if seen["tagRight"] is not None and seen["tagRight"] > seen["axisLeft"]:
        sys.exit("a tag reaches %.0f px, over the price axis from %.0f px" % (seen["tagRight"], seen["axisLeft"]))
    for text in o.tag:
        if text not in seen["tags"]:
            sys.exit("the pane lacks the tag '%s': %s" % (text, seen["tags"]))
    # The first time label whole: its ink starts right of the chart's edge.
    if seen["firstInk"] is not None and seen["firstInk"] < 2:
        sys.exit("the time axis's first label is cut at the left edge (ink at %.1f px)" % seen["firstInk"])
    for given in o.axis_label:
        value, text = given.split("=", 1)
        shown = browser_labels.get(value)
        if shown != text:
            sys.exit("the price axis labels %s as %r, not %r" % (value, shown, text))
    if o.hover_first is not None and o.hover_first not in hovered:
        sys.exit("the readout over the first point lacks '%s': %s" % (o.hover_first, hovered))
    if o.zoom_last is not None and zoomed != "dots":
        sys.exit("zoomed in on %d bars, the stops are drawn as %s, not dots" % (o.zoom_last, zoomed))
    # Zoomed at the right edge, the latest bar stays clear of the tags.
    for k, c in enumerate(clear if o.zoom_last is not None else []):
        if c["latest"] is not None and c["tags"] is not None and c["latest"] > c["tags"]:
            sys.exit("zoomed at the right edge (step %d), the tags from %.0f px cover the latest bar, to %.0f px" %
                     (k, c["tags"], c["latest"]))
    print("the page drew %s points of %d bytes in %.1f s; its price axis %d px wide; tags %s" %
          (state["bars"], size, drawn_in, seen["axisWidth"], seen["tags"]))


if __name__ == "__main__":
    main()
