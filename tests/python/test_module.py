"""The module's frames against drovik-report's numbers, and its points
against its table."""

import io
import os
import threading

import numpy
import pandas
import pandas.testing
import pytest

import drovik
from conftest import gpx_text, ride_segments, run_report, sample

FORMAT_SAMPLES = [
    "gpx/gpxpy_test_files_Mojstrovka.gpx",
    "gpx/gpsbabel_reference_track_mtk_logger_m241_multiple_tracks.gpx",
    "tcx/gpsbabel_reference_track_gtrnctr-lap_s.tcx",
    "tcx/dblock_spec_data_running_running_activity_1.tcx",
    "fit/fitparse_tests_files_garmin-edge-500-activity.fit",
    "fit/fitparse_tests_files_garmin-fenix-5-run.fit",
]


def report_lines(data):
    """The report's numbers as texts, read without the module's typing."""
    return pandas.read_csv(io.BytesIO(data), dtype=str, keep_default_na=False)


def assert_frame_is_report(frame, data):
    """Every column of the frame holds what the report's line says: the same
    names in the same order, the same doubles to the bit, the same instants
    and the same texts."""
    texts = report_lines(data)
    assert list(frame.columns) == list(texts.columns)
    assert len(frame) == len(texts)
    for name in texts.columns:
        column = frame[name]
        expected = texts[name]
        if isinstance(column.dtype, pandas.DatetimeTZDtype):
            pandas.testing.assert_series_equal(
                column.dt.tz_convert("UTC"), pandas.to_datetime(expected, utc=True), check_names=False
            )
        elif numpy.issubdtype(column.dtype, numpy.floating):
            values = numpy.array([float(text) if text else numpy.nan for text in expected])
            numpy.testing.assert_array_equal(column.to_numpy(), values, err_msg=name)
        elif numpy.issubdtype(column.dtype, numpy.integer):
            assert column.tolist() == [int(text) for text in expected], name
        else:
            assert column.tolist() == expected.tolist(), name


def table_case(path, options, arguments):
    frame = drovik.read(path).activities[0].table(**options)
    stdout, stderr, status = run_report("--format", "numbers", "--columns", "all", *arguments, path)
    assert status == 0, stderr
    assert_frame_is_report(frame, stdout)
    return frame


@pytest.mark.parametrize("relative", FORMAT_SAMPLES)
def test_table_is_the_reports_numbers_for_each_format(relative):
    frame = table_case(sample(relative), {}, [])
    assert frame["row"].iloc[0] == "complete"
    assert isinstance(frame["start"].dtype, pandas.DatetimeTZDtype)


@pytest.mark.parametrize("relative", [
    "gpx/gpsbabel_reference_track_mtk_logger_m241_multiple_tracks.gpx",
    "fit/fitparse_tests_files_sample_mulitple_header.fit",
])
def test_every_activity_of_a_file_is_the_reports(relative):
    path = sample(relative)
    activities = drovik.read(path).activities
    assert len(activities) > 1
    for number, activity in enumerate(activities, start=1):
        stdout, stderr, status = run_report("--format", "numbers", "--columns", "all", "--activity", str(number), path)
        assert status == 0, stderr
        frame = activity.table()
        assert_frame_is_report(frame, stdout)
        assert frame["activity"].tolist() == [number] * len(frame)
        assert activity.name == frame["activity_name"].iloc[0]
        assert activity.start == frame["start"].iloc[0]


OPTION_CASES = [
    ({"segment_length": 1000}, ["--km", "--segment-length", "1"]),
    ({"threshold": 12.5}, ["--km", "--speed", "--threshold", "12.5"]),
    ({"threshold": 0}, ["--threshold", "Stationary"]),
    ({"lap_figures": "points"}, ["--lap-figures", "points"]),
    ({"time_zone": "computer"}, ["--time-zone", "computer"]),
    ({"time_zone": "Asia/Tokyo"}, ["--time-zone", "Asia/Tokyo"]),
]


@pytest.mark.parametrize("options,arguments", OPTION_CASES)
def test_table_options_are_the_reports(options, arguments):
    table_case(sample("fit/fitparse_tests_files_garmin-edge-500-activity.fit"), options, arguments)
    # A file whose device recorded its zone (+02:00).
    table_case(sample("fit/fitparse_tests_files_activity-small-fenix2-run.fit"), options, arguments)


def test_options_asked_in_turn_give_each_table_afresh(ride_gpx):
    activity = drovik.read(ride_gpx).activities[0]
    plain = activity.table()
    activity.table(threshold=30, segment_length=500)
    pandas.testing.assert_frame_equal(activity.table(), plain)
    table_case(ride_gpx, {"segment_length": 500}, ["--km", "--segment-length", "0.5"])


@pytest.mark.parametrize("options,message", [
    ({"segment_length": 50}, "segment_length takes 100 to 100000 metres"),
    ({"threshold": -1}, "threshold takes 0 to"),
    ({"lap_figures": "lap"}, 'lap_figures takes "device" or "points"'),
    ({"time_zone": "Mars/Olympus"}, 'time_zone takes "activity", "computer" or the name of a zone'),
])
def test_options_out_of_range_raise(ride_gpx, options, message):
    with pytest.raises(ValueError, match=message):
        drovik.read(ride_gpx).activities[0].table(**options)


