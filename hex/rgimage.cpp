// romgen's paged memory image, its swap file and the store rule.
#include "rgimage.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "alert.h"
#include "osdep.h"
#include "zeldebug.h"

// Keeps a sparse 32-bit address space as fixed-size pages made on first touch and spills the least
// recently used ones to a temporary file once buffers run out. Each buffer holds the page's data
// bytes followed by an equal number of written flags. Stores and reads both go through rgimg_load,
// which finds a page by hash index, brings it back from swap or creates it with the fill pattern,
// then moves it to the front of the recency list. rgimg_init must run after rgimg_reset and before
// any load, since loads use the page table.
RgImageState rgimg;

// Frees nothing, so pages and swap file still held must go through rgimg_free first.
void rgimg_reset(void) {
  rgimg = RgImageState{};
  rgimg.head = rgimg.current = -1;
  for (int i = 0; i < 4; i++) rgimg.map32[i] = i;
  for (int i = 0; i < 2; i++) rgimg.map16[i] = i;
}

void rgimg_init(void) {
  /* The table's size as the message has always given it. */
  rgimg.pages = (RgPage *)calloc(RGIMG_PAGES, sizeof(RgPage));
  if (rgimg.pages == nullptr) alert_fatal(294, RGIMG_PAGES * 40u);
}

void rgimg_free(void) {
  if (rgimg.pages != nullptr) {
    // A swapped-out page has a null buffer, which free ignores.
    for (uint32_t i = 0; i < rgimg.count; i++) free(rgimg.pages[i].buf);
    free(rgimg.pages);
    rgimg.pages = nullptr;
  }
  if (rgimg.swap != nullptr) {
    fclose(rgimg.swap);
    rgimg.swap = nullptr;
    if (zeldebug_flags) zeldebug_packageAdd(rgimg.swapName);
    osdep_tempRemove(rgimg.swapName);
    free(rgimg.swapName);
    rgimg.swapName = nullptr;
  }
  rgimg.count = 0;
  rgimg.head = rgimg.current = -1;
  memset(rgimg.index, 0, sizeof rgimg.index);
}

// The mask needs RGIMG_INDEX to be a power of two. The multiplier is odd, so consecutive page
// numbers start at different slots.
static uint32_t ri_slot(uint32_t number) { return (number * 2654435761u) & (RGIMG_INDEX - 1); }

// Linear probing that ends at a zero entry, so the index must never fill up. Entries hold the page
// position plus one, which keeps zero free to mean empty.
RgPage *rgimg_find(uint32_t number) {
  for (uint32_t s = ri_slot(number);; s = (s + 1) & (RGIMG_INDEX - 1)) {
    int k = rgimg.index[s];
    if (k == 0) return nullptr;
    if (rgimg.pages[k - 1].number == number) return &rgimg.pages[k - 1];
  }
}

static void ri_unlink(int k) {
  RgPage *p = &rgimg.pages[k];
  if (p->prev >= 0) rgimg.pages[p->prev].next = p->next;
  else rgimg.head = p->next;
  if (p->next >= 0) rgimg.pages[p->next].prev = p->prev;
  p->prev = p->next = -1;
}

static void ri_toFront(int k) {
  RgPage *p = &rgimg.pages[k];
  p->prev = -1;
  p->next = rgimg.head;
  if (rgimg.head >= 0) rgimg.pages[rgimg.head].prev = k;
  rgimg.head = k;
}

static void ri_openSwap(void) {
  int fd = osdep_tempOpen(nullptr, nullptr, &rgimg.swapName);
  if (fd >= 0) rgimg.swap = fdopen(fd, "w+b");
  if (rgimg.swap == nullptr) {
    if (fd >= 0) close(fd);
    alert_fatal(141, "swap", rgimg.swapName != nullptr ? rgimg.swapName : "");
  }
}

/* Writes a resident page out and returns its buffer.  The page chosen is
** the last of the resident pages that lead the recency list. */
static unsigned char *ri_swapOut(void) {
  if (rgimg.swap == nullptr) ri_openSwap();
  int k = rgimg.head;
  while (k >= 0 && rgimg.pages[k].buf == nullptr) k = rgimg.pages[k].next;
  if (k < 0 || (rgimg.pages[rgimg.head].next < 0)) alert_fatal(296);
  while (rgimg.pages[k].next >= 0 && rgimg.pages[rgimg.pages[k].next].buf != nullptr) k = rgimg.pages[k].next;
  RgPage *p = &rgimg.pages[k];
  // A page keeps its first swap offset for good and later writes overwrite the same record. The
  // seek also separates reads from writes on the shared update stream.
  if (p->slot < 0) {
    if (fseek(rgimg.swap, 0, SEEK_END) != 0) alert_fatal(417, rgimg.swapName);
    p->slot = ftell(rgimg.swap);
  } else if (fseek(rgimg.swap, p->slot, SEEK_SET) != 0) {
    alert_fatal(417, rgimg.swapName);
  }
  if (p->slot < 0 || fwrite(p->buf, 1, 2 * RGIMG_PAGE, rgimg.swap) != 2 * RGIMG_PAGE) alert_fatal(413, rgimg.swapName);
  unsigned char *buf = p->buf;
  p->buf = nullptr;
  return buf;
}

/* A buffer for a page: a new one while fewer than the limit exist. */
static unsigned char *ri_buffer(void) {
  if (rgimg.buffers < RGIMG_BUFFERS) {
    unsigned char *b = (unsigned char *)malloc(2 * RGIMG_PAGE);
    // A failed allocation is not fatal while another page can give up its buffer. The buffer comes
    // back with stale contents, which rgimg_load overwrites in full.
    if (b != nullptr) {
      rgimg.buffers++;
      return b;
    }
  }
  return ri_swapOut();
}

