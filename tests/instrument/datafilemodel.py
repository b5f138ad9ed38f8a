#!/usr/bin/env python3
"""Measurement data files built from their byte layout alone.

Reads one JSON object per line on stdin and answers each with one line
{"hex": file bytes, "digest": MD5 of the run record's big-endian
double-precision stream form, "dataOffset": position of the first frame,
"places": [[name, offset, kind], ...]}. The places are every number and every
length word of the file, kind one of "i32", "i16", "i8", "u8", "float",
"length" (a 32-bit length word), in the file's own byte order.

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

    record_places = []
    record = stream_form(fields, "little", "single", record_places)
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

    places = [(name, 41 + 4 * i, "i32")
              for i, name in enumerate(("version", "dataOffset", "recordSize", "recordCount"))]
    places += [(name, 57 + offset, kind) for name, offset, kind in record_places]
    places.append(("digest" if version > 3 else "legacyDigest", data_offset - 24,
                   "length" if version > 3 else "i32"))
    start = data_offset
    for n, frame in enumerate(frames):
        for i, name in enumerate(("t", "temperature", "detector[0]", "detector[1]", "detector[2]")):
            places.append(("frame%d.%s" % (n, name), start + 4 * i, "float"))
        places.append(("frame%d.pixels" % n, start + 20, "length"))
        start += len(frame)
    return out, digest, data_offset, places


class Writer:
    """Big-endian output that notes where each number is."""

    def __init__(self, start=0):
        self.out = bytearray()
        self.start = start
        self.places = []

    def put(self, name, kind, value):
        self.places.append((name, self.start + len(self.out), kind))
        code = {"i32": ">i", "u32": ">I", "i16": ">h", "i8": ">b", "u8": ">B", "float": ">f"}[kind]
        self.out += struct.pack(code, value)

    def text(self, name, hex_text):
        data = bytes.fromhex(hex_text) if hex_text else b""
        self.put(name, "u8", len(data))
        self.out += data


def legacy_file(request):
    f = request["fields"]
    body = Writer(41 + 4)
    body.put("serialNumber", "i32", f["serialNumber"])
    for name in ("firmwareDateTime", "date", "time", "chemical", "batch"):
        body.text(name, f[name])
    for name in ("initialTemperature", "finalTemperature", "rampRate"):
        body.put(name, "float", f[name])
    for name in ("onsetThreshold", "singleThreshold", "clearThreshold", "exposure",
                 "windowTop", "windowLeft", "windowHeight", "windowWidth",
                 "detectorTop", "detectorBottom", "detectorLeft0", "detectorRight0",
                 "detectorLeft1", "detectorRight1", "detectorLeft2", "detectorRight2"):
        body.put(name, "i16", f[name])
    body.put("ovenTimeout", "i32", f["ovenTimeout"])
    body.put("correctionFactor", "float", f["correctionFactor"])
    for name in ("correctionType", "beep", "autoDetect", "displayType", "averaging", "autoPrint"):
        body.put(name, "i8", f[name])
    for name, kind, count in (("adcCal", "i32", 2), ("userOvenCal", "float", 3),
                              ("factoryOvenCal", "i32", 3)):
        for i in range(count):
            body.put("%s[%d]" % (name, i), kind, f[name][i])
    body.put("firmwareRevision", "i32", f["firmwareRevision"])
    for i in range(9):
        body.put("results[%d]" % i, "float", f["results"][i])
    body.put("settingsVersion", "i32", f["settingsVersion"])
    if f["settingsVersion"] >= 1100:
        body.put("reportId", "i32", f["reportId"])
        body.text("systemName", f["systemName"])
        body.put("ovenCalDate", "i32", f["ovenCalDate"])
        body.put("detectorCalDate", "i32", f["detectorCalDate"])

    header = LEGACY_HEADERS[request.get("headerVariant", 0)]
    settings_end = 41 + 4 + len(body.out) + request.get("settingsEndDelta", 0)
    places = [("settingsEnd", 41, "i32")] + body.places
    rest = Writer(41 + 4 + len(body.out))
    samples = request.get("samples", [])
    rest.put("sampleCount", "i32", request.get("sampleCount", len(samples)))
    rest.put("sampleWord", "i32", request.get("sampleWord", 0))
    for n, sample in enumerate(samples):
        rest.put("sample%d.ms" % n, "u32", sample["ms"])
        rest.put("sample%d.temperature" % n, "float", sample["temperature"])
        for i in range(3):
            rest.put("sample%d.detector[%d]" % (n, i), "float", sample["detectors"][i])

    trailer = request["trailer"]
    width, height = trailer["width"], trailer["height"]
    frame_size = trailer.get("frameSize", 8 + width * height)
    rest.put("trailerMark", "i32", trailer.get("mark", 254))
    rest.put("trailerWidth", "i32", width)
    rest.put("trailerHeight", "i32", height)
    rest.put("frameSize", "i32", frame_size)
    data_offset = rest.start + len(rest.out)
    for n, frame in enumerate(request.get("frames", [])):
        w, h = frame["width"], frame["height"]
        rows = bytes.fromhex(frame["pixels"])
        begin = len(rest.out)
        rest.put("frame%d.width" % n, "i32", w)
        rest.put("frame%d.height" % n, "i32", h)
        rest.out += bytes(rows[j * w + c] for c in range(w) for j in range(h))
        rest.out += b"\x00" * (frame_size - (len(rest.out) - begin))
    out = header + struct.pack(">i", settings_end) + bytes(body.out) + bytes(rest.out)
    return out, b"", data_offset, places + rest.places


def main():
    for line in sys.stdin:
        request = json.loads(line)
        build = current_file if request["kind"] == "current" else legacy_file
        out, digest, data_offset, places = build(request)
        json.dump({"hex": out.hex(), "digest": digest.hex(), "dataOffset": data_offset,
                   "places": places}, sys.stdout)
        sys.stdout.write("\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
