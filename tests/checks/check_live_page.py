#!/usr/bin/env python3
"""The live page (--serve) through a real server and a real browser.

plugin-host runs in live mode on rows written to it through a pipe, serving
its page on a free port of 127.0.0.1. Headless Chromium opens the page
twice; each row fed must show as the last bar of both pages (its time,
prices and stop, the stop as the CSV output has it) within a second, a
revised bar as a new one. One page is zoomed in first and must keep its
zoom. Meanwhile a client is killed in the middle of its stream, and another
connects and never reads: a burst of rows must still all be computed while
that client stalls, the client is dropped and counted, and the pages go on.
At the end of the feed the pages are told, and plugin-host ends (exit 0)
saying what it served. The server answers nothing but the page and its
stream. A second run is stopped by SIGTERM, a third by SIGINT, each with a
stream open: the stream is told of the end, and the run exits 128 + the
signal. A fourth, fetched once and streamed once, counts one page and one
stream.

  check_live_page.py --plugin-host EXE --chromium EXE --generator EXE --out DIR
"""

import argparse
import base64
import calendar
import json
import os
import queue
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_html_page import Browser, WAIT_FOR_DRAWN  # noqa: E402

# The last bar as the page's series hold it: what the library draws.
LAST_BAR = """
(() => {
  const p = window.sarPage;
  if (!p) return null;
  const b = p.prices.data().at(-1), l = p.long.data().at(-1), s = p.short.data().at(-1);
  if (!b) return null;
  const stop = l && l.time === b.time && l.value !== undefined ? l.value
             : s && s.time === b.time && s.value !== undefined ? s.value : null;
  return JSON.stringify({t: b.time, o: b.open, h: b.high, l: b.low, c: b.close, stop,
                         spacing: p.chart.timeScale().options().barSpacing,
                         live: document.body.dataset.live ?? null});
})()
"""


def fail(message):
    sys.exit("FAIL: " + message)


class Run:
    """plugin-host --mode live - --serve ADDRESS, fed through a pipe."""

    def __init__(self, plugin_host, out, serve="0", extra=()):
        self.csv = os.path.join(out, "stops.csv")
        self.process = subprocess.Popen(
            [plugin_host, "--mode", "live", "-", "--serve", serve, "-o", self.csv] + list(extra),
            stdin=subprocess.PIPE, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        self.errors = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read_errors, daemon=True).start()

    def _read_errors(self):
        for line in self.process.stderr:
            text = line.decode("utf-8", "replace").rstrip("\n")
            self.stderr.append(text)
            self.errors.put(text)

    def url(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.errors.get(timeout=0.2)
            except queue.Empty:
                continue
            if "serving the live page at " in line:
                return line.split("serving the live page at ", 1)[1].strip()
        fail("plugin-host did not say where it serves: %s" % self.stderr)

    def send(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def lines(self):
        with open(self.csv, encoding="utf-8") as f:
            return f.read().splitlines()


def http(port, request):
    """The status line and body of one raw request to 127.0.0.1:PORT."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(request.encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode(), body


def stream_request(port, after=None):
    path = "/events" + ("?after=%d" % after if after is not None else "")
    return "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAccept: text/event-stream\r\n\r\n" % (path, port)


def bar_of(row, columns):
    """A CSV row's bar as the page holds it: Unix seconds and prices."""
    f = dict(zip(columns, row.split(",")))
    date = f["Date"]
    fmt = "%Y-%m-%d %H:%M" if " " in date else "%Y-%m-%d"
    t = calendar.timegm(time.strptime(date, fmt))
    return {"t": t, "o": float(f["Open"]), "h": float(f["High"]), "l": float(f["Low"]), "c": float(f["Close"])}


def open_page(browser, url):
    session = browser.new_page()
    browser.call("Page.navigate", {"url": url}, session=session)
    # Until the page's own script has run (the navigation may still be on
    # its way: an error, or the blank page's answer, means not yet).
    deadline = time.monotonic() + 60
    while True:
        result = browser.call("Runtime.evaluate", {"expression": "document.readyState === 'complete' && !!window.sarPage"},
                              session=session)
        if result.get("result", {}).get("value") is True:
            return session
        if time.monotonic() > deadline:
            fail("the page at %s did not load" % url)
        time.sleep(0.05)


def evaluate(browser, session, expression):
    result = browser.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True}, session=session)
    if "exceptionDetails" in result:
        fail("the page could not be read: %s" % result["exceptionDetails"])
    return result["result"].get("value")


