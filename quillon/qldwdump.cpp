// The dumps of .debug_info, .debug_line and .debug_frame (see qldwdump.h).
#include "qldwdump.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwloc.h"

/* The value of n bytes at p when they lie before end. */
static int dd_fixed(const uint8_t **p, const uint8_t *end, uint32_t n, uint64_t *value) {
  // The subtraction assumes *p has not passed end, which callers must keep; a position beyond it
  // would turn into a huge unsigned remainder. On failure neither the position nor *value changes,
  // so a caller that ignores the result keeps its initial value.
  if ((uint64_t)(end - *p) < n) return 0;
  *value = dwarf_get(*p, n);
  *p += n;
  return 1;
}

/* The length of the string at p when its terminator lies before end. */
static int dd_string(const uint8_t *p, const uint8_t *end, size_t *length) {
  // With p equal to end the search covers zero bytes and finds nothing, so an exhausted range
  // fails here without a read. The position is left alone: callers step over the text and its
  // terminator themselves with length + 1.
  const void *nul = memchr(p, 0, (size_t)(end - p));
  if (nul == nullptr) return 0;
  *length = (size_t)((const uint8_t *)nul - p);
  return 1;
}

// The precision of "%.*s" is an int, so the limit is applied before the cast: 600 with a limit of
// 511 gives 511, and a size beyond INT_MAX cannot turn negative.
static int dd_shown(size_t n, size_t most) { return (int)(n < most ? n : most); }

/* A value and, when the target scales offsets, its byte form. */
static void dd_scaled(const char *label, const char *hexPrefix, uint64_t bytes) {
  uint64_t scaled = dwarf_scale_down_offset(bytes);
  // hexPrefix works as a switch: its text is not printed, because the formats below carry their
  // own 0x. Any non-empty string selects hexadecimal, an empty one decimal.
  if (hexPrefix[0] != 0) {
    if (scaled == bytes)
      printf("%s0x%lx\n", label, (unsigned long)bytes);
    else
      printf("%s0x%lx (actual 0x%lx)\n", label, (unsigned long)scaled, (unsigned long)bytes);
  } else {
    if (scaled == bytes)
      printf("%s%lu\n", label, (unsigned long)bytes);
    else
      printf("%s%lu (actual %lu)\n", label, (unsigned long)scaled, (unsigned long)bytes);
  }
}

/* ---- .debug_info ---- */

enum {
  // These are the forms dd_attribute can measure. A form code missing here reaches its default
  // branch, which ends the dump, because a value of unknown size cannot be stepped over.
  DD_FORM_addr = 0x01, DD_FORM_block2 = 0x03, DD_FORM_block4 = 0x04, DD_FORM_data2 = 0x05, DD_FORM_data4 = 0x06,
  DD_FORM_data8 = 0x07, DD_FORM_string = 0x08, DD_FORM_block = 0x09, DD_FORM_block1 = 0x0a, DD_FORM_data1 = 0x0b,
  DD_FORM_flag = 0x0c, DD_FORM_sdata = 0x0d, DD_FORM_strp = 0x0e, DD_FORM_udata = 0x0f, DD_FORM_ref_addr = 0x10,
  DD_FORM_ref1 = 0x11, DD_FORM_ref2 = 0x12, DD_FORM_ref4 = 0x13, DD_FORM_ref8 = 0x14, DD_FORM_ref_udata = 0x15,
  DD_FORM_indirect = 0x16
};
// A block under one of these attributes holds a location expression, so dd_block decodes it after
// printing the raw bytes.
enum { DD_AT_location = 0x02, DD_AT_data_member_location = 0x38, DD_AT_frame_base = 0x40 };

// What dd_attribute and dd_block need to know about the unit being walked. It points into the
// caller's sections and owns nothing, so it must not outlive them or the prefix table.
struct DdUnit {
  const uint8_t *sectionStart;
  // Counted from the unit's length field. The unit-relative reference forms add it to their value
  // so that they print section offsets.
  uint64_t offset; /* of the unit in the section */
  // The bound for every read inside the unit. dwarf_info_dump clamps it to the section, so a wrong
  // unit length cannot lead reads outside.
  const uint8_t *end;
  uint8_t addrSize;
  const uint8_t *str;
  uint64_t strSize;
  /* The start of an attribute's line ("     NAME :"), made once per code
     below DD_NAMES_CACHED: the names are the dump's most repeated text. */
  std::vector<std::string> *prefixes;
};

// Also the size of the vector made in dwarf_info_dump. dd_attributePrefix indexes that vector
// without a further check, so the two must stay equal.
enum { DD_NAMES_CACHED = 256 };

static void dd_attributePrefix(const DdUnit *u, uint64_t attribute) {
  // Codes from 256 up have no slot in the table and are formatted afresh each time; indexing with
  // them would run past the vector.
  if (attribute >= DD_NAMES_CACHED) {
    printf("     %s :", dwarf_name_padded(&dwarf_names_at, attribute, 1, 20));
    return;
  }
  std::string &s = (*u->prefixes)[attribute];
  // An empty slot means the prefix has not been made yet. A finished one holds at least the
  // leading spaces and the colon, so it cannot be mistaken for an unmade one.
  if (s.empty()) s = std::string("     ") + dwarf_name_padded(&dwarf_names_at, attribute, 1, 20) + " :";
  fputs(s.c_str(), stdout);
}

static const char DD_END_OF_UNIT[] = " WARNING: Unexpectedly reached the end of compile unit, could not continue...\n";

