// The Corvane COFF reader and dump.  Every count and offset taken from the
// file is checked against its size before anything is read or allocated.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alert.h"
#include "qlbytes.h"
#include "qlcoff.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "stringcache.h"

// Reads a Corvane COFF file into the model, or prints it as text. ccoff_read and ccoff_dump start
// alike: cr_open takes the file header, cr_strings the string table, and only then come section
// headers, symbols and line entries, whose names may lie in that table. A CrFile on the caller's
// stack carries counts, offsets and strings between the helpers. The byte-order flag in quil_bytes
// is shared with the rest of the program, so each return after cr_open has to go through cr_done.
// On failure the result is 0, and what was already added to the model or printed stays.
enum { CR_FILHSZ = 20, CR_OPTHSZ = 18, CR_SCNHSZ = 40, CR_SYMESZ = 20, CR_LINESZ = 16, CR_PIECE = 16384 };

// Bytes per basic type, indexed like kBasic: entry 4 (int) is 2, entry 7 (double) is 4. Struct,
// union and enum are 0 because their size comes from the auxiliary entry, and cr_sizeCount tests
// for that 0 before it divides.
static const uint32_t kSizes[21] = {0, 0, 1, 2, 2, 4, 3, 4, 0, 0, 0, 0, 1, 2, 2, 4, 8, 3, 3, 8, 8};

/* The file being read: its size and the byte order to restore. */
struct CrFile {
  FILE *fp;
  uint64_t size;
  int savedOrder;
  uint16_t nscns, opthdr, flags;
  uint32_t timdat, symptr, nsyms;
  // Bytes per ROM address unit; ccoff_read sets it from the optional header, and the dump leaves
  // it 0 because it prints addresses as stored.
  uint32_t romUnit;
  std::vector<uint8_t> strtab; /* the size bytes first, then a NUL of our own */
  // The table's stated size, with its 4 size bytes but without the extra NUL in strtab.
  uint32_t strLen;
};

/* Reads n bytes at off when they lie inside the file; else message 1037 naming the part. */
static int cr_read(CrFile *f, uint64_t off, void *buf, uint64_t n, const char *part) {
  // The order matters: off is tested first so that size - off cannot wrap below zero. With a size
  // of 100, off 90 and n 20 fail because 20 > 10. A read of 0 bytes skips fread, since an empty
  // vector may hand over a null buffer.
  if (off > f->size || n > f->size - off || fseek(f->fp, (long)off, SEEK_SET) != 0 ||
      (n != 0 && fread(buf, 1, (size_t)n, f->fp) != n)) {
    alert_msg(1037, part);
    return 0;
  }
  return 1;
}

// Saves the byte order and switches to little-endian before the first field is decoded. The switch
// holds even when this returns 0, so the caller must still call cr_done.
static int cr_open(CrFile *f, FILE *fp) {
  f->fp = fp;
  f->savedOrder = quil_bytes.bigEndian;
  quil_bytes.bigEndian = 0;
  long size = -1;
  if (fseek(fp, 0, SEEK_END) == 0) size = ftell(fp);
  // When the size can't be found it counts as 0, so the header read below fails with its message.
  f->size = size < 0 ? 0 : (uint64_t)size;
  uint8_t h[CR_FILHSZ];
  if (!cr_read(f, 0, h, sizeof h, "COFF header")) return 0;
  f->nscns = (uint16_t)quil_get16(h + 2);
  f->timdat = (uint32_t)quil_get32(h + 4);
  f->symptr = (uint32_t)quil_get32(h + 8);
  f->nsyms = (uint32_t)quil_get32(h + 12);
  f->opthdr = (uint16_t)quil_get16(h + 16);
  f->flags = (uint16_t)quil_get16(h + 18);
  return 1;
}

// Passes result through, so that a return statement can restore the byte order in the same step.
static int cr_done(CrFile *f, int result) {
  quil_bytes.bigEndian = f->savedOrder;
  return result;
}

