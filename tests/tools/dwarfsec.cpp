// dwarfsec: a test program that drives quillon's DWARF section writers from a
// short text description and writes each finished section to a file, so the
// tests can read the bytes with other tools.
//
//   dwarfsec DESCRIPTION
//
// One command a line ('#' starts a comment):
//   addr-size N              address size of the lists (1, 2, 4, 8) [4]
//   ranges WORD              the ranges mode (never, auto, always) [never]
//   big-endian               output in big-endian order
//   abbrev KIND ARGS...      asks for an abbreviation code and prints
//                            "abbrev KIND CODE"; KIND is a getter's name
//                            without dwarf_abbrev_get_ and _entry, ARGS its
//                            arguments as integers
//   list LOC [; LOC]...      adds a location list of one variable, each LOC
//                            being "reg|abs|stack|symbol VALUE LO HI", and
//                            prints "list OFFSET"
//   write SECTION FILE       finishes the section (abbrev, loc, info, line,
//                            pubnames, aranges, ranges) and writes it to FILE
//   dump SECTION FILE        prints quillon's dump of the bytes of FILE
//                            (abbrev, loc, pubnames, aranges, ranges)
//
// A compile unit, written the way the DIE construction drives the writers
// (the abbreviation codes are asked for here); each entry prints "entry
// OFFSET TAG NAME" with its .debug_info offset:
//   unit NAME LO HI ...      opens .debug_info, .debug_line, .debug_pubnames
//                            and .debug_aranges units and the compile unit
//                            entry with the given ranges; its line table has
//                            the one file NAME
//   row LINE ADDRESS         a line-table row: a sequence starts at the first
//                            row and at each "seq"
//   seq                      the next row starts a new sequence
//   base ID NAME SIZE ENC    a base type
//   pointer ID TARGET SIZE   qualified ID TARGET const|volatile...
//   typedef NAME BASE        subroutine ID RETURN|-
//   array ID ELEMENT UPPER   with its subrange
//   struct|union ID NAME SIZE ... end, with member NAME TYPE OFFSET
//   enum ID NAME SIZE ... end, with enumerator NAME VALUE
//   variable NAME TYPE extern|static REGISTER|-|list
//                            "list" gives it two stack places in .debug_loc
//   function NAME RETURN|- extern|static LO HI ... end: a subprogram with a
//                            frame base, its parameters (param NAME TYPE
//                            REGISTER) and blocks (block LO HI ... end)
//   unit-end                 closes every unit; the line table ends its
//                            sequence
//
// Exit status 2 for a description it cannot read, 1 for a failed write.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sstream>
#include <vector>

#include "alert.h"
#include "qlbytes.h"
#include "lists.h"
#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwinfo.h"
#include "qldwline.h"
#include "qldwloc.h"
#include "qldwsmall.h"
#include "qlsdb.h"
#include "zeldebug.h"

// Turns a text description, one command a line, into calls of the DWARF section writers, and
// prints the codes and offsets they give back. main handles settings, abbreviation requests,
// location lists, writing and dumping itself, and passes other commands to unitCommand, which
// builds one compile unit at a time in ds_unit. A unit has to be opened before its entries and
// closed by unit-end, and nested entries are tracked on a stack that each "end" pops. Sections are
// finished only by a write command, so in a description it belongs after the commands that fill
// the section. Unreadable input goes through bad, which exits at once with status 2.
void cleanExit(int status) {
  zeldebug_packageFinish();
  fflush(stdout);
  exit(status);
}

// The line being read, counted from 1 by main and used by bad for its message; it is 0 until the
// first line is read.
static int ds_line;

// Being noreturn lets callers such as locationKind end with it without returning a value.
[[noreturn]] static void bad(const std::string &why) {
  fprintf(stderr, "dwarfsec: line %d: %s\n", ds_line, why.c_str());
  exit(2);
}

// Base 0 takes the base from the prefix: "16" and "0x10" both give 16, and "010" gives 8. The
// whole word must be a number, so "12x" is refused.
static uint64_t number(const std::string &w) {
  char *end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  unsigned long long v = strtoull(w.c_str(), &end, 0);
  // An empty word needs its own test, because end then points at the terminating zero just as
  // after a good number.
  if (w.empty() || *end != 0 || errno != 0) bad("not a number: " + w);
  return v;
}

