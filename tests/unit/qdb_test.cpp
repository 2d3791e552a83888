/*
 * Exercises the QDB model through its builder calls, queries, writer and reader, and checks stored
 * records and reported messages together. Messages arrive through an output hook in one shared
 * list, which a test empties with taken() before or after the step it judges. Most tests run a
 * table of cases: set up a model or a text, act, then compare strings. dump() turns the model into
 * text, so two models can be compared as strings. Failures that end the process run in a child,
 * whose exit code and error output are checked instead.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "alert.h"
#include "qdb.h"
#include "testutil.h"
#include "vector.h"

using testutil::ChildRun;
using testutil::ScratchTest;

namespace {

using Lines = std::vector<std::string>;

// Shared by the hook and the fixture. SetUp and taken() empty it, so messages of one step do not
// count against the next.
Lines gOut;
// Drops one trailing newline, so the expected lists can hold bare message texts. The line is
// copied into a string before it is stored.
void capture(const char *line) {
  std::string s = line;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  gOut.push_back(s);
}

// Ends in a slash, so a fixture's file name is simply appended. The source directory has to come
// from the build as a string macro.
const std::string kFixtures = std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/qdb/";

// Gives each test a scratch directory, an empty model and an empty message list. The base SetUp
// runs first and the base TearDown last, so the directory outlasts the model.
class Qdb : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    alert_setOutputHook(capture);
    // The tables provoke many errors within one process, so the limit is set far above the number
    // they can reach.
    alert_setErrorLimit(1000000);
    gOut.clear();
    qdb_init();
  }
  void TearDown() override {
    // The model goes while the hook is still in place, so anything reported on the way lands in
    // gOut. NoModel has already freed it by then, so qdb_free must bear a second call.
    qdb_free();
    alert_setOutputHook(nullptr);
    ScratchTest::TearDown();
  }
  // The messages reported since the last call.
  Lines taken() {
    // Copies and then clears, so a call whose result is ignored serves to discard whatever was
    // reported before.
    Lines r = gOut;
    gOut.clear();
    return r;
  }
  // Reads text as the QDB file "t.qdb" of the scratch directory.
  int readText(const std::string &text) {
    // The path is passed on as well as the stream because the reader's messages begin with it, as
    // ReaderMessages expects.
    std::string p = put("t.qdb", text);
    return qdb_read(fopen(p.c_str(), "r"), p.c_str());
  }
};

// Uses one address for both link and load and puts the psect in space 0. A test that needs them to
// differ fills a QdbPsect itself, as buildRoundTrip does for "data" with 0x20 and 0x820.
QdbPsect psect(const char *obj, const char *name, const char *cls, uint64_t link, uint64_t len, uint32_t delta) {
  return QdbPsect{obj, name, cls, 0, link, link, len, delta, {}};
}

// The object defaults to a.obj even where the psect belongs to another one; FunctionRanges and
// SymbolPsect rely on a lookup that goes by address in such cases.
QdbSymbol symbol(const char *name, uint64_t value, const char *psect, const char *obj = "a.obj") {
  return QdbSymbol{name, value, 0, "CODE", 0, psect, obj};
}

// The form a message takes outside reading. While a file is read, the path and line number come in
// front of it, which ReaderMessages adds itself.
std::string E(const std::string &text) { return "(1437) QDB error: " + text; }

// The query results that a round trip must keep, as text.
std::string dump() {
  // Each record becomes one line with a letter for its kind, in the order the queries return them.
  // A change of order therefore shows as a difference, just like a changed field.
  std::string s;
  Vector *v = qdb_get_psects();
  for (QdbPsect *p : testutil::vecItems<QdbPsect *>(v))
    s += testutil::strprintf("P %s %s %s %u %lX %lX %lX %u\n", p->qdbps_obj, p->qdbps_name, p->qdbps_class, p->qdbps_space,
                             (unsigned long)p->qdbps_link, (unsigned long)p->qdbps_load, (unsigned long)p->qdbps_length,
                             p->qdbps_delta);
  vec_destroy(v);
  // A class gives one line per range, with its class and delta repeated, so a class without ranges
  // would leave no trace here.
  for (QdbUnused *u : testutil::takeVecItems<QdbUnused *>(qdb_get_unused()))
    for (QdbRange *r : testutil::vecItems<QdbRange *>(u->qdbun_ranges))
      s += testutil::strprintf("U %s %u %lX %lX\n", u->qdbun_class, u->qdbun_delta, (unsigned long)r->qdbr_low,
                               (unsigned long)r->qdbr_high);
  // Lines can only be asked for by object, so the list of objects is fetched first and each one
  // queried in turn.
  for (const char *obj : testutil::takeVecItems<const char *>(qdb_get_linetabs()))
    for (QdbLine *l : testutil::takeVecItems<QdbLine *>(qdb_get_lines(obj)))
      s += testutil::strprintf("L %s %lX %s %s %lu [%s]\n", l->qdbln_obj, (unsigned long)l->qdbln_addr, l->qdbln_psect,
                               l->qdbln_class, (unsigned long)l->qdbln_line, l->qdbln_file);
  for (QdbSymbol *y : testutil::takeVecItems<QdbSymbol *>(qdb_get_symbols()))
    s += testutil::strprintf("S %s %lX %ld %s %u %s %s\n", y->qdbsym_name, (unsigned long)y->qdbsym_value,
                             (long)y->qdbsym_adjust, y->qdbsym_class, y->qdbsym_space, y->qdbsym_psect, y->qdbsym_obj);
  for (QdbSplit *sp : testutil::takeVecItems<QdbSplit *>(qdb_get_splits()))
    s += testutil::strprintf("X %s %s\n", sp->qdbsp_parent, sp->qdbsp_child);
  for (QdbDabs *d : testutil::takeVecItems<QdbDabs *>(qdb_get_dabs()))
    s += testutil::strprintf("D %s %u %lX %X\n", d->qdbd_label, d->qdbd_space, (unsigned long)d->qdbd_addr, d->qdbd_size);
  for (QdbSegment *g : testutil::takeVecItems<QdbSegment *>(qdb_get_segments()))
    s += testutil::strprintf("G %s %u %lX %lX %X %u\n", g->qdbseg_name, g->qdbseg_space, (unsigned long)g->qdbseg_link,
                             (unsigned long)g->qdbseg_file, g->qdbseg_size, g->qdbseg_delta);
  for (QdbNote *n : testutil::takeVecItems<QdbNote *>(qdb_get_notes())) {
    // The length is printed apart from the bytes, and the bytes are read by that length, since a
    // note may hold zeros.
    s += testutil::strprintf("N %s %u", n->qdbnp_name, n->qdbnp_length);
    for (uint32_t i = 0; i < n->qdbnp_length; i++) s += testutil::strprintf(" %02X", n->qdbnp_data[i]);
    s += "\n";
  }
  return s;
}

// The model of the round trip: two objects, split psects, every kind of record.
void buildRoundTrip() {
  qdb_add_psect(psect("main.obj", "text", "CODE", 0x100, 0x20, 2));
  qdb_add_psect(psect("main.obj", "text_1", "CODE", 0x120, 0x10, 2));
  qdb_add_psect(QdbPsect{"main.obj", "data", "DATA", 1, 0x20, 0x820, 0x10, 1, {}});
  qdb_add_psect(psect("z.obj", "text", "CODE", 0x200, 0x8, 2));
  // The higher range is added before the lower one, so the round trip also covers ranges that were
  // not added in address order.
  qdb_add_unused("CODE", 2, 0x300, 0x3FF);
  qdb_add_unused("CODE", 2, 0x140, 0x1FF);
  qdb_add_unused("DATA", 1, 0x60, 0x7F);
  // Address 0x104 is added before 0x100 on purpose: RoundTrip later needs an object whose mappings
  // are out of order to see the sort work.
  qdb_add_line(QdbLine{"main.obj", "/src/main.c", 12, 0x104, "text", "CODE"});
  // The file name holds a blank and colons, the characters that also separate fields in a written
  // line, so it must survive being written as "10:C:\a b:c.c".
  qdb_add_line(QdbLine{"main.obj", "C:\\a b:c.c", 10, 0x100, "text", "CODE"});
  qdb_add_line(QdbLine{"z.obj", "z.c", 3, 0x200, "text", "CODE"});
  qdb_add_symbol(QdbSymbol{"_main", 0x200, -0x10, "CODE", 0, "text", "main.obj"});
  qdb_add_symbol(QdbSymbol{"__end_of_main", 0x250, 0x10, "CODE", 0, "text_1", "main.obj"});
  // Null class, psect and object are stored as "-", which is also what the file can hold, so the
  // dump is the same before and after reading.
  qdb_add_symbol(QdbSymbol{"_z", 0x400, 0, nullptr, 0, nullptr, nullptr});
  qdb_add_split("text", "text_1");
  qdb_add_dabs(QdbDabs{"lbl", 1, 0x30, 2});
  // A null label becomes "-", the same as the label given outright two lines on. Both must stay
  // separate records although they share that text.
  qdb_add_dabs(QdbDabs{nullptr, 1, 0x40, 4});
  qdb_add_dabs(QdbDabs{"-", 1, 0x50, 1});
  qdb_add_segment(QdbSegment{"seg1", 0, 0x100, 0x200, 0x30, 2});
  uint8_t bytes[17];
  // The cast wraps the last value: i = 16 gives 0x100, stored as 0x00. The bytes thus run from F0
  // to FF and then 00, covering high values and a zero.
  for (int i = 0; i < 17; i++) bytes[i] = (uint8_t)(0xF0 + i);
  // Lengths 16 and 17 lie on both sides of a full row, since the reader takes at most 16 bytes a
  // line: one note fills a row, the other needs a second row for a single byte.
  qdb_append_note("n", 16, bytes);
  qdb_append_note("m", 17, bytes);
}

}  // namespace

// Each case: builder calls, the messages they give, and a check of the model.
TEST_F(Qdb, Builder) {
  // The calls and the check are stored as functions because they must run later, against the model
  // the loop makes for their case. A null return means the record was refused; some faults are
  // reported although the record is kept.
  struct Case {
    const char *name;
    std::function<void()> calls;
    Lines messages;
    std::function<void()> check;
  } cases[] = {
      {"duplicate psect",
       [] {
         // Object and name together form the key. The second call differs in class and address but
         // is still refused and leaves the first link address 0x10 alone, while the same name in
         // b.obj is accepted.
         EXPECT_NE(qdb_add_psect(psect("a.obj", "text", "CODE", 0x10, 4, 1)), nullptr);
         EXPECT_EQ(qdb_add_psect(psect("a.obj", "text", "DATA", 0x20, 4, 1)), nullptr);
         EXPECT_NE(qdb_add_psect(psect("b.obj", "text", "DATA", 0x30, 4, 1)), nullptr);
       },
       {E("psect (text) from object file \"a.obj\" already defined")},
       [] {
         EXPECT_EQ(qdb_find_psect("text", "a.obj")->qdbps_link, 0x10u);
         EXPECT_STREQ(qdb_find_psect("text", "b.obj")->qdbps_class, "DATA");
         EXPECT_EQ(testutil::takeVecItems(qdb_get_psects()).size(), 2u);
       }},
      {"psect names and sizes",
       [] {
         // A null class quietly becomes "-". Zero length and zero delta are reported, yet the
         // psect is stored.
         EXPECT_NE(qdb_add_psect(psect("a.obj", "z", nullptr, 0, 0, 0)), nullptr);
         // Empty strings are reported but kept, whereas the null object in the next call is
         // refused, though its message has the same wording.
         EXPECT_NE(qdb_add_psect(psect("", "", "", 0, 1, 1)), nullptr);
         EXPECT_EQ(qdb_add_psect(psect(nullptr, "q", "C", 0, 1, 1)), nullptr);
       },
       {E("psect with a zero length"), E("psect with a zero delta"), E("psect name is NULL or an empty string"),
        E("psect object file name is NULL or an empty string"), E("psect's class name is an empty string"),
        E("psect object file name is NULL or an empty string")},
       [] {
         EXPECT_STREQ(qdb_find_psect("z", "a.obj")->qdbps_class, "-");
         EXPECT_STREQ(qdb_find_psect("", "")->qdbps_class, "");
       }},
      {"unused",
       [] {
         EXPECT_NE(qdb_add_unused("CODE", 2, 0x10, 0x1F), nullptr);
         // Reported because 0x40 is above 0x30, but the range is still added, so CODE ends with
         // two ranges. The class keeps the delta of its first range, 2, and the 1 given here is
         // dropped without a message.
         EXPECT_NE(qdb_add_unused("CODE", 1, 0x40, 0x30), nullptr);
         EXPECT_NE(qdb_add_unused("BANK0", 0, 1, 2), nullptr);
         EXPECT_EQ(qdb_add_unused("", 1, 1, 2), nullptr);
       },
       {E("unused memory low address (0x40) is > high address (0x30)"), E("unused memory range with a delta of 0"),
        E("unused memory in a class with a NULL name or empty string")},
       [] {
         QdbUnused *u = qdb_find_unused("CODE");
         EXPECT_EQ(u->qdbun_delta, 2u);
         EXPECT_EQ(vec_size(u->qdbun_ranges), 2u);
         EXPECT_EQ(qdb_find_unused(""), nullptr);
       }},
      {"lines",
       [] {
         // The one valid line. Each call after it spoils a single field and is refused, so the
         // final count of one shows that nothing of them was stored.
         EXPECT_NE(qdb_add_line(QdbLine{"a.obj", "a.c", 1, 0, "text", "CODE"}), nullptr);
         EXPECT_EQ(qdb_add_line(QdbLine{"a.obj", "a.c", 0, 0, "text", "CODE"}), nullptr);
         EXPECT_EQ(qdb_add_line(QdbLine{"a.obj", "a.c", 2, 0, "text", ""}), nullptr);
         EXPECT_EQ(qdb_add_line(QdbLine{"a.obj", "a.c", 2, 0, nullptr, "CODE"}), nullptr);
         EXPECT_EQ(qdb_add_line(QdbLine{"a.obj", "", 2, 0, "text", "CODE"}), nullptr);
         EXPECT_EQ(qdb_add_line(QdbLine{nullptr, "a.c", 2, 0, "text", "CODE"}), nullptr);
       },
       {E("zero line number"), E("no class defined for the line"), E("no psect defined for the line"),
        E("no source file defined for the line"), E("no object file defined for the line")},
       [] { EXPECT_EQ(testutil::takeVecItems(qdb_get_lines("a.obj")).size(), 1u); }},
      {"symbols",
       [] {
         EXPECT_NE(qdb_add_symbol(QdbSymbol{"_a", 1, 0, nullptr, 0, nullptr, nullptr}), nullptr);
         // Symbols are unique by name alone: other values in every remaining field do not help,
         // and the first value, 1, stays.
         EXPECT_EQ(qdb_add_symbol(QdbSymbol{"_a", 2, 0, "C", 0, "p", "o"}), nullptr);
         // Empty class, psect and object are each reported, but the symbol is stored. Null in the
         // same fields, as for _a, is accepted silently and becomes "-".
         EXPECT_NE(qdb_add_symbol(QdbSymbol{"_b", 1, 0, "", 0, "", ""}), nullptr);
         EXPECT_EQ(qdb_add_symbol(QdbSymbol{"", 1, 0, "", 0, "", ""}), nullptr);
       },
       {E("symbol with the same name (_a) already in the table"), E("symbol's (_b) linker class is an empty string"),
        E("symbol's (_b) psect is an empty string"), E("symbol's (_b) object file name is an empty string"),
        E("symbol name is NULL or an empty string")},
       [] {
         QdbSymbol *a = qdb_find_symbol("_a");
         EXPECT_EQ(a->qdbsym_value, 1u);
         EXPECT_STREQ(a->qdbsym_class, "-");
         EXPECT_STREQ(a->qdbsym_psect, "-");
         EXPECT_STREQ(a->qdbsym_obj, "-");
         EXPECT_EQ(qdb_find_symbol(nullptr), nullptr);
       }},
      {"splits",
       [] {
         // Adding a split returns nothing, so refusal can be seen only in the messages and in the
         // final count.
         qdb_add_split("text", "text_1");
         qdb_add_split("", "text_2");
         qdb_add_split("text", nullptr);
       },
       {E("parent of a psect split is NULL or an empty string"), E("child of a psect split is NULL or an empty string")},
       [] { EXPECT_EQ(testutil::takeVecItems(qdb_get_splits()).size(), 1u); }},
      {"dabs",
       [] {
         qdb_add_dabs(QdbDabs{"-", 1, 0x10, 1});
         qdb_add_dabs(QdbDabs{"lbl", 1, 0x20, 2});
         qdb_add_dabs(QdbDabs{nullptr, 1, 0x30, 3});
         // A repeated label is ignored without a message, and the first record, of size 2, stays.
         // The marker "-" and null are exempt and may occur many times.
         qdb_add_dabs(QdbDabs{"lbl", 1, 0x40, 4});
         qdb_add_dabs(QdbDabs{"", 1, 0x50, 5});
       },
       {E("dabs label is an empty string")},
       [] {
         Lines labels;
         std::vector<uint64_t> addrs;
         for (QdbDabs *d : testutil::takeVecItems<QdbDabs *>(qdb_get_dabs())) {
           labels.push_back(d->qdbd_label);
           addrs.push_back(d->qdbd_addr);
         }
         // The unlabelled records come first, in the order they were added. The empty label then
         // precedes "lbl", although it was added later.
         EXPECT_EQ(labels, (Lines{"-", "-", "", "lbl"}));
         EXPECT_EQ(addrs, (std::vector<uint64_t>{0x10, 0x30, 0x50, 0x20}));
         EXPECT_EQ(qdb_find_dabs("lbl")->qdbd_size, 2u);
       }},
      {"segments",
       [] {
         // A zero delta is reported but kept, so the name is taken and the second call fails as a
         // duplicate even though its own delta is valid.
         EXPECT_NE(qdb_add_segment(QdbSegment{"s", 0, 1, 2, 3, 0}), nullptr);
         EXPECT_EQ(qdb_add_segment(QdbSegment{"s", 0, 1, 2, 3, 1}), nullptr);
         EXPECT_EQ(qdb_add_segment(QdbSegment{nullptr, 0, 1, 2, 3, 1}), nullptr);
       },
       {E("segment (s) has a zero delta"), E("segment (s) already defined"), E("segment name is NULL or an empty string")},
       [] { EXPECT_EQ(qdb_find_segment("s")->qdbseg_delta, 0u); }},
      {"notes",
       [] {
         const uint8_t bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
         qdb_append_note("cov", 10, bytes);
         // A second call with the same name extends the note instead of replacing it: 10 and 6
         // bytes give one note of 16, in order.
         qdb_append_note("cov", 6, bytes + 10);
       },
       {},
       [] {
         QdbNote *n = qdb_find_note("cov");
         ASSERT_EQ(n->qdbnp_length, 16u);
         for (int i = 0; i < 16; i++) EXPECT_EQ(n->qdbnp_data[i], i);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_notes()).size(), 1u);
       }},
      // Line feeds and carriage returns in names would write lines of their own.
      {"line breaks",
       [] {
         // Both line feed and carriage return are tried, over the different kinds of record.
         // Unlike most empty names, a break always leads to refusal here, so every query must come
         // back empty.
         EXPECT_EQ(qdb_add_psect(psect("a.obj", "te\nxt", "CODE", 0, 1, 1)), nullptr);
         EXPECT_EQ(qdb_add_symbol(QdbSymbol{"_s", 1, 0, "C", 0, "p", "o\r"}), nullptr);
         EXPECT_EQ(qdb_add_line(QdbLine{"a.obj", "a\n.c", 1, 0, "text", "CODE"}), nullptr);
         EXPECT_EQ(qdb_add_unused("C\n", 1, 1, 2), nullptr);
         qdb_add_split("p", "c\n");
         qdb_add_dabs(QdbDabs{"l\n", 1, 1, 1});
         EXPECT_EQ(qdb_add_segment(QdbSegment{"s\r", 0, 1, 2, 3, 1}), nullptr);
         const uint8_t b = 1;
         qdb_append_note("n\n", 1, &b);
       },
       {E("psect name holds a line break"), E("symbol's object file name holds a line break"),
        E("line's source file name holds a line break"), E("unused memory class name holds a line break"),
        E("child of a psect split holds a line break"), E("dabs label holds a line break"),
        E("segment name holds a line break"), E("note-psect name holds a line break")},
       [] {
         EXPECT_EQ(testutil::takeVecItems(qdb_get_psects()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_symbols()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_linetabs()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_unused()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_splits()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_dabs()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_segments()).size(), 0u);
         EXPECT_EQ(testutil::takeVecItems(qdb_get_notes()).size(), 0u);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case on a fresh model; the counts in the checks hold only because records of the
    // case before are gone.
    qdb_init();
    taken();
    c.calls();
    EXPECT_EQ(taken(), c.messages);  // outside reading: no position
    c.check();
  }
}

// Without a model the builder stores nothing and the queries answer empty.
TEST_F(Qdb, NoModel) {
  // Undoes the model SetUp made. The queries must still return vectors that can be walked and
  // released, so callers need no test for a missing model.
  qdb_free();
  EXPECT_EQ(qdb_add_psect(psect("a.obj", "text", "CODE", 0, 1, 1)), nullptr);
  EXPECT_EQ(qdb_find_psect("text", "a.obj"), nullptr);
  EXPECT_EQ(testutil::takeVecItems(qdb_get_symbols()).size(), 0u);
  EXPECT_EQ(testutil::takeVecItems(qdb_get_dabs()).size(), 0u);
  EXPECT_EQ(qdb_get_function_size("_main"), 0u);
  EXPECT_EQ(taken(), Lines{});
}

// An empty model writes the header and the eight documentation blocks, and reads back empty.
TEST_F(Qdb, EmptyModelFile) {
  qdb_write(path("e.qdb").c_str());
  EXPECT_EQ(read("e.qdb"), testutil::readFile(kFixtures + "empty.qdb", "<no fixture>"));
  EXPECT_TRUE(qdb_load(path("e.qdb").c_str()));
  EXPECT_EQ(dump(), "");
  EXPECT_EQ(taken(), Lines{});
}

// Built, written, read and written again: the same bytes and the same answers.
TEST_F(Qdb, RoundTrip) {
  buildRoundTrip();
  // No messages means that every record of the model is valid. Otherwise the comparisons below
  // could pass on a model that had lost some of them.
  EXPECT_EQ(taken(), Lines{});
  std::string before = dump();
  qdb_write(path("a.qdb").c_str());
  // Pins the exact bytes of the format. Comparing only with a file read back would miss a change
  // made to writer and reader alike.
  EXPECT_EQ(read("a.qdb"), testutil::readFile(kFixtures + "roundtrip.qdb", "<no fixture>"));
  ASSERT_TRUE(qdb_load(path("a.qdb").c_str()));
  EXPECT_EQ(dump(), before);
  qdb_write(path("b.qdb").c_str());
  EXPECT_EQ(read("b.qdb"), read("a.qdb"));
  EXPECT_EQ(taken(), Lines{});

  // Sorted before writing, the mappings of an object are written in address order.
  qdb_sort_linetabs();
  qdb_write(path("c.qdb").c_str());
  std::string c = read("c.qdb");
  // A written mapping holds the address in hex, psect, class, and then the line in decimal and the
  // file after ">". Since 0x104 was added first, only the sort puts 100 ahead of it.
  EXPECT_LT(c.find("100 text CODE >10:C:\\a b:c.c\n"), c.find("104 text CODE >12:/src/main.c\n"));
}

// Each case: the file, whether the read succeeds, the messages (file t.qdb).
TEST_F(Qdb, ReaderMessages) {
  // In the order the reader demands. A missing, misspelt or late header ends the read, and the
  // message names the section that was expected.
  const char *const headers[] = {"%PSECTS", "%UNUSED", "%LINETAB", "%SYMTAB", "%SPLITSTAB", "%DABS", "%SEGMENTS", "%NOTES"};
  // The header lines from the k-th section on.
  auto from = [&](int k) {
    // Completes a text whose earlier sections are written by hand: from(2) starts at %LINETAB, for
    // a case that has already spelled out %PSECTS and %UNUSED.
    std::string s;
    for (int i = k; i < 8; i++) s += std::string(headers[i]) + "\n";
    return s;
  };
  const std::string head = "%QDB\n%PSECTS\n";
  struct Case {
    std::string text;
    // Zero is expected only where a section header is not found. Faulty records inside a section
    // are reported and the read still returns 1.
    int ok;
    // One input line can give several messages, since an unreadable number counts as 0 and then
    // meets the builder's checks: "10-y" is reported for its high address and again because 0x10
    // is above 0x0. A short note is reported at the line that ends it, and a refused row adds no
    // bytes to its count.
    Lines messages;  // "LINE: TEXT"
  } cases[] = {
      {"%QDB\n%PSECTS\n%UNUSED \n" + from(2), 0, {"3: Did not find section %UNUSED"}},
      {"%QDB\n#c\n\n%PSECTS\n%UNUSED\n%LINETAB\n$a.obj\n0 text CODE >1:a.c\n", 0, {"9: Did not find section %SYMTAB"}},
      {"", 0, {"1: Did not find section %PSECTS"}},
      {"%QDB\n%PSECTS", 0, {"2: Did not find section %PSECTS"}},  // a last line without a line feed is not read
      {"01\n01\n%QDB\n%PSECTS\n", 0, {"2: Did not find section %PSECTS"}},
      {head + "text CODE 0 0 0 1 1\n$a.obj\n\n# c\ntext CODE 0 0 0 1 1\ntext CODE 0 10 10 1 1\n$\n" + from(1), 1,
       {"3: psect defined outside of an object file", "8: psect (text) from object file \"a.obj\" already defined",
        "8: duplicate psect entry", "9: Nameless object file"}},
      {head + "$a.obj\nt C x 1 2 3 99999999999\nu\n" + from(1), 1,
       {"4: token 2 is not unsigned long of base 10", "4: value of token 6 (base 10) is wider than unsigned int",
        "5: no token at index 1", "5: no token at index 2", "5: no token at index 6", "5: no token at index 3",
        "5: no token at index 5", "5: no token at index 4", "5: psect's class name is an empty string",
        "5: psect with a zero length", "5: psect with a zero delta"}},
      {head + "%UNUSED\nC 10-1F 1\nC -1F 1\nC x-1F 1\nC 10-y 1\nC\n" + from(2), 1,
       {"5: token 1 is not a valid range token", "6: low address of token 1 is not an unsigned long of base 16",
        "7: high address of token 1 is not an unsigned long of base 16",
        "7: unused memory low address (0x10) is > high address (0x0)", "8: no token at index 2",
        "8: no token at index 1", "8: token 1 is not a valid range token", "8: unused memory range with a delta of 0"}},
      {head + "%UNUSED\n%LINETAB\n0 t C >1:a.c\n$a.obj\n10 t C 1:a.c\n12 t C >7\n14 t C >x:b.c\n" + from(3), 1,
       {"5: no object file defined for the line", "7: missing line:file token", "8: Invalid line:file token",
        "8: no source file defined for the line", "9: line number (x) is not an unsigned long of base 10",
        "9: zero line number"}},
      {head + "%UNUSED\n%LINETAB\n%SYMTAB\n_a 10 -1F C 0 - -\n_a 1 0 C 0 - -\n" + from(4), 1,
       {"7: symbol with the same name (_a) already in the table"}},
      {head + "%UNUSED\n%LINETAB\n%SYMTAB\n%SPLITSTAB\np\np c\n" + from(5), 1,
       {"7: no token at index 1", "7: child of a psect split is NULL or an empty string"}},
      {head + from(1) + "$n 20\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n10 11 12\n$m 1\n1FF\n$ 2\n01\n", 1,
       {"13: note-psect \"n\" has length 20, but read only 19 bytes",
        "14: value of token 0 (base 16) is wider than unsigned char", "15: missing note-psect name",
        "16: missing note-psect name and length"}},
      {head + from(1) + "$n 20\n00 01\n", 1, {"12: note-psect \"n\" has length 20, but read only 2 bytes"}},
      {head + from(1) + "$n 17\n0 1 2 3 4 5 6 7 8 9 A B C D E F 10\n01\n$z 0\n%END\n", 1,
       {"11: line must contain (0,16] bytes of data", "13: note-psect \"n\" has length 17, but read only 1 bytes",
        "13: note-psect cannot have zero length"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    taken();
    EXPECT_EQ(readText(c.text), c.ok);
    Lines want;
    for (const std::string &m : c.messages) {
      // Splits at the first colon followed by a blank. "3: Did not find section %UNUSED" becomes
      // the path, then 3, then the numbered error text.
      size_t colon = m.find(": ");
      want.push_back(path("t.qdb") + ": " + m.substr(0, colon) + ": " + E(m.substr(colon + 2)));
    }
    EXPECT_EQ(taken(), want);
    if (!c.ok) {
      EXPECT_EQ(dump(), "");  // a failed read answers as without a model
    }
  }

  // What the reader made of a few of them.
  readText(head + "%UNUSED\n%LINETAB\n%SYMTAB\n_a 10 -1F C 0 - -\n_b 10 1F C 0 - -\n" + from(4));
  // The adjustment is signed hex, so -1F reads as -31.
  EXPECT_EQ(qdb_find_symbol("_a")->qdbsym_adjust, -31);
  EXPECT_EQ(qdb_find_symbol("_b")->qdbsym_adjust, 31);
  readText(head + "%UNUSED\n%LINETAB\n$a.obj\n10 t C >12:C:\\x y:z.c\n" + from(3));
  // Only the first colon after ">" separates line from file. The rest of the line, with its blank
  // and colons, is the name.
  EXPECT_EQ(dump(), "L a.obj 10 t C 12 [C:\\x y:z.c]\n");
  readText(head + "%UNUSED\n%LINETAB\n$a.obj\n10 t C >1:a.c\n$b.obj\n" + from(3));
  // A "$" header with no lines under it does not make a line table, so b.obj is not listed.
  EXPECT_EQ(testutil::takeVecItems<const char *>(qdb_get_linetabs()).size(), 1u);
  readText(head + from(1) + "$n 3\n01 02 03\n%SYMTAB\n");
  // A section header after the notes ends the note but starts no second symbol section.
  EXPECT_EQ(dump(), "N n 3 01 02 03\n");
}

TEST_F(Qdb, IsQdb) {
  // Comments and blank lines, also with CR LF, may precede the mark. The mark is matched as a
  // prefix, so %QDBX passes, but it must start its line, and that line must end in a line feed.
  struct Case {
    std::string text;
    int is;
  } cases[] = {{"%QDB\n", 1}, {"# c\n\r\n\n%QDBX\n", 1}, {"", 0}, {"%QD\n", 0}, {" %QDB\n", 0}, {"%QDB", 0}};
  for (const Case &c : cases) {
    FILE *fp = fopen(put("i.qdb", c.text).c_str(), "r");
    // Moves the stream off its start. The first case still succeeds, so the check has to go back
    // to the beginning by itself.
    fgetc(fp);
    EXPECT_EQ(qdb_isQDB(fp), c.is) << c.text;
    fclose(fp);
  }
  EXPECT_EQ(qdb_isQDB(nullptr), 0);
}

// Lines of any length, with CR LF or LF; a last line without a line feed is dropped.
TEST_F(Qdb, LineReaders) {
  // Long enough to force the reader to grow its buffer rather than split the line.
  std::string longLine(100000, 'x');
  FILE *fp = fopen(put("l.txt", "a\r\n" + longLine + "\n\nend").c_str(), "r");
  size_t len = 0;
  char *l = qdb_getlineLen(fp, &len);
  EXPECT_STREQ(l, "a\r\n");
  // The length counts both line end characters, which this reader keeps. The caller owns the
  // returned line and frees it.
  EXPECT_EQ(len, 3u);
  free(l);
  l = qdb_getline(fp);
  EXPECT_EQ(std::string(l), longLine + "\n");
  free(l);
  l = qdb_getline(fp);
  EXPECT_STREQ(l, "\n");
  free(l);
  EXPECT_EQ(qdb_getline(fp), nullptr);
  rewind(fp);
  // This reader strips CR and LF, and its result is not freed here. It also passes over the empty
  // line, so the third call finds only the unfinished "end" and returns null.
  EXPECT_STREQ(qdb_next_line(fp), "a");
  EXPECT_EQ(strlen(qdb_next_line(fp)), longLine.size());
  EXPECT_EQ(qdb_next_line(fp), nullptr);
  fclose(fp);
}

// Each case: psects, splits ("parent child"), the entry symbol (in the
// first psect) and the end symbol (-1: none) with its psect, and the ranges.
TEST_F(Qdb, FunctionRanges) {
  // Symbol values are divided by the psect's delta to give addresses, and the end is exclusive:
  // 0x100 and 0x120 with delta 2 give 80-8F, 16 addresses. Split parts come in address order, not
  // in the order the splits were added: 12 + 16 + 8 = 36. An entry that cannot be placed gives
  // 0-0, while a missing or unplaced end gives no range. Circular splits must not keep the search
  // going.
  struct Case {
    const char *name;
    std::vector<QdbPsect> psects;
    Lines splits;
    uint64_t entry;
    int64_t end;
    const char *endPsect;
    std::string ranges;
    uint64_t size;
  } cases[] = {
      {"one psect", {psect("a.obj", "text", "CODE", 0x80, 0x20, 2)}, {}, 0x100, 0x120, "text", "80-8F", 16},
      {"end at entry", {psect("a.obj", "text", "CODE", 0x80, 0x20, 2)}, {}, 0x100, 0x100, "text", "80-80", 1},
      {"end at zero", {psect("a.obj", "text", "CODE", 0, 0x20, 1)}, {}, 0, 0, "text", "0-0", 1},
      {"entry in no psect", {psect("a.obj", "text", "CODE", 0x80, 0x20, 2)}, {}, 0x400, 0x420, "text", "0-0", 1},
      {"no end symbol", {psect("a.obj", "text", "CODE", 0x80, 0x20, 2)}, {}, 0x100, -1, "", "", 0},
      {"end in no psect", {psect("a.obj", "text", "CODE", 0x80, 0x20, 2)}, {}, 0x100, 0x1000, "text", "", 0},
      {"entry in a zero-delta psect", {psect("a.obj", "text", "CODE", 0x80, 0x20, 0)}, {}, 0x100, 0x120, "text", "0-0", 1},
      {"split twice",
       {psect("a.obj", "text", "CODE", 0x100, 0x10, 1), psect("a.obj", "text_1", "CODE", 0x120, 0x10, 1),
        psect("a.obj", "text_2", "CODE", 0x110, 0x10, 1)},
       {"text text_1", "text text_2"}, 0x104, 0x128, "text_1", "104-10F 110-11F 120-127", 36},
      {"split in the second object",
       {psect("b.obj", "text", "CODE", 0x100, 0x10, 1), psect("b.obj", "text_1", "CODE", 0x110, 0x10, 1),
        psect("a.obj", "text", "CODE", 0x300, 0x10, 1)},
       {"text text_1"}, 0x104, 0x118, "text_1", "104-10F 110-117", 20},
      {"circular splits",
       {psect("a.obj", "text", "CODE", 0x100, 0x10, 1), psect("a.obj", "text_1", "CODE", 0x110, 0x10, 1),
        psect("a.obj", "text_9", "CODE", 0x200, 0x10, 1)},
       {"text text", "text text_1", "text_1 text", "text_9 text_1"}, 0x104, 0x208, "text_9", "104-10F 200-207", 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qdb_init();
    for (const QdbPsect &p : c.psects) qdb_add_psect(p);
    for (const std::string &sp : c.splits) {
      size_t blank = sp.find(' ');
      qdb_add_split(sp.substr(0, blank).c_str(), sp.substr(blank + 1).c_str());
    }
    // Tied to the object of the first psect, which matters where two objects both have a psect
    // named "text".
    qdb_add_symbol(symbol("_f", c.entry, c.psects[0].qdbps_name, c.psects[0].qdbps_obj));
    // The end is found by name, "__end_of" put before the function's own "_f". It is always given
    // a.obj, even where its psect lies in b.obj.
    if (c.end >= 0) qdb_add_symbol(symbol("__end_of_f", (uint64_t)c.end, c.endPsect));
    Vector *v = qdb_get_function_ranges("_f");
    std::string got;
    for (QdbRange *r : testutil::vecItems<QdbRange *>(v))
      got += testutil::strprintf("%s%lX-%lX", got.empty() ? "" : " ", (unsigned long)r->qdbr_low,
                                 (unsigned long)r->qdbr_high);
    EXPECT_EQ(got, c.ranges);
    // The size from the ranges and the size asked for directly must agree, so both are held to the
    // same number.
    EXPECT_EQ(qdb_ranges_size(v), c.size);
    EXPECT_EQ(qdb_get_function_size("_f"), c.size);
    qdb_free_ranges(v);
  }
  EXPECT_EQ(testutil::takeVecItems(qdb_get_function_ranges(nullptr)).size(), 0u);
  EXPECT_EQ(testutil::takeVecItems(qdb_get_function_ranges("_none")).size(), 0u);
}

// A symbol at the very end of a psect still lies in it; the first object that holds it wins.
TEST_F(Qdb, SymbolPsect) {
  qdb_add_psect(psect("a.obj", "text", "CODE", 0x10, 0x10, 2));
  qdb_add_psect(psect("b.obj", "text", "CODE", 0x30, 0x10, 2));
  // Values are divided by the delta 2 first: 0x41 gives 0x20, which equals link plus length and
  // still counts, while 0x42 gives 0x21 and does not. The values from 0x60 on belong to b.obj
  // although the symbol names a.obj, so the address decides.
  struct Case {
    uint64_t value;
    const char *obj;
  } cases[] = {{0x20, "a.obj"}, {0x41, "a.obj"}, {0x42, nullptr}, {0x60, "b.obj"}, {0x81, "b.obj"}, {0x1F, nullptr}, {0x82, nullptr}};
  for (const Case &c : cases) {
    QdbSymbol y = symbol("_s", c.value, "text");
    QdbPsect *p = qdb_find_symbol_psect(&y);
    EXPECT_STREQ(p != nullptr ? p->qdbps_obj : nullptr, c.obj) << c.value;
  }
}

// Failures of the file: no directory for it, a write error, a missing file to load.
TEST_F(Qdb, FileFailures) {
  std::string target = put("x.qdb", "old\n");
  // A write error ends the process, so it is provoked in a child; the limit and the signal setting
  // stay there too.
  ChildRun r = testutil::runInChild([&] {
    // Going over the file size limit raises this signal, which by default kills the process.
    // Ignored, it lets the write fail with an error that qdb_write can report.
    signal(SIGXFSZ, SIG_IGN);
    // Even an empty model writes more than 1000 bytes because of its documentation blocks, so no
    // records are needed to hit the limit.
    struct rlimit lim = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    // Without the hook the message goes to the error output, where the parent can read it. Lines
    // added to gOut in the child would not reach the parent.
    alert_setOutputHook(nullptr);
    qdb_init();
    qdb_write(target.c_str());
  });
  EXPECT_EQ(testutil::exitCode(r.status), 1);
  EXPECT_EQ(r.err, "(413) write error on \"" + target + "\"\n");
  EXPECT_EQ(read("x.qdb"), "old\n");  // the old file stays and no temporary is left
  std::vector<std::string> left;
  DIR *d = opendir(dir.c_str());
  // Skips "." and ".." but lists longer names that start with a dot, so a hidden temporary file
  // would be noticed as well.
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.' || strlen(e->d_name) > 2) left.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(left, (std::vector<std::string>{"x.qdb"}));

  // Here the directory is missing, so the failure comes when the file is created and has its own
  // message, apart from the write error above.
  r = testutil::runInChild([&] {
    alert_setOutputHook(nullptr);
    qdb_write(path("no/such.qdb").c_str());
  });
  EXPECT_EQ(testutil::exitCode(r.status), 1);
  EXPECT_EQ(r.err, "(378) can't create QDB file \"" + path("no/such.qdb") + "\"\n");

  // A file that cannot be opened ends the process with the system's reason in the message, whereas
  // bad contents only make the read return 0.
  r = testutil::runInChild([&] {
    alert_setOutputHook(nullptr);
    qdb_load(path("none.qdb").c_str());
  });
  EXPECT_EQ(testutil::exitCode(r.status), 1);
  EXPECT_EQ(r.err, "(141) can't open QDB file \"" + path("none.qdb") + "\": No such file or directory\n");
}
