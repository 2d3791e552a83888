// romgen's outputs, record cutting and the table of image formats.
#include "rgfmt.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "alert.h"
#include "osdep.h"
#include "outfile.h"
#include "rgimage.h"
#include "rgobj.h"
#include "rgopt.h"
#include "zeldebug.h"

RgFmtState rgfmt;

void rgfmt_reset(void) { rgfmt = RgFmtState{}; }

/* ------------------------------------------------------------ outputs */

/* A message about an output is not the input's: it goes without the
** input's name as its position (the object may be a temporary of the
** driver's run that the user never named). */
static void rf_outputPosition(void) { alert_setPosition(nullptr, nullptr, nullptr, nullptr); }

static void rf_open(RgOut *o, const char *name, const char *what) {
  o->name = name;
  o->of = outfile_open(name);
  if (o->of == nullptr) {
    rf_outputPosition();
    alert_fatal(141, what, name);
  }
  o->fp = o->of->fp;
}

/* 0 when every write, the flush and the close succeeded. */
static int rf_commit(RgOut *o) {
  if (o->fp == nullptr) return 0;
  int bad = o->bad;
  if (bad) outfile_abort(o->of);
  else bad = outfile_commit(o->of) != 0;
  o->of = nullptr;
  o->fp = nullptr;
  return bad;
}

static void rf_drop(RgOut *o) {
  outfile_abort(o->of);
  o->of = nullptr;
  o->fp = nullptr;
}

