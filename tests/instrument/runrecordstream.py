#!/usr/bin/env python3
"""The run record's stream form, built from its layout alone.

Reads one JSON object on stdin: {"order": "big" | "little", "precision":
"single" | "double", "fields": {...}}. Byte-array fields are hex strings,
text fields strings, either may be null. Writes {"hex": ..., "md5": ...}:
the stream bytes and their MD5, both in hex.
"""

import hashlib
import json
import struct
import sys

LAYOUT = [
    ("settingsVersion", "i32"), ("extraText", "text"), ("serialNumber", "i32"),
    ("systemName", "bytes"), ("date", "bytes"), ("time", "bytes"),
    ("chemical", "bytes"), ("batch", "bytes"),
    ("initialTemperature", "float"), ("finalTemperature", "float"), ("rampRate", "float"),
    ("onsetThreshold", "i16"), ("singleThreshold", "i16"), ("clearThreshold", "i16"),
    ("ovenTimeout", "i32"), ("correctionFactor", "float"),
    ("correctionType", "i8"), ("beep", "i8"), ("autoDetect", "i8"),
    ("displayType", "i8"), ("averaging", "i8"), ("autoPrint", "i8"),
    ("exposure", "i16"), ("windowTop", "i16"), ("windowLeft", "i16"),
    ("windowHeight", "i16"), ("windowWidth", "i16"),
    ("detectorTop", "i16"), ("detectorBottom", "i16"),
    ("detectorLeft0", "i16"), ("detectorRight0", "i16"),
    ("detectorLeft1", "i16"), ("detectorRight1", "i16"),
    ("detectorLeft2", "i16"), ("detectorRight2", "i16"),
    ("detectorCalDate", "i32"), ("adcCal", "i32*2"), ("userOvenCal", "float*3"),
    ("factoryOvenCal", "i32*3"), ("ovenCalDate", "i32"), ("firmwareDateTime", "bytes"),
    ("firmwareRevision", "i32"), ("extraBytes", "bytes"), ("notes", "text"),
    ("reportId", "i32"), ("results", "float*9"),
]


def stream_form(fields, order, precision, places=None):
    """The record's stream bytes in the given byte order ("big" or "little")
    and float width ("single" or "double"). With a list as places, appends
    (name, offset, kind) for every number and every length word, kind one of
    "i32", "i16", "i8", "float", "length"."""
    endian = ">" if order == "big" else "<"
    double = precision == "double"
    out = bytearray()

    def place(name, kind):
        if places is not None:
            places.append((name, len(out), kind))

    def blob(data):
        if data is None:
            out.extend(struct.pack(endian + "I", 0xFFFFFFFF))
        else:
            out.extend(struct.pack(endian + "I", len(data)))
            out.extend(data)

    def real(value):
        single = struct.unpack("<f", struct.pack("<f", value))[0]
        out.extend(struct.pack(endian + ("d" if double else "f"), single))

    for name, kind in LAYOUT:
        value = fields[name]
        base, _, count = kind.partition("*")
        values = value if count else [value]
        if count:
            assert len(values) == int(count), name
        for index, v in enumerate(values):
            place(name + ("[%d]" % index if count else ""),
                  "length" if base in ("bytes", "text") else base)
            if base == "i32":
                out.extend(struct.pack(endian + "i", v))
            elif base == "i16":
                out.extend(struct.pack(endian + "h", v))
            elif base == "i8":
                out.extend(struct.pack("b", v))
            elif base == "float":
                real(v)
            elif base == "bytes":
                blob(None if v is None else bytes.fromhex(v))
            elif base == "text":
                codec = "utf-16-be" if endian == ">" else "utf-16-le"
                blob(None if v is None else v.encode(codec))
            else:
                raise ValueError(kind)
    return bytes(out)


def main():
    request = json.load(sys.stdin)
    out = stream_form(request["fields"], request["order"], request["precision"])
    json.dump({"hex": out.hex(), "md5": hashlib.md5(out).hexdigest()}, sys.stdout)


if __name__ == "__main__":
    main()