def wait_for_bar(browser, sessions, run, row, columns, within):
    """Waits until the CSV's last line is `row`'s and every page's last bar
    is that row's, with the stop the CSV gives it; the time it took."""
    want = bar_of(row, columns)
    begin = time.monotonic()
    stop = "unknown"
    while True:
        lines = run.lines()
        if lines and lines[-1].startswith(row + ","):
            text = lines[-1].rsplit(",", 1)[1]
            stop = float(text) if text else None
            seen = [json.loads(evaluate(browser, s, LAST_BAR) or "null") for s in sessions]
            if all(v is not None and all(v[k] == want[k] for k in want) and v["stop"] == stop for v in seen):
                return time.monotonic() - begin
        else:
            seen = "the CSV's last line is %r" % (lines[-1] if lines else None)
        if time.monotonic() - begin > within:
            fail("after %.1f s the pages' last bars are %s, not %s with stop %r" % (within, seen, want, stop))
        time.sleep(0.02)


def stopped_by(plugin_host, out, signum, name):
    """A run with an open stream, stopped by a signal: the stream hears of
    the end, and the run exits 128 + the signal."""
    run = Run(plugin_host, out)
    url = run.url()
    port = int(url.rsplit(":", 1)[1].strip("/"))
    run.send("Date,Open,High,Low,Close\n2024-01-02,10,11,9,10.5\n2024-01-03,10.5,12,10,11.5\n")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(stream_request(port, 0).encode())
        got = b""
        while b"2024" not in got and b"1704240000" not in got:
            got += s.recv(65536)
        run.process.send_signal(signum)
        s.settimeout(10)
        while b"event: end" not in got:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    if b"event: end" not in got:
        fail("a stream open at %s was not told of the end" % name)
    try:
        code = run.process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        run.process.kill()
        fail("plugin-host did not end on %s" % name)
    if code != 128 + signum:
        fail("plugin-host ended on %s with status %d, not %d: %s" % (name, code, 128 + signum, run.stderr))
    print("%s: the stream was told of the end, exit %d" % (name, code))