// Prints a block whose length the caller has already read, and moves *p past it. It writes its own
// error text before returning 0, so callers must return its result directly.
static int dd_block(const uint8_t **p, const DdUnit *u, uint64_t length, uint64_t attribute) {
  // The length comes straight from the input and may be any 64-bit number, so it is compared with
  // the bytes left before the loop or the decoder uses it.
  if ((uint64_t)(u->end - *p) < length) {
    printf("%s", DD_END_OF_UNIT);
    return 0;
  }
  const uint8_t *b = *p;
  printf("%llu byte block ", (unsigned long long)length);
  static const char digits[] = "0123456789abcdef";
  for (uint64_t i = 0; i < length; i++) {
    // A byte below 16 is printed as one digit, without a leading zero: 0x0a gives "a " and 0x1f
    // gives "1f ".
    if (b[i] >= 16) putchar(digits[b[i] >> 4]);
    putchar(digits[b[i] & 15]);
    putchar(' ');
  }
  // An empty block has no operation to decode, so the decoder is not called for it.
  if (length != 0 &&
      (attribute == DD_AT_location || attribute == DD_AT_data_member_location || attribute == DD_AT_frame_base)) {
    char name[DWARF_NAME_BUFFER], format[16], operand[64];
    int hasOperand;
    uint64_t value;
    dwarf_loc_read_location(b, length, u->addrSize, name, sizeof name, &hasOperand, format, sizeof format, &value);
    printf("    (%s", name);
    // value and format are used just when the decoder reports an operand; otherwise the name
    // stands alone in the parentheses.
    if (hasOperand) {
      dwarf_loc_format_operand(operand, sizeof operand, format, value);
      printf(": %s", operand);
    }
    printf(")");
  }
  printf("\n");
  *p += length;
  return 1;
}

/* One attribute value; 0 after an error's text.  An indirect form names
** the attribute again for the form it gives, in a loop rather than a
** recursion so a run of indirect forms cannot deepen the stack. */
static int dd_attribute(const uint8_t **p, const DdUnit *u, uint64_t attribute, uint64_t form) {
  // Each further round has consumed at least one byte for the new form code, so a run of indirect
  // forms ends at the unit's end at the latest.
  for (;;) {
    dd_attributePrefix(u, attribute);
    uint64_t v = 0;
    int ok = 1;
    switch (form) {
    case DD_FORM_indirect:
      if (!dwarf_uleb128_in(p, u->end, &form)) break;
      continue;
    case DD_FORM_addr:
      // The size was checked by dwarf_info_dump to be 1, 2, 4 or 8 before any entry is walked.
      if ((ok = dd_fixed(p, u->end, u->addrSize, &v))) printf("0x%llx\n", (unsigned long long)v);
      break;
    case DD_FORM_block2:
    case DD_FORM_block4:
      // A length that cannot be read is reported at the bottom of the loop, while a block that
      // does not fit is reported by dd_block. Returning straight from here keeps the error text
      // from appearing twice.
      if (!dd_fixed(p, u->end, form == DD_FORM_block2 ? 2 : 4, &v)) ok = 0;
      else return dd_block(p, u, v, attribute);
      break;
    case DD_FORM_block:
      if (!dwarf_uleb128_in(p, u->end, &v)) ok = 0;
      else return dd_block(p, u, v, attribute);
      break;
    case DD_FORM_block1:
      if (!dd_fixed(p, u->end, 1, &v)) ok = 0;
      else return dd_block(p, u, v, attribute);
      break;
    case DD_FORM_data1:
    case DD_FORM_data2:
      if ((ok = dd_fixed(p, u->end, form == DD_FORM_data1 ? 1 : 2, &v))) printf("0x%x (%d)\n", (unsigned)v, (int)v);
      break;
    case DD_FORM_data4:
      if ((ok = dd_fixed(p, u->end, 4, &v))) printf("0x%lx (%ld)\n", (unsigned long)v, (long)v);
      break;
    case DD_FORM_data8:
      // Eight bytes fill the signed type completely, so eight 0xff bytes print as
      // 0xffffffffffffffff (-1).
      if ((ok = dd_fixed(p, u->end, 8, &v))) printf("0x%llx (%lld)\n", (unsigned long long)v, (long long)v);
      break;
    case DD_FORM_sdata: {
      int64_t s;
      // A signed value shows its 64-bit pattern first: -2 prints as 0xfffffffffffffffe (-2).
      if ((ok = dwarf_sleb128_in(p, u->end, &s))) printf("0x%llx (%lld)\n", (unsigned long long)s, (long long)s);
      break;
    }
    case DD_FORM_udata:
      if ((ok = dwarf_uleb128_in(p, u->end, &v)))
        printf("0x%llx (%llu)\n", (unsigned long long)v, (unsigned long long)v);
      break;
    case DD_FORM_string: {
      size_t n;
      // The text shown is cut at 255 characters, but the position moves by the full length and the
      // terminator. Moving by the shown length would make the next attribute start inside the
      // string.
      if ((ok = dd_string(*p, u->end, &n))) {
        printf("\"%.*s\"\n", dd_shown(n, 255), (const char *)*p);
        *p += n + 1;
      }
      break;
    }
    case DD_FORM_strp: {
      // The unit holds a 4-byte offset; the text itself lies in the string section.
      if (!(ok = dd_fixed(p, u->end, 4, &v))) break;
      size_t n;
      // A bad offset does not stop the walk: its four bytes are already consumed, so the next
      // attribute is still found. A string that starts inside the section but lacks a terminator
      // is shown up to the section's end.
      if (u->str == nullptr || v >= u->strSize)
        printf("<%lx> (\"%s\")\n", (unsigned long)v, "???");
      else if (!dd_string(u->str + v, u->str + u->strSize, &n))
        printf("<%lx> (\"%.*s\")\n", (unsigned long)v, dd_shown((size_t)(u->strSize - v), 511),
               (const char *)u->str + v);
      else
        printf("<%lx> (\"%.*s\")\n", (unsigned long)v, dd_shown(n, 511), (const char *)u->str + v);
      break;
    }
    case DD_FORM_flag:
      if (!(ok = dd_fixed(p, u->end, 1, &v))) break;
      // Any value but 0 and 1 is shown as a number, so an unusual flag byte stays visible in the
      // dump.
      if (v > 1)
        printf("%u\n", (unsigned)v);
      else
        printf("%s\n", v ? "true" : "false");
      break;
    case DD_FORM_ref1:
    case DD_FORM_ref2:
    case DD_FORM_ref4:
      // Adding the unit's offset gives the same kind of number dd_entries prints in an entry's
      // heading: a reference of 0x2d in a unit at 0x100 prints <12d>, which can be searched for in
      // the dump.
      if ((ok = dd_fixed(p, u->end, form == DD_FORM_ref1 ? 1 : form == DD_FORM_ref2 ? 2 : 4, &v)))
        printf("<%lx>\n", (unsigned long)(u->offset + v));
      break;
    case DD_FORM_ref8:
      if ((ok = dd_fixed(p, u->end, 8, &v))) printf("<%llx>\n", (unsigned long long)(u->offset + v));
      break;
    case DD_FORM_ref_udata:
      if ((ok = dwarf_uleb128_in(p, u->end, &v))) printf("<%llx>\n", (unsigned long long)(u->offset + v));
      break;
    case DD_FORM_ref_addr:
      // This reference already counts from the section's start, so the unit's offset is not added.
      // It is read with the unit's address size.
      if ((ok = dd_fixed(p, u->end, u->addrSize, &v))) printf("<%llx>\n", (unsigned long long)v);
      break;
    default:
      printf("\n\nWARNING: invalid attribute form, could not proceed...\n");
      return 0;
    }
    // Shared by the cases that leave the switch with ok at 0. Blocks and unknown forms return
    // earlier with their own text.
    if (!ok) printf("%s", DD_END_OF_UNIT);
    return ok;
  }
}

