#!/usr/bin/python3
"""Holds Velmora's writes into tile-compressed FITS to fpack, funpack, fitsverify and astropy.

Usage: verify_compressed.py VELMORA WORKFOLDER. Writes a night of images with astropy, packs
them with fpack (Rice; one kept under the name .fits), applies the night with the velmora
command line, and requires of every image: astropy opens it with checksum verification (as
errors) and finds SQM in the compressed image's own header and not in the empty primary one;
the decompressed pixels equal the original's; every byte behind the header span is unchanged;
fitsverify finds neither error nor warning; funpack -C (keeping the stored checksums) restores
an image whose CHECKSUM, made from ZHECKSUM, fitsverify accepts. Then undo must give back every
packed file byte for byte. Exits 1 on the first failure, naming it.
"""
import hashlib
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
from astropy.io import fits


def span_length(raw: bytes) -> int:
    """Primary header, and the compressed table's header behind an empty primary HDU."""
    def end_of(offset):
        for card in range(offset, len(raw) - 79, 80):
            if raw[card:card + 8] == b"END     ":
                return ((card - offset) // 2880 + 1) * 2880 + offset
        raise ValueError("no END card")
    primary = end_of(0)
    return end_of(primary) if raw[primary:primary + 8] == b"XTENSION" else primary


def verified(path: Path) -> None:
    report = subprocess.run(["fitsverify", str(path)], capture_output=True, text=True).stdout
    if "found 0 warning(s) and 0 error(s)" not in report:
        raise AssertionError(f"fitsverify on {path.name}:\n{report}")


def main() -> int:
    velmora, work = sys.argv[1], Path(sys.argv[2])
    night = work / "M42"
    red = night / "Red"
    red.mkdir(parents=True)
    log = ["date;time;mpsas"] + [f"10.06.2024;21:{m:02d}:00;{20.5 + m / 10:.1f}" for m in range(11)]
    (night / "log.csv").write_text("\r\n".join(log) + "\r\n")
    pixels = {}
    for minute, (name, checksum) in enumerate([("Red_0001", True), ("Red_0002", False), ("Red_0003", True)], 1):
        data = ((np.arange(48 * 64) * (7 + minute)) % 3000 + 1000).astype(np.int16).reshape(48, 64)
        header = fits.Header()
        header["DATE-OBS"] = f"2024-06-10T21:{minute:02d}:00"
        header["EXPTIME"] = 0.0
        header["MPSAS"] = 20.4
        plain = red / f"{name}.fits"
        fits.PrimaryHDU(data, header=header).writeto(plain, checksum=checksum)
        subprocess.run(["fpack", "-r", str(plain)], check=True)
        plain.unlink()
        pixels[name] = data
    # A compressed image kept under a plain name, as capture programs save them.
    (red / "Red_0003.fits.fz").rename(red / "Red_0003.fits")
    packed = {p.name: p.read_bytes() for p in red.iterdir() if p.name != "log.csv"}

    options = ["--csv", str(night / "log.csv"), "--folder", str(night), "--csv-time", "utc", "--fits-time", "utc",
               "--no-rename-folders", "--yes"]
    subprocess.run([velmora, "apply"] + options, check=True, capture_output=True)
    expected = {"Red_0001": ("Red_0001_SQM_20.60.fits.fz", 20.6), "Red_0002": ("Red_0002_SQM_20.70.fits.fz", 20.7),
                "Red_0003": ("Red_0003_SQM_20.80.fits", 20.8)}
    for name, (target, value) in expected.items():
        path = red / target
        raw = path.read_bytes()
        original = packed[name + (".fits" if name == "Red_0003" else ".fits.fz")]
        if raw[span_length(raw):] != original[span_length(original):]:
            raise AssertionError(f"{target}: the compressed data changed")
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with fits.open(path, checksum=True) as hdus:
                if "SQM" in hdus[0].header:
                    raise AssertionError(f"{target}: SQM in the empty primary header")
                image = hdus[1]
                if not isinstance(image, fits.CompImageHDU):
                    raise AssertionError(f"{target}: HDU 1 is no compressed image")
                if abs(image.header["SQM"] - value) > 1e-9 or "[mag/arcsec^2]" not in image.header.comments["SQM"]:
                    raise AssertionError(f"{target}: SQM card {image.header.get('SQM')!r}")
                if not np.array_equal(image.data, pixels[name]):
                    raise AssertionError(f"{target}: the pixels differ")
        verified(path)
        restored = work / f"{name}.restored.fits"
        subprocess.run(["funpack", "-C", "-O", str(restored), str(path)], check=True)
        verified(restored)
        with fits.open(restored) as hdus:
            if abs(hdus[0].header["SQM"] - value) > 1e-9:
                raise AssertionError(f"{restored.name}: funpack lost SQM")

    protocol = next(night.glob("Velmora_*.csv"))
    subprocess.run([velmora, "undo", str(protocol), "--yes"], check=True, capture_output=True)
    now = {p.name: p.read_bytes() for p in red.iterdir() if p.name != "log.csv"}
    if {k: hashlib.sha256(v).hexdigest() for k, v in now.items()} != \
       {k: hashlib.sha256(v).hexdigest() for k, v in packed.items()}:
        raise AssertionError("undo did not give back every packed file byte for byte")
    print(f"compressed FITS OK: {len(expected)} packed images applied, verified, unpacked and undone")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print(f"compressed FITS FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
