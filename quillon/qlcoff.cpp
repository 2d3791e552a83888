// The Corvane COFF writer: sections from the model's segments and data
// blocks, the symbol table from the SDB tree, line entries per instruction.
#include "qlcoff.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alert.h"
#include "fileutils.h"
#include "hash.h"
#include "osdep.h"
#include "qlbytes.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "qltype.h"
#include "stringcache.h"
#include "vector.h"

// Turns the loaded program model into one COFF file. ccoff_write derives address units and widths
// from the processor options, builds sections, symbols and line lists in memory, then writes block
// data, line entries, symbols and strings, and last the headers, whose offsets are known only by
// then. The steps share a CcWriter reached through cw, which is set only during a write. Sections
// must be built before symbols, which look up section numbers, and symbols before lines, which
// need the gathered functions and .file indexes. References to later symbol entries are patched
// once the target's index is known.
CcoffState ccoff;

void ccoff_reset(void) {
  // Clearing everything first keeps units and the processor number of an earlier write from
  // leaking into the next one.
  ccoff = CcoffState{};
  ccoff.romUnit = ccoff.ramUnit = 1;
  ccoff.romWidth = ccoff.ramWidth = 8;
}

// Auxiliary entries share the 20 bytes of CC_SYMESZ with symbols, so both sit in one array and
// every symbol index counts both. SY_WRITTEN is a bit set in the model symbols' own sy_flags and
// must stay distinct from the other flags kept there.
enum {
  CC_FILHSZ = 20, CC_OPTHSZ = 18, CC_SCNHSZ = 40, CC_SYMESZ = 20, CC_LINESZ = 16,
  CC_STYP_TEXT = 0x20, CC_STYP_BSS = 0x80, CC_STYP_ABS = 0x1000,
  C_EXT = 2, C_STAT = 3, C_REG = 4, C_EXTDEF = 5, C_LABEL = 6, C_MOS = 8, C_STRTAG = 10, C_FIELD = 18,
  C_BLOCK = 100, C_FCN = 101, C_EOS = 102, C_FILE = 103, C_EOF = 107,
  T_VOID = 1, T_CHAR = 2, T_INT = 4, T_LONG = 5, T_FLOAT = 6, T_DOUBLE = 7, T_STRUCT = 8,
  T_UCHAR = 12, T_UINT = 14, T_ULONG = 15, T_SLONG = 17, T_USLONG = 18,
  DT_PTR = 1, DT_FCN = 2, DT_ARY = 3,
  N_ABS = -1, N_DEBUG = -2,
  SY_WRITTEN = 8,
  CC_MAX_LINES = 65535
};

/* Sizes of the basic types 0 to 20 in bytes. */
static const uint32_t kSizeTable[21] = {0, 0, 1, 2, 2, 4, 3, 4, 0, 0, 0, 0, 1, 2, 2, 4, 8, 3, 3, 8, 8};

// Sets the address units and widths for one write. The architecture text decides when it is "NYX"
// plus at least two more characters: "NYX14" gives two-byte code units of width 14, while "NYX18"
// keeps the one-byte defaults. Otherwise the second character of the processor name decides.
void ccoff_target_units(const char *procName, const char *number, const char *arch) {
  ccoff_reset();
  if (procName == nullptr || *procName == 0) alert_fatal(600);
  if (number != nullptr && *number != 0) {
    char *end;
    unsigned long v = strtoul(number, &end, 16);
    // strtoul would also take leading blanks, a sign or no digits at all; testing the first
    // character rules these out, and *end catches trailing text.
    if (*end != 0 || !isxdigit((unsigned char)*number) || v > 0xFFFFFFFFul) alert_fatal(600);
    ccoff.procNum = (uint32_t)v;
  }
  if (arch != nullptr && strlen(arch) > 4 && strncmp(arch, "NYX", 3) == 0) {
    char *end;
    long n = strtol(arch + 3, &end, 10);
    // Trailing text or a non-digit after the prefix becomes -1, which matches no accepted width
    // and so ends in alert 600.
    if (*end != 0 || !isdigit((unsigned char)arch[3])) n = -1;
    if (n == 12 || n == 14 || n == 16) {
      ccoff.romUnit = 2;
      ccoff.romWidth = (uint32_t)n;
      ccoff.ramWidth = 8;
    } else if (n != 18) {
      alert_fatal(600);
    }
  } else if (procName[1] != '8') {
    ccoff.romUnit = 2;
    ccoff.romWidth = 0;
  }
}

/* ---- Writer state ---- */

typedef std::array<uint8_t, CC_SYMESZ> CcEntry;

// One output section. Its position in CcWriter::sections plus one is the section number that
// symbols carry. A non-null data pointer marks a text section; the file offsets and line count are
// filled in only while writing.
struct CcSection {
  const char *name;
  uint32_t flags;
  uint64_t paddr, size;
  const QuilData *data;        /* text sections */
  uint8_t nameBytes[8];
  uint32_t scnptr, lnnoptr, nlnno;
};

struct CcFunc {
  SdbSymbol *block;
  uint64_t addr;
  // Symbol entry index that the line entries refer to; 0 when cc_emitVar wrote no entry for the
  // function.
  uint32_t fnIndex;
  std::vector<QuilLine *> lines;
  int64_t section;             /* of its address, -1 none */
};

struct CcBit {
  const char *name;            /* member name */
  SdbSymbol *var;
};

struct CcWriter {
  const char *output;
  std::vector<CcEntry> syms;
  std::vector<char> strings;   /* after the 4 size bytes */
  // Offsets start at 4, past the size field, so a lookup result of 0 can only mean that the text
  // is absent.
  HashTable *strOffsets;       /* interned text -> offset */
  HashTable *sectionNames;
  // Indexes are stored plus one because entry 0 is a valid index and a lookup of 0 means absent.
  HashTable *tagsWritten;      /* struct record -> tag index + 1 */
  // Keyed by bit address; cc_bitStructs relies on the ascending order to find the bits of one byte
  // next to each other.
  std::map<uint64_t, CcBit> bits;
  std::vector<CcFunc> funcs;
  std::vector<CcSection> sections;
  int64_t openFile;            /* index of the open .file entry, -1 none */
  uint32_t openFileStrings;    /* string-table size before that .file's name */
  const QuilFile *openFileRec;
  HashTable *fileIndex;        /* QuilFile* -> .file index + 1 */
  uint32_t uCounter;
  uint32_t step, size;         /* instruction step and size in address units */
  std::vector<uint32_t> nonCodeBefore; /* by segment index: segments outside the code spaces up to it */
  std::vector<uint32_t> textByAddr;    /* text section positions by their block's address */
  std::vector<uint8_t> asmFile;        /* by file index: an assembler source with lines */
  /* Function locations moved to their "entry_" symbol for this write only. */
  std::vector<std::pair<SdbLocation *, uint64_t>> movedEntries;
};

