#!/usr/bin/env python3
"""Walks a Corvane COFF file and checks its layout; no host tool reads this variant.

coffwalk.py FILE [--proc HEX] [--step N]
  Checks the headers, the sections (ABS, then bss, then text with their data
  packed from 38 + 40 * sections), the 20-byte symbol entries and their
  auxiliary counts, the .file/.eof and .bf/.ef pairs, the line entries (one per
  instruction: a run of one line steps by N units) and the string table size.
  Prints a summary: one "section" line per section and one "symbol" line per
  entry that is not an auxiliary one; exits 1 after the first fault.
"""
import struct
import sys


def fail(msg):
    print("coffwalk: " + msg, file=sys.stderr)
    sys.exit(1)


def name_of(raw, strtab):
    if raw[:4] != b"\0\0\0\0":
        return raw.split(b"\0")[0].decode("latin-1")
    off = struct.unpack_from("<I", raw, 4)[0]
    if off < 4 or off >= len(strtab):
        fail("name offset %d outside the string table" % off)
    return strtab[off:strtab.index(b"\0", off)].decode("latin-1")


def main(argv):
    path, proc, step = argv[1], None, 2
    i = 2
    while i < len(argv):
        if argv[i] == "--proc":
            proc, i = int(argv[i + 1], 16), i + 2
        elif argv[i] == "--step":
            step, i = int(argv[i + 1]), i + 2
        else:
            fail("unknown argument " + argv[i])
    data = open(path, "rb").read()
    if data[0:2] != b"\x40\x12":
        fail("magic bytes %r" % data[0:2])
    nscns, _time, symptr, nsyms, opthdr, flags = struct.unpack_from("<HIIIHH", data, 2)
    if flags != 2 or opthdr != 18:
        fail("flags %d, optional header size %d" % (flags, opthdr))
    magic, version, pnum, romw, ramw = struct.unpack_from("<HIIII", data, 20)
    if magic != 5000 or version != 23100:
        fail("optional header magic %d version %d" % (magic, version))
    if proc is not None and pnum != proc:
        fail("processor 0x%X" % pnum)
    strat = symptr + 20 * nsyms
    strsize = struct.unpack_from("<I", data, strat)[0]
    if strsize != len(data) - strat:
        fail("string table size %d, %d bytes follow" % (strsize, len(data) - strat))
    strtab = data[strat:]
    sections = []
    for k in range(nscns):
        raw = data[38 + 40 * k:78 + 40 * k]
        paddr, vaddr, size, scnptr, relptr, lnnoptr, nreloc, nlnno, sflags = struct.unpack_from("<IIIIIIHHI", raw, 8)
        sections.append((name_of(raw[:8], strtab), paddr, size, scnptr, lnnoptr, nlnno, sflags))
    if not sections or sections[0][0] != "ABS" or sections[0][6] != 0x1000:
        fail("section 1 is not ABS")
    kinds = [s[6] for s in sections[1:]]
    if kinds != sorted(kinds, key=lambda f: 0 if f == 0x80 else 1) or any(f not in (0x80, 0x20) for f in kinds):
        fail("sections are not bss then text: %r" % kinds)
    at = 38 + 40 * nscns
    for s in sections:
        if s[6] == 0x20:
            if s[3] != at:
                fail("section %s data at 0x%X, expected 0x%X" % (s[0], s[3], at))
            at += s[2]
        elif s[3] != 0:
            fail("section %s without data has an offset" % s[0])
    syms = []
    k = 0
    while k < nsyms:
        raw = data[symptr + 20 * k:symptr + 20 * k + 20]
        value, scn, typ, sclass, naux = struct.unpack_from("<IhIBB", raw, 8)
        syms.append((k, name_of(raw[:8], strtab), value, scn, sclass, naux))
        k += 1 + naux
    if k != nsyms:
        fail("auxiliary counts add up to %d entries, header says %d" % (k, nsyms))
    depth_file = depth_fn = 0
    for (_k, name, _v, _s, sclass, _n) in syms:
        if sclass == 103:
            if depth_file:
                fail(".file inside a .file")
            depth_file = 1
        elif sclass == 107:
            if not depth_file:
                fail(".eof without .file")
            depth_file = 0
        elif sclass == 101:
            if name == ".bf":
                depth_fn += 1
            elif name == ".ef":
                depth_fn -= 1
            if depth_fn not in (0, 1):
                fail("unpaired .bf/.ef")
    if depth_file or depth_fn:
        fail("unclosed .file or .bf")
    for s in sections:
        prev = None
        for n in range(s[5]):
            src, line, addr, lflags, fcn = struct.unpack_from("<IHIHI", data, s[4] + 16 * n)
            # A function's entries go to the section of its address, also those
            # of lines past the section's end: only the kind is checked.
            if s[6] != 0x20:
                fail("line entries in section %s, which is no text section" % s[0])
            if prev is not None and prev[0] == (line, fcn) and addr != prev[1] + step:
                fail("line %d steps from 0x%X to 0x%X" % (line, prev[1], addr))
            prev = ((line, fcn), addr)
    for k, s in enumerate(sections):
        print("section %d %s 0x%X 0x%X %d" % (k, s[0], s[1], s[2], s[5]))
    for (k, name, value, scn, sclass, naux) in syms:
        print("symbol %d %d" % (k, sclass))


if __name__ == "__main__":
    main(sys.argv)
