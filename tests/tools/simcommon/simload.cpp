// simload: HEX, binary and symbol files of the simulators (see simload.h).
#include "simload.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hash.h"
#include "stringcache.h"

SimLoadState simload;

/* Longest line taken: a HEX record holds at most 255 data bytes (521
** characters with its frame), a symbol line a name of some hundreds. */
enum { LINE_MAX = 1024 };

void simload_attach(const SimMachine *machine) { simload.machine = machine; }

void simload_reset(void) {
  if (simload.symbols) hash_destroy(simload.symbols);
  const SimMachine *m = simload.machine;
  simload = SimLoadState{};
  simload.machine = m;
}

static const char *failf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static const char *failf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(simload.error, sizeof simload.error, fmt, ap);
  va_end(ap);
  return simload.error;
}

static int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* One line without its line end; 0 at the end of the file, -1 when the
** line is longer than the buffer. */
static int readLine(FILE *fp, char *buf, size_t n) {
  if (fgets(buf, (int)n, fp) == nullptr) return 0;
  size_t len = strlen(buf);
  if (len > 0 && buf[len - 1] == '\n')
    buf[--len] = 0;
  else if (!feof(fp))
    return -1;
  if (len > 0 && buf[len - 1] == '\r') buf[--len] = 0;
  return 1;
}

const char *simload_hex(const char *path) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) return failf("cannot open HEX file %s", path);
  char line[LINE_MAX];
  uint8_t rec[260];
  uint32_t base = 0, lineNo = 0;
  int got, ended = 0;
  const char *err = nullptr, *why;
  while (!ended && (got = readLine(fp, line, sizeof line)) != 0) {
    lineNo++;
    if (got < 0) { err = failf("%s:%u: line too long for a record", path, lineNo); break; }
    if (line[0] == 0) continue;
    size_t len = strlen(line), n = (len - 1) / 2;
    int bad = line[0] != ':' || len < 11 || (len - 1) % 2 != 0 || n > sizeof rec;
    for (size_t i = 0; !bad && i < n; i++) {
      int hi = hexDigit(line[1 + 2 * i]), lo = hexDigit(line[2 + 2 * i]);
      if (hi < 0 || lo < 0) bad = 1;
      rec[i] = (uint8_t)(hi << 4 | lo);
    }
    if (bad || rec[0] + 5u != n) { err = failf("%s:%u: not a HEX record", path, lineNo); break; }
    uint8_t sum = 0;
    for (size_t i = 0; i < n; i++) sum = (uint8_t)(sum + rec[i]);
    if (sum != 0) { err = failf("%s:%u: bad checksum", path, lineNo); break; }
    uint32_t count = rec[0], off = (uint32_t)rec[1] << 8 | rec[2];
    switch (rec[3]) {
    case 0x00:
      for (uint32_t i = 0; i < count; i++)
        if ((why = simload.machine->refuse(base + off + i, rec[4 + i])) != nullptr) {
          err = failf("%s:%u: byte at 0x%X %s", path, lineNo, base + off + i, why);
          break;
        }
      for (uint32_t i = 0; err == nullptr && i < count; i++) simload.machine->store(base + off + i, rec[4 + i]);
      break;
    case 0x01: ended = 1; break;
    case 0x02: case 0x04:
      if (count != 2) { err = failf("%s:%u: not a HEX record", path, lineNo); break; }
      base = ((uint32_t)rec[4] << 8 | rec[5]) << (rec[3] == 0x02 ? 4 : 16);
      break;
    default: err = failf("%s:%u: record type %02X not taken", path, lineNo, rec[3]); break;
    }
    if (err) break;
  }
  if (err == nullptr && ferror(fp)) err = failf("cannot read HEX file %s", path);
  if (err == nullptr && !ended) err = failf("%s: no end record", path);
  fclose(fp);
  return err;
}

const char *simload_bin(const char *path) {
  FILE *fp = fopen(path, "rb");
  if (fp == nullptr) return failf("cannot open binary image %s", path);
  uint8_t buf[4096];
  uint32_t addr = 0;
  size_t got;
  const char *err = nullptr, *why;
  while (err == nullptr && (got = fread(buf, 1, sizeof buf, fp)) > 0) {
    for (size_t i = 0; i < got; i++)
      if ((why = simload.machine->refuse(addr + (uint32_t)i, buf[i])) != nullptr) {
        err = failf("%s: byte at 0x%X %s", path, addr + (uint32_t)i, why);
        break;
      }
    for (size_t i = 0; err == nullptr && i < got; i++) simload.machine->store(addr + (uint32_t)i, buf[i]);
    addr += (uint32_t)got;
  }
  if (err == nullptr && ferror(fp)) err = failf("cannot read binary image %s", path);
  fclose(fp);
  return err;
}

