#!/usr/bin/env python3
"""The SVG chart as a person sees it, rendered by a real SVG renderer.

plugin-host draws the chart, rsvg-convert renders it to PNG, and the
pixels are read back (the PNG decoded here, with zlib alone):

  check_chart_png.py --plugin-host EXE --rsvg EXE --out DIR
                     (--input CSV | --minute-walk BARS) [--arg=ARG ...]
                     [--title-fits] [--stops-visible]

--minute-walk: a seeded random walk of BARS one-minute bars, written to DIR.
--title-fits: the title's ink ends inside the chart, short of its right edge.
--stops-visible: in the plot (above the turn markers along its bottom) the
long stops' blue, the short stops' vermilion and the prices' dark grey
each cover a good share of the ink: no side hides the other or the prices.
"""

import argparse
import os
import random
import re
import struct
import subprocess
import sys
import zlib


def read_png(path):
    """(width, height, rows of (r, g, b, a) tuples) of an 8-bit RGB(A) PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s is not a PNG" % path)
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit("unexpected PNG form: depth %d, colour %d, interlace %d" % (depth, colour, interlace))
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def ink(p):
    return min(p) < 235


def minute_walk(path, bars):
    rng = random.Random(11)
    price = 100.0
    with open(path, "w") as f:
        f.write("time,Open,High,Low,Close\n")
        for i in range(bars):
            o = price
            c = o * (1 + rng.gauss(0, 0.0008))
            h = max(o, c) * (1 + abs(rng.gauss(0, 0.0003)))
            lo = min(o, c) * (1 - abs(rng.gauss(0, 0.0003)))
            f.write("%d,%.2f,%.2f,%.2f,%.2f\n" % (1672531200 + 60 * i, o, h, lo, c))
            price = c


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--plugin-host", required=True)
    a.add_argument("--rsvg", required=True)
    a.add_argument("--out", required=True)
    a.add_argument("--input")
    a.add_argument("--minute-walk", type=int)
    a.add_argument("--arg", action="append", default=[])
    a.add_argument("--title-fits", action="store_true")
    a.add_argument("--stops-visible", action="store_true")
    o = a.parse_args()

    os.makedirs(o.out, exist_ok=True)
    source = o.input
    if o.minute_walk:
        source = os.path.join(o.out, "minute-walk.csv")
        minute_walk(source, o.minute_walk)
    svg = os.path.join(o.out, "chart.svg")
    png = os.path.join(o.out, "chart.png")
    run = subprocess.run([o.plugin_host] + o.arg + [source, "-o", os.path.join(o.out, "chart.csv"), "--svg", svg],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("plugin-host failed (%d): %s" % (run.returncode, run.stderr))
    if os.path.exists(png):
        os.remove(png)
    render = subprocess.run([o.rsvg, "--format", "png", "-o", png, svg], capture_output=True, text=True)
    if render.returncode != 0 or render.stderr:
        sys.exit("rsvg-convert could not render the chart (%d): %s" % (render.returncode, render.stderr))
    width, height, rows = read_png(png)
    failures = []

    if o.title_fits:
        # The title's baseline is at 26 px: its ink lies between 8 and 32.
        right = max((x for y in range(8, 32) for x in range(width) if ink(rows[y][x])), default=-1)
        if right < 0:
            failures.append("no title drawn")
        elif right >= width - 6:
            failures.append("the title runs to the chart's right edge (ink at x=%d of %d)" % (right, width))
        else:
            print("the title ends at x=%d of %d" % (right, width))

    if o.stops_visible:
        with open(svg, encoding="utf-8") as f:
            text = f.read()
        frame = re.search(r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" fill="none"', text)
        left, top, plot_width, plot_height = (float(v) for v in frame.groups())
        counts = {"blue": 0, "vermilion": 0, "dark": 0, "ink": 0}
        # Above the turn markers (the bottom 12 px), inside the frame.
        for y in range(int(top) + 2, int(top + plot_height) - 12):
            for x in range(int(left) + 2, int(left + plot_width) - 1):
                r, g, b = rows[y][x]
                if not ink((r, g, b)):
                    continue
                counts["ink"] += 1
                if b > r + 60 and b > 110:
                    counts["blue"] += 1
                elif r > 150 and 50 < g < 140 and b < 90:
                    counts["vermilion"] += 1
                elif max(r, g, b) < 120 and max(r, g, b) - min(r, g, b) < 25:
                    counts["dark"] += 1
        share = {k: counts[k] / max(1, counts["ink"]) for k in ("blue", "vermilion", "dark")}
        print("ink in the plot: %d pixels; blue %.1f%%, vermilion %.1f%%, dark %.1f%%"
              % (counts["ink"], 100 * share["blue"], 100 * share["vermilion"], 100 * share["dark"]))
        for k, least in (("blue", 0.03), ("vermilion", 0.03), ("dark", 0.10)):
            if share[k] < least:
                failures.append("%s covers %.1f%% of the plot's ink, under %.0f%%" % (k, 100 * share[k], 100 * least))

    if failures:
        sys.exit("; ".join(failures))


if __name__ == "__main__":
    main()
