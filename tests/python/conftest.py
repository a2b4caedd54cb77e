"""What the module's tests share: plugin-host, the price files, and reading
plugin-host's output back to the bit."""

import csv
import io
import os
import pathlib
import subprocess

import numpy as np
import pytest

EXAMPLE = pathlib.Path(os.environ["SAR_EXAMPLE"])
SHARED = pathlib.Path(os.environ.get("SAR_SHARED_DATA_DIR", "/nonexistent"))
REQUIRE_SHARED = os.environ.get("SAR_REQUIRE_SHARED_DATA", "0") in ("1", "ON", "TRUE", "YES")


def shared_files():
    """The shared real price files: a failure where they are required, a
    skip elsewhere."""
    if not SHARED.is_dir():
        if REQUIRE_SHARED:
            pytest.fail(f"no shared price data at {SHARED}")
        pytest.skip(f"no shared price data at {SHARED}")
    files = sorted(SHARED.glob("*.csv"))
    assert files, f"no CSV file in {SHARED}"
    return files


def run_plugin_host(*args, input_text=None):
    """plugin-host's CSV output, its rows as lists of fields."""
    done = subprocess.run(
        [os.environ["PLUGIN_HOST"], *map(str, args)],
        input=input_text,
        capture_output=True,
        text=True,
        check=False,
    )
    assert done.returncode == 0, done.stderr
    return list(csv.reader(io.StringIO(done.stdout)))


def column(header, role):
    """The column of a role, by the plain names the test files use."""
    names = [h.strip().lower().rsplit(".", 1)[-1] for h in header]
    return names.index(role)


def as_float(field):
    # plugin-host writes the shortest text that reads back to the same
    # double; an empty field is a bar without a stop.
    return float(field) if field != "" else np.nan


def reference(path, *args):
    """High, low and plugin-host's stops (ParCl, its last column) for a file."""
    rows = run_plugin_host(path, *args)
    header, rows = rows[0], rows[1:]
    assert header[-1] == "ParCl"
    hi, lo = column(header, "high"), column(header, "low")
    high = np.array([as_float(r[hi]) for r in rows])
    low = np.array([as_float(r[lo]) for r in rows])
    stops = np.array([as_float(r[-1]) for r in rows])
    return high, low, stops


def assert_bits_equal(got, expected):
    got = np.asarray(got, dtype=np.float64)
    assert got.shape == expected.shape
    differ = np.flatnonzero(got.view(np.uint64) != expected.view(np.uint64))
    assert differ.size == 0, (
        f"{differ.size} stops differ, first at bar {differ[0]}: {got[differ[0]]!r} against plugin-host's "
        f"{expected[differ[0]]!r}"
    )
