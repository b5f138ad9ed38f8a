#!/usr/bin/env python3
"""Reference digests for the record hashes and the signature HMAC.

Written from the storage rules alone, without the library: fields are
serialised as a big-endian data stream (ints as 4 bytes, floats widened to
8-byte doubles, strings as a byte count and UTF-16BE, a null string as the
count 0xFFFFFFFF), times as text in the given zone without the hour.

Reads a JSON list of cases on stdin and writes the JSON list of hex digests.
A case is {"kind": ..., "zone": ..., "fields": {...}}. Times are milliseconds
since the epoch (null for an invalid time). The zone is null (times stay in
UTC), an IANA name, or a fixed offset in seconds.
"""

import hashlib
import hmac
import json
import struct
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo


def s32(value):
    return struct.pack(">i", int(value))


def u32(value):
    return struct.pack(">I", int(value))


def f32(value):
    single = struct.unpack(">f", struct.pack(">f", value))[0]
    return struct.pack(">d", single)


def text(value):
    if value is None:
        return u32(0xFFFFFFFF)
    data = value.encode("utf-16-be")
    return u32(len(data)) + data


def in_zone(ms, zone):
    ms = int(ms)
    moment = datetime.fromtimestamp(ms // 1000, tz=timezone.utc) + timedelta(
        milliseconds=ms % 1000)
    if zone is None:
        return moment, "Z"
    if isinstance(zone, (int, float)):
        tz = timezone(timedelta(seconds=int(zone)))
    else:
        tz = ZoneInfo(zone)
    local = moment.astimezone(tz)
    offset = int(local.utcoffset().total_seconds())
    sign = "+" if offset >= 0 else "-"
    offset = abs(offset)
    return local, "%s%02d:%02d" % (sign, offset // 3600, (offset % 3600) // 60)


def time_text(ms, zone, with_time=True, with_ms=True):
    """yyyyMMdd, then mmss and zzz as asked; an invalid time is a null string."""
    if ms is None:
        return text(None)
    local, _ = in_zone(ms, zone)
    result = "%04d%02d%02d" % (local.year, local.month, local.day)
    if with_time:
        result += "%02d%02d" % (local.minute, local.second)
        if with_ms:
            result += "%03d" % (local.microsecond // 1000)
    return text(result)


def doc(f, zone):
    data = b"".join(f32(f[name]) for name in (
        "leftOnset", "leftSingle", "leftClear", "rightOnset", "rightSingle", "rightClear",
        "centerOnset", "centerSingle", "centerClear"))
    data += text(f["chemical"]) + text(f["batch"]) + s32(f["methodId"])
    data += s32(f["calibrationId"]) + text(f["notes"]) + u32(f["contentId"])
    data += s32(f["acquiredBy"]) + time_text(f["acquiredTime"], zone)
    return hashlib.md5(data).hexdigest()


def method(f, zone):
    data = (text(f["methodName"]) + s32(f["onsetThreshold"]) + s32(f["clearThreshold"])
            + s32(f["singleThreshold"]) + f32(f["stopTemperature"])
            + f32(f["startTemperature"]) + s32(f["active"]) + f32(f["heatingRate"]))
    return hashlib.md5(data).hexdigest()


def calibration(f, zone):
    data = b"".join(s32(f[name]) for name in (
        "c_exposure", "c_offsetX", "c_offsetY", "c_width", "c_height", "c_bottom", "c_top",
        "c_lleft", "c_lright", "c_cleft", "c_cright", "c_rleft", "c_rright",
        "t_gain", "t_offset"))
    data += f32(f["t_a0"]) + f32(f["t_a1"]) + f32(f["t_a2"])
    data += b"".join(s32(f[name]) for name in (
        "t_f0", "t_f1", "t_f2", "c_calDate", "t_calDate", "deviceSerial"))
    data += text(f["deviceName"]) + s32(f["firmwareRev"]) + s32(f["calibratedBy"])
    return hashlib.md5(data).hexdigest()


def login(f, zone):
    data = (text(f["loginName"]) + text(f["action"]) + text(f["previousHash"])
            + time_text(f["eventTime"], zone))
    return hashlib.md5(data).hexdigest()


def maintenance(f, zone):
    data = (time_text(f["eventTime"], zone, with_ms=False) + text(f["loginName"])
            + text(f["action"]) + text(f["target"]) + s32(f["flag"])
            + text(f["fileLocation"]) + text(f["notes"]))
    return hashlib.md5(data).hexdigest()


def comment(f, zone):
    data = (s32(f["auditId"]) + text(f["auditTable"]) + text(f["commentedBy"])
            + time_text(f["commentedTime"], zone, with_time=False) + text(f["comments"]))
    return hashlib.md5(data).hexdigest()


def doc_hmac(f, zone):
    local, offset = in_zone(f["signingTime"], zone)
    key = f["key"] + "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s" % (
        local.year, local.month, local.day, local.hour, local.minute, local.second,
        local.microsecond // 1000, offset)
    try:
        with open(f["path"], "rb") as file:
            content = file.read()
    except OSError:
        return ""
    return hmac.new(key.encode("latin-1"), content, hashlib.sha256).hexdigest()


KINDS = {
    "doc": doc,
    "method": method,
    "calibration": calibration,
    "login": login,
    "maintenance": maintenance,
    "comment": comment,
    "hmac": doc_hmac,
}


def main():
    cases = json.load(sys.stdin)
    json.dump([KINDS[case["kind"]](case["fields"], case["zone"]) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
