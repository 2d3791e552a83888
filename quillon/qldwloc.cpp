// DWARF location expressions and the .debug_loc lists (see qldwloc.h).
#include "qldwloc.h"

#include <cstdio>
#include <cstring>

#include "qldwarf.h"
#include "qlsdb.h"
#include "zeldebug.h"

// Encodes the places of variables as DWARF location expressions and prints such data back as text.
// An expression goes as a length-prefixed block into a section the caller names, or becomes an
// entry of a location list in the buffer held by dwarf_loc; both ways share the same
// single-operation encoder. The buffer must be set up with dwarf_loc_init before a list is added,
// and handing over its contents leaves it uninitialised again. On the reading side the dump walks
// the lists, has the first operation of each block decoded into a name, a format and a value, and
// prints these.
DwarfLocState dwarf_loc;

enum {
  DL_OP_addr = 0x03, DL_OP_const1u = 0x08, DL_OP_const1s = 0x09, DL_OP_const2u = 0x0a, DL_OP_const2s = 0x0b,
  DL_OP_const4u = 0x0c, DL_OP_const4s = 0x0d, DL_OP_const8u = 0x0e, DL_OP_const8s = 0x0f, DL_OP_constu = 0x10,
  DL_OP_consts = 0x11, DL_OP_pick = 0x15, DL_OP_plus_uconst = 0x23, DL_OP_bra = 0x28, DL_OP_skip = 0x2f,
  DL_OP_reg0 = 0x50, DL_OP_breg0 = 0x70, DL_OP_breg31 = 0x8f, DL_OP_regx = 0x90, DL_OP_fbreg = 0x91,
  DL_OP_bregx = 0x92, DL_OP_piece = 0x93, DL_OP_deref_size = 0x94, DL_OP_xderef_size = 0x95,
};

/* Registers from 31 on take DW_OP_regx. */
enum { DL_MAX_SHORT_REG = 30 };

// Frees the buffer if it was not handed over; a buffer taken with dwarf_loc_get_contents belongs
// to the caller.
void dwarf_loc_reset(void) {
  dwarf_section_release(&dwarf_loc.section);
  dwarf_loc.addrSize = 0;
}

void dwarf_loc_init(uint8_t addrSize) {
  dwarf_section_init(&dwarf_loc.section, DWARF_LOC_INITIAL_SIZE, DWARF_LOC_THRESHOLD);
  dwarf_loc.addrSize = addrSize;
}

void dwarf_loc_get_contents(uint8_t **start, uint64_t *size) { dwarf_section_get_contents(&dwarf_loc.section, start, size); }

/* The one operation of a location; the result is its length. */
static uint32_t dl_putOperation(DwarfSection *s, const SdbLocation *loc, uint8_t addrSize) {
  switch (loc->lc_kind) {
  case LOC_REG: {
    uint32_t n = (uint32_t)loc->lc_value;
    // Register 5 becomes the single byte 0x55, while register 31 becomes 0x90 0x1f.
    if (n <= DL_MAX_SHORT_REG) return dwarf_section_put_u8(s, DL_OP_reg0 + n);
    uint32_t len = dwarf_section_put_u8(s, DL_OP_regx);
    return len + dwarf_section_put_uleb128(s, n);
  }
  case LOC_STACK: {
    uint32_t len = dwarf_section_put_u8(s, DL_OP_fbreg);
    // The casts keep the low 32 bits and then give them their sign, so 0xfffffff8 is encoded as -8
    // and not as 4294967288.
    return len + dwarf_section_put_sleb128(s, (int32_t)(uint32_t)loc->lc_value);
  }
  // Every kind other than a register or a stack place is written as an address in lc_value.
  default: {
    uint32_t len = dwarf_section_put_u8(s, DL_OP_addr);
    return len + dwarf_section_put_value(s, loc->lc_value, addrSize);
  }
  }
}

// The length precedes the operation but is known only after it, so 2 bytes are reserved and
// patched. Register 3 gives a length of 1 and then 0x53, and the result is 3, the whole block.
uint32_t dwarf_loc_put_block2_location(DwarfSection *section, const SdbLocation *loc, uint8_t addrSize) {
  dwarf_section_ensure_initalisation_and_enough_memory(section);
  // Kept as an offset, since writing the operation may grow and move the buffer.
  uint64_t at = dwarf_section_size(section);
  uint64_t reserved = dwarf_section_reserve(section, 2);
  uint32_t len = dl_putOperation(section, loc, addrSize);
  dwarf_section_put_u16_at(section, dwarf_scale_down_offset(len), at);
  return (uint32_t)reserved + len;
}

