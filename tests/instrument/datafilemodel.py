#!/usr/bin/env python3
"""Measurement data files built from their byte layout alone.

Reads one JSON object per line on stdin and answers each with one line
{"hex": file bytes, "digest": MD5 of the run record's big-endian
double-precision stream form, "dataOffset": position of the first frame}.

Current format ("kind": "current"): little-endian, single precision.
    fields      the run record (as runrecordstream.py takes it)
    version     format version word (default 4); 3 or lower keeps a qint32
                (legacyDigest) where later versions keep the 16-byte digest
    layout      "real" (default) or "zero": the stored offset, size and count
    headerTail  hex of the 17 header bytes behind the 24-character text
    frames      [{"t", "temperature", "detectors": [3], "pixels": hex}]

Legacy format ("kind": "legacy"): big-endian, single precision.
    headerVariant     0 or 1 (the two header texts)
    fields            the settings (settingsVersion decides the 1100 tail)
    settingsEndDelta  added to the true settings end (default 0)
    samples           [{"ms", "temperature", "detectors": [3]}]
    sampleWord        the uninterpreted word behind the count
    trailer           {"mark", "width", "height", "frameSize"}; frameSize
                      defaults to 8 + width * height
    frames            [{"width", "height", "pixels": hex, row by row}],
                      stored column by column
"""

import hashlib
import json
import struct
import sys

from runrecordstream import stream_form

CURRENT_HEADER = b"VKD_KALVETOR_DATA_FILE\r\n"
LEGACY_HEADERS = [b"Vaskerundorlemquistabylon Kalvetor File\r\n",
                  b"Vaskerundorlemquistabylon Kalvetlor File\n"]
MARKER = 0x12345678


def current_file(request):
    fields = request["fields"]
    version = request.get("version", 4)
    tail = bytes.fromhex(request["headerTail"]) if "headerTail" in request \
        else b"\x00" + b" " * 15 + b"\x00"
    header = CURRENT_HEADER + tail
    assert len(header) == 41

    record = stream_form(fields, "little", "single")
    digest = hashlib.md5(stream_form(fields, "big", "double")).digest()
    if version > 3:
        digest_slot = struct.pack("<I", 16) + digest
    else:
        digest_slot = struct.pack("<i", request.get("legacyDigest", 0))

    frames = []
    for frame in request.get("frames", []):
        pixels = bytes.fromhex(frame["pixels"])
        frames.append(struct.pack("<5f", frame["t"], frame["temperature"], *frame["detectors"])
                      + struct.pack("<I", len(pixels)) + pixels)

    data_offset = 41 + 16 + len(record) + len(digest_slot) + 4
    size = len(frames[0]) if frames else 0
    if request.get("layout", "real") == "zero":
        words = (0, 0, 0)
    else:
        words = (data_offset, size, len(frames))
    out = header + struct.pack("<4i", version, *words) + record + digest_slot \
        + struct.pack("<i", MARKER) + b"".join(frames)
    return out, digest, data_offset


def short_text(hex_text):
    data = bytes.fromhex(hex_text) if hex_text else b""
    return struct.pack("B", len(data)) + data


def legacy_file(request):
    f = request["fields"]
    body = struct.pack(">i", f["serialNumber"])
    for name in ("firmwareDateTime", "date", "time", "chemical", "batch"):
        body += short_text(f[name])
    body += struct.pack(">3f", f["initialTemperature"], f["finalTemperature"], f["rampRate"])
    body += struct.pack(">16h", *[f[n] for n in (
        "onsetThreshold", "singleThreshold", "clearThreshold", "exposure",
        "windowTop", "windowLeft", "windowHeight", "windowWidth",
        "detectorTop", "detectorBottom", "detectorLeft0", "detectorRight0",
        "detectorLeft1", "detectorRight1", "detectorLeft2", "detectorRight2")])
    body += struct.pack(">if", f["ovenTimeout"], f["correctionFactor"])
    body += struct.pack(">6b", *[f[n] for n in (
        "correctionType", "beep", "autoDetect", "displayType", "averaging", "autoPrint")])
    body += struct.pack(">2i", *f["adcCal"])
    body += struct.pack(">3f", *f["userOvenCal"])
    body += struct.pack(">3i", *f["factoryOvenCal"])
    body += struct.pack(">i", f["firmwareRevision"])
    body += struct.pack(">9f", *f["results"])
    body += struct.pack(">i", f["settingsVersion"])
    if f["settingsVersion"] >= 1100:
        body += struct.pack(">i", f["reportId"]) + short_text(f["systemName"]) \
            + struct.pack(">2i", f["ovenCalDate"], f["detectorCalDate"])

    header = LEGACY_HEADERS[request.get("headerVariant", 0)]
    settings_end = 41 + 4 + len(body) + request.get("settingsEndDelta", 0)
    out = header + struct.pack(">i", settings_end) + body

    samples = request.get("samples", [])
    out += struct.pack(">ii", request.get("sampleCount", len(samples)), request.get("sampleWord", 0))
    for s in samples:
        out += struct.pack(">I4f", s["ms"], s["temperature"], *s["detectors"])

    trailer = request["trailer"]
    width, height = trailer["width"], trailer["height"]
    frame_size = trailer.get("frameSize", 8 + width * height)
    out += struct.pack(">4i", trailer.get("mark", 254), width, height, frame_size)
    data_offset = len(out)
    for frame in request.get("frames", []):
        w, h = frame["width"], frame["height"]
        rows = bytes.fromhex(frame["pixels"])
        columns = bytes(rows[j * w + c] for c in range(w) for j in range(h))
        block = struct.pack(">ii", w, h) + columns
        out += block + b"\x00" * (frame_size - len(block))
    return out, b"", data_offset


def main():
    for line in sys.stdin:
        request = json.loads(line)
        build = current_file if request["kind"] == "current" else legacy_file
        out, digest, data_offset = build(request)
        json.dump({"hex": out.hex(), "digest": digest.hex(), "dataOffset": data_offset}, sys.stdout)
        sys.stdout.write("\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
