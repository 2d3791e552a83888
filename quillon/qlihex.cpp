// Intel HEX images: identify, read into the model's data list, write it.
#include <cctype>
#include <cstring>

#include "alert.h"
#include "qlbytes.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "vector.h"

// Recognises Intel HEX by its first line, reads its records into the model's data list and writes
// that list back. The reader carries a base address from one record to the next: types 2 and 4 set
// it, and a data record passes base plus its own 16-bit address to quil_add_data. The writer does
// the reverse, sending a type 4 record when the upper address bits change.
enum { IH_LINE_MAX = 511 };

static void ih_chop(char *line, long *len) {
  while (*len > 0 && strchr("\t\n\v\f\r ", line[*len - 1])) line[--*len] = 0;
}

int quil_ihex_identify(FILE *fp) {
  char line[IH_LINE_MAX + 1];
  int tooLong;
  long n = quil_read_line(fp, line, sizeof line, &tooLong);
  if (n < 0 || line[0] != ':') return 0;
  ih_chop(line, &n);
  if ((n - 1) % 2 != 0) return 0;
  uint32_t sum = 0;
  for (long i = 1; i < n; i += 2) {
    uint32_t b = hex_byte(line + i);
    if (b > 255) return 0;
    sum += b;
  }
  return (sum & 0xFF) == 0;
}

int quil_ihex_read(FILE *fp, const char *name) {
  char line[IH_LINE_MAX + 1];
  uint8_t bytes[256];
  uint64_t base = 0;
  int tooLong;
  long n;
  for (int lineNo = 1; (n = quil_read_line(fp, line, sizeof line, &tooLong)) >= 0; lineNo++) {
    ih_chop(line, &n);
    // Eleven characters is the shortest record: colon, count, four address digits, type and
    // checksum, as in ":00000001FF". A blank line fails here too.
    if (tooLong || line[0] != ':' || n < 11) {
      alert_msg(635, name, lineNo);
      return 0;
    }
    uint32_t count = hex_byte(line + 1), addr = hex_word(line + 3), type = hex_byte(line + 7);
    if (count > 255 || addr > 0xFFFF || type > 255) {
      alert_msg(635, name, lineNo);
      return 0;
    }
    if (type == 1) return 1;
    uint32_t sum = count + (addr >> 8) + (addr & 0xFF) + type;
    /* Unknown types carry no data for the reader: the checksum follows the type. */
    uint32_t dataLen = (type == 0 || (type >= 2 && type <= 5)) ? count : 0;
    // The count comes from the file, so the digits it promises must fit in the line before they
    // are read: 16 data bytes need 9 + 32 + 2 = 43 characters.
    if (9 + 2 * (long)dataLen + 2 > n) {
      alert_msg(635, name, lineNo);
      return 0;
    }
    for (uint32_t i = 0; i < dataLen; i++) {
      uint32_t b = hex_byte(line + 9 + 2 * i);
      if (b > 255) {
        alert_msg(635, name, lineNo);
        return 0;
      }
      bytes[i] = (uint8_t)b;
      sum += b;
    }
    uint32_t check = hex_byte(line + 9 + 2 * dataLen);
    if (check > 255) {
      alert_msg(635, name, lineNo);
      return 0;
    }
    if (type == 0) {
      if (count != 0) quil_add_data(base + addr, count, bytes, 0);
    } else if (type == 2 || type == 4) {
      if (count < 2) {
        alert_msg(635, name, lineNo);
        return 0;
      }
      uint64_t v = (uint64_t)bytes[0] << 8 | bytes[1];
      // Bytes 12 00 give 0x12000 for type 2 and 0x12000000 for type 4; the new base replaces the
      // old one and is not added to it.
      base = type == 2 ? v * 16 : v * 65536;
    }
    if (((sum + check) & 0xFF) != 0) {
      alert_msg(636, name, lineNo);
      return 0;
    }
  }
  return 1;
}

static const char kHex[] = "0123456789ABCDEF";

static char *ih_byte(char *p, uint32_t b) {
  p[0] = kHex[(b >> 4) & 0xF];
  p[1] = kHex[b & 0xF];
  return p + 2;
}

int quil_ihex_write(FILE *fp, const char *name) {
  char rec[1 + 2 * (4 + 16 + 1) + 2];
  uint64_t upper = 0;
  Vector *data = quil_model.data;
  for (uint32_t i = 0; i < vec_size(data); i++) {
    const QuilData *d = (const QuilData *)vec_elementAt(data, i);
    // A run of 40 bytes becomes records of 16, 16 and 8.
    for (uint64_t off = 0; off < d->da_len; off += 16) {
      uint64_t a = d->da_addr + off;
      uint32_t n = (uint32_t)(d->da_len - off < 16 ? d->da_len - off : 16);
      // upper starts at 0, so data below 0x10000 needs no type 4 record before it.
      if ((a & ~(uint64_t)0xFFFF) != upper) {
        upper = a & ~(uint64_t)0xFFFF;
        uint32_t u = (uint32_t)(upper >> 16) & 0xFFFF;
        // For u = 0x0800 the bytes sum to 2 + 4 + 8 = 0x0E, so the checksum is F2; the last mask
        // turns 0x100 into 0.
        fprintf(fp, ":02000004%4.4X%2.2X\n", u, (0x100 - ((2 + 4 + (u >> 8) + (u & 0xFF)) & 0xFF)) & 0xFF);
      }
      uint32_t lo = (uint32_t)(a & 0xFFFF);
      uint32_t sum = n + (lo >> 8) + (lo & 0xFF);
      char *p = rec;
      *p++ = ':';
      p = ih_byte(p, n);
      p = ih_byte(p, lo >> 8);
      p = ih_byte(p, lo & 0xFF);
      p = ih_byte(p, 0);
      for (uint32_t k = 0; k < n; k++) {
        uint32_t b = d->da_data[off + k];
        sum += b;
        p = ih_byte(p, b);
      }
      p = ih_byte(p, (0x100 - (sum & 0xFF)) & 0xFF);
      *p++ = '\n';
      fwrite(rec, 1, (size_t)(p - rec), fp);
    }
  }
  fputs(":00000001FF\n", fp);
  return 1;
}