// The string table has no pointer of its own: it starts right after the last symbol entry. With
// symptr 1000 and 10 symbols it is at 1000 + 20 * 10 = 1200. The sum is made in 64 bits, so a huge
// symbol count cannot wrap to a small offset.
static int cr_strings(CrFile *f) {
  uint64_t at = (uint64_t)f->symptr + (uint64_t)CR_SYMESZ * f->nsyms;
  uint8_t sz[4];
  if (!cr_read(f, at, sz, 4, "COFF string table size")) return 0;
  uint32_t len = (uint32_t)quil_get32(sz);
  // The size counts its own 4 bytes, so 4 means an empty table and anything less is malformed.
  if (len < 4) {
    alert_msg(1038);
    return 0;
  }
  // Tested ahead of assign, so a false size costs no memory.
  if (at > f->size || len > f->size - at) {
    alert_msg(1037, "COFF string table");
    return 0;
  }
  // One byte more than the file holds, left at 0, so that a last string without a NUL still ends
  // inside the buffer when the dump walks the table with strlen.
  f->strtab.assign((size_t)len + 1, 0);
  if (!cr_read(f, at, f->strtab.data(), len, "COFF string table")) return 0;
  f->strLen = len;
  return 1;
}

/* The symbol table, its stated size checked against the file first. */
static int cr_symbols(CrFile *f, std::vector<uint8_t> *out) {
  uint64_t n = (uint64_t)CR_SYMESZ * f->nsyms;
  if (f->symptr > f->size || n > f->size - f->symptr) {
    alert_msg(1037, "COFF symbol table");
    return 0;
  }
  out->resize((size_t)n);
  return cr_read(f, f->symptr, out->data(), n, "COFF symbol table");
}

// The result points into buf or into strtab, so a name held in buf lasts only until the next call
// with the same buf. The offset is decoded in the current byte order, which must be little-endian
// by then.
const char *ccoff_name(const uint8_t *e, const uint8_t *strtab, uint32_t len, char *buf) {
  if (e[0] | e[1] | e[2] | e[3]) {
    memcpy(buf, e, 8);
    // A name of exactly 8 characters has no NUL in the file.
    buf[8] = 0;
    return buf;
  }
  uint32_t off = (uint32_t)quil_get32(e + 4);
  if (strtab == nullptr || off < 4 || off >= len || memchr(strtab + off, 0, len - off) == nullptr) return "??";
  return (const char *)strtab + off;
}

// Reads 20 bytes from the current position and does not move back. The magic is compared byte by
// byte, so that test works before the byte order is set.
int ccoff_identify(FILE *fp) {
  uint8_t h[CR_FILHSZ];
  if (fread(h, 1, sizeof h, fp) != sizeof h || h[0] != 0x40 || h[1] != 0x12) return 0;
  int saved = quil_bytes.bigEndian;
  quil_bytes.bigEndian = 0;
  // Plausibility limits: at most 1000 sections, and a symbol offset and count that are not
  // negative as signed 32-bit numbers.
  int ok = quil_get16(h + 2) <= 1000 && (int32_t)quil_get32(h + 8) >= 0 && (int32_t)quil_get32(h + 12) >= 0;
  quil_bytes.bigEndian = saved;
  return ok;
}

// Bits to whole bytes, rounded up: 14 gives 21 / 8 = 2, and 8 gives 1. An unstated width of 0
// counts as one byte, so addresses are never multiplied by 0.
static uint32_t cr_unit(uint32_t width) { return width == 0 ? 1 : (width + 7) / 8; }