// The signed form of number, for values that may be negative, such as stack offsets, enumerator
// values and line numbers.
static int64_t signedNumber(const std::string &w) {
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(w.c_str(), &end, 0);
  if (w.empty() || *end != 0 || errno != 0) bad("not a number: " + w);
  return v;
}

// One abbreviation getter as the "abbrev" command sees it. nargs is the number of integers the
// command must give, and call may index its vector only below nargs; main checks the count before
// calling.
struct Getter {
  const char *name;
  uint32_t nargs;
  uint64_t (*call)(const std::vector<uint64_t> &a);
};

// The lambdas capture nothing, so they convert to the plain function pointers of Getter. Each one
// casts the 64-bit arguments to the parameter types of its getter; the size of structure_type and
// union_type is passed on at full width.
static const Getter ds_getters[] = {
    {"compile_unit", 3, [](const std::vector<uint64_t> &a) {
       return dwarf_abbrev_get_compile_unit_entry((int)a[0], (int)a[1], (uint32_t)a[2]);
     }},
    {"subprogram", 6, [](const std::vector<uint64_t> &a) {
       return dwarf_abbrev_get_subprogram_entry((int)a[0], (int)a[1], (int)a[2], (int)a[3], (int)a[4], (uint32_t)a[5]);
     }},
    {"subroutine_type", 2,
     [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_subroutine_type_entry((int)a[0], (int)a[1]); }},
    {"basic_type", 1, [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_basic_type_entry((int)a[0]); }},
    {"const_type", 1, [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_const_type_entry((int)a[0]); }},
    {"volatile_type", 1,
     [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_volatile_type_entry((int)a[0]); }},
    {"pointer_type", 1, [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_pointer_type_entry((int)a[0]); }},
    {"array_type", 0, [](const std::vector<uint64_t> &) { return dwarf_abbrev_get_array_type_entry(); }},
    {"subrange", 0, [](const std::vector<uint64_t> &) { return dwarf_abbrev_get_subrange_entry(); }},
    {"structure_type", 3, [](const std::vector<uint64_t> &a) {
       return dwarf_abbrev_get_structure_type_entry((int)a[0], (int)a[1], a[2]);
     }},
    {"union_type", 3,
     [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_union_type_entry((int)a[0], (int)a[1], a[2]); }},
    {"member", 2, [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_member_entry((int)a[0], (int)a[1]); }},
    {"typedef", 1, [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_typedef_entry((int)a[0]); }},
    {"variable", 3, [](const std::vector<uint64_t> &a) {
       return dwarf_abbrev_get_variable_entry((int)a[0], (int)a[1], (uint32_t)a[2]);
     }},
    {"parameter", 1, [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_parameter_entry((uint32_t)a[0]); }},
    {"enum_type", 2,
     [](const std::vector<uint64_t> &a) { return dwarf_abbrev_get_enum_type_entry((int)a[0], (int)a[1]); }},
    {"enumerator", 0, [](const std::vector<uint64_t> &) { return dwarf_abbrev_get_enumerator_entry(); }},
    {"lexical_block", 3, [](const std::vector<uint64_t> &a) {
       return dwarf_abbrev_get_lexical_block_entry((int)a[0], (int)a[1], (uint32_t)a[2]);
     }},
};

static void writeFile(const std::string &path, const uint8_t *bytes, uint64_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  // fclose is part of the test because buffered bytes may reach the disk only there. A size of 0
  // passes and leaves an empty file. On failure the process exits, so the stream is not closed
  // separately.
  if (f == nullptr || fwrite(bytes, 1, (size_t)size, f) != size || fclose(f) != 0) {
    fprintf(stderr, "dwarfsec: cannot write %s\n", path.c_str());
    exit(1);
  }
}

static std::vector<uint8_t> readFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) bad("cannot read " + path);
  std::vector<uint8_t> b;
  // An int, not a byte, so that the value 0xFF can be told apart from EOF.
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
  fclose(f);
  return b;
}

// Maps the first word of a location to its kind; an unknown word ends the run.
static uint32_t locationKind(const std::string &w) {
  if (w == "reg") return LOC_REG;
  if (w == "abs") return LOC_ABS;
  if (w == "stack") return LOC_STACK;
  if (w == "symbol") return LOC_SYMBOL;
  bad("no location kind: " + w);
}


