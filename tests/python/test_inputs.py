"""What sar() and Stream take, refuse and warn about, how they read their
input (in place, without the GIL), and that calls on several threads at
once do not disturb each other."""

import sys
import threading
import tracemalloc
import warnings

import numpy as np
import pandas as pd
import pytest

import parabolic_sar
from parabolic_sar import Stream, sar

HIGH = np.array([10.0, 11.0, 12.0, 11.5, 10.0, 9.0])
LOW = np.array([9.0, 10.0, 11.0, 10.5, 9.0, 8.0])


def walk(n, seed=7):
    rng = np.random.default_rng(seed)
    mid = 100 + np.cumsum(rng.normal(0, 1, n))
    half = rng.uniform(0.1, 1.0, n)
    return mid + half, mid - half


@pytest.mark.parametrize(
    "high, low, error, words",
    [
        (HIGH, LOW[:5], ValueError, "high and low differ in length (6 and 5)"),
        (HIGH.reshape(2, 3), LOW.reshape(2, 3), ValueError, "high must be 1-D, one price a bar; got 2-D, shape (2, 3)"),
        (HIGH, LOW.reshape(6, 1), ValueError, "low must be 1-D"),
        (np.float64(3.0), LOW, ValueError, "high must be 1-D, one price a bar; got a scalar"),
        (HIGH.astype(complex), LOW, TypeError, "high holds complex128, not real numbers"),
        (HIGH, LOW.astype(object), TypeError, "low holds object, not real numbers"),
        (HIGH > 0, LOW, TypeError, "high holds bool"),
        (["10", "11"], ["9", "10"], TypeError, "high holds <U2"),
        (np.array([10.0, np.inf]), np.array([9.0, 9.5]), ValueError, "at position 1: high inf is not a finite price"),
        (np.array([10.0, 11.0]), np.array([9.0, -np.inf]), ValueError, "at position 1: low -inf is not a finite price"),
        (np.array([10.0, 11.0, 12.0]), np.array([9.0, 11.5, 11.0]), ValueError, "at position 1: high 11 is below low 11.5"),
    ],
)
def test_what_sar_refuses(high, low, error, words):
    with pytest.raises(error) as raised:
        sar(high, low)
    assert words in str(raised.value)


def test_a_series_names_the_bad_bar_by_its_label_too():
    index = pd.date_range("2024-03-01", periods=3, freq="D")
    with pytest.raises(ValueError, match=r"at position 2: high 12 is below low 13 \(index Timestamp\('2024-03-03"):
        sar(pd.Series([10.0, 11.0, 12.0], index=index), pd.Series([9.0, 10.0, 13.0], index=index))
    with pytest.raises(ValueError, match="different indexes"):
        sar(pd.Series(HIGH), pd.Series(LOW, index=range(10, 16)))


@pytest.mark.parametrize(
    "inputs, error, words",
    [
        ({"acceleration": float("nan")}, ValueError, "acceleration nan is not a finite number"),
        ({"maximum": float("inf")}, ValueError, "maximum inf is not a finite number"),
        ({"acceleration": "0.02"}, TypeError, "acceleration must be a real number, not str"),
        ({"maximum": None}, TypeError, "maximum must be a real number, not NoneType"),
    ],
)
def test_inputs_refused_by_sar_and_stream(inputs, error, words):
    with pytest.raises(error, match=words):
        sar(HIGH, LOW, **inputs)
    with pytest.raises(error, match=words):
        Stream(**inputs)


@pytest.mark.parametrize(
    "inputs, words",
    [
        ((0.0, 0.2), "acceleration 0: an acceleration of zero or below never moves the stop"),
        ((0.02, -1.0), "the maximum -1 is below the acceleration 0.02"),
        ((0.3, 0.2), "the maximum 0.2 is below the acceleration 0.3"),
        ((2.0, 20.0), "acceleration 2: a factor of 2 from the first bar, above 1"),
    ],
)
def test_inputs_the_study_cannot_mean_are_warned_about(inputs, words):
    with pytest.warns(RuntimeWarning, match=words):
        sar(HIGH, LOW, *inputs)
    with pytest.warns(RuntimeWarning, match=words):
        Stream(*inputs)


