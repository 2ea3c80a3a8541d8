"""Drovik's figures of GPX, TCX and FIT activity files as pandas data.

Reading a file::

    import drovik
    ride = drovik.read("ride.fit").activities[0]
    ride.table()        # the segment table: time, moving and stopped time, distance, speed
    ride.stops()        # the stops and pauses
    ride.best_efforts() # the fastest stretch of each standard distance
    ride.points()       # one row per point

Many files at once, read in parallel by the core::

    frame, refusals = drovik.summary(["season/"], recursive=True)

The figures are those drovik-report prints with --format numbers, to the
last bit: seconds, metres, metres per second, km/h, times with their offset.
The core reads and computes with the GIL released, so Python threads read
files side by side. drovik.dask.summary spreads a summary over a Dask
cluster.
"""

import io
import os

import numpy
import pandas

from . import _core

__all__ = ["ReadError", "File", "Activity", "read", "summary"]


class ReadError(Exception):
    """A file the core refused. `messages` are the reader's messages, word
    for word, as drovik-report writes them on stderr; `path` is the file."""

    def __init__(self, path, messages):
        self.path = path
        self.messages = list(messages)
        super().__init__("; ".join(self.messages) if self.messages else "the file was not read")


def _text(data):
    # Paths and names keep their bytes: what is not UTF-8 reads as os.fsdecode does.
    return data.decode("utf-8", errors="surrogateescape")


def _frame(data, columns):
    """A frame of numbers lines, typed by the columns' kinds: texts as they
    are, whole numbers, doubles (NaN where a line leaves one empty) and
    times with their offset (UTC where the lines' offsets differ)."""
    names = [name for name, _ in columns]
    kinds = dict(columns)
    texts = [name for name in names if kinds[name] == "text"]
    frame = pandas.read_csv(
        io.BytesIO(data),
        encoding="utf-8",
        encoding_errors="surrogateescape",
        # The lines hold the shortest texts that read back to the doubles;
        # the parser's quicker reading can be a bit off.
        float_precision="round_trip",
        dtype={name: object for name in texts},
        keep_default_na=False,
        na_values={name: [""] for name in names if kinds[name] != "text"},
    )
    for name in names:
        kind = kinds[name]
        if kind == "time":
            frame[name] = _times(frame[name])
        elif kind == "number":
            frame[name] = frame[name].astype(numpy.float64)
        elif kind == "integer" and not frame[name].isna().any():
            frame[name] = frame[name].astype(numpy.int64)
    return frame


def _times(texts):
    if len(texts) == 0:
        return pandas.Series(texts, dtype="datetime64[ns, UTC]")
    times = pandas.to_datetime(texts)
    if not isinstance(times.dtype, pandas.DatetimeTZDtype):
        # Offsets that differ (a change of the clock) have no one zone.
        times = pandas.to_datetime(texts, utc=True)
    return times


