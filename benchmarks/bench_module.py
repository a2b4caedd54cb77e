#!/usr/bin/env python3
"""What the Python module costs beside Execute alone, and beside a Python
loop of the same rules over NumPy's prices.

    bench_module.py BENCH_EXECUTE [--bars N] [--runs K]

The bars are bench_execute's (the seeded walk of examples/PriceWalk.h, seed
42), so that each figure is of the same bars. Each run times, in turn:
bench_execute's FullHistory (Execute over the bars on a fresh record), one
parabolic_sar.sar() call, a Stream fed every bar, and (in the first run
only: it takes seconds) the Python loop, whose stops are checked against
the module's to the bit. Prints a Markdown table: the lowest to the highest
of the runs, and the ratio to Execute within each run.
"""

import argparse
import json
import statistics
import subprocess
import sys
import time

import numpy as np

import parabolic_sar


def price_walk(count, seed):
    """examples/PriceWalk.h's walk, the same doubles."""
    state = seed
    mask = (1 << 64) - 1

    def following():
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & mask
        return (state >> 11) / 9007199254740992.0

    high = np.empty(count)
    low = np.empty(count)
    mid, drift = 100.0, 0.0
    for i in range(count):
        if following() < 0.05:
            drift = (following() - 0.5) * 0.8
        mid += drift + (following() - 0.5) * 2.0
        if mid < 5.0:
            mid = 5.0 + following()
        span = 0.2 + following() * 2.0
        low[i] = mid - span * following()
        high[i] = low[i] + span
    return high, low


def python_loop(high, low, step, limit):
    """The study's rules written out in Python: the tolerant comparisons
    (differences within 1e-7 are equal), the first bar long, a reversal when
    the stop is touched, the factor grown on each new extreme up to the
    limit, the next stop kept beyond the last two bars' prices."""
    eps = 1e-7
    high, low = high.tolist(), low.tolist()
    out = [0.0] * len(high)
    hi, lo = high[0], low[0]
    pos, af, stop = 1.0, step, lo
    nxt = af * (hi - stop) + stop
    if nxt - lo >= eps:
        nxt = lo
    out[0] = stop
    for i in range(1, len(high)):
        h, l, ph, pl = high[i], low[i], high[i - 1], low[i - 1]
        phi, plo, paf, pnxt = hi, lo, af, nxt
        hi = h if h - phi >= eps else phi
        lo = l if l - plo < -eps else plo
        if -eps < pos - 1.0 < eps:
            if l - pnxt < eps:
                pos, stop, hi, lo, af = -1.0, hi, h, l, step
            else:
                stop = pnxt
                if hi - phi >= eps and paf - limit < -eps:
                    grown = paf + step
                    af = limit if grown - limit >= eps else grown
        else:
            if not h - pnxt < -eps:
                pos, stop, hi, lo, af = 1.0, lo, h, l, step
            else:
                stop = pnxt
                if lo - plo < -eps and paf - limit < -eps:
                    grown = paf + step
                    af = limit if grown - limit >= eps else grown
        if pos > 0:
            nxt = af * (hi - stop) + stop
            if nxt - l >= eps:
                nxt = l
            if nxt - pl >= eps:
                nxt = pl
        else:
            nxt = af * (lo - stop) + stop
            if nxt - h < -eps:
                nxt = h
            if nxt - ph < -eps:
                nxt = ph
        out[i] = stop
    return np.array(out)


def execute_alone(bench_execute, bars):
    done = subprocess.run(
        [bench_execute, f"--benchmark_filter=^FullHistory/{bars}$", "--benchmark_format=json"],
        capture_output=True, text=True, check=True)
    run = json.loads(done.stdout)["benchmarks"][0]
    return run["real_time"] / 1e3 / bars if run["time_unit"] == "ms" else run["real_time"] / 1e9 / bars


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def feed(high, low):
    stream = parabolic_sar.Stream()
    append = stream.append
    return [append(h, l) for h, l in zip(high.tolist(), low.tolist())]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_execute")
    parser.add_argument("--bars", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    n = args.bars
    high, low = price_walk(n, 42)
    expected = parabolic_sar.sar(high, low)

    rows = {"execute": [], "sar": [], "stream": [], "loop": []}
    ratios = {"sar": [], "stream": []}
    for run in range(args.runs):
        ex = execute_alone(args.bench_execute, n)
        t, stops = timed(lambda: parabolic_sar.sar(high, low))
        assert stops.view(np.uint64).tolist() == expected.view(np.uint64).tolist()
        ts, streamed = timed(lambda: feed(high, low))
        assert np.array_equal(np.array(streamed), expected)
        rows["execute"].append(ex)
        rows["sar"].append(t / n)
        rows["stream"].append(ts / n)
        ratios["sar"].append(t / n / ex)
        ratios["stream"].append(ts / n / ex)
        if run == 0:
            tl, looped = timed(lambda: python_loop(high, low, 0.02, 0.2))
            same = np.array_equal(looped.view(np.uint64), expected.view(np.uint64))
            rows["loop"].append(tl / n)
        print(f"run {run + 1}: Execute {ex * 1e9:.0f} ns/bar, sar() {t / n * 1e9:.0f} ns/bar, "
              f"Stream {ts / n * 1e9:.0f} ns/bar", file=sys.stderr)

    def span(values, scale=1e9, unit=" ns"):
        return f"{min(values) * scale:.0f}–{max(values) * scale:.0f}{unit}" if len(values) > 1 else \
            f"{values[0] * scale:.0f}{unit}"

    def ratio(values):
        return f"{min(values):.2f}–{max(values):.2f} (median **{statistics.median(values):.2f}**)"

    print(f"| {n:,} bars, {args.runs} runs | a bar | / `Execute` alone |")
    print("|---|---|---|")
    print(f"| `Execute` alone (bench_execute FullHistory) | {span(rows['execute'])} | 1 |")
    print(f"| `parabolic_sar.sar(high, low)` | {span(rows['sar'])} | {ratio(ratios['sar'])} |")
    print(f"| `Stream.append`, bar by bar from Python | {span(rows['stream'])} | {ratio(ratios['stream'])} |")
    loop_ratio = rows["loop"][0] / rows["execute"][0]
    print(f"| the same rules as a Python loop over NumPy's prices (first run) | {span(rows['loop'])} | "
          f"{loop_ratio:.1f} |")
    if not same:
        sys.exit("the Python loop's stops differ from the module's: it does not follow the study's rules")
    print("\nThe Python loop's stops are the module's to the bit.")


if __name__ == "__main__":
    main()