// Fills the model in the order segments, data, symbols with their files, then lines. The lines
// come last because their file markers refer to symbol entries collected in the pass before.
int ccoff_read(FILE *fp, const char *name) {
  CrFile f = {};
  if (!cr_open(&f, fp)) return cr_done(&f, 0);
  uint32_t romW = 0, ramW = 0;
  if (f.opthdr == CR_OPTHSZ) {
    uint8_t o[CR_OPTHSZ];
    if (!cr_read(&f, CR_FILHSZ, o, sizeof o, "Corvane optional header")) return cr_done(&f, 0);
    romW = (uint32_t)quil_get32(o + 10);
    ramW = (uint32_t)quil_get32(o + 14);
  } else {
    // An optional header of another size is not fatal: both widths stay 0, message 639 follows
    // too, and addresses are taken as bytes.
    alert_msg(1043);
  }
  if (romW == 0 || ramW == 0) alert_msg(639);
  f.romUnit = cr_unit(romW);
  if (!cr_strings(&f)) return cr_done(&f, 0);
  std::vector<uint8_t> scn((size_t)CR_SCNHSZ * f.nscns);
  // The section headers are found by the stated optional header size, not by 18, so they are
  // located even when that header was not understood.
  if (!cr_read(&f, (uint64_t)CR_FILHSZ + f.opthdr, scn.data(), scn.size(), "COFF section header")) return cr_done(&f, 0);
  char buf[9];
  for (uint32_t i = 0; i < f.nscns; i++) {
    const uint8_t *h = &scn[(size_t)CR_SCNHSZ * i];
    QuilSegment rec = {};
    rec.sg_index = i;
    // buf is overwritten on the next pass, so the name is put in the string cache.
    rec.sg_name = stringcache_add(ccoff_name(h, f.strtab.data(), f.strLen, buf));
    // The file gives addresses in ROM units and the segment wants bytes: with 14-bit ROM the unit
    // is 2, and 0x100 becomes 0x200. The size below is a byte count already and is not scaled.
    rec.sg_addr = rec.sg_load = quil_get32(h + 8) * f.romUnit;
    rec.sg_size = quil_get32(h + 16);
    quil_add_segment(&rec);
  }
  std::vector<uint8_t> piece(CR_PIECE);
  for (uint32_t i = 0; i < f.nscns; i++) {
    const uint8_t *h = &scn[(size_t)CR_SCNHSZ * i];
    // Bit 0x80 marks bss, which has no bytes in the file, so its data pointer is not even checked.
    if (quil_get32(h + 36) & 0x80) continue;
    uint64_t addr = quil_get32(h + 8) * f.romUnit, size = quil_get32(h + 16), ptr = quil_get32(h + 20);
    // The whole section is checked before the first piece, so one that passes the end of the file
    // adds no data at all.
    if (ptr > f.size || size > f.size - ptr) {
      alert_msg(1037, "COFF data");
      return cr_done(&f, 0);
    }
    // Goes through one reused buffer in pieces of 16384: a section of 40000 bytes is passed on as
    // 16384, 16384 and 7232.
    for (uint64_t off = 0; off < size; off += CR_PIECE) {
      uint64_t n = size - off < (uint64_t)CR_PIECE ? size - off : (uint64_t)CR_PIECE;
      if (!cr_read(&f, ptr + off, piece.data(), n, "COFF data")) return cr_done(&f, 0);
      // Sections are numbered from 1 here, as in the symbol entries, while sg_index counts from 0.
      quil_add_data(addr + off, n, piece.data(), i + 1);
    }
  }
  std::vector<uint8_t> syms;
  if (!cr_symbols(&f, &syms)) return cr_done(&f, 0);
  std::vector<uint32_t> fileEntries;
  // The file that following symbols belong to; it stays 0 until the first .file entry.
  uint32_t file = 0;
  for (uint32_t i = 0; i < f.nsyms; i++) {
    const uint8_t *e = &syms[(size_t)CR_SYMESZ * i];
    uint8_t sclass = e[18];
    switch (sclass) {
    case 2: case 3: case 6: {
      QuilSymbol s = {};
      s.sy_file = file;
      s.sy_value = quil_get32(e + 8);
      int16_t sec = (int16_t)quil_get16(e + 12);
      // Negative section numbers stand for no real section and are folded into 0.
      s.sy_seg = sec < 0 ? 0 : (uint32_t)sec;
      s.sy_name = ccoff_name(e, f.strtab.data(), f.strLen, buf);
      quil_add_symbol(s);
      break;
    }
    case 103: {
      /* The name is the auxiliary entry's string; ".file" itself names nothing. */
      const char *fn = ccoff_name(e, f.strtab.data(), f.strLen, buf);
      if (e[19] != 0 && i + 1 < f.nsyms) {
        // Builds a name field of 4 zero bytes and the auxiliary entry's offset, so that ccoff_name
        // takes its string-table branch and applies the same range checks.
        uint8_t n[8] = {};
        memcpy(n + 4, e + CR_SYMESZ, 4);
        fn = ccoff_name(n, f.strtab.data(), f.strLen, buf);
      }
      file = quil_add_file(fn);
      // Keeps the symbol index of each .file entry, in order; the line pass turns a match at
      // position j into file number j + 1.
      fileEntries.push_back(i);
      break;
    }
    // Known classes that the model has no use for are passed over silently; any other class gets
    // message 633 and the reading goes on.
    case 0: case 1: case 8: case 10: case 11: case 12: case 13: case 15: case 16: case 17: case 18: case 19:
    case 100: case 101: case 102: case 107: case 108: case 109: break;
    default: alert_msg(633, (int)sclass); break;
    }
  }
  for (uint32_t i = 0; i < f.nscns; i++) {
    const uint8_t *h = &scn[(size_t)CR_SCNHSZ * i];
    uint32_t n = (uint32_t)quil_get16(h + 34);
    if (n == 0) continue;
    std::vector<uint8_t> ln((size_t)CR_LINESZ * n);
    if (!cr_read(&f, quil_get32(h + 28), ln.data(), ln.size(), "COFF line number")) return cr_done(&f, 0);
    uint32_t lineFile = 0;
    for (uint32_t k = 0; k < n; k++) {
      const uint8_t *e = &ln[(size_t)CR_LINESZ * k];
      uint64_t line = quil_get16(e + 4), addr = quil_get32(e + 6);
      if (line == 0) {
        for (size_t j = 0; j < fileEntries.size(); j++)
          if (fileEntries[j] == addr) lineFile = (uint32_t)j + 1;
        continue;
      }
      QuilLine l = {};
      l.ln_file = lineFile;
      l.ln_addr = addr;
      l.ln_line = line;
      quil_add_line(l);
    }
  }
  (void)name;
  return cr_done(&f, 1);
}

