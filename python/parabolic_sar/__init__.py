"""The Parabolic SAR (stop and reverse) of the plug-in itself.

Each call runs the plug-in library through the stand-in host, as
plugin-host runs it, so the values are the plug-in's own, to the bit:

    >>> import numpy, parabolic_sar
    >>> parabolic_sar.sar(numpy.array([2., 3, 4]), numpy.array([1., 2, 3]))
    array([1., 1., 1.])

sar(high, low) takes NumPy arrays, pandas Series (the stops come back on
their index) or a DataFrame with High and Low columns; Stream follows a
feed bar by bar, as a live chart does.
"""

import warnings as _warnings

import numpy as _np

from . import _core
from ._core import DEFAULT_ACCELERATION, DEFAULT_MAXIMUM, PLOT_NAME, __version__

__all__ = ["sar", "Stream", "PLUGIN", "DEFAULT_ACCELERATION", "DEFAULT_MAXIMUM"]

#: The plug-in library the module runs.
PLUGIN = _core._plugin_path()


def _is_pandas(x, kind):
    cls = type(x)
    return cls.__module__.split(".")[0] == "pandas" and any(c.__name__ == kind for c in cls.__mro__)


def _prices(x, name):
    """The values of a Series as NumPy sees them, read in place where they
    are float64; a nullable column's or a masked array's missing values
    become NaN."""
    if _is_pandas(x, "Series"):
        dtype = x.dtype
        if isinstance(dtype, _np.dtype):
            return x.to_numpy(copy=False)
        if getattr(dtype, "kind", "O") in "fiu":
            return x.to_numpy(dtype="float64", na_value=_np.nan)
        raise TypeError(f"{name} holds {dtype}, not real numbers; give float64 prices")
    if _np.ma.isMaskedArray(x):
        # A masked price is a bar without prices, as NaN is.
        if x.dtype.kind not in "fiu":
            raise TypeError(f"{name} holds {x.dtype}, not real numbers; give float64 prices")
        return _np.ma.asarray(x, dtype="float64").filled(_np.nan)
    return x


def _roles(label):
    """The roles plugin-host gives a column's label ("high", ...; "" for a
    name it does not know), one a level of a MultiIndex (as yfinance gives)."""
    return [(_core._column_role(str(part)) or "").lower() for part in (label if isinstance(label, tuple) else (label,))]


def _call(frame, found):
    """A call of sar that works on this frame, with its own labels: the High
    and Low found (a Low of the High's ticker, where the labels have levels),
    else a column of numbers that no name claims; where there is none, the
    prices are the caller's to give ("high", "low")."""
    spare = [c for c in frame.columns if not any(_roles(c)) and getattr(frame[c], "dtype", None) is not None
             and frame[c].dtype.kind in "fiu"]
    high = found["high"][0] if found["high"] else (spare.pop(0) if spare else None)
    lows = found["low"]
    if isinstance(high, tuple):
        ticker = [p for p, r in zip(high, _roles(high)) if not r]
        lows = [l for l in lows if isinstance(l, tuple) and [p for p, r in zip(l, _roles(l)) if not r] == ticker] or lows
    low = lows[0] if lows else (spare.pop(0) if spare else None)
    said = ", ".join(f"df[{label!r}]" if label is not None else role for role, label in (("high", high), ("low", low)))
    given = [role for role, label in (("high", high), ("low", low)) if label is None]
    return f"sar({said})" + (f", {' and '.join(given)} one price a bar (a Series on the frame's index, or an array)"
                             if given else "")


def _columns(frame):
    """The High and Low columns of a DataFrame, found by name as plugin-host
    finds them in a CSV header ("High", "AAPL.High", "<HIGH>", any case)."""
    found = {"high": [], "low": []}
    for label in frame.columns:
        for role in _roles(label):
            if role in found:
                found[role].append(label)
                break
    for role, labels in found.items():
        if not labels:
            raise ValueError(f"no {role.capitalize()} column among {list(frame.columns)!r}; "
                             f"give the columns: {_call(frame, found)}")
        if len(labels) > 1:
            raise ValueError(f"{len(labels)} columns are {role.capitalize()}: {labels!r}; "
                             f"give the ones meant: {_call(frame, found)}")
    return [frame[found["high"][0]], frame[found["low"][0]]]


