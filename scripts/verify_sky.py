#!/usr/bin/python3
"""Holds the night chart's sun and moon (ERFA through Velmora's core) to astropy.

Reads the lines of the chart_sky_table program (the command given as arguments) and checks:
sun altitude within 0.1 degree, moon altitude within 0.5 degree (topocentric), every twilight
boundary within 2 minutes of astropy's crossing of -0, -6, -12 or -18 degrees, no boundary
missing or invented, and the moon's illuminated fraction within 0.02. astropy runs offline:
its built-in ephemeris, no download of Earth-orientation tables.
"""

import subprocess
import sys
import warnings

import numpy as np
from astropy import units as u
from astropy.coordinates import AltAz, EarthLocation, get_body, solar_system_ephemeris
from astropy.time import Time
from astropy.utils import iers

iers.conf.auto_download = False
iers.conf.auto_max_age = None
try:
    iers.conf.iers_degraded_accuracy = "warn"
except AttributeError:
    pass
warnings.simplefilter("ignore")
solar_system_ephemeris.set("builtin")

THRESHOLDS = {(0, 1): 0.0, (1, 2): -6.0, (2, 3): -12.0, (3, 4): -18.0}


def altitudes(body, location, seconds):
    times = Time(np.asarray(seconds, dtype=float), format="unix", scale="utc")
    frame = AltAz(obstime=times, location=location)
    return get_body(body, times, location).transform_to(frame).alt.deg


def crossings(location, start, end, threshold, sun_grid):
    """Instants where the sun crosses the threshold between start and end (1-minute grid)."""
    times, alts = sun_grid
    found = []
    for i in range(len(times) - 1):
        a, b = alts[i] - threshold, alts[i + 1] - threshold
        if (a < 0) != (b < 0):
            found.append(times[i] + a / (a - b) * (times[i + 1] - times[i]))
    return found


def rows_by_site(lines, kind):
    """The rows of one kind grouped by their site (latitude, longitude, height), in the order the
    sites first appear, each group with the site's key and location."""
    groups = {}
    for row in lines:
        if row[0] == kind:
            groups.setdefault(tuple(row[1:4]), []).append(row)
    for key, rows in groups.items():
        lat, lon, height = map(float, key)
        yield key, EarthLocation.from_geodetic(lon * u.deg, lat * u.deg, height * u.m), rows


def main():
    output = subprocess.run(sys.argv[1:], check=True, capture_output=True, text=True).stdout
    lines = [line.split() for line in output.splitlines() if line.strip()]
    failures = []
    checked = {"sun": 0, "moon": 0, "boundary": 0, "illumination": 0, "bright nights": 0}
    worst = {"sun": 0.0, "moon": 0.0, "boundary": 0.0}

    for key, location, rows in rows_by_site(lines, "alt"):
        seconds = [float(r[4]) for r in rows]
        sun = altitudes("sun", location, seconds)
        moon = altitudes("moon", location, seconds)
        for row, s, m in zip(rows, sun, moon):
            ds, dm = abs(float(row[5]) - s), abs(float(row[6]) - m)
            worst["sun"] = max(worst["sun"], ds)
            worst["moon"] = max(worst["moon"], dm)
            checked["sun"] += 1
            checked["moon"] += 1
            if ds > 0.1:
                failures.append(f"sun {key} {row[4]}: core {row[5]} astropy {s:.4f}")
            if dm > 0.5:
                failures.append(f"moon {key} {row[4]}: core {row[6]} astropy {m:.4f}")

    for key, location, rows in rows_by_site(lines, "phase"):
        # Consecutive rows of one key may belong to different days: split where a run restarts.
        days, current = [], []
        for row in rows:
            if current and abs(float(row[4]) - float(current[-1][5])) > 1:
                days.append(current)
                current = []
            current.append(row)
        days.append(current)
        for day in days:
            start, end = float(day[0][4]), float(day[-1][5])
            grid_times = np.arange(start, end + 1, 60.0)
            grid = (grid_times, altitudes("sun", location, grid_times))
            core = {}
            for before, after in zip(day, day[1:]):
                pair = tuple(sorted((int(before[6]), int(after[6]))))
                core.setdefault(THRESHOLDS[pair], []).append(float(after[4]))
            for threshold in sorted(set(THRESHOLDS.values())):
                expected = crossings(location, start, end, threshold, grid)
                got = core.get(threshold, [])
                # A crossing within a minute of either end cannot be placed fairly by either side.
                expected = [t for t in expected if start + 60 < t < end - 60]
                got = [t for t in got if start + 60 < t < end - 60]
                checked["boundary"] += len(expected)
                if len(expected) != len(got):
                    failures.append(f"boundaries {key} from {start:.0f} at {threshold}: core {got} astropy {expected}")
                    continue
                for g, e in zip(sorted(got), sorted(expected)):
                    worst["boundary"] = max(worst["boundary"], abs(g - e))
                    if abs(g - e) > 120:
                        failures.append(f"boundary {key} {threshold}: core {g:.0f} astropy {e:.0f} ({g - e:+.0f} s)")
            if grid[1].min() > -12:
                # The Arctic summer: the sun stays above -12 degrees, so astronomical twilight
                # never begins, and the chart must not claim it does.
                checked["bright nights"] += 1
                if any(int(r[6]) >= 3 for r in day):
                    failures.append(f"{key} from {start:.0f}: core shows astronomical twilight or night, "
                                    f"astropy's sun stays above {grid[1].min():.2f}")

    for row in (r for r in lines if r[0] == "illumination"):
        t = Time(float(row[1]), format="unix", scale="utc")
        sun = get_body("sun", t)
        moon = get_body("moon", t)
        elongation = sun.separation(moon).rad
        phase_angle = np.arctan2(sun.distance * np.sin(elongation), moon.distance - sun.distance * np.cos(elongation))
        fraction = (1 + np.cos(phase_angle)) / 2
        checked["illumination"] += 1
        if abs(float(row[2]) - float(fraction)) > 0.02:
            failures.append(f"illumination {row[1]}: core {row[2]} astropy {float(fraction):.4f}")

    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    print(f"sun and moon against astropy: {checked['sun']} sun and {checked['moon']} moon altitudes, "
          f"{checked['boundary']} twilight boundaries, {checked['illumination']} illuminated fractions, "
          f"{checked['bright nights']} nights without astronomical darkness; largest differences: sun "
          f"{worst['sun']:.4f} deg, moon {worst['moon']:.4f} deg, boundary {worst['boundary']:.0f} s; "
          f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
