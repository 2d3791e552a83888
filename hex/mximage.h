/*
** mximage: the hex tool's sparse memory image and its store rule.
**
** The image is a list of 64-byte blocks (MemBlock) in ascending order of
** base, each cell holding a data byte and a kind byte: the low 4 bits say
** who stored the byte (the legend below), bit 7 (MXK_FORCED) that the
** argument that stored it began with "+".  The block at base 0 always
** exists; others are made on the first store into their range.  An ordered
** index by base stands beside the list, so that stores in any order cost a
** lookup rather than a walk; the two cursors of get_block and find_cell make
** the usual ascending access cheaper still.
**
** Every byte goes in through store_cell: the masks (-MASK) are applied
** first, then the conflict rule decides whether the cell is written, and
** the -SIZE counter counts the call.
**
** Module state: mximg (MxImage): the blocks, the cursors, the legend texts,
** the masks, the addressing unit and the size counter; mximg_reset frees
** the blocks and starts again with an empty image.
*/
#ifndef ORVIK_HEX_MXIMAGE_H
#define ORVIK_HEX_MXIMAGE_H

#include <cstdint>
#include <map>

/* The legend: kind, map symbol, text.  Kinds 9 to 13 are the input files
** 1 to 5; their texts are the file arguments, set when the files are
** opened.  Keep the input rows in step with MXHEX_MAX_INPUTS. */
#define MXIMG_LEGEND(X)                      \
  X(MXK_UNUSED, '-', "Unused memory")        \
  X(MXK_FILL, 'F', "Filled ROM")             \
  X(MXK_SERIAL, 'S', "Stored serial code")   \
  X(MXK_STRING, 'A', "Stored ASCII string")  \
  X(MXK_RESERVED, 'R', "Reserved for checksum") \
  X(MXK_RESULT, 'C', "Stored checksum result") \
  X(MXK_TRAIL, 'T', "Trailing code")         \
  X(MXK_REPLACE, '&', "Find & replace opcode") \
  X(MXK_DELETE, 'X', "Find & delete opcode") \
  X(MXK_INPUT1, '1', nullptr)                \
  X(MXK_INPUT2, '2', nullptr)                \
  X(MXK_INPUT3, '3', nullptr)                \
  X(MXK_INPUT4, '4', nullptr)                \
  X(MXK_INPUT5, '5', nullptr)

enum MxKind {
#define MXIMG_ENUM(kind, symbol, text) kind,
  MXIMG_LEGEND(MXIMG_ENUM)
#undef MXIMG_ENUM
  MXIMG_KINDS
};
#define MXK_FORCED 0x80
#define MXK_WHO(k) ((k) & 0x0F)

#define MXIMG_MAX_MASKS 64
#define MXIMG_MASK_BYTES 32

struct MemBlock {
  uint32_t base;  /* a multiple of 64 */
  uint8_t data[64];
  uint8_t kind[64];
  MemBlock *prev, *next;
};

struct MaskSpec {
  uint32_t start, end;  /* inclusive */
  uint8_t bytes[MXIMG_MASK_BYTES];
  uint32_t len;         /* 1 to 32 */
};

struct MxLegend {
  char symbol;
  const char *text;  /* null: no entry (an input that was not given) */
};

struct MxImage {
  MemBlock *first;               /* base 0, always present */
  MemBlock *last;
  std::map<uint32_t, MemBlock *> index;
  MemBlock *blockCursor;         /* last block get_block returned */
  MemBlock *cellCursor;          /* last block find_cell reached */
  MxLegend legend[MXIMG_KINDS];
  MaskSpec masks[MXIMG_MAX_MASKS];
  int nMasks;
  uint32_t unit;                 /* addressing unit, 1 to 4 */
  int sizeOn;                    /* -SIZE */
  uint32_t size;                 /* the -SIZE counter */
};

extern MxImage mximg;

/* Frees every block and starts again: the block at 0, the legend without
** input texts, no masks, unit 1, the size counter off and 0. */
void mximg_reset(void);
/* Frees every block (the image is unusable until the next reset). */
void mximg_free(void);

/* The block with that base (a multiple of 64), made and linked when missing. */
MemBlock *get_block(uint32_t base);
/* The block holding address, or null in a gap, below the first or past the last. */
MemBlock *mximg_findBlock(uint32_t address);
/* The first block whose last address is at or above address, or null. */
MemBlock *mximg_blockFrom(uint32_t address);
/* The cell of address as its block and index, or null (*index untouched). */
MemBlock *find_cell(uint32_t address, int *index);
/* The store rule: masks, conflicts (fatal 944, warning 962), the counter. */
void store_cell(uint8_t data, uint32_t address, uint8_t kind);

/* The legend text of a kind byte (bit 7 ignored); "" for none. */
const char *mximg_kindText(uint8_t kind);
/* An address of an option times the unit, and a range end e as unit*(e+1)-1. */
uint32_t mximg_addr(uint32_t a);
uint32_t mximg_end(uint32_t e);

#endif
