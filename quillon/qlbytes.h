/*
** qlbytes: byte-order access, LEB128 and the text helpers of the converter.
**
** Byte order.  Every multi-byte value the binary formats read or write goes
** through quil_get16 ... quil_put128, which pick the little- or big-endian
** table at each call from quil_bytes.bigEndian (set by -b and by the ELF
** identification), so a change of the flag takes effect at the next call.
** 16-, 32- and 64-bit values travel as u64; a 128-bit value as two halves.
** The little-endian 128-bit form is low half then high half, the big-endian
** form high half then low half, each half in the table's order.  The put
** operations return the pointer just past what they wrote.
**
** LEB128 as DWARF defines it.  The put forms write at *cursor, advance it and
** return the number of bytes written; the get forms read at *cursor and
** advance it.  sleb128_get sign-extends from bit 6 of the last byte when
** fewer than 64 bits were read.
**
** Hexadecimal text (the hex image readers): hex_digit gives 0-15, or 65535
** for a character that is no hexadecimal digit; hex_byte reads two
** characters (65535 when either is not a digit; a first character that is
** not one stops the read, so a text ending early is never read past its
** terminator); hex_word reads four characters as high * 256 + low, where a
** bad low pair counts 65535 and a bad high pair gives 0xFFFF00 + low.
**
** Case-insensitive search: stristr (null for a null or empty text), strichr;
** strupper and strlower change a text in place and return it.
**
** Module state: quil_bytes, the byte-order flag.
*/
#ifndef ORVIK_QUILLON_QLBYTES_H
#define ORVIK_QUILLON_QLBYTES_H

#include <cstdint>

struct QuilBytesState {
  int bigEndian; /* 0 little-endian, 1 big-endian [0] */
};
extern QuilBytesState quil_bytes;
void quil_bytes_reset(void);

/* One byte order's operations, in the order read 16/32/64/128, write 16/32/64/128. */
struct QuilByteOrder {
  uint64_t (*get16)(const uint8_t *p);
  uint64_t (*get32)(const uint8_t *p);
  uint64_t (*get64)(const uint8_t *p);
  void (*get128)(const uint8_t *p, uint64_t *lo, uint64_t *hi);
  uint8_t *(*put16)(uint8_t *p, uint64_t v);
  uint8_t *(*put32)(uint8_t *p, uint64_t v);
  uint8_t *(*put64)(uint8_t *p, uint64_t v);
  uint8_t *(*put128)(uint8_t *p, uint64_t lo, uint64_t hi);
};
/* [0] little-endian, [1] big-endian, indexed by quil_bytes.bigEndian. */
extern const QuilByteOrder quil_byteOrders[2];

uint64_t quil_get8(const uint8_t *p);
uint64_t quil_get16(const uint8_t *p);
uint64_t quil_get32(const uint8_t *p);
uint64_t quil_get64(const uint8_t *p);
void quil_get128(const uint8_t *p, uint64_t *lo, uint64_t *hi);
uint8_t *quil_put8(uint8_t *p, uint64_t v);
uint8_t *quil_put16(uint8_t *p, uint64_t v);
uint8_t *quil_put32(uint8_t *p, uint64_t v);
uint8_t *quil_put64(uint8_t *p, uint64_t v);
uint8_t *quil_put128(uint8_t *p, uint64_t lo, uint64_t hi);

uint32_t uleb128_put(uint8_t **cursor, uint64_t value);
uint32_t sleb128_put(uint8_t **cursor, int64_t value);
uint64_t uleb128_get(const uint8_t **cursor);
int64_t sleb128_get(const uint8_t **cursor);

uint32_t hex_digit(int c);
uint32_t hex_byte(const char *text);
uint32_t hex_word(const char *text);

char *stristr(const char *text, const char *pattern);
char *strichr(const char *text, int c);
char *strupper(char *text);
char *strlower(char *text);

#endif