def counted_once(plugin_host, out):
    """One page fetched and one stream opened: the note at the end counts
    them as one page and one stream, in the singular."""
    run = Run(plugin_host, out)
    url = run.url()
    port = int(url.rsplit(":", 1)[1].strip("/"))
    run.send("Date,Open,High,Low,Close\n2024-01-02,10,11,9,10.5\n")
    status, _ = http(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port)
    if " 200" not in status:
        fail("GET / answered %s" % status)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(stream_request(port, 0).encode())
        got = b""
        while b"1704153600" not in got and b"2024" not in got:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
        run.process.stdin.close()
        s.settimeout(10)
        while b"event: end" not in got:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    try:
        code = run.process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        run.process.kill()
        fail("plugin-host did not end with its feed")
    if code != 0:
        fail("plugin-host ended with status %d: %s" % (code, run.stderr))
    deadline = time.monotonic() + 10  # the last lines of standard error, still being read
    while not any("the live page:" in line for line in run.stderr) and time.monotonic() < deadline:
        time.sleep(0.05)
    figures = [line for line in run.stderr if "the live page:" in line]
    want = "the live page: 1 page served, 1 event stream, 0 dropped for falling behind"
    if not figures or want not in figures[-1]:
        fail("plugin-host did not count one page and one stream as %r: %s" % (want, run.stderr))
    print(figures[-1])


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--plugin-host", required=True)
    a.add_argument("--chromium", required=True)
    a.add_argument("--generator", required=True)
    a.add_argument("--out", required=True)
    o = a.parse_args()
    os.makedirs(o.out, exist_ok=True)

    rows = subprocess.run([o.generator, "3000"], capture_output=True, text=True, check=True).stdout.splitlines()
    header, rows = rows[0], rows[1:]
    columns = header.split(",")

    run = Run(o.plugin_host, o.out)
    url = run.url()
    if not url.startswith("http://127.0.0.1:"):
        fail("the page is served at %s, not on 127.0.0.1" % url)
    port = int(url.rsplit(":", 1)[1].strip("/"))
    run.send(header + "\n" + "\n".join(rows[:100]) + "\n")

    # Nothing but the page and its stream; no file, whatever the path.
    for path in ("/etc/passwd", "/../../etc/passwd", "/index.html", "/events/../stops.csv", "/stops.csv"):
        status, _ = http(port, "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % (path, port))
        if " 404 " not in status + " ":
            fail("GET %s answered %s, not 404" % (path, status))
    status, _ = http(port, "POST / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" % port)
    if not any(code in status for code in (" 400", " 404", " 405")):
        fail("POST / answered %s" % status)
    status, _ = http(port, "GET / HTTP/1.1\r\nHost: attacker.example:%d\r\nConnection: close\r\n\r\n" % port)
    if " 403" not in status:
        fail("a request for another host name answered %s, not 403" % status)

    profile = os.path.abspath(os.path.join(o.out, "profile"))
    os.makedirs(profile, exist_ok=True)
    browser = Browser(o.chromium, profile)
    killed = None
    stalled = None
    try:
        # Each drawn before the next opens: a page in the background draws
        # no frames (its series, and its stream, go on).
        pages = []
        for _ in range(2):
            pages.append(open_page(browser, url))
            evaluate(browser, pages[-1], WAIT_FOR_DRAWN)
        # The first 100 rows reach both pages (the page drawn at the first
        # bar, the rest from its stream).
        wait_for_bar(browser, pages, run, rows[99], columns, 10)
        # One page zoomed in on its last 30 bars.
        evaluate(browser, pages[0], "(() => { const n = window.sarPage.prices.data().length;"
                 " window.sarPage.chart.timeScale().setVisibleLogicalRange({from: n - 30, to: n + 2}); })()")
        time.sleep(0.3)
        zoom = json.loads(evaluate(browser, pages[0], LAST_BAR))["spacing"]

        # A client killed in the middle of its stream.
        killed = subprocess.Popen([sys.executable, "-c", (
            "import socket, sys\n"
            "s = socket.create_connection(('127.0.0.1', %d))\n"
            "s.sendall(%r)\n"
            "s.recv(1000)\n"
            "print('reading', flush=True)\n"
            "while s.recv(65536): pass\n") % (port, stream_request(port, 0).encode())],
            stdout=subprocess.PIPE)
        if killed.stdout.readline().strip() != b"reading":
            fail("the client to be killed did not start reading")

        # Rows one at a time, every third first sent forming (a narrower
        # range) and then revised to its final prices.
        slowest = 0.0
        for i in range(100, 160):
            if i == 130:
                killed.send_signal(signal.SIGKILL)
                killed.wait()
            f = rows[i].split(",")
            if i % 3 == 0:
                o_, h, l_, c = (float(x) for x in f[1:5])
                forming = [f[0], f[1], "%.2f" % max(o_, (h + o_) / 2), "%.2f" % min(o_, (l_ + o_) / 2), f[1]] + f[5:]
                run.send(",".join(forming) + "\n")
                slowest = max(slowest, wait_for_bar(browser, pages, run, ",".join(forming), columns, 1.0))
            run.send(rows[i] + "\n")
            slowest = max(slowest, wait_for_bar(browser, pages, run, rows[i], columns, 1.0))
        after = json.loads(evaluate(browser, pages[0], LAST_BAR))["spacing"]
        if abs(after - zoom) > 1e-9:
            fail("the zoomed page's bars went from %.3f to %.3f px apart" % (zoom, after))

        # A client that never reads: a small receive buffer, nothing taken.
        stalled = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(("127.0.0.1", port))
        stalled.sendall(stream_request(port, 0).encode())
        time.sleep(0.3)
        # A burst of rows: all computed (their lines written) well before
        # the stalled client's write could time out, so nothing waited
        # for it.
        begin = time.monotonic()
        run.send("\n".join(rows[160:]) + "\n")
        while len(run.lines()) < 1 + len(rows) + 20:  # the header, each row, the revisions
            if time.monotonic() - begin > 2.5:
                fail("the burst's lines took over 2.5 s: the feed waited for a client")
            time.sleep(0.01)
        burst = time.monotonic() - begin
        wait_for_bar(browser, pages, run, rows[-1], columns, 30)
        # Each in front, as a page in the background draws no frame to capture.
        for session, name in ((pages[0], "live-page-zoomed.png"), (pages[1], "live-page.png")):
            browser.call("Page.bringToFront", session=session)
            evaluate(browser, session, "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))")
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
            with open(os.path.join(o.out, name), "wb") as f:
                f.write(base64.b64decode(shot["data"]))

        # The end of the feed: the pages are told, the run ends.
        time.sleep(4)  # the stalled client's write times out meanwhile
        run.process.stdin.close()
        deadline = time.monotonic() + 15
        while any(json.loads(evaluate(browser, s, LAST_BAR))["live"] != "ended" for s in pages):
            if time.monotonic() > deadline:
                fail("the pages were not told the feed ended")
            time.sleep(0.1)
        try:
            code = run.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            run.process.kill()
            fail("plugin-host did not end with its feed")
    finally:
        browser.close()
        if killed and killed.poll() is None:
            killed.kill()
        if stalled:
            stalled.close()
    if code != 0:
        fail("plugin-host ended with status %d: %s" % (code, run.stderr))
    figures = [line for line in run.stderr if "the live page:" in line]
    if not figures or " 1 dropped" not in figures[-1]:
        fail("plugin-host did not count one stream dropped: %s" % run.stderr)
    print("every bar on both pages within %.2f s (at most); the burst of %d rows computed in %.2f s; %s" %
          (slowest, len(rows) - 160, burst, figures[-1]))

    stopped_by(o.plugin_host, o.out, signal.SIGTERM, "SIGTERM")
    stopped_by(o.plugin_host, o.out, signal.SIGINT, "SIGINT")
    counted_once(o.plugin_host, o.out)


if __name__ == "__main__":
    main()
