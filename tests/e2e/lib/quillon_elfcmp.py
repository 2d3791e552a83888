# Compares quillon's ELF/DWARF dump (-d -v -v) with binutils' readelf on
# the values of one ELF32 file; prints one "MISMATCH ..." line per
# disagreement and a summary line per kind of fact.
# Usage: quillon_elfcmp.py DUMP ELF
import re, subprocess, sys

dump_path, elf = sys.argv[1:]
dump = open(dump_path, errors="replace").read().split("\n")

def readelf(*args):
    return subprocess.run(["readelf", "-W", *args, elf], capture_output=True, text=True).stdout.split("\n")

def section(title_re):
    """The dump's lines from a heading matching title_re to the next heading."""
    out, on = [], False
    for l in dump:
        if re.match(title_re, l):
            on = True
            continue
        if on and re.match(r"^(Contents of the|The section|Dump of debug contents|Section Headers:|Program Headers:|Symbol Table:|DWARF:)", l):
            break
        if on:
            out.append(l)
    return out

def compare(kind, want, got):
    if want != got:
        i = next((i for i, (w, g) in enumerate(zip(want, got)) if w != g), min(len(want), len(got)))
        print("MISMATCH %s (%d against %d) at %d\n  readelf: %s\n  quillon: %s" % (
            kind, len(want), len(got), i, want[i] if i < len(want) else "-", got[i] if i < len(got) else "-"))
    else:
        print("%s: %d agree" % (kind, len(want)))

TYPES = {"NULL": "Unused", "PROGBITS": "Program data", "SYMTAB": "Symbol table", "STRTAB": "String table",
         "NOTE": "Notes", "NOBITS": "Prog space without data (bss)", "REL": "Reloc entries, no addends",
         "RELA": "Reloc entries with addends"}

# Sections: name, type, address, offset, size.
want = []
for l in readelf("-S"):
    m = re.match(r"^\s*\[\s*(\d+)\]\s(.{17,}?)\s+([A-Z_]+|LOOS\+\w+|0x\w+)\s+([0-9a-f]{8})\s([0-9a-f]{6,})\s([0-9a-f]{6,})", l)
    if m:
        want.append((m.group(2).strip(), TYPES.get(m.group(3), "other"), int(m.group(4), 16), int(m.group(5), 16), int(m.group(6), 16)))
got = []
for l in dump:
    m = re.match(r'^([0-9A-F]+)\s+"(.*?)"\s+(.{30}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8})', l)
    if m:
        t = m.group(3).strip()
        got.append((m.group(2), t if t in TYPES.values() else "other", int(m.group(4), 16), int(m.group(5), 16), int(m.group(6), 16)))
compare("sections", want, got)

# Symbols: name and value.
want = []
for l in readelf("-s"):
    m = re.match(r"^\s*\d+:\s([0-9a-f]{8})\s+\d+\s+(\w+)\s+\w+\s+\w+\s+\S+\s?(.*)$", l)
    if m:
        # readelf names a section symbol after its section; its own name is empty
        want.append(("" if m.group(2) == "SECTION" else m.group(3).strip(), int(m.group(1), 16)))
got = []
for l in dump:
    m = re.match(r"^\t(.*?)\s+0x([0-9A-F]{8})  ", l)
    if m:
        got.append((m.group(1).strip(), int(m.group(2), 16)))
compare("symbols", want, got)

# Program headers: offset, virtual, physical, file size, memory size.
want = []
for l in readelf("-l"):
    m = re.match(r"^\s+[A-Z_]+\s+0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+)", l)
    if m:
        want.append(tuple(int(g, 16) for g in m.groups()))
got = []
for l in section(r"^Program Headers:"):
    m = re.match(r"^[0-9A-F]+\s+.{36} ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8})", l)
    if m:
        v, p, mem, off, fs = (int(g, 16) for g in m.groups())
        got.append((off, v, p, fs, mem))
compare("program headers", want, got)

# Entries: depth, offset, abbreviation number, tag.
DIE = r"^ <(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+) \((DW_TAG_\w+)\)"
want = [m.groups() for m in (re.match(DIE, l) for l in readelf("--debug-dump=info")) if m]
got = [m.groups() for m in (re.match(DIE, l) for l in section(r"^The section .debug_info contains:")) if m]
compare("entries", want, got)

