// The linker's symbol file: which first lines identify it, what its lines
// become in the model (files, psect bounds, segments, line entries, earlier
// values for words that are not numbers), and the written form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alert.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qlsdbread.h"
#include "set.h"
#include "vector.h"

namespace {

// The reader and writer work on global state, so a test starts by clearing the options, the
// program model, the SDB model and the SDB reader. Space 0 is then entered as code and space 1 as
// data. The model reset empties both sets, so they have to be filled after it.
void freshModel() {
  quil_opt_reset();
  quil_model_reset();
  sdb_model_reset();
  sdb_read_reset();
  set_add(quil_model.codeSpaces, (void *)(uintptr_t)0);
  set_add(quil_model.dataSpaces, (void *)(uintptr_t)1);
}

// Gives the identifier a string through a memory stream. The cast drops const only because
// fmemopen takes a plain pointer; a stream opened with "r" does not write to the text.
int identify(const std::string &text) {
  FILE *fp = fmemopen((void *)text.data(), text.size(), "r");
  int r = quil_mirabel_identify(fp);
  fclose(fp);
  return r;
}

// The default name matters: entries that come before a file line are filed under it, which is why
// "prog.sym" shows up in the expected texts. The reader has to return 1 even where an overlong
// line ends the reading early.
void readText(const std::string &text, const char *name = "prog.sym") {
  FILE *fp = fmemopen((void *)text.data(), text.size(), "r");
  EXPECT_EQ(quil_mirabel_read(fp, name), 1);
  fclose(fp);
}

// open_memstream gives final values to buf and len at fclose, so the string is built after the
// close. The buffer then belongs to the caller and is freed here.
std::string writeModel() {
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  EXPECT_EQ(quil_mirabel_write(fp, "out.sym"), 1);
  fclose(fp);
  std::string s(buf, len);
  free(buf);
  return s;
}

// "file:name=value@seg/flags" per symbol.
std::string symbols() {
  std::string out;
  char b[200];
  for (uint32_t i = 0; i < vec_size(quil_model.symbols); i++) {
    const QuilSymbol *s = (const QuilSymbol *)vec_elementAt(quil_model.symbols, i);
    // A file number without a record prints as "-" instead of being dereferenced.
    QuilFile *f = quil_file(s->sy_file);
    snprintf(b, sizeof b, "%s:%s=%lX@%u/%u ", f ? f->sf_name : "-", s->sy_name, (unsigned long)s->sy_value, s->sy_seg,
             s->sy_flags);
    out += b;
  }
  return out;
}

// Accepted are a "%" section line and a name followed by two hexadecimal numbers, which may have
// signs. The name of 300 letters makes a line of 305 characters, refused for its length although
// its words are of the right kind.
TEST(QuilMirabel, IdentifiesByTheFirstLine) {
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"%locals\n", 1},
      {"%segments\r\n", 1},
      {"_main 3FEC 0 CODE 0\n", 1},
      {"_x -1F +2\n", 1},
      {"_x - 0\n", 1},            // a lone sign counts as a number
      {"_x 10\n", 0},             // two words
      {"_x 10 zz\n", 0},
      {"%locals", 0},             // no line feed
      {"", 0},
      {std::string(300, 'a') + " 1 2\n", 0}, // longer than a line may be
  };
  for (const Case &c : cases) EXPECT_EQ(identify(c.text), c.want) << c.text;
}

// Values are hexadecimal with or without "0x", so "0x30" prints as 30. In "_b zz" the value of _a
// stands in, giving 10. In the case with the long line the name alone takes 255 characters, so
// that line is not stored and _c after it is not reached.
TEST(QuilMirabel, ReadsLinesIntoTheModel) {
  struct Case {
    const char *what;
    std::string text;
    std::string want;
  } cases[] = {
      {"globals before any file line belong to the symbol file", "_a 10\n_b 20 0 ABS 0\n",
       "prog.sym:_a=10@0/1 prog.sym:_b=20@0/1 "},
      {"a file line starts its entries; in the locals section flags gain 2", "_g 1\n%locals\nmain.c\n_l 2\n",
       "prog.sym:_g=1@0/1 main.c:_l=2@0/3 "},
      {"a value that is not a number is the earlier one", "_a 10\n_b zz\n_c 0x30\n", "prog.sym:_a=10@0/1 prog.sym:_b=10@0/1 prog.sym:_c=30@0/1 "},
      {"one word is no entry", "_a\n_b 5\n", "prog.sym:_b=5@0/1 "},
      {"a line longer than 255 characters ends the reading", std::string("_a 1\n_") + std::string(254, 'b') + " 2\n_c 3\n",
       "prog.sym:_a=1@0/1 "},
      {"a last line without a line feed is not read", "_a 1\n_b 2", "prog.sym:_a=1@0/1 "},
      {"a low bound without its high bound is an ordinary symbol", "__Ldata 20\n%segments\n",
       "prog.sym:__Ldata=20@0/1 "},
      {"bound symbols without a %segments line are not added", "__Ldata 20\n_a 1\n", "prog.sym:_a=1@0/1 "},
      {"__LOG is no bound name", "__LOGx 5\n", "prog.sym:__LOGx=5@0/1 "},
  };
  for (const Case &c : cases) {
    // Symbols pile up in the global model, so without a reset a case would also list those of the
    // cases before it.
    freshModel();
    readText(c.text);
    EXPECT_EQ(symbols(), c.want) << c.what;
  }
}

