// The qualifier table: the built-in rows, -Q options and definitions, and
// the searches by name and by mask.
#include "qual.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "main.h"
#include "stringcache.h"

/* ---- Qualifier table ---- */

QualRow gQualTab[QUAL_ROWS];
QualRoles gQualRole;
uint64_t gQualAutoMask;
uint64_t gQualStaticMask;
int gQualFastcall16;

// The copy writes no terminator of its own: it relies on the extra byte from mem_alloc being zero.
// The caller owns the string, and qual_init releases it with free.
static char *qual_copy(const char *s) {
  size_t n = strlen(s);
  char *c = (char *)mem_alloc((uint32_t)n + 1);
  memcpy(c, s, n);
  return c;
}

// Also serves as the reset, so names left from an earlier run are freed before the table is
// zeroed; on the first call the pointers are null and free ignores them.
void qual_init(void) {
  for (int i = 0; i < QUAL_ROWS; i++) free(gQualTab[i].qr_name);
  memset(gQualTab, 0, sizeof gQualTab);
  memset(&gQualRole, 0, sizeof gQualRole);
  // Row 0 is a real row, so "no far row" needs -1 instead of the zero that memset left.
  gQualRole.qr_farRow = -1;
  gQualAutoMask = gQualStaticMask = 0;
  gQualFastcall16 = 0;
  // The two built-in rows must stay at 0 and 1 with masks 0x1 and 0x2: qual_search returns these
  // indexes without looking at the table.
  gQualTab[0] = {qual_copy("const"), 'C', QF_READONLY, 0, 0x1, 0};
  gQualTab[1] = {qual_copy("volatile"), 'V', 0, 0, 0x2, 0};
}

// Stores the mask in the role field that belongs to the name, addressed by its offset in
// QualRoles. A name without a role changes nothing. Two names may feed one field, as "rom" and
// "__rom" do, and then the later registration wins.
static void qual_setRole(const char *name, uint64_t mask, int row) {
  static const struct {
    const char *name;
    size_t offset;
  } kRoles[] = {
    {"interrupt", offsetof(QualRoles, qr_interrupt)}, {"compact", offsetof(QualRoles, qr_compact)},
    {"large", offsetof(QualRoles, qr_large)},         {"small", offsetof(QualRoles, qr_small)},
    {"far", offsetof(QualRoles, qr_far)},             {"near", offsetof(QualRoles, qr_near)},
    {"persistent", offsetof(QualRoles, qr_persistent)}, {"using", offsetof(QualRoles, qr_using)},
    {"reentrant", offsetof(QualRoles, qr_reentrant)}, {"bank1", offsetof(QualRoles, qr_bank1)},
    {"bank2", offsetof(QualRoles, qr_bank2)},         {"bank3", offsetof(QualRoles, qr_bank3)},
    {"__sfr", offsetof(QualRoles, qr_sfr)},           {"inline", offsetof(QualRoles, qr_inline)},
    {"rom", offsetof(QualRoles, qr_rom)},             {"__rom", offsetof(QualRoles, qr_rom)},
    {"__ram", offsetof(QualRoles, qr_ram)},           {"__minkvg", offsetof(QualRoles, qr_minkvg)},
    {"__pack", offsetof(QualRoles, qr_pack)},
  };
  for (const auto &r : kRoles) {
    if (strcmp(r.name, name) == 0) {
      *(uint64_t *)((char *)&gQualRole + r.offset) = mask;
      if (strcmp(name, "far") == 0) gQualRole.qr_farRow = row;
    }
  }
}

