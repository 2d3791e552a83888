// Interrupt specifiers: every status of the token reader with its message,
// the printed form and its round trip, compare, merge and copies.  The
// device without vectored interrupts runs in a child process, since the
// first registered source makes the whole process vectored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "alert.h"
#include "intspec.h"
#include "numset.h"
#include "testmsgs.h"

// This program's own built-in table, so that the texts below are the ones
// the reader must report whatever the installed table holds.
#define TEST_DB                                                                                       \
  "# intspec test messages\n"                                                                         \
  "1\tM\ttoo many errors (%u)\n"                                                                      \
  "194\tE\t\")\" expected\n"                                                                          \
  "317\tE\t\"(\" expected\n"                                                                          \
  "2000\tE\t%s attribute/specifier has a misplaced keyword (%s)\n"                                    \
  "2001\tE\t%s attribute/specifier has a misplaced parenthesis\n"                                     \
  "2002\tE\t__interrupt attribute/specifier has conflicting priority-levels\n"                        \
  "2003\t0\t%s attribute/specifier has a duplicate keyword (%s)\n"                                    \
  "2004\t0\t__interrupt attribute/specifier has an empty \"irq\" list\n"                              \
  "2005\t0\t__interrupt attribute/specifier has an empty \"base\" list\n"                             \
  "2006\t0\t__interrupt attribute/specifier has a duplicate \"irq\" (%s)\n"                           \
  "2007\t0\t__interrupt attribute/specifier has a duplicate \"base\" (%s)\n"                          \
  "2008\tE\tunknown \"irq\" (%s) in __interrupt attribute/specifier\n"                                \
  "2009\tE\t%s attribute/specifier has a misplaced number (%s)\n"                                     \
  "2010\tE\t__interrupt attribute/specifier contains a misplaced interrupt source name (%s)\n"        \
  "2011\tE\t__interrupt attribute/specifier has a base (%s) not supported by this device\n"           \
  "2013\tE\targument \"%s\" used by \"%s\" attribute/specifier not supported by this device\n"
// Rows are number, kind and text, separated by tabs. The rows of kind 0 are the ones whose
// expected lines below end in "(warning)"; the E rows carry no such suffix.
ORVIK_TEST_MSG_TABLE(TEST_DB);

namespace {

// Holds the messages reported since the last clear, in order. Each entry keeps its own newline, so
// the expected texts below end in one too.
std::vector<std::string> gLines;
void capture(const char *line) { gLines.push_back(line); }
// Grows by one per position and is never set back, so no two cases of one process share a line.
uint32_t gLine = 0;

// Every case reports at a line of its own, so once-per-position messages show.
void nextPosition() {
  // Must be emptied for each case, because joined() compares everything collected and not just the
  // newest message.
  gLines.clear();
  gLine++;
  alert_setOutputHook(capture);
  // Far above the number of errors these tests provoke, so the error limit does not cut a later
  // case short.
  alert_setErrorLimit(1000000);
  // Hands over the address of gLine rather than its value. The variable has static storage, so the
  // pointer stays valid after this function returns.
  alert_setPosition("t.c", &gLine, nullptr, nullptr);
}

std::string prefix() { return "t.c: " + std::to_string(gLine) + ": "; }

// Splits at whitespace and yields no empty tokens, so the doubled and leading blanks of
// isp_toString output do no harm. Parentheses need blanks around them: "irq ( 8 )" gives four
// tokens, while "(8)" would stay one.
std::vector<std::string> words(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Feeds the tokens; all statuses in order.
std::vector<uint32_t> feed(IntSpec *spec, const std::string &tokens) {
  // Goes on after a failing token and does not call isp_finish, so unclosed lists stay open for
  // the caller to check. Empty text gives an empty vector, on which back() must not be called.
  std::vector<uint32_t> st;
  for (auto &w : words(tokens)) st.push_back(isp_parse(spec, w.c_str()));
  return st;
}

std::vector<uint64_t> members(Numset *s) {
  std::vector<uint64_t> out;
  // The position of the iteration is not held in this function, so without the reset a second
  // reading of the same set, as done for b->isp_irqs below, could start at its end.
  numset_iterReset(s);
  while (numset_iterDone(s, numset_iterHasNext(s))) out.push_back(numset_iterNext(s));
  return out;
}

// Adds no separators, so the result equals a sequence of complete lines; an empty string means
// that nothing was reported.
std::string joined() {
  std::string all;
  for (auto &l : gLines) all += l;
  return all;
}

// Registers the sources once for the whole suite, since they belong to the process and not to a
// single IntSpec, while each test gets a fresh position and an empty message list.
class Vectored : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The numbers 5, 8 and 9 are the known sources of all tests in this suite; 77, 99 and the name
    // TMR9 are deliberately absent from the table and serve as unknown ones.
    isp_addINTSRC(9, "TMR0");
    isp_addINTSRC(8, "INT0");
    isp_addINTSRC(5, "ADC");
    // This base is what a specifier without a base list prints, and the expected results accept 8,
    // 16 and 32 but reject 7.
    isp_setDefaultBase(8);
  }
  void SetUp() override { nextPosition(); }
};

