// The hex tool's memory image: blocks, their index and cursors, the store rule.
#include "mximage.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"

// Keeps the image in 64-byte blocks that are linked in a list and indexed by base. Walks in
// address order use the list; lookups try a cursor and then the index, so a new block has to enter
// both. store_cell takes a byte through the masks and the conflict rule into its cell, and
// get_block makes the block on demand. mximg_reset has to come before the first store, since
// linking a block relies on the one at base 0.
MxImage mximg;

static const MxLegend kLegend[MXIMG_KINDS] = {
#define MXIMG_ROW(kind, symbol, text) {symbol, text},
    MXIMG_LEGEND(MXIMG_ROW)
#undef MXIMG_ROW
};

static MemBlock *mx_newBlock(uint32_t base) {
  // calloc leaves each kind byte 0, MXK_UNUSED, so a new block reads as 64 free cells.
  MemBlock *b = (MemBlock *)calloc(1, sizeof(MemBlock));
  if (b == nullptr) alert_fatal(294, (unsigned)sizeof(MemBlock));
  b->base = base;
  return b;
}

void mximg_free(void) {
  for (MemBlock *b = mximg.first, *next; b != nullptr; b = next) {
    next = b->next;
    free(b);
  }
  mximg.index.clear();
  mximg.first = mximg.last = mximg.blockCursor = mximg.cellCursor = nullptr;
}

void mximg_reset(void) {
  mximg_free();
  mximg.nMasks = 0;
  mximg.unit = 1;
  mximg.sizeOn = 0;
  mximg.size = 0;
  memcpy(mximg.legend, kLegend, sizeof kLegend);
  mximg.first = mximg.last = mximg.blockCursor = mximg.cellCursor = mx_newBlock(0);
  mximg.index[0] = mximg.first;
}

/* The block of base when it exists: the cursor, its successor, else the index. */
static MemBlock *mx_lookup(MemBlock *cursor, uint32_t base) {
  if (cursor != nullptr) {
    if (cursor->base == base) return cursor;
    if (cursor->next != nullptr && cursor->next->base == base) return cursor->next;
  }
  auto it = mximg.index.find(base);
  return it == mximg.index.end() ? nullptr : it->second;
}

MemBlock *get_block(uint32_t base) {
  MemBlock *b = mx_lookup(mximg.blockCursor, base);
  if (b == nullptr) {
    b = mx_newBlock(base);
    /* The first block with a higher base follows it; block 0 precedes it. */
    auto it = mximg.index.upper_bound(base);
    MemBlock *after = it == mximg.index.end() ? nullptr : it->second;
    // Base 0 is present from mximg_reset on and sorts below any base missing here, so before is
    // not null.
    MemBlock *before = after != nullptr ? after->prev : mximg.last;
    b->prev = before;
    b->next = after;
    before->next = b;
    if (after != nullptr) after->prev = b;
    else mximg.last = b;
    mximg.index.emplace_hint(it, base, b);
  }
  mximg.blockCursor = b;
  return b;
}

MemBlock *mximg_findBlock(uint32_t address) {
  MemBlock *b = mx_lookup(mximg.cellCursor, address & ~63u);
  if (b != nullptr) mximg.cellCursor = b;
  return b;
}

MemBlock *mximg_blockFrom(uint32_t address) {
  auto it = mximg.index.lower_bound(address & ~63u);
  return it == mximg.index.end() ? nullptr : it->second;
}

MemBlock *find_cell(uint32_t address, int *index) {
  MemBlock *b = mximg_findBlock(address);
  if (b != nullptr) *index = (int)(address & 63);
  return b;
}

const char *mximg_kindText(uint8_t kind) {
  const char *t = mximg.legend[MXK_WHO(kind) < MXIMG_KINDS ? MXK_WHO(kind) : 0].text;
  return t != nullptr ? t : "";
}

void store_cell(uint8_t data, uint32_t address, uint8_t kind) {
  for (int i = 0; i < mximg.nMasks; i++) {
    const MaskSpec *m = &mximg.masks[i];
    // The mask byte goes by the absolute address, not the distance from start: a two-byte mask
    // starting at 101h begins with bytes[1].
    if (address >= m->start && address <= m->end) data &= m->bytes[address % m->len];
  }
  MemBlock *b = get_block(address & ~63u);
  int i = (int)(address & 63);
  uint8_t old = b->kind[i];
  int who = MXK_WHO(kind);
  if ((old & MXK_FORCED) && (kind & MXK_FORCED) && b->data[i] != data)
    alert_msg(962, address, mximg_kindText(old), mximg_kindText(kind));
  // An empty cell takes any byte; a used one gives way only to checksum results, replacements,
  // deletions and forced stores. Otherwise a fill, or a store onto a forced cell, is dropped
  // silently, an equal byte leaves the old kind, and a differing one is fatal 944.
  if (old == MXK_UNUSED || who == MXK_RESULT || who == MXK_REPLACE || who == MXK_DELETE || (kind & MXK_FORCED)) {
    b->data[i] = data;
    b->kind[i] = kind;
  } else if (who != MXK_FILL && !(old & MXK_FORCED) && b->data[i] != data) {
    alert_fatal(944, address, mximg_kindText(old), mximg_kindText(kind));
  }
  if (mximg.sizeOn) mximg.size += who == MXK_DELETE ? (uint32_t)-1 : 1u;
}

uint32_t mximg_addr(uint32_t a) { return a * mximg.unit; }
// With unit 2 the end FFh becomes 1FFh, the last byte of that unit.
uint32_t mximg_end(uint32_t e) { return mximg.unit * (e + 1) - 1; }