/* The fill pattern: the low byte everywhere, bits 8-15 at the high byte of
** each 16-bit word and bits 16-23 at the top byte of each 32-bit word, when
** those bits are set. */
static void ri_fill(unsigned char *d) {
  // With identity maps, fill 0x123456 gives the repeating bytes 56 34 56 12. The 32-bit pass must
  // come last because it overwrites a byte the 16-bit pass has set.
  uint32_t f = rgimg.fill;
  memset(d, (int)(f & 0xFF), RGIMG_PAGE);
  if ((f & 0xFFFF00u) != 0)
    for (uint32_t i = 0; i < RGIMG_PAGE; i += 2) d[i + (uint32_t)(rgimg.map16[1] & 1)] = (unsigned char)(f >> 8);
  if ((f & 0xFF0000u) != 0)
    for (uint32_t i = 0; i < RGIMG_PAGE; i += 4) d[i + (uint32_t)(rgimg.map32[3] & 3)] = (unsigned char)(f >> 16);
  memset(d + RGIMG_PAGE, 0, RGIMG_PAGE);
}

RgPage *rgimg_load(uint32_t number) {
  // The current page is already at the front of the list, so no relinking is needed.
  if (rgimg.current >= 0 && rgimg.pages[rgimg.current].number == number && rgimg.pages[rgimg.current].buf != nullptr)
    return &rgimg.pages[rgimg.current];
  RgPage *p = rgimg_find(number);
  if (p != nullptr) {
    int k = (int)(p - rgimg.pages);
    if (p->buf == nullptr) {
      // The page being loaded cannot be chosen for eviction, since it has no buffer yet.
      unsigned char *buf = ri_buffer();
      if (fseek(rgimg.swap, p->slot, SEEK_SET) != 0) alert_fatal(417, rgimg.swapName);
      if (fread(buf, 1, 2 * RGIMG_PAGE, rgimg.swap) != 2 * RGIMG_PAGE) alert_fatal(414, rgimg.swapName);
      p->buf = buf;
    }
    ri_unlink(k);
    ri_toFront(k);
    rgimg.current = k;
    return p;
  }
  if (rgimg.count == RGIMG_PAGES) alert_fatal(418);
  unsigned char *buf = ri_buffer();
  int k = (int)rgimg.count++;
  p = &rgimg.pages[k];
  p->number = number;
  p->buf = buf;
  p->slot = -1;
  p->lo = ((uint64_t)number + 1) * RGIMG_PAGE;  /* an empty range: lo at the page's end */
  p->hi = (uint64_t)number * RGIMG_PAGE;
  ri_fill(buf);
  uint32_t s = ri_slot(number);
  while (rgimg.index[s] != 0) s = (s + 1) & (RGIMG_INDEX - 1);
  rgimg.index[s] = (int16_t)(k + 1);
  p->prev = p->next = -1;
  ri_toFront(k);
  rgimg.current = k;
  return p;
}

// Splits the data at page boundaries, and where bytes overlap the later store wins.
void rgimg_store(const unsigned char *data, uint32_t address, uint32_t count) {
  while (count > 0) {
    uint32_t off = address % RGIMG_PAGE;
    uint32_t run = RGIMG_PAGE - off < count ? RGIMG_PAGE - off : count;
    // Computed in 64 bits because the exclusive end can be 0x100000000, which would wrap to zero
    // in 32.
    uint64_t end = (uint64_t)address + run;
    if (end > rgimg.highest) rgimg.highest = end;
    rgimg.anyStored = 1;
    RgPage *p = rgimg_load(address / RGIMG_PAGE);
    unsigned char *d = p->buf + off, *w = p->buf + RGIMG_PAGE + off;
    // Reports just the first differing byte of each page run; rewriting the same value is silent.
    for (uint32_t i = 0; i < run; i++)
      if (w[i] && d[i] != data[i]) {
        alert_msg(1343, (unsigned long)(address + i), d[i], data[i]);
        break;
      }
    memcpy(d, data, run);
    memset(w, 1, run);
    if (address < p->lo) p->lo = address;
    if (end > p->hi) p->hi = end;
    data += run;
    address += run;
    count -= run;
    if (address == 0) break;  /* the top of the address space */
  }
}

// Reading an untouched address creates a filled page whose written range stays empty.
unsigned char rgimg_byte(uint32_t address) {
  RgPage *p = rgimg_load(address / RGIMG_PAGE);
  return p->buf[address % RGIMG_PAGE];
}

static int ri_cmp(const void *a, const void *b) {
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  return x < y ? -1 : x > y;
}

// The caller owns the returned array. The extra element keeps the size above zero, as malloc(0)
// may return null.
uint32_t *rgimg_sorted(uint32_t *n) {
  uint32_t *v = (uint32_t *)malloc((rgimg.count + 1) * sizeof *v);
  if (v == nullptr) alert_fatal(296);
  for (uint32_t i = 0; i < rgimg.count; i++) v[i] = rgimg.pages[i].number;
  qsort(v, rgimg.count, sizeof *v, ri_cmp);
  *n = rgimg.count;
  return v;
}

uint32_t rgimg_lowest(void) {
  int best = -1;
  for (uint32_t i = 0; i < rgimg.count; i++) {
    RgPage *p = &rgimg.pages[i];
    // Pages made by reads alone have lo above hi and are skipped; with nothing stored the result
    // is 0.
    if (p->lo < p->hi && (best < 0 || p->number < rgimg.pages[best].number)) best = (int)i;
  }
  return best < 0 ? 0 : (uint32_t)rgimg.pages[best].lo;
}
