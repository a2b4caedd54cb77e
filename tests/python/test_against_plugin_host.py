"""The module's stops are plugin-host's, to the bit: in one call, through a
Stream, on the example and on real price files."""

import os
import subprocess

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


def test_a_frame_s_high_and_low_are_found_as_plugin_host_finds_them():
    for path in files():
        _, _, expected = reference(path)
        frame = pd.read_csv(path, float_precision="round_trip")
        stops = parabolic_sar.sar(frame)
        assert stops.index.equals(frame.index)
        assert_bits_equal(stops.to_numpy(), expected)


@pytest.mark.parametrize(
    "columns",
    [["Date", "HIGH", "low"], ["Date", "<HIGH>", "<LOW>"], ["Date", "EURUSD.High", "EURUSD.Low"]],
)
def test_the_names_plugin_host_knows_name_a_frame_s_columns(columns):
    frame = pd.DataFrame({columns[0]: [1, 2, 3], columns[1]: [10.0, 11.0, 12.0], columns[2]: [9.0, 10.0, 11.0]})
    np.testing.assert_array_equal(parabolic_sar.sar(frame), parabolic_sar.sar(frame[columns[1]], frame[columns[2]]))


def test_a_yfinance_frame_of_one_ticker_is_read_and_of_two_refused():
    def download(tickers):
        # yfinance's columns: (price, ticker) pairs.
        prices = {"Close": [10.5, 11.5, 12.5], "High": [11.0, 12.0, 13.0], "Low": [10.0, 11.0, 12.0]}
        return pd.DataFrame(
            {(price, ticker): values for price, values in prices.items() for ticker in tickers}
        ).rename_axis(columns=["Price", "Ticker"])

    one = download(["AAPL"])
    np.testing.assert_array_equal(parabolic_sar.sar(one), parabolic_sar.sar(one[("High", "AAPL")], one[("Low", "AAPL")]))
    with pytest.raises(ValueError, match=r"2 columns are High: \[\('High', 'AAPL'\), \('High', 'MSFT'\)\]"):
        parabolic_sar.sar(download(["AAPL", "MSFT"]))


def test_a_frame_without_high_or_low_is_refused_naming_its_columns():
    with pytest.raises(ValueError, match=r"no Low column among \['Date', 'High', 'Close'\]; give the columns"):
        parabolic_sar.sar(pd.DataFrame({"Date": [1], "High": [2.0], "Close": [1.5]}))
    with pytest.raises(TypeError, match="low is missing"):
        parabolic_sar.sar(np.array([1.0, 2.0]))


def plugin_host_has_state():
    return "--state" in subprocess.run([os.environ["PLUGIN_HOST"], "--help"], capture_output=True, text=True).stdout


def test_the_state_is_plugin_host_s_state():
    if not plugin_host_has_state():
        pytest.skip("this plugin-host has no --state")
    for path in files():
        rows = run_plugin_host(path, "--state")
        header = rows[0]
        names = ["ParCl", *parabolic_sar._core.STATE_NAMES]
        assert header[-len(names):] == names
        frame = pd.read_csv(path, float_precision="round_trip")
        got = parabolic_sar.sar(frame, state=True)
        assert list(got.columns) == names
        for k, name in enumerate(names):
            expected = np.array([as_float(r[len(header) - len(names) + k]) for r in rows[1:]])
            assert_bits_equal(got[name].to_numpy(), expected)


def test_the_state_tells_the_story_of_the_stops():
    high, low, expected = reference(EXAMPLE)
    high[[3, 4]] = np.nan
    got = parabolic_sar.sar(pd.Series(high), pd.Series(low), state=True)
    assert list(got.columns) == ["ParCl", "Position", "Factor", "NextStop", "Extreme", "Turn"]
    assert got.iloc[[3, 4]].isna().all(axis=None)
    bars = got.dropna()
    assert set(bars["Position"]) == {1.0, -1.0}
    turned = bars["Position"].ne(bars["Position"].shift()).astype(float)
    turned.iloc[0] = 0.0
    assert_bits_equal(bars["Turn"].to_numpy(), turned.to_numpy())
    # A trend that goes on starts from the stop projected on the bar before.
    goes_on = bars["Turn"].to_numpy()[1:] == 0
    assert_bits_equal(bars["ParCl"].to_numpy()[1:][goes_on], bars["NextStop"].to_numpy()[:-1][goes_on])
    assert_bits_equal(got["ParCl"].to_numpy(), parabolic_sar.sar(high, low))