/* ---- Dump ---- */

static const char *cr_className(uint32_t c) {
  static const char *const low[] = {"null class", "automatic variable", "external symbol", "static",
                                    "register variable", "external definition", "label", "undefined label",
                                    "member of structure", "function argument", "structure tag", "member of union",
                                    "union tag", "type definition", "undefined static", "enumeration tag",
                                    "member of enumeration", "register parameter", "bit field", "auto argument",
                                    "dummy entry (end of block)"};
  static const char *const high[] = {".bb or .eb", ".bf or .ef", "end of structure", "file name",
                                     "line # reformatted as symbol table entry", "duplicate tag",
                                     "ext symbol in dmert public lib", "end of file", "absolute listing toggle",
                                     "section"};
  // The two tables cover 0 to 20 and 100 to 109 without gaps, so the class is the index; a name
  // added or removed must keep that.
  if (c <= 20) return low[c];
  if (c >= 100 && c <= 109) return high[c - 100];
  if (c == 127) return "weak symbol (GNU)";
  if (c == 255) return "physical end of function";
  return stringcache_printf("??Unknown (%u)", c);
}

// Entry b names bit b of the header flags; bits 13 to 15 have no name and are not printed.
static const char *const kFileFlags[13] = {"Stripped", "Executable", "No lines", "No locals", "0x10", "0x20", "0x40",
                                           "16 bit little endian", "32 bit little endian", "32 bit big endian",
                                           "0x400", "0x800", "New style syms"};
// Runs from bit 16 down to bit 1, so bit b is entry 16 - b: bss, 0x80, is bit 7 and entry 9. Bit 0
// has no name.
static const char *const kScnFlags[16] = {"activation record", "access bank", "overlaid", "shared", "absolute",
                                          "0x800", "0x400", "0x200", "romdata", "bss", "data", "text", "group end",
                                          "padding", "group", "noload"};
static const char *const kBasic[21] = {"null", "void", "char", "short", "int", "long", "float",
                                       "double", "struct", "union", "enum", "moe", "uchar", "ushort",
                                       "uint", "ulong", "lngdbl", "slong", "uslong", "llong", "ullong"};

// Spells a type word outermost part first. The low 5 bits are the basic type, and above them 3-bit
// fields hold pointer (1), function (2) or array (3) until a 0. The word 0x222 has fields 1 and 2
// over basic type 2 and gives "pointer to function returning char". aux may be null; the details
// it would supply are then left out.
static std::string ccoff_type_text(uint32_t word, const uint8_t *aux) {
  std::string out;
  char b[64];
  int arrays = 0;
  for (uint32_t shift = 5; shift + 3 <= 16; shift += 3) {
    uint32_t d = (word >> shift) & 7;
    if (d == 0) break;
    if (d == 1) {
      out += "pointer to ";
    } else if (d == 2) {
      out += "function ";
      if (aux != nullptr) {
        snprintf(b, sizeof b, "[lineptr %lX, endndx %ld] ", (unsigned long)quil_get32(aux + 8),
                 (long)(int32_t)quil_get32(aux + 12));
        out += b;
      }
      out += "returning ";
    } else if (d == 3) {
      out += "array ";
      if (aux != nullptr && arrays < 4) {
        // Each array level takes the next 16-bit dimension from byte 8 of the auxiliary entry on.
        snprintf(b, sizeof b, "[%u] of ", (unsigned)quil_get16(aux + 8 + 2 * arrays));
        out += b;
      } else {
        out += "[] of ";
      }
      arrays++;
    }
  }
  uint32_t basic = word & 0x1F;
  if (basic <= 20) {
    out += kBasic[basic];
  } else {
    snprintf(b, sizeof b, "type 0x%lX", (unsigned long)basic);
    out += b;
  }
  if ((basic == 8 || basic == 9 || basic == 10) && aux != nullptr) {
    snprintf(b, sizeof b, " [%lu]", (unsigned long)quil_get32(aux));
    out += b;
  }
  return out;
}

