#!/usr/bin/env python3
"""Writes the binary twin of a text RIB file.

Usage: ribencode.py IN.rib OUT.rib

Every token of the text is written in the binary encoding: request
keywords through request definitions (0xcc on first use, then 0xa6),
strings that occur more than once through string definitions (0xcd or 0xce,
then 0xcf or 0xd0; every other definition in the text encoding, the rest as
binary strings), other strings as binary strings (0x90 to 0xa3), integers
as fixed-point numbers of the fewest bytes (0x80 to 0x83), reals as
fixed-point numbers with fraction bytes when that is exact and otherwise as
single floats (0xa4), with doubles (0xa5) where a single float would change
the value's six significant digits, and bracketed arrays holding a real as
float arrays (0xc8 to 0xcb). Comments are dropped. A reader of both files
must make the same calls.
"""
import struct
import sys


def tokens(text):
    """The tokens of a text RIB: (kind, value) with kind in
    'kw', 'str', 'int', 'real', '[', ']'."""
    i, n = 0, len(text)
    out = []
    delimiters = b" \t\r\n\"#[]"
    while i < n:
        c = text[i:i + 1]
        if c in (b" ", b"\t", b"\r", b"\n"):
            i += 1
        elif c == b"#":
            while i < n and text[i:i + 1] != b"\n":
                i += 1
        elif c in (b"[", b"]"):
            out.append((c.decode(), None))
            i += 1
        elif c == b'"':
            i += 1
            s = bytearray()
            escapes = {b"n": 10, b"r": 13, b"t": 9, b"b": 8, b"f": 12}
            while i < n and text[i:i + 1] != b'"':
                if text[i:i + 1] == b"\\":
                    i += 1
                    e = text[i:i + 1]
                    if e in escapes:
                        s.append(escapes[e])
                    elif e == b"\n":
                        pass
                    elif e.isdigit() and e < b"8":
                        j = i
                        while j < n and j < i + 3 and text[j:j + 1] in b"01234567":
                            j += 1
                        s.append(int(text[i:j], 8) & 0xff)
                        i = j - 1
                    else:
                        s += e
                else:
                    s += text[i:i + 1]
                i += 1
            i += 1
            out.append(("str", bytes(s)))
        else:
            j = i
            while j < n and text[j:j + 1] not in delimiters:
                j += 1
            word = text[i:j]
            i = j
            try:
                out.append(("int", int(word)))
                continue
            except ValueError:
                pass
            try:
                if word[:1] in b"+-.0123456789":
                    out.append(("real", float(word)))
                    continue
            except ValueError:
                pass
            out.append(("kw", word))
    return out


def binary_string(s):
    if len(s) < 16:
        return bytes([0x90 + len(s)]) + s
    size = (len(s).bit_length() + 7) // 8
    return bytes([0x9f + size]) + len(s).to_bytes(size, "big") + s


def text_string(s):
    out = bytearray(b'"')
    for b in s:
        if b in (0x22, 0x5c):
            out += b"\\"
        out.append(b)
    return bytes(out + b'"')


def integer(v):
    if v < 0:
        return bytes([0x83]) + struct.pack(">i", v)
    size = max(1, (v.bit_length() + 7) // 8)
    if size > 4 or (size == 4 and v >= 2 ** 31):
        raise ValueError("integer %d does not fit in 32 bits" % v)
    return bytes([0x80 + size - 1]) + v.to_bytes(size, "big")


def real(v):
    # Fixed point with one or two fraction bytes when exact and in range.
    for d in (1, 2):
        scaled = v * (1 << (8 * d))
        if scaled == int(scaled) and 0 <= scaled < 2 ** 31:
            raw = int(scaled)
            size = max(d, (raw.bit_length() + 7) // 8)
            if size <= 4:
                return bytes([0x80 + (d << 2) + size - 1]) + raw.to_bytes(size, "big")
    single = struct.unpack(">f", struct.pack(">f", v))[0]
    if "%g" % single == "%g" % v:
        return b"\xa4" + struct.pack(">f", v)
    return b"\xa5" + struct.pack(">d", v)


def encode(toks):
    out = bytearray()
    requests = {}
    counts = {}
    for kind, value in toks:
        if kind == "str":
            counts[value] = counts.get(value, 0) + 1
    strings = {}
    i = 0
    while i < len(toks):
        kind, value = toks[i]
        if kind == "kw":
            if value not in requests:
                code = len(requests)
                requests[value] = code
                out += bytes([0xcc, code]) + binary_string(value)
            out += bytes([0xa6, requests[value]])
        elif kind == "str":
            if counts[value] > 1:
                if value not in strings:
                    number = len(strings)
                    strings[value] = number
                    if number < 256:
                        head = bytes([0xcd, number])
                    else:
                        head = bytes([0xce]) + number.to_bytes(2, "big")
                    body = text_string(value) if number % 2 else binary_string(value)
                    out += head + body
                number = strings[value]
                if number < 256:
                    out += bytes([0xcf, number])
                else:
                    out += bytes([0xd0]) + number.to_bytes(2, "big")
            else:
                out += binary_string(value)
        elif kind == "int":
            out += integer(value)
        elif kind == "real":
            out += real(value)
        elif kind == "[":
            # An array of numbers holding a real becomes one float array
            # when single floats keep every value.
            j = i + 1
            while j < len(toks) and toks[j][0] in ("int", "real"):
                j += 1
            values = [v for _, v in toks[i + 1:j]]
            if (j < len(toks) and toks[j][0] == "]" and any(k == "real" for k, _ in toks[i + 1:j])
                    and all("%g" % struct.unpack(">f", struct.pack(">f", v))[0] == "%g" % v
                            for v in values)):
                size = max(1, (len(values).bit_length() + 7) // 8)
                out += bytes([0xc7 + size]) + len(values).to_bytes(size, "big")
                for v in values:
                    out += struct.pack(">f", v)
                i = j + 1
                continue
            out += b"["
        elif kind == "]":
            out += b"]"
        i += 1
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("Usage: ribencode.py IN.rib OUT.rib\n")
        return 1
    with open(argv[1], "rb") as f:
        text = f.read()
    with open(argv[2], "wb") as f:
        f.write(encode(tokens(text)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
