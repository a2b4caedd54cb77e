"""The module's stops are plugin-host's, to the bit: in one call, through a
Stream, on the example and on real price files."""

import numpy as np
import pandas as pd
import pytest

import parabolic_sar
from conftest import EXAMPLE, assert_bits_equal, reference, run_plugin_host, shared_files, as_float


def files():
    return [EXAMPLE, *shared_files()]


@pytest.mark.parametrize("inputs", [(), (0.01, 0.1), (0.05, 0.5)], ids=["defaults", "0.01-0.1", "0.05-0.5"])
def test_one_call_and_a_stream_give_plugin_hosts_stops(inputs):
    for path in files():
        args = [a for v in inputs for a in ("--param", repr(v))]
        high, low, expected = reference(path, *args)
        got = parabolic_sar.sar(high, low, *inputs)
        assert_bits_equal(got, expected)
        stream = parabolic_sar.Stream(*inputs)
        assert_bits_equal([stream.append(h, l) for h, l in zip(high, low)], expected)
        assert len(stream) == len(high)


def test_series_and_frames_give_the_stops_on_their_index():
    high, low, expected = reference(EXAMPLE)
    index = pd.date_range("2024-01-01", periods=len(high), freq="D")
    stops = parabolic_sar.sar(pd.Series(high, index=index), pd.Series(low, index=index))
    assert isinstance(stops, pd.Series) and stops.name == "ParCl"
    assert stops.index.equals(index)
    assert_bits_equal(stops.to_numpy(), expected)


def test_bars_without_prices_are_left_out_as_plugin_host_leaves_them_out():
    high, low, _ = reference(EXAMPLE)
    gaps = [0, 5, 6, 100, len(high) - 1]
    lines = ["High,Low"] + ["," if i in gaps else f"{h!r},{l!r}" for i, (h, l) in enumerate(zip(high, low))]
    rows = run_plugin_host("-", input_text="\n".join(lines) + "\n")
    expected = np.array([as_float(r[-1]) for r in rows[1:]])
    assert np.isnan(expected[gaps]).all()
    # A NaN high or a NaN low alone leaves the bar out, as both do.
    h, l = high.copy(), low.copy()
    h[gaps[:2]] = np.nan
    l[gaps[2:]] = np.nan
    assert_bits_equal(parabolic_sar.sar(h, l), expected)
    stream = parabolic_sar.Stream()
    assert_bits_equal([stream.append(a, b) for a, b in zip(h, l)], expected)
    assert len(stream) == len(high) - len(gaps)


def test_revise_recomputes_the_forming_bar_as_a_call_on_the_bars_so_far():
    high, low, _ = reference(EXAMPLE)
    high, low = high[:120], low[:120]
    stream = parabolic_sar.Stream()
    for i in range(len(high)):
        # The bar opens at its middle, then widens to its range in steps.
        mid = (high[i] + low[i]) / 2
        first = stream.append(mid, mid)
        assert_bits_equal([first], parabolic_sar.sar(np.append(high[:i], mid), np.append(low[:i], mid))[-1:])
        for share in (0.5, 1.0):
            h, l = mid + (high[i] - mid) * share, mid - (mid - low[i]) * share
            stop = stream.revise(h, l)
            assert_bits_equal([stop], parabolic_sar.sar(np.append(high[:i], h), np.append(low[:i], l))[-1:])
    assert len(stream) == len(high)


def test_a_live_plugin_host_with_ticks_agrees():
    # plugin-host --mode live --ticks revises each bar as a feed does; its
    # stops are batch's, and so are the module's.
    high, low, expected = reference(EXAMPLE, "--mode", "live", "--ticks", "3")
    assert_bits_equal(parabolic_sar.sar(high, low), expected)