/* The dump's size and count of a symbol's type. */
static void cr_sizeCount(uint32_t word, const uint8_t *aux, unsigned long *size, unsigned long *count) {
  // Only the first derivation decides the size: a pointer is 2 bytes whatever it points to, and a
  // function shows the size of its basic type.
  uint32_t basic = word & 0x1F, outer = (word >> 5) & 7;
  *size = outer == 1 ? 2 : basic <= 20 ? kSizes[basic] : 0;
  *count = 1;
  // Without an auxiliary entry an array has no known extent, so the size of its basic type and a
  // count of 1 stand.
  if (aux == nullptr) return;
  if (outer == 0 && (basic == 8 || basic == 9 || basic == 10)) *size = quil_get16(aux + 6);
  if (outer != 3) return;
  *size = quil_get16(aux + 6);
  // Steps over all nested array levels to find what the elements are. For an array of 10 int, word
  // 0x64, the total of 20 from the auxiliary entry divided by 2 gives a count of 10.
  uint32_t shift = 5;
  while (shift + 3 <= 16 && ((word >> shift) & 7) == 3) shift += 3;
  uint32_t inner = shift + 3 <= 16 ? (word >> shift) & 7 : 0;
  unsigned long elem = inner == 1 ? 2 : basic <= 20 ? kSizes[basic] : 0;
  /* A struct element has no size of its own in the table: the dimensions give the count. */
  if (elem == 0) {
    // Also keeps the division below from dividing by 0. Unused dimensions are 0 and are skipped: a
    // struct array [3][4] gives 12.
    unsigned long n = 1;
    for (int k = 0; k < 4; k++)
      if (quil_get16(aux + 8 + 2 * k) != 0) n *= quil_get16(aux + 8 + 2 * k);
    *count = n;
    return;
  }
  *count = *size / elem;
}

static const char *cr_scnName(const std::vector<std::string> &names, int16_t n) {
  // Section numbers start at 1, so n - 1 is the index; 0, negative numbers and those past the last
  // section all read "(abs)".
  return n <= 0 || (size_t)n > names.size() ? "(abs)" : names[(size_t)n - 1].c_str();
}

