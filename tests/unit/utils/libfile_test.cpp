// The library writer: the header and directory bytes of small libraries,
// the 16-bit directory size of a large one against the bodies' true
// offsets, the scrambling of intermediate-code bodies (first line plain,
// numbering across pieces, the counter's wrap, its own inverse, agreement
// with the code generators' descrambling), the limits of the 16-bit
// fields, writing a file through the output helper, and the directory
// reader: what it gives back, a directory past 64 KiB, and every way a
// damaged image is refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "lex.h"
#include "libfile.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes image() {
  Buf b = BUF_INIT;
  libf_image(&b);
  Bytes out(b.data, b.data + b.len);
  buf_free(&b);
  return out;
}

unsigned u16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }
unsigned long u32(const Bytes &b, size_t at) { return u16(b, at) | (unsigned long)u16(b, at + 2) << 16; }

/* Walks the directory as the readers do (ignoring the header's size) and
** gives each module's body offset. */
std::vector<size_t> bodyOffsets(const Bytes &b) {
  size_t at = LIBF_HEADER, count = u16(b, 2);
  std::vector<unsigned long> sizes;
  for (size_t m = 0; m < count; m++) {
    unsigned nsyms = u16(b, at + 2);
    sizes.push_back(u32(b, at + 4));
    at += LIBF_ENTRY_FIXED;
    while (b[at++] != 0) {}
    for (unsigned s = 0; s < nsyms; s++) {
      at++;
      while (b[at++] != 0) {}
    }
  }
  std::vector<size_t> offs;
  for (unsigned long sz : sizes) {
    offs.push_back(at);
    at += sz;
  }
  EXPECT_EQ(at, b.size());
  return offs;
}

class LibfileTest : public ::testing::Test {
 protected:
  void SetUp() override { libf_reset(); }
  void TearDown() override { libf_reset(); }
};

TEST_F(LibfileTest, EmptyLibraryIsFourZeroBytes) {
  EXPECT_EQ(image(), (Bytes{0, 0, 0, 0}));
}

TEST_F(LibfileTest, OneObjectModuleLayout) {
  Bytes body(100);
  for (size_t i = 0; i < body.size(); i++) body[i] = (unsigned char)(i * 7);
  ASSERT_EQ(libf_addModule("a.obj", 0, body.data(), body.size(), 0), 0);
  ASSERT_EQ(libf_addSymbol(LIBF_DEFINED, "_main"), 0);
  Bytes b = image();
  ASSERT_EQ(b.size(), 29u + 100u);
  Bytes want = {0x19, 0x00, 0x01, 0x00,  // directory size 12 + 6 + 7, one module
                0x07, 0x00, 0x01, 0x00,  // symbol list of 7 bytes, one symbol
                100, 0, 0, 0, 0, 0, 0, 0, 'a', '.', 'o', 'b', 'j', 0, 0, '_', 'm', 'a', 'i', 'n', 0};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 29), want);
  EXPECT_EQ(Bytes(b.begin() + 29, b.end()), body);
}

TEST_F(LibfileTest, EntriesCarryTimeTypesAndOrder) {
  const unsigned char x[3] = {1, 2, 3}, y[1] = {9};
  libf_addModule("m1", 0x01020304, x, 3, 0);
  libf_addSymbol(LIBF_COMMON, "_c");
  libf_addSymbol(LIBF_UNDEFINED, "_u");
  libf_addModule("m2", 7, y, 1, 0);
  Bytes b = image();
  EXPECT_EQ(u16(b, 2), 2u);
  EXPECT_EQ(u16(b, 4), 8u);  // two symbols of two-byte names: (2 + 2) each
  EXPECT_EQ(u16(b, 6), 2u);
  EXPECT_EQ(u32(b, 12), 0x01020304ul);
  EXPECT_EQ(std::string((const char *)&b[16]), "m1");
  EXPECT_EQ(b[19], LIBF_COMMON);
  EXPECT_EQ(b[23], LIBF_UNDEFINED);
  EXPECT_EQ(u16(b, 27), 0u);  // m2: no symbols
  EXPECT_EQ(u32(b, 35), 7ul);
  std::vector<size_t> offs = bodyOffsets(b);
  ASSERT_EQ(offs.size(), 2u);
  EXPECT_EQ(Bytes(b.begin() + offs[0], b.begin() + offs[0] + 3), Bytes(x, x + 3));
  EXPECT_EQ(b[offs[1]], 9);
  EXPECT_EQ(u16(b, 0), offs[0] - LIBF_HEADER);
}

