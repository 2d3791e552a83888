// romgen's record loop over an absolute object.
#include "rgobj.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "alert.h"
#include "as/common/objfmt.h"
#include "hash.h"
#include "osdep.h"
#include "rgfmt.h"
#include "rgimage.h"
#include "rgopt.h"
#include "stringcache.h"
#include "zeldebug.h"

// Reads an absolute object record by record up to END and hands out what each record holds: data
// bytes to the memory image, symbols straight to the format's writer, relocations to a temporary
// file or a segment's list, the rest to rgobj. A bounded cursor over the record body feeds the
// handlers. Order matters: IDENT sets the byte orders that later multi-byte fields are read with,
// a note psect is known once its PSECT record has been read, RELOC offsets count from the last
// TEXT address, and XSYM looks up segments read earlier.
RgObjState rgobj;

// Built from the same list as the RGOBJ_SYM_ enumerators, so position i here is also the index of
// that symbol in rgobj.special.
static const char *const kSpecialNames[RGOBJ_SYM_COUNT] = {
#define RGOBJ_X(name) #name,
    RGOBJ_SPECIALS(RGOBJ_X)
#undef RGOBJ_X
};

void rgobj_reset(void) {
  rgobj = RgObjState{};
  rgobj.start = 0xFFFFFFFFu;
}

void rgobj_free(void) {
  if (rgobj.relocTemp != nullptr) {
    fclose(rgobj.relocTemp);
    rgobj.relocTemp = nullptr;
    // The name is needed up to the removal, so it is freed last; fclose comes first so that
    // buffered addresses are written out.
    if (zeldebug_flags) zeldebug_packageAdd(rgobj.relocName);
    osdep_tempRemove(rgobj.relocName);
    free(rgobj.relocName);
    rgobj.relocName = nullptr;
  }
  for (uint32_t i = 0; i < rgobj.segCount; i++) free(rgobj.segments[i].relocs);
  // A zero count also retires the freed relocs pointers: ro_segment writes a whole fresh record,
  // with a null list, before it counts a slot again.
  rgobj.segCount = 0;
  if (rgobj.notes != nullptr) {
    hash_destroy(rgobj.notes);
    rgobj.notes = nullptr;
  }
}

/* ------------------------------------------------------------ byte orders */

uint32_t rgobj_get32(const unsigned char *p) {
  // map32[i] is the position in the field of the byte with weight 256^i. Bytes 78 56 34 12 give
  // 0x12345678 with the order 0,1,2,3 and 0x78563412 with 3,2,1,0.
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= (uint32_t)p[rgimg.map32[i] & 3] << (8 * i);
  return v;
}

uint32_t rgobj_get16(const unsigned char *p) {
  uint32_t v = 0;
  for (int i = 0; i < 2; i++) v |= (uint32_t)p[rgimg.map16[i] & 1] << (8 * i);
  return v;
}

void rgobj_put32(unsigned char *p, uint32_t v, int header) {
  // Reversal mirrors the position after the object's order is applied: with order 0,1,2,3 the
  // value 0x12345678 is written 78 56 34 12, and reversed 12 34 56 78.
  int rev = header && rgopt.reverse;
  for (int i = 0; i < 4; i++) {
    int at = rgimg.map32[i] & 3;
    p[rev ? 3 - at : at] = (unsigned char)(v >> (8 * i));
  }
}

void rgobj_put16(unsigned char *p, uint32_t v, int header) {
  int rev = header && rgopt.reverse;
  for (int i = 0; i < 2; i++) {
    int at = rgimg.map16[i] & 1;
    p[rev ? 1 - at : at] = (unsigned char)(v >> (8 * i));
  }
}

/* ------------------------------------------------------------ bodies */

/* A cursor over one record body; every read stays inside it. */
struct RoBody {
  const unsigned char *p;
  // at never passes n, so n - at cannot wrap and serves as the number of bytes left.
  uint32_t n, at;
};

static int ro_more(const RoBody *b) { return b->at < b->n; }

static uint32_t ro_u32(RoBody *b) {
  if (b->n - b->at < 4) alert_fatal(425);
  uint32_t v = rgobj_get32(b->p + b->at);
  b->at += 4;
  return v;
}

static uint32_t ro_u16(RoBody *b) {
  if (b->n - b->at < 2) alert_fatal(425);
  uint32_t v = rgobj_get16(b->p + b->at);
  b->at += 2;
  return v;
}

static uint32_t ro_u8(RoBody *b) {
  if (b->at >= b->n) alert_fatal(425);
  return b->p[b->at++];
}

/* A name ending in a zero byte inside the body. */
static const char *ro_name(RoBody *b) {
  // At the end of the body the search length is zero, which also ends in 425. The returned name
  // points into the body and lasts until rgobj_read fetches the next record.
  const void *z = memchr(b->p + b->at, 0, b->n - b->at);
  if (z == nullptr) alert_fatal(425);
  const char *s = (const char *)(b->p + b->at);
  b->at = (uint32_t)((const unsigned char *)z - b->p) + 1;
  return s;
}