static CcWriter *cw;

// Returns the offset of a text, adding it on first use. With an empty table a nine-character name
// gets offset 4 and takes ten bytes with its terminator, so the next one gets 14. The cached copy
// serves as key because cc_addFile passes a temporary buffer.
static uint32_t ccoff_string_offset(const char *text) {
  const char *t = stringcache_add(text);
  uintptr_t off = (uintptr_t)hash_lookup(cw->strOffsets, t);
  if (off != 0) return (uint32_t)off;
  off = 4 + cw->strings.size();
  cw->strings.insert(cw->strings.end(), t, t + strlen(t) + 1);
  hash_insert(cw->strOffsets, t, (void *)off);
  return (uint32_t)off;
}

// A name of up to eight bytes is stored in place, without a terminator when it fills all eight. A
// longer one leaves the first four bytes zero and puts its string-table offset in the last four.
static void cc_putName(uint8_t *p, const char *name) {
  size_t n = strlen(name);
  memset(p, 0, 8);
  if (n <= 8) {
    memcpy(p, name, n);
  } else {
    quil_put32(p + 4, ccoff_string_offset(name));
  }
}

static const char *cc_uname(void) { return stringcache_printf(".u%u", cw->uCounter++); }

/* The written form of a C name: "_" removed under -m; ".u%d" when empty. */
static const char *cc_symName(const char *name) {
  if (name == nullptr) name = "";
  // A name that is just "_" becomes empty here and then gets a generated name.
  if (quil_opt.stripUnderscore && name[0] == '_') name++;
  return *name ? name : cc_uname();
}

// Appends a symbol entry and returns its index. The naux entries it announces must be appended
// directly afterwards, before any other symbol, so callers finish everything that might add
// entries first.
static uint32_t cc_add(const char *name, uint64_t value, int16_t scn, uint32_t type, uint8_t sclass, uint8_t naux) {
  CcEntry e = {};
  cc_putName(e.data(), name);
  quil_put32(e.data() + 8, value);
  quil_put16(e.data() + 12, (uint16_t)scn);
  quil_put32(e.data() + 14, type);
  e[18] = sclass;
  e[19] = naux;
  cw->syms.push_back(e);
  return (uint32_t)cw->syms.size() - 1;
}

static uint32_t cc_addAux(const CcEntry &aux) {
  cw->syms.push_back(aux);
  return (uint32_t)cw->syms.size() - 1;
}

// The pointer is good only until the next entry is added, since the vector may move its storage;
// callers keep indexes and fetch the address again for each patch.
static uint8_t *cc_at(uint32_t index) { return cw->syms[index].data(); }

// The mark keeps cc_symbols from listing the same symbol again as a plain C_LABEL entry.
static void cc_markWritten(const char *name) {
  QuilSymbol *s = name != nullptr ? quil_find_symbol(name) : nullptr;
  if (s != nullptr) s->sy_flags |= SY_WRITTEN;
}

/* ---- Sections ---- */

/* The position of the text section whose block holds the unit address, or -1. */
static int64_t cc_textSection(uint64_t value) {
  // Symbol values count address units while blocks are placed in bytes: with a unit of 2, value
  // 0x100 is byte 0x200.
  uint64_t a = value * ccoff.romUnit;
  const std::vector<uint32_t> &v = cw->textByAddr;
  // Finds the first block that starts after the address; the block before it is the one candidate,
  // and its end still has to be checked because there may be gaps.
  auto it = std::upper_bound(v.begin(), v.end(), a,
                             [](uint64_t x, uint32_t k) { return x < cw->sections[k].data->da_addr; });
  if (it == v.begin()) return -1;
  const QuilData *d = cw->sections[*(it - 1)].data;
  return a < d->da_addr + d->da_len ? (int64_t) * (it - 1) : -1;
}

// Data sections follow ABS in segment order, so the count of non-code segments gives the number
// directly: with segment 1 code and 2 and 3 data, segment 3 has a count of 2 and is section 3.
// Other addresses are looked up among the text blocks.
static int16_t ccoff_section_of(uint64_t value, uint32_t seg) {
  if (quil_is_data_index(seg)) return (int16_t)(1 + cw->nonCodeBefore[seg]);
  int64_t k = cc_textSection(value);
  // When no block holds the address the segment index plus one stands in; for segment 0 that is
  // section 1, ABS.
  return (int16_t)(k >= 0 ? k + 1 : seg + 1);
}

static const char *cc_sectionName(const char *name) {
  const char *n = quil_unique_symbol_name(cw->sectionNames, name != nullptr ? name : "");
  return n != nullptr && *n ? n : cc_uname();
}

static void cc_pushSection(CcSection &s) {
  cc_putName(s.nameBytes, s.name);
  cw->sections.push_back(s);
}

