"""drovik.summary over a Dask cluster, for archives larger than one machine.

    import glob
    import drovik.dask
    frame = drovik.dask.summary(glob.glob("/archive/**/*.fit", recursive=True)).compute()

runs on whatever dask.distributed Client is current: a LocalCluster on a
laptop, or a scheduler with workers on many machines that see the same
files at the same paths.
"""

import os

import dask
import dask.dataframe

import drovik

__all__ = ["summary", "default_group_size"]

# Files per task: enough that a task's time is the files' and not the
# scheduler's (a small file reads in a millisecond), few enough that the
# cores of every worker have tasks to take.
default_group_size = 64


def _read_group(paths, rows):
    frame = drovik.summary(paths, rows=rows)[0]
    # Groups may differ in their times' offsets; in UTC they are one column.
    for name in ("start", "finish"):
        frame[name] = frame[name].dt.tz_convert("UTC")
    return frame


def summary(paths, rows=False, group_size=default_group_size):
    """A dask.dataframe of the summary lines of the files: one task per group
    of `group_size` files, in byte order of the paths, so that computing it
    gives what drovik.summary of the same files gives, row for row, with
    the start and finish in UTC (and each group's own RangeIndex). Refused files give no lines; to see
    why, read them with drovik.summary or drovik.read.

    paths: files (folders are walked by the worker that takes them, without
        their subfolders); rows: every row of every activity.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    ordered = sorted({os.fsencode(os.fspath(p)) for p in paths})
    names = [os.fsdecode(p) for p in ordered]
    groups = [names[i : i + group_size] for i in range(0, len(names), group_size)] or [[]]
    meta = _read_group([], rows)
    parts = [dask.delayed(_read_group)(group, rows) for group in groups]
    return dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False)