// The __L and __H lines are held back until %segments and then become one range of the psect
// "text". The range takes 100 and 1FF unchanged, so its high end is the last address and not one
// past it.
TEST(QuilMirabel, PsectBoundsAreSettledAtSegments) {
  freshModel();
  readText("__Ltext 100\n__Htext 1FF\n_f 180\n%segments\n");
  QuilPsect *ps = quil_find_psect("text");
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->ps_space, 0u);
  EXPECT_EQ(ps->ps_delta, 1u);
  // Asserted and not just expected, because range 0 is dereferenced right below.
  ASSERT_EQ(quil_psect_range_count(ps), 1u);
  QuilRange *r = quil_psect_range(ps, 0);
  EXPECT_EQ(r->rg_lo, 0x100u);
  EXPECT_EQ(r->rg_load, 0x100u);
  EXPECT_EQ(r->rg_hi, 0x1FFu);
  EXPECT_EQ(ps->ps_linkmatch, 1);
  EXPECT_EQ(symbols(), "prog.sym:_f=180@0/1 ");
  // The symbol inside the range is given the psect after the last line.
  EXPECT_EQ(((QuilSymbol *)vec_elementAt(quil_model.symbols, 0))->sy_psect, ps);
}

// The symbol line makes BANK0 first, the %segments line adds bss0, and the line entry at the end
// brings in CODE, which gives three segments in that order.
TEST(QuilMirabel, SegmentsAndLineEntries) {
  freshModel();
  readText("_x 60 0 BANK0 1\n%segments\nbss0 60 6F BANK0 60 1\n%locals\nmain.c\n12 3FEC 0 CODE\n");
  // BANK0 and CODE are placeholders; bss0 is a segment of its own.
  ASSERT_EQ(vec_size(quil_model.segments), 3u);
  QuilSegment *bank = quil_find_segment("BANK0");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->sg_size, 0u);
  EXPECT_EQ(bank->sg_space, 1u); // from the symbol's fifth word
  QuilSegment *bss = quil_find_segment("bss0");
  ASSERT_NE(bss, nullptr);
  EXPECT_EQ(bss->sg_addr, 0x60u);
  // The line gives first and last address, so the size is 6F - 60 + 1 = 10.
  EXPECT_EQ(bss->sg_size, 0x10u);
  EXPECT_EQ(bss->sg_load, 0x60u);
  EXPECT_EQ(bss->sg_space, 1u);
  EXPECT_EQ(bss->sg_index, 1u); // the position of its fourth word's segment
  // The symbol names a segment, so it has that segment's position, 1, and lacks the flag 1 that
  // the ABS symbol in the test above carries.
  EXPECT_EQ(symbols(), "prog.sym:_x=60@1/0 ");
  ASSERT_EQ(vec_size(quil_model.lines), 1u);
  const QuilLine *l = (const QuilLine *)vec_elementAt(quil_model.lines, 0);
  EXPECT_EQ(l->ln_line, 12u);
  EXPECT_EQ(l->ln_addr, 0x3FECu);
  EXPECT_EQ(l->ln_kind, 2u);
  EXPECT_EQ(quil_file(l->ln_file)->sf_name, std::string("main.c"));
  EXPECT_EQ(quil_segment(l->ln_seg)->sg_name, std::string("CODE"));
}

TEST(QuilMirabel, Writes) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas below cannot capture anything and have to build
    // their records themselves.
    void (*setup)();
    const char *want;
  } cases[] = {
      {"symbols only in file 0: no %locals line",
       [] {
         QuilSymbol s = {};
         // _b goes in before _a, so the expected text also shows that the writer sorts by value
         // and does not keep the order of adding.
         s.sy_name = "_b";
         s.sy_value = 0x20;
         s.sy_flags = QSY_ABSOLUTE;
         quil_add_symbol(s);
         s.sy_name = "_a";
         s.sy_value = 0x10;
         quil_add_symbol(s);
       },
       "_a 10\n_b 20\n"},
      {"files named in order before their first entry; lines merged by address",
       [] {
         QuilSegment rec = {};
         rec.sg_index = 1;
         rec.sg_name = "CODE";
         rec.sg_delta = 1;
         quil_add_segment(&rec);
         // b.as gets no entry at all, yet its name is still written between the other two.
         uint32_t f1 = quil_add_file("a.c"), f2 = quil_add_file("b.as"), f3 = quil_add_file("c.c");
         (void)f2;
         QuilSymbol s = {};
         s.sy_file = f1;
         s.sy_name = "_f";
         s.sy_value = 0x104;
         s.sy_seg = 1;
         quil_add_symbol(s);
         s.sy_file = f3;
         s.sy_name = "_g";
         s.sy_value = 0x300;
         // The record is used again, so the segment has to go back to 0. The line for _g then ends
         // after the 0, with no segment name.
         s.sy_seg = 0;
         quil_add_symbol(s);
         QuilLine l = {};
         l.ln_file = f1;
         l.ln_seg = 1;
         l.ln_line = 7;
         l.ln_addr = 0x100;
         quil_add_line(l);
         l.ln_line = 8;
         l.ln_addr = 0x104; // equal address: the symbol first
         quil_add_line(l);
       },
       "%locals\na.c\n7 100 1 CODE\n_f 104 1 CODE\n8 104 1 CODE\nb.as\nc.c\n_g 300 0\n"},
  };
  for (const Case &c : cases) {
    freshModel();
    c.setup();
    EXPECT_EQ(writeModel(), c.want) << c.what;
  }
}

} // namespace
