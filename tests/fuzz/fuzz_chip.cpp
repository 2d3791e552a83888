/*
** Fuzz target "chip": a device description file read by path.  The input is
** the file.  Every device of it is listed (the reader's callback entry),
** then the first device is loaded, its memory layout derived, and the
** queries the tools ask are asked of it, before and after the derivation,
** over the addresses, banks and interrupt sources the device itself names;
** last the register table is built and every register and field looked up.
*/
#include <cstdint>
#include <cstdlib>

#include "chipinfo.h"
#include "fuzz_harness.h"
#include "vector.h"

/* Answers are folded in here so that no query is optimised away. */
static volatile uint64_t gSink;

static void sink(uint64_t v) { gSink = gSink * 31 + v; }

static int listDevice(void *user, ChipInfo *ci) {
  sink(chip_isTestDevice(ci));
  sink(ci->c_arch ? ci->c_arch->bits : 0);
  return 0;
}

static void askAddress(const ChipInfo *ci, uint32_t a) {
  sink(chip_inEeprom(ci, a) | chip_inIdLocs(ci, a) << 1 | chip_inConfigRange(ci, a) << 2 | chip_inCommon(ci, a) << 3 |
       chip_inSfrCommon(ci, a) << 4 | chip_inFirstSfrCommon(ci, a) << 5 | chip_inAccessRam(ci, a) << 6);
  if (ci->c_arch->bits <= 64) {
    sink(chip_bankOf(ci, a));
    sink(chip_bankBaseOf(ci, a));
    sink(chip_linearToBanked(ci, a));
    sink(chip_bankedToLinear(ci, a));
  }
}

static void askRanges(const ChipInfo *ci, const Vector *v) {
  for (uint32_t i = 0; i < vec_size(v) && i < 64; i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(v, i);
    askAddress(ci, r->lo);
    askAddress(ci, r->hi);
  }
}

static void askAll(ChipInfo *ci) {
  const ChipData *c = &ci->c_chip;
  sink(chip_isNYX12(ci) | chip_isNYX12E(ci) << 1 | chip_isNYX12IE(ci) << 2 | chip_isNYX14(ci) << 3 |
       chip_isNYX14E(ci) << 4 | chip_isNYX14EX(ci) << 5 | chip_isBaseline(ci) << 6 | chip_isEBaseline(ci) << 7 |
       chip_isMidrange(ci) << 8 | chip_isEMidrange(ci) << 9 | chip_isNyx18OrEMidrange(ci) << 10 |
       chip_supportsIVT(ci) << 11 | chip_hasInterrupts(ci) << 12);
  sink(chip_romTop(ci));
  sink(chip_hasExtMem(ci) | chip_hasEeprom(ci) << 1 | chip_hasCommon(ci) << 2 | chip_hasIdLocs(ci) << 3 |
       chip_hasConfigRange(ci) << 4 | chip_nameHasJ(ci) << 5);
  sink(chip_eepromSize(ci));
  sink(chip_commonBank(ci));
  sink(chip_sfrCommonBank(ci));
  if (ci->c_arch->bits <= 64) {
    sink(chip_commonTop(ci));
    sink(chip_commonTopBank(ci));
    sink(chip_bankSelectMask(ci));
    sink(chip_bankGprSize(ci));
    sink(chip_bank0Lo(ci));
  }
  sink(chip_maxIntSrc(ci));
  sink(chip_intVectorBase(ci));
  sink(chip_ivtBaseDefault(ci));
  for (uint32_t k = 0; k <= 4; k++) sink(chip_vectorKind(ci, k));

  static const uint32_t fixed[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0xFFF, 0x1000, 0xFFFF, 0xFFFFFFFF};
  for (uint32_t a : fixed) askAddress(ci, a);
  askAddress(ci, c->common.lo);
  askAddress(ci, c->common.hi);
  askAddress(ci, c->eeprom.lo);
  askAddress(ci, c->eeprom.hi);
  askAddress(ci, c->ramsize - 1);
  askAddress(ci, (uint32_t)c->linearbase);
  askRanges(ci, c->rambank_list);
  askRanges(ci, c->common_list);
  askRanges(ci, c->gprbanks);
  for (uint32_t b = 0; b <= c->banks && b < 64; b++) {
    sink(chip_bankLo(ci, b));
    sink(chip_bankGprTop(ci, b));
    sink(chip_bankBase(ci, b));
  }
  uint32_t top = chip_maxIntSrc(ci);
  for (uint32_t n = 0; n <= top + 1 && n < 256; n++) {
    sink(chip_hasIntSrc(ci, n));
    sink(chip_intSrcName(ci, n) != nullptr);
  }
  static const int32_t sizes[] = {1, 0x50, 0x200, -1};
  for (int32_t size : sizes) {
    Vector *v = chip_linearRanges(ci, (uint32_t)c->linearbase, size);
    sink(vec_size(v));
    for (uint32_t k = 0; k < vec_size(v); k++) free(vec_elementAt(v, k));
    vec_destroy(v);
  }
}

static void askRegisters(ChipInfo *ci) {
  chip_findSfr(ci, "");
  const SfrTable *t = ci->c_chip.sfrtab;
  if (t == nullptr) return;
  for (uint32_t i = 0; i < vec_size(t->sfrsList) && i < 256; i++) {
    const ChipSfr *s = (const ChipSfr *)vec_elementAt(t->sfrsList, i);
    sink(chip_findSfr(ci, s->sfr_name) == s);
    sink(vec_size(chip_findFields(ci, s->sfr_name)));
    sink(chip_findField(ci, s->sfr_name) != nullptr);
    sink(sfr_isJoined(s) | sfr_isJoinedChild(s) << 1);
  }
}

static void listBody(void *path) { chipinfo_forEach((const char *)path, nullptr, listDevice); }

static void loadBody(void *path) {
  ChipInfo *ci = chip_load((const char *)path, "");
  askAll(ci);
  chip_deriveMemory(ci);
  askAll(ci);
  askRegisters(ci);
  chip_free(ci);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_tempFile(0, ".ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  char *path = (char *)fuzz_tempFile(0, ".ini");
  fuzz_run(listBody, path);
  fuzz_run(loadBody, path);
  return 0;
}