def test_prices_too_close_for_the_tolerance_are_warned_about():
    with pytest.warns(RuntimeWarning, match="the prices: the typical bar range, 1e-8, is close to the study's fixed"):
        sar(HIGH * 1e-8, LOW * 1e-8)


def test_good_input_warns_of_nothing():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        sar(HIGH, LOW)
        Stream().append(10.0, 9.0)


def test_a_stream_refuses_what_sar_refuses_and_a_revise_before_any_bar():
    stream = Stream()
    with pytest.raises(ValueError, match="no bar to revise: append one first"):
        stream.revise(10.0, 9.0)
    with pytest.raises(ValueError, match="at position 0: high 9 is below low 10"):
        stream.append(9.0, 10.0)
    with pytest.raises(TypeError):
        stream.append("10", 9.0)
    assert stream.append(10.0, 9.0) == 9.0
    with pytest.raises(ValueError, match="at position 0: low inf is not a finite price"):
        stream.revise(10.0, np.inf)
    assert len(stream) == 1


def test_other_real_types_and_lists_are_read_as_float64():
    for high, low in [
        (HIGH.tolist(), LOW.tolist()),
        (HIGH.astype(np.float32), LOW.astype(np.float32)),
        ((HIGH * 4).astype(np.int64), (LOW * 4).astype(np.uint32)),
        (pd.Series(HIGH, dtype="Float64"), pd.Series(LOW, dtype="Float64")),
    ]:
        got = np.asarray(sar(high, low))
        assert got.dtype == np.float64
        np.testing.assert_array_equal(got, sar(np.asarray(high, float), np.asarray(low, float)))
    # float64 of the other byte order is read as its values, not its bytes.
    np.testing.assert_array_equal(sar(HIGH.astype(">f8"), LOW.astype(">f8")), sar(HIGH, LOW))
    # A masked price, as a nullable column's missing value, is a bar without
    # prices.
    masked = np.ma.masked_array(HIGH, mask=[0, 0, 1, 0, 0, 0])
    expected = sar(np.where(masked.mask, np.nan, HIGH), LOW)
    np.testing.assert_array_equal(sar(masked, LOW), expected)
    assert np.isnan(sar(masked, LOW)[2])
    high = pd.Series([10.0, None, 12.0], dtype="Float64")
    low = pd.Series([9.0, 10.0, 11.0], dtype="Float64")
    assert np.isnan(sar(high, low).iloc[1])
    assert len(sar(np.array([]), np.array([]))) == 0


def test_float64_prices_are_read_in_place():
    high, low = walk(1_000_000)
    strided_high, strided_low = np.repeat(high, 2)[::2], np.repeat(low, 2)[::2]
    for h, l in [(high, low), (strided_high, strided_low), (pd.Series(high), pd.Series(low))]:
        tracemalloc.start()
        sar(h, l)
        _, peak = tracemalloc.get_traced_memory()
        tracemalloc.stop()
        # The stops themselves (8 MB), not another copy of the prices.
        assert peak < 9_000_000, peak


def test_the_gil_is_released_while_the_plugin_runs():
    high, low = walk(3_000_000)
    gate = threading.Lock()
    gate.acquire()
    seen = {"returned": False, "ran_before": None}

    def watch():
        gate.acquire()  # waits, without the GIL, until sar() is called
        seen["ran_before"] = not seen["returned"]

    interval = sys.getswitchinterval()
    # No thread is made to give up the GIL: the watcher can run before
    # sar() has returned only if the call lets go of it itself (told by
    # the order of events, not by how long anything takes).
    sys.setswitchinterval(1000)
    try:
        watcher = threading.Thread(target=watch)
        watcher.start()  # returns once the watcher waits at the gate
        gate.release()
        sar(high, low)
        seen["returned"] = True
        watcher.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen["ran_before"], "sar() held the GIL for the whole call"


def test_calls_on_several_threads_at_once_give_each_its_own_stops():
    walks = [walk(200_000, seed) for seed in range(6)]
    alone = [sar(h, l) for h, l in walks]
    results = [None] * len(walks)

    def run(k):
        results[k] = sar(*walks[k])

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(walks))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, expected in zip(results, alone):
        np.testing.assert_array_equal(got, expected)


def test_the_module_runs_the_plugin_it_was_built_with():
    assert parabolic_sar.PLUGIN.endswith("libParabolicSAR.so")
    assert parabolic_sar.__version__