/* ---- A compile unit ---- */

struct Open {
  // Kept from the start call until "end", which hands it to the finish function chosen by kind.
  DwarfInfoEntry *entry;
  std::string kind;     /* struct, union, enum, function, block */
  int children;         /* an entry was written under it */
};

struct UnitState {
  uint8_t addrSize = 4;
  // Also the mark of an open unit: needUnit tests it, and unit-end sets it back to null.
  DwarfCompileUnitInfo *info = nullptr;
  DwarfInfoEntry *cu = nullptr;
  DwarfLineUnitInfo *line = nullptr;
  DwarfPubnamesUnit *names = nullptr;
  DwarfArangesUnit *aranges = nullptr;
  // rows counts the rows written and tells unit-end whether there is a sequence to close.
  // newSequence starts at 1 so that the first row opens a sequence without a "seq" command.
  int rows = 0, newSequence = 1;
  // The entries begun and not yet ended, innermost last.
  std::vector<Open> open;
  std::vector<DiscreteRange *> chains; /* freed at exit */
};
static UnitState ds_unit;

// Adds the unit's start to the entry's offset in the unit to get its place in .debug_info: a unit
// at 100 with an entry at 11 prints 111. It reads both structures, so it needs an open unit and is
// called before the entry's finish function.
static void entryLine(DwarfInfoEntry *e, const char *tag, const std::string &name) {
  printf("entry %llu %s %s\n", (unsigned long long)(ds_unit.info->cu_start + e->ie_unit_offset), tag, name.c_str());
}

/* A chain from the words LO HI LO HI ... from index i on. */
static DiscreteRange *chainOf(const std::vector<std::string> &w, size_t i, uint32_t *n) {
  // link points at the pointer to fill next, first head and then the last element's next, so the
  // chain keeps the order of the words. For "0x100 0x1FF 0x300 0x31F" the result is two ranges and
  // a count of 2; with no words left it is null and 0.
  DiscreteRange *head = nullptr, **link = &head;
  *n = 0;
  if ((w.size() - i) % 2 != 0) bad("ranges are LO HI pairs");
  for (; i + 1 < w.size(); i += 2) {
    // calloc zeroes next, which ends the chain at the element added last.
    DiscreteRange *r = (DiscreteRange *)calloc(1, sizeof *r);
    r->lo = (uint32_t)number(w[i]);
    r->hi = (uint32_t)number(w[i + 1]);
    *link = r;
    link = &r->next;
    (*n)++;
  }
  // The writers and block symbols are given pointers into the chain, so it is only recorded here
  // and stays alive until main has read the whole description.
  ds_unit.chains.push_back(head);
  return head;
}

// Turns the "-" placeholder into null. The pointer returned for other words points into the
// command's own word and is valid only while that command runs.
static const char *typeOrNone(const std::string &w) { return w == "-" ? nullptr : w.c_str(); }

static void needUnit(void) {
  if (ds_unit.info == nullptr) bad("no unit is open");
}

// Does nothing at the top level, where the stack is empty and the parent is the compile unit
// itself.
static void markChild(void) {
  if (!ds_unit.open.empty()) ds_unit.open.back().children = 1;
}

// Returns 1 for extern and 0 for static; extern also decides whether the name goes into
// .debug_pubnames.
static int isExtern(const std::string &w) {
  if (w != "extern" && w != "static") bad("extern or static: " + w);
  return w == "extern";
}