/* ------------------------------------------------------------ records */

static void ro_text(RoBody *b) {
  uint32_t address = ro_u32(b);
  const char *psect = ro_name(b);
  // Text of a note psect stays out of the image and leaves curText as it was.
  if (rgobj.notes != nullptr && hash_haskey(rgobj.notes, stringcache_add(psect))) return;
  rgobj.curText = address;
  if (ro_more(b)) rgimg_store(b->p + b->at, address, b->n - b->at);
}

static void ro_psect(RoBody *b) {
  uint32_t flags = ro_u16(b);
  const char *name = ro_name(b);
  if (name[0] == 0 || (flags & OBJ_PF_NOTE) == 0) return;
  // Made by the first note, so a null table lets ro_text skip the lookup.
  if (rgobj.notes == nullptr) rgobj.notes = hash_new(13, hash_string, hash_stringCompare);
  const char *key = stringcache_add(name);
  if (!hash_haskey(rgobj.notes, key)) hash_insert(rgobj.notes, key, key);
}

static void ro_relocAdd(uint32_t address) {
  if (rgobj.relocTemp == nullptr) {
    int fd = osdep_tempOpen(nullptr, nullptr, &rgobj.relocName);
    if (fd >= 0) rgobj.relocTemp = fdopen(fd, "w+b");
    if (rgobj.relocTemp == nullptr) {
      // A failed fdopen leaves the descriptor with the caller, so it is closed here.
      if (fd >= 0) close(fd);
      alert_fatal(141, "temporary", rgobj.relocName != nullptr ? rgobj.relocName : "");
    }
  }
  if (fwrite(&address, sizeof address, 1, rgobj.relocTemp) != 1) alert_fatal(413, rgobj.relocName);
}

/* -A with -L: the entry goes to the list of the segment that holds the
** current TEXT address, as an offset from that segment's start. */
static void ro_segmentReloc(uint32_t address) {
  for (uint32_t i = 0; i < rgobj.segCount; i++) {
    RgSegment *g = &rgobj.segments[i];
    // Testing the lower bound first keeps the subtraction from wrapping, and comparing the
    // distance with size avoids computing address + size, which could overflow.
    if (rgobj.curText < g->address || rgobj.curText - g->address >= g->size) continue;
    if (g->relocCount == g->relocRoom) {
      g->relocRoom += 500;
      g->relocs = (uint32_t *)realloc(g->relocs, g->relocRoom * sizeof *g->relocs);
      if (g->relocs == nullptr) alert_fatal(296);
    }
    g->relocs[g->relocCount++] = address - g->address;
    return;
  }
}

static void ro_reloc(RoBody *b) {
  while (ro_more(b)) {
    uint32_t offset = ro_u16(b), type = ro_u8(b);
    ro_name(b);
    uint32_t address = offset + rgobj.curText;
    if (!rgopt.large && address > 0xFFFE) alert_fatal(418);
    if (!rgopt.large && !rgopt.p68k && type != 2) alert_fatal(419);
    // Counted and checked even when no relocation output was asked for, and before entries are
    // filtered by type; 65535 entries pass in the whole object and the next is fatal.
    if (++rgobj.relocCount == 65536) alert_fatal(420);
    if (!rgopt.reloc) continue;
    if (rgopt.p68k) {
      if (type != 4) continue;
    } else if (rgopt.large && type != 0x82) {
      alert_fatal(419);
    }
    if (rgopt.segExe && rgopt.large) ro_segmentReloc(address);
    else ro_relocAdd(address);
  }
}

static int ro_symbolsWanted(void) {
  return rgopt.symFile != nullptr || rgopt.motorolaSyms || rgopt.ubrof || rgopt.reloc || rgopt.exe || rgopt.cpm ||
         rgopt.coff || rgopt.xout || rgopt.segExe || rgopt.segTable || (rgopt.p68k && rgopt.symIncluded);
}

static void ro_sym(RoBody *b) {
  // Without a consumer the record is skipped whole, and special and relocPos keep their zeros.
  if (!ro_symbolsWanted()) return;
  while (ro_more(b)) {
    RgSym s;
    s.value = ro_u32(b);
    s.flags = ro_u16(b);
    s.psect = ro_name(b);
    s.name = ro_name(b);
    if (rgopt.reloc && strcmp(s.name, rgopt.relocSym) == 0) {
      rgobj.relocPos = s.value;
      rgobj.relocPosSet = 1;
    }
    for (int i = 0; i < RGOBJ_SYM_COUNT; i++)
      if (strcmp(s.name, kSpecialNames[i]) == 0) rgobj.special[i] = s.value;
    rgfmt_symbol(&s);
  }
}