class Activity:
    """One activity of a read file.

    `name` is its name (empty where the file gives none), `sport` the sport
    where the file says (None otherwise), `start` its start as a
    timezone-aware datetime (the table's complete row's start).
    """

    def __init__(self, file, index):
        self._file = file
        self._index = index
        self.name = _text(file.name(index))
        self.sport = file.sport(index)
        self.start = pandas.Timestamp(file.start(index)).to_pydatetime()

    def __repr__(self):
        return f"<drovik.Activity {self._index + 1}: {self.name!r}, {self.start.isoformat()}>"

    def table(self, segment_length=None, threshold=None, lap_figures="device", time_zone="activity"):
        """The segment table as a DataFrame: the complete activity's row,
        then one row per segment, with the columns of drovik-report
        --format numbers and every figure column the activity has
        (avg_hr_bpm ... points).

        segment_length: equal-distance segments of this many metres (100 to
            100000) instead of the file's own; None or 0 for the file's own.
        threshold: the moving threshold in km/h (default 1 mph, 1.609344).
        lap_figures: "device" for the figures the device wrote in its laps
            and session, the points' where it wrote none; "points" for the
            points' figures in every row.
        time_zone: the zone of the start and finish times, as
            drovik-report --time-zone takes it: "activity" (the zone the
            device recorded, else the computer's), "computer", or a zone's
            name such as "Europe/Paris".

        Raises ValueError for an option out of range.
        """
        data, columns = self._file.table_numbers(self._index, segment_length, threshold, lap_figures, time_zone)
        return _frame(data, columns)

    def stops(self, minimum_stop=10):
        """The stops as a DataFrame (the columns of drovik-report --stops
        --format numbers): runs of stopped legs and the pauses between
        segments that last at least `minimum_stop` seconds, at the default
        threshold. `kind` is "stop", "pause" or "paused"."""
        data, columns = self._file.list_numbers(self._index, True, float(minimum_stop))
        return _frame(data, columns)

    def best_efforts(self):
        """The fastest stretch of each standard distance from 400 m to 100 km
        the activity covers, as a DataFrame (the columns of drovik-report
        --best-efforts --format numbers)."""
        data, columns = self._file.list_numbers(self._index, False, 10.0)
        return _frame(data, columns)

    def points(self):
        """One row per point, in the activity's order: time (UTC),
        latitude, longitude (degrees), elevation (metres, NaN where the
        file gives none), distance_m (metres from the first point along the
        segments' legs, as the table adds them up: the last point's is the
        complete row's distance where the rows are measured from points),
        segment (from 1) and a column per channel the activity has
        (heart_rate_bpm, cadence_rpm, power_w; NaN where a point has none).
        The columns are filled by the core, with no Python object per point.
        """
        block, names, nanoseconds, segments = self._file.points(self._index)
        # Every column is taken as it is, without a copy: the block's rows
        # become the frame's float block, the times a block of their own
        # (frames joined side by side keep their blocks). Only the segment
        # numbers, a quarter of a time column, are copied by the insert that
        # puts them in their place.
        floats = pandas.DataFrame(block.T, columns=names, copy=False)
        times = pandas.arrays.DatetimeArray(
            nanoseconds.view("datetime64[ns]"), dtype=pandas.DatetimeTZDtype("ns", "UTC"), copy=False
        )
        frame = pandas.concat([pandas.DataFrame({"time": times}, copy=False), floats], axis=1, copy=False)
        del block, nanoseconds, floats, times
        frame.insert(5, "segment", segments)
        return frame


class File:
    """A read file: `path` as given, `activities` in file order."""

    def __init__(self, path, handle):
        self.path = path
        self.activities = [Activity(handle, i) for i in range(handle.activity_count())]

    def __repr__(self):
        return f"<drovik.File {self.path!r}: {len(self.activities)} activities>"


def read(path, member=None):
    """Reads a .gpx, .tcx or .fit file (letter case ignored) and returns a
    File. A .gz file reads as the file it holds. `member` names the
    activity file of a .zip to read, as drovik-report --member does; without
    it a .zip that holds one activity file reads that one, and one that
    holds several raises ValueError.
    Raises ReadError with the reader's messages when the file is refused.
    The GIL is released while the core reads."""
    path = os.fspath(path)
    handle, messages = _core.load(os.fsencode(path), member)
    if handle is None:
        raise ReadError(path, [_text(message) for message in messages])
    return File(path, handle)


def summary(paths, recursive=False, rows=False):
    """The summary of many files, as drovik-report --summary gives it.

    paths: files and folders (a single path is taken as a list of one);
        folders give their .gpx, .tcx and .fit files, and with `recursive`
        those of their subfolders too.
    rows: every row of every activity, not only its complete row.

    Returns (frame, refusals): the frame of the numbers lines of every
    activity, in byte order of the paths, read in parallel on the core's
    threads; refusals, a list of (path, messages) for each file or path
    refused. The GIL is released while the files are read.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    data, refusals, columns = _core.summary([os.fsencode(os.fspath(p)) for p in paths], recursive, rows)
    return _frame(data, columns), [
        (_text(path), [_text(message) for message in messages]) for path, messages in refusals
    ]