@pytest.mark.parametrize("relative", FORMAT_SAMPLES + ["fixture"])
@pytest.mark.parametrize("minimum_stop", [10, 3])
def test_stops_and_best_efforts_are_the_reports(relative, minimum_stop, ride_gpx):
    path = ride_gpx if relative == "fixture" else sample(relative)
    activity = drovik.read(path).activities[0]
    stdout, stderr, status = run_report("--stops", "--minimum-stop", str(minimum_stop), "--format", "numbers", path)
    assert status == 0, stderr
    assert_frame_is_report(activity.stops(minimum_stop=minimum_stop), stdout)
    stdout, stderr, status = run_report("--best-efforts", "--format", "numbers", path)
    assert status == 0, stderr
    assert_frame_is_report(activity.best_efforts(), stdout)


def test_fixture_ride_has_its_stop_and_efforts(ride_gpx):
    activity = drovik.read(ride_gpx).activities[0]
    stops = activity.stops()
    assert stops["kind"].tolist() == ["stop", "pause"]
    assert stops["duration_s"].iloc[0] == 35
    assert stops["segment"].tolist() == [1, 1]
    assert 400 in activity.best_efforts()["distance_m"].tolist()


def test_activity_name_sport_and_start(ride_gpx):
    activity = drovik.read(ride_gpx).activities[0]
    assert activity.name == "Fixture ride"
    assert activity.sport is None
    assert activity.start == pandas.Timestamp("2024-03-10T08:00:00Z")
    assert activity.start.tzinfo is not None


def test_a_fit_activity_has_its_sessions_sport():
    activity = drovik.read(sample("fit/fitparse_tests_files_garmin-edge-500-activity.fit")).activities[0]
    assert activity.sport == "Cycling"


def test_points_follow_the_table(ride_gpx):
    activity = drovik.read(ride_gpx).activities[0]
    points = activity.points()
    table = activity.table()
    assert list(points.columns) == [
        "time", "latitude", "longitude", "elevation", "distance_m", "segment", "heart_rate_bpm"]
    assert str(points["time"].dtype) == "datetime64[ns, UTC]"
    segments = [list(points_of) for points_of in ride_segments()]
    assert len(points) == sum(len(s) for s in segments)
    # Distances as the table adds them up, to the bit.
    assert points["distance_m"].iloc[-1] == table["distance_m"].iloc[0]
    ends = points.groupby("segment")["distance_m"].agg(["first", "last"])
    assert ends["first"].iloc[0] == 0
    numpy.testing.assert_array_equal((ends["last"] - ends["first"]).to_numpy(), table["distance_m"].iloc[1:].to_numpy())
    assert points.groupby("segment").size().tolist() == table["points"].iloc[1:].tolist()
    assert points["time"].iloc[-1] == pandas.Timestamp("2024-03-10T08:11:30Z")
    assert points["elevation"].tolist() == [100.0 + i for i in range(len(points))]
    missing = points.index[points["heart_rate_bpm"].isna()].tolist()
    assert missing == [len(segments[0]) + 5]


@pytest.mark.parametrize("relative", FORMAT_SAMPLES)
def test_points_of_samples_end_at_the_measured_distance(relative):
    path = sample(relative)
    activity = drovik.read(path).activities[0]
    points = activity.points()
    table = activity.table(lap_figures="points")
    assert len(points) == table["points"].iloc[0]
    assert points["segment"].is_monotonic_increasing
    if relative.endswith(".gpx"):
        assert points["distance_m"].iloc[-1] == table["distance_m"].iloc[0]
    channels = {"avg_hr_bpm": "heart_rate_bpm", "avg_cadence_rpm": "cadence_rpm", "avg_power_w": "power_w"}
    for figure, column in channels.items():
        assert (figure in table.columns) == (column in points.columns)


def test_refused_file_raises_with_the_reports_messages(tmp_path):
    path = tmp_path / "cut.gpx"
    path.write_text(gpx_text([[(0, 46.0, 14.5, None), (5, 46.001, 14.5, None)]]).replace("<time>2024-03-10T08:00:05Z</time>", ""))
    with pytest.raises(drovik.ReadError) as raised:
        drovik.read(path)
    _, stderr, status = run_report("--format", "numbers", str(path))
    assert status == 1
    assert raised.value.messages == stderr
    assert len(stderr) == 1 and stderr[0].endswith(" - Missing activitypoint time")
    assert raised.value.path == str(path)


def test_missing_file_and_other_names_are_refused(tmp_path):
    with pytest.raises(drovik.ReadError) as raised:
        drovik.read(tmp_path / "none.fit")
    assert raised.value.messages
    (tmp_path / "notes.txt").write_text("x")
    with pytest.raises(drovik.ReadError, match=r"not a \.gpx, \.tcx or \.fit file"):
        drovik.read(tmp_path / "notes.txt")


