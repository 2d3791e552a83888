// kwtab: the NYX18 keyword tables, placed into their hash indexes at compile
// time from the row lists of keywords.h (see there), and the reverse lookup.
#include <array>
#include <cstdio>

#include "astarget.h"
#include "keywords.h"
#include "list.h"
#include "zeldebug.h"

namespace {

// The opcode is cut to 16 bits and then held as signed, so one with bit 15 set is stored negative:
// 0xEC00 becomes -5120. Code that compares kw_sub has to cast it back to uint16_t, as ops_find
// does.
#define KW_OP(name, tok, opc) KeywordEntry{name, (uint16_t)(tok), (int16_t)(uint16_t)(opc), 0u},
// The wr and rd arguments are dropped here; KW_INSNFLAGS picks them up from the same row list for
// kMainFlags.
#define KW_INSN(name, tok, opc, fam, wr, rd) KeywordEntry{name, (uint16_t)(tok), (int16_t)(uint16_t)(opc), (uint32_t)(fam)},
#define KW_WORD(name, tok, opc) KeywordEntry{name, (uint16_t)(tok), (int16_t)(uint16_t)(opc), KWF_ALL},
#define KW_SMALL(name, tok, opc) KeywordEntry{name, (uint16_t)(tok), (int16_t)(uint16_t)(opc), 0u},

// Row order matters twice: kMainFlags is read with the same index, and ops_find returns the first
// row that matches.
constexpr KeywordEntry kMainRows[] = {NYX18_OPERATOR_KEYWORDS(KW_OP) NYX18_INSTRUCTION_KEYWORDS(KW_INSN)
                                          NYX18_WORD_KEYWORDS(KW_WORD)};

/* The status flags of the main rows, by row: X(written, read). */
struct RowFlags {
  uint32_t written, read;
};
// Operators and words touch no status flags, but they still need a zero pair each, or the pairs of
// the rows after them would shift.
#define KW_OPFLAGS(name, tok, opc) RowFlags{0, 0},
#define KW_INSNFLAGS(name, tok, opc, fam, wr, rd) RowFlags{(uint32_t)(wr), (uint32_t)(rd)},
// The three lists must stand in the same order as in kMainRows. The assertion below compares only
// the row counts, so a swapped order would still compile.
constexpr RowFlags kMainFlags[] = {NYX18_OPERATOR_KEYWORDS(KW_OPFLAGS) NYX18_INSTRUCTION_KEYWORDS(KW_INSNFLAGS)
                                       NYX18_WORD_KEYWORDS(KW_OPFLAGS)};

constexpr KeywordEntry kPsectFlagRows[] = {NYX18_PSECT_FLAG_KEYWORDS(KW_SMALL)};
constexpr KeywordEntry kControlRows[] = {NYX18_CONTROL_KEYWORDS(KW_SMALL)};
constexpr KeywordEntry kAsmoptRows[] = {NYX18_ASMOPT_KEYWORDS(KW_SMALL)};
#define KW_LISTOPT(name, tok) ListOptEntry{name, (uint32_t)(tok), 0u},
constexpr ListOptEntry kListOptRows[] = {NYX18_LIST_OPTIONS(KW_LISTOPT)};
// The same list is expanded a second time as KeywordEntry rows, because kw_probe searches that
// type. Key i and option row i therefore describe the same word.
#define KW_LISTKEY(name, tok) KeywordEntry{name, (uint16_t)(tok), 0, 0u},
constexpr KeywordEntry kListOptKeys[] = {NYX18_LIST_OPTIONS(KW_LISTKEY)};

// The bucket count in the angle brackets is repeated in the matching KwTable, so the two numbers
// must change together.
constexpr auto kMainBuckets = kw_place<409>(kMainRows);
constexpr auto kMainFilter = kw_filterOf(kMainRows);
constexpr auto kPsectFlagBuckets = kw_place<59>(kPsectFlagRows);
constexpr auto kControlBuckets = kw_place<43>(kControlRows);
constexpr auto kAsmoptBuckets = kw_place<11>(kAsmoptRows);
constexpr auto kListOptBuckets = kw_place<17>(kListOptKeys);

// The KwTable initialisers give their row counts as constants, and these checks stop the build
// when a list in keywords.h grows or shrinks without them.
static_assert(sizeof kMainRows / sizeof kMainRows[0] == NYX18_MAIN_ROWS, "main keyword table has 202 rows");
static_assert(sizeof kMainFlags / sizeof kMainFlags[0] == NYX18_MAIN_ROWS, "one flag pair per main row");
static_assert(sizeof kPsectFlagRows / sizeof kPsectFlagRows[0] == 27, "psect-flag table has 27 rows");
static_assert(sizeof kControlRows / sizeof kControlRows[0] == 17, "control table has 17 rows");
static_assert(sizeof kAsmoptRows / sizeof kAsmoptRows[0] == 4, "asmopt table has 4 rows");
static_assert(sizeof kListOptRows / sizeof kListOptRows[0] == 8, "LIST-option table has 8 rows");

const KwTable kKw18ListOpt = {kListOptKeys, 8, kListOptBuckets.data(), 17, nullptr};

/* The opcode bits a reverse lookup compares: operand bits that an
** instruction carries in its opcode are not part of its row. */
uint16_t rowBits(const OpNode *op) {
  uint16_t bits = op->op_subop;
  switch (op->op_type) {
  // Two bits are masked out, so subops 0xEE00 and 0xEE20 both compare as 0xEE00.
  case TK_LFSR: return (uint16_t)(bits & ~0x0030u);
  case TK_RETURN: return (uint16_t)(bits & ~0x0001u);
  case TK_TBL: return (uint16_t)(bits & ~0x0003u);
  default: return bits;
  }
}

}  // namespace