/* The entries of a unit from depth 0, walked with a depth count: a code 0
** closes the current level.  Gives the position after the top level's
** closing code (or the unit's end), or null after an error's text. */
static const uint8_t *dd_entries(const uint8_t *p, const DdUnit *u, const DwarfAbbrevIndex *abbrev) {
  int depth = 0;
  while (p < u->end) {
    // Taken before the code is read, so the heading shows the offset of the entry's first byte,
    // which is what references point to.
    uint64_t at = (uint64_t)(p - u->sectionStart), code;
    if (!dwarf_uleb128_in(&p, u->end, &code)) {
      printf("%s", DD_END_OF_UNIT);
      return nullptr;
    }
    if (code == 0) {
      // At depth 0 there is no open level left, so this code ends the entry tree. The caller
      // inspects whatever follows it up to the unit's end.
      if (depth == 0) return p;
      depth--;
      continue;
    }
    printf(" <%d><%lx>: Abbrev Number: %lu", depth, (unsigned long)at, (unsigned long)code);
    // The entry returned must be freed here. Each way out of the loop body after this point frees
    // it, and a new early return has to do the same.
    DwarfAbbrevEntry *e = dwarf_abbrev_index_locate(abbrev, code);
    if (e == nullptr) {
      printf("\n\n WARNING: Could not locate abbrev entry, could not continue...\n");
      return nullptr;
    }
    printf(" (%s)\n", dwarf_name_of(&dwarf_names_tag, e->tag, 1));
    if (p >= u->end) {
      free(e);
      printf("%s", DD_END_OF_UNIT);
      return nullptr;
    }
    uint64_t attribute, form;
    // The values in the unit carry no tags of their own. They can be told apart just by taking
    // them in the order in which the abbreviation lists its attributes.
    while (p < u->end && dwarf_abbrev_entry_next_attribute(e, &attribute, &form))
      if (!dd_attribute(&p, u, attribute, form)) {
        free(e);
        return nullptr;
      }
    // The level rises after the attributes, since the children follow them. For a root with one
    // childless child the depths run 0, 1, then the first code 0 returns to 0 and the second ends
    // the walk.
    if (e->children == 1 && p < u->end) depth++;
    free(e);
  }
  return p;
}

// Walks the units one after another and returns the address size field of the last unit whose
// header was read that far, or 0 if none was. The size is stored before it is checked, so a caller
// may receive an invalid one; dwarf_frame_dump tests its argument itself.
uint8_t dwarf_info_dump(const uint8_t *info, uint64_t infoSize, const uint8_t *abbrev, uint64_t abbrevSize,
                        const uint8_t *str, uint64_t strSize) {
  if (info == nullptr || infoSize < 7) {
    printf(" WARNING: Size of .dwarf_info section is too small, must be at least (%ld), could not continue...\n\n",
           7L);
    return 0;
  }
  uint8_t addrSize = 0;
  const uint8_t *p = info, *end = info + infoSize;
  // One table serves all units of this call, so a prefix made in the first unit is reused in the
  // later ones.
  std::vector<std::string> prefixes(DD_NAMES_CACHED);
  while (p < end) {
    DdUnit u{};
    u.prefixes = &prefixes;
    u.sectionStart = info;
    // Set before the length is read, because unit-relative references count from the length field
    // and not from the first entry.
    u.offset = (uint64_t)(p - info);
    u.str = str;
    u.strSize = strSize;
    printf("\n  Compilation Unit @ %lx:\n", (unsigned long)u.offset);
    uint64_t length = 0, version = 0, abbrevOffset = 0, size = 0;
    if (!dd_fixed(&p, end, 4, &length)) {
      printf(" WARNING: length of .dwarf_info section is too small, could not continue...\n");
      break;
    }
    dd_scaled("   Length:        ", "", length);
    // Seven bytes are the rest of the header: version 2, abbreviation offset 4, pointer size 1.
    // With both tests passed, the reads below cannot fail, which is why their results are ignored,
    // and p cannot pass u.end. A length of exactly 7 gives a unit without entries.
    if (length < 7 || (uint64_t)(end - p) < 7) {
      printf(" WARNING: length of .dwarf_info section is too small, could not continue...\n");
      break;
    }
    /* A unit that claims more than the section holds ends at the section's end. */
    u.end = length <= (uint64_t)(end - p) ? p + length : end;
    dd_fixed(&p, end, 2, &version);
    printf("   Version:       %u\n", (unsigned)version);
    if (!dwarf_version_supported((uint32_t)version)) {
      printf(" WARNING: Unsupported DWARF version (%d), can not continue...\n", (int)version);
      break;
    }
    dd_fixed(&p, end, 4, &abbrevOffset);
    dd_scaled("   Abbrev Offset: ", "0x", abbrevOffset);
    // An offset equal to the size is refused as well, so at least one byte is left for the index.
    // The test also keeps the subtraction in the index call from wrapping.
    if (abbrevOffset >= abbrevSize) {
      printf(" WARNING: Abbrev Offset is too big, beyond the section limit, could not continue...\n");
      break;
    }
    dd_fixed(&p, end, 1, &size);
    addrSize = (uint8_t)size;
    printf("   Pointer Size:  %u\n", (unsigned)size);
    // Address and ref_addr values are read with this size, so a wrong one would misplace
    // everything after the first of them.
    if (size != 1 && size != 2 && size != 4 && size != 8) {
      printf(" WARNING: Pointer Size is invalid, could not continue...\n");
      break;
    }
    u.addrSize = addrSize;
    // Built for each unit because abbreviation codes have meaning within the table that starts at
    // the unit's own offset; the same code can stand for another entry in the next unit.
    DwarfAbbrevIndex *index = dwarf_abbrev_index_build(abbrev + abbrevOffset, abbrevSize - abbrevOffset);
    const uint8_t *q = dd_entries(p, &u, index);
    // Freed before the result is tested, so failure and success both release it. q points into the
    // info section and stays valid.
    dwarf_abbrev_index_free(index);
    if (q == nullptr) {
      printf("ERROR occurred while dumping .debug_info section...\n");
      break;
    }
    // Zero bytes after the tree pass as padding. The first other byte brings one warning and the
    // rest is skipped.
    for (; q < u.end; q++)
      if (*q != 0) {
        printf(" WARNING: Compile unit entry has siblings when it should not have, ignoring...\n");
        break;
      }
    // The next unit is found from the stated length, not from where the entries stopped, so
    // padding or extra entries do not shift it.
    p = u.end;
  }
  fflush(stdout);
  return addrSize;
}

