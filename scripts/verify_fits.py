#!/usr/bin/python3
"""Checks prepared FITS images with astropy, independently of CFITSIO and of Velmora's own code.

Usage: verify_fits.py FOLDER, where FOLDER holds NAME.orig.fits (the image as generated),
NAME.fits (the same image after the SQM header writer) and manifest.txt with one line
"NAME VALUE CHECKSUMS" per image. For each image it requires: exactly one numeric SQM card
with the value and comment; valid CHECKSUM and DATASUM in every HDU that has them, present in
the primary HDU exactly when the original had checksum cards; all other primary cards unchanged
and in order; the primary data, every extension HDU and every byte behind the primary header
identical to the original. Exits 1 on the first image that fails, naming the reason.
"""
import sys
import warnings
from pathlib import Path

from astropy.io import fits

COMMENT = "[mag/arcsec^2] Sky brightness (Lumerix)"
CHANGING = {"SQM", "CHECKSUM", "DATASUM"}


def header_length(raw: bytes) -> int:
    for offset in range(0, len(raw) - 79, 80):
        if raw[offset:offset + 8] == b"END     ":
            return (offset // 2880 + 1) * 2880
    raise ValueError("no END card in the primary header")


def lasting_cards(header):
    return [card.image for card in header.cards if card.keyword not in CHANGING]


def check(folder: Path, name: str, value: float, had_checksums: bool) -> None:
    original = folder / f"{name}.orig.fits"
    prepared = folder / f"{name}.fits"
    raw_original = original.read_bytes()
    raw_prepared = prepared.read_bytes()
    tail_original = raw_original[header_length(raw_original):]
    tail_prepared = raw_prepared[header_length(raw_prepared):]
    if tail_original != tail_prepared:
        raise AssertionError("bytes behind the primary header differ")

    with warnings.catch_warnings():
        # A failed checksum on opening is a warning in astropy; here it is a failure.
        warnings.simplefilter("error")
        with fits.open(prepared, checksum=True, mode="readonly") as new, \
             fits.open(original, mode="readonly") as old:
            if len(new) != len(old):
                raise AssertionError(f"{len(new)} HDUs instead of {len(old)}")
            primary = new[0].header
            cards = [card for card in primary.cards if card.keyword == "SQM"]
            if len(cards) != 1:
                raise AssertionError(f"{len(cards)} SQM cards")
            card = cards[0]
            if not isinstance(card.value, float):
                raise AssertionError(f"SQM is {type(card.value).__name__}, not a floating-point number")
            if abs(card.value - value) > 1e-12:
                raise AssertionError(f"SQM {card.value!r} instead of {value!r}")
            if card.comment != COMMENT:
                raise AssertionError(f"SQM comment {card.comment!r}")
            has_checksum = "CHECKSUM" in primary
            has_datasum = "DATASUM" in primary
            if had_checksums and not (has_checksum and has_datasum):
                raise AssertionError("CHECKSUM/DATASUM missing although the image had checksum cards")
            if not had_checksums and (has_checksum or has_datasum):
                raise AssertionError("CHECKSUM/DATASUM added to an image without checksum cards")
            if lasting_cards(primary) != lasting_cards(old[0].header):
                raise AssertionError("other primary header cards changed")
            for index, hdu in enumerate(new):
                if "CHECKSUM" in hdu.header and hdu.verify_checksum() != 1:
                    raise AssertionError(f"CHECKSUM of HDU {index} invalid")
                if "DATASUM" in hdu.header and hdu.verify_datasum() != 1:
                    raise AssertionError(f"DATASUM of HDU {index} invalid")
                before = old[index]
                if index > 0 and hdu.header.tostring() != before.header.tostring():
                    raise AssertionError(f"header of HDU {index} differs")
                if (hdu.data is None) != (before.data is None):
                    raise AssertionError(f"data of HDU {index} appeared or vanished")
                if hdu.data is not None and hdu.data.tobytes() != before.data.tobytes():
                    raise AssertionError(f"data of HDU {index} differs")


def main() -> int:
    folder = Path(sys.argv[1])
    entries = [line.split() for line in (folder / "manifest.txt").read_text().splitlines() if line.strip()]
    if not entries:
        print("verify_fits: empty manifest", file=sys.stderr)
        return 1
    for name, value, checksums in entries:
        try:
            check(folder, name, float(value), checksums == "1")
        except Exception as failure:  # every failure names the image
            print(f"astropy check FAILED for {name}: {failure}", file=sys.stderr)
            return 1
        print(f"astropy check OK: {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