static void rf_text(RgOut *o, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void rf_text(RgOut *o, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (vfprintf(o->fp, fmt, ap) < 0) o->bad = 1;
  va_end(ap);
}

/* Binary writes: a failure is 413 with the output's name. */
static void rf_bytes(const void *p, size_t n) {
  if (n != 0 && fwrite(p, 1, n, rgfmt.out.fp) != n) alert_fatal(413, rgfmt.out.name);
}

static void rf_seek(int64_t offset) {
  if (offset < 0 || fseek(rgfmt.out.fp, (long)offset, SEEK_SET) != 0) alert_fatal(413, rgfmt.out.name);
}

static FILE *rf_temp(char **name) {
  int fd = osdep_tempOpen(nullptr, nullptr, name);
  FILE *fp = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (fp == nullptr) {
    if (fd >= 0) close(fd);
    alert_fatal(141, "temporary", *name != nullptr ? *name : "");
  }
  return fp;
}

/* A named symbol file is dropped by -P without -N, and not written with
** -U, -x or -UB, whose symbols are in the image file. */
void rgfmt_openSymbols(void) {
  if (rgopt.symFile == nullptr || (rgopt.p68k && !rgopt.n64) || rgopt.coff || rgopt.xout || rgopt.ubrof) return;
  rf_open(&rgfmt.sym, rgopt.symFile, "symbol");
}

void rgfmt_openOutput(void) { rf_open(&rgfmt.out, rgopt.outName, "output"); }

void rgfmt_close(void) {
  int bad = rf_commit(&rgfmt.sym);
  bad |= rf_commit(&rgfmt.out);
  if (bad) {
    rf_outputPosition();
    alert_msg(739);
  }
}

static void rf_dropTemp(FILE **fp, char **name) {
  if (*fp == nullptr) return;
  fclose(*fp);
  *fp = nullptr;
  if (zeldebug_flags) zeldebug_packageAdd(*name);
  osdep_tempRemove(*name);
  free(*name);
  *name = nullptr;
}

void rgfmt_abort(void) {
  rf_drop(&rgfmt.sym);
  rf_drop(&rgfmt.out);
  rf_dropTemp(&rgfmt.symTemp, &rgfmt.symTempName);
  rf_dropTemp(&rgfmt.strTemp, &rgfmt.strTempName);
}

/* ------------------------------------------------------------ record cutting */

void rgfmt_cut(uint32_t max, int skip, RgEmitFn emit) {
  static unsigned char rec[RGIMG_PAGE + 16];
  uint32_t r = rgopt.rounding > 1 ? rgopt.rounding : 1;
  uint32_t n;
  uint32_t *order = rgimg_sorted(&n);
  for (uint32_t i = 0; i < n; i++) {
    RgPage *p = rgimg_load(order[i]);
    if (p->lo >= p->hi) continue;
    uint32_t base = p->number * RGIMG_PAGE;
    uint64_t a = p->lo & ~(uint64_t)(r - 1), end = p->hi;
    while (a < end) {
      p = rgimg_load(order[i]);
      const unsigned char *d = p->buf, *w = p->buf + RGIMG_PAGE;
      if (skip && !w[a - base]) {
        a++;
        continue;
      }
      uint32_t len = 0;
      while (a + len < end && len < max && (!skip || w[a - base + len])) len++;
      memcpy(rec, d + (a - base), len);
      uint32_t total = len;
      if (len % r != 0) {
        total = len + r - len % r;
        for (uint32_t k = len; k < total; k++) {
          uint32_t at = a + k;
          if (at - base < RGIMG_PAGE) {
            rec[k] = d[at - base];
            continue;
          }
          /* Past the page: the next page's byte when it holds data that
          ** low, taken over (so it is not written twice), else 0xFF. */
          RgPage *q = i + 1 < n ? rgimg_find(order[i + 1]) : nullptr;
          if (q != nullptr && q->lo < q->hi && q->lo <= at && at < (uint64_t)q->number * RGIMG_PAGE + RGIMG_PAGE) {
            q = rgimg_load(order[i + 1]);
            rec[k] = q->buf[at % RGIMG_PAGE];
            q->buf[RGIMG_PAGE + at % RGIMG_PAGE] = 0;
            p = rgimg_load(order[i]);
            d = p->buf;
          } else {
            rec[k] = 0xFF;
          }
        }
      }
      emit(a, rec, total);
      a += total;
    }
  }
  free(order);
}

/* The record maximum of the text formats: n when 0 < n < limit. */
static uint32_t rf_textMax(uint32_t limit) { return rgopt.maxLen > 0 && rgopt.maxLen < limit ? rgopt.maxLen : limit; }

/* ------------------------------------------------------------ Intel HEX */

static void rf_intelRecord(uint32_t type, uint32_t address, const unsigned char *data, uint32_t count) {
  uint32_t sum = count + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  rf_text(&rgfmt.out, ":%02X%04X%02X", count, address & 0xFFFF, type);
  for (uint32_t i = 0; i < count; i++) {
    rf_text(&rgfmt.out, "%02X", data[i]);
    sum += data[i];
  }
  rf_text(&rgfmt.out, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

static void rf_intelExt(uint32_t type, uint32_t value) {
  unsigned char v[2] = {(unsigned char)(value >> 8), (unsigned char)value};
  rf_intelRecord(type, 0, v, 2);
}

static void rf_intelData(uint32_t address, const unsigned char *data, uint32_t count) {
  uint32_t high = address & 0xFFFF0000u;
  if (high != rgfmt.extAddr) {
    if (rgopt.intelLinear) rf_intelExt(4, high >> 16);
    else rf_intelExt(2, (high >> 16) << 12 & 0xFFFF);
    rgfmt.extAddr = high;
  }
  rf_intelRecord(0, address, data, count);
}

static void rf_intelWrite(void) {
  /* A type 02 record reaches only the first megabyte; data above it would
  ** land at a wrong address. */
  if (!rgopt.intelLinear && rgimg.anyStored && rgimg.highest > 0x100000u) alert_fatal(418);
  rgfmt_cut(rf_textMax(32), 1, rf_intelData);
  uint32_t seg = rgobj.segStart * 16;
  if (seg != rgfmt.extAddr) {
    if (rgopt.intelLinear && rgobj.segStart == 0) rf_intelExt(4, 0);
    else rf_intelExt(2, rgobj.segStart & 0xFFFF);
    rgfmt.extAddr = seg;
  }
  rf_intelRecord(1, rgobj_startAddress(), nullptr, 0);
}

/* ------------------------------------------------------------ Motorola */

static void rf_srec(int type, uint32_t address, int width, const unsigned char *data, uint32_t count) {
  uint32_t n = count + (uint32_t)width + 1, sum = n;
  rf_text(&rgfmt.out, "S%d%02X", type, n);
  for (int i = width - 1; i >= 0; i--) {
    rf_text(&rgfmt.out, "%02X", address >> (8 * i) & 0xFF);
    sum += address >> (8 * i) & 0xFF;
  }
  for (uint32_t i = 0; i < count; i++) {
    rf_text(&rgfmt.out, "%02X", data[i]);
    sum += data[i];
  }
  rf_text(&rgfmt.out, "%02X\n", ~sum & 0xFF);
}

static void rf_srecData(uint32_t address, const unsigned char *data, uint32_t count) {
  if (address < 0x10000) rf_srec(1, address, 2, data, count);
  else if (address <= 0xFFFFFF) rf_srec(2, address, 3, data, count);
  else rf_srec(3, address, 4, data, count);
}

static void rf_motorolaSymbol(const RgSym *s) {
  if (rgopt.motorolaSyms) rf_text(&rgfmt.out, "SA %s %X 0 -17 1 1\n", s->name, s->value);
}

static void rf_motorolaWrite(void) {
  /* The count byte holds the name and three more bytes. */
  size_t len = strlen(rgopt.objName);
  rf_srec(0, 0, 2, (const unsigned char *)rgopt.objName, (uint32_t)(len > 252 ? 252 : len));
  rgfmt_cut(rf_textMax(32), 1, rf_srecData);
  uint32_t start = rgobj_startAddress();
  if (start > 0xFFFFFF) rf_srec(7, start, 4, nullptr, 0);
  else if (start > 0xFFFF) rf_srec(8, start, 3, nullptr, 0);
  else rf_srec(9, start, 2, nullptr, 0);
}

/* ------------------------------------------------------------ Tektronix */

static uint32_t rf_digitSum(uint32_t v, int digits) {
  uint32_t s = 0;
  for (int i = 0; i < digits; i++) s += v >> (4 * i) & 0xF;
  return s;
}

static void rf_tekData(uint32_t address, const unsigned char *data, uint32_t count) {
  uint32_t a = address & 0xFFFF, s2 = 0;
  rf_text(&rgfmt.out, "/%04X%02X%02X", a, count, (rf_digitSum(a, 4) + rf_digitSum(count, 2)) & 0xFF);
  for (uint32_t i = 0; i < count; i++) {
    rf_text(&rgfmt.out, "%02X", data[i]);
    s2 += rf_digitSum(data[i], 2);
  }
  rf_text(&rgfmt.out, "%02X\n", s2 & 0xFF);
}

static void rf_tekWrite(void) {
  rgfmt_cut(rf_textMax(30), 1, rf_tekData);
  uint32_t a = rgobj_startAddress() & 0xFFFF;
  rf_text(&rgfmt.out, "/%04X00%02X\n", a, rf_digitSum(a, 4) & 0xFF);
}

/* Extended Tekhex: the value of a line character for the checksum, or -1. */
static int rf_tekValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c == '$') return 36;
  if (c == '%') return 37;
  if (c == '.') return 38;
  if (c == '_') return 39;
  if (c >= 'a' && c <= 'z') return c - 'a' + 40;
  return -1;
}

static void rf_tekLine(int type, const char *body) {
  size_t n = strlen(body);
  uint32_t len = (uint32_t)n + 5, sum = rf_digitSum(len, 2);
  if (type < 0 || type > 9) alert_fatal(416, '0' + type);
  sum += (uint32_t)type;
  for (size_t i = 0; i < n; i++) {
    int v = rf_tekValue((unsigned char)body[i]);
    if (v < 0) alert_fatal(416, (unsigned char)body[i]);
    sum += (uint32_t)v;
  }
  rf_text(&rgfmt.out, "%%%02X%d%02X%s\n", len, type, sum & 0xFF, body);
}

static void rf_tekExtData(uint32_t address, const unsigned char *data, uint32_t count) {
  char body[16 + 2 * 64];
  int at = address < 0x10000 ? snprintf(body, sizeof body, "4%04X", address) : snprintf(body, sizeof body, "8%08X", address);
  for (uint32_t i = 0; i < count; i++) at += snprintf(body + at, sizeof body - (size_t)at, "%02X", data[i]);
  rf_tekLine(6, body);
}

static void rf_tekExtWrite(void) {
  rgfmt_cut(rf_textMax(32), 1, rf_tekExtData);
  uint32_t start = rgobj_startAddress();
  char body[16];
  if (start > 0xFFFF) snprintf(body, sizeof body, "8%08X", start);
  else snprintf(body, sizeof body, "4%04X", start);
  rf_tekLine(8, body);
  rf_text(&rgfmt.out, "\n");
}

/* ------------------------------------------------------------ raw binary */

static struct {
  int64_t base;    /* subtracted from an address to give its file offset */
  uint32_t next;   /* end of the previous record */
} rf_bin;

/* The gap byte of an address: the fill value's byte for its place in a
** 32-bit word, else in a 16-bit word, else its low byte. */
static unsigned char rf_gapByte(uint32_t a) {
  uint32_t f = rgopt.fillGiven ? rgopt.fill : 0;
  uint32_t v = f >> (8 * (rgimg.map32[a % 4] & 3));
  if (v != 0) return (unsigned char)v;
  v = f >> (8 * (rgimg.map16[a % 2] & 1));
  if (v != 0) return (unsigned char)v;
  return (unsigned char)f;
}

static void rf_gaps(uint32_t from, uint32_t to) {
  unsigned char buf[1024];
  while (from < to) {
    uint32_t n = to - from < sizeof buf ? to - from : (uint32_t)sizeof buf;
    for (uint32_t i = 0; i < n; i++) buf[i] = rf_gapByte(from + i);
    rf_bytes(buf, n);
    from += n;
  }
}

static void rf_binData(uint32_t address, const unsigned char *data, uint32_t count) {
  if (rf_bin.next < address) rf_gaps(rf_bin.next, address);
  rf_seek((int64_t)address - rf_bin.base);
  rf_bytes(data, count);
  rf_bin.next = address + count;
}

/* The image as raw bytes from file offset address - base; with padEnd the
** file is padded up to the -F end address. */
static void rf_binaryImage(int64_t base, int padEnd) {
  rf_bin.base = base;
  rf_bin.next = rgimg_lowest();
  uint32_t max = rgopt.maxLen > 0 && rgopt.maxLen <= 1023 ? rgopt.maxLen : 1024;
  rgfmt_cut(max, 0, rf_binData);
  if (padEnd && rgopt.fillEndGiven) {
    rf_seek((int64_t)rf_bin.next - base);
    rf_gaps(rf_bin.next, rgopt.fillEnd);
  }
}

static void rf_binaryWrite(void) { rf_binaryImage(rgopt.binBaseGiven ? rgopt.binBase : rgimg_lowest(), 1); }

/* ------------------------------------------------------------ UBROF */

static void rf_crcFeed(unsigned char b) {
  for (int bit = 0; bit < 8; bit++) {
    uint32_t feedback = (rgfmt.crc >> 15 & 1) ^ (uint32_t)(b >> bit & 1);
    rgfmt.crc = rgfmt.crc << 1 & 0xFFFF;
    if (feedback) rgfmt.crc ^= 0x8005;
  }
}

static void rf_ubyte(unsigned char b) {
  rf_crcFeed(b);
  rf_bytes(&b, 1);
}

static void rf_u16(uint32_t v) {
  unsigned char f[2];
  rgobj_put16(f, v, 1);
  rf_ubyte(f[0]);
  rf_ubyte(f[1]);
}

static void rf_u32(uint32_t v) {
  unsigned char f[4];
  rgobj_put32(f, v, 1);
  for (int i = 0; i < 4; i++) rf_ubyte(f[i]);
}

/* The register's value, written and not fed. */
static void rf_ucheck(void) {
  unsigned char f[2];
  rgobj_put16(f, rgfmt.crc, 1);
  rf_bytes(f, 2);
}

static void rf_ubrofIdent(void) {
  time_t now = osdep_time();
  struct tm *t = localtime(&now);
  unsigned char day = (unsigned char)t->tm_mday, month = (unsigned char)(t->tm_mon + 1), year = (unsigned char)t->tm_year;
  rf_ubyte('M');
  rf_ubyte(day);
  rf_ubyte(month);
  rf_ubyte(year);
  rf_ubyte('?');
  rf_ucheck();
  rgfmt.crc = 0;
  rf_ubyte(1);
  rf_ubyte(4);
  rf_ubyte(rgimg.map16[0] == 0 ? 3 : 2);
  rf_ubyte(16);
  rf_ubyte(day);
  rf_ubyte(month);
  rf_ubyte(year);
  const char *name = rgopt.outName, *dot = strrchr(name, '.');
  size_t len = dot != nullptr ? (size_t)(dot - name) : strlen(name);
  if (len > 255) len = 255;
  rf_ubyte((unsigned char)len);
  for (size_t i = 0; i < len; i++) rf_ubyte((unsigned char)name[i]);
}

static void rf_ubrofSymbol(const RgSym *s) {
  static const struct {
    const char *psect;
    int code;
  } kSegs[] = {{"data", 3}, {"bss", 3}, {"rbss", 2}, {"rdata", 2}, {"strings", 2}, {"rbit", 5}, {"text", 1}, {"code", 1}};
  int code = 0, kind = 3;
  for (const auto &g : kSegs)
    if (strcmp(s->psect, g.psect) == 0) code = g.code, kind = 4;
  if (s->flags & 0x10) kind = (s->flags & 0xF) == 6 ? 5 : kind - 2;
  int hash = s->name[0] >= '0' && s->name[0] <= '9';
  size_t len = strlen(s->name);
  if (len + (size_t)hash > 255) len = 255 - (size_t)hash;
  rf_ubyte('L');
  rf_ubyte((unsigned char)kind);
  rf_u16((uint32_t)code);
  rf_u32(s->value);
  rf_ubyte((unsigned char)(len + (size_t)hash));
  if (hash) rf_ubyte('#');
  for (size_t i = 0; i < len; i++) rf_ubyte((unsigned char)s->name[i]);
  for (int i = 0; i < 3; i++) rf_ubyte(0);
}

static void rf_ubrofData(uint32_t address, const unsigned char *data, uint32_t count) {
  rf_ubyte('Q');
  rf_ubyte(1);
  rf_u32(address);
  rf_ubyte('9');
  rf_ubyte((unsigned char)count);
  for (uint32_t i = 0; i < count; i++) rf_ubyte(data[i]);
}

static void rf_ubrofWrite(void) {
  rgfmt_cut(rgopt.maxLen > 0 && rgopt.maxLen < 255 ? rgopt.maxLen : 255, 1, rf_ubrofData);
  rf_ubyte('=');
  rf_ubyte(0);
  rf_ubyte(0);
  rf_u32(rgobj_startAddress());
  rf_ucheck();
  unsigned char end = 0xFF;
  rf_bytes(&end, 1);
}

/* ------------------------------------------------------------ header formats */

#define SPECIAL(name) rgobj.special[RGOBJ_SYM_##name]

/* The MS-DOS allocation in paragraphs, which CP/M-86 shares. */
static void rf_dosAlloc(uint32_t *minAlloc, uint32_t *maxAlloc) {
  uint32_t top;
  if (rgopt.exeMemGiven) {
    top = rgopt.exeMem + SPECIAL(__Hbss);
    top = top > 0xFFFFF ? 0xFFFFF : top + 15;
  } else {
    top = 0x1000F;
  }
  *maxAlloc = (top - SPECIAL(__Hdata)) / 16 + 2;
  uint32_t least = (SPECIAL(__Hbss) - SPECIAL(__Hdata) + 4096) / 16;
  *minAlloc = least < *maxAlloc ? least : *maxAlloc;
}

static void rf_textAtZero(void) {
  if (rgimg_lowest() != 0) alert_fatal(412);
}

/* Extends the file with zero bytes to size. */
static void rf_extend(uint32_t size) {
  if (fseek(rgfmt.out.fp, 0, SEEK_END) != 0) alert_fatal(413, rgfmt.out.name);
  long at = ftell(rgfmt.out.fp);
  unsigned char zero[512] = {};
  while (at >= 0 && (uint32_t)at < size) {
    uint32_t n = size - (uint32_t)at < sizeof zero ? size - (uint32_t)at : (uint32_t)sizeof zero;
    rf_bytes(zero, n);
    at += n;
  }
}

/* The relocation table goes into the MS-DOS header for -L with the
** symbol "Dos_hdr" and no value for it. */
static int rf_dosHeaderRelocs(void) { return rgopt.large && strcmp(rgopt.relocSym, "Dos_hdr") == 0 && !rgobj.relocPosSet; }

static void rf_dosWrite(void) {
  rf_textAtZero();
  uint32_t count = 0, *relocs = rf_dosHeaderRelocs() ? rgobj_relocations(&count) : nullptr;
  uint32_t hs = 256;
  if (relocs != nullptr) {
    uint32_t need = ((4 * count + 12) & ~15u) + 80;
    hs = need > 256 ? need : 256;
  }
  rf_binaryImage(-(int64_t)hs, 0);
  unsigned char *h = (unsigned char *)calloc(hs, 1);
  if (h == nullptr) alert_fatal(296);
  uint32_t minAlloc, maxAlloc;
  rf_dosAlloc(&minAlloc, &maxAlloc);
  uint32_t ss, sp;
  if (SPECIAL(__Bstack) != 0) ss = SPECIAL(__Bstack) / 16, sp = SPECIAL(__Hstack);
  else ss = SPECIAL(__Bdata) / 16, sp = SPECIAL(__Hbss) + 2048;
  uint32_t textEnd = SPECIAL(__Htext) - SPECIAL(__Ltext) + SPECIAL(__Btext);
  uint32_t dataEnd = SPECIAL(__Hdata) - SPECIAL(__Ldata) + SPECIAL(__Bdata);
  uint32_t size = (textEnd > dataEnd ? textEnd : dataEnd) + hs;
  /* The 28-byte header: signature, bytes in the last page, pages,
  ** relocations, header paragraphs, minimum and maximum allocation, SS,
  ** SP, checksum, IP, CS, relocation table offset, overlay. */
  const uint32_t fields[14] = {0x5A4D, size % 512, (size + 511) / 512, relocs ? count : 0, hs / 16, minAlloc, maxAlloc,
                               ss, sp, 0, rgobj_startAddress(), 0, relocs ? 80u : 0u, 0};
  for (int i = 0; i < 14; i++) rgobj_put16(h + 2 * i, fields[i], 1);
  for (uint32_t i = 0; relocs != nullptr && i < count; i++) {
    uint32_t a = relocs[i];
    rgobj_put16(h + 80 + 4 * i, a & 0xF, 1);
    rgobj_put16(h + 82 + 4 * i, ((a >> 16) << 12 | a >> 4) & 0xFFFF, 1);
  }
  rf_seek(0);
  rf_bytes(h, hs);
  free(h);
  free(relocs);
  rf_extend(size);
}

/* CP/M-86: two group descriptors (form byte, then length, base, minimum
** and maximum in paragraphs, 16 bits each) and zeros up to 128 bytes.  With
** -L the relocations become a segment fixup table: sorted by address, at
** the file's end rounded up to 128 bytes, 4 bytes each (the groups, high
** nibble the group holding the fixup and low nibble the code group 1; the
** paragraph, 16 bits; the offset in the paragraph, a byte), and byte 127 of
** the header gets bit 0x80.  A code-group fixup must come first. */
#define RF_CPM_FIXUPS 7500

static int rf_cmp32(const void *a, const void *b) {
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  return x < y ? -1 : x > y;
}

static void rf_cpmWrite(void) {
  rf_binaryImage(-128, 0);
  unsigned char h[128] = {};
  uint32_t minAlloc, maxAlloc;
  rf_dosAlloc(&minAlloc, &maxAlloc);
  uint32_t code = (SPECIAL(__Bdata) + 15) / 16;
  uint32_t data = (SPECIAL(__Bbss) + 4 * rgobj.relocCount + 4 - SPECIAL(__Bdata) + 15) / 16;
  const uint32_t groups[2][5] = {{1, code, 0, code, code}, {2, data, 0, data + minAlloc, data + maxAlloc}};
  for (int g = 0; g < 2; g++) {
    h[9 * g] = (unsigned char)groups[g][0];
    for (int i = 1; i < 5; i++) rgobj_put16(h + 9 * g + 2 * i - 1, groups[g][i], 1);
  }
  if (rgopt.large) {
    uint32_t n, *v = rgobj_relocations(&n);
    if (n > RF_CPM_FIXUPS) alert_fatal(428);
    qsort(v, n, sizeof *v, rf_cmp32);
    if (n > 0 && v[0] >= code * 16) alert_fatal(429);
    rf_extend(0);
    long at = ftell(rgfmt.out.fp);
    rf_extend(((uint32_t)at + 127) & ~127u);
    for (uint32_t i = 0; i < n; i++) {
      unsigned char f[4];
      f[0] = (unsigned char)((v[i] < code * 16 ? 1 : 2) << 4 | 1);
      rgobj_put16(f + 1, (v[i] >> 4) & 0xFFFF, 1);
      f[3] = (unsigned char)(v[i] & 15);
      rf_bytes(f, 4);
    }
    free(v);
    h[127] |= 0x80;
  }
  rf_seek(0);
  rf_bytes(h, sizeof h);
}

/* 68000 symbols: the name (7 characters at most) zero-padded to 8 bytes, a
** 16-bit type from the psect's first letter and the 32-bit value. */
static void rf_68kSymbol(const RgSym *s) {
  if (!rgopt.symIncluded || rgopt.n64) return;
  if (rgfmt.symTemp == nullptr) rgfmt.symTemp = rf_temp(&rgfmt.symTempName);
  unsigned char e[14] = {};
  strncpy((char *)e, s->name, 7);
  int c = s->psect[0];
  uint32_t type = c == '_' || c == 't' ? 0xA200 : c == 'b' ? 0xA100 : c == 'd' ? 0xA400 : 0;
  rgobj_put16(e + 8, type, 1);
  rgobj_put32(e + 10, s->value, 1);
  if (fwrite(e, 1, sizeof e, rgfmt.symTemp) != sizeof e) alert_fatal(413, rgfmt.symTempName);
  rgfmt.symCount++;
}


/* The 68000 relocation table, unpadded: the first address (32 bits), then
** per further address its distance from the one before, a byte 1 standing
** for 254 while more than 254 remain; a 0 byte ends it.  An equal address
** adds nothing (its distance 0 would end the table).  No relocations give
** a first address of 0. */
static void rf_68kRelocs(void) {
  uint32_t n, *v = rgobj_relocations(&n);
  qsort(v, n, sizeof *v, rf_cmp32);
  unsigned char f[4];
  rgobj_put32(f, n > 0 ? v[0] : 0, 1);
  rf_bytes(f, 4);
  for (uint32_t i = 1; i < n; i++) {
    uint32_t d = v[i] - v[i - 1];
    if (d == 0) continue;
    unsigned char one = 1, step;
    for (; d > 254; d -= 254) rf_bytes(&one, 1);
    step = (unsigned char)d;
    rf_bytes(&step, 1);
  }
  if (n > 0) {
    unsigned char zero = 0;
    rf_bytes(&zero, 1);
  }
  free(v);
}

/* Copies a temporary to the output at its current position. */
static void rf_copyTemp(FILE *fp, const char *name) {
  unsigned char buf[4096];
  size_t got;
  if (fflush(fp) != 0 || fseek(fp, 0, SEEK_SET) != 0) alert_fatal(417, name);
  while ((got = fread(buf, 1, sizeof buf, fp)) > 0) rf_bytes(buf, got);
  if (ferror(fp)) alert_fatal(414, name);
}

static void rf_68kWrite(void) {
  rf_textAtZero();
  if (rgopt.p68kGiven) {
    unsigned char f[4];
    rgobj_put32(f, rgopt.p68kValue, 1);
    rgimg_store(f, 2, 4);
  }
  rf_binaryImage(-28, 0);
  rf_extend(0);
  if (rgfmt.symTemp != nullptr) rf_copyTemp(rgfmt.symTemp, rgfmt.symTempName);
  if (rgopt.reloc) rf_68kRelocs();
  unsigned char h[28] = {};
  rgobj_put16(h, 0x601A, 1);
  rgobj_put32(h + 2, SPECIAL(__Htext), 1);
  rgobj_put32(h + 6, SPECIAL(__Lbss) - SPECIAL(__Htext), 1);
  rgobj_put32(h + 10, SPECIAL(__Hbss) - SPECIAL(__Lbss), 1);
  rgobj_put32(h + 14, 14 * rgfmt.symCount, 1);
  rf_seek(0);
  rf_bytes(h, sizeof h);
}

/* -N: a 64-byte header of 32-bit words: 0x04100301, 64, the text size, the
** data size, the bss size and the memory end, then zeros; the relocation
** table (the 68000 form) at file offset __Bdata + __Hdata + 64. */
static void rf_n64Write(void) {
  rf_textAtZero();
  rf_binaryImage(-64, 0);
  if (rgopt.reloc) {
    rf_seek((int64_t)SPECIAL(__Bdata) + SPECIAL(__Hdata) + 64);
    rf_68kRelocs();
  }
  unsigned char h[64] = {};
  const uint32_t words[6] = {0x04100301, 64, SPECIAL(__Htext), SPECIAL(__Hdata) - SPECIAL(__Ldata),
                             SPECIAL(__Hbss) - SPECIAL(__Hdata), SPECIAL(__Hbss) + (rgopt.n64Given ? rgopt.n64Value : 0x10000)};
  for (int i = 0; i < 6; i++) rgobj_put32(h + 4 * i, words[i], 1);
  rf_seek(0);
  rf_bytes(h, sizeof h);
}


/* COFF: the published layout, 20-byte file header, 28-byte optional header
** and three 40-byte section headers; the symbols (18 bytes each, names in
** the string table) go to the symbol temporary as they are read and their
** names to the second temporary. */
#define RF_COFF_HEADER (20 + 28 + 3 * 40)

static void rf_coffSymbol(const RgSym *s) {
  if (rgfmt.symTemp == nullptr) rgfmt.symTemp = rf_temp(&rgfmt.symTempName);
  if (rgfmt.strTemp == nullptr) rgfmt.strTemp = rf_temp(&rgfmt.strTempName);
  int c = s->psect[0];
  int section = c == '_' || c == 't' ? 1 : c == 'd' ? 2 : c == 'b' ? 3 : c == 0 && (s->flags & 6) != 0 ? 0 : -1;
  unsigned char e[18] = {};
  rgobj_put32(e + 4, 4 + rgfmt.strSize, 1);
  rgobj_put32(e + 8, s->value, 1);
  rgobj_put16(e + 12, (uint32_t)section & 0xFFFF, 1);
  e[16] = 2;
  size_t n = strlen(s->name) + 1;
  if (fwrite(e, 1, sizeof e, rgfmt.symTemp) != sizeof e) alert_fatal(413, rgfmt.symTempName);
  if (fwrite(s->name, 1, n, rgfmt.strTemp) != n) alert_fatal(413, rgfmt.strTempName);
  rgfmt.strSize += (uint32_t)n;
  rgfmt.symCount++;
}

static uint32_t rf_round4(uint32_t v) { return (v + 3) & ~3u; }

static void rf_coffWrite(void) {
  if (rgopt.coffUT && SPECIAL(__Bdata) == 0) SPECIAL(__Bdata) = SPECIAL(__Htext);
  uint32_t btext = SPECIAL(__Btext);
  if (btext != 0 && btext < RF_COFF_HEADER) alert_fatal(415);
  uint32_t t = btext != 0 ? btext : RF_COFF_HEADER;
  uint32_t tsize = rf_round4(SPECIAL(__Htext) - SPECIAL(__Ltext));
  uint32_t dsize = rf_round4(SPECIAL(__Hdata) - SPECIAL(__Ldata));
  uint32_t bsize = rf_round4(SPECIAL(__Hbss) - SPECIAL(__Lbss));
  uint32_t symptr = SPECIAL(__Bdata) + t + dsize;
  rf_binaryImage((int64_t)btext - t, 0);
  unsigned char h[RF_COFF_HEADER] = {};
  uint32_t magic = rgopt.coffUT ? 408 : rgopt.coffMagicGiven ? rgopt.coffMagic : 336;
  rgobj_put16(h, magic, 1);
  rgobj_put16(h + 2, 3, 1);
  rgobj_put32(h + 4, (uint32_t)osdep_time(), 1);
  rgobj_put32(h + 8, symptr, 1);
  rgobj_put32(h + 12, rgfmt.symCount, 1);
  rgobj_put16(h + 16, 28, 1);
  rgobj_put16(h + 18, 0x207, 1);
  unsigned char *o = h + 20;
  rgobj_put16(o, rgopt.coffUT ? 0x107 : 0x10B, 1);
  const uint32_t opt[6] = {tsize, dsize, bsize, rgobj_startAddress(), SPECIAL(__Ltext), SPECIAL(__Ldata)};
  for (int i = 0; i < 6; i++) rgobj_put32(o + 4 + 4 * i, opt[i], 1);
  const struct {
    const char *name;
    uint32_t addr, size, offset, flags;
  } sections[3] = {{".text", SPECIAL(__Ltext), tsize, t, 0x20},
                   {".data", SPECIAL(__Ldata), dsize, SPECIAL(__Bdata) + t, 0x40},
                   {".bss", SPECIAL(__Lbss), bsize, 0, 0x80}};
  for (int i = 0; i < 3; i++) {
    unsigned char *sh = h + 48 + 40 * i;
    memcpy(sh, sections[i].name, strlen(sections[i].name));
    rgobj_put32(sh + 8, sections[i].addr, 1);
    rgobj_put32(sh + 12, sections[i].addr, 1);
    rgobj_put32(sh + 16, sections[i].size, 1);
    rgobj_put32(sh + 20, sections[i].offset, 1);
    rgobj_put32(sh + 36, sections[i].flags, 1);
  }
  rf_seek(symptr);
  if (rgfmt.symTemp != nullptr) rf_copyTemp(rgfmt.symTemp, rgfmt.symTempName);
  unsigned char size[4];
  rgobj_put32(size, 4 + rgfmt.strSize, 1);
  rf_bytes(size, 4);
  if (rgfmt.strTemp != nullptr) rf_copyTemp(rgfmt.strTemp, rgfmt.strTempName);
  rf_seek(0);
  rf_bytes(h, sizeof h);
}


/* ------------------------------------------------------------ segmented formats */

/* The image bytes of [address, address + count) into out: pages that do
** not exist give gap bytes (no page is created). */
static void rf_imageBytes(uint32_t address, uint32_t count, unsigned char *out) {
  for (uint32_t i = 0; i < count; i++) {
    uint32_t a = address + i;
    RgPage *p = rgimg_find(a / RGIMG_PAGE);
    out[i] = p != nullptr ? rgimg_load(a / RGIMG_PAGE)->buf[a % RGIMG_PAGE] : rf_gapByte(a);
  }
}

/* Writes a segment's bytes (count of them from its address) at the current
** position. */
static void rf_segmentData(const RgSegment *g, uint32_t count) {
  unsigned char buf[1024];
  for (uint32_t done = 0; done < count;) {
    uint32_t n = count - done < sizeof buf ? count - done : (uint32_t)sizeof buf;
    rf_imageBytes(g->address + done, n, buf);
    rf_bytes(buf, n);
    done += n;
  }
}

/* The symbol records of -x and -A, 16 bytes then the name (not ended):
** value (32 bits), segment number (16), type code (one byte: 1 no psect, 2
** "_TEXT", "text" or "ltext", 4 "bss" or "lbss", 3 any other; 0x20 added
** for a global), a zero byte, the name's length (16), six zero bytes.  SYM
** entries take their psect's name, XSYM entries that of their segment
** (numbered from 1; 0 is none). */
static void rf_segSymbolRecord(const RgSym *s, uint32_t segment) {
  if (rgfmt.symTemp == nullptr) rgfmt.symTemp = rf_temp(&rgfmt.symTempName);
  const char *ps = s->psect != nullptr ? s->psect : "";
  uint32_t code = ps[0] == 0 ? 1
                  : strcmp(ps, "_TEXT") == 0 || strcmp(ps, "text") == 0 || strcmp(ps, "ltext") == 0 ? 2
                  : strcmp(ps, "bss") == 0 || strcmp(ps, "lbss") == 0 ? 4
                  : 3;
  if (s->flags & 0x10) code += 0x20;
  size_t n = strlen(s->name);
  if (n > 0xFFFF) n = 0xFFFF;
  unsigned char e[16] = {};
  rgobj_put32(e, s->value, 1);
  rgobj_put16(e + 4, segment, 1);
  e[6] = (unsigned char)code;
  rgobj_put16(e + 8, (uint32_t)n, 1);
  if (fwrite(e, 1, sizeof e, rgfmt.symTemp) != sizeof e || fwrite(s->name, 1, n, rgfmt.symTemp) != n)
    alert_fatal(413, rgfmt.symTempName);
  rgfmt.symCount++;
  rgfmt.symBytes += 16 + (uint32_t)n;
}

static void rf_segSymbol(const RgSym *s) { rf_segSymbolRecord(s, 0); }

/* The length of a segment's data: up to its highest written byte (0 when
** none is written). */
static uint32_t rf_segmentUsed(const RgSegment *g) {
  uint64_t segEnd = (uint64_t)g->address + g->size, end = g->address;
  uint32_t n, *order = rgimg_sorted(&n);
  for (uint32_t i = 0; i < n; i++) {
    RgPage *p = rgimg_find(order[i]);
    if (p->lo >= p->hi || p->lo >= segEnd || p->hi <= g->address) continue;
    uint64_t from = p->lo > g->address ? p->lo : g->address;
    uint64_t to = p->hi < segEnd ? p->hi : segEnd;
    if (to <= end) continue;
    p = rgimg_load(order[i]);
    const unsigned char *w = p->buf + RGIMG_PAGE;
    for (uint64_t a = to; a > from; a--)
      if (w[(a - 1) % RGIMG_PAGE]) {
        end = a;
        break;
      }
  }
  free(order);
  return (uint32_t)(end - g->address);
}

/* -A: a 40-byte header: "MR", the header size (40 + 56 per segment, 16
** bits), the segment count (16), the start address's low 16 bits, the first
** code segment's selector (16), the model flags (16), the -A value (32),
** the file size (32), the symbol count (32), zeros.  Then per segment a
** 56-byte descriptor: kind, selector (16 bits each), file offset, file
** size, memory size, relocation count (32 each), zeros.  After the
** descriptors each segment's data followed by its relocation offsets (32
** bits each with is386, else 16), and last the symbols. */
static void rf_segExeWrite(void) {
  uint32_t count = rgobj.segCount, hs = 40 + 56 * count;
  int wide = SPECIAL(is386) != 0;
  uint32_t at = hs, codeSel = 0;
  int haveCode = 0;
  unsigned char *d = (unsigned char *)calloc(56 * count + 1, 1);
  if (d == nullptr) alert_fatal(296);
  rf_seek(hs);
  for (uint32_t i = 0; i < count; i++) {
    const RgSegment *g = &rgobj.segments[i];
    if (g->kind == 1 && !haveCode) codeSel = g->selector, haveCode = 1;
    uint32_t used = rf_segmentUsed(g);
    unsigned char *e = d + 56 * i;
    rgobj_put16(e, (uint32_t)g->kind, 1);
    rgobj_put16(e + 2, g->selector, 1);
    rgobj_put32(e + 4, at, 1);
    rgobj_put32(e + 8, used, 1);
    rgobj_put32(e + 12, g->size, 1);
    rgobj_put32(e + 16, g->relocCount, 1);
    rf_segmentData(g, used);
    for (uint32_t k = 0; k < g->relocCount; k++) {
      unsigned char f[4];
      if (wide) rgobj_put32(f, g->relocs[k], 1);
      else rgobj_put16(f, g->relocs[k], 1);
      rf_bytes(f, wide ? 4 : 2);
    }
    at += used + g->relocCount * (wide ? 4u : 2u);
  }
  if (rgfmt.symTemp != nullptr) rf_copyTemp(rgfmt.symTemp, rgfmt.symTempName);
  uint32_t size = at + rgfmt.symBytes;
  unsigned char h[40] = {'M', 'R'};
  uint32_t model = (SPECIAL(is386) ? 8 : 4) + (SPECIAL(large_code) ? 2 : 0) + (SPECIAL(large_data) ? 1 : 0);
  rgobj_put16(h + 2, hs, 1);
  rgobj_put16(h + 4, count, 1);
  rgobj_put16(h + 6, rgobj_startAddress() & 0xFFFF, 1);
  rgobj_put16(h + 8, codeSel, 1);
  rgobj_put16(h + 10, model, 1);
  rgobj_put32(h + 12, rgopt.segExeValue, 1);
  rgobj_put32(h + 16, size, 1);
  rgobj_put32(h + 20, rgfmt.symCount, 1);
  rf_seek(0);
  rf_bytes(h, sizeof h);
  rf_bytes(d, 56 * count);
  free(d);
}

/* -x: a 16-byte header: magic 0x206 (16 bits), the processor letter ("J"
** for a processor word starting with "3", else "i") and a zero byte, the
** segment count (16), the symbol bytes (32), the start address (32), two
** zero bytes.  Then per segment 16 bytes: kind, flags, selector, a zero
** word (16 bits each), the size rounded up to 16 and the address (32
** each); then each segment's data over its rounded size; then the
** symbols.  There is no extended header. */
static void rf_xoutWrite(void) {
  uint32_t count = rgobj.segCount;
  unsigned char h[16] = {};
  rgobj_put16(h, 0x206, 1);
  h[2] = rgopt.xoutCpu != nullptr && rgopt.xoutCpu[0] == '3' ? 'J' : 'i';
  rgobj_put16(h + 4, count, 1);
  rgobj_put32(h + 6, rgfmt.symBytes, 1);
  rgobj_put32(h + 10, rgobj_startAddress(), 1);
  rf_seek(0);
  rf_bytes(h, sizeof h);
  for (uint32_t i = 0; i < count; i++) {
    const RgSegment *g = &rgobj.segments[i];
    unsigned char e[16] = {};
    rgobj_put16(e, (uint32_t)g->kind, 1);
    rgobj_put16(e + 2, g->flags, 1);
    rgobj_put16(e + 4, g->selector, 1);
    rgobj_put32(e + 8, (g->size + 15) & ~15u, 1);
    rgobj_put32(e + 12, g->address, 1);
    rf_bytes(e, sizeof e);
  }
  for (uint32_t i = 0; i < count; i++) rf_segmentData(&rgobj.segments[i], (rgobj.segments[i].size + 15) & ~15u);
  if (rgfmt.symTemp != nullptr) rf_copyTemp(rgfmt.symTemp, rgfmt.symTempName);
}

/* ------------------------------------------------------------ the table */

enum {
#define RF_FORMATS(X)                                     \
  X(INTEL, "Intel HEX", nullptr, rf_intelWrite)           \
  X(MOTOROLA, "Motorola", rf_motorolaSymbol, rf_motorolaWrite) \
  X(TEK, "Tektronix", nullptr, rf_tekWrite)               \
  X(TEKEXT, "extended Tekhex", nullptr, rf_tekExtWrite)   \
  X(BINARY, "binary", nullptr, rf_binaryWrite)            \
  X(UBROF, "UBROF", rf_ubrofSymbol, rf_ubrofWrite)        \
  X(DOS, "MS-DOS", nullptr, rf_dosWrite)                  \
  X(CPM, "CP/M-86", nullptr, rf_cpmWrite)                 \
  X(M68K, "68000", rf_68kSymbol, rf_68kWrite)             \
  X(N64, "-N", nullptr, rf_n64Write)                      \
  X(COFF, "COFF", rf_coffSymbol, rf_coffWrite)            \
  X(SEGEXE, "segmented", rf_segSymbol, rf_segExeWrite)    \
  X(XOUT, "x.out", rf_segSymbol, rf_xoutWrite)
#define RF_X(id, name, sym, write) RF_##id,
  RF_FORMATS(RF_X)
#undef RF_X
};

static const RgFormat kFormats[] = {
#define RF_X(id, name, sym, write) {name, sym, write},
    RF_FORMATS(RF_X)
#undef RF_X
};

void rgfmt_choose(void) {
  int f = rgopt.ubrof ? RF_UBROF
          : rgopt.segExe ? RF_SEGEXE
          : rgopt.xout ? RF_XOUT
          : rgopt.coff ? RF_COFF
          : rgopt.n64 ? RF_N64
          : rgopt.p68k ? RF_M68K
          : rgopt.cpm ? RF_CPM
          : rgopt.exe ? RF_DOS
          : rgopt.binary ? RF_BINARY
          : rgopt.tekExt ? RF_TEKEXT
          : rgopt.tek ? RF_TEK
          : rgopt.motorola ? RF_MOTOROLA
          : RF_INTEL;
  rgfmt.format = &kFormats[f];
}

void rgfmt_ident(const char *machine) {
  if (rgfmt.format == &kFormats[RF_UBROF]) rf_ubrofIdent();
}

void rgfmt_symbol(const RgSym *s) {
  if (rgfmt.sym.fp != nullptr) rf_text(&rgfmt.sym, "%04x %s\n", s->value, s->name);
  if (rgfmt.format->symbol != nullptr) rgfmt.format->symbol(s);
}

void rgfmt_xsym(const RgSym *s, uint32_t segment) {
  if (rgfmt.format == &kFormats[RF_SEGEXE] || rgfmt.format == &kFormats[RF_XOUT]) rf_segSymbolRecord(s, segment);
}

void rgfmt_placeRelocations(void) {
  if (!rgopt.reloc || rgopt.p68k || rgopt.cpm || rf_dosHeaderRelocs() || (rgopt.segExe && rgopt.large)) return;
  uint32_t n, *v = rgobj_relocations(&n);
  unsigned char f[2];
  uint32_t at = rgobj.relocPos;
  rgobj_put16(f, n, 0);
  rgimg_store(f, at, 2);
  at += 2;
  for (uint32_t i = 0; i < n; i++) {
    rgobj_put16(f, v[i] & 0xFFFF, 0);
    rgimg_store(f, at, 2);
    at += 2;
    if (rgopt.large) {
      rgobj_put16(f, v[i] >> 16, 0);
      rgimg_store(f, at, 2);
      at += 2;
    }
  }
  free(v);
}

void rgfmt_write(void) { rgfmt.format->write(); }
