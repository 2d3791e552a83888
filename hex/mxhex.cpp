// The hex tool's Intel HEX reader and writer.
#include "mxhex.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "alert.h"
#include "freecache.h"
#include "mximage.h"
#include "mxopt.h"
#include "outfile.h"
#include "zeldebug.h"

// Reads Intel HEX records into the image, and later walks the image's 64-byte blocks to write
// records out again. The state in mxhex links the two halves: options and inputs are collected
// first, reading then fills the image and notes any start segment, and writing applies the format,
// record length and break addresses. Files in use are recorded there too, so that mxhex_closeAll
// can find whatever is still open.
MxHexState mxhex;

void mxhex_reset(void) {
  // Closing comes first, because clearing the struct would lose the open file pointers and the
  // break list.
  mxhex_closeAll(0);
  free(mxhex.breaks);
  mxhex = MxHexState{};
  mxhex.format = MXF_INHX32;
  mxhex.recordLength = 16;
}

/* ---------------------------------------------------------------- input */

void mxhex_addInput(const char *arg, int forced) {
  if (mxhex.nInputs == MXHEX_MAX_INPUTS) alert_fatal(958, MXHEX_MAX_INPUTS);
  HexInput *in = &mxhex.inputs[mxhex.nInputs];
  *in = HexInput{};
  // Both pointers refer to the caller's text, which must outlive the input list.
  in->arg = arg;
  in->name = arg;
  in->end = 0xFFFFFFFFu;
  in->forced = forced;
  // "r100-1FFs200,a.hex" takes 0x100 to 0x1FF from a.hex and stores it with offset 0x200, each
  // number first passing through the mximg conversion. "r-1FF" keeps start 0, and "r100-" keeps
  // the highest end.
  const char *comma = strchr(arg, ',');
  if (comma != nullptr) {
    in->name = comma + 1;
    const char *p = arg;
    uint32_t v;
    if (*p == 'r' || *p == 'R') {
      p++;
      if (*p != '-') {
        if (!mxopt_number(p, MXNUM_HEX, &v, &p)) usage_error(MXH_INPUT);
        in->start = mximg_addr(v);
      }
      if (*p++ != '-') usage_error(MXH_INPUT);
      if (p != comma && *p != 's' && *p != 'S') {
        if (!mxopt_number(p, MXNUM_HEX, &v, &p)) usage_error(MXH_INPUT);
        in->end = mximg_end(v);
      }
    }
    if (*p == 's' || *p == 'S') {
      if (!mxopt_number(p + 1, MXNUM_HEX, &v, &p)) usage_error(MXH_INPUT);
      in->offset = mximg_addr(v);
    }
    if (p != comma) usage_error(MXH_INPUT);
  }
  mxhex.nInputs++;
}

static int mx_hexValue(int c) {
  return isdigit(c) ? c - '0' : isxdigit(c) ? tolower(c) - 'a' + 10 : -1;
}

/* One byte as two hex digits; anything else (end of file too) is fatal 942. */
static uint8_t mx_readByte(HexInput *in, uint32_t *sum) {
  int hi = mx_hexValue(getc_unlocked(in->fp));
  int lo = hi < 0 ? -1 : mx_hexValue(getc_unlocked(in->fp));
  if (lo < 0) alert_fatal(942, (int)in->record, in->name);
  uint8_t b = (uint8_t)(hi << 4 | lo);
  *sum += b;
  return b;
}

static void mx_readFile(int index) {
  HexInput *in = &mxhex.inputs[index];
  // Adding the index relies on the input kinds being consecutive values.
  uint8_t kind = (uint8_t)((MXK_INPUT1 + index) | (in->forced ? MXK_FORCED : 0));
  for (;;) {
    int c;
    // Everything up to the next colon is passed over, line ends and stray text alike.
    while ((c = getc_unlocked(in->fp)) != ':' && c != EOF) {
    }
    if (c == EOF) {
      // The data ran out before a type 01 record; what was read so far stays in the image.
      alert_msg(966, in->name);
      return;
    }
    in->record++;
    uint32_t sum = 0;
    uint8_t count = mx_readByte(in, &sum);
    uint32_t addr = mx_readByte(in, &sum) << 8;
    addr |= mx_readByte(in, &sum);
    uint8_t type = mx_readByte(in, &sum);
    uint8_t data[256];
    for (int i = 0; i < count; i++) data[i] = mx_readByte(in, &sum);
    uint32_t value = 0; /* the record's bytes as one big-endian number */
    // Four bytes 12 34 56 78 give 0x12345678, which type 03 splits into CS 0x1234 and IP 0x5678.
    // For type 04, bytes 00 01 make upper 0x10000.
    for (int i = 0; i < count && i < 4; i++) value = value << 8 | data[i];
    int done = 0;
    switch (type) {
    case 0: {
      // The range is tested on the file's own address, before the offset: with offset 0x200, a
      // byte at 0x180 must lie in the range as 0x180 and is stored at 0x380.
      uint32_t at = in->upper + addr;
      for (int i = 0; i < count; i++, at++)
        if (at >= in->start && at <= in->end) store_cell(data[i], at + in->offset, kind);
      break;
    }
    case 1: done = 1; break;
    case 3: {
      uint16_t cs = (uint16_t)(value >> 16), ip = (uint16_t)value;
      // The segment is shared by all inputs, so a second, different one is reported and then
      // replaces the first.
      if (mxhex.haveSegment && cs != mxhex.cs) alert_msg(2059, "CS");
      if (mxhex.haveSegment && ip != mxhex.ip) alert_msg(2059, "IP");
      mxhex.cs = cs;
      mxhex.ip = ip;
      mxhex.haveSegment = 1;
      break;
    }
    case 4: in->upper = (value & 0xFFFF) << 16; break;
    // Read but not kept: the type 05 record of the output comes from the option alone.
    case 5: break;
    default: alert_fatal(960, (unsigned)type, (int)in->record, in->name);
    }
    // With its checksum byte included, a good record sums to 0 modulo 256. The data bytes have
    // already been stored when a mismatch is found.
    mx_readByte(in, &sum);
    if ((sum & 0xFF) != 0) alert_msg(636, in->name, (int)in->record);
    if (done) return;
  }
}