# Line matrix: file name, line, address (the end of a sequence as line "-").
files, in_files = {}, False
for l in section(r"^Dump of debug contents of section .debug_line:"):
    if l.startswith(" The "):
        in_files = l.startswith(" The File Name Table")
    m = re.match(r'^\s+(\d+)\.  "(.*)"$', l)
    if m and in_files:
        files.setdefault(int(m.group(1)), m.group(2))
got = []
seen_matrix = False
for l in section(r"^Dump of debug contents of section .debug_line:"):
    if l.startswith("Generated line number matrix:"):
        seen_matrix = True
    m = re.match(r"^\d+:  ([0-9A-F]{16})  (\d+)\s+(-?\d+)", l)
    if m:
        end = "(end of sequence)" in l
        name = files.get(int(m.group(2)), "?").rsplit("/", 1)[-1]
        got.append((name, "-" if end else m.group(3), int(m.group(1), 16)))
want = []
for l in readelf("--debug-dump=decodedline"):
    m = re.match(r"^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+|0)(\s|$)", l)
    if m:
        want.append((m.group(1).rsplit("/", 1)[-1], m.group(2), int(m.group(3), 16)))
compare("line rows", want, got)

# Frames: entry offsets and pc ranges (the dump shows the offset of the id
# field of a CIE and of the initial location of an FDE).
want = []
for l in readelf("--debug-dump=frames"):
    m = re.match(r"^([0-9a-f]{8}) [0-9a-f]+ ([0-9a-f]+) (CIE|FDE)(?: cie=([0-9a-f]+) pc=([0-9a-f]+)\.\.([0-9a-f]+))?", l)
    if m:
        off = int(m.group(1), 16)
        if m.group(3) == "CIE":
            want.append(("CIE", off))
        else:
            want.append(("FDE", off, int(m.group(4), 16), int(m.group(5), 16), int(m.group(6), 16)))
got = []
for l in section(r"^The section .debug_frame contains:"):
    m = re.match(r"^([0-9a-f]{8}) [0-9a-f]+ +([0-9a-f]+) (CIE|FDE)(?: cie=([0-9a-f]+) pc=([0-9a-f]+)\.\.([0-9a-f]+))?", l)
    if m:
        off = int(m.group(1), 16)
        if m.group(3) == "CIE":
            got.append(("CIE", off - 4))
        else:
            got.append(("FDE", off - 8, int(m.group(4), 16), int(m.group(5), 16), int(m.group(6), 16)))
compare("frame entries", want, got)

# Address ranges.
want = [(int(a, 16), int(n, 16)) for a, n in
        (m.groups() for m in (re.match(r"^\s+([0-9a-f]{8}) ([0-9a-f]{8})$", l) for l in readelf("--debug-dump=aranges")) if m)
        if int(n, 16) != 0]
got = [(int(m.group(1), 16), int(m.group(2))) for m in
       (re.match(r"^ \[\d+\] start: 0x([0-9a-f]+)\s+end: 0x[0-9a-f]+\s+length:\s+(\d+)", l)
        for l in section(r"^The section .debug_aranges contains:")) if m]
compare("address ranges", want, got)

# Names.
want = [(int(o, 16), n) for o, n in (m.groups() for m in (re.match(r"^\s+([0-9a-f]+)\s+\t(\S+)$", l) for l in readelf("--debug-dump=pubnames")) if m)]
got = [(int(o, 16), n) for o, n in (m.groups() for m in (re.match(r'^\s+0x([0-9A-F]+): "(.*)"$', l) for l in section(r"^Contents of the .debug_pubnames section:")) if m)]
compare("names", want, got)

# Strings.
want = [m.group(1) for m in (re.match(r"^\s+\[\s*[0-9a-f]+\]\s\s(.*)$", l) for l in readelf("-p", ".debug_str")) if m]
got = [m.group(1) for m in (re.match(r'^  <[0-9a-f]+>: "(.*)"$', l) for l in section(r"^Contents of the .debug_str section:")) if m]
compare("strings", want, got)

# Macro entries.
def macro(l):
    m = re.search(r"(DW_MACINFO_\w+)(?: - lineno ?: ?(\d+))?(?:.*macro : (.*))?", l)
    return m and (m.group(1), m.group(2), (m.group(3) or "").strip())
want = [macro(l) for l in readelf("--debug-dump=macro") if "DW_MACINFO_" in l]
got = [macro(l) for l in section(r"^The section .debug_macinfo contains:") if "DW_MACINFO_" in l]
compare("macro entries", want, got)