/* ---- .debug_line ---- */

enum {
  // The values follow from position, counting up from 1 to DD_LNS_set_isa at 12. Inserting a name
  // in the middle would renumber those after it and break the match with dd_standardLengths.
  DD_LNS_copy = 1, DD_LNS_advance_pc, DD_LNS_advance_line, DD_LNS_set_file, DD_LNS_set_column, DD_LNS_negate_stmt,
  DD_LNS_set_basic_block, DD_LNS_const_add_pc, DD_LNS_fixed_advance_pc, DD_LNS_set_prologue_end,
  DD_LNS_set_epilogue_begin, DD_LNS_set_isa
};
enum { DD_LNE_end_sequence = 1, DD_LNE_set_address, DD_LNE_define_file };

/* Operand counts of standard opcodes 1 to 12 (DWARF 3); the header check
** compares the first ten, as DWARF 2 defines them. */
static const uint8_t dd_standardLengths[12] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};

static const char DD_PROLOG_ERROR[] = "  Error occurred while reading prolog of .debug_line section, could not proceed.\n";

// A copy of the line machine's registers at the moment a row is produced, kept until the sequence
// ends and the matrix is printed.
struct DdLineRow {
  // stmt is the running opcode number, the same one printed before the opcode's own line, so a
  // matrix row can be traced back to the opcode that made it.
  uint64_t stmt, address, file;
  int64_t line;
  uint64_t column;
  uint8_t isStmt, basicBlock, endSequence;
};

// The registers the opcodes change. They start afresh with each sequence, while the header stays
// the same throughout the unit.
struct DdLineRegs {
  uint64_t address, file;
  int64_t line;
  uint64_t column;
  uint8_t isStmt, basicBlock, endSequence;
};

// The messages go to stderr while the dump goes to stdout. specific may be null when there is no
// closer reason to give.
static void dd_prologError(const char *specific) {
  if (specific != nullptr) fputs(specific, stderr);
  fputs(DD_PROLOG_ERROR, stderr);
}

static void dd_appendRow(std::vector<DdLineRow> *rows, uint64_t stmt, const DdLineRegs &r) {
  rows->push_back(DdLineRow{stmt, r.address, r.file, r.line, r.column, r.isStmt, r.basicBlock, r.endSequence});
}

static void dd_printMatrix(std::vector<DdLineRow> *rows) {
  printf("\nGenerated line number matrix:\n\n");
  printf("stmt    address           file        line        column      is_stmt      basic_block\n");
  for (const DdLineRow &r : *rows) {
    printf("%5.5lu:  %016llX  %-10lu  %-10lld  %-10ld  %-5s        %-5s%s\n", (unsigned long)r.stmt,
           (unsigned long long)r.address, (unsigned long)r.file, (long long)r.line, (long)r.column,
           r.isStmt ? "true" : "false", r.basicBlock ? "true" : "false", r.endSequence ? "      (end of sequence)" : "");
  }
  // Emptied after printing so that the next sequence's matrix does not repeat these rows.
  rows->clear();
}

// The header fields the opcode loop needs. dd_lineHeader guarantees on success that lineRange and
// opcodeBase are not 0.
struct DdLineHeader {
  uint64_t minLength;
  uint8_t defaultIsStmt;
  int64_t lineBase;
  uint64_t lineRange;
  uint32_t opcodeBase;
  // Points into the section itself, so it is valid as long as the section's bytes are. The count
  // for opcode n is at index n - 1.
  const uint8_t *lengths; /* opcodeBase - 1 counts */
};

