#!/usr/bin/env python3
"""Writes codepage_tables.inc: the ANSI code pages of the simulated machine (1252, 932, 936, 949,
950), from Python's own codecs, which follow the vendors' published mappings.

Each code page is the character of every single byte, one row per lead byte of the characters of
every trail byte, and the few characters that more than one byte code gives with the code that
converts back for them. WideCharToMultiByte's table is made from these when first used.

Usage: gen_codepage_tables.py [output]   (default: codepage_tables.inc beside this script)
"""
import os
import sys

# codec, lead bytes (inclusive ranges)
CODE_PAGES = {
    1252: ("cp1252", []),
    932: ("cp932", [(0x81, 0x9F), (0xE0, 0xFC)]),
    936: ("gbk", [(0x81, 0xFE)]),
    949: ("cp949", [(0x81, 0xFE)]),
    950: ("cp950", [(0x81, 0xFE)]),
}

# Single bytes that Windows gives a character and the codecs leave out: the five unassigned bytes
# of 1252 stand for the C1 controls of the same value; in the double-byte pages the bytes that are
# neither ASCII nor lead bytes map to the euro sign (936) or to the C1 control and private-use
# characters.
EXTRA_SINGLES = {
    1252: {b: b for b in (0x81, 0x8D, 0x8F, 0x90, 0x9D)},
    932: {},
    936: {0x80: 0x20AC, 0xFF: 0xF8F5},
    949: {0x80: 0x0080, 0xFF: 0xF8F7},
    950: {0x80: 0x0080, 0xFF: 0xF8F8},
}


# The user-defined areas of the Korean and Big5 pages: byte codes in order (each lead byte with
# its trail bytes) stand for consecutive private-use characters from the first one given.
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
GBK_TRAILS = [t for t in range(0x40, 0xFF) if t != 0x7F]
USER_AREAS = {
    936: [(range(0xAA, 0xB0), range(0xA1, 0xFF), 0xE000), (range(0xF8, 0xFF), range(0xA1, 0xFF), 0xE234),
          (range(0xA1, 0xA8), [t for t in GBK_TRAILS if t < 0xA1], 0xE4C6)],
    949: [([0xC9, 0xFE], range(0xA1, 0xFF), 0xE000)],
    950: [(range(0xFA, 0xFF), BIG5_TRAILS, 0xE000), (range(0x8E, 0xA1), BIG5_TRAILS, 0xE311),
          (range(0x81, 0x8E), BIG5_TRAILS, 0xEEB8), ([0xC6], range(0xA1, 0xFF), 0xF6B1),
          ([0xC7, 0xC8], BIG5_TRAILS, 0xF6B1 + 94)],
}


def preference_932(code):
    """Which of several codes of one character converts back: JIS X 0208 first, then NEC's row 13,
    then IBM's extension, NEC's copy of IBM's extension last."""
    lead = code >> 8
    if lead == 0x87:
        return 1
    if 0xFA <= lead <= 0xFC:
        return 2
    if 0xED <= lead <= 0xEE:
        return 3
    return 0


def is_lead(leads, b):
    return any(lo <= b <= hi for lo, hi in leads)