TEST_F(Vectored, EachStatusWithItsMessage) {
  // In a case without finish the last token must yield the status, and a message that quotes a
  // token shows it as spelled, underscores included. The two large numbers check for truncation:
  // 4294967304 is 2^32 + 8 and 4294967305 is 2^32 + 9, so cut to 32 bits they would pass as the
  // valid base 8 and the known source 9.
  struct Case {
    const char *tokens;
    bool finish;  // the status checked is that of isp_finish
    uint32_t status;
    const char *line;  // after the position; null: nothing reported
  } cases[] = {
      {"low_priority high_priority", false, ISP_UPDATE_PRIORITY,
       "(2002) __interrupt attribute/specifier has conflicting priority-levels\n"},
      {"__high_priority low_priority", false, ISP_UPDATE_PRIORITY,
       "(2002) __interrupt attribute/specifier has conflicting priority-levels\n"},
      {"low_priority __low_priority", false, ISP_UPDATE_DUP_LOW,
       "(2003) __interrupt attribute/specifier has a duplicate keyword (__low_priority) (warning)\n"},
      {"high_priority high_priority", false, ISP_UPDATE_DUP_HIGH,
       "(2003) __interrupt attribute/specifier has a duplicate keyword (high_priority) (warning)\n"},
      {"irq ( default __default", false, ISP_UPDATE_DUP_DEFAULT,
       "(2003) __interrupt attribute/specifier has a duplicate keyword (__default) (warning)\n"},
      {"irq ( low_priority", false, ISP_UPDATE_MISPLACED_KEYWORD,
       "(2000) __interrupt attribute/specifier has a misplaced keyword (low_priority)\n"},
      {"base ( irq", false, ISP_UPDATE_MISPLACED_KEYWORD,
       "(2000) __interrupt attribute/specifier has a misplaced keyword (irq)\n"},
      {"default", false, ISP_UPDATE_MISPLACED_KEYWORD,
       "(2000) __interrupt attribute/specifier has a misplaced keyword (default)\n"},
      {"(", false, ISP_UPDATE_MISPLACED_OPEN, "(2001) __interrupt attribute/specifier has a misplaced parenthesis\n"},
      {"irq ( 8 ) )", false, ISP_UPDATE_MISPLACED_CLOSE,
       "(2001) __interrupt attribute/specifier has a misplaced parenthesis\n"},
      {"TMR0", false, ISP_UPDATE_MISPLACED_NAME,
       "(2010) __interrupt attribute/specifier contains a misplaced interrupt source name (TMR0)\n"},
      {"base ( 8 ) 9", false, ISP_UPDATE_MISPLACED_NUMBER,
       "(2009) __interrupt attribute/specifier has a misplaced number (9)\n"},
      {"irq ( )", false, ISP_UPDATE_EMPTY_IRQ,
       "(2004) __interrupt attribute/specifier has an empty \"irq\" list (warning)\n"},
      {"irq ( 9 TMR0", false, ISP_UPDATE_DUP_IRQ,
       "(2006) __interrupt attribute/specifier has a duplicate \"irq\" (TMR0) (warning)\n"},
      {"base ( 16 16", false, ISP_UPDATE_DUP_BASE,
       "(2007) __interrupt attribute/specifier has a duplicate \"base\" (16) (warning)\n"},
      {"base ( )", false, ISP_UPDATE_EMPTY_BASE,
       "(2005) __interrupt attribute/specifier has an empty \"base\" list (warning)\n"},
      {"irq 9", false, ISP_UPDATE_OPEN_EXPECTED, "(317) \"(\" expected\n"},
      {"base TMR0", false, ISP_UPDATE_OPEN_EXPECTED, "(317) \"(\" expected\n"},
      {"irq default", false, ISP_UPDATE_OPEN_EXPECTED, "(317) \"(\" expected\n"},
      {"base ( 7", false, ISP_UPDATE_BAD_BASE,
       "(2011) __interrupt attribute/specifier has a base (7) not supported by this device\n"},
      // Past 32 bits an address cannot be a base of this device.
      {"base ( 4294967304", false, ISP_UPDATE_BAD_BASE,
       "(2011) __interrupt attribute/specifier has a base (4294967304) not supported by this device\n"},
      {"irq ( 77", false, ISP_UPDATE_UNKNOWN_IRQ, "(2008) unknown \"irq\" (77) in __interrupt attribute/specifier\n"},
      {"irq ( 4294967305", false, ISP_UPDATE_UNKNOWN_IRQ,
       "(2008) unknown \"irq\" (4294967305) in __interrupt attribute/specifier\n"},
      {"irq ( TMR9", false, ISP_UPDATE_UNKNOWN_NAME,
       "(2008) unknown \"irq\" (TMR9) in __interrupt attribute/specifier\n"},
      {"noreturn", false, ISP_UPDATE_NOT_SPEC, nullptr},
      {"irq ( default )", false, ISP_UPDATE_OK, nullptr},
      {"irq ( TMR0", true, ISP_UPDATE_CLOSE_EXPECTED, "(194) \")\" expected\n"},
      {"base ( 8", true, ISP_UPDATE_CLOSE_EXPECTED, "(194) \")\" expected\n"},
      {"irq", true, ISP_UPDATE_OPEN_EXPECTED, "(317) \"(\" expected\n"},
      {"low_priority base ( 8 )", true, ISP_UPDATE_OK, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.tokens);
    // Neighbouring cases expect the same message number, and most of these messages show once per
    // position, so without a new line the second case would see nothing.
    nextPosition();
    IntSpec *spec = isp_new();
    std::vector<uint32_t> st = feed(spec, c.tokens);
    uint32_t last = st.back();
    if (c.finish) {
      // Here the tokens themselves are all acceptable and the fault shows at the end: "irq ( TMR0"
      // gives three OK statuses, then isp_finish misses the parenthesis.
      for (uint32_t s : st) EXPECT_EQ(s, ISP_UPDATE_OK);
      last = isp_finish(spec);
      // The state is reached even when isp_finish returns an error status.
      EXPECT_EQ(spec->_state, (uint32_t)ISP_STATE_FINISHED);
    } else {
      // Checks all tokens but the last, so that an early failure cannot pass for the expected one.
      // In "irq ( 8 ) )" the first four must be OK and the fifth is the misplaced one.
      for (size_t i = 0; i + 1 < st.size(); i++) EXPECT_EQ(st[i], ISP_UPDATE_OK) << "token " << i;
    }
    EXPECT_EQ(last, c.status);
    // Compares the whole output, so an additional message fails the case just as a missing one
    // does.
    EXPECT_EQ(joined(), c.line ? prefix() + c.line : "");
    isp_destroy(spec);
  }
  EXPECT_EQ(isp_parse(nullptr, "irq"), ISP_UPDATE_BAD_ARGS);
  IntSpec *spec = isp_new();
  EXPECT_EQ(isp_parse(spec, nullptr), ISP_UPDATE_BAD_ARGS);
  isp_destroy(spec);
}

