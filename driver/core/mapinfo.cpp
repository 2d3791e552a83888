/*
 * Loads a linker map into a tree of memory spaces, classes and psects, and prints usage reports
 * from that tree. read_map_file locates the columns from the map's heading, adds a psect for each
 * data line and puts unknown classes into an extra space, so it has to run before the usage
 * reports can show the link's figures. The psect map measures the tree before printing it, while
 * the class and memory summaries share one routine that also stores the used sizes. The HEX
 * reports stand apart from the tree and work straight from their streams.
 */
#include "mapinfo.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "compinfo.h"
#include "lists.h"
#include "shahash.h"
#include "stringcache.h"

/* Unit words and bytes per unit, indexed by unit number. */
static const MemoryUnit kUnits[] = {{"unit", 1}, {"bit", 1}, {"byte", 1}, {"word", 2}, {"nibble", 1}, {nullptr, 0}};
// UNIT_ROWS counts the rows of kUnits before its terminator and must change with the table.
enum { UNIT_ROWS = 5, MAP_LINE = 1024, SUMMARY_BUFFER = 7680, RULE_MAX = 8188 };

static struct {
  // Zero until print_memory_summary meets the program space; counted in that space's own units,
  // not bytes.
  uint64_t programUsage;
} gMap;

void mapinfo_reset(void) { memset(&gMap, 0, sizeof gMap); }
uint64_t mapinfo_programUsage(void) { return gMap.programUsage; }

// Numbers past the table are read as UNIT_NONE. Row 5 is the terminator, whose 0 bytes would make
// inUnits divide by zero.
static const MemoryUnit *unitOf(uint32_t unit) { return &kUnits[unit < (uint32_t)UNIT_ROWS ? unit : (uint32_t)UNIT_NONE]; }
// Rounds down: 5 bytes are 2 words.
static uint64_t inUnits(uint64_t bytes, uint32_t unit) { return bytes / unitOf(unit)->bytes; }
/* The unit word, plural unless the undivided size is 1. */
static const char *unitWord(uint32_t unit, uint64_t size) {
  return size == 1 ? unitOf(unit)->name : stringcache_printf("%ss", unitOf(unit)->name);
}

