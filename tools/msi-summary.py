#!/usr/bin/env python3
"""Sets an MSI's package code and summary times in place, so that two
builds of one version give the same bytes: wixl stamps a random package
code and the time it ran. The summary stream keeps its size, so the
compound file is patched where the stream's sectors lie.
  msi-summary.py PACKAGE.msi PACKAGE_CODE EPOCH"""
import struct
import sys

FREE_CHAIN_END = 0xFFFFFFFE
SUMMARY = "\x05SummaryInformation"
PID_REVNUMBER, PID_LASTPRINTED, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 11, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def fail(text):
    sys.exit("msi-summary: " + text)


def main(path, code, epoch):
    if len(code) != 38 or not (code.startswith("{") and code.endswith("}")):
        fail("package code %r is not {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" % code)
    data = bytearray(open(path, "rb").read())
    if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        fail(path + " is not a compound file")
    sector = 1 << struct.unpack_from("<H", data, 30)[0]
    mini = 1 << struct.unpack_from("<H", data, 32)[0]
    (fat_count, dir_start, _, mini_cutoff, minifat_start, minifat_count,
     difat_start, difat_count) = struct.unpack_from("<IIIIIIII", data, 44)

    def at(n):
        return (n + 1) * sector

    difat = list(struct.unpack_from("<109I", data, 76))
    next_difat = difat_start
    for _ in range(difat_count):
        block = struct.unpack_from("<%dI" % (sector // 4), data, at(next_difat))
        difat += block[:-1]
        next_difat = block[-1]
    fat = []
    for n in difat[:fat_count]:
        fat += struct.unpack_from("<%dI" % (sector // 4), data, at(n))

    def chain(start):
        seen = []
        while start < FREE_CHAIN_END and len(seen) <= len(fat):
            seen.append(start)
            start = fat[start]
        return seen

    directory = b"".join(bytes(data[at(n):at(n) + sector]) for n in chain(dir_start))
    entries = []
    for off in range(0, len(directory), 128):
        name_len = struct.unpack_from("<H", directory, off + 64)[0]
        name = directory[off:off + max(name_len - 2, 0)].decode("utf-16-le")
        start, size = struct.unpack_from("<II", directory, off + 116)
        entries.append((name, start, size))
    root = entries[0]
    found = [e for e in entries if e[0] == SUMMARY]
    if not found:
        fail(path + " has no summary stream")
    _, start, size = found[0]
    # Byte offsets in the file of each byte of the stream.
    if size < mini_cutoff:
        minifat = []
        for n in chain(minifat_start)[:minifat_count]:
            minifat += struct.unpack_from("<%dI" % (sector // 4), data, at(n))
        ministream = chain(root[1])
        places = []
        n = start
        while n < FREE_CHAIN_END and len(places) < size:
            base = n * mini
            for i in range(mini):
                offset = base + i
                places.append(at(ministream[offset // sector]) + offset % sector)
            n = minifat[n]
    else:
        places = [at(n) + i for n in chain(start) for i in range(sector)]
    places = places[:size]
    stream = bytearray(data[p] for p in places)

    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    filetime = (epoch + 11644473600) * 10000000
    changed = set()
    for i in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        value = section + offset
        kind = struct.unpack_from("<I", stream, value)[0]
        if pid == PID_REVNUMBER and kind == VT_LPSTR:
            length = struct.unpack_from("<I", stream, value + 4)[0]
            text = code.encode("ascii") + b"\0"
            if length != len(text):
                fail("the package code in %s is %d bytes, not %d" % (path, length, len(text)))
            stream[value + 8:value + 8 + length] = text
            changed.add(pid)
        elif pid in (PID_LASTPRINTED, PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
            struct.pack_into("<Q", stream, value + 4, filetime)
            changed.add(pid)
    if not {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} <= changed:
        fail("%s: no package code or times found in its summary" % path)
    for p, b in zip(places, stream):
        data[p] = b
    open(path, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        fail("usage: msi-summary.py PACKAGE.msi PACKAGE_CODE EPOCH")
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
