#!/usr/bin/env python3
"""The chart page at length, and the live page's server under load.

1. For each length: the page's size, and how long headless Chromium takes
   from navigating to the page's own signal that it has drawn (two frames
   after its data is in the chart), with the JavaScript heap it then uses.
2. The whole run at the longest length: CSV only, then -o --svg --html,
   then -o --html, each the best of --repeat runs, so the page's share
   shows.
3. Live: the longest feed through a pipe with --serve, alone, then with
   four clients reading the event stream and one that never reads; the
   time each run takes and what plugin-host says it served and dropped.

  bench_page.py --plugin-host EXE --generator EXE --chromium EXE --out DIR [--bars N ...]
"""

import argparse
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "checks"))
from check_html_page import Browser, WAIT_FOR_DRAWN  # noqa: E402


def draw_time(chromium, page, out):
    profile = os.path.join(out, "profile")
    os.makedirs(profile, exist_ok=True)
    browser = Browser(chromium, profile)
    try:
        session = browser.new_page()
        begin = time.monotonic()
        browser.call("Page.navigate", {"url": "file://" + os.path.abspath(page)}, session=session)
        browser.wait_for_event("Page.loadEventFired", 600)
        browser.call("Runtime.evaluate", {"expression": WAIT_FOR_DRAWN, "awaitPromise": True},
                     session=session, timeout=600)
        seconds = time.monotonic() - begin
        heap = browser.call("Runtime.evaluate", {"expression": "performance.memory.usedJSHeapSize"},
                            session=session)["result"]["value"]
        return seconds, heap
    finally:
        browser.close()


def best(command, repeat):
    times = []
    for _ in range(repeat):
        begin = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - begin)
    return min(times)


def live(plugin_host, csv, out, readers, stalled, size):
    """One live run of `csv` through a pipe with --serve: the time until
    the whole feed is taken in (the pipe holds 64 KiB, and the run reads at
    most a few blocks of rows ahead of its calls, so all but the last rows
    are computed by then), the time until 95% of the output is written
    (`size` bytes in all; the last lines go out as the run ends), the time
    until it has ended, and what it says it served."""
    output = os.path.join(out, "live.csv")
    if os.path.exists(output):
        os.remove(output)
    process = subprocess.Popen([plugin_host, "--mode", "live", "-", "--serve", "0", "-o", output],
                               stdin=subprocess.PIPE, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    line = process.stderr.readline().decode()
    port = int(line.rsplit(":", 1)[1].strip().strip("/"))
    request = ("GET /events?after=0 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port).encode()
    sockets = []

    def read(s):
        try:
            while s.recv(1 << 16):
                pass
        except OSError:
            pass

    for _ in range(readers):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request)
        threading.Thread(target=read, args=(s,), daemon=True).start()
        sockets.append(s)
    for _ in range(stalled):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", port))
        s.sendall(request)
        sockets.append(s)
    time.sleep(0.3)
    begin = time.monotonic()
    done = []

    def watch():
        while process.poll() is None:
            if os.path.exists(output) and os.path.getsize(output) >= 0.95 * size:
                break
            time.sleep(0.005)
        done.append(time.monotonic() - begin)

    watcher = threading.Thread(target=watch)
    watcher.start()
    with open(csv, "rb") as f:
        while True:
            chunk = f.read(1 << 16)
            if not chunk:
                break
            process.stdin.write(chunk)
    process.stdin.flush()
    taken = time.monotonic() - begin
    process.stdin.close()
    rest = process.stderr.read().decode()
    process.wait()
    ended = time.monotonic() - begin
    watcher.join()
    for s in sockets:
        s.close()
    figures = [l for l in rest.splitlines() if "the live page:" in l]
    return taken, done[0], ended, figures[-1].split("note: ", 1)[-1] if figures else rest


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--plugin-host", required=True)
    a.add_argument("--generator", required=True)
    a.add_argument("--chromium", required=True)
    a.add_argument("--out", required=True)
    a.add_argument("--bars", type=int, action="append")
    a.add_argument("--live-bars", type=int, default=200000)
    a.add_argument("--repeat", type=int, default=3)
    o = a.parse_args()
    os.makedirs(o.out, exist_ok=True)
    lengths = o.bars or [2519, 100000, 1000000, 5000000]

    print("%10s %12s %8s %10s" % ("bars", "page bytes", "draw s", "heap MB"))
    for n in lengths:
        csv = os.path.join(o.out, "prices-%d.csv" % n)
        if not os.path.exists(csv):
            with open(csv, "wb") as f:
                subprocess.run([o.generator, str(n)], stdout=f, check=True)
        page = os.path.join(o.out, "page-%d.html" % n)
        subprocess.run([o.plugin_host, csv, "-o", os.devnull, "--html", page], check=True, stderr=subprocess.DEVNULL)
        seconds, heap = draw_time(o.chromium, page, o.out)
        print("%10d %12d %8.2f %10.0f" % (n, os.path.getsize(page), seconds, heap / 1e6), flush=True)

    n = lengths[-1]
    csv = os.path.join(o.out, "prices-%d.csv" % n)
    base = [o.plugin_host, csv, "-o", os.path.join(o.out, "out.csv")]
    only = best(base, o.repeat)
    both = best(base + ["--svg", os.path.join(o.out, "out.svg"), "--html", os.path.join(o.out, "out.html")], o.repeat)
    html = best(base + ["--html", os.path.join(o.out, "out.html")], o.repeat)
    print("\n%d bars: -o %.2f s; -o --svg --html %.2f s (%.2fx); -o --html %.2f s (the page adds %.2f s)" %
          (n, only, both, both / only, html, html - only))

    csv = os.path.join(o.out, "prices-%d.csv" % o.live_bars)
    if not os.path.exists(csv):
        with open(csv, "wb") as f:
            subprocess.run([o.generator, str(o.live_bars)], stdout=f, check=True)
    print()
    plain = os.path.join(o.out, "plain.csv")
    begin = time.monotonic()
    with open(csv, "rb") as f:
        subprocess.run([o.plugin_host, "--mode", "live", "-", "-o", plain], stdin=f, check=True)
    print("live, %d bars through a pipe without --serve: %.2f s" % (o.live_bars, time.monotonic() - begin))
    for readers, stalled in ((0, 0), (1, 0), (4, 0), (0, 1), (4, 1)):
        taken, written, ended, figures = live(o.plugin_host, csv, o.out, readers, stalled, os.path.getsize(plain))
        print("live, %d bars with --serve, %d clients reading and %d that never reads: the feed taken in %.2f s,"
              " 95%% of the lines out at %.2f s, ended at %.2f s; %s" %
              (o.live_bars, readers, stalled, taken, written, ended, figures), flush=True)


if __name__ == "__main__":
    main()