TEST_F(LibfileTest, LargeDirectoryKeepsLowSixteenBitsAndTrueOffsets) {
  std::string longName(200, 'n');
  size_t total = 0;
  for (int m = 0; m < 40; m++) {
    unsigned char body = (unsigned char)m;
    std::string name = "mod" + std::to_string(m) + ".obj";
    libf_addModule(name.c_str(), 0, &body, 1, 0);
    total += LIBF_ENTRY_FIXED + name.size() + 1;
    for (int s = 0; s < 10; s++) {
      std::string sym = longName + std::to_string(m) + "_" + std::to_string(s);
      libf_addSymbol(LIBF_DEFINED, sym.c_str());
      total += sym.size() + 2;
    }
  }
  ASSERT_GT(total, 65535u);
  Bytes b = image();
  EXPECT_EQ(u16(b, 0), total & 0xFFFF);
  std::vector<size_t> offs = bodyOffsets(b);
  ASSERT_EQ(offs.size(), 40u);
  EXPECT_EQ(offs[0], LIBF_HEADER + total);
  for (size_t m = 0; m < offs.size(); m++) EXPECT_EQ(b[offs[m]], m) << m;
}

TEST_F(LibfileTest, IcodeBodiesWithoutASecondLineAreStoredPlain) {
  for (const char *body : {"V 1.0\n", "V 1.0", ""}) {
    libf_reset();
    size_t n = strlen(body);
    libf_addModule("m.parn", 0, body, n, 1);
    Bytes b = image();
    EXPECT_EQ(std::string(b.end() - (long)n, b.end()), body);
  }
}

TEST_F(LibfileTest, ScramblingFollowsTheReadersTableAndCounter) {
  // Plain bytes of zero after the first line give k ^ T[k % 32] at the
  // k-th byte; the counter wraps at 256 while the table index wraps at 32.
  Bytes body = {'h', '\n'};
  body.resize(2 + 600, 0);
  libf_addModule("z.parn", 0, body.data(), body.size(), 1);
  Bytes b = image();
  size_t at = bodyOffsets(b)[0];
  EXPECT_EQ(b[at], 'h');
  EXPECT_EQ(b[at + 1], '\n');
  for (unsigned k : {1u, 2u, 31u, 32u, 33u, 255u, 256u, 257u, 600u})
    EXPECT_EQ(b[at + 1 + k], ((k & 0xFF) ^ lex_descrambleTable[k & 31]) & 0xFF) << "k=" << k;
  // The code generators' reader gets the plain text back.
  uint8_t counter = 0;
  for (size_t i = 2; i < body.size(); i++) ASSERT_EQ(lex_descrambleByte(&counter, b[at + i]), 0) << i;
}

TEST_F(LibfileTest, ScrambleInPiecesTwiceRestores) {
  std::string text = "first line\n[v _x `i 0 0 0 e]\nmore\n\nline with \n newlines\n";
  Bytes plain(text.begin(), text.end()), whole = plain;
  LibfScrambler s{};
  libf_scramble(&s, whole.data(), whole.size());
  EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 11), Bytes(plain.begin(), plain.begin() + 11));
  EXPECT_NE(whole, plain);
  // Any cut into pieces numbers the bytes the same way.
  for (size_t cut : {1u, 5u, 10u, 11u, 12u, 30u}) {
    Bytes parts = plain;
    LibfScrambler p{};
    libf_scramble(&p, parts.data(), cut);
    libf_scramble(&p, parts.data() + cut, parts.size() - cut);
    EXPECT_EQ(parts, whole) << "cut at " << cut;
  }
  LibfScrambler again{};
  libf_scramble(&again, whole.data(), whole.size());
  EXPECT_EQ(whole, plain);
}

TEST_F(LibfileTest, SixteenBitFieldLimits) {
  EXPECT_EQ(libf_addSymbol(LIBF_DEFINED, "_orphan"), -1);  // no module yet
  unsigned char byte = 0;
  ASSERT_EQ(libf_addModule("big.obj", 0, &byte, 1, 0), 0);
  std::string name(300, 's');
  for (unsigned s = 0; s < 0xFFFF; s++) ASSERT_EQ(libf_addSymbol(LIBF_DEFINED, name.c_str()), 0);
  EXPECT_EQ(libf_addSymbol(LIBF_DEFINED, name.c_str()), -1);
  Bytes b = image();
  EXPECT_EQ(u16(b, 6), 0xFFFFu);
  EXPECT_EQ(u16(b, 4), (0xFFFFul * 302) & 0xFFFF);
  EXPECT_EQ(bodyOffsets(b).size(), 1u);
  libf_reset();
  for (unsigned m = 0; m < 0xFFFF; m++) ASSERT_EQ(libf_addModule("m", 0, "", 0, 0), 0);
  EXPECT_EQ(libf_addModule("m", 0, "", 0, 0), -1);
  EXPECT_EQ(u16(image(), 2), 0xFFFFu);
}

