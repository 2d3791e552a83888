/*
** rgimage: romgen's memory image: 1 KB pages, at most RGIMG_PAGES of them,
** with at most RGIMG_BUFFERS page buffers resident and the rest in a swap
** file, and the store rule with its overwrite warning.
**
** A page buffer holds the 1024 data bytes, then 1024 written flags (1 = set
** by the object or by a checksum).  A page is found through a direct index
** on its number; the recency list (most recent first) chooses the page that
** goes out to the swap file when a new page needs a buffer.  The swap file
** is an exclusive temporary (0600) made on first use and removed by
** rgimg_free or the exit-time cleanup of temporaries.
**
** Module state: rgimg (RgImageState): the page table, the index, the
** recency list, the buffer count, the swap file, the fill value and byte
** orders new pages are filled with, and the highest address stored.
*/
#ifndef ORVIK_HEX_RGIMAGE_H
#define ORVIK_HEX_RGIMAGE_H

#include <cstdint>
#include <cstdio>

#define RGIMG_PAGE 1024u
#define RGIMG_PAGES 4000u
#define RGIMG_BUFFERS 150u
/* Open addressing over page numbers; twice the page limit and a power of two. */
#define RGIMG_INDEX 8192u

struct RgPage {
  uint32_t number;      /* address / 1024 */
  uint64_t lo, hi;      /* lowest written address, end of the highest; data when lo < hi
                        ** (64 bits, so the top page's end is representable) */
  unsigned char *buf;   /* data then flags; null while swapped out */
  long slot;            /* offset of its slot in the swap file; -1 none yet */
  int prev, next;       /* recency list, -1 ends */
};

struct RgImageState {
  RgPage *pages;        /* RGIMG_PAGES records, allocated by rgimg_init */
  uint32_t count;
  int16_t index[RGIMG_INDEX];  /* page record + 1; 0 free */
  int head;             /* most recent page, -1 when empty */
  int current;          /* the page the last load made current */
  uint32_t buffers;     /* buffers allocated so far */
  FILE *swap;
  char *swapName;
  uint32_t fill;        /* the fill value new pages take */
  int map16[2], map32[4];  /* byte orders for the fill pattern */
  uint64_t highest;     /* end of the highest byte stored */
  int anyStored;
};

extern RgImageState rgimg;

/* Defaults: no pages, fill 0, little-endian orders.  Frees nothing. */
void rgimg_reset(void);
/* Allocates the page table (294 when that fails). */
void rgimg_init(void);
/* Releases every buffer and the table; closes and removes the swap file. */
void rgimg_free(void);
/* The page of number made current (created when new: fatal 418 past the
** page limit); its record, whose buf is valid until the next load. */
RgPage *rgimg_load(uint32_t number);
/* The page of number when it exists, else null; loads nothing. */
RgPage *rgimg_find(uint32_t number);
/* The store rule: runs within pages, warning 1343 once per run for the
** first byte written before with another value. */
void rgimg_store(const unsigned char *data, uint32_t address, uint32_t count);
/* The byte at address as it stands (the page is created when missing). */
unsigned char rgimg_byte(uint32_t address);
/* The page numbers that exist, ascending; *n set; the caller frees. */
uint32_t *rgimg_sorted(uint32_t *n);
/* The lowest written address of the lowest page holding data (0 when the
** image is empty). */
uint32_t rgimg_lowest(void);

#endif
