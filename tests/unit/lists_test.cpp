/*
 * Runs tables of cases through the range lists, memory classes, memory spaces and psect entries
 * declared in lists.h. Most checks work on text: build turns "lo-hi,lo-hi" into a list, the
 * functions change it, and show turns the result back for comparison. Fixture wraps one space and
 * one class around such lists and frees them when it goes out of scope. Steps inside one test
 * often share the same lists, so their order matters. Checks for fatal exits and assertions run in
 * child processes, which leaves the parent's lists as they were.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alert.h"
#include "lists.h"
#include "testutil.h"
#include "vector.h"

namespace {

// Fatal reports need their numbers in the message table.  While the
// built-in table is still empty, each test process runs in a scratch
// directory whose en_msgs.txt supplies the messages used here; the reader
// takes texts without conversions on their own, so those carry only the
// part before the argument.
bool gBuiltinTable;

class MessageDir : public ::testing::Environment {
 public:
  // The ASSERT forms matter here: a fatal failure in a global environment's SetUp makes googletest
  // skip the tests, so none of them runs without its message file.
  void SetUp() override {
    uint32_t len;
    // The table's first four bytes are copied out as a number, which needs no particular
    // alignment, and zero there counts as an empty table.
    memcpy(&len, alert_builtinMsgs, sizeof len);
    gBuiltinTable = len != 0;
    dir_ = testutil::makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    // This must come before writeFile, since en_msgs.txt is a relative name and has to land in the
    // scratch directory.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    if (!gBuiltinTable) {
      testutil::writeFile("en_msgs.txt",
                          "442\tF\tmissing address in -A spec\n"
                          "444\tF\texpected \"-\" in -A spec\n"
                          "445\tF\tbad high address in -A spec\n"
                          "448\tF\tbad repeat count in -A spec\n"
                          "449\tF\tsyntax error in -A spec:\n"
                          "1314\tF\tillegal action in memory allocation\n");
    }
  }
  void TearDown() override { testutil::removeTree(dir_); }
  std::string dir_;
};

// Registration happens during static initialization, so it is in place before any test starts.
// Googletest takes ownership of the object and deletes it, so nothing here may do so.
const auto *gEnv = ::testing::AddGlobalTestEnvironment(new MessageDir);

// Range lists as text: "lo-hi,lo-hi" in hexadecimal.
DiscreteRange *build(const char *text) {
  // Empty text never enters the loop and gives a null list, which is how the cases write "no
  // ranges".
  DiscreteRange *list = nullptr;
  for (const char *p = text; *p;) {
    char *end;
    uint32_t lo = (uint32_t)strtoul(p, &end, 16);
    // end + 1 steps over the "-". Both numbers are always hexadecimal and carry no "h" suffix,
    // unlike the -A specifications further down.
    uint32_t hi = (uint32_t)strtoul(end + 1, &end, 16);
    // Join is 0, so "0-FF,100-1FF" becomes two entries although they touch. Many cases depend on
    // that seam being kept.
    add_discrete_range(&list, lo, hi, 0);
    p = *end == ',' ? end + 1 : end;
  }
  return list;
}

std::string show(const DiscreteRange *list) {
  std::string s;
  char buf[32];
  for (const DiscreteRange *r = list; r; r = r->next) {
    snprintf(buf, sizeof buf, "%s%X-%X", s.empty() ? "" : ",", r->lo, r->hi);
    s += buf;
  }
  return s;
}

// Consumes its argument: the list is freed, so it is meant for results the caller needs no longer.
std::string showFree(DiscreteRange *list) {
  std::string s = show(list);
  free_discrete_ranges(list);
  return s;
}

// Prints one entry and ignores its next pointer, so a result that is still linked into a list
// shows only itself.
std::string showRange(const DiscreteRange *r) {
  if (r == nullptr) return "null";
  char buf[32];
  snprintf(buf, sizeof buf, "%X-%X", r->lo, r->hi);
  return buf;
}

// A space of one class with the given total, used and reserved lists.
struct Fixture {
  MemorySpace *spaces = nullptr;
  MemorySpace *ms;
  MemoryClass *cp;
  // The lists are put straight into the class, without add_class_range, so a case can start from
  // states such as touching total ranges or used addresses outside the total. A Fixture must not
  // be copied, because both copies would free the same spaces.
  explicit Fixture(const char *total, const char *used = "", const char *reserved = "") {
    MemorySpace t{};
    t.name = "data";
    ms = add_memory_space(&spaces, &t);
    cp = add_class(ms, "RAM", UNIT_BYTE, 0, 0, 0);
    cp->total = build(total);
    cp->used = build(used);
    cp->reserved = build(reserved);
  }
  // Psect entries belong to nobody in the model; the fixture frees its own.
  ~Fixture() {
    for (MemoryClass *c = ms->classes; c; c = c->next)
      for (PsectEntry *e = c->psects, *n; e; e = n) {
        // The link is read before its entry is freed. The whole walk has to come before
        // free_memory_spaces, as the entries are reached through the classes.
        n = e->next;
        free(e);
      }
    free_memory_spaces(spaces);
  }
};

}  // namespace

// Overlapping ranges merge whatever join says; join decides only about ranges that merely touch.
// Adding 180-2FF to 100-1FF and 300-3FF without join gives 100-2FF and leaves 300-3FF apart, while
// with join all three become 100-3FF. The cases at FFFFFFFF hold the neighbour test to account
// where hi + 1 would wrap to 0.
TEST(RangeList, AddWithAndWithoutJoining) {
  struct Case {
    const char *start;
    uint32_t lo, hi;
    int join;
    const char *want;
  } cases[] = {
      {"100-1FF,300-3FF", 0x180, 0x37F, 0, "100-3FF"},
      {"100-1FF,300-3FF", 0x180, 0x37F, 1, "100-3FF"},
      {"100-1FF,300-3FF", 0x200, 0x27F, 0, "100-1FF,200-27F,300-3FF"},
      {"100-1FF,300-3FF", 0x200, 0x27F, 1, "100-27F,300-3FF"},
      {"100-1FF,300-3FF", 0x200, 0x2FF, 0, "100-1FF,200-2FF,300-3FF"},
      {"100-1FF,300-3FF", 0x100, 0x2FF, 1, "100-3FF"},
      {"100-1FF,300-3FF", 0x0, 0x4FF, 0, "0-4FF"},
      // a joined range that bridges two ranges joins both
      {"100-1FF,300-3FF", 0x180, 0x2FF, 1, "100-3FF"},
      {"100-1FF,300-3FF", 0x200, 0x2FF, 1, "100-3FF"},
      {"100-1FF,300-3FF", 0x180, 0x2FF, 0, "100-2FF,300-3FF"},
      {"100-1FF", 0x0, 0xFF, 0, "0-FF,100-1FF"},
      {"100-1FF", 0x0, 0xFF, 1, "0-1FF"},
      {"100-1FF", 0x120, 0x130, 1, "100-1FF"},
      {"", 0x5, 0x5, 0, "5-5"},
      {"FFFFFF00-FFFFFFFE", 0xFFFFFFFF, 0xFFFFFFFF, 0, "FFFFFF00-FFFFFFFE,FFFFFFFF-FFFFFFFF"},
      {"FFFFFF00-FFFFFFFE", 0xFFFFFFFF, 0xFFFFFFFF, 1, "FFFFFF00-FFFFFFFF"},
      {"0-FF,FFFFFFFF-FFFFFFFF", 0x0, 0xFFFFFFFF, 1, "0-FFFFFFFF"},
  };
  for (const Case &c : cases) {
    DiscreteRange *l = build(c.start);
    add_discrete_range(&l, c.lo, c.hi, c.join);
    EXPECT_EQ(showFree(l), c.want) << c.start << " + " << std::hex << c.lo << "-" << c.hi << " join " << c.join;
  }
}

// Ascending inserts go on from where the previous one went, so long runs of
// them (a million 16-byte pieces, the largest repeat count) take linear time;
// walking from the head each time would take hours here.
TEST(RangeList, AscendingRunsAreLinear) {
  auto count = [](const DiscreteRange *l) {
    size_t n = 0;
    for (; l != nullptr; l = l->next) n++;
    return n;
  };
  // This range lies above the whole run, so each new piece has to go in front of an existing entry
  // and not simply at the tail.
  DiscreteRange *l = build("20000000-2000000F");
  add_discrete_range_split(&l, 0, 0xFFFFFF, 16, 0);
  // 0x1000000 addresses in pieces of 16 make 0x100000 entries, plus the one that was there before.
  EXPECT_EQ(count(l), 0x100001u);
  EXPECT_EQ(l->lo, 0u);
  free_discrete_ranges(l);

  Fixture f("");
  // Each copy is a single address, giving 0-0, 1-1 and so on. They touch but must stay separate
  // for the count to be 65536, the largest repeat accepted; 65537 is refused with message 448 in a
  // later test.
  class_parse_ranges(f.cp, "X=0-0hx65536");
  EXPECT_EQ(count(f.cp->total), 65536u);
}

// A boundary cuts the new range at its multiples: F0-210 with 100 gives F0-FF, 100-1FF and
// 200-210. A boundary of 0 means no cut, and join glues the pieces together again. The piece
// ending at FFFFFFFF must end the loop, because the next multiple would wrap to 0.
TEST(RangeList, CutSubtractIntersectSize) {
  struct Split {
    uint32_t lo, hi, boundary;
    int join;
    const char *want;
  } splits[] = {
      {0xF0, 0x210, 0x100, 0, "F0-FF,100-1FF,200-210"},
      {0xF0, 0x210, 0x100, 1, "F0-210"},
      {0xF0, 0x210, 0, 0, "F0-210"},
      {0x100, 0x1FF, 0x100, 0, "100-1FF"},
      {0xFFFFFE80, 0xFFFFFFFF, 0x100, 0, "FFFFFE80-FFFFFEFF,FFFFFF00-FFFFFFFF"},
  };
  for (const Split &s : splits) {
    DiscreteRange *l = nullptr;
    add_discrete_range_split(&l, s.lo, s.hi, s.boundary, s.join);
    EXPECT_EQ(showFree(l), s.want) << std::hex << s.lo << "-" << s.hi << " / " << s.boundary;
  }

  // Seams in the first list survive: intersecting 0-FF,100-1FF with 80-17F gives 80-FF and
  // 100-17F, not one range.
  struct Pair {
    const char *a, *b, *minus, *both;
  } pairs[] = {
      {"0-1FF", "50-5F,100-10F", "0-4F,60-FF,110-1FF", "50-5F,100-10F"},
      {"0-FF,100-1FF", "", "0-FF,100-1FF", ""},
      {"", "0-FF", "", ""},
      {"0-FF,100-1FF", "80-17F", "0-7F,180-1FF", "80-FF,100-17F"},
      {"0-FFFFFFFF", "FFFFFF00-FFFFFFFF", "0-FFFFFEFF", "FFFFFF00-FFFFFFFF"},
      {"10-1F", "0-FFFF", "", "10-1F"},
  };
  for (const Pair &p : pairs) {
    DiscreteRange *a = build(p.a), *b = build(p.b);
    // Both operations return a new list, which showFree releases. The operands are used again
    // below, and the copy of a must still read as the original text, so neither call may alter or
    // free them.
    EXPECT_EQ(showFree(subtract_discrete_ranges(a, b)), p.minus) << p.a << " - " << p.b;
    EXPECT_EQ(showFree(intersect_discrete_ranges(a, b)), p.both) << p.a << " & " << p.b;
    EXPECT_EQ(showFree(copy_discrete_ranges(a)), p.a);
    free_discrete_ranges(a);
    free_discrete_ranges(b);
  }

  // The list built in the argument is handed over and not freed here. The size is 0x100 + 0x10, as
  // both ends of a range count.
  EXPECT_EQ(discrete_ranges_size_free(build("0-FF,200-20F")), 0x110u);
  EXPECT_EQ(discrete_ranges_size_free(nullptr), 0u);
  DiscreteRange *l = build("10-1F,FFFFFFFF-FFFFFFFF");
  // Both ends are inside, including FFFFFFFF as a range of its own; the next check takes the
  // addresses just outside, and a null list.
  EXPECT_EQ(in_discrete_range(l, 0x10) + in_discrete_range(l, 0x1F) + in_discrete_range(l, 0xFFFFFFFF), 3);
  EXPECT_EQ(in_discrete_range(l, 0xF) + in_discrete_range(l, 0x20) + in_discrete_range(nullptr, 0), 0);
  free_discrete_ranges(l);
}

// The expected texts quote the asserted expressions, so renaming a parameter such as mrp or mspp
// breaks this test, and so does a build with NDEBUG, which removes the assertions.
TEST(RangeList, BrokenPreconditionsAbort) {
  EXPECT_DEATH(add_discrete_range(nullptr, 1, 2, 0), "Assertion `mrp' failed");
  DiscreteRange *l = nullptr;
  EXPECT_DEATH(add_discrete_range(&l, 5, 4, 0), "Assertion `hi >= lo' failed");
  EXPECT_DEATH(add_class(nullptr, "X", 2, 0, 0, 0), "Assertion `ms' failed");
  MemorySpace t{};
  t.name = "code";
  EXPECT_DEATH(add_memory_space(nullptr, &t), "Assertion `mspp' failed");
  // The specification itself is well formed, which leaves the null list pointer as the only thing
  // to object to.
  EXPECT_DEATH(parse_memory_space("0:code:1@CODE=0-1", nullptr), "Assertion `mspp' failed");
  EXPECT_DEATH(remap_class_range(nullptr, 0, 1, 2), "Assertion `cp' failed");
  EXPECT_DEATH(sort_psects(nullptr, 1), "Assertion `cp' failed");
}

// Each step allocates from the same class and shows the result and the lists after it.
TEST(ClassAlloc, FitsModesAndMarking) {
  struct Step {
    uint32_t size;
    int mode, fromTop;
    const char *result, *used, *reserved;
  };
  struct Case {
    const char *total;
    std::vector<Step> steps;
  } cases[] = {
      {"0-F,100-1FF",
       {{0x20, ALLOC_FIND, 0, "100-1FF", "", ""},           // only found: whole block, nothing marked
        {0x10, ALLOC_USE, 0, "0-F", "0-F", ""},             // exact fit before first fit
        {0x20, ALLOC_USE, 0, "100-11F", "0-F,100-11F", ""},  // bottom of a larger block
        {0x20, ALLOC_USE, 1, "1E0-1FF", "0-F,100-11F,1E0-1FF", ""},
        {0x20, ALLOC_RESERVE, 0, "120-13F", "0-F,100-11F,1E0-1FF", "120-13F"},
        {0x10, ALLOC_USE, 0, "140-14F", "0-F,100-11F,140-14F,1E0-1FF", "120-13F"},
        {0x100, ALLOC_USE, 0, "null", "0-F,100-11F,140-14F,1E0-1FF", "120-13F"},
        {0, ALLOC_USE, 0, "null", "0-F,100-11F,140-14F,1E0-1FF", "120-13F"}}},
      // the exact fit is searched over all blocks first
      {"0-3F,40-4F", {{0x10, ALLOC_USE, 0, "40-4F", "40-4F", ""}}},
      {"0-FFFFFFFF", {{0x100, ALLOC_USE, 1, "FFFFFF00-FFFFFFFF", "FFFFFF00-FFFFFFFF", ""}}},
  };
  for (const Case &c : cases) {
    // One fixture serves all steps of a case, so each step's expected lists include what the
    // earlier steps marked.
    Fixture f(c.total);
    for (const Step &s : c.steps) {
      SCOPED_TRACE(std::string(c.total) + " size " + std::to_string(s.size));
      EXPECT_EQ(showRange(class_alloc_ex(f.ms, f.cp, s.size, s.mode, s.fromTop)), s.result);
      EXPECT_EQ(show(f.cp->used), s.used);
      EXPECT_EQ(show(f.cp->reserved), s.reserved);
    }
  }

  // Every class of the given space is marked; without a space nothing is.
  Fixture f("0-FF");
  MemoryClass *other = add_class(f.ms, "RAM2", UNIT_BYTE, 0, 0, 0);
  // This total does not hold 0-F, yet 0-F turns up in the class's used list below: marking goes to
  // the classes of the space without asking whether they own the addresses.
  other->total = build("80-17F");
  const DiscreteRange *a = class_alloc(f.ms, f.cp, 0x10, ALLOC_USE);
  // The search skips 0-F, which the call before marked, and returns 10-1F. With no space given
  // this block is not marked, so used still reads 0-F.
  const DiscreteRange *b = class_alloc(nullptr, f.cp, 0x10, ALLOC_USE);
  EXPECT_EQ(showRange(a), "0-F");
  EXPECT_EQ(showRange(b), "10-1F");  // earlier results stay readable
  EXPECT_EQ(show(f.cp->used), "0-F");
  EXPECT_EQ(show(other->used), "0-F");
  EXPECT_EQ(class_alloc(f.ms, nullptr, 1, ALLOC_USE), nullptr);
}

TEST(ClassAlloc, IllegalModeIsFatal) {
  Fixture f("0-FF");
  // The size has to fit for this check to work, since the mode matters only once a block is found.
  // The exit happens in a child process and the pattern is matched against its stderr.
  EXPECT_EXIT(class_alloc(f.ms, f.cp, 0x10, 4), ::testing::ExitedWithCode(1),
              "\\(1314\\) illegal action in memory allocation");
  // Nothing to hand out: the mode is never looked at.
  EXPECT_EQ(class_alloc(f.ms, f.cp, 0x200, 7), nullptr);
}

// Reserved ranges count differently among these queries. With 0-F and F0-FF used and 10-2F
// reserved, the free bottom is 10 and the free size 0xE0, both ignoring the reservation, while
// largest and smallest give 30-EF without it. On equal sizes the first block wins: 20-3F, not
// 50-6F. With nothing free, the largest block reads 0-FFFFFFFF, so look at the free size before
// believing it.
TEST(ClassQueries, FreeBlocksAndSentinels) {
  struct Case {
    const char *total, *used, *reserved;
    uint32_t top, freeTop, freeBottom, freeSize;
    const char *largest, *smallest;
  } cases[] = {
      {"0-F,20-3F,50-6F", "", "", 0x6F, 0x6F, 0, 0x50, "20-3F", "0-F"},
      {"0-FF", "0-F,F0-FF", "10-2F", 0xFF, 0xEF, 0x10, 0xE0, "30-EF", "30-EF"},
      {"0-FF", "0-FF", "", 0xFF, 0, 0xFFFFFFFF, 0, "0-FFFFFFFF", "null"},
      {"", "", "", 0, 0, 0xFFFFFFFF, 0, "0-FFFFFFFF", "null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.total) + " used " + c.used);
    Fixture f(c.total, c.used, c.reserved);
    EXPECT_EQ(class_top(f.cp), c.top);
    EXPECT_EQ(class_free_top(f.cp), c.freeTop);
    EXPECT_EQ(class_free_bottom(f.cp), c.freeBottom);
    EXPECT_EQ(class_free_size(f.cp), c.freeSize);
    EXPECT_EQ(showRange(class_largest_free(f.cp)), c.largest);
    EXPECT_EQ(showRange(class_smallest_free(f.cp)), c.smallest);
  }

  Fixture f("0-FF,100-1FF", "40-4F");
  DiscreteRange in{0x50, 0xFF, nullptr}, across{0xF0, 0x10F, nullptr}, onUsed{0x3F, 0x40, nullptr};
  // The free block is exactly 50-FF, so a range filling it to both ends still fits.
  EXPECT_EQ(class_fits_range(&in, f.cp), 1);
  EXPECT_EQ(class_fits_range(&across, f.cp), 0);  // two blocks, even though they touch
  EXPECT_EQ(class_fits_range(&onUsed, f.cp), 0);
  // Address 40 is in use but still contained: this asks only about the total list.
  EXPECT_EQ(class_contains(0x40, f.cp), 1);
  EXPECT_EQ(class_contains(0x200, f.cp), 0);
  EXPECT_EQ(space_free_size(f.ms), 0x1F0u);
}

TEST(ClassRanges, SelectorsRepeatRemapIntersect) {
  Fixture f("0-3FF");
  add_class_range(f.cp, LIST_USED, 0x10, 0x1F, 0);
  add_class_range(f.cp, LIST_USED, 0x20, 0x2F, 0);    // joined
  // A nonzero last argument is the boundary to cut at, so F0-10F goes in as F0-FF and 100-10F.
  add_class_range(f.cp, LIST_USED, 0xF0, 0x10F, 0x100);  // cut, not joined
  // Touches 100-10F but stays an entry of its own.
  add_class_range_exact(f.cp, LIST_USED, 0x110, 0x11F);
  add_class_range(f.cp, 7, 0x300, 0x30F, 0);  // unknown selector: nothing
  EXPECT_EQ(show(f.cp->used), "10-2F,F0-FF,100-10F,110-11F");
  // Copies start at 0, 100, 200 and 300; the next one would begin above the class's top of 3FF.
  add_class_range_repeat(f.cp, LIST_RESERVED, 0x0, 0xF, 0x100);
  EXPECT_EQ(show(f.cp->reserved), "0-F,100-10F,200-20F,300-30F");

  // Repeating into the total list stops at the top the class had before.
  Fixture g("0-FF");
  // Only the copy at 0 goes in, split at 100. Had the loop read the top again after that insert,
  // it would have found 1FF and added another copy reaching 2FF.
  add_class_range_repeat(g.cp, LIST_TOTAL, 0x0, 0x1FF, 0x100);
  EXPECT_EQ(show(g.cp->total), "0-FF,100-1FF");
  add_class_range_repeat(g.cp, LIST_USED, 0x0, 0xF, 0);  // a zero stride is refused
  EXPECT_EQ(show(g.cp->used), "");

  // A new high end of 0 means keep the length: 100-1FF moved to 400 ends at 4FF. The next call
  // gives the end itself and shortens the range to 500-57F. An address where no range starts
  // returns null.
  EXPECT_EQ(showRange(remap_class_range(g.cp, 0x100, 0x400, 0)), "400-4FF");
  EXPECT_EQ(showRange(remap_class_range(g.cp, 0x400, 0x500, 0x57F)), "500-57F");
  EXPECT_EQ(remap_class_range(g.cp, 0x123, 0, 0), nullptr);

  Fixture h("0-FF,200-2FF", "0-F");
  Fixture k("80-27F", "90-9F");
  // The result is written into the first class: 0-FF,200-2FF cut down to 80-27F leaves 80-FF and
  // 200-27F. Its used 0-F lies outside that and is gone, while 90-9F comes over from the second
  // class. No common address gives null, as the last check shows.
  EXPECT_EQ(class_intersect_total(h.cp, k.cp, 1), h.cp);
  EXPECT_EQ(show(h.cp->total), "80-FF,200-27F");
  EXPECT_EQ(show(h.cp->used), "90-9F");
  Fixture empty("");
  EXPECT_EQ(class_intersect_total(h.cp, empty.cp, 0), nullptr);
}

TEST(Spaces, ListsClassesAndCopies) {
  MemorySpace *spaces = nullptr;
  MemorySpace code{}, data{};
  code.name = "code";
  code.description = "Program space";
  data.name = "data";
  data.number = 1;
  MemorySpace *c = add_memory_space(&spaces, &code);
  MemorySpace *d = add_memory_space(&spaces, &data);
  // Adding a name that is already there returns the existing space. Spaces are found regardless of
  // letter case, but classes are not, as the bank0 lookup below shows.
  EXPECT_EQ(add_memory_space(&spaces, &data), d);
  EXPECT_EQ(find_memory_space(spaces, "DATA"), d);
  EXPECT_STREQ(c->description, "Program space");

  MemoryClass *a = add_class(d, "BANK0", UNIT_BYTE, 0, 0, 1);
  MemoryClass *b = add_class(d, "BANK1", UNIT_BYTE, 0, 0, 1);
  // The existing class comes back unchanged, so the new unit and numbers are dropped.
  EXPECT_EQ(add_class(d, "BANK0", UNIT_BIT, 5, 5, 5), a);
  EXPECT_EQ(a->unit, (uint32_t)UNIT_BYTE);
  add_class(c, "CODE", UNIT_WORD, 0, 0, 2);
  EXPECT_EQ(find_class(d, "bank0"), nullptr);
  EXPECT_EQ(find_class_in_spaces(spaces, "BANK1"), b);
  Vector *v = vec_new();
  find_classes_matching_all(spaces, "BANK", v);
  EXPECT_EQ(vec_size(v), 2u);
  vec_destroy(v);

  space_add_range(d, LIST_TOTAL, 0x0, 0xFF, 0);
  add_class_range(a, LIST_RESERVED, 0x10, 0x1F, 0);
  add_class_range(b, LIST_RESERVED, 0x20, 0x2F, 0);
  // The last argument is a space number: 1 is data, whose classes hold 0-FF, and 0 is code, whose
  // class has no ranges yet. FFFFFFFF asks all spaces.
  EXPECT_EQ(spaces_contain(0x80, spaces, 1), 1);
  EXPECT_EQ(spaces_contain(0x80, spaces, 0), 0);
  EXPECT_EQ(spaces_contain(0x80, spaces, 0xFFFFFFFF), 1);

  // The copy is made before the reservations are applied, so it can show afterwards that it shares
  // no lists with the original.
  MemorySpace *copy = copy_memory_spaces(spaces);
  // Each class's reserved ranges become used in both classes, where 10-1F and 20-2F join to 10-2F,
  // and the reserved lists are emptied.
  space_apply_reserved(d);
  EXPECT_EQ(show(a->used), "10-2F");
  EXPECT_EQ(show(b->used), "10-2F");
  EXPECT_EQ(a->reserved, nullptr);
  MemorySpace *cd = find_memory_space(copy, "data");
  EXPECT_EQ(show(cd->classes->reserved), "10-1F");
  EXPECT_EQ(cd->classes->used, nullptr);
  // The copied class must point back to the copied space; a pointer to the original would dangle
  // once that list is freed.
  EXPECT_EQ(cd->classes->space, cd);

  // Unlinking does not free the class, so the test frees b itself, after checking that a no longer
  // links to it.
  space_unlink_class(d, b);
  EXPECT_EQ(d->classes, a);
  EXPECT_EQ(a->next, nullptr);
  free_classes(b);
  space_clear_lists(d);
  EXPECT_EQ(d->cleared, 1);
  EXPECT_EQ(a->total, nullptr);

  space_free_classes(c);
  // Zeroed heap memory gives n null links and an empty class list, and free_memory_spaces can
  // release it with the others at the end.
  MemorySpace *n = (MemorySpace *)calloc(1, sizeof *n);
  n->name = "eedata";
  // The new space takes the old one's place and its next link, so data still follows it.
  space_list_replace(&spaces, c, n);
  EXPECT_EQ(spaces, n);
  EXPECT_EQ(n->next, d);
  space_free_classes(d);
  space_list_remove(&spaces, d);
  EXPECT_EQ(n->next, nullptr);
  free_memory_spaces(spaces);
  free_memory_spaces(copy);
}

TEST(Numbers, UnitsPercentAndFlags) {
  struct Conv {
    uint32_t value, from, to, want;
  } convs[] = {{9, 1, 2, 2}, {3, 2, 3, 2}, {5, 3, 1, 80}, {5, 4, 2, 5}, {16, 1, 3, 1}, {17, 1, 3, 2},
               {3, 2, 1, 24}, {3, 3, 2, 6}, {7, 0, 3, 7}, {7, 2, 2, 7}};
  // Units 1, 2 and 3 are bits, bytes and words of two bytes, and inexact results round up: 9 bits
  // are 2 bytes, 17 bits are 2 words. Unit 4 converts like bytes, and unit 0 leaves the number
  // alone.
  for (const Conv &c : convs) EXPECT_EQ(convert_units(c.value, c.from, c.to), c.want) << c.value << " " << c.from << ">" << c.to;
  EXPECT_DOUBLE_EQ(percentage(1, 4), 25.0);
  EXPECT_DOUBLE_EQ(percentage(1, 0), 0.0);
  EXPECT_STREQ(space_flags_string(0), "");
  EXPECT_STREQ(space_flags_string(16), "");
  // The letters stand for bits 1, 2, 4 and 8 in this order, and higher bits print nothing. Reading
  // takes letters in any order and skips others: "f?w x" is 8 + 1 + 2 = 11.
  EXPECT_STREQ(space_flags_string(15), "wxsf");
  EXPECT_STREQ(space_flags_string(9), "wf");
  EXPECT_EQ(space_flags_parse("wf"), 9u);
  EXPECT_EQ(space_flags_parse("f?w x"), 11u);
  EXPECT_EQ(space_flags_parse(nullptr), 0u);
}

// A nonzero return means failure, and then the pointer must not have moved, even after valid
// leading digits as in "1F". On success it stops right behind the radix letter, so "0FFhx4" leaves
// "x4" for the repeat count. A number too long for 32 bits does not fail: 100000000h reads as 0.
TEST(TextForms, Getnum) {
  struct Case {
    const char *text;
    int fails;
    uint32_t value;
    const char *rest;
  } cases[] = {
      {"0FFh", 0, 255, ""},   {"0x1F", 0, 31, ""},    {"17o", 0, 15, ""},     {"17Q-", 0, 15, "-"},
      {"100", 0, 100, ""},    {"100d", 0, 100, ""},   {"0x1Fh", 0, 31, ""},   {"0FFh-1", 0, 255, "-1"},
      {"0FFhx4", 0, 255, "x4"}, {"FFFFFFFFh", 0, 0xFFFFFFFF, ""}, {"100000000h", 0, 0, ""},
      {"1F", 1, 0, "1F"},     {"8q", 1, 0, "8q"},     {"0x", 1, 0, "0x"},     {"-1", 1, 0, "-1"},
      {"", 1, 0, ""},         {"d", 1, 0, "d"},
  };
  for (const Case &c : cases) {
    const char *p = c.text;
    // Starts at a value no case expects, so an expected 0 has to be really written.
    uint32_t v = 12345;
    EXPECT_EQ(getnum(&p, &v), c.fails) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
    if (!c.fails) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Copies made with "x" or "*" follow each other by the range's own length: 10h-1Fh*2 gives 10-1F
// and 20-2F. Numbers without a suffix are decimal, so 100-200d shows as 64-C8. The name before "="
// does not select a class; the fixture's class is called RAM throughout.
TEST(TextForms, ClassRangeSpecifications) {
  struct Case {
    const char *spec, *total;
    uint32_t overrun, load;
  } cases[] = {
      {"BANK=0-0FFhx4", "0-FF,100-1FF,200-2FF,300-3FF", 0, 0},
      {"BANK=0-0FFhx0", "", 0, 0},
      {"BANK=0-1FFh-2FFh,400h-4FFh", "0-1FF,400-4FF", 0, 0},
      {"BANK=0-1FFh-2FFh", "0-1FF", 0x2FF, 0},
      {"CODE=0-7FFFh/8000h", "0-7FFF", 0, 0x8000},
      {"X=10h-1Fh*2,0x40-0x4F,100-200d", "10-1F,20-2F,40-4F,64-C8", 0, 0},
      {"X=0FFFFFF00h-0FFFFFFFFh", "FFFFFF00-FFFFFFFF", 0, 0},
  };
  for (const Case &c : cases) {
    Fixture f("");
    class_parse_ranges(f.cp, c.spec);
    EXPECT_EQ(show(f.cp->total), c.total) << c.spec;
    EXPECT_EQ(f.cp->overrun, c.overrun) << c.spec;
    EXPECT_EQ(f.cp->load_offset, c.load) << c.spec;
  }

  Fixture f("0-FF");
  class_parse_ranges(f.cp, "X=200h-2FFh");  // adds to what the class holds
  EXPECT_EQ(show(f.cp->total), "0-FF,200-2FF");

  const std::string junk = gBuiltinTable ? "  junk" : "";
  struct Bad {
    const char *spec;
    std::string message;
  } bad[] = {
      {"CODE=0-0FFh junk", "\\(449\\) syntax error in -A spec:" + junk},
      {"CODE=0-0FFh,", "\\(442\\) missing address in -A spec"},
      {"CODE", "\\(442\\) missing address in -A spec"},
      {"CODE=", "\\(442\\) missing address in -A spec"},
      {"CODE=10", "\\(444\\) expected \"-\" in -A spec"},
      {"CODE=10h-5", "\\(445\\) bad high address"},
      {"CODE=0FFFFFF00h-0FFFFFFFFhx2", "\\(448\\) bad repeat count"},
      {"CODE=0-0hx4294967295", "\\(448\\) bad repeat count"},
      {"CODE=0-0hx65537", "\\(448\\) bad repeat count"},
  };
  // Each specification is parsed in a child process, so f keeps its ranges for the next one. In
  // the repeat cases, a second copy of FFFFFF00-FFFFFFFF would run past the last address, and the
  // other two counts are above 65536.
  for (const Bad &b : bad)
    EXPECT_EXIT(class_parse_ranges(f.cp, b.spec), ::testing::ExitedWithCode(1), b.message) << b.spec;
}

// Equal touching ranges fold into one with a count, so three blocks of 0x100 print as x3 and the
// shorter 400-47F stands alone. The load address is the range's start plus the load offset: 200h
// with offset 1000h prints /01200h. Only free addresses are printed, and when none are left the
// text is empty, without prefix or name.
TEST(TextForms, PrintedRangesAndRoundTrip) {
  struct Case {
    const char *total, *used;
    uint32_t overrun, load;
    const char *prefix, *name, *want;
  } cases[] = {
      {"0-FF,100-1FF,200-2FF,400-47F", "", 0, 0, "-A", "BANK", "-ABANK=00h-0FFhx3,0400h-047Fh"},
      {"0-7FFF", "", 0, 0x8000, "-A", "CODE", "-ACODE=00h-07FFFh/08000h"},
      {"0-FF,100-1FF", "", 0, 0x100, "", "X", "X=00h-0FFh/0100hx2"},
      {"0-FF,200-2FF", "", 0, 0x1000, "", "X", "X=00h-0FFh/01000h,0200h-02FFh/01200h"},
      {"0-FF", "", 0x10, 0, "-A", "B", "-AB=00h-0Fh-0FFh"},
      {"0-FF,100-17F", "", 0, 0, nullptr, nullptr, "=00h-0FFh,0100h-017Fh"},
      {"0-FF", "10-1F", 0, 0, "", "X", "X=00h-0Fh,020h-0FFh"},
      {"FFFFFF00-FFFFFFFF", "", 0, 0, "", "X", "X=0FFFFFF00h-0FFFFFFFFh"},
      {"", "", 0, 0, "-A", "X", ""},
      {"0-FF", "0-FF", 0, 0, "-A", "X", ""},
  };
  for (const Case &c : cases) {
    Fixture f(c.total, c.used);
    f.cp->overrun = c.overrun;
    f.cp->load_offset = c.load;
    EXPECT_STREQ(format_class_ranges(f.cp, c.prefix, c.name), c.want) << c.total;
  }

  const char *specs[] = {"X=0-0FFhx4,400h-47Fh", "X=0-7FFFh/8000h", "X=10h-1Fh,30h-3Fh,0FFFFFF00h-0FFFFFFFFh",
                         "X=0-0Fh,10h-1Fh,20h-2Fh,30h-3Fh,40h-4Fh,50h-5Fh,60h-6Fh,70h-7Fh,80h-8Fh,90h-9Fh,0A0h-0AFh"};
  // The lists are compared and not the text, since the same ranges can be spelled in several ways.
  // The last specification has eleven equal touching ranges, so its repeat count has two digits
  // and must be printed in decimal, as the parser reads plain digits.
  for (const char *spec : specs) {
    Fixture a(""), b("");
    class_parse_ranges(a.cp, spec);
    const char *printed = format_class_ranges(a.cp, "", "X");
    class_parse_ranges(b.cp, printed);
    EXPECT_EQ(show(b.cp->total), show(a.cp->total)) << spec << " -> " << printed;
    EXPECT_EQ(b.cp->load_offset, a.cp->load_offset) << printed;
  }
}

TEST(TextForms, MemorySpaceSpecifications) {
  MemorySpace *spaces = nullptr;
  MemoryClass *b0 = parse_memory_space("1:data:2@BANK0=0-7Fh", &spaces);
  MemoryClass *b1 = parse_memory_space("1:data:2@BANK1=80h-0FFh", &spaces);
  MemoryClass *code = parse_memory_space("0:code:0A@CODE=0-7FFFh", &spaces);
  // The space and class exist already, so the number 5 and delta 9 are ignored and only the range
  // is added.
  EXPECT_EQ(parse_memory_space("5:data:9@BANK0=100h-17Fh", &spaces), b0);
  ASSERT_NE(spaces, nullptr);
  MemorySpace *d = spaces;
  EXPECT_STREQ(d->name, "data");
  EXPECT_STREQ(d->description, "data");
  EXPECT_EQ(d->number, 1u);
  EXPECT_EQ(d->unit, (uint32_t)UNIT_BYTE);
  EXPECT_EQ(d->classes, b0);
  EXPECT_EQ(b0->next, b1);
  EXPECT_EQ(b0->space, d);
  EXPECT_EQ(b0->delta, 2u);
  EXPECT_EQ(b0->unit, (uint32_t)UNIT_BYTE);
  EXPECT_EQ(show(b0->total), "0-7F,100-17F");
  EXPECT_EQ(show(b1->total), "80-FF");
  // The delta is read as hexadecimal without a suffix: 0A is 10.
  EXPECT_EQ(code->delta, 0xAu);
  EXPECT_STREQ(d->next->name, "code");
  EXPECT_EQ(d->next->next, nullptr);

  // What the drivers write reads back as the same class.
  std::string spec = "1:data:2@" + std::string(format_class_ranges(b0, "", "BANK9"));
  MemoryClass *b9 = parse_memory_space(spec.c_str(), &spaces);
  EXPECT_EQ(show(b9->total), show(b0->total));
  free_memory_spaces(spaces);

  struct Bad {
    const char *spec, *message;
  } bad[] = {{"1:data", "\\(449\\)"}, {"1:data:2", "\\(449\\)"}, {"", "\\(449\\)"}, {"1:data:2@BANK", "\\(442\\)"}};
  for (const Bad &b : bad) {
    // Without "@" the specification itself is refused with 449; with a class name but no range,
    // the range parser reports 442.
    MemorySpace *none = nullptr;
    EXPECT_EXIT(parse_memory_space(b.spec, &none), ::testing::ExitedWithCode(1), b.message) << b.spec;
  }
}

TEST(TextForms, BoundSymbols) {
  DiscreteRange *l = build("10-1F,FFFFFF00-FFFFFFFF");
  testing::internal::CaptureStdout();
  // The high symbol is one past the last address, so 10-1F gives 16 and 32. For a range ending at
  // FFFFFFFF that is 4294967296, which no longer fits in 32 bits.
  print_class_bounds(l, "data");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\tGLOBAL\t__Ldata0\n__Ldata0\tEQU\t16\n\tGLOBAL\t__Hdata0\n__Hdata0\tEQU\t32\n"
            "\tGLOBAL\t__Ldata1\n__Ldata1\tEQU\t4294967040\n\tGLOBAL\t__Hdata1\n__Hdata1\tEQU\t4294967296\n");
  free_discrete_ranges(l);
}

namespace {
std::string names(const MemoryClass *cp) {
  std::string s;
  for (const PsectEntry *e = cp->psects; e; e = e->next) s += std::string(s.empty() ? "" : " ") + e->name + ":" + std::to_string(e->size);
  return s;
}
}  // namespace

TEST(Psects, RecordingAndDescriptions) {
  Fixture f("");
  MemoryClass *cp = f.cp;
  add_psect(cp, "text", UNIT_WORD, "Program code", 0, 0, 0);
  add_psect(cp, "ftext_", UNIT_WORD, "Far code", 0, 0, 0);
  add_psect(cp, "bss", UNIT_BYTE, nullptr, 0, 0, 0);
  // The entry declared with size 0 is filled in, not duplicated. The next call finds it placed, so
  // it adds a second entry right behind it, which takes over the description.
  add_psect(cp, "text", UNIT_BYTE, nullptr, 0x100, 0x100, 0x10);  // in place: unit kept
  add_psect(cp, "text", 0, nullptr, 0x200, 0x300, 0x20);          // second placed instance
  add_psect(cp, "text12", 0, nullptr, 0x400, 0x400, 0x8);
  add_psect(cp, "ftext_0", 0, nullptr, 0, 0, 0x8);
  EXPECT_EQ(names(cp), "text:16 text:32 ftext_:0 bss:0 text12:8 ftext_0:8");
  PsectEntry *t = find_psect(cp, "text");
  EXPECT_EQ(t->unit, (uint32_t)UNIT_WORD);
  EXPECT_STREQ(t->next->description, "Program code");
  EXPECT_EQ(t->next->load_addr, 0x300u);
  EXPECT_STREQ(find_psect_by_name(cp, "text12")->description, "Program code");
  EXPECT_EQ(find_psect_by_name(cp, "ftext_0")->description, nullptr);  // its own stem
  EXPECT_STREQ(psect_stem_description(cp, "ftext_99"), nullptr);
  // The trailing digits are dropped to find the entry whose description applies, here text.
  EXPECT_STREQ(psect_stem_description(cp, "text7"), "Program code");
  EXPECT_EQ(psect_stem_description(nullptr, "text7"), nullptr);
  EXPECT_EQ(find_psect(cp, "none"), nullptr);
  // Adding with size 0 again supplies the description that was missing.
  add_psect(cp, "bss", 0, "Bit variables", 0, 0, 0);
  EXPECT_STREQ(find_psect(cp, "bss")->description, "Bit variables");
  EXPECT_EQ(find_psect_unit(cp, "bss_x"), (uint32_t)UNIT_BYTE);
  EXPECT_EQ(find_psect_unit(cp, "data"), 0u);
  EXPECT_EQ(add_psect(nullptr, "x", 0, nullptr, 0, 0, 0), nullptr);

  // Names of any length find their stem.
  std::string longName(300, 'n');
  add_psect(cp, longName.c_str(), UNIT_BYTE, "Long", 0, 0, 0);
  EXPECT_STREQ(add_psect(cp, (longName + "42").c_str(), 0, nullptr, 0, 0, 4)->description, "Long");
}

// Modes 1, 2 and 3 order by link address, load address and size, and mode 0 changes nothing. Each
// sort starts from the order the one before left, and ties keep their order: a and c, both linked
// at 30, stay a before c.
TEST(Psects, SortAndUsage) {
  Fixture f("");
  MemoryClass *cp = f.cp;
  add_psect(cp, "a", 2, nullptr, 0x30, 0x10, 4);
  add_psect(cp, "b", 2, nullptr, 0x10, 0x30, 8);
  add_psect(cp, "c", 2, nullptr, 0x30, 0x20, 4);
  add_psect(cp, "d", 2, nullptr, 0x20, 0x30, 2);
  sort_psects(cp, 0);
  EXPECT_EQ(names(cp), "a:4 b:8 c:4 d:2");
  sort_psects(cp, 1);
  EXPECT_EQ(names(cp), "b:8 d:2 a:4 c:4");
  sort_psects(cp, 2);
  EXPECT_EQ(names(cp), "a:4 c:4 b:8 d:2");
  sort_psects(cp, 3);
  EXPECT_EQ(names(cp), "d:2 a:4 c:4 b:8");

  // An entry's unit is an index into this table, and the null name ends it, so unit 9 is outside
  // and its entry is not counted.
  static const MemoryUnit units[] = {{"unit", 1}, {"bit", 1}, {"byte", 1}, {"word", 2}, {nullptr, 0}};
  struct Entry {
    uint32_t link, size, unit;
  };
  // Overlaps count once: 0-F and 8-17 cover 0x18. An enclosed entry must not pull the running end
  // back: after 0-FF and 10-1F, an end of 1F would count 50-5F a second time and give 0x110, not
  // 0x100.
  struct Case {
    std::vector<Entry> entries;
    uint64_t want;
  } cases[] = {
      {{{0, 0x10, 2}, {0x20, 0x10, 2}}, 0x20},
      {{{0x20, 0x10, 2}, {0, 0x10, 2}}, 0x20},
      {{{0, 0x10, 2}, {0x8, 0x10, 2}}, 0x18},
      {{{0, 0x100, 2}, {0x10, 0x10, 2}, {0x50, 0x10, 2}}, 0x100},      // enclosed entries add nothing
      {{{0, 0x100, 2}, {0x10, 0x10, 2}, {0xF0, 0x20, 2}}, 0x110},
      {{{0, 0x10, 2}, {0x5, 0, 2}, {0x8, 0x10, 2}}, 0x18},
      {{{0, 0x10, 3}, {0x10, 0x10, 2}}, 0x20},
      {{{0, 0x10, 9}, {0x10, 0x10, 2}}, 0x10},                       // a unit outside the table is skipped
      {{{0xFFFFFFF0, 0x10, 2}, {0xFFFFFFF8, 0x8, 2}}, 0x10},
      {{}, 0},
  };
  for (const Case &c : cases) {
    Fixture g("");
    int i = 0;
    // Every entry gets its own name, because add_psect may fill an existing entry of the same
    // name.
    for (const Entry &e : c.entries) add_psect(g.cp, ("p" + std::to_string(i++)).c_str(), e.unit, nullptr, e.link, e.link, e.size);
    EXPECT_EQ(sum_psect_usage(g.cp, units), c.want) << names(g.cp);
  }
  EXPECT_EQ(sum_psect_usage(cp, nullptr), 0u);
  EXPECT_EQ(sum_psect_usage(nullptr, units), 0u);

  PsectEntry x{}, y{}, z{};
  // Entries are linked at the tail and the head is returned, so z ends up behind y; with no list,
  // the new entry is the head.
  EXPECT_EQ(psect_list_append(&x, &y), &x);
  EXPECT_EQ(psect_list_append(&x, &z), &x);
  EXPECT_EQ(y.next, &z);
  EXPECT_EQ(psect_list_append(nullptr, &z), &z);
}