// 317, 2008 and 2013 show at every occurrence; the others once per position.
TEST_F(Vectored, RepeatsAtOnePosition) {
  // The first round reports 2009, 317 and 2008. The second keeps the same position, so 2009 stays
  // silent and 317 and 2008 come again, which makes five lines.
  for (int i = 0; i < 2; i++) {
    IntSpec *spec = isp_new();
    feed(spec, "9 irq 9");
    isp_destroy(spec);
    spec = isp_new();
    feed(spec, "irq ( 99");
    isp_destroy(spec);
  }
  // Asserts instead of expecting, because the indexing below would run past the end of a shorter
  // vector.
  ASSERT_EQ(gLines.size(), 5u) << joined();
  EXPECT_NE(gLines[0].find("(2009)"), std::string::npos);
  EXPECT_NE(gLines[1].find("(317)"), std::string::npos);
  EXPECT_NE(gLines[2].find("(2008)"), std::string::npos);
  EXPECT_NE(gLines[3].find("(317)"), std::string::npos);
  EXPECT_NE(gLines[4].find("(2008)"), std::string::npos);
}

TEST_F(Vectored, ReadPrintedAndReadBack) {
  IntSpec *spec = isp_new();
  for (uint32_t s : feed(spec, "high_priority irq ( 8 TMR0 ) base ( 8 )")) EXPECT_EQ(s, ISP_UPDATE_OK);
  EXPECT_EQ(isp_finish(spec), ISP_UPDATE_OK);
  EXPECT_TRUE(spec->isp_highPriority);
  EXPECT_FALSE(spec->isp_lowPriority);
  // The name TMR0 was stored as its number 9, so names and numbers share one set and read back in
  // ascending order.
  EXPECT_EQ(members(spec->isp_irqs), (std::vector<uint64_t>{8, 9}));
  EXPECT_EQ(members(spec->isp_bases), (std::vector<uint64_t>{8}));
  EXPECT_STREQ(isp_toString(spec), "  high_priority irq ( 8 9 ) base ( 8 ) ");
  EXPECT_EQ(joined(), "");

  struct Case {
    const char *tokens;
    const char *text;
  } cases[] = {
      {"", "  base ( 8 ) "},  // an empty base set prints the default base
      {"__low_priority irq ( default ADC ) base ( 32 16 )", "   low_priority irq ( default 5 ) base ( 16  32 ) "},
      {"irq ( default )", "  irq ( default ) base ( 8 ) "},
  };
  // Prints a, reads that text into b and prints again. The text is a normal form: ADC comes out as
  // 5, __low_priority without underscores, and the bases 32 and 16 in ascending order.
  for (auto &c : cases) {
    SCOPED_TRACE(c.tokens);
    IntSpec *a = isp_new();
    feed(a, c.tokens);
    isp_finish(a);
    EXPECT_STREQ(isp_toString(a), c.text);
    IntSpec *b = isp_new();
    for (uint32_t s : feed(b, isp_toString(a))) EXPECT_EQ(s, ISP_UPDATE_OK);
    EXPECT_EQ(isp_finish(b), ISP_UPDATE_OK);
    EXPECT_STREQ(isp_toString(b), c.text);
    // Masks out the bits for shared members, which are no difference. For the empty text b holds
    // base 8 explicitly while a has no base, and this must still not count as a base difference.
    EXPECT_EQ(isp_compare(a, b) & (ISP_CMP_PRIORITY | ISP_CMP_DEFAULT | ISP_CMP_IRQ_DIFF | ISP_CMP_BASE_DIFF), 0u);
    isp_destroy(a);
    isp_destroy(b);
  }
  isp_destroy(spec);
  // The position has not changed since SetUp, so this covers all the reading and printing above.
  EXPECT_EQ(joined(), "");
}