/* The header of the unit at p; null after its error text on stderr. */
static const uint8_t *dd_lineHeader(const uint8_t *start, const uint8_t *p, const uint8_t *end, DdLineHeader *h) {
  uint64_t at = (uint64_t)(p - start);
  uint64_t scaled = dwarf_scale_down_offset(at);
  if (scaled == at)
    printf("\n  Statement program at offset 0x%lx\n", (unsigned long)at);
  else
    printf("\n  Statement program at offset 0x%lx (actual 0x%lx)\n", (unsigned long)scaled, (unsigned long)at);
  // The fixed fields take 4 + 2 + 4 + 5 = 15 bytes. More than that must remain, so the reads of
  // these fields below need no check of their own.
  if (end - p <= 15) {
    dd_prologError(nullptr);
    return nullptr;
  }
  uint64_t length = 0, version = 0, prologue = 0, v = 0;
  dd_fixed(&p, end, 4, &length);
  dd_fixed(&p, end, 2, &version);
  dd_fixed(&p, end, 4, &prologue);
  dd_scaled("  Length:                      ", "", length);
  printf("  DWARF Version:               %u\n", (unsigned)version);
  dd_scaled("  Prologue Length:             ", "", prologue);
  // The prologue length counts from just behind its own field, where p stands now. Equality is
  // refused too, so at least one byte of program lies in the section.
  if (prologue >= (uint64_t)(end - p)) {
    dd_prologError("Prolog is too big (goes beyond the section limit).");
    return nullptr;
  }
  const uint8_t *programStart = p + prologue;
  dd_fixed(&p, end, 1, &h->minLength);
  dd_fixed(&p, end, 1, &v);
  h->defaultIsStmt = (uint8_t)v;
  dd_fixed(&p, end, 1, &v);
  // The byte is signed: 0xfb is read as 251 and becomes -5, which lets a special opcode move the
  // line backwards.
  h->lineBase = (int8_t)v;
  dd_fixed(&p, end, 1, &h->lineRange);
  dd_fixed(&p, end, 1, &v);
  h->opcodeBase = (uint32_t)v;
  printf("  Minimum Instruction Length:  %u\n", (unsigned)h->minLength);
  printf("  Initial value of 'is_stmt':  %u\n", (unsigned)h->defaultIsStmt);
  printf("  Line Base:                   %d\n", (int)h->lineBase);
  printf("  Line Range:                  %u\n", (unsigned)h->lineRange);
  printf("  Opcode Base:                 %u\n", (unsigned)h->opcodeBase);
  /* A line range of 0 would divide by zero in every special opcode. */
  if (h->opcodeBase == 0 || h->lineRange == 0 || h->opcodeBase - 1 >= (uint64_t)(end - p)) {
    // An opcode base of 0 is refused because base - 1 would wrap. The counts must also leave one
    // byte behind them, which the look at the directory table relies on.
    dd_prologError(nullptr);
    return nullptr;
  }
  h->lengths = p;
  printf("\n Opcodes:\n");
  int nonStandard = 0;
  for (uint32_t op = 1; op < h->opcodeBase; op++) {
    printf("  Opcode %u has %u args", op, (unsigned)p[op - 1]);
    if (op <= 10 && p[op - 1] != dd_standardLengths[op - 1]) {
      printf(" (not standard)");
      nonStandard = 1;
    }
    printf("\n");
  }
  // Tested after the loop so that the whole opcode table is printed before the dump gives up.
  // Continuing would be unsound, since the opcode loop reads operands of the first nine opcodes by
  // their standard layout.
  if (nonStandard) {
    dd_prologError("Non standard opcode length was defined, could not proceed");
    return nullptr;
  }
  p += h->opcodeBase - 1;
  size_t n;
  // A lone zero byte is an empty table. Otherwise the table is a run of strings closed by an empty
  // one, whose terminator is that same zero byte.
  if (*p == 0) {
    printf("\n The Directory Table is empty.\n");
    p++;
  } else {
    printf("\n The Directory Table:\n");
    for (long i = 1;; i++) {
      if (p >= end || !dd_string(p, end, &n)) {
        dd_prologError(nullptr);
        return nullptr;
      }
      if (n == 0) {
        p++;
        break;
      }
      printf("%5ld.  \"%.*s\"\n", i, dd_shown(n, 511), (const char *)p);
      p += n + 1;
    }
  }
  // The zero that closed the directory table may have been the section's last byte, so the
  // position is checked again before the next read.
  if (p >= end) {
    dd_prologError(nullptr);
    return nullptr;
  }
  if (*p == 0) {
    printf("\n The File Name Table is emptry.\n");
    dd_prologError(nullptr);
    return nullptr;
  }
  printf("\n The File Name Table:\n");
  for (long i = 1;; i++) {
    if (p >= end || !dd_string(p, end, &n)) {
      dd_prologError(nullptr);
      return nullptr;
    }
    if (n == 0) {
      p++;
      break;
    }
    // Kept because p must move on over the three numbers before the entry is printed; an entry cut
    // short is thus not shown at all.
    const char *name = (const char *)p;
    p += n + 1;
    uint64_t dir, time, size;
    if (!dwarf_uleb128_in(&p, end, &dir) || !dwarf_uleb128_in(&p, end, &time) || !dwarf_uleb128_in(&p, end, &size)) {
      dd_prologError(nullptr);
      return nullptr;
    }
    printf("%5ld.  \"%.*s\"\n", i, dd_shown(n, 511), name);
    if (dir != 0) printf("\t\tdir: %llu\n", (unsigned long long)dir);
    if (time != 0) {
      time_t t = (time_t)time;
      char buf[64];
      struct tm tm;
      // The cast back detects a time that does not fit time_t. That case, or a failed conversion,
      // prints the plain number. The date is given in the local time zone, so the same input can
      // print differently on another machine.
      if ((uint64_t)t == time && localtime_r(&t, &tm) != nullptr && strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm))
        printf("\t\ttime: %s\n", buf);
      else
        printf("\t\ttime: %llu\n", (unsigned long long)time);
    }
    if (size != 0) printf("\t\tsize: %llu\n", (unsigned long long)size);
  }
  // The tables must end exactly where the prologue length says the program begins. Otherwise
  // either the length or the tables were misread, and decoding opcodes from either place would be
  // guesswork.
  if (p != programStart) {
    dd_prologError("Prolog length information is not correct.");
    return nullptr;
  }
  return p;
}