TEST_F(LibfileTest, WriteFileCommitsWholeOrLeavesTheTarget) {
  libf_addModule("a.obj", 0, "abc", 3, 0);
  libf_addSymbol(LIBF_DEFINED, "_a");
  char dir[] = "/tmp/libfile_testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/x.lib";
  ASSERT_EQ(libf_writeFile(path.c_str()), LIBF_OK);
  FILE *fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Bytes got(64);
  got.resize(fread(got.data(), 1, got.size(), fp));
  fclose(fp);
  EXPECT_EQ(got, image());
  std::string missing = std::string(dir) + "/no/such/x.lib";
  EXPECT_EQ(libf_writeFile(missing.c_str()), LIBF_ECREATE);
  EXPECT_EQ(libf_writeFile("/dev/full"), LIBF_EWRITE);
  EXPECT_EQ(errno, ENOSPC);
  unlink(path.c_str());
  rmdir(dir);
}

TEST_F(LibfileTest, ReadDirGivesBackWhatWasWritten) {
  libf_addModule("m1", 0x01020304, "abc", 3, 0);
  libf_addSymbol(LIBF_COMMON, "_c");
  libf_addSymbol(LIBF_UNDEFINED, "_u");
  libf_addModule("dir/m2.obj", 7, "", 0, 0);
  libf_addModule("m3", 8, "z", 1, 0);
  libf_addSymbol(LIBF_DEFINED, "_z");
  Bytes b = image();
  LibfDir d;
  ASSERT_EQ(libf_readDir(b.data(), b.size(), &d), LIBF_OK);
  ASSERT_EQ(d.count, 3u);
  EXPECT_EQ(d.dirSize, b.size() - LIBF_HEADER - 4);
  EXPECT_STREQ(d.entries[0].name, "m1");
  EXPECT_EQ(d.entries[0].timeStamp, 0x01020304u);
  EXPECT_EQ(d.entries[0].size, 3u);
  EXPECT_EQ(d.entries[0].bodyAt, LIBF_HEADER + d.dirSize);
  EXPECT_STREQ(d.entries[1].name, "dir/m2.obj");
  EXPECT_EQ(d.entries[1].symCount, 0u);
  EXPECT_EQ(d.entries[2].bodyAt, d.entries[0].bodyAt + 3);
  EXPECT_EQ(b[d.entries[2].bodyAt], 'z');
  unsigned type;
  const char *name;
  size_t at = libf_symbolAt(&d, d.entries[0].symAt, &type, &name);
  EXPECT_EQ(type, (unsigned)LIBF_COMMON);
  EXPECT_STREQ(name, "_c");
  libf_symbolAt(&d, at, &type, &name);
  EXPECT_EQ(type, (unsigned)LIBF_UNDEFINED);
  EXPECT_STREQ(name, "_u");
  EXPECT_EQ(d.entries[0].entryBytes + d.entries[1].entryBytes + d.entries[2].entryBytes, d.dirSize);
  libf_freeDir(&d);
}

TEST_F(LibfileTest, ReadDirPastSixtyFourKiB) {
  std::string longName(240, 'n');
  for (int m = 0; m < 300; m++) {
    unsigned char body = (unsigned char)m;
    libf_addModule(("m" + std::to_string(m)).c_str(), 0, &body, 1, 0);
    libf_addSymbol(LIBF_DEFINED, (longName + std::to_string(m)).c_str());
  }
  Bytes b = image();
  LibfDir d;
  ASSERT_EQ(libf_readDir(b.data(), b.size(), &d), LIBF_OK);
  ASSERT_EQ(d.count, 300u);
  EXPECT_GT(d.dirSize, 65535u);
  for (uint32_t m = 0; m < d.count; m++) EXPECT_EQ(b[d.entries[m].bodyAt], m & 0xFF) << m;
  libf_freeDir(&d);
}

TEST_F(LibfileTest, ReadDirRefusesDamagedImages) {
  libf_addModule("a.obj", 0, "body", 4, 0);
  libf_addSymbol(LIBF_DEFINED, "_a");
  libf_addModule("b.obj", 0, "xy", 2, 0);
  Bytes b = image();
  size_t bodies = b.size() - 6;
  LibfDir d;
  /* Cut at every length: inside the header, the directory, the bodies. */
  for (size_t n = 0; n < b.size(); n++) {
    int want = n < LIBF_HEADER ? LIBF_EHEADER : n < bodies ? LIBF_EDIR : LIBF_EBODY;
    EXPECT_EQ(libf_readDir(b.data(), n, &d), want) << n;
    EXPECT_EQ(d.entries, nullptr);
  }
  /* A module count the image cannot hold, and a body size past its end. */
  Bytes many = b;
  many[2] = 0xFF;
  many[3] = 0xFF;
  EXPECT_EQ(libf_readDir(many.data(), many.size(), &d), LIBF_EDIR);
  Bytes huge = b;
  huge[LIBF_HEADER + 7] = 0xFF;
  EXPECT_EQ(libf_readDir(huge.data(), huge.size(), &d), LIBF_EBODY);
}

}  // namespace