// Builds the section list in a fixed order: ABS, the segments outside the code spaces, then one
// text section per data block. ccoff_section_of computes numbers from this order, so changing it
// means changing both.
static void cc_sections(void) {
  CcSection abs = {};
  abs.name = "ABS";
  abs.flags = CC_STYP_ABS;
  cc_pushSection(abs);
  for (uint32_t i = 1; i <= vec_size(quil_model.segments); i++) {
    QuilSegment *sg = quil_segment(i);
    if (quil_is_code_seg(sg)) continue;
    CcSection s = {};
    s.name = cc_sectionName(sg->sg_name);
    s.flags = CC_STYP_BSS;
    // Addresses go out in units, but the size in the next line stays as the segment gives it.
    s.paddr = sg->sg_addr / ccoff.ramUnit;
    s.size = sg->sg_size;
    cc_pushSection(s);
  }
  for (uint32_t i = 0; i < vec_size(quil_model.data); i++) {
    const QuilData *d = (const QuilData *)vec_elementAt(quil_model.data, i);
    QuilSegment *sg = quil_segment(d->da_seg);
    CcSection s = {};
    s.name = cc_sectionName(sg != nullptr ? sg->sg_name : "text");
    s.flags = CC_STYP_TEXT;
    s.paddr = d->da_addr / ccoff.romUnit;
    s.size = d->da_len;
    s.data = d;
    cc_pushSection(s);
  }
  uint32_t nseg = vec_size(quil_model.segments), pos = 0;
  cw->nonCodeBefore.assign(nseg + 1, 0);
  // A running count that includes segment i itself; entry 0 stays 0 because segment indexes start
  // at 1.
  for (uint32_t i = 1; i <= nseg; i++) cw->nonCodeBefore[i] = pos += !quil_is_code_index(i);
  for (uint32_t k = 0; k < cw->sections.size(); k++)
    if (cw->sections[k].data != nullptr) cw->textByAddr.push_back(k);
  // Sorts positions rather than the sections themselves, since moving a section would change its
  // number.
  std::stable_sort(cw->textByAddr.begin(), cw->textByAddr.end(),
                   [](uint32_t a, uint32_t b) { return cw->sections[a].data->da_addr < cw->sections[b].data->da_addr; });
  uint32_t nf = vec_size(quil_model.files);
  cw->asmFile.assign(nf + 1, 0);
  for (uint32_t fi = 1; fi <= nf; fi++) {
    QuilFile *f = quil_file(fi);
    cw->asmFile[fi] = f->sf_nlines != 0 && fileid_is_asm_fid(fileid(f->sf_name));
  }
}

/* ---- Types ---- */

static uint32_t cc_basic(const DebugTypeElem *e) {
  uint32_t code = TYPE_BASIC_CODE(e->te_value), size = TYPE_BASIC_SIZE(e->te_value);
  switch (code) {
  case TB_VOID: return T_VOID;
  case TB_SIGNED:
  case TB_UNSIGNED: {
    // Indexed by size in bytes: a signed 3-byte integer gives T_SLONG, and sizes 4 and 8 share one
    // code. Sizes 5 to 7 have no code and give 0.
    static const uint32_t kSigned[9] = {0, T_CHAR, T_INT, T_SLONG, T_LONG, 0, 0, 0, T_LONG};
    static const uint32_t kUnsigned[9] = {0, T_UCHAR, T_UINT, T_USLONG, T_ULONG, 0, 0, 0, T_ULONG};
    if (size > 8) return 0;
    return code == TB_SIGNED ? kSigned[size] : kUnsigned[size];
  }
  // T_FLOAT stands for a 3-byte float by the size table; every other float size is written as
  // T_DOUBLE.
  case TB_FLOAT: return size == kSizeTable[T_FLOAT] ? T_FLOAT : T_DOUBLE;
  case TB_BIT: return size != 0 ? T_UCHAR : 0;
  default: return 0;
  }
}

struct CcType {
  uint32_t word;
  int hasAux;
  CcEntry aux;
  SdbSymbol *tag;              /* the struct whose tag index the aux needs */
};

// Size of one array element. Pointers count 2 bytes whatever they point to; structs and enums
// bring their size from their records, and the rest go by the size table.
static uint64_t cc_elemSize(const DebugTypeElem *e, uint32_t basic) {
  if (e == nullptr) return 0;
  if (e->te_kind == TE_POINTER) return 2;
  if (e->te_kind == TE_STRUCT) return (uint64_t)type_record(e)->sdb_struct.st_size;
  if (e->te_kind == TE_ENUM) return type_record(e)->sdb_enum.en_size;
  return basic <= 20 ? kSizeTable[basic] : 0;
}

static const DebugTypeElem *cc_skipQual(const DebugTypeElem *e) {
  while (e != nullptr && e->te_kind == TE_QUAL) e = type_inner(e);
  return e;
}

// Builds the type word: the basic type in the low five bits, then three bits per derivation,
// outermost lowest. An array of pointers to int is 3 << 5, plus 1 << 8, plus 4, which is 0x164.
// The walk stops at the first element that is no function, pointer, array or qualifier.
static CcType ccoff_type(const DebugTypeElem *e) {
  CcType t = {};
  uint32_t shift = 5;
  std::vector<uint64_t> dims;
  const DebugTypeElem *elem = nullptr; /* inside the innermost array */
  for (e = cc_skipQual(e); e != nullptr; e = cc_skipQual(type_inner(e))) {
    uint32_t d = 0;
    if (e->te_kind == TE_FUNC) d = DT_FCN;
    else if (e->te_kind == TE_POINTER) d = DT_PTR;
    else if (e->te_kind == TE_ARRAY) d = DT_ARY;
    if (d == 0) break;
    // Nine derivations fit in 32 bits; deeper ones are left out of the word, though their array
    // dimensions are still collected.
    if (shift < 32) t.word |= d << shift;
    shift += 3;
    if (d == DT_ARY) {
      dims.push_back(e->te_value);
      // Overwritten at each array level, so the innermost array's element remains for the size
      // calculation.
      elem = cc_skipQual(type_inner(e));
    }
  }
  uint32_t basic = 0;
  if (e != nullptr) {
    if (e->te_kind == TE_BASIC) basic = cc_basic(e);
    else if (e->te_kind == TE_ENUM) basic = T_CHAR;
    else if (e->te_kind == TE_STRUCT) basic = T_STRUCT;
  }
  t.word |= basic;
  if (e != nullptr && e->te_kind == TE_STRUCT) {
    t.hasAux = 1;
    t.tag = type_record(e);
    quil_put16(t.aux.data() + 6, (uint64_t)t.tag->sdb_struct.st_size);
  }
  if (!dims.empty()) {
    t.hasAux = 1;
    uint64_t n = 1;
    for (size_t i = 0; i < dims.size(); i++) {
      n *= dims[i];
      // Only four dimensions fit, at aux offsets 8 to 14, but the product takes in all of them.
      if (i < 4) quil_put16(t.aux.data() + 8 + 2 * i, dims[i]);
    }
    // Replaces a struct size stored above with the size of the whole array: int a[2][3] with
    // 2-byte ints gives 6 * 2 = 12.
    quil_put16(t.aux.data() + 6, n * cc_elemSize(elem, basic));
  }
  return t;
}