// Runs the line number program of each unit, printing each opcode as it is executed and a matrix
// of the rows after each sequence. A header error or a truncated program ends the whole dump.
void dwarf_line_dump(const uint8_t *start, uint64_t size) {
  if (start == nullptr || size == 0) return;
  const uint8_t *p = start, *end = start + size;
  // Counts opcodes over the whole section and is not reset between sequences or units, so each
  // number in the dump is distinct.
  uint64_t stmt = 0;
  std::vector<DdLineRow> rows;
  while (p < end) {
    DdLineHeader h{};
    /* The unit's stated end, where it lies inside the section: a further
       sequence after an end_sequence before it belongs to the same unit.
       A rest too short for a header is the header's error below. */
    uint64_t length = end - p >= 4 ? dwarf_get32(p) : 0;
    // The length excludes its own four bytes: a unit at offset 0 with length 100 ends at 104. The
    // test for four bytes comes first, so the subtraction cannot go below zero.
    const uint8_t *unitEnd = end - p >= 4 && length <= (uint64_t)(end - p) - 4 ? p + 4 + length : end;
    p = dd_lineHeader(start, p, end, &h);
    if (p == nullptr) break;
    int truncated = 0;
  // The jump back from the foot of the loop lands here with p on the next sequence's first opcode.
  // The header in h is kept, and r is initialised anew.
  sequence:
    DdLineRegs r{0, 1, 1, 0, h.defaultIsStmt, 0, 0};
    int stop = 0;
    while (!stop) {
      // A sequence must close with end_sequence, so running out of bytes first counts as
      // truncation. The limit here is the section's end; unitEnd is consulted between sequences.
      if (p >= end) {
        truncated = 1;
        break;
      }
      uint32_t op = *p++;
      stmt++;
      // Special opcodes print their number within their own line further down, so it is left out
      // here to avoid printing it twice.
      if (op < h.opcodeBase) printf("%05d: ", (int)stmt);
      if (op >= h.opcodeBase) {
        // One byte codes both advances. With base 10, line base -5, range 14 and minimum length 1,
        // opcode 100 gives 90; 90 / 14 = 6 advances the address by 6, and the remainder 6 advances
        // the line by -5 + 6 = 1.
        uint64_t adjusted = op - h.opcodeBase;
        uint64_t addrAdvance = (adjusted / h.lineRange) * h.minLength;
        int64_t lineAdvance = h.lineBase + (int64_t)(adjusted % h.lineRange);
        r.address += addrAdvance;
        r.line += lineAdvance;
        dd_appendRow(&rows, stmt, r);
        // Cleared after the row is stored, so the mark applies to that row and not to the
        // following ones.
        r.basicBlock = 0;
        printf("%05d: %-24s: <0x%llx, %lld> (Special opcode %u: advance Address by 0x%llx to 0x%llx and Line by %lld to "
               "%lld)\n",
               (int)stmt, "SPECIAL", (unsigned long long)addrAdvance, (long long)lineAdvance, op, (unsigned long long)addrAdvance,
               (unsigned long long)r.address, (long long)lineAdvance, (long long)r.line);
        continue;
      }
      if (op == 0) {
        uint64_t len, sub = 0;
        // The length must fit the section before next is formed from it. This break leaves the
        // opcode loop itself, as no switch encloses it.
        if (!dwarf_uleb128_in(&p, end, &len) || len > (uint64_t)(end - p)) {
          truncated = 1;
          break;
        }
        // len counts the sub-opcode byte as well, so the end is fixed before that byte is taken.
        // With len 0 there is no such byte and sub stays 0.
        const uint8_t *next = p + len;
        if (len != 0) sub = *p++;
        printf("%-24s", dwarf_name_of(&dwarf_names_lne, sub, 1));
        if (len != 0 && sub == DD_LNE_set_address) {
          // The address size follows from the opcode's length, as this section has no size field
          // here: a length of 9 is one sub-opcode byte and an 8-byte address.
          uint64_t n = len - 1;
          if (n != 1 && n != 2 && n != 4 && n != 8) {
            printf("\n");
            dd_prologError(nullptr);
            return;
          }
          r.address = dwarf_get(p, (uint32_t)n);
          printf(": 0x%llX (Extended opcode %d: set Address to 0x%llx)", (unsigned long long)r.address, 2,
                 (unsigned long long)r.address);
        } else if (len != 0 && sub == DD_LNE_define_file) {
          size_t n;
          uint64_t dir = 0, time = 0, fsize = 0;
          // The name and its three numbers must lie within this opcode, so the bound is next
          // rather than the section's end. The entry is printed and not stored.
          if (!dd_string(p, next, &n)) {
            truncated = 1;
            break;
          }
          const char *name = (const char *)p;
          const uint8_t *q = p + n + 1;
          if (!dwarf_uleb128_in(&q, next, &dir) || !dwarf_uleb128_in(&q, next, &time) ||
              !dwarf_uleb128_in(&q, next, &fsize)) {
            truncated = 1;
            break;
          }
          printf(": %.*s ; dir=%llu ; time=%llu ; size=%llu", dd_shown(n, 511), name, (unsigned long long)dir,
                 (unsigned long long)time, (unsigned long long)fsize);
        } else if (len != 0 && sub == DD_LNE_end_sequence) {
          // The flag is set before the row is copied, so the matrix can mark the end of the
          // sequence. stop then ends the loop once p has moved to next.
          r.endSequence = 1;
          dd_appendRow(&rows, stmt, r);
          stop = 1;
        }
        /* Any other extended opcode is skipped by its length. */
        p = next;
        printf("\n");
        continue;
      }
      printf("%-24s", dwarf_name_of(&dwarf_names_lns, op, 1));
      uint64_t u = 0;
      int64_t s = 0;
      // op lies between 1 and opcodeBase - 1 here, so the index stays inside the header's counts.
      uint32_t declared = h.lengths[op - 1];
      // A break inside the switch leaves just the switch, so a failed operand read is carried out
      // in ok and handled below it.
      int ok = 1;
      switch (op) {
      case DD_LNS_copy:
        dd_appendRow(&rows, stmt, r);
        r.basicBlock = 0;
        break;
      case DD_LNS_advance_pc:
        if (!(ok = dwarf_uleb128_in(&p, end, &u))) break;
        // The operand counts instructions, not bytes: 3 with a minimum length of 4 advances the
        // address by 12.
        u *= h.minLength;
        r.address += u;
        printf(": 0x%llX (Advance Address by 0x%llx to 0x%llx)", (unsigned long long)u, (unsigned long long)u,
               (unsigned long long)r.address);
        break;
      case DD_LNS_advance_line:
        if (!(ok = dwarf_sleb128_in(&p, end, &s))) break;
        r.line += s;
        printf(": %lld (Advance Line by %lld to %lld)", (long long)s, (long long)s, (long long)r.line);
        break;
      case DD_LNS_set_file:
        if (!(ok = dwarf_uleb128_in(&p, end, &u))) break;
        r.file = u;
        printf(": %llu (Set file to be %lu)", (unsigned long long)u, (unsigned long)u);
        break;
      case DD_LNS_set_column:
        if (!(ok = dwarf_uleb128_in(&p, end, &u))) break;
        r.column = u;
        printf(": %lld (Set column to be %ld)", (long long)u, (long)u);
        break;
      case DD_LNS_negate_stmt:
        r.isStmt = !r.isStmt;
        printf(": (Set is_stmt to be %u)", (unsigned)r.isStmt);
        break;
      case DD_LNS_set_basic_block:
        r.basicBlock = 1;
        break;
      case DD_LNS_const_add_pc:
        // Advances the address as special opcode 255 would, but leaves the line alone and adds no
        // row. With base 10, range 14 and minimum length 1 that is 245 / 14 = 17. The base comes
        // from one byte, so the subtraction cannot wrap.
        u = ((255 - h.opcodeBase) / h.lineRange) * h.minLength;
        r.address += u;
        printf(": (Advance Address by 0x%lx to 0x%llx)", (unsigned long)u, (unsigned long long)r.address);
        break;
      case DD_LNS_fixed_advance_pc:
        // The operand is a plain 2-byte number and, unlike the one of advance_pc, is not
        // multiplied by the minimum instruction length.
        if (!(ok = dd_fixed(&p, end, 2, &u))) break;
        r.address += u;
        printf(": (Advance Address by 0x%x to 0x%llx)", (unsigned)u, (unsigned long long)r.address);
        break;
      default:
        /* DWARF 3's prologue_end and epilogue_begin only mark rows this
           dump does not show; set_isa takes one operand.  Any other opcode
           below the base is skipped by the operand count its header gives. */
        if (op <= DD_LNS_set_isa && declared == dd_standardLengths[op - 1]) {
          if (op == DD_LNS_set_isa && (ok = dwarf_uleb128_in(&p, end, &u))) printf(": %llu", (unsigned long long)u);
        } else {
          // Each declared operand is read as a ULEB128 and dropped, and the loop stops at the
          // first that cannot be read.
          for (uint32_t i = 0; ok && i < declared; i++) ok = dwarf_uleb128_in(&p, end, &u);
        }
        break;
      }
      if (!ok) {
        truncated = 1;
        break;
      }
      printf("\n");
    }
    if (truncated) {
      // Flushed first so that the warning on stderr follows the dump text when both streams go to
      // the same place. Rows of the unfinished sequence are not printed.
      fflush(stdout);
      fputs("\n WARNING: Length field was incorrect", stderr);
      break;
    }
    dd_printMatrix(&rows);
    /* A further sequence of the same unit: the registers start again. */
    if (p < unitEnd) goto sequence;
  }
  fflush(stdout);
}