// Runs one unit command and returns true. A command whose word count does not fit matches no
// branch and returns false just like an unknown word, and main reports both; wrong operands inside
// a matching command go to bad instead.
static bool unitCommand(const std::vector<std::string> &w, uint8_t addrSize) {
  UnitState &u = ds_unit;
  const std::string &c = w[0];
  if (c == "unit" && w.size() >= 2) {
    if (u.info != nullptr) bad("a unit is open");
    u.addrSize = addrSize;
    // The writers are set up before anything is put into them, and those that depend on the
    // address size get the value in force now, so an addr-size command has to come before the
    // unit.
    dwarf_info_init();
    dwarf_line_init(addrSize);
    dwarf_pubnames_init();
    dwarf_aranges_init();
    dwarf_ranges_init(addrSize);
    dwarf_loc_init(addrSize);
    uint32_t n;
    DiscreteRange *ranges = chainOf(w, 2, &n);
    // Taken before the line table is started, so the compile unit entry refers to the table's
    // beginning and not to a place behind its header.
    uint64_t stmt = dwarf_line_current_offset();
    u.line = dwarf_line_start_compile_unit_information((uint16_t)dwarf_version(), 1);
    dwarf_line_start_include_directories_record();
    // The directory record is started and finished empty: the one file is added with directory 0.
    dwarf_line_finish_include_directories_record();
    dwarf_line_start_file_names_record();
    dwarf_line_add_file_name(w[1].c_str(), 0, 0, 0);
    dwarf_line_finish_file_names_record();
    dwarf_line_start_statement_program(u.line);
    u.info = dwarf_info_start_compile_unit((uint16_t)dwarf_version(), 0, addrSize);
    // A name that does not start with '/' is relative, and the abbreviation is then asked for with
    // a compilation directory.
    int compDir = w[1][0] != '/';
    uint64_t code = dwarf_abbrev_get_compile_unit_entry(1, compDir, n);
    // The range count n goes to the abbreviation getter and to this call alike, because the
    // attributes written must match the ones the code declares.
    u.cu = dwarf_info_start_compile_unit_entry(u.info, code, stmt, "dwarfsec", 1, w[1].c_str(), n, ranges);
    entryLine(u.cu, "compile_unit", w[1]);
    // Both units refer to the compile unit by its offset, so they can start only after it was
    // opened.
    u.names = dwarf_pubnames_start_unit(dwarf_info_compile_unit_offset(u.info));
    u.aranges = dwarf_aranges_start_unit(dwarf_info_compile_unit_offset(u.info));
    // hi is the last address of a range, while the writer is given the first one behind it: 0x100
    // to 0x1FF is passed as 0x100 and 0x200. The cast comes before the addition, so hi 0xFFFFFFFF
    // gives 0x100000000 instead of wrapping to 0.
    for (DiscreteRange *r = ranges; r != nullptr; r = r->next) dwarf_aranges_add_range(r->lo, (uint64_t)r->hi + 1);
    return true;
  }
  if (c == "row" && w.size() == 3) {
    needUnit();
    int64_t line = signedNumber(w[1]);
    uint64_t address = number(w[2]);
    if (u.newSequence)
      dwarf_line_start_sequence(u.line, line, address);
    else
      dwarf_line_advance_line_and_pc(u.line, line, address);
    u.newSequence = 0;
    u.rows++;
    return true;
  }
  if (c == "seq" && w.size() == 1) {
    // Only a flag, so nothing is written until the next row, and several "seq" lines in succession
    // act like one.
    u.newSequence = 1;
    return true;
  }
  if (c == "base" && w.size() == 5) {
    needUnit();
    markChild();
    // w[1] is the ID under which other commands name this type, and w[2] is the name given to the
    // entry. Like the other entries without children it is started, printed and finished within
    // the one command.
    DwarfInfoEntry *e = dwarf_info_start_basic_type_entry(u.info, dwarf_abbrev_get_basic_type_entry(0), w[2].c_str(),
                                                          w[1].c_str(), number(w[3]), (uint8_t)number(w[4]), 0, 0);
    entryLine(e, "base_type", w[1]);
    dwarf_info_finish_basic_type_entry(e);
    return true;
  }
  if (c == "pointer" && w.size() == 4) {
    needUnit();
    markChild();
    const char *target = typeOrNone(w[2]);
    // The code is asked for with or without a type reference according to the same null test that
    // decides what the entry gets as its target.
    DwarfInfoEntry *e = dwarf_info_start_pointer_type_entry(u.info, dwarf_abbrev_get_pointer_type_entry(target != nullptr),
                                                            w[1].c_str(), target, number(w[3]), 0);
    entryLine(e, "pointer_type", w[1]);
    dwarf_info_finish_pointer_type_entry(e);
    return true;
  }
  if (c == "qualified" && w.size() >= 4) {
    needUnit();
    markChild();
    const char *target = typeOrNone(w[2]);
    std::vector<uint64_t> codes;
    for (size_t i = 3; i < w.size(); i++) {
      // The qualifiers are nested from left to right. For "const volatile" and target "-" the
      // const has a type, the volatile behind it, so hasType is 1; the volatile comes last and has
      // none, so it is 0.
      int hasType = i + 1 < w.size() || target != nullptr; /* the innermost refers to the target */
      if (w[i] == "const")
        codes.push_back(dwarf_abbrev_get_const_type_entry(hasType));
      else if (w[i] == "volatile")
        codes.push_back(dwarf_abbrev_get_volatile_type_entry(hasType));
      else
        bad("a qualifier is const or volatile");
    }
    DwarfInfoEntry *e =
        dwarf_info_start_qualified_type_entry(u.info, codes.data(), (uint32_t)codes.size(), w[1].c_str(), target);
    // The entry is printed with the tag of the first qualifier, the outermost one.
    entryLine(e, w[3] == "const" ? "const_type" : "volatile_type", w[1]);
    dwarf_info_finish_qualified_type_entry(e);
    return true;
  }
  if (c == "typedef" && w.size() == 3) {
    needUnit();
    markChild();
    const char *base = typeOrNone(w[2]);
    DwarfInfoEntry *e =
        dwarf_info_start_typedef_entry(u.info, dwarf_abbrev_get_typedef_entry(base != nullptr), w[1].c_str(), 1, 1, base);
    entryLine(e, "typedef", w[1]);
    dwarf_info_finish_typedef_entry(e);
    return true;
  }
  if (c == "subroutine" && w.size() == 3) {
    needUnit();
    markChild();
    const char *ret = typeOrNone(w[2]);
    DwarfInfoEntry *e = dwarf_info_start_subroutine_entry(u.info, dwarf_abbrev_get_subroutine_type_entry(0, ret != nullptr),
                                                          w[1].c_str(), ret, 0);
    entryLine(e, "subroutine_type", w[1]);
    dwarf_info_finish_subroutine_entry(e, 0);
    return true;
  }
  if (c == "array" && w.size() == 4) {
    needUnit();
    markChild();
    DwarfInfoEntry *e = dwarf_info_start_array_type_entry(u.info, dwarf_abbrev_get_array_type_entry(), w[1].c_str(),
                                                          w[2].c_str());
    entryLine(e, "array_type", w[1]);
    // The subrange is written inside the array entry, so it is started after the array and
    // finished before it. The last word is its upper bound, not an element count.
    DwarfInfoEntry *r = dwarf_info_start_subrange_entry(u.info, dwarf_abbrev_get_subrange_entry(), number(w[3]));
    entryLine(r, "subrange_type", w[1]);
    dwarf_info_finish_subrange_entry(r);
    dwarf_info_finish_array_type_entry(e);
    return true;
  }
  if ((c == "struct" || c == "union") && w.size() == 4) {
    needUnit();
    markChild();
    uint64_t size = number(w[3]);
    uint64_t code = c == "struct" ? dwarf_abbrev_get_structure_type_entry(1, 1, size)
                                  : dwarf_abbrev_get_union_type_entry(1, 1, size);
    DwarfInfoEntry *e = dwarf_info_start_compound_type(u.info, code, 1, w[2].c_str(), w[1].c_str(), size, 1, 1);
    entryLine(e, c == "struct" ? "structure_type" : "union_type", w[1]);
    // Stays open: the members that follow belong to it until "end" finishes it. The kind is stored
    // because "end" carries no word of its own to say what it closes.
    u.open.push_back({e, c, 0});
    return true;
  }
  if (c == "member" && w.size() == 4) {
    needUnit();
    // Only the innermost open entry counts, so a member directly inside a block or an enum is
    // refused even when a struct is open further out.
    if (u.open.empty() || (u.open.back().kind != "struct" && u.open.back().kind != "union")) bad("member outside a struct");
    int inUnion = u.open.back().kind == "union";
    markChild();
    // inUnion goes into both the code and the entry so that they agree on the form. The offset
    // must be given as a number for a union's member too.
    DwarfInfoEntry *e = dwarf_info_start_member_entry(u.info, dwarf_abbrev_get_member_entry(0, inUnion), w[1].c_str(),
                                                      w[2].c_str(), 0, 0, 0, number(w[3]), inUnion);
    entryLine(e, "member", w[1]);
    dwarf_info_finish_member_entry(e);
    return true;
  }
  if (c == "enum" && w.size() == 4) {
    needUnit();
    markChild();
    uint64_t size = number(w[3]);
    DwarfInfoEntry *e = dwarf_info_start_enum_type_entry(u.info, dwarf_abbrev_get_enum_type_entry(1, size != 0),
                                                         w[2].c_str(), w[1].c_str(), size, 1, 1);
    entryLine(e, "enumeration_type", w[1]);
    u.open.push_back({e, c, 1});
    return true;
  }
  if (c == "enumerator" && w.size() == 3) {
    needUnit();
    // Tested against the innermost open entry, as for members; the empty stack is checked first
    // because back() needs an element.
    if (u.open.empty() || u.open.back().kind != "enum") bad("enumerator outside an enum");
    DwarfInfoEntry *e = dwarf_info_start_enumerator_entry(u.info, dwarf_abbrev_get_enumerator_entry(), w[1].c_str(),
                                                          signedNumber(w[2]));
    entryLine(e, "enumerator", w[1]);
    dwarf_info_finish_enumerator_entry(e);
    return true;
  }
  // Variables and parameters share one path. The last word picks the form: "-" for no location,
  // "list" for a location list, anything else as a register number. The abbreviation is asked for
  // with 0, 2 or 1 to match.
  if ((c == "variable" && w.size() == 5) || (c == "param" && w.size() == 4)) {
    needUnit();
    markChild();
    int ext = c == "variable" ? isExtern(w[3]) : 0;
    const std::string &where = w.back();
    DwarfInfoEntry *e;
    if (where == "-") {
      uint64_t code = c == "variable" ? dwarf_abbrev_get_variable_entry(ext, 0, 0) : dwarf_abbrev_get_parameter_entry(0);
      e = dwarf_info_start_variable_entry_no_location(u.info, code, w[1].c_str(), 1, 1, w[2].c_str(), ext, 0);
    } else if (where == "list") {
      // The two places are fixed: stack offset -2 for addresses 0x100 to 0x10F and stack offset 4
      // for 0x110 to 0x11F, two ranges that meet without overlapping. The cast stores -2 as its
      // 64-bit two's complement pattern.
      SdbSymbol *var = sdb_new_symbol(sc_auto, "v", nullptr);
      SdbLocation a = {}, b = {};
      a.lc_file = b.lc_file = "nofile";
      a.lc_kind = b.lc_kind = LOC_STACK;
      a.lc_value = (uint64_t)-2;
      a.lc_lo = 0x100;
      a.lc_hi = 0x10F;
      b.lc_value = 4;
      b.lc_lo = 0x110;
      b.lc_hi = 0x11F;
      sdb_add_location(var, &a);
      sdb_add_location(var, &b);
      // The list is added first because the entry needs its offset.
      uint64_t list = dwarf_loc_add_location_list(var);
      uint64_t code = c == "variable" ? dwarf_abbrev_get_variable_entry(ext, 0, 2) : dwarf_abbrev_get_parameter_entry(2);
      e = dwarf_info_start_variable_entry_multiple_locations(u.info, code, w[1].c_str(), 1, 1, w[2].c_str(), ext, list);
    } else {
      SdbLocation l = {};
      l.lc_file = "nofile";
      l.lc_kind = LOC_REG;
      l.lc_value = number(where);
      uint64_t code = c == "variable" ? dwarf_abbrev_get_variable_entry(ext, 0, 1) : dwarf_abbrev_get_parameter_entry(1);
      e = dwarf_info_start_variable_entry_single_location(u.info, code, w[1].c_str(), 1, 1, w[2].c_str(), ext, &l);
    }
    entryLine(e, c == "variable" ? "variable" : "formal_parameter", w[1]);
    // The name record needs the entry's offset in the unit, which is read before the entry is
    // finished. Parameters have ext 0 and are never added.
    if (ext) dwarf_pubnames_add_name(u.names, e->ie_unit_offset, w[1].c_str());
    dwarf_info_finish_variable_entry(e);
    return true;
  }
  // Six words are the least: the command, three operands and one LO HI pair. Further pairs give
  // the function more ranges.
  if (c == "function" && w.size() >= 6) {
    needUnit();
    markChild();
    const char *ret = typeOrNone(w[2]);
    int ext = isExtern(w[3]);
    uint32_t n;
    DiscreteRange *ranges = chainOf(w, 4, &n);
    /* Its children are known only at its end, so it always has some. */
    uint64_t code = dwarf_abbrev_get_subprogram_entry(1, ret != nullptr, 1, ext, 0, n);
    DwarfInfoEntry *e =
        dwarf_info_start_subprogram_entry(u.info, code, w[1].c_str(), ret, ext, 1, 1, 1, 0, ranges, n, 1);
    entryLine(e, "subprogram", w[1]);
    if (ext) dwarf_pubnames_add_name(u.names, e->ie_unit_offset, w[1].c_str());
    u.open.push_back({e, c, 1});
    return true;
  }
  if (c == "block" && w.size() >= 3) {
    needUnit();
    markChild();
    uint32_t n;
    // The block writer takes its ranges from a symbol, so a nameless one is made to carry the
    // chain and its length. "block 0x10 0x1F" gives one range and n 1.
    SdbSymbol *b = sdb_new_symbol(sc_block, nullptr, nullptr);
    b->sdb_block.bl_ranges = chainOf(w, 1, &n);
    b->sdb_block.bl_nranges = n;
    DwarfInfoEntry *e = dwarf_info_start_lexical_block(u.info, dwarf_abbrev_get_lexical_block_entry(1, 0, n), b, 1, 0);
    entryLine(e, "lexical_block", "-");
    u.open.push_back({e, c, 1});
    return true;
  }
  if (c == "end" && w.size() == 1) {
    if (u.open.empty()) bad("nothing to end");
    // Copied before the pop, since a reference to the top element would be dangling afterwards.
    Open o = u.open.back();
    u.open.pop_back();
    if (o.kind == "struct" || o.kind == "union")
      dwarf_info_finish_compound_type_entry(o.entry, 1);
    else if (o.kind == "enum")
      dwarf_info_finish_enum_type_entry(o.entry);
    else if (o.kind == "function")
      dwarf_info_finish_subprogram_entry(o.entry, 1);
    else
      dwarf_info_finish_lexical_block(o.entry, 1);
    return true;
  }
  if (c == "unit-end" && w.size() == 1) {
    needUnit();
    // Every struct, enum, function and block needs its own "end" before this, because the compile
    // unit entry that contains them is finished below.
    if (!u.open.empty()) bad("an entry is still open");
    // Without rows no sequence was started, so there is none to end.
    if (u.rows > 0) dwarf_line_end_sequence(u.line);
    dwarf_line_finish_statement_program();
    dwarf_line_finish_compile_unit_information(u.line);
    dwarf_info_finish_compile_unit_entry(u.cu, 1);
    uint64_t length = dwarf_info_finish_compile_unit(u.info);
    // The length field of a 32-bit DWARF unit does not count its own 4 bytes. Adding them gives
    // the unit's full size in .debug_info: a length of 0x50 becomes 0x54.
    dwarf_pubnames_finish_unit(u.names, length + 4);
    dwarf_aranges_finish_unit(u.aranges);
    u.info = nullptr;
    return true;
  }
  return false;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dwarfsec DESCRIPTION\n");
    return 2;
  }
  FILE *in = fopen(argv[1], "r");
  if (in == nullptr) {
    fprintf(stderr, "dwarfsec: cannot read %s\n", argv[1]);
    return 2;
  }
  alert_loadDefaultMsgs();
  // All resets run before the first command. "ranges" and "big-endian" change the settings that
  // were reset here, so a reset moved behind the reading would undo them.
  dwarf_settings_reset();
  quil_bytes_reset();
  sdb_model_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_abbrev_reset();
  dwarf_abbrev_init();
  uint8_t addrSize = 4;
  // Says that the .debug_loc writer was set up, so that "list" and "write loc" do so only when
  // neither an earlier command nor a unit has.
  int locStarted = 0;
  char buf[4096];
  while (fgets(buf, sizeof buf, in) != nullptr) {
    ds_line++;
    std::string text(buf);
    // Everything from the first '#' on is cut, wherever it stands, so no operand can contain that
    // character. Lines left without words are skipped.
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream line(text);
    std::vector<std::string> w;
    for (std::string s; line >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w[0] == "addr-size" && w.size() == 2) {
      addrSize = (uint8_t)number(w[1]);
    } else if (w[0] == "ranges" && w.size() == 2) {
      dwarf_parse_use_option(&dwarf_settings.useRanges, w[1].c_str());
    } else if (w[0] == "big-endian" && w.size() == 1) {
      quil_bytes.bigEndian = 1;
    } else if (w[0] == "abbrev" && w.size() >= 2) {
      const Getter *g = nullptr;
      for (const Getter &x : ds_getters)
        if (w[1] == x.name) g = &x;
      // The exact count guarantees that the getter's lambda finds all the arguments it indexes:
      // "abbrev member 0 1" has four words, 2 for the command and KIND plus nargs 2.
      if (g == nullptr || w.size() != 2 + g->nargs) bad("no such abbreviation request: " + text);
      std::vector<uint64_t> args;
      for (size_t i = 2; i < w.size(); i++) args.push_back(number(w[i]));
      printf("abbrev %s %llu\n", g->name, (unsigned long long)g->call(args));
    } else if (w[0] == "list") {
      if (!locStarted) dwarf_loc_init(addrSize);
      locStarted = 1;
      SdbSymbol *var = sdb_new_symbol(sc_auto, "v", nullptr);
      size_t i = 1;
      while (i < w.size()) {
        // i stands at a location's first word. For "list reg 3 0x10 0x1F ; stack -2 0x20 0x2F" it
        // goes from 1 to 5, passes the ';' to 6 and ends at 10, the word count. The ';' must be a
        // word of its own, and one at the very end is accepted.
        if (i + 4 > w.size()) bad("a location is KIND VALUE LO HI");
        SdbLocation l = {};
        l.lc_file = "nofile";
        l.lc_kind = locationKind(w[i]);
        // Read as signed so that stack offsets may be negative, then stored in the unsigned field
        // with the same bits.
        l.lc_value = (uint64_t)signedNumber(w[i + 1]);
        l.lc_lo = (uint32_t)number(w[i + 2]);
        l.lc_hi = (uint32_t)number(w[i + 3]);
        sdb_add_location(var, &l);
        i += 4;
        if (i < w.size()) {
          if (w[i] != ";") bad("locations are separated by ';'");
          i++;
        }
      }
      printf("list %llu\n", (unsigned long long)dwarf_loc_add_location_list(var));
    } else if (w[0] == "write" && w.size() == 3) {
      uint8_t *start = nullptr;
      uint64_t size = 0;
      if (w[1] == "abbrev") {
        dwarf_abbrev_finish(&start, &size);
      } else if (w[1] == "loc") {
        if (!locStarted) dwarf_loc_init(addrSize);
        dwarf_loc_get_contents(&start, &size);
      } else if (w[1] == "info") {
        dwarf_info_get_contents(&start, &size);
      } else if (w[1] == "line") {
        dwarf_line_finalize(&start, &size);
      } else if (w[1] == "pubnames") {
        dwarf_pubnames_get_contents(&start, &size);
      } else if (w[1] == "aranges") {
        dwarf_aranges_get_contents(&start, &size);
      } else if (w[1] == "ranges") {
        dwarf_ranges_get_contents(&start, &size);
      } else {
        bad("no such section: " + w[1]);
      }
      writeFile(w[2], start, size);
      // The section's bytes are handed over to the caller, which frees them once they are in the
      // file.
      free(start);
    } else if (w[0] == "dump" && w.size() == 3) {
      std::vector<uint8_t> b = readFile(w[2]);
      if (w[1] == "abbrev")
        dwarf_abbrev_dump(b.data(), b.size());
      else if (w[1] == "loc")
        dwarf_loc_dump(b.data(), b.size(), addrSize);
      else if (w[1] == "pubnames")
        dwarf_pubnames_dump(b.data(), b.size());
      else if (w[1] == "aranges")
        dwarf_aranges_dump(b.data(), b.size());
      else if (w[1] == "ranges")
        dwarf_ranges_dump(b.data(), b.size(), addrSize);
      else
        bad("no dump of " + w[1]);
    } else if (unitCommand(w, addrSize)) {
      // Opening a unit sets up .debug_loc as well, so a later "list" or "write loc" must not set
      // it up again.
      locStarted = locStarted || w[0] == "unit";
    } else {
      bad("cannot read: " + text);
    }
  }
  fclose(in);
  for (DiscreteRange *r : ds_unit.chains)
    while (r != nullptr) {
      // next is read before its range is freed. Chains without ranges are null and are passed
      // over.
      DiscreteRange *next = r->next;
      free(r);
      r = next;
    }
  fflush(stdout);
  return alert_errorsOccurred() ? 1 : 0;
}