static void ccoff_emit_tag(SdbSymbol *st);

/* Adds the aux entry of a type after its symbol; one that waits for a tag
** index is listed in the struct record. */
static void cc_addTypeAux(CcType &t) {
  if (!t.hasAux) return;
  uint32_t at = cc_addAux(t.aux);
  if (t.tag == nullptr) return;
  uintptr_t tag = (uintptr_t)hash_lookup(cw->tagsWritten, t.tag);
  if (tag != 0) {
    // The tag already exists, so its index goes straight into the aux; otherwise the aux index is
    // queued, plus one, for ccoff_emit_tag to patch.
    quil_put32(cc_at(at), tag - 1);
  } else {
    if (t.tag->sdb_out_list == nullptr) t.tag->sdb_out_list = vec_new();
    vec_add(t.tag->sdb_out_list, (void *)(uintptr_t)(at + 1));
  }
}

/* Writes the tags the type needs before the type word is used. */
static CcType ccoff_type_aux(const DebugType *type) {
  const DebugTypeElem *last = type_last(type);
  CcType t = ccoff_type(last);
  // Must happen before the caller adds its symbol: a tag appends many entries, which would
  // otherwise separate the symbol from its aux.
  if (t.tag != nullptr && !hash_haskey(cw->tagsWritten, t.tag)) ccoff_emit_tag(t.tag);
  return t;
}

// Writes a struct's tag, members and .eos once, then the tags of the structs its members use.
// Those come last because entries of another struct must not fall inside this member list; until
// then the members' aux entries wait in the inner struct's sdb_out_list.
static void ccoff_emit_tag(SdbSymbol *st) {
  if (hash_haskey(cw->tagsWritten, st)) return;
  SdbStruct *s = &st->sdb_struct;
  const char *name = s->st_cname != nullptr && *s->st_cname ? s->st_cname : cc_uname();
  uint32_t tag = cc_add(name, 0, 0, 0, C_STRTAG, 1);
  CcEntry aux = {};
  quil_put16(aux.data() + 6, (uint64_t)s->st_size);
  uint32_t tagAux = cc_addAux(aux);
  // Registered before the members are written, so a struct holding a pointer to itself finds its
  // own index and the recursion ends.
  hash_insert(cw->tagsWritten, st, (void *)(uintptr_t)(tag + 1));
  // Patches the aux entries that were written before this tag had an index.
  for (uint32_t i = 0; i < vec_size(st->sdb_out_list); i++) {
    uint32_t at = (uint32_t)(uintptr_t)vec_elementAt(st->sdb_out_list, i) - 1;
    quil_put32(cc_at(at), tag);
  }
  if (st->sdb_out_list != nullptr) vec_removeAll(st->sdb_out_list);
  std::vector<SdbSymbol *> inner;
  for (uint32_t i = 0; i < s->st_count; i++) {
    const SdbMember *m = &s->st_members[i];
    const char *mn = m->sm_name != nullptr && *m->sm_name ? m->sm_name : cc_uname();
    if (m->sm_bit_width != 0) {
      // The position is counted in bits from the start of the struct: bit 3 of the byte at offset
      // 2 is 19.
      cc_add(mn, m->sm_bit_offset + 8 * (uint64_t)m->sm_offset, 0, T_UCHAR, C_FIELD, 1);
      CcEntry a = {};
      quil_put16(a.data() + 6, m->sm_bit_width);
      cc_addAux(a);
      continue;
    }
    // Uses ccoff_type, not ccoff_type_aux, because the latter could write another tag in the
    // middle of this one.
    CcType t = ccoff_type(type_last(m->sm_type));
    cc_add(mn, (uint64_t)m->sm_offset, 0, t.word, C_MOS, t.hasAux ? 1 : 0);
    cc_addTypeAux(t);
    if (t.tag != nullptr) inner.push_back(t.tag);
  }
  cc_add(".eos", (uint64_t)s->st_size, 0, 0, C_EOS, 1);
  CcEntry eos = {};
  quil_put32(eos.data(), tag);
  quil_put16(eos.data() + 6, (uint64_t)s->st_size);
  uint32_t eosAux = cc_addAux(eos);
  // The tag's aux points at the aux entry of .eos, which is the struct's last entry and known only
  // now.
  quil_put32(cc_at(tagAux) + 12, eosAux);
  for (SdbSymbol *t : inner) ccoff_emit_tag(t);
}

/* ---- Symbols ---- */

static void cc_closeFile(void) {
  if (cw->openFile < 0) return;
  // Two entries are the .file and its aux, so nothing was written under it.
  if ((int64_t)cw->syms.size() == cw->openFile + 2) {
    /* A .file with nothing after it leaves no trace, its name included
    ** when that .file added it. */
    cw->syms.resize((size_t)cw->openFile);
    if (4 + cw->strings.size() > cw->openFileStrings) {
      // openFileStrings counts the 4 size bytes, which the vector does not hold, hence the minus
      // 4. The hash entry must go together with the text, or a later use of the name would get an
      // offset to something else.
      const char *t = &cw->strings[cw->openFileStrings - 4];
      hash_remove(cw->strOffsets, stringcache_add(t));
      cw->strings.resize(cw->openFileStrings - 4);
    }
    if (cw->openFileRec != nullptr) hash_remove(cw->fileIndex, cw->openFileRec);
  } else {
    cc_add(".eof", 0, N_DEBUG, 0, C_EOF, 0);
  }
  cw->openFile = -1;
}

static uint32_t cc_addFile(const char *name) {
  uint32_t at = cc_add(".file", 0, N_DEBUG, 0, C_FILE, 1);
  cw->openFileStrings = 4 + (uint32_t)cw->strings.size();
  std::string n = name != nullptr ? name : "";
  // Only the written name gets backslashes; the model's file record is looked up below by the
  // original name.
  std::replace(n.begin(), n.end(), '/', '\\');
  CcEntry aux = {};
  quil_put32(aux.data(), ccoff_string_offset(n.c_str()));
  cc_addAux(aux);
  cw->openFileRec = quil_find_file(name != nullptr ? name : "");
  if (cw->openFileRec != nullptr) {
    // A file that is opened again replaces its earlier index, so line entries refer to its latest
    // .file entry.
    hash_remove(cw->fileIndex, cw->openFileRec);
    hash_insert(cw->fileIndex, cw->openFileRec, (void *)(uintptr_t)(at + 1));
  }
  return at;
}

