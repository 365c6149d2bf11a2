#!/usr/bin/python3
"""Checks a night chart written by `velmora chart` with an XML parser of its own.

Arguments: the SVG file and the preview export (CSV) written by the same run. The SVG must
parse as XML, be an SVG document, and hold exactly one marker per image with a reference
instant (an export row of kind FITS with an exposure time): an element inside a group of class
"markers" carrying that image's path, time and value, its group the status, as the export
gives them.
"""

import csv
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def main():
    svg_path, export_path = sys.argv[1], sys.argv[2]
    tree = ET.parse(svg_path)  # raises on anything that is not well-formed XML
    root = tree.getroot()
    if root.tag != SVG + "svg":
        print(f"{svg_path}: root element is {root.tag}, not svg", file=sys.stderr)
        return 1
    markers = {}
    for group in root.iter(SVG + "g"):
        if "markers" not in group.get("class", "").split():
            continue
        for element in group:
            path = element.get("data-path")
            if path is None:
                print(f"{svg_path}: a marker without data-path", file=sys.stderr)
                return 1
            if path in markers:
                print(f"{svg_path}: two markers for {path}", file=sys.stderr)
                return 1
            markers[path] = (element, group)

    with open(export_path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.DictReader(f, delimiter=";"))
    images = {row["Originalname"]: row for row in rows if row["Art"] == "FITS" and row["Aufnahme_UTC"]}
    failures = []
    if set(markers) != set(images):
        failures.append(f"markers {len(markers)} for {len(images)} images with an instant; "
                        f"missing {sorted(set(images) - set(markers))[:3]}, extra {sorted(set(markers) - set(images))[:3]}")
    for path, row in images.items():
        if path not in markers:
            continue
        element, group = markers[path]
        if element.get("data-time") != row["Aufnahme_UTC"].replace(" ", "T") + "Z":
            failures.append(f"{path}: time {element.get('data-time')} against {row['Aufnahme_UTC']}")
        if element.get("data-sqm") != row["SQM_mpsas"]:
            failures.append(f"{path}: value {element.get('data-sqm')} against {row['SQM_mpsas']}")
        if group.get("data-status") != row["Status"]:
            failures.append(f"{path}: status {group.get('data-status')} against {row['Status']}")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    red = sum(1 for _, g in markers.values() if "without-reading" in g.get("class", ""))
    print(f"{svg_path}: well-formed SVG, {len(markers)} markers ({red} without a valid reading) for "
          f"{len(images)} images with an instant; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
