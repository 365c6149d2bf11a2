#!/usr/bin/python3
"""Holds the clock check's sky background of an image to astropy.

Usage: verify_backgrounds.py FOLDER [--windows] COMMAND...: writes a table of FITS images with
astropy into FOLDER (every BITPIX, BZERO 32768, BSCALE, BLANK, NaN, an image extension behind an
empty primary HDU, tile-compressed images; sky noise with stars and hot pixels), runs COMMAND
(the fits_background_of program, which prints the level Velmora measures from a sample of the
pixels) on them, and requires each level within 0.5 % of the median of astropy's
sigma_clipped_stats (3 sigma, at most 5 rounds) over all the image's pixels as astropy reads
them, and the sample to have read no more of the data than its budget: an eighth of the data
(at least one 2880-byte block) for an uncompressed image. With --windows the program runs
under Wine and gets Windows paths. Exits 1 when any image fails.
"""

import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
from astropy.io import fits
from astropy.stats import sigma_clipped_stats

TOLERANCE = 0.005
WIDTH, HEIGHT = 640, 480


def sky(level, sigma, seed, blank_fraction=0.0):
    """Sky noise with stars (Gaussian blobs) and hot pixels, and blank (NaN) pixels."""
    rng = np.random.default_rng(seed)
    image = rng.normal(level, sigma, size=(HEIGHT, WIDTH))
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    for _ in range(120):
        cy, cx = rng.uniform(0, HEIGHT), rng.uniform(0, WIDTH)
        width = rng.uniform(1.0, 3.0)
        peak = sigma * rng.uniform(10, 400)
        near = (abs(y - cy) < 5 * width) & (abs(x - cx) < 5 * width)
        image[near] += peak * np.exp(-((y[near] - cy) ** 2 + (x[near] - cx) ** 2) / (2 * width ** 2))
    hot = rng.random(size=image.shape) < 0.01
    image[hot] = level + sigma * rng.uniform(50, 500, size=hot.sum())
    if blank_fraction:
        image[rng.random(size=image.shape) < blank_fraction] = np.nan
    return image


def integer_image(values, dtype, bzero=0.0, bscale=1.0, blank=None):
    """Stored integers for physical values, saturated at the type's range; NaN becomes BLANK."""
    info = np.iinfo(dtype)
    stored = np.clip(np.round((np.nan_to_num(values, nan=0.0) - bzero) / bscale), info.min, info.max)
    stored = stored.astype(dtype)
    if blank is not None:
        stored[np.isnan(values)] = blank
    return stored


BITPIX = {np.dtype(np.uint8): 8, np.dtype(np.int16): 16, np.dtype(np.int32): 32,
          np.dtype(np.float32): -32, np.dtype(np.float64): -64}


def write_raw(path, stored, bzero=0.0, bscale=1.0, blank=None, extension=False):
    """Writes the stored values byte for byte behind cards made here, so the scaling cards are
    exactly the ones given (astropy would rescale or drop them when writing data itself)."""
    def unit(cards, data):
        header = fits.Header()
        for key, value in cards:
            header[key] = value
        raw = header.tostring().encode("ascii")
        raw += b"" if data is None else data + b"\0" * (-len(data) % 2880)
        return raw

    axes = [("NAXIS", 2), ("NAXIS1", stored.shape[1]), ("NAXIS2", stored.shape[0])]
    scaling = ([("BSCALE", bscale)] if bscale != 1.0 else []) + ([("BZERO", bzero)] if bzero != 0.0 else []) + \
        ([("BLANK", blank)] if blank is not None else [])
    data = stored.astype(stored.dtype.newbyteorder(">")).tobytes()
    bitpix = ("BITPIX", BITPIX[stored.dtype])
    if extension:
        raw = unit([("SIMPLE", True), ("BITPIX", 8), ("NAXIS", 0), ("EXTEND", True)], None)
        raw += unit([("XTENSION", "IMAGE"), bitpix] + axes + [("PCOUNT", 0), ("GCOUNT", 1)] + scaling, data)
    else:
        raw = unit([("SIMPLE", True), bitpix] + axes + scaling, data)
    path.write_bytes(raw)