// Ignores the statuses, so use it with valid text. The caller owns the result and must pass it to
// isp_destroy.
IntSpec *made(const char *tokens) {
  IntSpec *s = isp_new();
  feed(s, tokens);
  isp_finish(s);
  return s;
}

TEST_F(Vectored, CompareMergeAndCopy) {
  IntSpec *a = made("low_priority irq ( 5 )");
  IntSpec *b = made("high_priority irq ( 5 9 ) base ( 16 )");
  IntSpec *c = made("irq ( 8 ) base ( 16 )");
  IntSpec *d = made("irq ( default 9 )");
  IntSpec *empty = made("");
  // The sets {5} and {5, 9} differ and also share 5, so both irq bits are set. The base bit is set
  // although a names no base and b names 16.
  EXPECT_EQ(isp_compare(a, b), (uint32_t)(ISP_CMP_PRIORITY | ISP_CMP_IRQ_DIFF | ISP_CMP_BASE_DIFF | ISP_CMP_IRQ_INTR));
  // One side without a priority is no conflict, and equal bases set the shared bit without the
  // difference bit.
  EXPECT_EQ(isp_compare(b, c), (uint32_t)(ISP_CMP_IRQ_DIFF | ISP_CMP_BASE_INTR));
  EXPECT_EQ(isp_compare(c, d), (uint32_t)(ISP_CMP_DEFAULT | ISP_CMP_IRQ_DIFF | ISP_CMP_BASE_DIFF));
  EXPECT_EQ(isp_compare(a, a), 0u);
  // An empty specifier differs from nothing, even though a has a priority and a source.
  EXPECT_EQ(isp_compare(a, empty), 0u);
  EXPECT_EQ(isp_compare(nullptr, a), 0u);
  EXPECT_TRUE(isp_isEmpty(empty));
  EXPECT_TRUE(isp_isEmpty(nullptr));
  EXPECT_FALSE(isp_isEmpty(a));

  IntSpec *copy = isp_dup(b);
  EXPECT_EQ(copy->isp_unique, b->isp_unique);
  EXPECT_EQ(copy->_state, b->_state);
  // Holds because c was made directly after b; another isp_new between the two would break it.
  EXPECT_EQ(c->isp_unique, b->isp_unique + 1);
  // The copy took high_priority from b and d names no priority, so after this the merge has none
  // to bring in.
  isp_clearPriority(copy);
  isp_merge(copy, d);
  EXPECT_FALSE(copy->isp_highPriority);
  EXPECT_TRUE(copy->isp_default);
  // Merging {9} into {5, 9} adds no second 9.
  EXPECT_EQ(members(copy->isp_irqs), (std::vector<uint64_t>{5, 9}));
  EXPECT_EQ(members(b->isp_irqs), (std::vector<uint64_t>{5, 9}));
  isp_merge(copy, c);
  EXPECT_EQ(members(copy->isp_irqs), (std::vector<uint64_t>{5, 8, 9}));
  EXPECT_EQ(members(b->isp_irqs), (std::vector<uint64_t>{5, 9}));  // the copy's sets are its own
  EXPECT_EQ(members(copy->isp_bases), (std::vector<uint64_t>{16}));
  for (IntSpec *s : {a, b, c, d, empty, copy}) isp_destroy(s);
}