// Returns the offset of the base-address entry, which is where a reader has to start. A variable
// without locations gets that entry and the end entry.
uint64_t dwarf_loc_add_location_list(const SdbSymbol *var) {
  DwarfSection *s = &dwarf_loc.section;
  uint8_t a = dwarf_loc.addrSize;
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  uint64_t start = dwarf_section_size(s);
  // Selecting base 0 first makes the bounds that follow absolute addresses instead of offsets from
  // the unit's base.
  dwarf_section_put_value(s, ~(uint64_t)0, a);
  dwarf_section_put_value(s, 0, a);
  for (uint32_t i = 0;; i++) {
    const SdbLocation *loc = sdb_location(var, i);
    // The locations are fetched by index until there is none, so no count is needed.
    if (loc == nullptr) break;
    dwarf_section_ensure_enough_memory(s);
    dwarf_section_put_value(s, loc->lc_lo, a);
    // lc_hi is the last address covered, but a list entry stores the first one beyond: 0x10 to
    // 0x1f is written as 0x10, 0x20. A place that covers address 0 alone becomes 0, 1 and so is
    // not mistaken for the end entry.
    dwarf_section_put_value(s, (uint64_t)loc->lc_hi + 1, a);
    dwarf_loc_put_block2_location(s, loc, a);
  }
  dwarf_section_put_value(s, 0, a);
  dwarf_section_put_value(s, 0, a);
  return dwarf_scale_down_offset(start);
}

/* ---- Decoding ---- */

enum { DL_FIXED, DL_ULEB, DL_SLEB, DL_BREGX, DL_NONE };

// Says how to read and show the operand of one opcode. The size matters for DL_FIXED alone, since
// LEB128 operands carry their own length.
struct DlOperand {
  int kind;
  uint32_t size;      /* bytes of a fixed operand */
  const char *format;
};

// Each format returned here must be one that dwarf_loc_format_operand compares against, or the
// format text itself would be printed in place of the value.
static DlOperand dl_operandOf(uint8_t op, uint8_t addrSize) {
  switch (op) {
  case DL_OP_addr: return {DL_FIXED, addrSize, "0x%llx"};
  case DL_OP_const1u: case DL_OP_pick: case DL_OP_deref_size: case DL_OP_xderef_size: return {DL_FIXED, 1, "%llu"};
  case DL_OP_const1s: return {DL_FIXED, 1, "%lld"};
  case DL_OP_const2u: return {DL_FIXED, 2, "%llu"};
  case DL_OP_const2s: case DL_OP_bra: case DL_OP_skip: return {DL_FIXED, 2, "%lld"};
  case DL_OP_const4u: return {DL_FIXED, 4, "%llu"};
  case DL_OP_const4s: return {DL_FIXED, 4, "%lld"};
  case DL_OP_const8u: case DL_OP_const8s: return {DL_FIXED, 8, "0x%llx"};
  case DL_OP_constu: case DL_OP_plus_uconst: case DL_OP_regx: case DL_OP_piece: return {DL_ULEB, 0, "%llu"};
  case DL_OP_consts: case DL_OP_fbreg: return {DL_SLEB, 0, "%lld"};
  case DL_OP_bregx: return {DL_BREGX, 0, "%lld"};
  default:
    // The 32 breg opcodes name their register in the opcode, so they share one entry with the
    // offset as sole operand.
    if (op >= DL_OP_breg0 && op <= DL_OP_breg31) return {DL_SLEB, 0, "%lld"};
    // Opcodes not listed above, such as reg0 to reg31, are reported as having no operand.
    return {DL_NONE, 0, ""};
  }
}

static const char kUnknown[] = "(unknown)";