void mxhex_readInputs(void) {
  for (int i = 0; i < mxhex.nInputs; i++) {
    HexInput *in = &mxhex.inputs[i];
    mximg.legend[MXK_INPUT1 + i].text = in->arg;
    in->fp = fopen(in->name, "r");
    if (in->fp == nullptr) alert_fatal(141, "input", in->name);
    /* A directory opens for reading but reads as an empty image. */
    struct stat st;
    if (fstat(fileno(in->fp), &st) == 0 && S_ISDIR(st.st_mode)) {
      fclose(in->fp);
      in->fp = nullptr;
      // Set after fclose, which may itself change errno.
      errno = EISDIR;
      alert_fatal(141, "input", in->name);
    }
    mx_readFile(i);
    fclose(in->fp);
    in->fp = nullptr;
  }
}

void mxhex_closeAll(int add) {
  for (int i = 0; i < mxhex.nInputs; i++) {
    HexInput *in = &mxhex.inputs[i];
    // mxhex_readInputs clears fp once a file is done, so with add set only inputs still open are
    // passed on.
    if (in->fp == nullptr) continue;
    fclose(in->fp);
    in->fp = nullptr;
    if (add) zeldebug_packageAdd(in->name);
  }
  if (mxhex.out != nullptr) outfile_abort(mxhex.out);
  mxhex.out = nullptr;
}

/* ---------------------------------------------------------------- options */

void mxhex_optFormat(const char *value) {
  const char *comma = strchr(value, ',');
  // The lengths are compared as well, so a mere prefix such as "INHX" matches nothing. An unknown
  // name leaves the format as it was.
  size_t n = comma != nullptr ? (size_t)(comma - value) : strlen(value);
  static const char *const kNames[] = {"INHX32", "INHX8M", "INHX032"};
  int format = -1;
  for (int i = 0; i < 3; i++)
    if (strlen(kNames[i]) == n && strncasecmp(kNames[i], value, n) == 0) format = i;
  if (format < 0) {
    char *name = strndup(value, n);
    alert_msg(1202, name);
    free(name);
  } else {
    mxhex.format = format;
  }
  if (comma != nullptr) {
    uint32_t len = mxopt_wholeNumber(comma + 1, MXNUM_DEC, MXH_FORMAT);
    // 128 is the ceiling because mx_writeRecords and mx_record have buffers for that many bytes.
    mxhex.recordLength = len == 0 || len > 128 ? 128 : (int)len;
  }
}

static int mx_cmpU32(const void *a, const void *b) {
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  // Compared, not subtracted: a difference of two 32-bit addresses may not fit an int.
  return x < y ? -1 : x > y;
}

void mxhex_optBreak(const char *value) {
  const char *p = value;
  for (;;) {
    uint32_t v;
    if (!mxopt_number(p, MXNUM_HEX, &v, &p) || (*p != ',' && *p != 0)) usage_error(MXH_BREAK);
    mxhex.breaks = (uint32_t *)realloc(mxhex.breaks, sizeof(uint32_t) * (size_t)(mxhex.nBreaks + 1));
    if (mxhex.breaks == nullptr) alert_fatal(296);
    mxhex.breaks[mxhex.nBreaks++] = mximg_addr(v);
    if (*p++ == 0) break;
  }
  // mx_isBreak uses a binary search, so the list is sorted again after each option, earlier values
  // included.
  qsort(mxhex.breaks, (size_t)mxhex.nBreaks, sizeof(uint32_t), mx_cmpU32);
}

void mxhex_optSla(const char *value) {
  mxhex.sla = mxopt_wholeNumber(value, MXNUM_HEX, MXH_SLA);
  mxhex.haveSla = 1;
}

/* ---------------------------------------------------------------- output */

