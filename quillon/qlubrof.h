/*
** qlubrof: the UBROF object dump (identify and dump; reading and writing
** are empty operations of the registry).
**
** Every byte goes through one reader that folds it into a CRC-16 (0x8005,
** the bits of a byte from the least significant, register 0 at the start
** and after each matched check-sum record) and keeps the last
** UBROF_LOG_MAX bytes since that record.  Multi-byte values are read most
** significant byte first; a counted string is a length byte and that many
** characters (at most 255, so it always fits its buffer).  A file that ends
** inside a record is message 1044 once: the missing bytes read as 0xFF and
** the dump ends at the next tag.  A fixed-size block cut short is 1045.
**
** quil_hexdump prints n bytes on stdout, 16 a line: "%04lX:" with the
** address of the line's first byte, " %02X" per byte, three blanks per
** missing byte of a short last line, a blank and the characters (bytes
** outside 0x20-0x7E as ".").
**
** Module state: none; each operation makes its own reader.
*/
#ifndef ORVIK_QUILLON_QLUBROF_H
#define ORVIK_QUILLON_QLUBROF_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { UBROF_LOG_MAX = 4096 };

/* One step of the check sum over a byte. */
uint16_t ubrof_crc_byte(uint16_t crc, uint8_t byte);
void quil_hexdump(const uint8_t *bytes, size_t n, uint64_t addr);

int ubrof_identify(FILE *fp);
int ubrof_dump(FILE *fp);

#endif
