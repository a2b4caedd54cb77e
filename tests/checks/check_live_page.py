#!/usr/bin/env python3
"""The live page (--serve) through a real server and a real browser.

plugin-host runs in live mode on rows written to it through a pipe, serving
its page on a free port of 127.0.0.1. Headless Chromium opens the page
twice; each row fed must show as the last bar of both pages (its time,
prices and stop, the stop as the CSV output has it) before the next is
sent, a revised bar as a new one. One page is zoomed in first and must keep
its zoom. Meanwhile a client is killed in the middle of its stream, and
another connects and never reads: a burst of rows must still all be
computed while that client stalls, the client is dropped and counted, and
the pages go on (that the feed never waits for a client is the page
server's own test's). Every wait is for an event (a line in the CSV, a bar
on a page, a frame drawn, the end of a stream); its bound is for a run gone
wrong only, and says what it waited for.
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
from check_html_page import Browser, FRAMES, WAIT_FOR_DRAWN  # noqa: E402

# The longest wait for any one event: a bound for a run gone wrong, far
# above what a loaded machine takes.
PATIENCE = Browser.PATIENCE

# The last bar as the page's series hold it: what the library draws.
LAST_BAR_OF = """() => {
  const p = window.sarPage;
  if (!p) return null;
  const b = p.prices.data().at(-1), l = p.long.data().at(-1), s = p.short.data().at(-1);
  if (!b) return null;
  const stop = l && l.time === b.time && l.value !== undefined ? l.value
             : s && s.time === b.time && s.value !== undefined ? s.value : null;
  return {t: b.time, o: b.open, h: b.high, l: b.low, c: b.close, stop,
          spacing: p.chart.timeScale().options().barSpacing,
          live: document.body.dataset.live ?? null};
}"""
LAST_BAR = "JSON.stringify((%s)())" % LAST_BAR_OF

# Resolves once the page's last bar has every value WANT gives (a bar
# applied marks the body, as does the end of the feed), or after WITHIN
# seconds with what it has: {ok, last}.
UNTIL_LAST_BAR = """
new Promise((resolve) => {
  const want = %s, last = %s;
  const matches = () => {
    const v = last();
    return v !== null && Object.keys(want).every((k) => v[k] === want[k]);
  };
  let timer;
  const observer = new MutationObserver(() => {
    if (!matches()) return;
    observer.disconnect(); clearTimeout(timer); resolve(JSON.stringify({ok: true, last: last()}));
  });
  if (matches()) { resolve(JSON.stringify({ok: true, last: last()})); return; }
  observer.observe(document.body, {attributes: true});
  timer = setTimeout(() => { observer.disconnect(); resolve(JSON.stringify({ok: false, last: last()})); }, %d);
})
"""


def fail(message):
    sys.exit("FAIL: " + message)


def fresh_signals():
    """In the child: every signal as a fresh process has it, whatever this
    test's runner set (a suite started in the background by a shell without
    job control ignores SIGINT, which plugin-host, as a program should,
    would then keep ignoring)."""
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    for s in signal.valid_signals():
        if s not in (signal.SIGKILL, signal.SIGSTOP):
            try:
                signal.signal(s, signal.SIG_DFL)
            except (OSError, ValueError):
                pass


class Run:
    """plugin-host --mode live - --serve ADDRESS, fed through a pipe."""

    def __init__(self, plugin_host, out, serve="0", extra=()):
        self.csv = os.path.join(out, "stops.csv")
        self.process = subprocess.Popen(
            [plugin_host, "--mode", "live", "-", "--serve", serve, "-o", self.csv] + list(extra),
            stdin=subprocess.PIPE, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, preexec_fn=fresh_signals)
        self.errors = queue.Queue()
        self.stderr = []
        self._reader = threading.Thread(target=self._read_errors, daemon=True)
        self._reader.start()

    def _read_errors(self):
        for line in self.process.stderr:
            text = line.decode("utf-8", "replace").rstrip("\n")
            self.stderr.append(text)
            self.errors.put(text)

    def url(self, timeout=PATIENCE):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.errors.get(timeout=0.2)
            except queue.Empty:
                continue
            if "serving the live page at " in line:
                return line.split("serving the live page at ", 1)[1].strip()
        fail("plugin-host did not say where it serves in %.0f s: %s" % (timeout, self.stderr))

    def send(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def lines(self):
        try:
            with open(self.csv, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:  # not yet: the file appears with the first line
            return []

    def wait_for_lines(self, n, what):
        """Until the CSV holds `n` lines; the time it took."""
        begin = time.monotonic()
        while len(self.lines()) < n:
            if time.monotonic() - begin > PATIENCE:
                fail("after %.0f s the CSV holds %d lines, not the %d of %s" % (PATIENCE, len(self.lines()), n, what))
            time.sleep(0.01)
        return time.monotonic() - begin

    def end(self, what):
        """Waits for the run to end (it was told to), and for the last of its
        standard error: its status."""
        try:
            code = self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("plugin-host did not end %s in %.0f s" % (what, PATIENCE))
        self._reader.join(PATIENCE)  # its standard error read to the end
        return code


def http(port, request):
    """The status line and body of one raw request to 127.0.0.1:PORT."""
    with socket.create_connection(("127.0.0.1", port), timeout=PATIENCE) as s:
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
    deadline = time.monotonic() + PATIENCE
    while True:
        result = browser.call("Runtime.evaluate", {"expression": "document.readyState === 'complete' && !!window.sarPage"},
                              session=session)
        if result.get("result", {}).get("value") is True:
            return session
        if time.monotonic() > deadline:
            fail("the page at %s did not load in %.0f s" % (url, PATIENCE))
        time.sleep(0.05)


def evaluate(browser, session, expression):
    result = browser.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True}, session=session)
    if "exceptionDetails" in result:
        fail("the page could not be read: %s" % result["exceptionDetails"])
    return result["result"].get("value")


def wait_for_bar(browser, sessions, run, row, columns):
    """Waits until the CSV's last line is `row`'s and every page's last bar
    is that row's, with the stop the CSV gives it; the time it took."""
    want = bar_of(row, columns)
    begin = time.monotonic()
    while True:
        lines = run.lines()
        if lines and lines[-1].startswith(row + ","):
            break
        if time.monotonic() - begin > PATIENCE:
            fail("after %.0f s the CSV's last line is %r, not row %r's" % (PATIENCE, lines[-1] if lines else None, row))
        time.sleep(0.01)
    text = lines[-1].rsplit(",", 1)[1]
    want["stop"] = float(text) if text else None
    for s in sessions:
        left = max(1.0, PATIENCE - (time.monotonic() - begin))
        seen = json.loads(browser.call("Runtime.evaluate", {
            "expression": UNTIL_LAST_BAR % (json.dumps(want), LAST_BAR_OF, int(left * 1000)), "awaitPromise": True},
            session=s, timeout=left + 60)["result"]["value"])
        if not seen["ok"]:
            fail("after %.0f s a page's last bar is %s, not %s" % (PATIENCE, seen["last"], want))
    return time.monotonic() - begin