def make_images(folder):
    """Writes the table of images; returns their names in order."""
    names = []

    def raw(name, values, dtype, bzero=0.0, bscale=1.0, blank=None, extension=False):
        stored = integer_image(values, dtype, bzero, bscale, blank) if np.issubdtype(dtype, np.integer) \
            else ((values - bzero) / bscale).astype(dtype)
        write_raw(folder / f"{name}.fits", stored, bzero, bscale, blank, extension)
        names.append(name)

    raw("bitpix8", sky(100, 5, 1), np.uint8)
    raw("bitpix16", sky(1500, 20, 2), np.int16)
    raw("bitpix16_bzero32768", sky(40000, 50, 3), np.int16, bzero=32768.0)
    raw("bitpix32", sky(100000, 300, 4), np.int32)
    raw("bitpix-32_nan", sky(0.25, 0.004, 5, blank_fraction=0.2), np.float32)
    raw("bitpix-64", sky(1234.5, 7, 6), np.float64)
    raw("bitpix-32_bscale", sky(800, 9, 7), np.float32, bzero=100.0, bscale=2.0)
    raw("bscale", sky(3000, 10, 8), np.int16, bzero=1000.0, bscale=0.5)
    raw("blank", sky(1500, 20, 9, blank_fraction=0.3), np.int16, blank=-32768)
    raw("blank_bzero32768", sky(30000, 40, 10, blank_fraction=0.3), np.int16, bzero=32768.0, blank=-32768)
    raw("image_extension", sky(2000, 30, 11), np.int16, bzero=32768.0, extension=True)

    # Tile-compressed images as astropy writes them: rows as tiles.
    values = integer_image(sky(40000, 50, 12), np.uint16)
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(data=values, compression_type="RICE_1")]).writeto(
        folder / "rice_uint16.fits", overwrite=True)
    names.append("rice_uint16")
    values = sky(0.25, 0.004, 13, blank_fraction=0.1).astype(np.float32)
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(data=values, compression_type="GZIP_1")]).writeto(
        folder / "gzip_float32_nan.fits", overwrite=True)
    names.append("gzip_float32_nan")
    values = sky(1500, 20, 14).astype(np.int16)
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(data=values, compression_type="HCOMPRESS_1")]).writeto(
        folder / "hcompress_int16.fits", overwrite=True)
    names.append("hcompress_int16")
    return names


def astropy_level(path):
    """The sigma-clipped median of every pixel as astropy reads the file."""
    with fits.open(path) as hdus:
        hdu = next(h for h in hdus if h.data is not None and h.data.ndim >= 2)
        data = hdu.data.astype(np.float64)
        blank = hdu.header.get("BLANK")
        # astropy leaves integers as integers where it can (unscaled, or BZERO 32768 as
        # unsigned), blank pixels included, at the value BLANK scales to.
        if blank is not None and np.issubdtype(hdu.data.dtype, np.integer):
            scaled_blank = blank * hdu.header.get("BSCALE", 1.0) + hdu.header.get("BZERO", 0.0)
            data[hdu.data == scaled_blank] = np.nan
    return float(sigma_clipped_stats(data, sigma=3.0, maxiters=5)[1])


def main():
    folder = Path(sys.argv[1])
    arguments = sys.argv[2:]
    windows = bool(arguments) and arguments[0] == "--windows"
    if windows:
        arguments = arguments[1:]
    warnings.simplefilter("ignore")
    names = make_images(folder)
    paths = [folder / f"{name}.fits" for name in names]
    shown = ["Z:" + str(p.resolve()).replace("/", "\\") for p in paths] if windows else [str(p) for p in paths]
    run = subprocess.run(arguments + shown, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    if len(lines) != len(names):
        print(f"expected {len(names)} lines, got {len(lines)}:\n{run.stdout}{run.stderr}", file=sys.stderr)
        return 1
    failures = 0
    for name, path, line in zip(names, paths, lines):
        fields = line.split()
        if fields[0] == "FEHLER":
            print(f"{name}: FAILED, Velmora refused it: {line}")
            failures += 1
            continue
        ours = float(fields[0])
        values, _, read, budget, data = (int(f) for f in fields[1:6])
        theirs = astropy_level(path)
        difference = abs(ours - theirs) / abs(theirs)
        problems = []
        if difference > TOLERANCE:
            problems.append(f"differs by {100 * difference:.3f} %")
        if read > budget:
            problems.append(f"read {read} bytes of the data, budget {budget}")
        if not name.startswith(("rice", "gzip", "hcompress")) and budget > max(2880, data // 8):
            problems.append(f"budget {budget} above an eighth of {data} bytes")
        verdict = "ok" if not problems else "FAILED: " + "; ".join(problems)
        print(f"{name:22s} Velmora {ours:.6g}  astropy {theirs:.6g}  ({100 * difference:.3f} %, "
              f"{values} pixels, {read} of {data} data bytes read)  {verdict}")
        failures += bool(problems)
    if failures:
        print(f"{failures} of {len(names)} images FAILED", file=sys.stderr)
        return 1
    print(f"all {len(names)} background levels within {100 * TOLERANCE:.1f} % of astropy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