def _index(high, low):
    """The index the stops come back on: the Series' (the same on both)."""
    indexes = [x.index for x in (high, low) if _is_pandas(x, "Series")]
    if not indexes:
        return None
    if len(indexes) == 2 and not indexes[0].equals(indexes[1]):
        raise ValueError("high and low have different indexes; align them first (high.align(low, join='inner'))")
    return indexes[0]


def _number(value, name):
    if isinstance(value, (bool, _np.bool_)) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def sar(high, low=None, acceleration=DEFAULT_ACCELERATION, maximum=DEFAULT_MAXIMUM, *, state=False):
    """The plug-in's stop on every bar.

    high, low: one price a bar each, NumPy arrays (float64 is read in
    place; other real types are converted), pandas Series or lists; or a
    DataFrame as `high`, its High and Low columns found by name, with `low`
    left out. A bar whose high or low is NaN has no prices: it is not given
    to the plug-in and its stop is NaN, as plugin-host leaves the field of a
    row without prices empty.

    acceleration, maximum: the step of the acceleration factor and its
    limit, the plug-in's two inputs.

    Returns a float64 array, or a Series named "ParCl" on the input's index
    for Series or DataFrame input. With state=True, a DataFrame (on the
    input's index, if it has one) of the stop and the study's state after
    each bar, as plugin-host --state writes them: ParCl, Position (1 long,
    -1 short), Factor, NextStop (the stop projected for the next bar),
    Extreme (the highest high while long, the lowest low while short) and
    Turn (1 on a bar whose position is not the one before, else 0). Raises ValueError for lengths that
    differ, a 2-D input, a high below its low or an infinite price, and
    TypeError for prices that are not real numbers. The GIL is released
    while the plug-in runs.
    """
    if low is None:
        if not _is_pandas(high, "DataFrame"):
            raise TypeError("sar(high, low): low is missing (only a DataFrame with High and Low columns goes alone)")
        high, low = _columns(high)
    acceleration = _number(acceleration, "acceleration")
    maximum = _number(maximum, "maximum")
    index = _index(high, low)
    try:
        stops, said, columns = _core._sar(_prices(high, "high"), _prices(low, "low"), acceleration, maximum, state)
    except ValueError as e:
        if len(e.args) != 2:
            raise
        message, position = e.args
        if index is not None:
            message += f" (index {index[position]!r})"
        raise ValueError(message) from None
    for warning in said:
        _warnings.warn(warning, RuntimeWarning, stacklevel=2)
    if state:
        import pandas

        return pandas.DataFrame(dict(zip((PLOT_NAME, *_core.STATE_NAMES), (stops, *columns))), index=index)
    if index is None:
        return stops
    import pandas

    return pandas.Series(stops, index=index, name=PLOT_NAME, copy=False)


class Stream(_core.Stream):
    """A feed followed bar by bar, as a live chart follows it.

    append(high, low) gives a new bar to the plug-in and returns its stop;
    revise(high, low) changes the forming (last) bar and returns its stop
    recomputed. Each is one call of the plug-in on one bar, and the stops
    are those sar() gives on the same bars. NaN prices are a bar without
    prices: nothing is given to the plug-in, and NaN is returned.
    len(stream) counts the bars given to the plug-in; stream.state is the
    study's state after the last bar.
    """

    def __init__(self, acceleration=DEFAULT_ACCELERATION, maximum=DEFAULT_MAXIMUM):
        acceleration = _number(acceleration, "acceleration")
        maximum = _number(maximum, "maximum")
        super().__init__(acceleration, maximum)
        for warning in _core._input_warnings(acceleration, maximum):
            _warnings.warn(warning, RuntimeWarning, stacklevel=2)

    @property
    def state(self):
        """The study's state after the last bar, as sar(..., state=True) gives
        it: a dict of Position, Factor, NextStop, Extreme and Turn."""
        return dict(zip(_core.STATE_NAMES, self._state()))

    def __repr__(self):
        return f"Stream(acceleration={self.acceleration!r}, maximum={self.maximum!r}) after {len(self)} bars"
