#!/usr/bin/python3
"""Holds Velmora's writes into XISF images to an independent reader (xml.etree and numpy).

Usage: verify_xisf.py VELMORA MAKE-EXAMPLE-NIGHT WORKFOLDER. For N.I.N.A.'s and PixInsight's
layouts, writes an XISF night with make-example-night (every second image with a header that
fills its room, so SQM must move its blocks), applies it with the velmora command line, and
requires of every image: exactly one SQM FITSKeyword in the first image, a number equal to the
value in the new file name and with the SQM comment; every attached block (found by every
location attribute) holds the original's bytes, the image's pixels read by numpy equal too; all
blocks moved by one distance, a multiple of the layout's alignment (none for an image written in
place); and the XML is the original's but for that keyword and the positions. Then undo must give
back every file byte for byte. Exits 1 on the first failure, naming it.
"""
import hashlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import numpy as np

NAMESPACE = "{http://www.pixinsight.com/xisf}"
ALIGNMENT = {"nina": 1024, "pixinsight": 4096}
SQM_ELEMENT = re.compile(rb'<FITSKeyword name="SQM" value="[^"]*" comment="[^"]*"/>')
POSITION = re.compile(rb"attachment:([0-9]+):")


def xml_of(raw: bytes) -> bytes:
    if raw[:8] != b"XISF0100":
        raise AssertionError("no XISF signature")
    length = int.from_bytes(raw[8:12], "little")
    if 16 + length > len(raw):
        raise AssertionError("header beyond the file")
    return raw[16:16 + length]


def blocks_of(raw: bytes):
    """Every attached block in document order: (element tag, position, size)."""
    root = ElementTree.fromstring(xml_of(raw).rstrip(b"\0"))
    found = []
    for element in root.iter():
        location = element.get("location", "")
        if location.startswith("attachment:"):
            position, size = (int(part) for part in location.split(":")[1:3])
            if position + size > len(raw):
                raise AssertionError(f"block {element.tag} beyond the file")
            found.append((element.tag, position, size))
    return root, found


def pixels_of(raw: bytes) -> np.ndarray:
    root, _ = blocks_of(raw)
    image = root.find(NAMESPACE + "Image")
    width, height, _ = (int(part) for part in image.get("geometry").split(":"))
    position, size = (int(part) for part in image.get("location").split(":")[1:3])
    if image.get("sampleFormat") != "UInt16" or size != width * height * 2:
        raise AssertionError("not the night's UInt16 image")
    return np.frombuffer(raw[position:position + size], dtype="<u2").reshape(height, width)


def sqm_of(raw: bytes):
    root, _ = blocks_of(raw)
    image = root.find(NAMESPACE + "Image")
    keywords = [k for k in image.findall(NAMESPACE + "FITSKeyword") if k.get("name") == "SQM"]
    if len(keywords) != 1:
        raise AssertionError(f"{len(keywords)} SQM keywords in the first image")
    if "[mag/arcsec^2]" not in keywords[0].get("comment", ""):
        raise AssertionError(f"SQM comment {keywords[0].get('comment')!r}")
    return float(keywords[0].get("value"))


def check_image(name: str, before: bytes, after: bytes, alignment: int) -> int:
    """Returns the distance the blocks moved."""
    value = sqm_of(after)
    named = float(re.search(r"_SQM_([0-9]+\.[0-9]{2})\.xisf$", name).group(1))
    if abs(value - named) > 0.005 + 1e-9:
        raise AssertionError(f"{name}: SQM {value} but the name says {named}")
    _, old_blocks = blocks_of(before)
    _, new_blocks = blocks_of(after)
    if [(tag, size) for tag, _, size in old_blocks] != [(tag, size) for tag, _, size in new_blocks]:
        raise AssertionError(f"{name}: not the same blocks")
    moves = {new - old for (_, old, _), (_, new, _) in zip(old_blocks, new_blocks)}
    if len(moves) != 1:
        raise AssertionError(f"{name}: blocks moved by different distances {sorted(moves)}")
    delta = moves.pop()
    if delta % alignment != 0 or delta < 0:
        raise AssertionError(f"{name}: blocks moved by {delta}, not a multiple of {alignment}")
    for (tag, old, size), (_, new, _) in zip(old_blocks, new_blocks):
        if after[new:new + size] != before[old:old + size]:
            raise AssertionError(f"{name}: block {tag} changed")
    if not np.array_equal(pixels_of(after), pixels_of(before)):
        raise AssertionError(f"{name}: the pixels differ")
    moved = POSITION.sub(lambda m: b"attachment:%d:" % (int(m.group(1)) + delta), xml_of(before).rstrip(b"\0"))
    if SQM_ELEMENT.sub(b"", xml_of(after).rstrip(b"\0"), count=1) != moved:
        raise AssertionError(f"{name}: the XML changed beyond the SQM keyword and the positions")
    return delta


def night_of(velmora: str, maker: str, work: Path, layout: str) -> int:
    out = work / layout
    subprocess.run([maker, "--out", str(out), "--format", "xisf", "--xisf-layout", layout, "--xisf-full-headers",
                    "--per-filter", "3", "--filters", "Red,Blue", "--no-late-image"],
                   check=True, capture_output=True)
    night = out / "M42"
    originals = {p.relative_to(night): p.read_bytes() for p in night.rglob("*.xisf")}
    options = ["--csv", str(out / "sqm.csv"), "--folder", str(night), "--no-rename-folders", "--yes"]
    subprocess.run([velmora, "apply"] + options, check=True, capture_output=True)
    grown = in_place = 0
    for relative, before in originals.items():
        renamed = list((night / relative.parent).glob(relative.stem + "_SQM_*.xisf"))
        if len(renamed) != 1:
            raise AssertionError(f"{layout}: {relative} was not renamed once")
        delta = check_image(f"{layout}/{renamed[0].name}", before, renamed[0].read_bytes(), ALIGNMENT[layout])
        if delta:
            grown += 1
        else:
            in_place += 1
    if grown == 0 or in_place == 0:
        raise AssertionError(f"{layout}: {grown} grown and {in_place} in-place headers; both kinds were wanted")

    protocol = next(night.glob("Velmora_*.csv"))
    subprocess.run([velmora, "undo", str(protocol), "--yes"], check=True, capture_output=True)
    now = {p.relative_to(night): hashlib.sha256(p.read_bytes()).hexdigest() for p in night.rglob("*.xisf")}
    if now != {k: hashlib.sha256(v).hexdigest() for k, v in originals.items()}:
        raise AssertionError(f"{layout}: undo did not give back every image byte for byte")
    return len(originals)


def main() -> int:
    velmora, maker, work = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    counts = {layout: night_of(velmora, maker, work, layout) for layout in ALIGNMENT}
    print("XISF OK: " + ", ".join(f"{n} {layout} images" for layout, n in counts.items()) +
          " applied (half of them with moved blocks), read independently and undone byte for byte")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print(f"XISF FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
