// Module symbol collection: the global symbols and size of object modules
// (SYM types and the global bit, DABS names, byte orders from the first
// IDENT, the record errors), the 8000-symbol limit, and the external
// variables of intermediate-code modules (pending names, "->" values).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "libfile.h"
#include "modsyms.h"
#include "lex.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Appends the low 16 bits of v, low byte first unless big is set: 0x10 becomes 10 00, or 00 10
// when big.
void put16(Bytes &b, unsigned v, bool big = false) {
  b.push_back((unsigned char)(big ? v >> 8 : v));
  b.push_back((unsigned char)(big ? v : v >> 8));
}
void putStr(Bytes &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// Puts the three-byte header before the body: the body's length without the header, low byte
// first, then the type. The length stays little-endian even in a module whose IDENT asks for
// big-endian flags, as put16 is called here without big.
Bytes rec(unsigned type, const Bytes &body) {
  Bytes r;
  put16(r, (unsigned)body.size());
  r.push_back((unsigned char)type);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}
/* IDENT with the given 16-bit order bytes (0 1 little-endian, 1 0 big). */
Bytes ident(unsigned char o0 = 0, unsigned char o1 = 1) {
  // The order bytes sit at offsets 4 and 5, behind four fixed bytes, so a body of three bytes ends
  // before them; RecordErrors uses that.
  Bytes b = {0, 1, 2, 3, o0, o1};
  putStr(b, "X");
  return rec(7, b);
}
// One symbol entry: four zero bytes, the 16-bit flags, then the two names, each ended by a zero
// byte. big has to agree with the order bytes of the module's IDENT, or flags of 0x10 would be
// read as 0x1000.
Bytes symEntry(unsigned flags, const std::string &psect, const std::string &name, bool big = false) {
  Bytes b = {0, 0, 0, 0};
  put16(b, flags, big);
  putStr(b, psect);
  putStr(b, name);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Bytes kEnd = rec(6, {0, 0});

class ModsymsTest : public ::testing::Test {
 protected:
  std::string dir;
  // The collected symbols and the byte order are global and outlive a read, so each test starts
  // from a reset. mkdtemp replaces the X's in place, which is why the template is a writable
  // array.
  void SetUp() override {
    char d[] = "/tmp/modsyms_testXXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    dir = d;
    modsyms_reset();
  }
  void TearDown() override {
    modsyms_reset();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
  }
  // An existing file of that name is overwritten, so a loop can use one name for all its cases.
  std::string file(const std::string &name, const Bytes &b) {
    std::string p = dir + "/" + name;
    FILE *fp = fopen(p.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), fp);
    fclose(fp);
    return p;
  }
  std::string file(const std::string &name, const std::string &text) { return file(name, Bytes(text.begin(), text.end())); }
  /* The symbols as "type:name" joined by blanks. */
  static std::string syms() {
    std::string s;
    for (uint32_t i = 0; i < modsyms_count(); i++)
      s += (s.empty() ? "" : " ") + std::to_string(modsyms_at(i)->type) + ":" + modsyms_at(i)->name;
    return s;
  }
};

TEST_F(ModsymsTest, ObjectSymbolsByTypeAndGlobalBit) {
  // Bit 0x10 marks a global and the low bits give the type. _local and _localext lack the bit. _t1
  // and _t4 have it, but with types 1 and 4, which are not collected either.
  Bytes entries = cat({symEntry(0x10, "text", "_def"), symEntry(0x12, "bss", "_com"), symEntry(0x16, "", "_ext"),
                    symEntry(0x00, "text", "_local"), symEntry(0x06, "", "_localext"), symEntry(0x11, "text", "_t1"),
                    symEntry(0x14, "text", "_t4")});
  // A DABS entry has nine bytes before its name. The second entry has an empty name and must add
  // no symbol, while _abs is reported with type 0.
  Bytes dabs = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  putStr(dabs, "_abs");
  dabs.insert(dabs.end(), 9, 0);
  putStr(dabs, "");
  Bytes body = cat({ident(), rec(2, {0x10, 0, 't', 0}), rec(4, entries), rec(20, dabs), kEnd});
  // The symbol record behind END must be neither collected nor measured: the size expected below
  // is that of body alone.
  std::string p = file("m.obj", cat({body, rec(4, symEntry(0x10, "text", "_afterEnd"))}));
  ASSERT_EQ(modsyms_read(p.c_str()), MODSYMS_OK);
  EXPECT_EQ(syms(), "0:_def 2:_com 6:_ext 0:_abs");
  EXPECT_EQ(gModsyms.size, body.size());
  EXPECT_TRUE(gModsyms.defines);
  // Only used names: no definition, so the caller warns.
  p = file("u.obj", cat({ident(), rec(4, symEntry(0x16, "", "_ext")), kEnd}));
  // No reset in between: a read replaces the symbols of the one before, so the four from m.obj are
  // gone.
  ASSERT_EQ(modsyms_read(p.c_str()), MODSYMS_OK);
  EXPECT_EQ(syms(), "6:_ext");
  EXPECT_FALSE(gModsyms.defines);
}

TEST_F(ModsymsTest, FlagsReadInTheFirstIdentsOrder) {
  // A big-endian 16-bit order: the flags bytes are 00 10.
  std::string p = file("b.obj", cat({ident(1, 0), rec(4, symEntry(0x10, "text", "_big", true)), kEnd}));
  ASSERT_EQ(modsyms_read(p.c_str()), MODSYMS_OK);
  // Read low byte first, the bytes 00 10 would be 0x1000, which lacks the global bit, and _big
  // would be dropped.
  EXPECT_EQ(syms(), "0:_big");
  // The order stays for the run: a later module with another is refused.
  p = file("l.obj", cat({ident(0, 1), kEnd}));
  EXPECT_EQ(modsyms_read(p.c_str()), MODSYMS_EFORMAT);
  EXPECT_STREQ(gModsyms.detail, "ident records do not match");
}

TEST_F(ModsymsTest, RecordErrors) {
  // Cases written as plain Bytes bypass rec so that the header can promise more than follows: 8 0
  // 7 announces an IDENT body of 8 bytes but only 3 come. A body of 510 is one too many, since the
  // next test reads bodies of up to 509 bytes.
  struct Case {
    const char *what;
    Bytes bytes;
    const char *detail;
  } cases[] = {
      {"no end", cat({ident()}), "no end record found"},
      {"type 0", cat({ident(), rec(0, {}), kEnd}), "unknown record type: 0"},
      {"type 24", cat({ident(), rec(24, {}), kEnd}), "unknown record type: 24"},
      {"too long", cat({ident(), rec(1, Bytes(510, 0)), kEnd}), "record too long: 3+510"},
      {"short ident", Bytes{8, 0, 7, 0, 1, 2}, "incomplete ident record"},
      {"ident without orders", cat({rec(7, {0, 1, 2}), kEnd}), "incomplete ident record"},
      {"short sym", Bytes{20, 0, 4, 0, 0}, "incomplete symbol record"},
      {"sym entry cut", cat({ident(), rec(4, {0, 0, 0, 0, 0x10, 0, 't', 'x'}), kEnd}), "incomplete symbol record"},
      {"dabs entry cut", cat({ident(), rec(20, {1, 2, 3}), kEnd}), "incomplete dabs record"},
      {"short other", Bytes{5, 0, 1, 0}, "incomplete record"},
  };
  for (const Case &c : cases) {
    // The byte order taken from an IDENT stays until a reset; without this a case could be judged
    // by the order of the case before.
    modsyms_reset();
    std::string p = file("e.obj", c.bytes);
    EXPECT_EQ(modsyms_read(p.c_str()), MODSYMS_EFORMAT) << c.what;
    EXPECT_STREQ(gModsyms.detail, c.detail) << c.what;
  }
  EXPECT_EQ(modsyms_read((dir + "/none.obj").c_str()), MODSYMS_EOPEN);
}

TEST_F(ModsymsTest, EightThousandSymbolsAtMost) {
  // Exactly the maximum must be accepted and one more refused. In both runs the count ends at the
  // maximum, so the symbols before the excess one stay collected.
  for (int total : {(int)MODSYMS_MAX, (int)MODSYMS_MAX + 1}) {
    Bytes recs = ident();
    Bytes body;
    for (int i = 0; i < total; i++) {
      Bytes e = symEntry(0x10, "t", "_s" + std::to_string(i));
      // Starts a new record before the body would pass 509 bytes, which with the 3 header bytes
      // makes 512. An entry takes 12 bytes for _s0 and 15 for _s7999.
      if (body.size() + e.size() > 509) {
        recs = cat({recs, rec(4, body)});
        body.clear();
      }
      body.insert(body.end(), e.begin(), e.end());
    }
    // The last body still waits for its record here. It can't be empty, because the loop appends
    // an entry after each flush.
    std::string p = file("many.obj", cat({recs, rec(4, body), kEnd}));
    EXPECT_EQ(modsyms_read(p.c_str()), total > MODSYMS_MAX ? MODSYMS_ETOOMANY : MODSYMS_OK) << total;
    EXPECT_EQ(modsyms_count(), (uint32_t)MODSYMS_MAX);
  }
}

TEST_F(ModsymsTest, IntermediateCodeExternals) {
  // Class e makes a name external, class a does not. With value 0 the name is only held until an
  // [i line names it, so [i _y leaves _x waiting. One name is held at a time: _w pushes out _x,
  // and the later [i _x finds nothing. A name starting with $ is collected at once in spite of its
  // 0.
  struct Case {
    const char *what, *text, *want;
  } cases[] = {
      {"defined", "Version 3.2\n[v _g `i ~T0 @X0 1 e ]\n[v _r `i ~T0 @X0 1 a ]\n", "0:_g"},
      {"pending then [i", "[v _x `i ~T0 @X0 0 e ]\n[i _y 1 ]\n[i _x 5 ]\n", "0:_x"},
      {"pending without [i", "[v _x `i ~T0 @X0 0 e ]\n[v _z `i ~T0 @X0 01 a ]\n", ""},
      {"arrow value 0", "[v _a `i ~T0 @X0 -> 0 `x e ]\n[i _a 1 ]\n", "0:_a"},
      {"arrow value 1", "[v _b `i ~T0 @X0 -> 1 `x e ]\n", "0:_b"},
      {"$ name with value 0", "[v $s `i ~T0 @X0 0 e ]\n", "0:$s"},
      {"short line and no class", "[v _p `i ~T0 @X0\n[v _q `i ~T0 @X0 1\n", ""},
      {"newer pending replaces", "[v _x `i ~T0 @X0 0 e ]\n[v _w `i ~T0 @X0 0 e ]\n[i _x 1 ]\n[i _w 1 ]\n", "0:_w"},
      {"tabs split tokens", "[v\t_t\t`i ~T0 @X0 2\te ]\n", "0:_t"},
  };
  for (const Case &c : cases) {
    std::string p = file("m.PARN", c.text);
    ASSERT_EQ(modsyms_read(p.c_str()), MODSYMS_OK) << c.what;
    EXPECT_EQ(syms(), c.want) << c.what;
    // Each name collected here has type 0, a definition, so defines must be true exactly when want
    // is not empty.
    EXPECT_EQ(gModsyms.defines, c.want[0] != 0) << c.what;
    // Text has no END record to cut it short, so the size is that of the whole file.
    EXPECT_EQ(gModsyms.size, strlen(c.text)) << c.what;
  }
}

TEST_F(ModsymsTest, AddEntryWritesTheMeasuredBodyAndSymbols) {
  // The library being built is global; an entry left from elsewhere would shift the offsets
  // checked below.
  libf_reset();
  Bytes mod = cat({ident(), rec(4, cat({symEntry(0x16, "", "_u"), symEntry(0x10, "text", "_d")})), kEnd});
  std::string obj = file("a.obj", cat({mod, Bytes{0xEE, 0xEE}}));
  std::string parn = file("b.parn", "Version 3.2\n[v _g `i ~T0 @X0 1 e ]\n");
  ASSERT_EQ(modsyms_addEntry(obj.c_str(), "a.obj", 5, 0), MODSYMS_OK);
  ASSERT_EQ(modsyms_addEntry(parn.c_str(), "b.parn", 5, 1), MODSYMS_OK);
  // A file that can't be opened must add nothing: the directory length checked below has room for
  // two entries only.
  EXPECT_EQ(modsyms_addEntry((dir + "/none.obj").c_str(), "none.obj", 5, 0), MODSYMS_EOPEN);
  Buf img = BUF_INIT;
  libf_image(&img);
  // Copies the image, since buf_free releases the memory that img.data points to.
  Bytes b(img.data, img.data + img.len);
  buf_free(&img);
  libf_reset();
  // a.obj: two symbols in the order found, the body without the bytes after END.
  Bytes entry = {8, 0, 2, 0, (unsigned char)mod.size(), 0, 0, 0, 5, 0, 0, 0, 'a', '.', 'o', 'b', 'j', 0,
                 6, '_', 'u', 0, 0, '_', 'd', 0};
  // Makes sure the image is long enough before iterators are formed into it. In the expected
  // entry, 8 is the length of the symbol list (two symbols of 4 bytes), 2 their number, and the
  // module size of 43 fits in one byte.
  ASSERT_GT(b.size(), 4 + entry.size());
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 4 + (long)entry.size()), entry);
  // The first two bytes hold the directory length and the directory starts at offset 4. Here it is
  // 26 + 12 + 7 + 4 = 49: the a.obj entry, then 12 fixed bytes, the name b.parn with its zero, and
  // 4 bytes for _g. The bodies therefore start at 53.
  size_t dirLen = b[0] | b[1] << 8, bodies = 4 + dirLen;
  EXPECT_EQ(dirLen, entry.size() + 12 + 7 + 4);
  EXPECT_EQ(Bytes(b.begin() + (long)bodies, b.begin() + (long)(bodies + mod.size())), mod);
  // b.parn: its version line plain, the rest descrambles to the text.
  std::string text = "Version 3.2\n[v _g `i ~T0 @X0 1 e ]\n", got;
  uint8_t counter = 0;
  // The version line with its line feed is 12 bytes and is stored plain. The counter starts at 0
  // on the byte after it and is carried from byte to byte, so the bytes must be descrambled in
  // order. The loop runs to the end of the image, so nothing may follow the last body.
  for (size_t i = bodies + mod.size(), k = 0; i < b.size(); i++, k++)
    got += (char)(k < 12 ? b[i] : lex_descrambleByte(&counter, b[i]));
  EXPECT_EQ(got, text);
}

}  // namespace