static uint32_t cc_fileIndexOf(const char *name) {
  QuilFile *f = name != nullptr ? quil_find_file(name) : nullptr;
  uintptr_t v = f != nullptr ? (uintptr_t)hash_lookup(cw->fileIndex, f) : 0;
  return v != 0 ? (uint32_t)(v - 1) : 0;
}

static int cc_isBitVar(const SdbSymbol *var) { return isBitType(var->sdb_var.va_type); }

// Only collects a bit variable; cc_bitStructs writes it once all scopes have been walked.
// Variables with different names at the same bit share one member with a joined name.
static void ccoff_add_bitvar(SdbSymbol *var, uint64_t bitAddr) {
  const char *name = var->sdb_sclass == sc_static && var->sdb_var.va_local_name != nullptr ? var->sdb_var.va_local_name
                                                                                          : var->sdb_name;
  name = name != nullptr ? name : "";
  auto it = cw->bits.find(bitAddr);
  if (it == cw->bits.end()) {
    cw->bits[bitAddr] = CcBit{name, var};
  } else if (strcmp(it->second.name, name) != 0) {
    const char *old = it->second.name;
    // cc_symName strips only the front of the joined name, so the older part loses its underscore
    // here: "_a" followed by "_b" becomes "_b/a" and is written as "b/a".
    if (quil_opt.stripUnderscore && old[0] == '_') old++;
    it->second.name = stringcache_printf("%s/%s", name, old);
  }
  cc_markWritten(var->sdb_name);
}

/* The value of "entry_" + name, preferring the module's own file for a static. */
static int cc_entryValue(const SdbSymbol *var, const SdbSymbol *module, uint64_t *value) {
  const char *en = stringcache_concat("entry_", var->sdb_name != nullptr ? var->sdb_name : "");
  QuilSymbol *s = nullptr;
  if (var->sdb_sclass == sc_static && module != nullptr && module->sdb_name != nullptr)
    s = quil_find_symbol_in_file(module->sdb_name, en);
  if (s == nullptr) s = quil_find_symbol(en);
  if (s == nullptr) return 0;
  *value = s->sy_value;
  return 1;
}

static const SdbSymbol *cc_moduleOf(const SdbSymbol *s) {
  while (s != nullptr && s->sdb_sclass != sc_module) s = s->sdb_parent;
  return s;
}

/* An extern or static variable or function; returns its entry index, or -1. */
static int64_t cc_emitVar(SdbSymbol *var, int entryRule) {
  uint64_t value;
  uint32_t seg;
  // A variable without an address gets no entry.
  if (!sdb_var_address(var, &value, &seg)) return -1;
  const DebugType *ty = var->sdb_var.va_type;
  int fn = isfunc(ty);
  // With 12-bit code a function declared in a scope takes the value of its "entry_" symbol.
  // cc_emitFunction passes 0 for entryRule, so a defined function's own entry keeps its plain
  // address.
  if (entryRule && ccoff.romWidth == 12 && fn) cc_entryValue(var, cc_moduleOf(var), &value);
  if (cc_isBitVar(var)) {
    ccoff_add_bitvar(var, value);
    return -1;
  }
  CcType t = ccoff_type_aux(ty);
  // The variable's size overrules the declared kind: a T_FLOAT type on a 4-byte variable becomes
  // T_DOUBLE, and a T_DOUBLE type on a 3-byte one becomes T_FLOAT.
  if (t.word == T_FLOAT && var->sdb_var.va_size == kSizeTable[T_DOUBLE]) t.word = T_DOUBLE;
  else if (t.word == T_DOUBLE && var->sdb_var.va_size == kSizeTable[T_FLOAT]) t.word = T_FLOAT;
  // An extern object of size 0 that is no function is written as C_EXTDEF.
  uint8_t sclass = var->sdb_sclass == sc_static ? C_STAT : (var->sdb_var.va_size != 0 || fn) ? C_EXT : C_EXTDEF;
  uint32_t at = cc_add(cc_symName(var->sdb_name), value, ccoff_section_of(value, seg), t.word, sclass, t.hasAux ? 1 : 0);
  cc_addTypeAux(t);
  var->sdb_out_index = at;
  cc_markWritten(var->sdb_name);
  return at;
}

// Writes a parameter, automatic or register variable. Unlike cc_emitVar it leaves the SY_WRITTEN
// mark alone and gives bit types an ordinary entry.
static void ccoff_emit_local(SdbSymbol *var) {
  uint64_t value;
  uint32_t seg;
  if (!sdb_var_address(var, &value, &seg)) return;
  CcType t = ccoff_type_aux(var->sdb_var.va_type);
  uint8_t sclass = var->sdb_sclass == sc_reg ? C_REG : C_STAT;
  uint32_t at = cc_add(cc_symName(var->sdb_name), value, ccoff_section_of(value, seg), t.word, sclass, t.hasAux ? 1 : 0);
  cc_addTypeAux(t);
  var->sdb_out_index = at;
}

static void ccoff_emit_scope(SdbSymbol *block, int haveFn, uint64_t fnAddr);

static uint32_t cc_blockMark(const char *name, uint8_t sclass, uint64_t value, uint32_t line) {
  uint32_t at = cc_add(name, value, ccoff_section_of(value, 0), 0, sclass, 1);
  CcEntry aux = {};
  quil_put16(aux.data() + 4, line);
  cc_addAux(aux);
  return at;
}

// Brackets a scope with .bb and .eb. Nested blocks all carry the function's address, or 0 outside
// a function; only their line numbers differ.
static void ccoff_emit_block(SdbSymbol *block, int haveFn, uint64_t fnAddr) {
  uint64_t v = haveFn ? fnAddr : 0;
  uint32_t bb = cc_blockMark(".bb", C_BLOCK, v, block->sdb_block.bl_first_line);
  ccoff_emit_scope(block, haveFn, fnAddr);
  uint32_t eb = cc_blockMark(".eb", C_BLOCK, v, block->sdb_block.bl_last_line);
  // The aux entry of .bb, at bb + 1, receives the index of the .eb aux, which exists only after
  // the whole scope has been written.
  quil_put32(cc_at(bb + 1) + 12, eb + 1);
}