// Decodes the first operation of an expression; later ones are not looked at. The outputs are
// cleared first, so an empty expression gives an empty name and no operand.
void dwarf_loc_read_location(const uint8_t *expr, uint64_t length, uint8_t addrSize, char *name, size_t nameSize,
                             int *hasOperand, char *format, size_t formatSize, uint64_t *operand) {
  *operand = 0;
  *hasOperand = 0;
  if (nameSize > 0) name[0] = 0;
  if (formatSize > 0) format[0] = 0;
  if (length == 0) return;
  uint8_t op = (uint8_t)dwarf_get8(expr);
  snprintf(name, nameSize, "%s", dwarf_name_of(&dwarf_names_op, op, 1));
  DlOperand d = dl_operandOf(op, addrSize);
  if (d.kind == DL_NONE) return;
  *hasOperand = 1;
  const uint8_t *p = expr + 1, *end = expr + length;
  const char *fmt = d.format;
  switch (d.kind) {
  case DL_FIXED:
    // length counts the opcode byte too, so an operand of 4 bytes needs a length of at least 5.
    if (length <= d.size)
      fmt = kUnknown;
    else
      *operand = dwarf_get(p, d.size);
    break;
  case DL_ULEB:
    if (!dwarf_uleb128_in(&p, end, operand)) fmt = kUnknown;
    break;
  case DL_SLEB: {
    int64_t v = 0;
    if (dwarf_sleb128_in(&p, end, &v))
      *operand = (uint64_t)v;
    else
      fmt = kUnknown;
    break;
  }
  // This opcode has two operands but the caller takes one value, so the register number is
  // appended to the name and the offset becomes the operand.
  case DL_BREGX: {
    uint64_t reg = 0;
    int64_t v = 0;
    if (!dwarf_uleb128_in(&p, end, &reg)) {
      fmt = kUnknown;
      break;
    }
    char base[DWARF_NAME_BUFFER];
    // The name is copied aside first because snprintf must not read from the buffer it is writing
    // to.
    snprintf(base, sizeof base, "%s", name);
    snprintf(name, nameSize, "%s%llu", base, (unsigned long long)reg);
    if (dwarf_sleb128_in(&p, end, &v))
      *operand = (uint64_t)v;
    else
      fmt = kUnknown;
    break;
  }
  default: break;
  }
  snprintf(format, formatSize, "%s", fmt);
}

// Compares the format with the known ones instead of passing it to snprintf, so each literal
// format meets an argument of the matching type. Any other text, such as "(unknown)", is copied
// out as it is.
void dwarf_loc_format_operand(char *out, size_t outSize, const char *format, uint64_t operand) {
  if (strcmp(format, "0x%llx") == 0)
    snprintf(out, outSize, "0x%llx", (unsigned long long)operand);
  else if (strcmp(format, "%llu") == 0)
    snprintf(out, outSize, "%llu", (unsigned long long)operand);
  else if (strcmp(format, "%lld") == 0)
    snprintf(out, outSize, "%lld", (long long)operand);
  else
    snprintf(out, outSize, "%s", format);
}

void dwarf_loc_dump(const uint8_t *start, uint64_t size, uint8_t addrSize) {
  // The shift below and the fixed-size reads rely on one of these four sizes.
  if (addrSize != 1 && addrSize != 2 && addrSize != 4 && addrSize != 8) dwarf_internal_error();
  const uint8_t *p = start, *end = start + size;
  // The marker of a base-address entry: 0xffffffff for 4-byte addresses. Size 8 is handled apart
  // because shifting a 64-bit value by 64 is undefined.
  uint64_t allOnes = addrSize >= 8 ? ~(uint64_t)0 : (((uint64_t)1 << (addrSize * 8)) - 1);
  int first = 1;
  printf("   Offset   Begin    End      Expression\n");
  // A rest shorter than one address pair cannot be an entry and is ignored.
  while ((uint64_t)(end - p) >= 2u * addrSize) {
    uint64_t offset = (uint64_t)(p - start);
    uint64_t begin = dwarf_get(p, addrSize);
    uint64_t stop = dwarf_get(p + addrSize, addrSize);
    p += 2 * addrSize;
    if (begin == 0 && stop == 0) {
      printf("           <End of list>\n");
      // The next pair starts another list, whose first row shows its offset again.
      first = 1;
      continue;
    }
    if (first)
      printf("  %08lx", (unsigned long)dwarf_scale_down_offset(offset));
    else
      printf("          ");
    first = 0;
    printf(" %08llx %08llx", (unsigned long long)begin, (unsigned long long)stop);
    if (begin == allOnes) {
      printf(" (base address)\n");
      // A base-address entry has no expression block, so the next pair follows at once.
      continue;
    }
    if (end - p < 2) {
      printf("\n");
      break;
    }
    uint64_t length = dwarf_get16(p);
    p += 2;
    uint64_t avail = (uint64_t)(end - p);
    // Clipping the length to the bytes that are left keeps both the decoder and the step over the
    // block within the section.
    uint64_t seen = length < avail ? length : avail;
    char name[DWARF_NAME_BUFFER], format[16], text[64];
    int hasOperand = 0;
    uint64_t operand = 0;
    dwarf_loc_read_location(p, seen, addrSize, name, sizeof name, &hasOperand, format, sizeof format, &operand);
    printf(" (%s", name);
    if (hasOperand) {
      dwarf_loc_format_operand(text, sizeof text, format, operand);
      printf(": %s", text);
    }
    printf(")\n");
    // Skips the whole block, including operations after the first that were not shown.
    p += seen;
  }
  fflush(stdout);
}
