"""The Python section of bench/run_peers.sh: drovik's frames timed in the
process after `import drovik`, gpxpy on the same GPX, and the peak memory
that points() adds.

    python3 bench/python_peers.py RUNS GPX TCX FIT

prints one line per measure, "name value", for the script to read.
"""

import gc
import resource
import statistics
import subprocess
import sys
import time

import drovik


def median_seconds(runs, work):
    """The median time of `work`; what it gives is freed after the clock
    stops, as the report's process leaves its memory to the system."""
    times = []
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        kept = work()
        times.append(time.perf_counter() - start)
        del kept
    return statistics.median(times)


def table(path):
    activity = drovik.read(path).activities[0]
    return activity, activity.table()


def points(path):
    activity = drovik.read(path).activities[0]
    return activity, activity.points()


def gpxpy_moving(path):
    import gpxpy

    with open(path, encoding="utf-8") as file:
        return gpxpy.parse(file).get_moving_data()


def peak_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def resident_kb():
    with open("/proc/self/statm", encoding="ascii") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize() // 1024


def points_memory(path):
    """In a process of its own: the peak after read() and after points(),
    the resident memory before and after points(), and the bytes of the
    points' columns."""
    activity = drovik.read(path).activities[0]
    before, resident = peak_kb(), resident_kb()
    frame = activity.points()
    after, resident_after = peak_kb(), resident_kb()
    columns = sum(frame[name].to_numpy().nbytes for name in frame.columns)
    print(before, after, resident, resident_after, columns)


def main():
    if sys.argv[1] == "--points-memory":
        points_memory(sys.argv[2])
        return
    runs = int(sys.argv[1])
    gpx, tcx, fit = sys.argv[2:5]
    for name, path in (("gpx", gpx), ("tcx", tcx), ("fit", fit)):
        print(f"table_{name} {median_seconds(runs, lambda: table(path)):.3f}")
    print(f"points_gpx {median_seconds(runs, lambda: points(gpx)):.3f}")
    before, after, resident, resident_after, columns = subprocess.run(
        [sys.executable, __file__, "--points-memory", gpx], capture_output=True, check=True, text=True
    ).stdout.split()
    print(f"points_growth_mb {(int(after) - int(before)) / 1024:.1f}")
    print(f"points_resident_mb {(int(resident_after) - int(resident)) / 1024:.1f}")
    print(f"points_columns_mb {int(columns) / 2**20:.1f}")
    # gpxpy takes long enough on a million points that one run tells.
    start = time.perf_counter()
    gpxpy_moving(gpx)
    print(f"gpxpy_gpx {time.perf_counter() - start:.3f}")


if __name__ == "__main__":
    main()