/* ---- .debug_frame ---- */

enum {
  // The first three codes occupy the top two bits of the byte and leave the lower six for an
  // operand. The others have those two bits clear and use the whole byte.
  DD_CFA_advance_loc = 0x40, DD_CFA_offset = 0x80, DD_CFA_restore = 0xc0, DD_CFA_set_loc = 0x01,
  DD_CFA_advance_loc1 = 0x02, DD_CFA_advance_loc2 = 0x03, DD_CFA_advance_loc4 = 0x04, DD_CFA_offset_extended = 0x05,
  DD_CFA_restore_extended = 0x06, DD_CFA_undefined = 0x07, DD_CFA_same_value = 0x08, DD_CFA_register = 0x09,
  DD_CFA_def_cfa = 0x0c, DD_CFA_def_cfa_register = 0x0d, DD_CFA_def_cfa_offset = 0x0e
};

static const char DD_FRAME_ERROR[] = " ERROR dumping \".debug_frame\" section, could not continue...\n";

static int dd_addrSizeOk(uint8_t a) { return a == 1 || a == 2 || a == 4 || a == 8; }

// Prints one instruction and returns the position after it, or null when an operand does not fit
// before end. p must be below end, as the first byte is read unchecked; the error text is left to
// the caller.
const uint8_t *dwarf_frame_dump_inst(const uint8_t *p, const uint8_t *end, uint64_t codeAlign, int64_t dataAlign,
                                     uint8_t addrSize) {
  uint8_t byte = *p++;
  // Splits the byte: 0x83 gives op 0x80 with 3 in the low bits, while 0x0c has its top bits clear
  // and is the op itself.
  uint32_t op = (byte & 0xc0) != 0 ? (byte & 0xc0u) : byte, low = byte & 0x3f;
  uint64_t a = 0, b = 0;
  printf("  %s", dwarf_name_of(&dwarf_names_cfa, op, 1));
  switch (op) {
  case DD_CFA_advance_loc:
    // The delta in the low bits is in units of the code alignment: byte 0x44 with a factor of 4
    // prints 16.
    printf(": %llu", (unsigned long long)(codeAlign * low));
    break;
  case DD_CFA_offset:
    if (!dwarf_uleb128_in(&p, end, &a)) return nullptr;
    printf(": r%u at cfa-%lld", low, (long long)(dataAlign * (int64_t)a));
    break;
  case DD_CFA_set_loc:
    // The operand is a full target address, so its width must be known. An address size of 0 makes
    // this instruction unreadable, though others can still be printed.
    if (!dd_addrSizeOk(addrSize) || !dd_fixed(&p, end, addrSize, &a)) return nullptr;
    printf(": %llx", (unsigned long long)a);
    break;
  case DD_CFA_advance_loc1:
  case DD_CFA_advance_loc2:
  case DD_CFA_advance_loc4:
    if (!dd_fixed(&p, end, op == DD_CFA_advance_loc1 ? 1 : op == DD_CFA_advance_loc2 ? 2 : 4, &a)) return nullptr;
    printf(": %llu", (unsigned long long)(codeAlign * a));
    break;
  case DD_CFA_offset_extended:
    if (!dwarf_uleb128_in(&p, end, &a) || !dwarf_uleb128_in(&p, end, &b)) return nullptr;
    printf(": r%llu at cfa-%lld", (unsigned long long)a, (long long)(dataAlign * (int64_t)b));
    break;
  case DD_CFA_restore_extended:
  case DD_CFA_undefined:
  case DD_CFA_same_value:
  case DD_CFA_def_cfa_register:
  case DD_CFA_def_cfa_offset:
    if (!dwarf_uleb128_in(&p, end, &a)) return nullptr;
    printf(": r%llu", (unsigned long long)a);
    break;
  case DD_CFA_register:
    if (!dwarf_uleb128_in(&p, end, &a) || !dwarf_uleb128_in(&p, end, &b)) return nullptr;
    printf(": r%llu r%llu", (unsigned long long)a, (unsigned long long)b);
    break;
  case DD_CFA_def_cfa:
    if (!dwarf_uleb128_in(&p, end, &a) || !dwarf_uleb128_in(&p, end, &b)) return nullptr;
    printf(": r%llu ofs %lld", (unsigned long long)a, (long long)b);
    break;
  default:
    break;
  }
  printf("\n");
  return p;
}