def test_a_stream_s_state_is_the_state_of_one_call():
    high, low, _ = reference(EXAMPLE)
    expected = parabolic_sar.sar(high, low, state=True)
    stream = parabolic_sar.Stream()
    with pytest.raises(ValueError, match="no bar yet"):
        stream.state
    for i, (h, l) in enumerate(zip(high, low)):
        # Each bar first arrives narrower, then is revised to its range.
        stream.append((h + l) / 2, (h + l) / 2)
        stream.revise(h, l)
        got = stream.state
        assert list(got) == list(expected.columns[1:])
        assert_bits_equal(np.array(list(got.values())), expected.iloc[i, 1:].to_numpy())


def suggested(message):
    """The call of sar a message suggests, as typed: from its "sar(" to the
    parenthesis that closes it."""
    start = message.index("sar(")
    depth = 0
    for i in range(start + 3, len(message)):
        depth += {"(": 1, ")": -1}.get(message[i], 0)
        if depth == 0:
            return message[start : i + 1]
    raise AssertionError(f"no whole call in {message!r}")


HIGHS, LOWS = [11.0, 12.0, 13.0, 12.5, 11.0], [10.0, 11.0, 12.0, 11.0, 10.0]


@pytest.mark.parametrize(
    "columns, meant, given",
    [
        # Neither named: the two columns of numbers no name claims, in order.
        ({"Date": [1, 2, 3, 4, 5], "Peak": HIGHS, "Trough": LOWS, "Close": HIGHS}, ("Peak", "Trough"), {}),
        ({"Date": [1, 2, 3, 4, 5], "High": HIGHS, "Bottom": LOWS}, ("High", "Bottom"), {}),
        ({"Top": HIGHS, "Symbol": ["A"] * 5, "Low": LOWS}, ("Top", "Low"), {}),
        # No column left for the Low: the call names the one found, and the
        # low is the caller's.
        ({"Date": [1, 2, 3, 4, 5], "High": HIGHS, "Close": LOWS}, ("High", "Close"), {"low": pd.Series(LOWS)}),
    ],
)
def test_the_call_a_frame_without_high_or_low_is_told_works_when_typed(columns, meant, given):
    frame = pd.DataFrame(columns)
    with pytest.raises(ValueError) as raised:
        parabolic_sar.sar(frame)
    call = suggested(str(raised.value))
    assert "HIGH" not in call and "LOW" not in call, call
    got = eval(call, {"sar": parabolic_sar.sar, "df": frame, **given})
    np.testing.assert_array_equal(got, parabolic_sar.sar(frame[meant[0]], frame[meant[1]]))


def test_the_call_a_frame_of_two_tickers_is_told_takes_one_ticker_s_columns():
    frame = pd.DataFrame(
        {("High", "AAPL"): HIGHS, ("High", "MSFT"): [h * 2 for h in HIGHS],
         ("Low", "AAPL"): LOWS, ("Low", "MSFT"): [l * 2 for l in LOWS]}
    ).rename_axis(columns=["Price", "Ticker"])
    with pytest.raises(ValueError) as raised:
        parabolic_sar.sar(frame)
    call = suggested(str(raised.value))
    assert call == "sar(df[('High', 'AAPL')], df[('Low', 'AAPL')])", str(raised.value)
    np.testing.assert_array_equal(eval(call, {"sar": parabolic_sar.sar, "df": frame}),
                                  parabolic_sar.sar(frame[("High", "AAPL")], frame[("Low", "AAPL")]))