// Registers a qualifier or extends an existing row. The spec is a letter, flag characters, and
// optionally a comma, a message number and a further comma. With "Fi,1324,far" the letter is F,
// the flag is QF_INCOMPAT and the message is 1324; with "Fi,far" no second comma follows, so the
// message is 0.
void define_qualifier(const char *name, const char *spec) {
  if (strcmp(name, "__fastcall16") == 0) gQualFastcall16 = 1;
  const char *full = name;
  // In strict mode the stored name has its leading "__" removed whichever way it was given: "far"
  // and "__far" are both kept as "far".
  if (gParn.strict && strncmp(name, "__", 2) != 0) full = stringcache_concat("__", name);
  const char *stored = gParn.strict ? full + 2 : full;
  char letter = spec[0];
  int row = -1;
  uint64_t shared = 0;
  int used = 0;
  while (used < QUAL_ROWS && gQualTab[used].qr_name != nullptr) used++;
  // A row is reused when letter and name both match. Another name under the same letter gets a row
  // of its own but shares the mask of the first such row, so the two are synonyms in a type. If
  // "far" with F sits in row 2 with mask 0x4, "__far" with F in row 3 also gets 0x4, not 0x8.
  for (int i = 0; i < used; i++) {
    if (gQualTab[i].qr_letter != letter) continue;
    if (strcmp(gQualTab[i].qr_name, stored) == 0) {
      row = i;
      break;
    }
    if (shared == 0) shared = gQualTab[i].qr_mask;
  }
  if (row < 0) {
    if (used >= QUAL_ROWS) alert_fatal(307);
    row = used;
    gQualTab[row].qr_name = qual_copy(stored);
    gQualTab[row].qr_mask = shared ? shared : (uint64_t)1 << row;
  }
  QualRow *r = &gQualTab[row];
  r->qr_letter = letter;
  qual_setRole(r->qr_name, r->qr_mask, row);
  const char *p = spec + 1;
  for (; *p && *p != ','; p++) {
    // Flags are added to those the row already has, so a repeated definition cannot clear one. The
    // number changes when a digit is given, while the message is set anew below.
    switch (*p) {
    case 'i': r->qr_flags |= QF_INCOMPAT; break;
    case 'u': r->qr_flags |= QF_UNIVERSAL; break;
    case 'm': r->qr_flags |= QF_READONLY; break;
    case 'r': r->qr_flags |= QF_WRITEONLY; break;
    case '_': r->qr_flags |= QF_UNDERSCORE; break;
    case '0': r->qr_flags |= QF_NOCODE; break;
    case 'x': r->qr_flags |= QF_NODESCR; break;
    case 'a': gQualAutoMask |= r->qr_mask; break;
    case 's': gQualStaticMask |= r->qr_mask; break;
    default:
      if (*p >= '1' && *p <= '9') {
        unsigned v = 0;
        while (isdigit((unsigned char)*p)) v = v * 10 + (unsigned)(*p++ - '0');
        r->qr_number = (uint8_t)v;
        // The digit loop stops one past the number and the outer loop steps again, so one step
        // back keeps the next flag from being skipped. A zero inside a number, as in "10", is
        // consumed here and is not taken as the flag '0'.
        p--;
      }
      break;
    }
  }
  r->qr_msg = 0;
  if (*p == ',') {
    const char *num = p + 1;
    const char *comma = strchr(num, ',');
    if (comma != nullptr) r->qr_msg = (uint32_t)strtoul(num, nullptr, 10);
  }
}

int qual_option(const char *text) {
  // The name is the text after the last comma, and the whole text doubles as the spec, whose
  // parser stops at the first comma.
  const char *comma = strrchr(text, ',');
  /* The letter is an upper-case one, or "0" for the keywords the driver
  ** announces only to have them reported or ignored (never encoded). */
  if (comma == nullptr || comma[1] == 0 || !((text[0] >= 'A' && text[0] <= 'Z') || text[0] == '0')) {
    alert_msg(233, text);
    return 1;
  }
  define_qualifier(comma + 1, text);
  return 0;
}

static int qual_rowByName(const char *name, int from) {
  for (int i = from; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if (strcmp(gQualTab[i].qr_name, name) == 0) return i;
  return -1;
}

// Returns a row index or -1. For a row "far", strict mode accepts just "__far"; otherwise "far"
// matches, and "__far" matches too if the row has QF_UNDERSCORE. The length test keeps a bare "__"
// from being looked up as an empty name.
static int qual_search(const char *name) {
  if (strcmp(name, "const") == 0) return 0;
  if (strcmp(name, "volatile") == 0) return 1;
  size_t len = strlen(name);
  int dunder = strncmp(name, "__", 2) == 0 && len >= 3;
  int row = qual_rowByName(name, 2);
  if (row >= 0) {
    if (gParn.strict && !dunder) return -1;
    return row;
  }
  if (!dunder) return -1;
  row = qual_rowByName(name + 2, 2);
  if (row < 0) return -1;
  if (!gParn.strict && !(gQualTab[row].qr_flags & QF_UNDERSCORE)) return -1;
  return row;
}

uint64_t qualifier_find(const char *name) {
  int row = qual_search(name);
  return row < 0 ? 0 : gQualTab[row].qr_mask;
}

uint64_t qualifier_lookup(const char *name) {
  int row = qual_search(name);
  if (row < 0) return 0;
  const QualRow *r = &gQualTab[row];
  if (r->qr_msg != 0) {
    if (r->qr_msg == 1324) alert_msgOnce(1324, r->qr_name);
    else alert_msgOnce(r->qr_msg);
  }
  uint64_t mask = r->qr_mask;
  // With this option a persistent object is also far. If far was not registered its mask is 0 and
  // the result is unchanged.
  if (gParn.persistentFar && gQualRole.qr_persistent != 0 && mask == gQualRole.qr_persistent) mask |= gQualRole.qr_far;
  return mask;
}

// Needs the exact mask of one row, not a combination. Rows that share a mask yield the first of
// them, and const in row 0 is not considered.
const QualRow *qualifier_row(uint64_t mask) {
  for (int i = 1; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if (gQualTab[i].qr_mask == mask) return &gQualTab[i];
  return nullptr;
}

const char *qualifier_name(uint64_t bit) {
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if (gQualTab[i].qr_mask & bit) return gQualTab[i].qr_name;
  return nullptr;
}

uint64_t minkvg_mask(void) { return gQualRole.qr_minkvg; }
uint64_t without_minkvg(uint64_t mask) { return mask & ~gQualRole.qr_minkvg; }