// Writes a function as its own symbol, .bf, the parameters, the body block and .ef, and records it
// in cw->funcs for the line entries. A block without a function symbol is skipped entirely.
static void cc_emitFunction(SdbSymbol *block) {
  SdbSymbol *fnVar = block->sdb_block.bl_func;
  if (fnVar == nullptr) return;
  int64_t idx = cc_emitVar(fnVar, 0);
  uint64_t addr = sdb_func_address(block);
  uint32_t seg = sdb_location_count(fnVar) != 0 ? sdb_location(fnVar, 0)->lc_seg : 0;
  if (ccoff.romWidth == 12 && cc_entryValue(fnVar, cc_moduleOf(block), &addr) && sdb_location_count(fnVar) != 0) {
    SdbLocation *loc = sdb_location(fnVar, 0);
    // With 12-bit code the function's location is moved to its "entry_" symbol for the rest of the
    // write. The old value is saved so that ccoff_write can put the model back at the end.
    cw->movedEntries.push_back({loc, loc->lc_value});
    loc->lc_value = addr;
  }
  int16_t scn = ccoff_section_of(addr, seg);
  uint32_t bf = cc_add(".bf", addr, scn, 0, C_FCN, 1);
  CcEntry aux = {};
  quil_put16(aux.data() + 4, block->sdb_block.bl_first_line);
  cc_addAux(aux);
  CcFunc f = {};
  f.block = block;
  f.addr = addr;
  f.fnIndex = idx >= 0 ? (uint32_t)idx : 0;
  cw->funcs.push_back(f);
  // Parameters are written here, between .bf and .bb; ccoff_emit_scope passes over them when it
  // walks the same members.
  for (uint32_t i = 0; i < block->sdb_block.bl_count; i++) {
    SdbSymbol *m = block->sdb_block.bl_members[i];
    if (m->sdb_sclass == sc_param) ccoff_emit_local(m);
  }
  ccoff_emit_block(block, 1, addr);
  QuilSymbol *end = end_of_symbol(fnVar);
  // The end symbol lies one past the function, so the last unit is its value minus 1; without an
  // end symbol .ef takes the start address.
  uint64_t ev = end != nullptr ? end->sy_value - 1 : addr;
  uint32_t ef = cc_add(".ef", ev, scn, 0, C_FCN, 1);
  CcEntry eaux = {};
  quil_put16(eaux.data() + 4, block->sdb_block.bl_last_line);
  cc_addAux(eaux);
  quil_put32(cc_at(bf + 1) + 12, ef + 1);
}

// Walks the members of a module or block in order and recurses into nested blocks and functions.
// Member classes not listed in the switch are passed over.
static void ccoff_emit_scope(SdbSymbol *block, int haveFn, uint64_t fnAddr) {
  for (uint32_t i = 0; i < block->sdb_block.bl_count; i++) {
    SdbSymbol *m = block->sdb_block.bl_members[i];
    switch (m->sdb_sclass) {
    case sc_filename:
      // Closing first ends the previous group with .eof, or removes it when it stayed empty.
      cc_closeFile();
      cw->openFile = cc_addFile(m->sdb_name);
      break;
    case sc_extern:
    case sc_static: cc_emitVar(m, 1); break;
    case sc_auto:
    case sc_reg: ccoff_emit_local(m); break;
    case sc_block: ccoff_emit_block(m, haveFn, fnAddr); break;
    case sc_func: cc_emitFunction(m); break;
    default: break;
    }
  }
}

// Writes the variable that overlays one struct of bits on its byte. It is named after a symbol at
// that address, such as "flagsbits", or else by number, such as "bitvars3"; without -m an
// underscore goes in front. It is placed in section 1, ABS.
static void ccoff_bitvar_struct_symbol(uint64_t byteAddr, uint32_t tag, uint32_t number) {
  const char *pre = quil_opt.stripUnderscore ? "" : "_";
  QuilSymbol *s = quil_find_symbol_at(byteAddr);
  const char *name = s != nullptr ? stringcache_printf("%s%sbits", pre, s->sy_name) : stringcache_printf("%sbitvars%u", pre, number);
  cc_add(name, byteAddr, 1, T_STRUCT, C_EXT, 1);
  CcEntry aux = {};
  quil_put32(aux.data(), tag);
  quil_put16(aux.data() + 6, ccoff.ramUnit);
  cc_addAux(aux);
}

// Groups the collected bits by RAM unit and writes each group as a struct tag with one field per
// bit, closed by .eos and an overlay variable.
static void cc_bitStructs(void) {
  uint32_t number = 0, tag = 0, tagAux = 0, nextBit = 0;
  uint64_t byte = 0;
  int open = 0;
  // Ends the struct in progress; it needs byte, tag and number to hold the old group's values
  // still, so the loop calls it before changing them.
  auto close = [&]() {
    cc_add(".eos", ccoff.ramUnit, N_ABS, 0, C_EOS, 1);
    CcEntry aux = {};
    quil_put32(aux.data(), tag);
    quil_put16(aux.data() + 6, ccoff.ramUnit);
    uint32_t a = cc_addAux(aux);
    quil_put32(cc_at(tagAux) + 12, a);
    ccoff_bitvar_struct_symbol(byte, tag, number);
  };
  for (auto &b : cw->bits) {
    // With a one-byte unit, bit address 131 is bit 3 of byte 16.
    uint64_t by = b.first / (8 * (uint64_t)ccoff.ramUnit);
    uint32_t bit = (uint32_t)(b.first % (8 * (uint64_t)ccoff.ramUnit));
    if (!open || by != byte) {
      if (open) close();
      open = 1;
      byte = by;
      number++;
      nextBit = 0;
      tag = cc_add(cc_uname(), 0, N_DEBUG, 0, C_STRTAG, 1);
      CcEntry aux = {};
      quil_put16(aux.data() + 6, ccoff.ramUnit);
      tagAux = cc_addAux(aux);
    }
    // Gaps become a "-" field: if bit 3 is the first one used, a filler at 0 with width 3 comes
    // before it.
    if (bit != nextBit) {
      cc_add("-", nextBit, N_DEBUG, T_UCHAR, C_FIELD, 1);
      CcEntry pad = {};
      quil_put16(pad.data() + 6, bit - nextBit);
      cc_addAux(pad);
    }
    cc_add(cc_symName(b.second.name), bit, N_DEBUG, T_UCHAR, C_FIELD, 1);
    CcEntry aux = {};
    quil_put16(aux.data() + 6, 1);
    cc_addAux(aux);
    cc_markWritten(b.second.name);
    nextBit = bit + 1;
  }
  if (open) close();
}

