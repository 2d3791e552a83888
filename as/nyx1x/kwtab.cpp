// kwtab: the NYX12/NYX14 keyword tables, placed into their buckets at
// compile time from the row lists of keywords.h (see there).
#include <array>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "keywords.h"
#include "list.h"

namespace {

// Expands the keyword row lists into constant arrays, has kw_place build a bucket array for each
// at compile time, and ties rows, buckets and their sizes together in one KwTable per list. The
// word lookups hand their table to kw_probe, so they differ only in the table searched.
// op_keywordName goes the other way, from an op back to its spelling, by scanning the main rows.
#define KW_ROW4(name, tok, sub, fam) KeywordEntry{name, (uint16_t)(tok), (int16_t)(sub), (uint32_t)(fam)},
#define KW_ROW3(name, tok, sub) KeywordEntry{name, (uint16_t)(tok), (int16_t)(sub), 0u},

constexpr KeywordEntry kMainRows[] = {NYX1X_MAIN_KEYWORDS(KW_ROW4)};
constexpr KeywordEntry kPsectFlagRows[] = {NYX1X_PSECT_FLAG_KEYWORDS(KW_ROW3)};
constexpr KeywordEntry kControlRows[] = {NYX1X_CONTROL_KEYWORDS(KW_ROW3)};
constexpr KeywordEntry kAsmoptRows[] = {NYX1X_ASMOPT_KEYWORDS(KW_ROW3)};
#define KW_LISTOPT(name, tok) ListOptEntry{name, (uint32_t)(tok), 0u},
constexpr ListOptEntry kListOptRows[] = {NYX1X_LIST_OPTIONS(KW_LISTOPT)};

/* The LIST options are probed through the same machinery as KeywordEntry rows. */
constexpr KeywordEntry kListOptKeys[] = {
#define KW_LISTKEY(name, tok) KeywordEntry{name, (uint16_t)(tok), 0, 0u},
    NYX1X_LIST_OPTIONS(KW_LISTKEY)};

constexpr auto kMainBuckets = kw_place<331>(kMainRows);
constexpr auto kMainFilter = kw_filterOf(kMainRows);
constexpr auto kPsectFlagBuckets = kw_place<59>(kPsectFlagRows);
constexpr auto kControlBuckets = kw_place<43>(kControlRows);
constexpr auto kAsmoptBuckets = kw_place<11>(kAsmoptRows);
constexpr auto kListOptBuckets = kw_place<17>(kListOptKeys);

// The row counts are written again as literals in the KwTable initializers below, so a row added
// to or dropped from a list stops the build here until both places agree.
static_assert(sizeof kMainRows / sizeof kMainRows[0] == 153, "main keyword table has 153 rows");
static_assert(sizeof kPsectFlagRows / sizeof kPsectFlagRows[0] == 28, "psect-flag table has 28 rows");
static_assert(sizeof kControlRows / sizeof kControlRows[0] == 17, "listing-control table has 17 rows");
static_assert(sizeof kAsmoptRows / sizeof kAsmoptRows[0] == 4, "optimizer-control table has 4 rows");
static_assert(sizeof kListOptRows / sizeof kListOptRows[0] == 8, "LIST-option table has 8 rows");

const KwTable kKwListOpt = {kListOptKeys, 8, kListOptBuckets.data(), 17, nullptr};

}  // namespace

// The bucket count must repeat the size given to kw_place above (331 here); the row-count asserts
// do not check it.
const KwTable kKwMain = {kMainRows, 153, kMainBuckets.data(), 331, kMainFilter.data()};
const KwTable kKwPsectFlags = {kPsectFlagRows, 28, kPsectFlagBuckets.data(), 59, nullptr};
const KwTable kKwControls = {kControlRows, 17, kControlBuckets.data(), 43, nullptr};
const KwTable kKwAsmopt = {kAsmoptRows, 4, kAsmoptBuckets.data(), 11, nullptr};

uint32_t kw_listOptionCount(void) { return 8; }

const KeywordEntry *kw_find(const char *word) { return kw_probe(&kKwMain, word); }
const KeywordEntry *kw_find_psect_flag(const char *word) { return kw_probe(&kKwPsectFlags, word); }
const KeywordEntry *kw_find_control(const char *word) { return kw_probe(&kKwControls, word); }
const KeywordEntry *kw_find_asmopt(const char *word) { return kw_probe(&kKwAsmopt, word); }

const ListOptEntry *list_opt_find(const char *word) {
  const KeywordEntry *e = kw_probe(&kKwListOpt, word);
  // Both arrays expand from the same list in the same order, so the key's index is also the
  // option's: a hit at kListOptKeys + 3 yields &kListOptRows[3].
  return e != nullptr ? &kListOptRows[e - kListOptKeys] : nullptr;
}

// Linear scan; if rows share a token and sub value, the earliest one supplies the name.
const char *op_keywordName(const OpNode *op) {
  for (const KeywordEntry &e : kMainRows)
    if (e.kw_token == op->op_type && e.kw_sub == (int16_t)op->op_subop) return e.kw_name;
  alert_msg(992);
  return "";
}
