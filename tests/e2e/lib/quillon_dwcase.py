# Writes the DWARF sections of one edge case of quillon_elf_dump.sh into
# the current directory (abbrev.bin, info.bin, line.bin, frame.bin) from a
# case name; little-endian, 32-bit offsets.
import struct, sys

def uleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | (0x80 if v else 0))
        if not v:
            return bytes(out)

def sleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        done = (v == 0 and not b & 0x40) or (v == -1 and b & 0x40)
        out.append(b | (0 if done else 0x80))
        if done:
            return bytes(out)

# 1 compile unit (children, name string); 2 variable (name indirect,
# location block1); 3 variable (name strp); 4 lexical block (children).
ABBREV = (uleb(1) + uleb(0x11) + b"\1" + uleb(3) + uleb(8) + b"\0\0" +
          uleb(2) + uleb(0x34) + b"\0" + uleb(3) + uleb(0x16) + uleb(2) + uleb(0xA) + b"\0\0" +
          uleb(3) + uleb(0x34) + b"\0" + uleb(3) + uleb(0xE) + b"\0\0" +
          uleb(4) + uleb(0x0B) + b"\1" + b"\0\0" + b"\0")

def unit(body, ptr=4):
    rest = struct.pack("<HIB", 2, 0, ptr) + body
    return struct.pack("<I", len(rest)) + rest

def cu(children=b"", ptr=4, tail=b""):
    return unit(uleb(1) + b"u\0" + children + b"\0" + tail, ptr)

def line(program, base=10, lengths=(0, 1, 1, 1, 1, 0, 0, 0, 1), minlen=2, lbase=-15, lrange=20, files=b"a.c\0\0\0\0\0"):
    hdr = struct.pack("<BBbBB", minlen, 1, lbase, lrange, base) + bytes(lengths) + b"\0" + files
    rest = struct.pack("<HI", 2, len(hdr)) + hdr + program
    return struct.pack("<I", len(rest)) + rest

SET_ADDRESS = b"\0\5\2" + struct.pack("<I", 0x1000)
END_SEQUENCE = b"\0\1\1"

def cie(aug=b"", instrs=b"\x45\x83\x02\xc7", length=None):
    body = struct.pack("<I", 0xFFFFFFFF) + b"\1" + aug + b"\0" + uleb(1) + sleb(-4) + b"\x08" + instrs
    while len(body) % 4:
        body += b"\0"
    return struct.pack("<I", len(body) if length is None else length) + body

def fde(cie_offset, lo=0x1000, size=0x20, instrs=b"\x41\x0e\x08"):
    body = struct.pack("<III", cie_offset, lo, size) + instrs
    while len(body) % 4:
        body += b"\0"
    return struct.pack("<I", len(body)) + body

case = sys.argv[1]
info, lines, frame = cu(), None, None
if case == "zeros":
    info = cu(tail=b"\0\0")
elif case == "stray":
    info = cu(tail=b"\0\7\0\5")
elif case == "ptr3":
    info = cu(ptr=3) + cu()
elif case == "forms":
    # indirect name as a string; DW_OP_addr 0x1234 under pointer size 2; strp outside .debug_str
    info = cu(uleb(2) + uleb(8) + b"v\0" + b"\3\3\x34\x12" + uleb(3) + struct.pack("<I", 0x999), ptr=2)
elif case == "deep":
    n = 100000
    info = cu(uleb(4) * n + b"\0" * n)
elif case == "line":
    lines = line(SET_ADDRESS + b"\x08" + bytes([66]) + b"\0\10\3b.c\0\1\2\3" + b"\1" + END_SEQUENCE)
elif case == "line-mends":
    lines = line(SET_ADDRESS + b"\1\x0a\x0c\3" + b"\0\3\x80\xaa\xbb" + b"\x0d\5\6" + b"\1" + END_SEQUENCE,
                 base=14, lengths=(0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 2))
elif case == "line-plain":
    lines = line(SET_ADDRESS + b"\1" + b"\1" + END_SEQUENCE, base=14, lengths=(0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 2))
elif case == "line-nofiles":
    lines = line(END_SEQUENCE, files=b"\0")
elif case == "line-opcode2":
    lines = line(END_SEQUENCE, lengths=(0, 2, 1, 1, 1, 0, 0, 0, 1))
elif case == "line-range0":
    lines = line(bytes([20]) + END_SEQUENCE, lrange=0)
elif case == "line-cut":
    lines = line(SET_ADDRESS + b"\2")
elif case == "frame":
    frame = cie() + fde(0)
elif case == "frame-aug":
    frame = cie(aug=b"zR") + fde(0)
elif case == "frame-fde-fde":
    c = cie()
    frame = c + fde(0) + fde(len(c))
elif case == "frame-cie7":
    frame = struct.pack("<II", 7, 0xFFFFFFFF) + b"\1\0\1\x7c\x08\0\0\0"
elif case == "frame-short-cie":
    # an FDE whose CIE pointer leads to a CIE id under a length of 2
    c = cie()
    frame = c + fde(len(c) + 20) + struct.pack("<II", 2, 0xFFFFFFFF)
elif case == "line-tail":
    # two bytes after the unit: too few for a header
    lines = line(SET_ADDRESS + b"\1" + END_SEQUENCE) + b"\1\0"
elif case == "frame-ptr3":
    info = cu(ptr=3)
    frame = cie() + fde(0)
else:
    sys.exit("unknown case " + case)
open("abbrev.bin", "wb").write(ABBREV)
open("info.bin", "wb").write(info)
for name, data in (("line.bin", lines), ("frame.bin", frame)):
    if data is not None:
        open(name, "wb").write(data)