// Fills the symbol table: the modules' scopes, the bit structs, the remaining global symbols as
// labels, then the assembler sources. The bit structs need every scope walked first, and the
// labels need the SY_WRITTEN marks to be complete.
static void cc_symbols(void) {
  SdbSymbol *g = sdb_model.global;
  for (uint32_t i = 0; g != nullptr && i < g->sdb_block.bl_count; i++) {
    SdbSymbol *m = g->sdb_block.bl_members[i];
    if (m->sdb_sclass == sc_module) ccoff_emit_scope(m, 0, 0);
  }
  cc_bitStructs();
  // Comes after the bit structs, so they fall inside the last open .file group.
  cc_closeFile();
  for (uint32_t fi = 1; fi <= vec_size(quil_model.files); fi++) {
    QuilFile *f = quil_file(fi);
    for (uint32_t k = 0; k < f->sf_nsyms; k++) {
      QuilSymbol *s = f->sf_syms[k];
      if (s->sy_flags & ((uint32_t)SY_WRITTEN | (uint32_t)QSY_LOCAL)) continue;
      cc_add(cc_symName(s->sy_name), s->sy_value, 0, 0, C_LABEL, 0);
    }
  }
  for (uint32_t fi = 1; fi <= vec_size(quil_model.files); fi++) {
    QuilFile *f = quil_file(fi);
    if (!cw->asmFile[fi]) continue;
    // An assembler source gets just .file and .eof, which gives its line entries an index to refer
    // to. openFile stays unset, so cc_closeFile cannot remove the pair as empty.
    cc_addFile(f->sf_name);
    cc_add(".eof", 0, N_DEBUG, 0, C_EOF, 0);
  }
}

/* ---- Line numbers ---- */

/* Gathered once: each function's lines, by the section of its address, and
** the assembler sources' lines by the section of theirs. */
struct CcLineLists {
  std::vector<std::vector<CcFunc *>> funcs;  /* by section position */
  std::vector<std::vector<QuilLine *>> asmLines;
};

static void build_line_lists(CcLineLists *ll) {
  ll->funcs.assign(cw->sections.size(), {});
  ll->asmLines.assign(cw->sections.size(), {});
  for (uint32_t fi = 1; fi < cw->asmFile.size(); fi++) {
    if (!cw->asmFile[fi]) continue;
    QuilFile *f = quil_file(fi);
    for (uint32_t k = 0; k < f->sf_nlines; k++) {
      QuilLine *l = f->sf_lines[k];
      // Lines at address 0 are left out, as are lines that fall in no text block.
      int64_t sec = l->ln_addr != 0 ? cc_textSection(l->ln_addr) : -1;
      if (sec >= 0) ll->asmLines[(size_t)sec].push_back(l);
    }
  }
  for (CcFunc &fn : cw->funcs) {
    fn.section = cc_textSection(fn.addr);
    // Keeps pointers into cw->funcs, so no function may be added once the lists are built.
    if (fn.section >= 0) ll->funcs[(size_t)fn.section].push_back(&fn);
    SdbBlock *b = &fn.block->sdb_block;
    if (b->bl_first_line == 0) continue;
    // A block without a last line counts as a single line; the value is stored back into the
    // model's block.
    if (b->bl_last_line == 0) b->bl_last_line = b->bl_first_line;
    QuilFile *f = b->bl_file != nullptr ? quil_find_file(b->bl_file) : nullptr;
    if (f == nullptr || f->sf_lines == nullptr) continue;
    QuilPsect *jmp = ccoff.romWidth == 12 ? quil_find_psect("jmp_tab") : nullptr;
    /* The file's lines are sorted by line number: the block's are one run. */
    QuilLine **lo = std::lower_bound(f->sf_lines, f->sf_lines + f->sf_nlines, (uint64_t)b->bl_first_line,
                                     [](QuilLine *l, uint64_t v) { return l->ln_line < v; });
    for (QuilLine **p = lo; p < f->sf_lines + f->sf_nlines && (*p)->ln_line <= b->bl_last_line; p++) {
      if (!quil_is_code_index((*p)->ln_seg)) continue;
      // With 12-bit code, lines whose address lies in the "jmp_tab" section are not counted as the
      // function's.
      if (jmp != nullptr && quil_find_psect_range(jmp, (*p)->ln_addr, 0) != nullptr) continue;
      fn.lines.push_back(*p);
    }
  }
}

static void cc_lineEntry(std::vector<uint8_t> &out, uint32_t src, uint64_t line, uint64_t addr, uint32_t fn) {
  uint8_t e[CC_LINESZ] = {};
  quil_put32(e, src);
  quil_put16(e + 4, line);
  quil_put32(e + 6, addr);
  quil_put16(e + 10, 0);
  quil_put32(e + 12, fn);
  out.insert(out.end(), e, e + CC_LINESZ);
}

/* A section header counts its line entries in 16 bits: the entries past
** CC_MAX_LINES are left out (warning 2440) rather than the count wrapping. */
static void cc_lineRun(std::vector<uint8_t> &out, uint32_t src, uint64_t line, uint64_t from, uint64_t to, uint32_t fn,
                       uint32_t *count) {
  // The end is inclusive and each instruction gets its own entry: from 0x10 to 0x15 with a step of
  // 2 gives 0x10, 0x12 and 0x14.
  for (uint64_t a = from; a <= to; a += cw->step) {
    // Counting goes on past the limit so that the warning can report the full number.
    if (++*count > CC_MAX_LINES) continue;
    cc_lineEntry(out, src, line, a, fn);
  }
}