const KwTable kKw18Main = {kMainRows, NYX18_MAIN_ROWS, kMainBuckets.data(), 409, kMainFilter.data()};
const KwTable kKw18PsectFlags = {kPsectFlagRows, 27, kPsectFlagBuckets.data(), 59, nullptr};
const KwTable kKw18Controls = {kControlRows, 17, kControlBuckets.data(), 43, nullptr};
const KwTable kKw18Asmopt = {kAsmoptRows, 4, kAsmoptBuckets.data(), 11, nullptr};

const KeywordEntry *kw_find(const char *word) { return kw_probe(&kKw18Main, word); }
const KeywordEntry *kw_find_psect_flag(const char *word) { return kw_probe(&kKw18PsectFlags, word); }
const KeywordEntry *kw_find_control(const char *word) { return kw_probe(&kKw18Controls, word); }
const KeywordEntry *kw_find_asmopt(const char *word) { return kw_probe(&kKw18Asmopt, word); }

const ListOptEntry *list_opt_find(const char *word) {
  const KeywordEntry *e = kw_probe(&kKw18ListOpt, word);
  // The distance of the found key from the start of kListOptKeys is the index of its option row:
  // the fourth key gives kListOptRows[3].
  return e != nullptr ? &kListOptRows[e - kListOptKeys] : nullptr;
}

uint32_t kw_rowFlagsWritten(const KeywordEntry *row) {
  // Only a row inside kMainRows has a flag pair. A row of another table gives 0, as its distance
  // from kMainRows would index outside kMainFlags.
  return row >= kMainRows && row < kMainRows + NYX18_MAIN_ROWS ? kMainFlags[row - kMainRows].written : 0;
}

uint32_t kw_rowFlagsRead(const KeywordEntry *row) {
  return row >= kMainRows && row < kMainRows + NYX18_MAIN_ROWS ? kMainFlags[row - kMainRows].read : 0;
}

const KeywordEntry *ops_find(const OpNode *op) {
  uint16_t bits = rowBits(op);
  // A linear scan in row order: when two spellings share token and opcode, the earlier row is
  // returned, and its flags are the ones reported.
  for (const KeywordEntry &e : kMainRows)
    if (e.kw_token == op->op_type && (uint16_t)e.kw_sub == bits) return &e;
  // The message shows the subop as the node holds it, before rowBits masks it.
  printf("Can't find op (op = %d, subop == %X)\n", (int)op->op_type, (unsigned)op->op_subop);
  DB_ASSERT(!"reverse keyword lookup");
  return nullptr;
}

// A node without a row gives 0, the same answer as an instruction that writes no flags.
uint32_t ops_flagsWritten(const OpNode *op) {
  const KeywordEntry *e = ops_find(op);
  return e != nullptr ? kw_rowFlagsWritten(e) : 0;
}

uint32_t ops_flagsRead(const OpNode *op) {
  const KeywordEntry *e = ops_find(op);
  return e != nullptr ? kw_rowFlagsRead(e) : 0;
}
