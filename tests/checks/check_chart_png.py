#!/usr/bin/env python3
"""The SVG chart as a person sees it, rendered by a real SVG renderer.

plugin-host draws the chart, rsvg-convert renders it to PNG, and the
pixels are read back (the PNG decoded here, with zlib alone):

  check_chart_png.py --plugin-host EXE --rsvg EXE --out DIR
                     (--input CSV | --minute-walk BARS | --generate EXE BARS)
                     [--arg=ARG ...] [--own-png] [--title-fits] [--stops-visible]
                     [--legs MIN] [--labels-inside] [--tags-clear]
                     [--bar-numbers]

--minute-walk: a seeded random walk of BARS one-minute bars, written to DIR.
--generate: the series examples/generate-prices (EXE) writes for BARS.
--own-png: the pixels checked are those of the PNG plugin-host draws itself
(--png), not rsvg-convert's rendering of its SVG.
--title-fits: the title's ink ends inside the chart, short of its right edge.
--stops-visible: in the plot (above the turn markers along its bottom) the
long stops' blue, the short stops' vermilion and the prices' dark grey
each cover a good share of the ink: no side hides the other or the prices.
--legs: every column of the plot between two turns (as the run's CSV tells
the sides: a stop at or below its bar's middle is long) holds its leg's
colour on its side of the price: blue at or below the price's lowest ink
while long, vermilion at or above its highest while short, and none of the
other colour; in every column, blue never above the price's highest ink and
vermilion never below its lowest. At least MIN columns lie between turns.
The plot's frame is found on the pixels (its grey edges), the columns
(of as many bars as the chart's note says) placed evenly across it;
--arg=--last --arg=N says the chart shows the last N.
--labels-inside: no time-axis label is cut at the chart's edges.
--tags-clear: the latest stop's and close's tags, right of the plot, cover
no price label, and no price label reaches into the plot or the tags.
--bar-numbers: a chart without times counts bars in whole numbers.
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


def blue(p):
    r, g, b = p
    return b > 110 and b - r > 50


def vermilion(p):
    r, g, b = p
    return r > 150 and g < 170 and b < 140 and r - b > 90


def price_ink(p):
    return max(p) < 140 and max(p) - min(p) < 25


def frame_of(rows, width, height):
    """(left, right, top, bottom) of the plot: its grey edges, the outermost
    lines that run (nearly) the chart's height and width."""
    def grey(p):
        return max(p) < 216 and max(p) - min(p) < 12
    tall = [x for x in range(width)
            if sum(1 for y in range(height // 4, 3 * height // 4) if grey(rows[y][x])) > 0.95 * (height // 2)]
    if not tall:
        sys.exit("no plot frame found in the picture")
    left, right = min(tall), max(tall)
    wide = [y for y in range(height)
            if sum(1 for x in range(left + 2, right - 1) if grey(rows[y][x])) > 0.95 * (right - left - 3)]
    if not wide:
        sys.exit("no plot frame found in the picture")
    return left, right, min(wide), max(wide)


def edge(rows, x0, y):
    """Where the frame's vertical line near x0 lies, to a tenth of a pixel,
    on row y (inside the plot's blank top): the middle of its grey, each
    pixel weighed by how grey it is."""
    weight = total = 0.0
    for x in range(x0 - 2, x0 + 3):
        p = rows[y][x]
        if max(p) - min(p) < 12 and max(p) < 250:
            w = 255 - sum(p) / 3
            weight += w
            total += w * (x + 0.5)
    return total / weight if weight else x0 + 0.5


def sides_of(csv_path):
    """Each bar's side (1 long, -1 short, 0 nothing plotted), from the CSV
    the run wrote: its High, Low and last (plotted) column."""
    import csv
    with open(csv_path, newline="", encoding="utf-8-sig") as f:
        reader = csv.reader(f)
        header = [h.strip().lower() for h in next(reader)]
        high, low = header.index("high"), header.index("low")
        sides = []
        for row in reader:
            if not row[-1].strip():
                sides.append(0)
                continue
            h, lo, stop = float(row[high]), float(row[low]), float(row[-1])
            sides.append(1 if stop <= (h + lo) / 2 else -1)
    return sides


def check_legs(rows, width, height, sides, per_column, least, failures):
    left, right, top, bottom = frame_of(rows, width, height)
    # The frame's edges, on a row of the plot's blank top; columns of
    # `per_column` bars (as the chart's note says) spread evenly between.
    x_left = edge(rows, left, top + 3)
    x_right = edge(rows, right, top + 3)
    n = len(sides)
    columns = -(-n // per_column)
    slot = (x_right - x_left) / columns
    # Where each bar has room (a dot a bar), each bar's middle; else each
    # column's middle, the pixel its trail runs through.
    dots = per_column == 1 and slot >= 2.9
    positions = [(int(x_left + (c + 0.5) * slot), c * per_column, min(n, (c + 1) * per_column) - 1)
                 for c in range(columns)]
    # The bars of the columns whose middles lie within 2.25 pixels of the
    # position (dots: the bars beside it) all of one leg, for it to lie
    # between two turns: another leg's trail, 1.8 px wide with round ends,
    # or its dots, stay clear of it.
    def leg_bars(x, first, last):
        if dots:
            return sides[max(0, first - 1):min(n, last + 2)]
        lo = max(0, int((x + 0.5 - 2.25 - x_left) / slot - 0.5 + 1))
        hi = min(columns - 1, int((x + 0.5 + 2.25 - x_left) / slot - 0.5))
        return sides[min(lo * per_column, first):min(n, max((hi + 1) * per_column, last + 1))]
    rows_in = range(top + 2, bottom - 12)  # above the turn markers
    def price_extent(xs):
        ys = [k for xx in xs for k, y in enumerate(rows_in) if price_ink(rows[y][xx])]
        return (min(ys), max(ys)) if ys else None
    def colours(x):
        column = [rows[y][x] for y in rows_in]
        return [k for k, p in enumerate(column) if blue(p)], [k for k, p in enumerate(column) if vermilion(p)]
    wrong = []
    # Each side on its side of the price, in every pixel column (the price
    # there and beside it: a column's edge shares its pixels with the next).
    checked = 0
    for x in range(left + 2, right - 3):
        around = price_extent([x - 1, x, x + 1])
        if around is None:
            continue
        checked += 1
        high, low = around
        blues, vermilions = colours(x)
        if blues and blues[0] < high - 1:
            wrong.append("x=%d: blue above the price (y %d, price from %d)" % (x, blues[0] + top + 2, high + top + 2))
        if vermilions and vermilions[-1] > low + 1:
            wrong.append("x=%d: vermilion below the price (y %d, price to %d)"
                         % (x, vermilions[-1] + top + 2, low + top + 2))
    # Each column between two turns: its leg's colour on its side of the
    # price in the column, none of the other's.
    inside = 0
    for x, first, last in positions:
        if x >= right - 3 or x <= left + 1:
            continue
        own = price_extent([x])
        near = leg_bars(x, first, last)
        if own is None or 0 in near or len(set(near)) != 1:
            continue
        inside += 1
        high, low = own
        blues, vermilions = colours(x)
        if near[0] > 0:
            if not blues or blues[-1] < low - 2:
                wrong.append("x=%d, a long leg: no blue at or below the price (lowest price ink at y %d)"
                             % (x, low + top + 2))
            if vermilions:
                wrong.append("x=%d, a long leg: vermilion in it" % x)
        else:
            if not vermilions or vermilions[0] > high + 2:
                wrong.append("x=%d, a short leg: no vermilion at or above the price (highest price ink at y %d)"
                             % (x, high + top + 2))
            if blues:
                wrong.append("x=%d, a short leg: blue in it" % x)
    turns = sum(1 for i in range(1, n) if sides[i] and sides[i - 1] and sides[i] != sides[i - 1])
    print("%d bars, %d turns, plot x %.1f..%.1f (%d a column, %.3f px a column, %s): %d pixel columns checked, "
          "%d of its %d columns between two turns, %d wrong"
          % (n, turns, x_left, x_right, per_column, slot, "dots" if dots else "trails", checked, inside, columns,
             len(wrong)))
    for w in wrong[:10]:
        print("  " + w)
    if wrong:
        failures.append("%d columns show a stop on the wrong side or miss their leg's colour (first: %s)"
                        % (len(wrong), wrong[0]))
    if inside < least:
        failures.append("only %d columns lie between two turns, under %d" % (inside, least))


def check_labels_inside(rows, width, height, failures):
    left, right, top, bottom = frame_of(rows, width, height)
    band = range(bottom + 7, min(height, bottom + 25))
    xs = [x for y in band for x in range(width) if ink(rows[y][x])]
    if not xs:
        failures.append("no time-axis labels drawn")
        return
    first, last = min(xs), max(xs)
    print("time-axis label ink from x=%d to x=%d (plot %d..%d, chart 0..%d)" % (first, last, left, right, width - 1))
    if first <= 1 or last >= width - 2:
        failures.append("a time-axis label is cut at the chart's edge (ink from x=%d to %d)" % (first, last))


def check_tags_clear(svg, rows, width, height, failures):
    import xml.etree.ElementTree as ET
    left, right, top, bottom = frame_of(rows, width, height)
    # Price labels: ink left of the plot, inside its height; none of it
    # coloured as a tag is, none of it right of the frame.
    label_ink = [(x, y) for y in range(top, bottom) for x in range(0, left - 1) if ink(rows[y][x])]
    if not label_ink:
        failures.append("no price labels drawn")
    if any(blue(rows[y][x]) or vermilion(rows[y][x]) for x, y in label_ink):
        failures.append("a tag's colour among the price labels")
    tag_ink = [(x, y) for y in range(top, bottom) for x in range(right + 2, width) if blue(rows[y][x]) or vermilion(rows[y][x])]
    if not tag_ink:
        failures.append("no stop tag right of the plot")
    # In the document: each price label's box apart from each tag's.
    root = ET.parse(svg).getroot()
    ns = "{http://www.w3.org/2000/svg}"
    boxes = []
    for g in root.iter(ns + "g"):
        if g.get("class") == "price-axis":
            for t in g.iter(ns + "text"):
                x, y, w = float(t.get("x")), float(t.get("y")), 7.5 * len(t.text)
                boxes.append(("label " + t.text, x - w, y - 12, x, y + 3))
    tags = []
    for g in root.iter(ns + "g"):
        if g.get("class") == "edge-tags":
            for e in g:
                if e.tag == ns + "rect":
                    x, y = float(e.get("x")), float(e.get("y"))
                    tags.append(("stop tag", x, y, x + float(e.get("width")), y + float(e.get("height"))))
                elif e.tag == ns + "text":
                    x, y = float(e.get("x")), float(e.get("y"))
                    tags.append(("tag " + e.text, x, y - 12, x + 7.5 * len(e.text), y + 3))
    for a in boxes:
        for b in tags:
            if a[1] < b[3] and b[1] < a[3] and a[2] < b[4] and b[2] < a[4]:
                failures.append("%s covers %s" % (b[0], a[0]))
    print("%d price labels, %d tags, price-label ink %d px, tag colour right of the plot %d px"
          % (len(boxes), len(tags), len(label_ink), len(tag_ink)))


def check_bar_numbers(svg, failures):
    import xml.etree.ElementTree as ET
    root = ET.parse(svg).getroot()
    ns = "{http://www.w3.org/2000/svg}"
    labels = [t.text for g in root.iter(ns + "g") if g.get("class") == "time-axis" for t in g.iter(ns + "text")]
    print("time-axis labels: %s" % ", ".join(labels))
    if len(labels) < 3:
        failures.append("fewer than three bar numbers on the axis")
    for t in labels:
        if not t.isdigit():
            failures.append("the axis label %r is no whole bar number" % t)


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
    a.add_argument("--generate", nargs=2, metavar=("EXE", "BARS"))
    a.add_argument("--legs", type=int)
    a.add_argument("--own-png", action="store_true")
    a.add_argument("--labels-inside", action="store_true")
    a.add_argument("--tags-clear", action="store_true")
    a.add_argument("--bar-numbers", action="store_true")
    a.add_argument("--arg", action="append", default=[])
    a.add_argument("--title-fits", action="store_true")
    a.add_argument("--stops-visible", action="store_true")
    o = a.parse_args()

    os.makedirs(o.out, exist_ok=True)
    source = o.input
    if o.minute_walk:
        source = os.path.join(o.out, "minute-walk.csv")
        minute_walk(source, o.minute_walk)
    if o.generate:
        source = os.path.join(o.out, "generated-%s.csv" % o.generate[1])
        with open(source, "wb") as f:
            subprocess.run([o.generate[0], o.generate[1]], stdout=f, check=True)
    svg = os.path.join(o.out, "chart.svg")
    png = os.path.join(o.out, "chart.png")
    if os.path.exists(png):
        os.remove(png)
    run = subprocess.run([o.plugin_host] + o.arg + [source, "-o", os.path.join(o.out, "chart.csv"), "--svg", svg] +
                         (["--png", png] if o.own_png else []),
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("plugin-host failed (%d): %s" % (run.returncode, run.stderr))
    if not o.own_png:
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
        for k, least in (("blue", 0.02), ("vermilion", 0.02), ("dark", 0.10)):
            if share[k] < least:
                failures.append("%s covers %.1f%% of the plot's ink, under %.0f%%" % (k, 100 * share[k], 100 * least))

    if o.legs is not None:
        sides = sides_of(os.path.join(o.out, "chart.csv"))
        if "--last" in o.arg:
            sides = sides[-int(o.arg[o.arg.index("--last") + 1]):]
        # How many bars a column holds, as the chart's note says.
        with open(svg, encoding="utf-8") as f:
            note = re.search(r">(\d+) bars a column<", f.read())
        check_legs(rows, width, height, sides, int(note.group(1)) if note else 1, o.legs, failures)
    if o.labels_inside:
        check_labels_inside(rows, width, height, failures)
    if o.tags_clear:
        check_tags_clear(svg, rows, width, height, failures)
    if o.bar_numbers:
        check_bar_numbers(svg, failures)

    if failures:
        sys.exit("; ".join(failures))


if __name__ == "__main__":
    main()