// Produces the line bytes of section k, functions first and assembler lines after them, with one
// count running across both. It also sets nlnno, which the section header takes later.
static std::vector<uint8_t> cc_sectionLines(CcSection &s, const CcLineLists &ll, size_t k) {
  std::vector<uint8_t> out;
  uint32_t count = 0;
  for (CcFunc *fn : ll.funcs[k]) {
    uint32_t src = cc_fileIndexOf(fn->block->sdb_block.bl_file);
    for (size_t i = 0; i < fn->lines.size(); i++) {
      QuilLine *l = fn->lines[i];
      // The function's last line covers a single instruction; earlier lines run to their own
      // recorded end.
      uint64_t last = i + 1 == fn->lines.size() ? l->ln_addr + cw->size - 1 : l->ln_end;
      cc_lineRun(out, src, l->ln_line, l->ln_addr, last, fn->fnIndex, &count);
    }
  }
  for (QuilLine *l : ll.asmLines[k]) cc_lineRun(out, cc_fileIndexOf(quil_file(l->ln_file)->sf_name), l->ln_line, l->ln_addr, l->ln_end, 0, &count);
  if (count > CC_MAX_LINES) alert_msg(2440, s.name, count);
  s.nlnno = count > (uint32_t)CC_MAX_LINES ? (uint32_t)CC_MAX_LINES : count;
  return out;
}

/* ---- Writing ---- */

static void cc_write(FILE *fp, const void *p, size_t n) {
  // Skipping zero lengths matters because an empty vector may hand over a null pointer.
  if (n != 0 && fwrite(p, 1, n, fp) != n) alert_fatal(413, cw->output);
}

static void cc_seek(FILE *fp, long off) {
  if (fseek(fp, off, SEEK_SET) != 0) alert_fatal(413, cw->output);
}

// Runs the whole conversion into fp, which must be seekable because the headers are written after
// everything else; name is used in the error messages.
int ccoff_write(FILE *fp, const char *name) {
  ccoff_target_units(quil_opt.procName, quil_opt.nProcNames > 0 ? quil_opt.procNames[0] : nullptr,
                     quil_opt.nProcNames > 1 ? quil_opt.procNames[1] : nullptr);
  int savedOrder = quil_bytes.bigEndian;
  // The file is little-endian whatever the target, so the shared flag is forced to 0 for the write
  // and restored at the end.
  quil_bytes.bigEndian = 0;
  CcWriter w = {};
  cw = &w;
  w.output = name;
  w.strOffsets = hash_new(4099, hash_string, hash_stringCompare);
  w.sectionNames = hash_new(101, hash_string, hash_stringCompare);
  w.tagsWritten = hash_new(101, hash_identity, hash_ptrCompare);
  w.fileIndex = hash_new(101, hash_identity, hash_ptrCompare);
  w.openFile = -1;
  const QuilMachine *mc = machine_current();
  w.step = mc != nullptr && mc->insnWidth != 0 ? mc->insnWidth : 1;
  w.size = mc != nullptr && mc->insnLength != 0 ? mc->insnLength : 1;

  cc_sections();
  cc_symbols();
  CcLineLists ll;
  build_line_lists(&ll);

  uint32_t nscn = (uint32_t)w.sections.size();
  // Room for all headers is computed from the final section count, so no section may be added from
  // here on.
  long off = CC_FILHSZ + CC_OPTHSZ + (long)CC_SCNHSZ * nscn;
  cc_seek(fp, off);
  for (CcSection &s : w.sections) {
    if (s.data == nullptr) continue;
    s.scnptr = (uint32_t)off;
    cc_write(fp, s.data->da_data, s.data->da_len);
    off += (long)s.data->da_len;
  }
  for (size_t k = 0; k < w.sections.size(); k++) {
    CcSection &s = w.sections[k];
    if (s.data == nullptr) continue;
    // Line entries follow all the raw data. This call sets the section's nlnno, so it must run
    // before the section headers are written.
    std::vector<uint8_t> lines = cc_sectionLines(s, ll, k);
    s.lnnoptr = lines.empty() ? 0 : (uint32_t)off;
    cc_write(fp, lines.data(), lines.size());
    off += (long)lines.size();
  }
  uint32_t symptr = (uint32_t)off;
  for (const CcEntry &e : w.syms) cc_write(fp, e.data(), e.size());
  uint8_t sz[4];
  // The size field counts its own four bytes, so an empty string table is written as 4.
  quil_put32(sz, 4 + w.strings.size());
  cc_write(fp, sz, 4);
  cc_write(fp, w.strings.data(), w.strings.size());

  uint8_t hdr[CC_FILHSZ + CC_OPTHSZ] = {};
  hdr[0] = 0x40;
  hdr[1] = 0x12;
  quil_put16(hdr + 2, nscn);
  quil_put32(hdr + 4, (uint64_t)osdep_time());
  quil_put32(hdr + 8, symptr);
  quil_put32(hdr + 12, w.syms.size());
  quil_put16(hdr + 16, CC_OPTHSZ);
  quil_put16(hdr + 18, 2);
  uint8_t *o = hdr + CC_FILHSZ;
  quil_put16(o, 5000);
  quil_put32(o + 2, 23100);
  quil_put32(o + 6, ccoff.procNum);
  quil_put32(o + 10, ccoff.romWidth);
  quil_put32(o + 14, ccoff.ramWidth);
  cc_seek(fp, 0);
  cc_write(fp, hdr, sizeof hdr);
  // Sections without data keep 0 for their file offsets and line count. Bytes 12 to 15, 24 to 27,
  // 32 and 33 of each header stay zero.
  for (const CcSection &s : w.sections) {
    uint8_t h[CC_SCNHSZ] = {};
    memcpy(h, s.nameBytes, 8);
    quil_put32(h + 8, s.paddr);
    quil_put32(h + 16, s.size);
    quil_put32(h + 20, s.scnptr);
    quil_put32(h + 28, s.lnnoptr);
    quil_put16(h + 34, s.nlnno);
    quil_put32(h + 36, s.flags);
    cc_write(fp, h, sizeof h);
  }
  // Flushing here brings out errors of buffered writes while they can still be reported.
  if (fflush(fp) != 0) alert_fatal(413, name);
  for (auto &m : w.movedEntries) m.first->lc_value = m.second;
  quil_bytes.bigEndian = savedOrder;
  // The writer is a local object, so the pointer must not outlive this call.
  cw = nullptr;
  return 1;
}