static int mx_isBreak(uint32_t a) {
  return mxhex.nBreaks > 0 &&
         bsearch(&a, mxhex.breaks, (size_t)mxhex.nBreaks, sizeof(uint32_t), mx_cmpU32) != nullptr;
}

// Cells reserved for a checksum count as data here, whatever they hold.
static int mx_hasData(const MemBlock *b, int i) {
  int who = MXK_WHO(b->kind[i]);
  return who != MXK_UNUSED && who != MXK_DELETE;
}

static const char kHex[] = "0123456789ABCDEF";

/* One record: ":", count, address, type, the bytes and the checksum. */
static void mx_record(FILE *fp, uint32_t addr, uint8_t type, const uint8_t *bytes, int n) {
  // The longest record needs 1 + 8 + 256 + 2 + 1 = 268 characters, within the 272 here.
  char line[2 * 128 + 16];
  char *o = line;
  uint32_t sum = (uint32_t)n + (addr >> 8 & 0xFF) + (addr & 0xFF) + type;
  *o++ = ':';
  uint8_t head[4] = {(uint8_t)n, (uint8_t)(addr >> 8), (uint8_t)addr, type};
  for (uint8_t h : head) {
    *o++ = kHex[h >> 4];
    *o++ = kHex[h & 15];
  }
  for (int i = 0; i < n; i++) {
    *o++ = kHex[bytes[i] >> 4];
    *o++ = kHex[bytes[i] & 15];
    sum += bytes[i];
  }
  // The two's complement of the sum: 02 0000 04 0001 adds up to 7, so the checksum is F9.
  uint8_t ck = (uint8_t)(0x100 - (sum & 0xFF));
  *o++ = kHex[ck >> 4];
  *o++ = kHex[ck & 15];
  *o++ = '\n';
  fwrite(line, 1, (size_t)(o - line), fp);
}

static void mx_writeRecords(FILE *fp) {
  // Starting from 0 means that INHX32 writes no type 04 record for data below 0x10000.
  uint32_t announced = 0;
  int extWritten = 0;
  MemBlock *b = mximg.first;
  int i = 0;
  while (b != nullptr) {
    if (i == 64) {
      b = b->next;
      i = 0;
      continue;
    }
    if (!mx_hasData(b, i)) {
      i++;
      continue;
    }
    uint32_t addr = b->base + (uint32_t)i;
    // Blocks come in address order, so everything after this point is out of reach of 16 bits too.
    if (mxhex.format == MXF_INHX8M && addr > 0xFFFF) break;
    uint8_t bytes[128];
    int n = 0;
    uint32_t a = addr;
    // The first byte is always taken; the tests then ask whether the next may join it. With length
    // 16, data from 0x100 to 0x11F and a break at 0x108, records start at 0x100, 0x108 and 0x118.
    for (;;) {
      bytes[n++] = b->data[i++];
      a++;
      // Moving to the next block must come before mx_hasData, which would otherwise read index 64
      // or a null block.
      if (i == 64) {
        MemBlock *next = b->next;
        int adjacent = next != nullptr && next->base == b->base + 64;
        b = next;
        i = 0;
        if (!adjacent) break;
      }
      if ((a & 0xFFFF) == 0 || n >= mxhex.recordLength || mx_isBreak(a) || !mx_hasData(b, i)) break;
    }
    uint32_t upper = addr >> 16;
    if (upper != announced || (mxhex.format == MXF_INHX032 && !extWritten)) {
      uint8_t v[2] = {(uint8_t)(upper >> 8), (uint8_t)upper};
      mx_record(fp, 0, 4, v, 2);
      announced = upper;
      extWritten = 1;
    }
    mx_record(fp, addr & 0xFFFF, 0, bytes, n);
  }
  if (mxhex.haveSla) {
    uint8_t v[4] = {(uint8_t)(mxhex.sla >> 24), (uint8_t)(mxhex.sla >> 16), (uint8_t)(mxhex.sla >> 8),
                    (uint8_t)mxhex.sla};
    mx_record(fp, 0, 5, v, 4);
  }
  if (mxhex.haveSegment) {
    uint8_t v[4] = {(uint8_t)(mxhex.cs >> 8), (uint8_t)mxhex.cs, (uint8_t)(mxhex.ip >> 8), (uint8_t)mxhex.ip};
    mx_record(fp, 0, 3, v, 4);
  }
  fputs(":00000001FF\n", fp);
}

void mxhex_writeOutput(void) {
  if (mxhex.noOutput) return;
  const char *name = mxhex.outName != nullptr ? mxhex.outName : "stdout";
  mxhex.out = outfile_open(mxhex.outName);
  if (mxhex.out == nullptr) alert_fatal(378, "temporary output", name);
  mx_writeRecords(mxhex.out->fp);
  OutFile *of = mxhex.out;
  // Cleared before the commit, so that mxhex_closeAll cannot abort an output already being
  // committed.
  mxhex.out = nullptr;
  if (outfile_commit(of) != 0) alert_fatal(413, name);
}