// Line ends count as separators, so the last token on a line comes out without them.
static int isSep(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static const char *skipBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// Tokens are counted from 0: in "CLASS CODE" token 1 is "CODE". Returns buf, or null when the line
// has too few tokens. A token that does not fit is cut to size - 1 characters, so size must be at
// least 1.
const char *map_nth_token(const char *line, uint32_t n, char *buf, size_t size) {
  const char *p = line;
  for (uint32_t i = 0;; i++) {
    while (*p && isSep((unsigned char)*p)) p++;
    if (*p == 0) return nullptr;
    const char *start = p;
    while (*p && !isSep((unsigned char)*p)) p++;
    if (i == n) {
      size_t len = (size_t)(p - start) < size - 1 ? (size_t)(p - start) : size - 1;
      memcpy(buf, start, len);
      buf[len] = 0;
      return buf;
    }
  }
}

// Matches by prefix. The result 0 means either the first column or not found; read_map_file can
// treat it as not found because its heading line begins with TOTAL.
uint32_t map_column_index(const char *line, const char *word) {
  char tok[MAP_LINE];
  size_t wl = strlen(word);
  for (uint32_t i = 0; map_nth_token(line, i, tok, sizeof tok); i++)
    if (strncmp(tok, word, wl) == 0) return i;
  return 0;
}

// Searches from the top of the file and leaves the stream just after the line it found, which is
// where read_map_file goes on reading. The first word must start the line after blanks; the second
// may stand anywhere after that.
char *find_map_line(FILE *map, const char *word, const char *second, char *buf, int size) {
  rewind(map);
  size_t wl = strlen(word);
  while (fgets(buf, size, map)) {
    const char *p = skipBlanks(buf);
    if (strncmp(p, word, wl) == 0 && (second == nullptr || strstr(p, second))) return buf;
  }
  return nullptr;
}

static void chomp(char *line) {
  size_t n = strlen(line);
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

/* A malformed line: the line itself, then what was wrong with it. */
static void malformed(const char *line, uint32_t number, uint32_t position) {
  char text[MAP_LINE];
  // Works on a copy because chomp cuts the text in place.
  snprintf(text, sizeof text, "%s", line);
  chomp(text);
  alert_msg(162, text);
  alert_msg(number, position);
}

// Finds the class, or creates it with an empty description of its memory in the "OTHER" space,
// which is itself created on first need. Psects of classes the device does not define are thus
// still reported.
static MemoryClass *classFor(MemorySpace **spaces, const char *name) {
  MemoryClass *cp = find_class_in_spaces(*spaces, name);
  if (cp) return cp;
  MemorySpace *other = find_memory_space(*spaces, "OTHER");
  if (other == nullptr) {
    /* No description: the reports show it as the extra space. */
    MemorySpace tmpl = {"OTHER", (uint32_t)-1, "", nullptr, UNIT_NONE, nullptr, 0, 0, {0, 0}};
    other = add_memory_space(spaces, &tmpl);
  }
  MemoryClass *added = add_class(other, name, UNIT_NONE, 0, 0, 0);
  add_class_range(added, LIST_TOTAL, 0, 0, 0);
  // Looked up afresh by name, so the result may be null; the caller tests for that.
  return find_class_in_spaces(*spaces, name);
}

// The outer loop takes CLASS lines and the inner one the data lines below them. A blank line ends
// a class, a second one in a row ends the table, and so does a SEGMENTS line at either level.
void read_map_file(FILE *map, MemorySpace **spaces) {
  char line[MAP_LINE], tok[MAP_LINE];
  static const char *const kWords[] = {"Name", "Link", "Load", "Length", "Space"};
  uint32_t col[5];
  for (int i = 0; i < 5; i++) {
    // Each pass finds the same heading again, so after the last one the stream stands on the line
    // below it. Without a heading nothing is added.
    if (!find_map_line(map, "TOTAL", "Name", line, sizeof line)) return;
    col[i] = map_column_index(line, kWords[i]);
  }
  enum { NAME, LINK, LOAD, LENGTH, SPACE };
  /* The data lines have no TOTAL column, so position n is token n - 1. */
  auto field = [&](const char *l, uint32_t which, char *buf) -> const char * {
    // For the heading "TOTAL Name Link Load Length Space", Link is column 2 and therefore token 1
    // of a data line. A column that was not found gives null, which is reported as a malformed
    // line.
    return col[which] ? map_nth_token(l, col[which] - 1, buf, MAP_LINE) : nullptr;
  };
  while (fgets(line, sizeof line, map)) {
    if (strncmp(line, "SEGMENTS", 8) == 0) return;
    const char *p = skipBlanks(line);
    if (*p == 0 || *p == '\n' || *p == '\r') return;
    if (strncmp(p, "CLASS", 5) != 0) {
      malformed(line, 1284, 0);
      continue;
    }
    if (!map_nth_token(p, 1, tok, sizeof tok)) continue;
    const char *className = stringcache_add(tok);
    while (fgets(line, sizeof line, map)) {
      if (strncmp(line, "SEGMENTS", 8) == 0) return;
      if (*skipBlanks(line) == 0 || strspn(line, " \t\r\n") == strlen(line)) break;
      char name[MAP_LINE], link[MAP_LINE], load[MAP_LINE], length[MAP_LINE], space[MAP_LINE];
      // Read before the other columns so that a line of space 6 is dropped without complaint about
      // the rest of it.
      if (!field(line, SPACE, space)) {
        malformed(line, 1520, col[SPACE]);
        continue;
      }
      if (atoi(space) == 6) continue;
      if (!field(line, NAME, name)) {
        malformed(line, 1285, col[NAME]);
        continue;
      }
      if (!field(line, LINK, link)) {
        malformed(line, 1286, col[LINK]);
        continue;
      }
      if (!field(line, LOAD, load)) {
        malformed(line, 1287, col[LOAD]);
        // Leaves the class altogether, whereas a missing name, link address or space skips only
        // the one line.
        break;
      }
      if (!field(line, LENGTH, length)) {
        malformed(line, 1288, col[LENGTH]);
        break;
      }
      int64_t linkAddr = strtoll(link, nullptr, 16), loadAddr = strtoll(load, nullptr, 16),
              size = strtoll(length, nullptr, 16);
      MemoryClass *cp = classFor(spaces, className);
      if (cp == nullptr) continue;
      // The map's figures are in the psect's unit; both addresses and the size are converted so
      // that the class holds a single unit.
      uint32_t from = find_psect_unit(cp, name);
      add_psect(cp, stringcache_add(name), cp->unit, nullptr, convert_units((uint32_t)linkAddr, from, cp->unit),
                convert_units((uint32_t)loadAddr, from, cp->unit), convert_units((uint32_t)size, from, cp->unit));
    }
  }
}

/* ---------------------------------------------------------------- rules */

static void rule(FILE *out, char fill, const uint32_t *widths) {
  // Widths end at a 0 entry and groups are joined by a bar: 7 and 10 give 18 characters. Longer
  // rules are cut at RULE_MAX, which leaves a byte for the terminator.
  char text[RULE_MAX + 1];
  size_t n = 0;
  for (uint32_t g = 0; widths[g] != 0; g++) {
    if (g && n < RULE_MAX) text[n++] = '|';
    for (uint32_t i = 0; i < widths[g] && n < RULE_MAX; i++) text[n++] = fill;
  }
  text[n] = 0;
  summary_print(out, "%s", text);
}

void print_rule(FILE *out, int fill, const uint32_t *widths) { rule(out, (char)fill, widths); }
void print_blank_rule(FILE *out, const uint32_t *widths) { rule(out, ' ', widths); }

/* ---------------------------------------------------------------- psect usage map */

static uint32_t digits(uint64_t v, int base) {
  // Starts at 1 so that 0 takes one digit. In base 16, 255 needs 2 and 256 needs 3.
  uint32_t n = 1;
  while (v >= (uint64_t)base) {
    v /= (uint64_t)base;
    n++;
  }
  return n;
}

static uint32_t clampU(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Goes over the tree twice: once to find the longest texts, then to print with columns of those
// widths, within limits.
void print_psect_usage_map(FILE *out, MemorySpace *spaces) {
  summary_print(out, "%s", "");
  summary_print(out, "Psect Usage Map:");
  summary_print(out, "%s", "");
  if (spaces == nullptr) {
    summary_print(out, " %-*.*s | %-*.*s | %-*.*s | Size", 5, 5, "Psect", 8, 8, "Contents", 13, 13, "Memory Range");
    // The same widths that the measured layout below has at its minimums: 5 + 2, 8 + 2, 2 * 4 + 7
    // and 1 + 10.
    const uint32_t groups[] = {7, 10, 15, 11, 0};
    print_rule(out, '-', groups);
    summary_print(out, "%s", "");
    return;
  }
  uint32_t N = 0, C = 0, A = 0, S = 0;
  for (MemorySpace *ms = spaces; ms; ms = ms->next)
    for (MemoryClass *cp = ms->classes; cp; cp = cp->next)
      for (PsectEntry *e = cp->psects; e; e = e->next) {
        // Empty psects have no last address, as size - 1 would wrap, so both passes leave them
        // out.
        if (e->size == 0) continue;
        uint32_t n = (uint32_t)strlen(e->name), c = e->description ? (uint32_t)strlen(e->description) : 0;
        N = n > N ? n : N;
        C = c > C ? c : C;
        // The last address is worked out in 64 bits so that it cannot wrap. FFF0h with size 20h
        // ends at 1000Fh and needs 5 digits. The size is measured in decimal, which never takes
        // fewer digits than the hexadecimal that is printed.
        uint32_t a = digits((uint64_t)e->link_addr + e->size - 1, 16), s = digits(e->size, 10);
        A = a > A ? a : A;
        S = s > S ? s : S;
      }
  // Names beyond 10 characters and contents beyond 34 are cut when printed.
  int nameW = N < 5 ? 5 : (int)(N < 10 ? N : 10);
  int contW = C < 8 ? 8 : (int)(C < 34 ? C : 34);
  int addrD = (int)clampU(A, 4, 8), sizeD = (int)clampU(S, 1, 5);
  // With 4 digits a range such as "0000h - 0FFFh" takes 13 characters, and a blank on each side
  // makes 15.
  const uint32_t groups[] = {(uint32_t)nameW + 2, (uint32_t)contW + 2, (uint32_t)(2 * addrD + 7), (uint32_t)sizeD + 10, 0};
  summary_print(out, " %-*.*s | %-*.*s | %-*.*s | Size", nameW, nameW, "Psect", contW, contW, "Contents", 2 * addrD + 5,
                2 * addrD + 5, "Memory Range");
  print_rule(out, '-', groups);
  for (MemorySpace *ms = spaces; ms; ms = ms->next) {
    int printed = 0, firstClass = 1;
    for (MemoryClass *cp = ms->classes; cp; cp = cp->next) {
      sort_psects(cp, 1);
      int classPrinted = 0;
      for (PsectEntry *e = cp->psects; e; e = e->next) {
        if (e->size == 0) continue;
        // The separator waits for the first non-empty psect of a later class, so a class with
        // nothing to show adds no row.
        if (!classPrinted && !firstClass) print_blank_rule(out, groups);
        classPrinted = printed = 1;
        summary_print(out, " %-*.*s | %-*.*s | %*.*Xh - %*.*Xh | %*X %-7.7s", nameW, nameW, e->name, contW, contW,
                      e->description ? e->description : "", addrD, addrD, e->link_addr, addrD, addrD,
                      e->link_addr + e->size - 1, sizeD, e->size, unitWord(cp->unit, e->size));
      }
      firstClass = 0;
    }
    if (printed) print_rule(out, '-', groups);
  }
  summary_print(out, "%s", "");
}

/* ---------------------------------------------------------------- memory summary */

static int described(const MemorySpace *ms) { return ms->description && ms->description[0]; }

// Mode 0 prints the usage of each class. Mode 1 does the same work with that output suppressed and
// then prints one line for each space, gathered in buffer along the way. Both modes update
// programUsage and the used size of the spaces.
void print_memory_summary(FILE *out, MemorySpace *spaces, int mode) {
  summary_print(out, "%s", "");
  if (mode == 0) {
    summary_print(out, "Memory Class Usage:");
    summary_print(out, "%s", "");
    if (spaces == nullptr) return;
  } else {
    summary_setSuppressed(1);
  }
  char buffer[SUMMARY_BUFFER];
  size_t len = 0;
  buffer[0] = 0;
  auto append = [&](const char *format, auto... args) {
    if (len < sizeof buffer) {
      int n = snprintf(buffer + len, sizeof buffer - len, format, args...);
      // snprintf returns the length it wanted, not what it wrote, so a line that did not fit sets
      // len to the last byte and keeps later appends inside the buffer.
      if (n > 0) len = len + (size_t)n < sizeof buffer ? len + (size_t)n : sizeof buffer - 1;
    }
  };
  for (MemorySpace *ms = spaces; ms; ms = ms->next) {
    if (ms->flags[0]) continue;  /* hidden */
    summary_print(out, "%s:", described(ms) ? ms->description : "Extra space");
    DiscreteRange *merged = nullptr;
    uint64_t used = 0;
    if (ms->classes) {
      for (MemoryClass *cp = ms->classes; cp; cp = cp->next) {
        // Ranges of all the classes are merged, so that memory shared by several classes counts
        // once in the capacity of the space.
        for (DiscreteRange *r = cp->total; r; r = r->next) add_discrete_range_split(&merged, r->lo, r->hi, 0, 1);
        uint64_t u = sum_psect_usage(cp, kUnits);
        uint32_t capacity = class_free_size(cp);
        used += u;
        // Comes after the addition to used: a hidden class, or one without memory, still counts
        // towards its space.
        if (capacity == 0 || cp->hidden) continue;
        long uu = (long)inUnits(u, cp->unit);
        if (described(ms))
          summary_print(out, "    %-20.20s used %5lXh (%6ld) of %5lXh %-7.7s (%5.1f%%)", cp->name, (unsigned long)uu, uu,
                        (unsigned long)inUnits(capacity, cp->unit), unitWord(cp->unit, capacity),
                        percentage((uint32_t)u, capacity));
        else
          summary_print(out, "    %-20.20s used %5lXh (%6ld)", cp->name, (unsigned long)uu, uu);
      }
    } else {
      summary_print(out, "                         None available");
    }
    summary_print(out, "%s", "");
    uint32_t total = discrete_ranges_size_free(merged);
    long su = (long)inUnits(used, ms->unit);
    if (total == 0)
      append("    %-20.20s None available\n", described(ms) ? ms->description : "");
    else if (!described(ms))
      append("    %-20.20s used %5lXh (%6ld)\n", "Extra sections", (unsigned long)su, su);
    else
      append("    %-20.20s used %5lXh (%6ld) of %5lXh %-7.7s (%5.1f%%)\n", ms->description, (unsigned long)su, su,
             (unsigned long)inUnits(total, ms->unit), unitWord(ms->unit, total), percentage((uint32_t)used, total));
    if (described(ms) && strcmp(ms->description, "Program space") == 0) gMap.programUsage = (uint64_t)su;
    // Kept in bytes, unlike programUsage.
    ms->word = (uint32_t)used;  /* the space's used size */
  }
  // Must be lifted before the summary below, which goes through the same print function.
  summary_setSuppressed(0);
  if (mode == 1) {
    summary_print(out, "Memory Summary:");
    // Splits the buffer in place at its newlines. A last line cut short by a full buffer has none
    // and ends the loop.
    for (char *line = buffer; *line;) {
      char *end = strchr(line, '\n');
      if (end) *end = 0;
      if (*line) summary_print(out, "%s", line);
      if (!end) break;
      line = end + 1;
    }
    summary_print(out, "%s", "");
  }
}

void print_class_usage(FILE *out, MemorySpace *spaces) { print_memory_summary(out, spaces, 0); }
void print_memory_usage(FILE *out, MemorySpace *spaces) { print_memory_summary(out, spaces, 1); }

/* ---------------------------------------------------------------- HEX reports */

void print_hex_usage_map(FILE *out, FILE *log) {
  if (log == nullptr) return;
  if (out == nullptr) out = stdout;
  char line[MAP_LINE];
  int inSection = 0;
  for (;;) {
    if (!fgets(line, sizeof line, log)) {
      summary_print(out, "\n");
      return;
    }
    int legend = strncmp(line, " Legend:", 8) == 0;
    // Everything before the first legend line is passed over; from there on the log is copied
    // through unchanged.
    if (!inSection && !legend) continue;
    if (legend) {
      summary_print(out, "HEX File Usage Map:");
      summary_print(out, "%s", "");
      inSection = 1;
    }
    fputs(line, out);
  }
}

void print_hex_sha1(FILE *out, FILE *hex) {
  uint8_t *d = sha1_stream(hex);
  summary_print(out, "HEX SHA1: %s", sha1_hex(d));
  // The digest belongs to this function and is released once its text has been printed.
  free(d);
}

void print_hex_sha256(FILE *out, FILE *hex) {
  uint8_t *d = sha256_stream(hex);
  summary_print(out, "HEX SHA256: %s", sha256_hex(d));
  free(d);
}
