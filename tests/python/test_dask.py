"""drovik.dask.summary on a LocalCluster of worker processes against
drovik.summary of the same files."""

import glob
import os

import pandas
import pandas.testing
import pytest

import drovik
import drovik.dask
from conftest import SAMPLES, gpx_text, ride_segments

distributed = pytest.importorskip("dask.distributed")


def test_summary_on_a_local_cluster_is_the_summary(tmp_path, ride_gpx):
    # The real files where they are present, beside rides written here.
    files = sorted(glob.glob(os.path.join(SAMPLES, "**", "*.*"), recursive=True))
    files = [path for path in files if path.lower().endswith((".gpx", ".tcx", ".fit"))] + [ride_gpx]
    for i in range(6):
        path = tmp_path / f"ride-{i}.gpx"
        path.write_text(gpx_text(ride_segments(), name=f"Ride {i}"))
        files.append(str(path))
    expected, _ = drovik.summary(files, rows=True)
    for name in ("start", "finish"):
        expected[name] = expected[name].dt.tz_convert("UTC")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        lazy = drovik.dask.summary(files, rows=True, group_size=4)
        assert lazy.npartitions == (len(set(files)) + 3) // 4
        frame = lazy.compute()
    pandas.testing.assert_frame_equal(frame.reset_index(drop=True), expected)


def test_groups_go_in_byte_order_of_the_paths(tmp_path):
    (tmp_path / "b").mkdir()
    for name in ("b/z.gpx", "a.gpx", "B.gpx"):
        (tmp_path / name).write_text(gpx_text(ride_segments(), name=name))
    paths = [str(tmp_path / name) for name in ("b/z.gpx", "a.gpx", "B.gpx", "a.gpx")]
    frame = drovik.dask.summary(paths, group_size=1).compute(scheduler="sync")
    assert frame["activity_name"].tolist() == ["B.gpx", "a.gpx", "b/z.gpx"]
