#!/usr/bin/env python3
"""Rewrites strings of a PE file's version resource in place:
  set-version-strings.py FILE Key=Value...
makensis gives the uninstaller it embeds the setup program's version
resource; this gives it its own names (run by !uninstfinalize, before the
uninstaller is signed), and renews the CRC that an NSIS program checks. The
rebuilt block must fit where the old one was."""
import struct
import sys
import zlib


def fail(text):
    sys.exit("set-version-strings: " + text)


def pad(n):
    return (n + 3) & ~3


def parse(blob, at):
    """One node: (key, type, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, at)
    end = at + length
    key_at = at + 6
    key_end = key_at
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[key_at:key_end].decode("utf-16-le")
    value_at = pad(key_end + 2)
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = bytes(blob[value_at:value_at + value_bytes])
    children = []
    child = pad(value_at + value_bytes)
    while child < end:
        node = parse(blob, child)
        children.append(node)
        child = pad(node[4])
    return (key, kind, value, children, end)


def serialize(node):
    key, kind, value, children, _ = node
    out = bytearray(6)
    out += (key + "\0").encode("utf-16-le")
    out += b"\0" * (pad(len(out)) - len(out))
    out += value
    for child in children:
        out += b"\0" * (pad(len(out)) - len(out))
        out += serialize(child)
    value_length = len(value) // 2 if kind == 1 else len(value)
    struct.pack_into("<HHH", out, 0, len(out), value_length, kind)
    return bytes(out)


def main(path, assignments):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail(path + " is not a PE file")
    sections_count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    sections = []
    for i in range(sections_count):
        s = optional + optional_size + 40 * i
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, raw_size), raw))

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        fail("RVA %#x is in no section" % rva)

    root = offset(rsrc_rva)

    def first_entry(directory, wanted=None):
        named, ids = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            if wanted is None or name == wanted:
                return target
        fail("no version resource in " + path)

    level = first_entry(root, 16)
    level = first_entry(root + (level & 0x7FFFFFFF))
    entry = root + (first_entry(root + (level & 0x7FFFFFFF)) & 0x7FFFFFFF)
    blob_rva, blob_size = struct.unpack_from("<II", data, entry)
    blob_at = offset(blob_rva)
    tree = parse(data[blob_at:blob_at + blob_size], 0)

    wanted = dict(a.split("=", 1) for a in assignments)
    found = set()

    def rewrite(node):
        key, kind, value, children, end = node
        if kind == 1 and not children and key in wanted:
            found.add(key)
            value = (wanted[key] + "\0").encode("utf-16-le")
        return (key, kind, value, [rewrite(c) for c in children], end)

    tree = rewrite(tree)
    if found != set(wanted):
        fail("%s has no version string %s" % (path, ", ".join(sorted(set(wanted) - found))))
    blob = serialize(tree)
    if len(blob) > blob_size:
        fail("the new version block (%d bytes) is larger than the old (%d)" % (len(blob), blob_size))
    data[blob_at:blob_at + blob_size] = blob + b"\0" * (blob_size - len(blob))
    struct.pack_into("<I", data, entry + 4, len(blob))
    renew_nsis_crc(data)
    open(path, "wb").write(data)


def renew_nsis_crc(data):
    """An NSIS program checks a CRC-32 of itself from byte 512 to the end of
    its data and refuses to run (exit 2) when it differs: a changed resource
    needs the CRC renewed."""
    for at in range(512, len(data) - 28, 512):
        if data[at + 4:at + 20] == struct.pack("<I", 0xDEADBEEF) + b"NullsoftInst":
            length = struct.unpack_from("<i", data, at + 24)[0]
            end = at + length - 4
            if length < 32 or end + 4 > len(data):
                fail("an NSIS header with a length of %d" % length)
            struct.pack_into("<I", data, end, zlib.crc32(bytes(data[512:end])) & 0xFFFFFFFF)
            return


if __name__ == "__main__":
    if len(sys.argv) < 3:
        fail("usage: set-version-strings.py FILE Key=Value...")
    main(sys.argv[1], sys.argv[2:])
