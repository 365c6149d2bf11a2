#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/<target>/.

    scripts/make-fuzz-corpus.py [TARGET...]    (all targets when none is named)

Each seed is a well-formed input, or one that stops at a particular check, so that the fuzzer
starts from every branch of the parser instead of having to find the formats on its own. The
output is deterministic; run it again after changing a seed and commit the result.
"""
import hashlib
import os
import shutil
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

FNV_OFFSET = 14695981039346656037
FNV_PRIME = 1099511628211
FILE_CLOCK_EPOCH_OFFSET = 6437664000
# The modification time fuzz/entries.cpp gives the files of its undo fixture.
FIXTURE_MTIME = (1700000000 - FILE_CLOCK_EPOCH_OFFSET) * 1000000000


def fnv1a(data: bytes) -> int:
    h = FNV_OFFSET
    for b in data:
        h ^= b
        h = (h * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


# ---- FITS -----------------------------------------------------------------------------------

def card(text: str) -> bytes:
    return text.encode("latin-1").ljust(80, b" ")[:80]


def value_card(keyword: str, value: str, comment: str = "") -> str:
    text = keyword.ljust(8) + "= " + value.rjust(20)
    if comment:
        text += " / " + comment
    return text


def string_card(keyword: str, value: str, comment: str = "") -> str:
    text = keyword.ljust(8) + "= '" + value.replace("'", "''") + "'"
    if comment:
        text += " / " + comment
    return text


def header(cards, end=True) -> bytes:
    data = b"".join(card(c) for c in cards)
    if end:
        data += card("END")
    if len(data) % 2880:
        data += b" " * (2880 - len(data) % 2880)
    return data


def data_block(size: int) -> bytes:
    data = bytes((i * 7) & 0xFF for i in range(size))
    if size % 2880:
        data += b"\0" * (2880 - size % 2880)
    return data


PRIMARY = [value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "0")]


def fits_seeds():
    seeds = {}
    seeds["date_obs_exptime"] = header(PRIMARY + [
        string_card("DATE-OBS", "2024-03-01T21:30:00", "start of exposure"),
        value_card("EXPTIME", "300.0", "[s]")])
    seeds["date_obs_german_zone"] = header(PRIMARY + [
        string_card("DATE-OBS", "01.03.2024 21:30:00.5+01:00"),
        value_card("EXPOSURE", "1.2D2")])
    seeds["date_only_time_obs"] = header(PRIMARY + [
        string_card("DATE-OBS", "2024-03-01"), string_card("TIME-OBS", "21:30:00"),
        value_card("EXPTIME", "60")])
    seeds["mid_exposure_comment"] = header(PRIMARY + [
        string_card("DATE-OBS", "2024-10-27T02:30:00", "Mid-exposure time"),
        value_card("EXPTIME", "120"), string_card("TIMESYS", "UTC")])
    seeds["end_of_exposure"] = header(PRIMARY + [
        string_card("DATE-OBS", "2024-03-31T02:30:00", "end of exposure"),
        value_card("EXPTIME", "30")])
    seeds["date_avg_beg_end"] = header(PRIMARY + [
        string_card("DATE-AVG", "2024-01-01T00:00:10"), string_card("DATE-BEG", "2024-01-01"),
        string_card("TIME-BEG", "00:00:05"), string_card("DATE-END", "2024-01-01T00:00:15"),
        value_card("EXPTIME", "10")])
    seeds["julian"] = header(PRIMARY + [value_card("MJD-OBS", "60000.5"), value_card("JD-OBS", "2460000.5")])
    seeds["timesys_tt"] = header(PRIMARY + [
        string_card("TIMESYS", "TT"), string_card("DATE-OBS", "2024-03-01T21:30:00")])
    seeds["extension_date"] = (
        header([value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "2"),
                value_card("NAXIS1", "10"), value_card("NAXIS2", "12"), value_card("EXTEND", "T"),
                value_card("EXPTIME", "5")])
        + data_block(240)
        + header([string_card("XTENSION", "IMAGE"), value_card("BITPIX", "-32"), value_card("NAXIS", "1"),
                  value_card("NAXIS1", "3"), value_card("PCOUNT", "0"), value_card("GCOUNT", "1"),
                  string_card("DATE-OBS", "2024-03-01T21:30:00Z")])
        + data_block(12))
    seeds["bintable_then_image"] = (
        header(PRIMARY + [value_card("EXTEND", "T")])
        + header([string_card("XTENSION", "BINTABLE"), value_card("BITPIX", "8"), value_card("NAXIS", "2"),
                  value_card("NAXIS1", "8"), value_card("NAXIS2", "4"), value_card("PCOUNT", "16"),
                  value_card("GCOUNT", "1"), value_card("TFIELDS", "1")])
        + data_block(48)
        + header([string_card("XTENSION", "IMAGE"), value_card("BITPIX", "8"), value_card("NAXIS", "0"),
                  string_card("DATE-BEG", "2024-02-29T23:59:59.999"), value_card("EXPTIME", "0")]))
    long_header = PRIMARY + [
        "COMMENT   a long header that spans two blocks",
        "HISTORY   written by a camera",
        "HIERARCH ESO DET DIT = 1.0",
        "CONTINUE  '&'",
    ] + [value_card("KEY%d" % i, str(i)) for i in range(40)] + [
        string_card("DATE-OBS", "2024-07-01 12:00:00", "it''s quoted"),
        value_card("EXPTIME", "604800")]
    seeds["two_block_header"] = header(long_header)
    seeds["unterminated_string"] = header(PRIMARY + ["OBJECT  = 'M42", string_card("DATE-OBS", "2024-03-01T21:30:00")])
    seeds["simple_false"] = header([value_card("SIMPLE", "F"), value_card("NAXIS", "0")])
    seeds["short_file"] = header(PRIMARY)[:100]
    seeds["no_end"] = header(PRIMARY, end=False)
    seeds["bad_bitpix"] = header([value_card("SIMPLE", "T"), value_card("BITPIX", "12"), value_card("NAXIS", "1"),
                                  value_card("NAXIS1", "1e16")]) + header([string_card("XTENSION", "IMAGE")])
    return seeds


def image_bytes(fmt, values):
    return b"".join(struct.pack(">" + fmt, v) for v in values)


def sky_values(count, level, spread):
    """A deterministic sky with a hot pixel every 37th."""
    return [level + ((i * 7919) % (2 * spread + 1)) - spread + (20 * spread if i % 37 == 0 else 0) for i in range(count)]


def padded(data: bytes) -> bytes:
    return data + b"\0" * (-len(data) % 2880)


def gzip_tiles(width, height, level):
    """A GZIP_1 tile-compressed 16-bit image, one row per tile, as CFITSIO writes one."""
    import gzip
    tiles = [gzip.compress(image_bytes("h", sky_values(width, level, 20)), mtime=0) for _ in range(height)]
    heap = b"".join(tiles)
    table = b""
    offset = 0
    for tile in tiles:
        table += struct.pack(">ii", len(tile), offset)
        offset += len(tile)
    cards = [string_card("XTENSION", "BINTABLE"), value_card("BITPIX", "8"), value_card("NAXIS", "2"),
             value_card("NAXIS1", "8"), value_card("NAXIS2", str(height)), value_card("PCOUNT", str(len(heap))),
             value_card("GCOUNT", "1"), value_card("TFIELDS", "1"), string_card("TTYPE1", "COMPRESSED_DATA"),
             string_card("TFORM1", "1PB(%d)" % max(len(t) for t in tiles)), value_card("ZIMAGE", "T"),
             string_card("ZCMPTYPE", "GZIP_1"), value_card("ZBITPIX", "16"), value_card("ZNAXIS", "2"),
             value_card("ZNAXIS1", str(width)), value_card("ZNAXIS2", str(height)), value_card("ZTILE1", str(width)),
             value_card("ZTILE2", "1")]
    return header(cards) + padded(table + heap)


def pixel_sample_seeds():
    """Small images in every pixel encoding the sample reads, and a few that stop at a check."""
    s = {}
    axes = [value_card("NAXIS", "2"), value_card("NAXIS1", "48"), value_card("NAXIS2", "40")]
    n = 48 * 40

    def image(bitpix, fmt, values, extra=()):
        return header([value_card("SIMPLE", "T"), value_card("BITPIX", str(bitpix))] + axes + list(extra)) + \
            padded(image_bytes(fmt, values))

    s["bitpix8"] = image(8, "B", sky_values(n, 100, 5))
    s["bitpix16"] = image(16, "h", sky_values(n, 1500, 20))
    s["bitpix16_bzero"] = image(16, "h", [v - 32768 for v in sky_values(n, 40000, 50)],
                                [value_card("BZERO", "32768")])
    s["bitpix16_bscale_blank"] = image(16, "h", [-32768 if i % 5 == 0 else v for i, v in enumerate(sky_values(n, 3000, 10))],
                                       [value_card("BSCALE", "0.5"), value_card("BZERO", "1000"),
                                        value_card("BLANK", "-32768")])
    s["bitpix32"] = image(32, "i", sky_values(n, 100000, 300))
    s["bitpix-32_nan"] = image(-32, "f", [float("nan") if i % 4 == 0 else v / 4000.0
                                          for i, v in enumerate(sky_values(n, 1000, 16))])
    s["bitpix-64"] = image(-64, "d", [v + 0.5 for v in sky_values(n, 1234, 7)])
    s["cube"] = header([value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "3"),
                        value_card("NAXIS1", "16"), value_card("NAXIS2", "16"), value_card("NAXIS3", "3")]) + \
        padded(image_bytes("h", sky_values(16 * 16 * 3, 1000, 10)))
    s["extension"] = header(PRIMARY + [value_card("EXTEND", "T")]) + \
        header([string_card("XTENSION", "IMAGE"), value_card("BITPIX", "16")] + axes +
               [value_card("PCOUNT", "0"), value_card("GCOUNT", "1")]) + padded(image_bytes("h", sky_values(n, 900, 9)))
    s["gzip_tiles"] = header(PRIMARY + [value_card("EXTEND", "T")]) + gzip_tiles(48, 40, 2000)
    s["shorter_than_declared"] = s["bitpix16"][:2880 + 1000]
    s["no_image"] = header(PRIMARY)
    return s


def sqm_card(value="20.85", comment="[mag/arcsec^2] Sky brightness (Lumerix)"):
    return value_card("SQM", value, comment)


def primary_header_seeds():
    seeds = {}
    seeds["sqm_good"] = header(PRIMARY + [sqm_card()])
    seeds["sqm_twice"] = header(PRIMARY + [sqm_card(), sqm_card()])
    seeds["sqm_string"] = header(PRIMARY + [string_card("SQM", "20.85", "[mag/arcsec^2]")])
    seeds["sqm_no_unit"] = header(PRIMARY + [sqm_card(comment="Sky brightness")])
    seeds["sqm_other_value"] = header(PRIMARY + [sqm_card("2.085D1")])
    seeds["sqm_malformed"] = header(PRIMARY + [sqm_card("20,85x")])
    seeds["end_in_second_block"] = header(PRIMARY + [value_card("K%d" % i, "1") for i in range(34)] + [sqm_card()])
    seeds["end_block_missing"] = header(PRIMARY + [value_card("K%d" % i, "1") for i in range(34)] + [sqm_card()])[:2880]
    seeds["sqm_after_end"] = header(PRIMARY) [:80 * 3] + card("END") + card(sqm_card()) + b" " * (2880 - 80 * 5)
    seeds["not_simple"] = header([string_card("XTENSION", "IMAGE"), sqm_card()])
    return seeds


# ---- device logs ----------------------------------------------------------------------------

def csv_seeds():
    s = {}
    s["semicolon_german"] = b"Date;Time;MPSAS;Temp\r\n01.02.2024;21:00:00;20,85;3.5\r\n01.02.2024;21:01:00;20,86;3.4\r\n"
    s["comma_iso"] = b"date,time,mpsas\n2024-02-01,21:00:00Z,20.85\n2024-02-01,21:01:00+01:00,20.9\n"
    s["tab_bom"] = b"\xef\xbb\xbfdate\ttime\tmpsas,x\n2024-02-01\t21:00:00.25\t20.85\n"
    s["quoted_cells"] = (b'"date";"time";"mpsas"\n"01.02.2024";"21:00:00";"20,85"\n'
                         b'"01.02.2024" ;"21:00:01";"2""0"\n"01.02.2024";"21:00:02";"20\n85"\n')
    s["comments_blank_lines"] = (b"# Lumerix log;x\ndate;time;mpsas\n\n# remark;;\n  \n"
                                 b"01.02.2024;21:00:00;20.85\r\r01.02.2024;21:00:00;20.8500000001\n")
    s["contradiction"] = b"date;time;mpsas\n01.02.2024;21:00:00;20.85\n01.02.2024;21:00:00;20.86\n"
    s["dst_october"] = b"date;time;mpsas\n27.10.2024;02:30:00;20.85\n27.10.2024;03:00:00;20.85\n"
    s["dst_march"] = b"date;time;mpsas\n31.03.2024;01:59:59;20.85\n31.03.2024;02:30:00;20.85\n"
    s["before_1996"] = b"date;time;mpsas\n01.01.1996;00:30:00;20\n01.01.1970;00:00:00;-10\n"
    s["missing_column"] = b"date;time;sqm\n01.02.2024;21:00:00;20.85\n"
    s["too_few_columns"] = b"mpsas;date;time\n20.85;01.02.2024\n"
    s["implausible"] = b"date;time;mpsas\n01.02.2024;21:00:00;40.01\n"
    s["leap_second"] = b"date;time;mpsas\n2024-06-30;23:59:60;20\n"
    s["unclosed_quote"] = b'date;time;mpsas\n01.02.2024;"21:00:00;20\n'
    s["text_after_quote"] = b'date;time;mpsas\n01.02.2024;"21:00:00"x;20\n'
    s["header_only"] = b"date;time;mpsas\n"
    s["duplicate_header_names"] = b"date;time;mpsas;MPSAS\n2024-01-01;00:00:00;99;20\n"
    return s


# ---- community-standard logs ----------------------------------------------------------------

STANDARD = b"# Definition of the community standard for skyglow observations 1.0"
LOGGER = b"# Light Pollution Monitoring Data Format 1.0"


def community_header(first, columns, units, extra=(), end=b"# END OF HEADER", eol=b"\n"):
    lines = [first, b"# Number of header lines: 35"] + list(extra) + [columns, units]
    if end is not None:
        lines.append(end)
    return b"".join(line + eol for line in lines)


METER_COLUMNS = b"# UTC Date & Time, Local Date & Time, Temperature, Counts, Frequency, MSAS"
METER_UNITS = b"# YYYY-MM-DDTHH:mm:ss.fff;YYYY-MM-DDTHH:mm:ss.fff;Celsius;number;Hz;mag/arcsec^2"
VIENNA = [b"# Position (lat, lon, elev(m)): 48.2082, 16.3738, 171", b"# Local timezone: Europe/Vienna"]


def community_seeds():
    s = {}
    s["meter_crlf"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS, VIENNA, eol=b"\r\n") + (
        b"2024-02-01T21:00:00.000;2024-02-01T22:00:00.000;24.7;1;8.15;20.85\r\n"
        b"2024-02-01T21:01:00.000;2024-02-01T22:01:00.000;24.6;1;8.10;20.90\r\n")
    s["logger_bom"] = b"\xef\xbb\xbf" + community_header(
        LOGGER, b"# UTC Date & Time, Local Date & Time, Temperature, Voltage, MSAS, Record type",
        b"# YYYY-MM-DDTHH:mm:ss.fff;YYYY-MM-DDTHH:mm:ss.fff;Celsius;Volts;mag/arcsec^2;0=Initial, 1=Subsequent",
        [b"# Number of fields per line: 5", b"# Position: 47.0707, 15.4395, 353"]) + (
        b"2024-10-27T00:30:00.000;2024-10-27T02:30:00.000;19.0;4.99;17.71;0\n"
        b"2024-10-27T01:30:00.000;2024-10-27T02:30:00.000;19.0;4.99;17.80;1\n")
    s["photometer_empty_values"] = community_header(
        STANDARD, b"# UTC Date & Time, Local Date & Time, Enclosure Temperature, Sky Temperature, Frequency, MSAS, ZP, "
                  b"Sequence Number",
        b"# YYYY-MM-DDTHH:mm:ss.ffffff;YYYY-MM-DDTHH:mm:ss.ffffff;Celsius;Celsius;Hz;mag/arcsec^2;mag/arcsec^2;Number",
        [b"# Position: 40.4165, -3.7026, 667", b"# Local timezone: Europe/Madrid"]) + (
        b"2024-02-01T21:00:00.250000;2024-02-01T22:00:00.250000;9.1;-3.1;0.00;;20.44;1\n\n"
        b"# restart\n"
        b"2024-02-01T21:01:00.250000;2024-02-01T22:01:00.250000;9.1;-3.1;3.45;19,91;20.44;2\n")
    s["columns_any_order"] = (LOGGER + b"\n#msas, utc date & time\n#END OF HEADER  \r"
                              b"20.5;2024-02-01T21:00:00Z\r18;2024-02-01T21:00:01+01:00\r")
    s["no_end"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS, end=None) + (
        b"2024-02-01T21:00:00.000;x;1;1;1;20.85\n")
    s["no_columns"] = community_header(STANDARD, b"# Comment:", METER_UNITS)
    s["no_msas"] = community_header(STANDARD, b"# UTC Date & Time, Local Date & Time, SQM", METER_UNITS)
    s["too_few_cells"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS) + b"2024-02-01T21:00:00;x;1;1;1\n"
    s["bad_time"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS) + b"2024-02-30T21:00:00;x;1;1;1;20\n"
    s["contradiction"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS) + (
        b"2024-02-01T21:00:00;x;1;1;1;20\n2024-02-01T21:00:00.000;x;1;1;1;20.5\n")
    s["implausible"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS) + b"2024-02-01T21:00:00;x;1;1;1;40.01\n"
    s["odd_position"] = community_header(
        STANDARD, METER_COLUMNS, METER_UNITS,
        [b"# Positional accuracy: 5 m", b"# Position: N 48, 91, 1e400", b"# Position: 1, 2, 3", b"# Local timezone:"]) + (
        b"2024-02-01T21:00:00;x;1;1;1;20\n")
    s["device_csv"] = b"date;time;mpsas\n01.02.2024;21:00:00;20,85\n"
    s["reader_pro_title"] = community_header(b"# Community Standard Skyglow Data Format 1.0", METER_COLUMNS, METER_UNITS) + (
        b"2024-02-01T21:00:00.000;x;1;;;20.85\r\n2024-02-01T21:01:00.000;x;1;;;\r\n"
        b"2024-02-01T21:02:00.000;x;1;;;0.00\r\n")
    s["any_title_by_shape"] = (b"# Station 7 export\n# UTC Date & Time, MSAS\n# END OF HEADER\n"
                               b"2024-02-01T21:00:00;-0.12\n2024-02-01T21:01:00;498.8\n2024-02-01T21:02:00;19.5\n")
    s["shape_without_columns"] = b"# Station 7\n# END OF HEADER\n2024-02-01T21:00:00;20\n"
    s["repeated_hour"] = community_header(STANDARD, METER_COLUMNS, METER_UNITS) + (
        b"2025-11-02T06:00:51;x;1;1;1;19.21\n2025-11-02T06:30:51;x;1;1;1;19.3\n"
        b"2025-11-02T06:00:51;x;1;1;1;18.95\n2025-11-02T06:30:51;x;1;1;1;19\n2025-11-02T07:00:51;x;1;1;1;abc\n")
    return s


def table_seeds():
    s = {}
    s["datetime_obs_float32"] = b"datetime_obs,mpsas\n2024-02-01 21:00:00,19.2000007629395\n2024-02-01 21:01:00,0.0\n"
    s["hash_header_ut"] = (b"#UT, Tloc, SQM, Temp, RH\r\n"
                           b"2025-06-09T00:56:24.000, 2025-06-08T17:56:24.000, -0.12, 31.56 , 8 \r\n"
                           b"2025-06-09T00:56:24.000, 2025-06-08T17:56:24.000, -0.12, 31.44 , 9 \r\n"
                           b"2025-06-09T03:10:00.000, 2025-06-08T20:10:00.000, 19.41, 31.56 , 7 \r\n"
                           b"2025-06-09T03:11:00.000, 2025-06-08T20:11:00.000, 498.8, 31.56 , 7 \r\n")
    s["ecsv_comments"] = (b"# %ECSV 1.1\n# ---\n# delimiter: ','\n# datatype:\n# - {name: utc, datatype: string}\n"
                          b"# - {name: msas, datatype: float32}\nutc,msas\n2024-02-01T21:00:00Z,20.5\n# remark\n"
                          b"2024-02-01T21:01:00Z,20.6\n")
    s["semicolons_local"] = b"\xef\xbb\xbfTimestamp;Temperatur;MSAS\n2024-10-27 02:30:00;3,5;20,85\n"
    s["tabs_time_only"] = b"time\tmag/arcsec^2\n2024-02-01T21:00:00.1234567\t21\n2024-02-01T21:00:00.1234567\t21.5\n"
    s["quoted_cells"] = b'utc,sqm,note\n"2024-02-01 21:00:00","20.1","a\nb"\n2024-02-01 21:01:00,x,c\n'
    s["device_priority"] = b"date;time;mpsas;datetime\n01.02.2024;21:00:00;20,85;x\n"
    s["not_a_log"] = b"#\tUTC time,Local time,SB\n2024-01-03T02:01:00.070,2024-01-02T19:01:00.070,20.93\n"
    s["header_only"] = b"time_utc , mag_arcsec2\n"
    return s


def compressed_table(extra=(), rows=4):
    return header([string_card("XTENSION", "BINTABLE"), value_card("BITPIX", "8"), value_card("NAXIS", "2"),
                   value_card("NAXIS1", "8"), value_card("NAXIS2", str(rows)), value_card("PCOUNT", "40"),
                   value_card("GCOUNT", "1"), value_card("TFIELDS", "1"), string_card("TTYPE1", "COMPRESSED_DATA"),
                   string_card("TFORM1", "1PB(10)"), value_card("ZIMAGE", "T"), value_card("ZBITPIX", "16"),
                   value_card("ZNAXIS", "2"), value_card("ZNAXIS1", "8"), value_card("ZNAXIS2", str(rows)),
                   value_card("ZTILE1", "8"), value_card("ZTILE2", "1"), string_card("ZCMPTYPE", "RICE_1"),
                   string_card("DATE-OBS", "2024-02-01T21:00:00"), value_card("MPSAS", "20.1")] + list(extra))


def header_span_seeds():
    primary = header(PRIMARY + [value_card("EXTEND", "T")])
    data = data_block(8 * 4 + 40)
    s = {}
    s["compressed"] = primary + compressed_table() + data
    s["compressed_checksums"] = primary + compressed_table([
        string_card("ZHECKSUM", "0000000000000000"), string_card("ZDATASUM", "0"),
        string_card("CHECKSUM", "0000000000000000"), string_card("DATASUM", "0")]) + data
    s["compressed_with_sqm"] = primary + compressed_table([sqm_card()]) + data
    s["compressed_no_rows"] = primary + compressed_table(rows=0)
    s["compressed_cut"] = primary + compressed_table()[:2880 - 80 * 20]
    s["primary_with_data"] = header([value_card("SIMPLE", "T"), value_card("BITPIX", "8"), value_card("NAXIS", "1"),
                                     value_card("NAXIS1", "10")]) + data_block(10) + compressed_table() + data
    s["plain"] = header(PRIMARY + [string_card("DATE-OBS", "2024-02-01T21:00:00")])
    s["image_extension"] = primary + header([string_card("XTENSION", "IMAGE"), value_card("BITPIX", "16"),
                                             value_card("NAXIS", "0"), value_card("PCOUNT", "0"),
                                             value_card("GCOUNT", "1")])
    return s


def xisf_file(keywords, properties=(), align=4096, extra=b"", attributes=b""):
    """A monolithic XISF file: preamble, XML header, zero room up to the aligned block."""
    pixels = bytes((i * 13) & 0xFF for i in range(16 * 8 * 2))
    def xml(position):
        body = b"".join(b'<FITSKeyword name="%s" value="%s" comment=""/>' % (n.encode(), v.encode())
                        for n, v in keywords)
        body += b"".join(b'<Property id="%s" type="String" value="%s"/>' % (i.encode(), v.encode())
                         for i, v in properties)
        return (b'<?xml version="1.0" encoding="UTF-8"?><xisf version="1.0" xmlns="http://www.pixinsight.com/xisf">'
                b'<Image geometry="16:8:1" sampleFormat="UInt16" colorSpace="Gray" location="attachment:%d:%d"%s>'
                % (position, len(pixels), attributes) + body + b"</Image>" + extra + b"</xisf>")
    position = align
    while 16 + len(xml(position)) > position:
        position += align
    header = xml(position)
    preamble = b"XISF0100" + struct.pack("<I", len(header)) + b"\0\0\0\0"
    return preamble + header + b"\0" * (position - 16 - len(header)) + pixels


def xisf_seeds():
    nina = [("DATE-OBS", "'2024-03-09T20:30:00'"), ("EXPTIME", "120"), ("MPSAS", "20.85"),
            ("SITELAT", "48.2"), ("SITELONG", "16.37")]
    s = {}
    s["nina"] = xisf_file(nina, align=1024)
    s["pixinsight_properties"] = xisf_file([], [("Observation:Time:Start", "2024-03-09T20:30:00Z"),
                                               ("Instrument:ExposureTime", "120")])
    s["indi_unquoted"] = xisf_file([("DATE-OBS", "2026-03-13T16:01:26.232"), ("EXPTIME", "5")], align=2880)
    s["earlier_sqm"] = xisf_file(nina + [("SQM", "19.5")])
    s["no_room"] = xisf_file(nina, align=16)
    s["doctype"] = xisf_file(nina, extra=b"<!DOCTYPE x>")
    s["signed"] = xisf_file(nina, extra=b"<Signature/>")
    s["bad_location"] = xisf_file(nina, attributes=b' location2="x"')
    s["length_beyond_file"] = b"XISF0100" + struct.pack("<I", 1 << 30) + b"\0\0\0\0<xisf/>"
    # What only the full XML parser refuses, and a multi-line header whose lines it names.
    s["comment_double_hyphen"] = xisf_file(nina, extra=b"<!-- a -- b -->")
    s["lines"] = xisf_file(nina, extra=b"\n<!-- written\non lines -->\n")
    return s


def lz4_literals(data: bytes) -> bytes:
    """An LZ4 block of one sequence holding every byte as a literal: valid, if not small."""
    length = len(data)
    token = min(length, 15) << 4
    out = bytes([token])
    if length >= 15:
        rest = length - 15
        out += b"\xff" * (rest // 255) + bytes([rest % 255])
    return out + data


def zstd_raw(data: bytes) -> bytes:
    """A Zstandard frame of raw (stored) blocks with its content size."""
    out = b"\x28\xb5\x2f\xfd" + bytes([0xA0]) + struct.pack("<I", len(data))
    pieces = [data[i:i + 65536] for i in range(0, len(data), 65536)] or [b""]
    for n, piece in enumerate(pieces):
        header = (len(piece) << 3) | (1 if n == len(pieces) - 1 else 0)
        out += struct.pack("<I", header)[:3] + piece
    return out


def shuffled(data: bytes, item: int) -> bytes:
    items = len(data) // item
    return b"".join(bytes(data[i * item + j] for i in range(items)) for j in range(item)) + data[items * item:]


def xisf_image(geometry, sample_format, block, attributes=b"", align=1024):
    """A monolithic XISF file whose first image is the given block."""
    def xml(position):
        return (b'<?xml version="1.0" encoding="UTF-8"?><xisf version="1.0" xmlns="http://www.pixinsight.com/xisf">'
                b'<Image geometry="%s" sampleFormat="%s" colorSpace="Gray" location="attachment:%d:%d"%s>'
                b'<FITSKeyword name="DATE-OBS" value="\'2024-03-09T20:30:00\'" comment=""/></Image></xisf>'
                % (geometry.encode(), sample_format.encode(), position, len(block), attributes))
    position = align
    while 16 + len(xml(position)) > position:
        position += align
    header = xml(position)
    return b"XISF0100" + struct.pack("<I", len(header)) + b"\0\0\0\0" + header + \
        b"\0" * (position - 16 - len(header)) + block


def xisf_pixel_seeds():
    """XISF images in every sample format and codec the pixel sample reads, and a few that stop at a check."""
    s = {}
    n = 48 * 40
    formats = {"UInt8": ("B", 100, 5), "UInt16": ("H", 1500, 20), "UInt32": ("I", 100000, 300)}
    for name, (fmt, level, spread) in formats.items():
        s["plain_" + name] = xisf_image("48:40:1", name, struct.pack("<%d%s" % (n, fmt), *sky_values(n, level, spread)))
    s["plain_Float32_nan"] = xisf_image("48:40:1", "Float32", struct.pack(
        "<%df" % n, *[float("nan") if i % 4 == 0 else v / 4000.0 for i, v in enumerate(sky_values(n, 1000, 16))]))
    s["plain_Float64"] = xisf_image("48:40:1", "Float64", struct.pack("<%dd" % n, *[v + 0.5 for v in sky_values(n, 1234, 7)]))
    s["plain_big_endian"] = xisf_image("48:40:1", "UInt16", struct.pack(">%dH" % n, *sky_values(n, 1500, 20)),
                                       b' byteOrder="big"')
    s["plain_large"] = xisf_image("160:150:1", "UInt16", struct.pack("<%dH" % (160 * 150), *sky_values(160 * 150, 900, 9)))
    rgb = sky_values(3 * n, 1000, 10)
    s["planar_rgb"] = xisf_image("48:40:3", "UInt16", struct.pack("<%dH" % (3 * n), *rgb))
    s["normal_rgb"] = xisf_image("48:40:3", "UInt16", struct.pack("<%dH" % (3 * n), *rgb), b' pixelStorage="Normal"')
    samples = struct.pack("<%dH" % n, *sky_values(n, 1500, 20))
    size = len(samples)
    packed = {"zlib": lambda d: zlib.compress(d, 6), "lz4": lz4_literals, "lz4hc": lz4_literals, "zstd": zstd_raw}
    for codec, pack in packed.items():
        s[codec] = xisf_image("48:40:1", "UInt16", pack(samples), b' compression="%s:%d"' % (codec.encode(), size))
        s[codec + "_shuffled"] = xisf_image("48:40:1", "UInt16", pack(shuffled(samples, 2)),
                                            b' compression="%s+sh:%d:2"' % (codec.encode(), size))
    first, second = zlib.compress(samples[:size // 2]), zlib.compress(samples[size // 2:])
    s["zlib_subblocks"] = xisf_image("48:40:1", "UInt16", first + second, b' compression="zlib:%d" subblocks="%d,%d:%d,%d"'
                                     % (size, len(first), size // 2, len(second), size - size // 2))
    s["size_not_the_geometrys"] = xisf_image("48:40:1", "UInt16", zlib.compress(samples), b' compression="zlib:1000"')
    s["unknown_codec"] = xisf_image("48:40:1", "UInt16", samples, b' compression="bzip2:%d"' % size)
    s["block_too_short"] = xisf_image("48:40:1", "UInt16", samples[:1000])
    return s


def timestamp_seeds():
    texts = ["31.12.2023 21:30:00", "2023-12-31T21:30:00Z", " 2024-01-01t12:00:00,25+01:30 ",
             "2024-01-01 12:00:00+1400", "2024-01-01 12:00:00-14:30", "2024-03-31 02:30:00",
             "2024-10-27 02:30:00", "2024-10-27 01:59:59", "1996-01-01 00:30:00", "1970-01-01 00:00:00",
             "9999-12-31 23:59:59.999999", "2023-02-29 12:00:00", "2024-06-30 23:59:60", "31.12.2023",
             "2023-12-31  21:30:00", "01.02.2024\t21:00:00", "2024-02-01 21:00:00.5z"]
    return {"t%02d" % i: t.encode() for i, t in enumerate(texts)}


def number_seeds():
    texts = ["20,85", " 1.5D2 ", "-1e-400", "1e400", "20.85 mag", "", "+.5", "5.", "-0", "0x1p3", "1d-3",
             "1e+308", "4.9e-324", "123456789012345678901234567890", "\v1\v", "inf", "nan", "1,2,3"]
    return {"n%02d" % i: t.encode() for i, t in enumerate(texts)}


def site_card_seeds():
    pairs = [("SITELAT", "'+48 12 30'", "SITELONG", "'+16 22 23'"), ("SITELAT", "48.2083", "SITELONG", "16.3731"),
             ("OBSGEO-B", "-33.8688", "OBSGEO-L", "151.2093"), ("LAT-OBS", "'48:12:30.5'", "LONG-OBS", "'16d22m23s'"),
             ("SITELAT", "'Wien'", "SITELONG", "16"), ("SITELAT", "91", "SITELONG", "'16 22 30 W'"),
             ("SITELAT", "'48 60 00'", "SITELONG", "'-0 30 00'"), ("SITELAT", "1e400", "SITELONG", "nan")]
    seeds = {}
    for i, (lat_key, lat, lon_key, lon) in enumerate(pairs):
        cards = ["SIMPLE  =                    T", value_card(lat_key, lat), value_card(lon_key, lon),
                 value_card("SITEELEV", "170"), "END"]
        seeds["h%02d" % i] = b"".join(card(c) for c in cards)
    seeds["half"] = header(["SIMPLE  =                    T", value_card("SITELAT", "48")])
    seeds["comment"] = header([value_card("SITELAT", "48", "deg"), "SITELONG= 16 / no quotes, no number"])
    for i, text in enumerate(["+48 12 30", "48.2083,16.3731", "+48 12 30, -0 30 00", "16 22 30 W", "48\u00b012'30\"",
                              "33 52 S", "-48 N", "1 2 3 4", ""]):
        seeds["t%02d" % i] = text.encode("utf-8")
    return seeds


# ---- undo protocol and header backup ------------------------------------------------------

def csv_line(cells):
    return ";".join('"' + c.replace('"', '""') + '"' for c in cells).encode() + b"\r\n"


COLUMNS = ["status", "id", "original_path", "new_path", "sqm_mpsas", "reference_utc", "measurement_utc",
           "gap_seconds", "size", "mtime", "identity_hash", "note"]


def protocol(version, rows):
    head = ["VELMORA_V%d" % version] + COLUMNS
    if version >= 2:
        head.append("kind")
    if version == 3:
        head += ["before_size", "before_mtime", "before_hash", "backup_offset", "payload_hash"]
    text = b"\xef\xbb\xbf" + csv_line(head)
    for row in rows:
        text += csv_line([str(version)] + [str(c) for c in row])
    return text


ORIGINAL = header([value_card("SIMPLE", "T"), value_card("BITPIX", "8"), value_card("NAXIS", "0")])
REWRITTEN = header([value_card("SIMPLE", "T"), value_card("BITPIX", "8"), value_card("NAXIS", "0"),
                    sqm_card()])
NOW = (len(REWRITTEN), FIXTURE_MTIME, fnv1a(REWRITTEN))
BEFORE = (len(ORIGINAL), FIXTURE_MTIME, fnv1a(ORIGINAL))


def row(status, ident, source, target, sqm, stamp, kind=None, before=(0, 0, 0), offset=0, payload=0, note=""):
    cells = [status, ident, source, target, sqm, "2024-01-01 00:00:00", "2024-01-01 00:00:10", "10.000",
             stamp[0], stamp[1], stamp[2], note]
    if kind is not None:
        cells.append(kind)
    if before is not None and kind is not None:
        cells += [before[0], before[1], before[2], offset, payload]
    return cells


def v2(cells):
    return cells[:13]


def v1(cells):
    return cells[:12]


def protocol_seeds():
    sqm = "20.850000000000001"
    header_row = lambda status: row(status, 2, "%D/image.fits", "%D/image.fits", sqm, NOW, "header",
                                    BEFORE, 8, FNV_OFFSET)
    file_row = lambda status: row(status, 0, "%D/image.fits", "%D/image_SQM_20.85.fits", sqm, NOW, "file")
    folder_row = lambda status: row(status, 1, "%D/M42", "%D/M42_SQM_20.85", sqm, (1, 2, 3), "folder")
    s = {}
    s["v3_full"] = protocol(3, [header_row("PLANNED"), header_row("RENAMED"), file_row("PLANNED"),
                                file_row("RENAMED"), folder_row("PLANNED"), folder_row("RENAMED")])
    s["v3_taken_and_failed"] = protocol(3, [
        row("RENAMED", 0, "%D/taken.fits", "%D/taken_SQM_20.85.fits", sqm, NOW, "file"),
        row("FAILED", 1, "%D/other.fits", "%D/other_SQM_20.85.fits", sqm, NOW, "file", note="Fehler"),
        header_row("UNDO_PLANNED")])
    s["v3_undone"] = protocol(3, [file_row("RENAMED"), file_row("UNDO_PLANNED"), file_row("UNDONE")])
    s["v3_header_bad_offset"] = protocol(3, [row("RENAMED", 5, "%D/image_SQM_20.85.fits",
                                                 "%D/image_SQM_20.85.fits", sqm, NOW, "header", BEFORE, 9, 7)])
    s["v3_contradiction"] = protocol(3, [file_row("PLANNED"),
                                         row("RENAMED", 0, "%D/image.fits", "%D/image_SQM_20.85.fits", sqm,
                                             (1, 1, 1), "file")])
    s["v3_bad_paths"] = protocol(3, [row("RENAMED", 0, "relative.fits", "relative_SQM_20.85.fits", sqm, NOW, "file")])
    s["v3_legacy_folder"] = protocol(3, [row("RENAMED", 0, "%D/Red_20.9_mag", "%D/Red_20.9_mag_SQM_20.9", "20.9",
                                             NOW, "folder"),
                                         row("RENAMED", 1, "%D/Red_20.9_mag", "%D/Red_20.8_mag", "20.8",
                                             NOW, "folder")])
    s["v2_rows"] = protocol(2, [v2(file_row("RENAMED")), v2(folder_row("RENAMED"))])
    s["v1_rows"] = protocol(1, [v1(row("RENAMED", 0, "%D/image.fits", "%D/image_SQM_20.85.fits", "20.85", NOW))])
    s["v2_header_kind"] = protocol(2, [v2(row("RENAMED", 0, "%D/a.fits", "%D/a.fits", sqm, NOW, "header"))])
    s["header_only"] = protocol(3, [])
    s["cut_last_line"] = protocol(3, [file_row("RENAMED")]) + b'"3";"PLANNED";"1'
    s["not_a_protocol"] = b"date;time;mpsas\r\n"
    s["wrong_field_count"] = protocol(3, []) + b'"3";"RENAMED";"0"\r\n'
    s["bad_numbers"] = protocol(3, [row("RENAMED", "x", "%D/image.fits", "%D/image_SQM_20.85.fits", "nan", ("-1", "z", "1"), "file")])
    return s


def backup_record(header_bytes, payload=FNV_OFFSET):
    return (b"HEADER1\n" + struct.pack("<QQQ", len(header_bytes), payload, fnv1a(header_bytes)) + header_bytes)


def header_backup_seeds():
    first = backup_record(ORIGINAL)
    second = backup_record(header(PRIMARY + [value_card("K%d" % i, "1") for i in range(40)]), 12345)
    with_offset = lambda offset, body: struct.pack("<Q", offset) + body
    body = b"VELMOH1\n" + first + second
    s = {}
    s["first_record"] = with_offset(8, body)
    s["second_record"] = with_offset(8 + len(first), body)
    s["offset_inside_record"] = with_offset(16, body)
    s["offset_past_end"] = with_offset(len(body) + 1, body)
    s["cut_record"] = with_offset(8, body[:8 + 40])
    s["cut_head"] = with_offset(8, body[:8 + 20])
    s["bad_checksum"] = with_offset(8, b"VELMOH1\n" + first[:40] + b"X" + first[41:])
    s["length_not_blocks"] = with_offset(8, b"VELMOH1\n" + b"HEADER1\n" + struct.pack("<QQQ", 100, FNV_OFFSET, 0) + b" " * 100)
    not_fits = b"XIMPLE  " + ORIGINAL[8:]
    s["not_a_header"] = with_offset(8, b"VELMOH1\n" + backup_record(not_fits))
    s["bad_magic"] = with_offset(8, b"VELMOH2\n" + first)
    return s


def main():
    targets = {
        "device_csv": csv_seeds(),
        "community_log": community_seeds(),
        "timestamp": timestamp_seeds(),
        "number": number_seeds(),
        "fits_file": fits_seeds(),
        "primary_header": primary_header_seeds(),
        "protocol": protocol_seeds(),
        "header_backup": header_backup_seeds(),
        "site_cards": site_card_seeds(),
        "pixel_sample": pixel_sample_seeds(),
        "plain_table": table_seeds(),
        "header_span": header_span_seeds(),
        "xisf_header": xisf_seeds(),
    }
    targets["xisf_pixels"] = xisf_pixel_seeds()
    # The FITS file target reads primary headers as well; the header targets gain from the files.
    targets["primary_header"].update({"file_" + k: v for k, v in fits_seeds().items()})
    # Named targets only, when given: a folder rewritten loses the seeds added to it by hand.
    wanted = sys.argv[1:]
    unknown = [name for name in wanted if name not in targets]
    if unknown:
        sys.exit("no such target: " + ", ".join(unknown))
    for target, seeds in targets.items():
        if wanted and target not in wanted:
            continue
        folder = os.path.join(CORPUS, target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in sorted(seeds.items()):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        print("%-15s %3d seeds" % (target, len(seeds)), file=sys.stderr)


if __name__ == "__main__":
    main()