def tables(cp):
    codec, leads = CODE_PAGES[cp]
    decode = {}
    for b in range(256):
        if is_lead(leads, b):
            for t in range(256):
                try:
                    s = bytes((b, t)).decode(codec)
                except UnicodeDecodeError:
                    continue
                if len(s) == 1 and ord(s) < 0x10000:
                    decode[(b << 8) | t] = ord(s)
        else:
            try:
                s = bytes((b,)).decode(codec)
                decode[b] = ord(s)
            except UnicodeDecodeError:
                if b in EXTRA_SINGLES[cp]:
                    decode[b] = EXTRA_SINGLES[cp][b]
    if cp == 936:
        # GBK's unassigned codes of its symbol rows (A1A1-A9FE), of D7FA-D7FE and FE50-FEA0 stand
        # for consecutive private-use characters from U+E766, in the order of their codes.
        holes = [(b << 8) | t for b in range(0xA1, 0xAA) for t in (range(0xA1, 0xFF) if b < 0xA8 else GBK_TRAILS)]
        holes += [0xD700 | t for t in range(0xFA, 0xFF)]
        holes += [0xFE00 | t for t in range(0x50, 0xA1) if t != 0x7F]
        first = 0xE766
        for code in holes:
            if code not in decode:
                decode[code] = first
                first += 1
        assert first == 0xE865, hex(first)
    for leads_of_area, trails, first in USER_AREAS.get(cp, []):
        for b in leads_of_area:
            for t in trails:
                decode[(b << 8) | t] = first
                first += 1
    encode = {}
    for c in range(0x10000):
        if 0xD800 <= c < 0xE000:
            continue
        try:
            raw = chr(c).encode(codec)
        except UnicodeEncodeError:
            continue
        code = raw[0] if len(raw) == 1 else (raw[0] << 8) | raw[1]
        if len(raw) <= 2 and decode.get(code) == c:
            encode[c] = code
    for code, c in sorted(decode.items()):
        if c not in encode:
            encode[c] = code
        elif cp == 932 and preference_932(code) < preference_932(encode[c]):
            encode[c] = code
        elif cp == 950 and code >> 8 == 0xF9 and c in (0x2550, 0x255E, 0x2561, 0x256A):
            encode[c] = code  # these four box drawing characters convert back to the F9 row
    return decode, encode


TRAILS = {932: (0x40, 0xFC), 936: (0x40, 0xFE), 949: (0x41, 0xFE), 950: (0x40, 0xFE)}


def literal(units):
    """A u"" literal of UTF-16 units: CJK characters as they are, anything else escaped."""
    out = []
    for u in units:
        if 0x3000 <= u <= 0x9FFF or 0xAC00 <= u <= 0xD7A3:
            out.append(chr(u))
        else:
            out.append(f"\\u{u:04X}")
    return 'u"' + "".join(out) + '"'


def emit_units(name, units, per_line=64):
    lines = [f"constexpr char16_t {name}[] ="]
    for i in range(0, len(units), per_line):
        lines.append("    " + literal(units[i:i + per_line]))
    lines[-1] += ";"
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "codepage_tables.inc")
    parts = ["// Generated by gen_codepage_tables.py from Python's codecs; do not edit.",
             "// kSingle<cp>: the character of each single byte (0: none, or a lead byte).",
             "// kRows<cp>: for each lead byte in order, the character of each trail byte from the code",
             "// page's first trail byte to its last (0: none).",
             "// kPrefer<cp>: characters that more than one byte code gives, and the code that stands for",
             "// them when converting back where it is not the lowest one."]
    for cp in CODE_PAGES:
        decode, encode = tables(cp)
        parts.append(emit_units(f"kSingle{cp}", [decode.get(b, 0) for b in range(256)]))
        leads = [b for lo, hi in CODE_PAGES[cp][1] for b in range(lo, hi + 1)]
        if leads:
            lo, hi = TRAILS[cp]
            units = [decode.get((b << 8) | t, 0) for b in leads for t in range(lo, hi + 1)]
            outside = [c for c in decode if c >= 0x100 and not lo <= (c & 0xFF) <= hi]
            assert not outside, outside
            parts.append(emit_units(f"kRows{cp}", units))
        lowest = {}
        for code, c in sorted(decode.items()):
            lowest.setdefault(c, code)
        prefer = sorted((c, code) for c, code in encode.items() if lowest[c] != code)
        assert set(encode) == set(lowest), cp
        body = ", ".join(f"{{0x{c:04X}, 0x{code:04X}}}" for c, code in prefer)
        parts.append(f"constexpr CodePagePreference kPrefer{cp}[] = {{{body}{', ' if body else ''}{{0, 0}}}};")
    with open(target, "w", newline="\n", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