/* The instructions from p to end; 0 after the error line when one cannot be read. */
static int dd_frameInstructions(const uint8_t *p, const uint8_t *end, uint64_t codeAlign, int64_t dataAlign,
                                uint8_t addrSize) {
  // Each instruction takes at least its opcode byte, so the loop moves forward, and its test
  // provides the non-empty range dwarf_frame_dump_inst needs.
  while (p < end)
    if ((p = dwarf_frame_dump_inst(p, end, codeAlign, dataAlign, addrSize)) == nullptr) {
      printf("\n%s", DD_FRAME_ERROR);
      return 0;
    }
  return 1;
}

/* Version (and for version 3 the ULEB128 return column), augmentation and
** alignment factors of the CIE whose body starts after its id at p. */
static int dd_cieFactors(const uint8_t **p, const uint8_t *end, uint64_t *version, size_t *augLength,
                         const char **aug, uint64_t *codeAlign, int64_t *dataAlign) {
  if (!dd_fixed(p, end, 1, version)) return 0;
  if (!dd_string(*p, end, augLength)) return 0;
  *aug = (const char *)*p;
  *p += *augLength + 1;
  // Success with a non-empty augmentation leaves both factors unread, because the augmentation may
  // change what follows. Callers must test the length before using the factors.
  if (*augLength != 0) return 1;
  return dwarf_uleb128_in(p, end, codeAlign) && dwarf_sleb128_in(p, end, dataAlign);
}

// Walks the CIE and FDE entries in order and stops at the first one it cannot read. addrSize is
// needed for FDE ranges and set_loc; a CIE without set_loc can be dumped even when it is 0.
void dwarf_frame_dump(const uint8_t *start, uint64_t size, uint8_t addrSize) {
  if (start == nullptr) return;
  const uint8_t *p = start, *end = start + size;
  while (p < end) {
    uint64_t at = (uint64_t)(p - start), length, id;
    // The length must cover the 4-byte id and at least one byte more, and must stay within the
    // section. That lets the id be read without a check.
    if (!dd_fixed(&p, end, 4, &length) || length <= 4 || length > (uint64_t)(end - p)) {
      printf("Invalid length information in .debug_frame section, could not continue...\n");
      break;
    }
    const uint8_t *entryEnd = p + length;
    dd_fixed(&p, end, 4, &id);
    // This id marks a CIE. In any other entry the same field is the section offset of the CIE the
    // FDE belongs to.
    if (id == 0xFFFFFFFFu) {
      printf("\n\n%08lx %08lx %8lx CIE", (unsigned long)(at + 4), (unsigned long)length, 0xFFFFFFFFul);
      if (length <= 7) {
        printf(" WARNING, the length of CIE entry is too small, could not print...\n%s", DD_FRAME_ERROR);
        break;
      }
      uint64_t version = 0, codeAlign = 0, ra = 0;
      int64_t dataAlign = 0;
      size_t augLength;
      const char *aug;
      if (!dd_cieFactors(&p, entryEnd, &version, &augLength, &aug, &codeAlign, &dataAlign)) {
        printf("\n%s", DD_FRAME_ERROR);
        break;
      }
      printf("  Version:               %u\n", (unsigned)version);
      if (augLength != 0) {
        printf("  Augmentation:          (unknown) = %.*s\n", dd_shown(augLength, 255), aug);
        printf("%s", DD_FRAME_ERROR);
        break;
      }
      printf("  Augmentation:          \"\"\n");
      printf("  Code alignment factor: %llu\n", (unsigned long long)codeAlign);
      printf("  Data alignment factor: %lld\n", (long long)dataAlign);
      // Version 3 stores the column as a ULEB128, other versions as one byte. Reading the wrong
      // kind could shift the start of the instructions that follow.
      int ok = version == 3 ? dwarf_uleb128_in(&p, entryEnd, &ra) : dd_fixed(&p, entryEnd, 1, &ra);
      if (!ok) {
        printf("%s", DD_FRAME_ERROR);
        break;
      }
      printf("  Return address column: %u\n", (unsigned)ra);
      if (!dd_frameInstructions(p, entryEnd, codeAlign, dataAlign, addrSize)) break;
    } else {
      /* Without a usable address size the range cannot be read at all. */
      if (!dd_addrSizeOk(addrSize) || (uint64_t)(entryEnd - p) < 2u * addrSize) {
        printf("\n%s", DD_FRAME_ERROR);
        break;
      }
      uint64_t initial = 0, range = 0;
      // The check above made sure both values fit. The second is a size, not an end address, so
      // the line below adds it: 0x1000 with 0x20 prints 00001000..00001020.
      dd_fixed(&p, entryEnd, addrSize, &initial);
      dd_fixed(&p, entryEnd, addrSize, &range);
      printf("\n%08lx %08lx %08lx FDE cie=%08lx pc=%08llx..%08llx", (unsigned long)(at + 8), (unsigned long)length,
             (unsigned long)id, (unsigned long)id, (unsigned long long)initial,
             (unsigned long long)(initial + range));
      uint64_t cieLength = 0, cieId = 0, version, codeAlign = 0;
      int64_t dataAlign = 0;
      size_t augLength = 0;
      const char *aug;
      // An offset beyond the section is replaced by end, where the first read fails, so no pointer
      // outside the section is formed. The CIE is read afresh for each FDE and may therefore lie
      // before or after it.
      const uint8_t *c = id <= size ? start + id : end;
      // The order matters: the length is checked before the id is read, and c ends up just behind
      // the id, where dd_cieFactors expects the body.
      int found = dd_fixed(&c, end, 4, &cieLength) && cieLength > 4 && cieLength <= (uint64_t)(end - c) &&
                  dd_fixed(&c, end, 4, &cieId) && cieId == 0xFFFFFFFFu;
      // c has passed the 4-byte id that the length includes, so stepping back by 4 before adding
      // the length gives the CIE's end. A CIE with an augmentation is refused, as its factors were
      // not read.
      if (!found || !dd_cieFactors(&c, c - 4 + cieLength, &version, &augLength, &aug, &codeAlign, &dataAlign) ||
          augLength != 0) {
        printf("\n WARNING: FDE doesn't reference proper CIE.\n");
        printf(" WARNING: Could not properly retrieve code and data alignment factors from CIE entry, could not "
               "continue...\n");
        printf("%s", DD_FRAME_ERROR);
        break;
      }
      if (!dd_frameInstructions(p, entryEnd, codeAlign, dataAlign, addrSize)) break;
    }
    // Continues at the entry's stated end, whatever the instruction decoding consumed.
    p = entryEnd;
  }
  fflush(stdout);
}
