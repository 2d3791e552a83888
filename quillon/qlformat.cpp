// The converter's format registry, the name lookup and the ELF identification.
#include "qlformat.h"

#include <cstring>

#include "alert.h"
#include "qdb.h"
#include "qlbytes.h"
#include "qlopt.h"

// Gives the converter one table through which it identifies, reads, writes and dumps each format,
// and turns a format key or number into an entry of it. The macro reorders the columns of
// QUIL_FORMATS into the field order of QuilFormat, and the format numbers come from the same list,
// so both stay in step. quil_elf_identify also sets the byte order in quil_bytes as a side effect.
const QuilFormat quil_formats[QUIL_FORMAT_COUNT] = {
#define X(key, name, ext, bin, id, rd, wr, dm) {id, rd, wr, dm, name, #key, ext, bin},
    QUIL_FORMATS(X)
#undef X
};

const QuilFormat *quil_format(int number) {
  return number >= 1 && number <= QUIL_FORMAT_COUNT ? &quil_formats[number - 1] : nullptr;
}

int quil_format_lookupIn(const QuilFormat *table, int count, const char *name) {
  if (name == nullptr || *name == 0) alert_fatal(602);
  int found = 0;
  size_t n = strlen(name);
  for (int i = 0; i < count; i++) {
    // Equality is tested before the prefix, so a key that also begins a later key is still found.
    // In the registry the first letters all differ, so "e" alone gives 6.
    if (strcmp(table[i].key, name) == 0) return i + 1;
    if (strncmp(table[i].key, name, n) == 0) {
      if (found != 0) alert_fatal(603, name);
      found = i + 1;
    }
  }
  if (found == 0) alert_fatal(604, name);
  return found;
}

int quil_format_lookup(const char *name) { return quil_format_lookupIn(quil_formats, QUIL_FORMAT_COUNT, name); }

long quil_read_line(FILE *fp, char *buf, size_t cap, int *tooLong) {
  size_t n = 0;
  int c;
  *tooLong = 0;
  while ((c = getc(fp)) != EOF && c != '\n') {
    if (n + 1 < cap) buf[n++] = (char)c;
    else *tooLong = 1;
  }
  buf[n] = 0;
  // -1 needs an end of file with nothing read; a blank line gives 0.
  if (c == EOF && n == 0 && !*tooLong) return -1;
  return (long)n;
}

int quil_identify_false(FILE *fp) { return 0; }
int quil_none_false(FILE *fp, const char *name) { return 0; }
int quil_none_true(FILE *fp, const char *name) { return 1; }
int quil_none_false2(FILE *fp, const char *name) { return 0; }
int quil_none_true2(FILE *fp, const char *name) { return 1; }
int quil_write_notBuilt(FILE *fp, const char *name) { alert_fatal(2301, name); }
int quil_nodump_false(FILE *fp) { return 0; }

int quil_qdb_identify(FILE *fp) { return qdb_isQDB(fp); }

int quil_elf_identify(FILE *fp) {
  uint8_t h[52];
  int explain = quil_opt.verbosity >= 2;
  if (fread(h, 1, sizeof h, fp) != sizeof h) {
    if (explain) fprintf(stderr, "ELF header too short\n");
    return 0;
  }
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') {
    if (explain) fprintf(stderr, "Magic number not ELF\n");
    return 0;
  }
  if (h[4] != 1) {
    if (explain) fprintf(stderr, "Not 32 bit ELF\n");
    return 0;
  }
  if (h[5] != 1 && h[5] != 2) {
    if (explain) fprintf(stderr, "Not big or little-endian ELF (%d)\n", h[5]);
    return 0;
  }
  // Set before the version test, so it changes even when that test then answers 0.
  quil_bytes.bigEndian = h[5] == 2;
  if (h[6] != 1) {
    if (explain) fprintf(stderr, "Unsupported ELF Version %d\n", h[6]);
    return 0;
  }
  return 1;
}