/* A symbol line split into its blank-separated words (the line is cut up in
** place); the count, at most max (one more means there were more). */
static int splitWords(char *line, char **w, int max) {
  int n = 0;
  for (char *p = line; *p != 0 && n <= max;) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0) break;
    w[n++] = p;
    while (*p != 0 && *p != ' ' && *p != '\t') p++;
    if (*p != 0) *p++ = 0;
  }
  return n;
}

/* A whole word of 1 to 8 hexadecimal digits. */
static int hexWord(const char *w, uint64_t *v) {
  uint64_t x = 0;
  int digits = 0;
  for (; *w != 0; w++, digits++) {
    if (hexDigit(*w) < 0 || digits == 8) return 0;
    x = x << 4 | (uint32_t)hexDigit(*w);
  }
  *v = x;
  return digits > 0;
}

static int decimalWord(const char *w) {
  if (*w == 0) return 0;
  for (; *w != 0; w++)
    if (!isdigit((unsigned char)*w)) return 0;
  return 1;
}

/* The linker writes its symbol file in two forms.  The short one holds
** "ADDR NAME" lines only.  The detailed one (the driver's) holds
** "NAME VALUE [OFFSET [CLASS SPACE]]" lines, a module's name on a line of
** its own before its symbols, "NAME reg N" and "NAME stk N" lines that are
** no addresses, "AS NAME KEY:VALUE" lines with a key file, and after a
** "%segments" line the segments.  Whether a file is detailed is decided
** once for it: a line of two hexadecimal words reads differently in the
** two forms. */
enum { SYM_WORDS = 5 };

static int detailedLine(char **w, int n) {
  uint64_t v;
  if (n == 1 || n > 2) return 1;
  return n == 2 && !hexWord(w[0], &v);
}

const char *simload_sym(const char *path) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) return failf("cannot open symbol file %s", path);
  if (simload.symbols == nullptr) simload.symbols = hash_new(127, hash_string, hash_stringCompare);
  char line[LINE_MAX];
  char *w[SYM_WORDS + 1];
  int got, detailed = 0;
  while (!detailed && (got = readLine(fp, line, sizeof line)) > 0) {
    if (strcmp(line, "%segments") == 0) detailed = 1;
    int n = splitWords(line, w, SYM_WORDS);
    if (n != 0 && detailedLine(w, n)) detailed = 1;
  }
  rewind(fp);
  uint32_t lineNo = 0;
  const char *err = nullptr;
  while ((got = readLine(fp, line, sizeof line)) != 0) {
    lineNo++;
    if (got < 0) { err = failf("%s:%u: line too long", path, lineNo); break; }
    if (detailed && strcmp(line, "%segments") == 0) break;
    int n = splitWords(line, w, SYM_WORDS);
    if (n == 0) continue;
    const char *name = nullptr;
    uint64_t addr = 0, offset;
    int ok;
    if (!detailed) {
      ok = n == 2 && hexWord(w[0], &addr);
      name = w[1];
    } else if (n == 1 || (n == 3 && (strcmp(w[1], "reg") == 0 || strcmp(w[1], "stk") == 0))) {
      continue;
    } else if (n == 3 && strcmp(w[0], "AS") == 0 && strchr(w[2], ':') != nullptr) {
      ok = hexWord(strrchr(w[2], ':') + 1, &addr);
      name = w[1];
    } else {
      const char *off = n >= 3 ? w[2] + (w[2][0] == '-') : nullptr;
      ok = (n == 2 || n == 3 || n == 5) && hexWord(w[1], &addr) && (off == nullptr || hexWord(off, &offset)) &&
           (n != 5 || decimalWord(w[4]));
      name = w[0];
    }
    if (!ok) {
      err = failf("%s:%u: not a symbol line", path, lineNo);
      break;
    }
    if (addr > simload.machine->symbolMax) {
      /* The linker's file also names symbols of spaces the simulator does
      ** not model (EEPROM data above program memory): nothing can read
      ** them here. */
      if (detailed) continue;
      err = failf("%s:%u: symbol address 0x%llX out of range", path, lineNo, (unsigned long long)addr);
      break;
    }
    const char *key = stringcache_add(name);
    if (!hash_haskey(simload.symbols, key)) hash_insert(simload.symbols, key, (void *)(uintptr_t)(addr + 1));
  }
  if (err == nullptr && ferror(fp)) err = failf("cannot read symbol file %s", path);
  fclose(fp);
  return err;
}

int simload_symbol(const char *name, uint32_t *addr) {
  if (simload.symbols == nullptr) return 0;
  uintptr_t v = (uintptr_t)hash_lookup(simload.symbols, name);
  if (v == 0) return 0;
  *addr = (uint32_t)(v - 1);
  return 1;
}
