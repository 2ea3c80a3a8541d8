"""What the module's tests share: the report to hold the module to, the
real device files where present, and small files written in the test."""

import os
import subprocess

import pytest

REPORT = os.environ.get("DROVIK_REPORT", "drovik-report")
SAMPLES = os.environ.get("DROVIK_SAMPLES_DIR", os.path.join(os.path.dirname(__file__), "../../../shared/samples"))


def run_report(*arguments):
    """drovik-report's stdout, stderr lines and exit status."""
    done = subprocess.run([REPORT, *arguments], capture_output=True, check=False)
    return done.stdout, done.stderr.decode("utf-8", errors="surrogateescape").splitlines(), done.returncode


def sample(relative):
    path = os.path.join(SAMPLES, relative)
    if not os.path.exists(path):
        pytest.skip(f"sample file {relative} not present in {SAMPLES}")
    return path


@pytest.fixture
def samples_dir():
    if not os.path.isdir(SAMPLES):
        pytest.skip(f"no sample files in {SAMPLES}")
    return SAMPLES


def gpx_text(segments, name="Fixture ride"):
    """A GPX track: one list of (seconds, latitude, longitude, heart rate or
    None) per segment, times from 2024-03-10T08:00:00Z, elevations 100 m
    plus a metre per point."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<gpx version="1.1" creator="test">',
             f"<trk><name>{name}</name>"]
    count = 0
    for points in segments:
        lines.append("<trkseg>")
        for seconds, latitude, longitude, heart_rate in points:
            minute, second = divmod(seconds, 60)
            hour, minute = divmod(minute, 60)
            lines.append(f'<trkpt lat="{latitude}" lon="{longitude}"><ele>{100 + count}</ele>'
                         f"<time>2024-03-10T{8 + hour:02d}:{minute:02d}:{second:02d}Z</time>")
            if heart_rate is not None:
                lines.append(f"<extensions><hr>{heart_rate}</hr></extensions>")
            lines.append("</trkpt>")
            count += 1
        lines.append("</trkseg>")
    lines += ["</trk>", "</gpx>", ""]
    return "\n".join(lines)


def ride_segments():
    """Two segments of a ride north at about 5 m/s with a 40 s halt in the
    first and a point without a heart rate in the second."""
    first = [(t, 46.0 + 0.000045 * t, 14.5, 120 + t % 7) for t in range(0, 200, 5)]
    first += [(200 + t, 46.0 + 0.000045 * 200, 14.5, 110) for t in range(5, 45, 5)]
    second = [(400 + t, 46.01 + 0.000045 * t, 14.5, None if t == 50 else 130) for t in range(0, 300, 10)]
    return [first, second]


@pytest.fixture
def ride_gpx(tmp_path):
    path = tmp_path / "ride.gpx"
    path.write_text(gpx_text(ride_segments()))
    return str(path)