def wait_for_end(browser, sessions):
    """Until every page says the feed has ended."""
    for s in sessions:
        seen = json.loads(browser.call("Runtime.evaluate", {
            "expression": UNTIL_LAST_BAR % ('{"live": "ended"}', LAST_BAR_OF, int(PATIENCE * 1000)),
            "awaitPromise": True}, session=s, timeout=PATIENCE + 60)["result"]["value"])
        if not seen["ok"]:
            fail("after %.0f s a page was still not told the feed ended: %s" % (PATIENCE, seen["last"]))


def read_until(s, wanted, what):
    """What a stream socket sends until it has sent one of `wanted`."""
    got = b""
    while not any(w in got for w in wanted):
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            fail("no %s on the stream in %.0f s: %r" % (what, PATIENCE, got[-300:]))
        if not chunk:
            break
        got += chunk
    return got


def stopped_by(plugin_host, out, signum, name):
    """A run with an open stream, stopped by a signal: the stream hears of
    the end, and the run exits 128 + the signal."""
    run = Run(plugin_host, out)
    url = run.url()
    port = int(url.rsplit(":", 1)[1].strip("/"))
    run.send("Date,Open,High,Low,Close\n2024-01-02,10,11,9,10.5\n2024-01-03,10.5,12,10,11.5\n")
    with socket.create_connection(("127.0.0.1", port), timeout=PATIENCE) as s:
        s.sendall(stream_request(port, 0).encode())
        got = read_until(s, (b"2024", b"1704240000"), "bar of the second row")
        run.process.send_signal(signum)
        got += read_until(s, (b"event: end",), "end event after %s" % name)
    if b"event: end" not in got:
        fail("a stream open at %s was not told of the end" % name)
    code = run.end("on %s" % name)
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
    with socket.create_connection(("127.0.0.1", port), timeout=PATIENCE) as s:
        s.sendall(stream_request(port, 0).encode())
        read_until(s, (b"1704153600", b"2024"), "bar of the first row")
        run.process.stdin.close()
        read_until(s, (b"event: end",), "end event at the feed's end")
    code = run.end("with its feed")
    if code != 0:
        fail("plugin-host ended with status %d: %s" % (code, run.stderr))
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
        wait_for_bar(browser, pages, run, rows[99], columns)
        # One page zoomed in on its last 30 bars, in front (a page in the
        # background draws no frame, and the zoom is applied in one).
        browser.call("Page.bringToFront", session=pages[0])
        evaluate(browser, pages[0], "(() => { const n = window.sarPage.prices.data().length;"
                 " window.sarPage.chart.timeScale().setVisibleLogicalRange({from: n - 30, to: n + 2}); })()")
        evaluate(browser, pages[0], FRAMES)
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
                slowest = max(slowest, wait_for_bar(browser, pages, run, ",".join(forming), columns))
            run.send(rows[i] + "\n")
            slowest = max(slowest, wait_for_bar(browser, pages, run, rows[i], columns))
        evaluate(browser, pages[0], FRAMES)
        after = json.loads(evaluate(browser, pages[0], LAST_BAR))["spacing"]
        if abs(after - zoom) > 1e-9:
            fail("the zoomed page's bars went from %.3f to %.3f px apart" % (zoom, after))

        # A client that never reads: a small receive buffer, nothing taken.
        stalled = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(("127.0.0.1", port))
        stalled.sendall(stream_request(port, 0).encode())
        # A burst of rows, far more than the stalled client's socket holds:
        # all computed (their lines written), and on both pages.
        begin = time.monotonic()
        run.send("\n".join(rows[160:]) + "\n")
        run.wait_for_lines(1 + len(rows) + 20, "the burst")
        burst = time.monotonic() - begin
        wait_for_bar(browser, pages, run, rows[-1], columns)
        # Each in front, as a page in the background draws no frame to capture.
        for session, name in ((pages[0], "live-page-zoomed.png"), (pages[1], "live-page.png")):
            browser.call("Page.bringToFront", session=session)
            evaluate(browser, session, "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))")
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
            with open(os.path.join(o.out, name), "wb") as f:
                f.write(base64.b64decode(shot["data"]))

        # The end of the feed: the pages are told, the run ends. The stalled
        # client's write times out by then, or the server's end waits for it
        # to, and it is counted.
        run.process.stdin.close()
        wait_for_end(browser, pages)
        code = run.end("with its feed")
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
