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
//   write abbrev|loc FILE    finishes the section and writes it to FILE
//   dump abbrev|loc FILE     prints quillon's dump of the bytes of FILE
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
#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwloc.h"
#include "qlsdb.h"
#include "zeldebug.h"

void cleanExit(int status) {
  zeldebug_packageFinish();
  fflush(stdout);
  exit(status);
}

static int ds_line;

[[noreturn]] static void bad(const std::string &why) {
  fprintf(stderr, "dwarfsec: line %d: %s\n", ds_line, why.c_str());
  exit(2);
}

static uint64_t number(const std::string &w) {
  char *end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(w.c_str(), &end, 0);
  if (w.empty() || *end != 0 || errno != 0) bad("not a number: " + w);
  return v;
}

static int64_t signedNumber(const std::string &w) {
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(w.c_str(), &end, 0);
  if (w.empty() || *end != 0 || errno != 0) bad("not a number: " + w);
  return v;
}

struct Getter {
  const char *name;
  uint32_t nargs;
  uint64_t (*call)(const std::vector<uint64_t> &a);
};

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
  if (f == nullptr || fwrite(bytes, 1, (size_t)size, f) != size || fclose(f) != 0) {
    fprintf(stderr, "dwarfsec: cannot write %s\n", path.c_str());
    exit(1);
  }
}

static std::vector<uint8_t> readFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) bad("cannot read " + path);
  std::vector<uint8_t> b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
  fclose(f);
  return b;
}

static uint32_t locationKind(const std::string &w) {
  if (w == "reg") return LOC_REG;
  if (w == "abs") return LOC_ABS;
  if (w == "stack") return LOC_STACK;
  if (w == "symbol") return LOC_SYMBOL;
  bad("no location kind: " + w);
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
  dwarf_settings_reset();
  quil_bytes_reset();
  sdb_model_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_abbrev_reset();
  dwarf_abbrev_init();
  uint8_t addrSize = 4;
  int locStarted = 0;
  char buf[4096];
  while (fgets(buf, sizeof buf, in) != nullptr) {
    ds_line++;
    std::string text(buf);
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
        if (i + 4 > w.size()) bad("a location is KIND VALUE LO HI");
        SdbLocation l = {};
        l.lc_file = "nofile";
        l.lc_kind = locationKind(w[i]);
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
    } else if (w[0] == "write" && w.size() == 3 && (w[1] == "abbrev" || w[1] == "loc")) {
      uint8_t *start = nullptr;
      uint64_t size = 0;
      if (w[1] == "abbrev") {
        dwarf_abbrev_finish(&start, &size);
      } else {
        if (!locStarted) dwarf_loc_init(addrSize);
        dwarf_loc_get_contents(&start, &size);
      }
      writeFile(w[2], start, size);
      free(start);
    } else if (w[0] == "dump" && w.size() == 3 && (w[1] == "abbrev" || w[1] == "loc")) {
      std::vector<uint8_t> b = readFile(w[2]);
      if (w[1] == "abbrev")
        dwarf_abbrev_dump(b.data(), b.size());
      else
        dwarf_loc_dump(b.data(), b.size(), addrSize);
    } else {
      bad("cannot read: " + text);
    }
  }
  fclose(in);
  fflush(stdout);
  return alert_errorsOccurred() ? 1 : 0;
}