def test_gzipped_files_and_archive_members_read_as_the_plain_file(tmp_path, ride_gpx):
    import gzip
    import zipfile
    plain = drovik.read(ride_gpx).activities[0].table()
    with open(ride_gpx, "rb") as source:
        data = source.read()
    gzipped = tmp_path / "ride.gpx.gz"
    gzipped.write_bytes(gzip.compress(data))
    archive = tmp_path / "export.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as written:
        written.writestr("activities/ride.gpx", data)
        written.writestr("activities/again.gpx", data)
    single = tmp_path / "single.zip"
    with zipfile.ZipFile(single, "w", zipfile.ZIP_DEFLATED) as written:
        written.writestr("ride.gpx", data)
    for path, member in [(gzipped, None), (archive, "activities/ride.gpx"), (single, None)]:
        table = drovik.read(path, member=member).activities[0].table()
        # The same figures; only the file column names the file read.
        pandas.testing.assert_frame_equal(table.drop(columns="file"), plain.drop(columns="file"))
    with pytest.raises(ValueError, match=r"holds 2 activity files"):
        drovik.read(archive)
    with pytest.raises(ValueError, match=r"member goes with a \.zip file"):
        drovik.read(ride_gpx, member="ride.gpx")
    with pytest.raises(drovik.ReadError):
        drovik.read(archive, member="activities/none.gpx")


def summary_refusals(stderr, stdout):
    """The messages of the files the report refused: those that give no
    line, without the count that ends the run."""
    lines = stdout.decode("utf-8", errors="surrogateescape").splitlines()[1:]
    read = {line.split(",", 1)[0] for line in lines}
    refusals = {}
    for line in stderr[:-1] if stderr and " without an activity" in stderr[-1] else stderr:
        path, _, message = line.partition(": ")
        refusals.setdefault(path, []).append(message)
    return {path: messages for path, messages in refusals.items() if path not in read}


@pytest.mark.parametrize("rows", [False, True])
def test_summary_is_the_reports(samples_dir, rows):
    frame, refusals = drovik.summary([samples_dir], recursive=True, rows=rows)
    arguments = ["--summary", "--recursive"] + (["--rows"] if rows else [])
    stdout, stderr, _ = run_report(*arguments, samples_dir)
    assert_frame_is_report(frame, stdout)
    # The report also says which files hold no activity; those are not refused.
    expected = {path: messages for path, messages in summary_refusals(stderr, stdout).items()
                if messages != ["the file holds no activity"]}
    assert dict(refusals) == expected


def test_summary_of_fixtures_refuses_what_it_cannot_read(tmp_path, ride_gpx):
    (tmp_path / "notes.txt").write_text("x")
    frame, refusals = drovik.summary([ride_gpx, str(tmp_path / "notes.txt"), str(tmp_path / "gone")])
    assert frame["file"].tolist() == [ride_gpx]
    assert frame["distance_m"].iloc[0] == drovik.read(ride_gpx).activities[0].table()["distance_m"].iloc[0]
    assert refusals == [(str(tmp_path / "notes.txt"), ["not a .gpx, .tcx or .fit file"]),
                        (str(tmp_path / "gone"), ["no such file or folder"])]


def test_threads_side_by_side_give_the_same(ride_gpx):
    paths = [ride_gpx]
    for relative in FORMAT_SAMPLES:
        try:
            paths.append(sample(relative))
        except pytest.skip.Exception:
            pass

    def figures(path):
        activity = drovik.read(path).activities[0]
        return activity.table(segment_length=1000), activity.stops(), activity.points()

    alone = [figures(path) for path in paths]
    results = [[None] * len(paths) for _ in range(4)]

    def work(slot):
        for i, path in enumerate(paths):
            results[slot][i] = figures(path)

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for run in results:
        for got, expected in zip(run, alone):
            for frame, reference in zip(got, expected):
                pandas.testing.assert_frame_equal(frame, reference)


def test_one_file_asked_by_threads_at_once_gives_each_its_options(ride_gpx):
    activity = drovik.read(ride_gpx).activities[0]
    expected = {threshold: activity.table(threshold=threshold) for threshold in (0, 5, 20)}
    failures = []

    def work(threshold):
        for _ in range(50):
            if not activity.table(threshold=threshold).equals(expected[threshold]):
                failures.append(threshold)

    threads = [threading.Thread(target=work, args=(t,)) for t in expected]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_help_reads_well():
    import pydoc
    page = pydoc.render_doc(drovik, renderer=pydoc.plaintext)
    for name in ("read", "summary", "ReadError", "table", "stops", "best_efforts", "points"):
        assert name in page
    text = drovik.__doc__ + "".join(
        getattr(drovik, name).__doc__ or "" for name in ("read", "summary", "ReadError", "File", "Activity"))
    for method in ("table", "stops", "best_efforts", "points"):
        assert getattr(drovik.Activity, method).__doc__
    assert "GIL" in text