static void ro_ident(RoBody *b) {
  // The six order bytes are indexed directly, outside the cursor's checks, so the length is tested
  // first.
  if (b->n < 6) alert_fatal(425);
  /* An order entry names a byte inside its field; a stray value is taken
  ** modulo the width so that no field is ever read or written outside. */
  for (int i = 0; i < 4; i++) rgimg.map32[i] = b->p[i] & 3;
  for (int i = 0; i < 2; i++) rgimg.map16[i] = b->p[4 + i] & 1;
  b->at = 6;
  const char *machine = ro_name(b);
  rgfmt_ident(machine);
}

/* The name rule of the segment kinds: "_TEXT", "text", or any name whose
** text after its first character is "text". */
static int ro_isCode(const char *name) {
  return strcmp(name, "_TEXT") == 0 || strcmp(name, "text") == 0 || (name[0] != 0 && strcmp(name + 1, "text") == 0);
}

static void ro_segment(RoBody *b) {
  if (!rgopt.segTable) return;
  while (ro_more(b)) {
    RgSegment g = {};
    g.size = ro_u32(b);
    g.address = ro_u32(b);
    g.selector = ro_u16(b);
    ro_u16(b);
    g.extra = ro_u32(b);
    g.name = stringcache_add(ro_name(b));
    if (rgobj.segCount == RGOBJ_SEGMENTS) alert_fatal(421);
    g.kind = ro_isCode(g.name) ? 1 : 2;
    g.flags = g.kind == 1 ? 8 : strcmp(g.name, "stack") == 0 ? 16 : 0;
    // A segment "_TEXT" with a CPU word starting with 3 ends with 8 | 0x40 | 0x8000 = 0x8048.
    if (rgopt.xout && rgopt.xoutCpu != nullptr && rgopt.xoutCpu[0] == '3') g.flags |= 0x40;
    g.flags |= 0x8000;
    rgobj.segments[rgobj.segCount++] = g;
  }
}

static void ro_xsym(RoBody *b) {
  if (!rgopt.xout && !rgopt.segExe && !rgopt.segTable) return;
  while (ro_more(b)) {
    RgSym s;
    s.value = ro_u32(b);
    s.flags = ro_u16(b);
    uint32_t seg = ro_u16(b);
    s.name = ro_name(b);
    // Segment numbers count from 1; 0 or a number past the table gives an empty psect name.
    s.psect = seg >= 1 && seg <= rgobj.segCount ? rgobj.segments[seg - 1].name : "";
    rgfmt_xsym(&s, seg);
  }
}

void rgobj_read(FILE *fp) {
  static unsigned char body[OBJ_READER_LENGTH_MAX];
  for (;;) {
    unsigned char head[OBJ_HEAD_SIZE];
    if (fread(head, 1, OBJ_HEAD_SIZE, fp) != OBJ_HEAD_SIZE) alert_fatal(422);
    // The header length is low byte first whatever IDENT says: 34 12 is 0x1234.
    uint32_t len = head[0] | (uint32_t)head[1] << 8, type = head[2];
    if (type == 0 || type > OBJ_PSECTBOUND) alert_fatal(423);
    if (len > OBJ_READER_LENGTH_MAX) alert_fatal(424);
    if (fread(body, 1, len, fp) != len) alert_fatal(425);
    RoBody b = {body, len, 0};
    switch (type) {
    case OBJ_TEXT: ro_text(&b); break;
    case OBJ_PSECT: ro_psect(&b); break;
    case OBJ_RELOC: ro_reloc(&b); break;
    case OBJ_SYM: ro_sym(&b); break;
    case OBJ_START:
      rgobj.start = ro_u32(&b);
      rgobj.startSet = 1;
      break;
    case OBJ_END: rgobj.gotEnd = 1; return;
    case OBJ_IDENT: ro_ident(&b); break;
    case OBJ_SEGMENT: ro_segment(&b); break;
    case OBJ_XSYM: ro_xsym(&b); break;
    case OBJ_SEGSTART: rgobj.segStart = ro_u32(&b); break;
    // Other types within the valid range need no skipping, as their body has already been read.
    default: break;
    }
  }
}

uint32_t rgobj_startAddress(void) { return rgobj.startSet ? rgobj.start : rgimg_lowest(); }

uint32_t *rgobj_relocations(uint32_t *n) {
  *n = 0;
  if (rgobj.relocTemp == nullptr) return (uint32_t *)calloc(1, sizeof(uint32_t));
  long bytes;
  // A stream opened for update needs a positioning call between writing and reading; seeking to
  // the end also yields the size.
  if (fflush(rgobj.relocTemp) != 0 || fseek(rgobj.relocTemp, 0, SEEK_END) != 0 || (bytes = ftell(rgobj.relocTemp)) < 0 ||
      fseek(rgobj.relocTemp, 0, SEEK_SET) != 0)
    alert_fatal(417, rgobj.relocName);
  uint32_t count = (uint32_t)(bytes / 4);
  uint32_t *v = (uint32_t *)malloc((count + 1) * sizeof *v);
  if (v == nullptr) alert_fatal(296);
  if (fread(v, sizeof *v, count, rgobj.relocTemp) != count) alert_fatal(414, rgobj.relocName);
  *n = count;
  return v;
}