TEST_F(Vectored, SourceTable) {
  EXPECT_TRUE(isp_hasINTSRC("TMR0"));
  EXPECT_FALSE(isp_hasINTSRC("tmr0"));
  EXPECT_EQ(isp_getINTSRC("ADC"), 5u);
}

// Checks in a child process where no source was ever registered; a failure
// is written to stderr and ends the child with status 1.
std::string plainDevice() {
  std::string err;
  // Appends the text and carries on, so one run of the child lists all its failures. The gtest
  // macros are not used because results recorded in the child do not reach the parent.
  auto expect = [&err](bool ok, const std::string &what) {
    if (!ok) err += what + "\n";
  };
  nextPosition();
  IntSpec *s = isp_new();
  std::vector<uint32_t> st = feed(s, "low_priority irq ( 5 9 default ) base ( )");
  // The numbers 5 and 9 are registered nowhere in this process and the base list is empty, yet
  // each token must return OK.
  for (uint32_t v : st) expect(v == ISP_UPDATE_OK, "status " + std::to_string(v));
  expect(isp_finish(s) == ISP_UPDATE_OK, "finish");
  expect(numset_isEmpty(s->isp_irqs) && numset_isEmpty(s->isp_bases) && !s->isp_default, "list entries ignored");
  // One message per keyword and none for the entries of its list; both appear although they share
  // a position.
  std::string want = prefix() + "(2013) argument \"irq\" used by \"__interrupt\" attribute/specifier not supported by this device\n" +
                     prefix() + "(2013) argument \"base\" used by \"__interrupt\" attribute/specifier not supported by this device\n";
  expect(joined() == want, "messages:\n" + joined());
  expect(std::string(isp_toString(s)) == " low_priority ", std::string("text: [") + isp_toString(s) + "]");
  isp_destroy(s);

  // Clears the lines but keeps the position, so the two further messages prove that 2013 is not
  // limited to once per position.
  gLines.clear();
  IntSpec *t = isp_new();
  feed(t, "irq ( ) irq");  // 2013 at every occurrence, no 2004
  expect(gLines.size() == 2 && joined().find("(2004)") == std::string::npos, "repeat:\n" + joined());
  isp_destroy(t);
  return err;
}

TEST(PlainDevice, IrqAndBaseAreReadAndIgnored) {
  // The threadsafe style starts the test program anew and runs just this test in it. A plain fork
  // would inherit the sources registered by the Vectored suite if that had run before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string err = plainDevice();
        fputs(err.c_str(), stderr);
        exit(err.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