int ccoff_dump(FILE *fp) {
  CrFile f = {};
  if (!cr_open(&f, fp)) return cr_done(&f, 0);
  time_t t = (time_t)f.timdat;
  // ctime ends its text with a newline, which is why the format has none after the date; for a
  // time it cannot convert it gives null, and a bare newline takes its place.
  const char *when = ctime(&t);
  printf("COFF header:\n\tMagic:\t\t0x%X\n\tSections:\t%u\n\tDated:\t\t%s\tSymptr:\t\t0x%lX\n\tNsyms:\t\t%ld\n\tOpthdr:\t\t%u\n\tFlags:\t\t0x%X",
         0x1240u, f.nscns, when != nullptr ? when : "\n", (unsigned long)f.symptr, (long)f.nsyms, f.opthdr, f.flags);
  for (int b = 0; b < 13; b++)
    if (f.flags & (1u << b)) printf(" %s", kFileFlags[b]);
  printf("\n");
  if (f.opthdr != 0) {
    if (f.opthdr == CR_OPTHSZ) {
      uint8_t o[CR_OPTHSZ];
      if (!cr_read(&f, CR_FILHSZ, o, sizeof o, "Corvane optional header")) return cr_done(&f, 0);
      uint32_t magic = (uint32_t)quil_get16(o), version = (uint32_t)quil_get32(o + 2);
      printf("Optional header:\n\tMagic:\t\t0x%X", magic);
      if (magic >= 5000 && magic <= 5999) printf(" (Mirabel Software)");
      printf("\n\tVersion:\t%ld\n\tProcessor:\t0x%lX\n\tROM width:\t%lu\n\tRAM width:\t%lu\n", (long)version,
             (unsigned long)quil_get32(o + 6), (unsigned long)quil_get32(o + 10), (unsigned long)quil_get32(o + 14));
      if (version != 23100) alert_msg(638, 0x5A3C);
    } else {
      alert_msg(1036, "optional", CR_OPTHSZ);
    }
    printf("\n");
  }
  if (!cr_strings(&f)) return cr_done(&f, 0);
  std::vector<uint8_t> scn((size_t)CR_SCNHSZ * f.nscns);
  if (!cr_read(&f, (uint64_t)CR_FILHSZ + f.opthdr, scn.data(), scn.size(), "COFF section header")) return cr_done(&f, 0);
  // Holds copies, because buf is reused and the symbol listing looks these names up by section
  // number later.
  std::vector<std::string> scnNames;
  char buf[9];
  int v2 = quil_opt.verbosity >= 2;
  for (uint32_t i = 0; i < f.nscns; i++) {
    const uint8_t *h = &scn[(size_t)CR_SCNHSZ * i];
    scnNames.push_back(ccoff_name(h, f.strtab.data(), f.strLen, buf));
    printf("Section %d: %s: @%lX", (int)i, scnNames.back().c_str(), (unsigned long)quil_get32(h + 8));
    if (v2)
      printf(" scnptr 0x%lX relptr 0x%lX lnnoptr 0x%lX", (unsigned long)quil_get32(h + 20),
             (unsigned long)quil_get32(h + 24), (unsigned long)quil_get32(h + 28));
    uint32_t flags = (uint32_t)quil_get32(h + 36);
    printf(" size 0x%lX lines %u relocs %u flags 0x%lX", (unsigned long)quil_get32(h + 16), (unsigned)quil_get16(h + 34),
           (unsigned)quil_get16(h + 32), (unsigned long)flags);
    if (v2) {
      int first = 1;
      // Goes from the high bit down to follow the table's order; first opens the parenthesis once
      // and tells whether it must be closed.
      for (int b = 16; b >= 1; b--)
        if (flags & (1u << b)) {
          printf(first ? " ( %s" : ", %s", kScnFlags[16 - b]);
          first = 0;
        }
      if (!first) printf(" )");
    }
    printf("\n");
  }
  uint64_t strAt = (uint64_t)f.symptr + (uint64_t)CR_SYMESZ * f.nsyms;
  printf("\nString table: %ld bytes, file offset 0x%lX\n", (long)f.strLen, (unsigned long)strAt);
  // Starts at 4, past the size bytes, and advances by each string's length plus its NUL: "main" at
  // 4 puts the next string at 9. An empty string still advances by 1, so the loop ends.
  if (v2)
    for (uint32_t off = 4; off < f.strLen;) {
      const char *s = (const char *)f.strtab.data() + off;
      printf("%5d:\t%s\n", (int)off, s);
      off += (uint32_t)strlen(s) + 1;
    }
  printf("\n");
  std::vector<uint8_t> syms;
  if (!cr_symbols(&f, &syms)) return cr_done(&f, 0);
  // Indexed by symbol entry, so that line markers can look names up directly. Slots of auxiliary
  // entries stay empty.
  std::vector<std::string> symNames(f.nsyms);
  if (quil_opt.verbosity >= 1) {
    printf("Symbol table:\n");
    for (uint32_t i = 0; i < f.nsyms; i++) {
      const uint8_t *e = &syms[(size_t)CR_SYMESZ * i];
      uint32_t naux = e[19], sclass = e[18], word = (uint32_t)quil_get32(e + 14);
      // An entry whose auxiliary entries would pass the table's end stops the dump: with 10
      // symbols, entry 8 may have 1 but not 2. The reads through aux below depend on this test.
      if ((uint64_t)i + naux >= f.nsyms) {
        alert_msg(1039);
        return cr_done(&f, 0);
      }
      const uint8_t *aux = naux != 0 ? e + CR_SYMESZ : nullptr;
      const char *name = ccoff_name(e, f.strtab.data(), f.strLen, buf);
      symNames[i] = name;
      unsigned long value = (unsigned long)quil_get32(e + 8), size, count;
      int16_t secn = (int16_t)quil_get16(e + 12);
      cr_sizeCount(word, aux, &size, &count);
      printf("%5u:\t%24.24s %u %lu[%lu]\t", i, cr_className(sclass), naux, size, count);
      // Classes are grouped by what they print and by how their auxiliary entry is laid out; the
      // same bytes mean other things in another group. A class without a case shows just the
      // columns above.
      switch (sclass) {
      case 0: case 107: printf(" %s", name); break;
      case 1: case 4: case 8: case 9: case 11: case 13: case 16: case 17: case 19:
        printf("%s = %lX: %s", name, value, ccoff_type_text(word, aux).c_str());
        break;
      case 2: case 3: case 6: case 127:
        printf("%s = %lX: %s %s", name, value, cr_scnName(scnNames, secn), ccoff_type_text(word, aux).c_str());
        break;
      case 10: case 12: case 15: case 102:
        printf("%s", name);
        if (aux != nullptr)
          printf(": tag %lu, size %u, index %lu", (unsigned long)quil_get32(aux), (unsigned)quil_get16(aux + 6),
                 (unsigned long)quil_get32(aux + 12));
        break;
      case 18:
        printf("%s = %lX", name, value);
        if (aux != nullptr) printf(": size %u", (unsigned)quil_get16(aux + 6));
        break;
      case 100: case 101:
        printf("%s = %lX: %s", name, value, cr_scnName(scnNames, secn));
        if (aux != nullptr)
          printf(": line %u, index %lu", (unsigned)quil_get16(aux + 4), (unsigned long)quil_get32(aux + 12));
        break;
      case 103:
        // The real file name is the string whose offset opens the auxiliary entry; without one,
        // the entry's own name is shown.
        if (aux != nullptr) {
          uint8_t n[8] = {};
          memcpy(n + 4, aux, 4);
          printf("%s [%u]", ccoff_name(n, f.strtab.data(), f.strLen, buf), (unsigned)quil_get32(aux + 4));
        } else {
          printf("%s", name);
        }
        break;
      case 108:
        // Listing toggles are told apart by name, and an unexpected name is printed as it stands.
        printf("%s: %lX", strcmp(name, ".list") == 0 ? "ON" : strcmp(name, ".nolist") == 0 ? "OFF" : name, value);
        break;
      case 109:
        printf("%s = %lX", name, value);
        if (aux != nullptr)
          printf(": size %lX, relocs %d, lines %d", (unsigned long)quil_get32(aux), (int)quil_get16(aux + 4),
                 (int)quil_get16(aux + 6));
        break;
      default: break;
      }
      printf("\n");
      // Steps over the auxiliary entries, which would otherwise be listed as symbols.
      i += naux;
    }
  }
  printf("\n");
  if (quil_opt.verbosity >= 1)
    for (uint32_t i = 0; i < f.nscns; i++) {
      const uint8_t *h = &scn[(size_t)CR_SCNHSZ * i];
      uint32_t n = (uint32_t)quil_get16(h + 34), ptr = (uint32_t)quil_get32(h + 28);
      if (n == 0) continue;
      std::vector<uint8_t> ln((size_t)CR_LINESZ * n);
      if (!cr_read(&f, ptr, ln.data(), ln.size(), "COFF line number")) return cr_done(&f, 0);
      printf("Section %d line numbers: %lu, file offset 0x%lX\n", (int)i, (unsigned long)n, (unsigned long)ptr);
      for (uint32_t k = 0; k < n; k++) {
        const uint8_t *e = &ln[(size_t)CR_LINESZ * k];
        uint32_t line = (uint32_t)quil_get16(e + 4), addr = (uint32_t)quil_get32(e + 6);
        if (line != 0) {
          printf("%5.5ld:\tsrcndx: %lu, paddr: 0x%lX, flags 0x%X, fcnndx: %lu\n", (long)line,
                 (unsigned long)quil_get32(e), (unsigned long)addr, (unsigned)quil_get16(e + 10),
                 (unsigned long)quil_get32(e + 12));
        } else {
          const char *sn = addr < symNames.size() && !symNames[addr].empty() ? symNames[addr].c_str() : "??";
          printf("Symbol: %s (%lu)\n", sn, (unsigned long)addr);
        }
      }
    }
  return cr_done(&f, 1);
}
