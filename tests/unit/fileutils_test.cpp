/*
 * Checks how files are classified by name and content, how object records and strings are read,
 * and how files are copied and appended. Small builders make object records, libraries and ELF
 * headers as byte strings, which the tests write to the scratch directory and pass to fileid. The
 * same bytes are often stored under several names, because the result can depend on the extension
 * as well as the content. The record reader leaves the type it found in the global
 * fileutils_recType, so that value must be read before the next getrec call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileutils.h"
#include "testutil.h"

namespace {

// A std::string holds zero bytes as well as text, which the binary records need.
typedef std::string Bytes;

/* One object record: 16-bit little-endian body length, type byte, body. */
Bytes rec(int type, size_t len) {
  Bytes r;
  // The low byte comes first, so a length of 513 (0x201) is stored as 01 02. Lengths must stay
  // within 16 bits, since higher bits are lost.
  r += (char)(len & 0xFF);
  r += (char)(len >> 8);
  r += (char)type;
  r += Bytes(len, 'x');
  return r;
}

// A complete object ends with a record of type 6; the "noend" case below leaves it out and gets a
// different kind.
const Bytes objectBody = rec(1, 4) + rec(2, 10) + rec(6, 2);
const Bytes parnBody = "Version 3.2 Mirabel Software Intermediate Code\n";

Bytes le16(unsigned v) { return Bytes{(char)(v & 0xFF), (char)(v >> 8)}; }
// The low half is written first, which keeps the whole 32-bit value little-endian.
Bytes le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

/* A library: directory (sizes, module entries with symbols), then the modules. */
Bytes library(const std::vector<Bytes> &modules) {
  // The directory and the bodies grow side by side and are joined at the end, so the modules lie
  // in the order of their entries.
  Bytes dir, bodies;
  for (size_t i = 0; i < modules.size(); i++) {
    dir += le16(0) + le16(1) + le32((unsigned)modules[i].size()) + le32(0);
    // The terminator is added as a char, because a zero inside a string literal would end the text
    // there and be lost.
    dir += "mod" + std::to_string(i) + '\0';
    dir += Bytes(1, 'T') + "_sym" + std::to_string(i) + '\0';
    bodies += modules[i];
  }
  // With no modules this is just four zero bytes, the "empty" library of the tests.
  return le16(0) + le16((unsigned)modules.size()) + dir + bodies;
}

/* A 52-byte ELF header of the given class, data encoding and machine. */
Bytes elf(int cls, int data, unsigned machine) {
  Bytes h(52, '\0');
  h[0] = 0x7F;
  h[1] = 'E';
  h[2] = 'L';
  h[3] = 'F';
  h[4] = (char)cls;
  h[5] = (char)data;
  // The machine number follows the byte order named in the header. For 204, encoding 2 puts 0 in
  // byte 18 and 204 in byte 19; the other order is the reverse.
  if (data == 2) {
    h[18] = (char)(machine >> 8);
    h[19] = (char)(machine & 0xFF);
  } else {
    h[18] = (char)(machine & 0xFF);
    h[19] = (char)(machine >> 8);
  }
  return h;
}

class FileUtils : public testutil::ScratchTest {};

}  // namespace

TEST_F(FileUtils, KindsByExtension) {
  // Some names are tried both absent and present, since that can change the result, as x.asm
  // shows. The case of the extension matters for .s and .S but not for .c and .C.
  struct Case {
    const char *name;
    bool exists;
    FileKind kind;
  } cases[] = {
      {"x.asm", false, 0x401209},        {"x.asm", true, 0x400209},
      {"X.C", true, 0x1203},             {"x.c", false, 0x1203},
      {"x.S", true, 0x400000020d},       {"x.s", true, 0x800209},
      {"x.SX", true, 0x400000020d},      {"x.h", true, 0x8000000000a00},
      {"x.usb", true, 0x80000001203},    {"x.hex", false, 0x1001280},
      {"x.Map", true, 0x1000000600},     {"x.elf", false, 0x1000},
      {"noext", false, 0x1000},          {"trailing.", true, 0},
      {"dir.d/file", false, 0x1000},     {"x.parn", false, 0x1000},
  };
  // A dot in a directory name must not be taken for the start of an extension.
  mkdir((dir + "/dir.d").c_str(), 0777);
  for (const Case &c : cases) {
    std::string p = dir + "/" + c.name;
    if (c.exists) put(c.name, "text\n");
    EXPECT_EQ(fileid(p.c_str()), c.kind) << c.name;
    // Removed at once, so a later row that expects no file does not find this one.
    if (c.exists) unlink(p.c_str());
  }
  EXPECT_TRUE(fileid_is_asm_fid(0x401209));
  EXPECT_TRUE(fileid_is_asm_fid(0x400000020d));
  EXPECT_FALSE(fileid_is_asm_fid(0x100205));
  EXPECT_TRUE(fileid_is_c((dir + "/none.c").c_str()));
  // Sharing the bit 0x10 is not enough for a match: 0x6010 also has the 0x4000 of the pattern,
  // while 0x2010 does not.
  EXPECT_TRUE(fileid_match(0x6010, 0x4010));
  EXPECT_FALSE(fileid_match(0x2010, 0x4010));
}

TEST_F(FileUtils, KindsByContent) {
  // These two sit on either side of the record length limit: a body of 512 bytes is accepted as an
  // object and one of 513 is not.
  std::string rec512 = rec(1, 512) + rec(6, 0), rec513 = rec(1, 513) + rec(6, 0);
  Bytes both = library({objectBody, parnBody}), objs = library({objectBody}), parns = library({parnBody});
  // Several rows test a length limit: the intermediate-code line is refused at 41 characters and
  // accepted at 42, and an ELF header cut to 51 bytes is refused. For a library holding both
  // module types, the extension decides the kind.
  struct Case {
    const char *name;
    Bytes content;
    FileKind kind;
  } cases[] = {
      {"p.parn", parnBody, 0x40240},
      {"p.o", parnBody, 0x20060},
      {"p41.parn", "VersionMirabel Software Intermediate Code", 0},
      {"p42.parn", "Version Mirabel Software Intermediate Code", 0x40240},
      {"p", parnBody, 0},
      {"o.obj", objectBody, 0x10020},
      {"o.o", objectBody, 0x10020},
      {"o", objectBody, 0x10020},
      {"noend.obj", rec(1, 4) + rec(2, 3), 0x20020},
      {"badtype.obj", rec(24, 1) + rec(6, 0), 0x20020},
      {"r512.obj", rec512, 0x10020},
      {"r513.obj", rec513, 0x20020},
      {"both.lib", both, 0x4010},
      {"both.a", both, 0x6010},
      {"both.lpp", both, 0x2010},
      {"both", both, 0x8010},
      {"objs.a", objs, 0x4010},
      {"objs.lpp", objs, 0x4010},
      {"parns.lib", parns, 0x2010},
      {"parns.a", parns, 0x2010},
      {"parns", parns, 0x2010},
      {"empty.a", library({}), 0x8010},
      {"nyx.elf", elf(1, 1, 204), 0x2000180 | 0x400000000000},
      {"tamb.elf", elf(1, 2, 83), 0x2000180 | 0x800000000000},
      {"arm", elf(1, 1, 40), 0x2000180 | 0x4000000000000},
      {"other.elf", elf(1, 1, 3), 0x2000180},
      {"wide.elf", elf(2, 1, 204), 0},
      {"short.elf", elf(1, 1, 204).substr(0, 51), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(fileid(put(c.name, c.content).c_str()), c.kind) << c.name;
  EXPECT_EQ(fileid_is_library(put("both.a", both).c_str()), 3);
  EXPECT_EQ(fileid_is_library(put("empty.a", library({})).c_str()), 0);
  EXPECT_EQ(fileid_is_library(put("both.A", both).c_str()), 0); /* extension is case-sensitive */
  EXPECT_EQ(fileid_is_obj(put("o.OBJ", objectBody).c_str()), 0);
  // Machine 204 in big-endian order is recognised like the little-endian nyx.elf. The next check
  // reads the file this line leaves behind.
  EXPECT_EQ(fileid_is_elf(put("be.elf", elf(1, 2, 204)).c_str()), 1);
  EXPECT_EQ(which_elf((dir + "/be.elf").c_str()), 0x2000180 | 0x400000000000);
}

TEST_F(FileUtils, RecordsAndStrings) {
  // The record of type 0 ends the reading, and the call after it returns 0 as well.
  FILE *f = fopen(put("recs", rec(5, 3) + rec(6, 0) + rec(0, 0)).c_str(), "rb");
  EXPECT_EQ(getrec(f), 1);
  EXPECT_EQ(fileutils_recType, 5);
  EXPECT_EQ(getrec(f), 1);
  EXPECT_EQ(fileutils_recType, 6);
  EXPECT_EQ(getrec(f), 0);
  EXPECT_EQ(getrec(f), 0);
  fclose(f);
  EXPECT_EQ(getrec(nullptr), 0);

  // 31999 characters and their terminator make 32000 bytes, the longest string accepted; one
  // character more gives null.
  f = fopen(put("strs", Bytes(31999, 'a') + '\0' + Bytes(32000, 'b') + '\0').c_str(), "rb");
  const char *s = getString(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strlen(s), 31999u);
  EXPECT_EQ(getString(f), nullptr);
  fclose(f);

  // Both ":" and ";" separate extensions in the list. The comparison heeds case, and a name with
  // an empty extension or none gives null.
  EXPECT_STREQ(valid_ext("a.lpp", "lib:lpp;a"), "lpp");
  EXPECT_EQ(valid_ext("a.", "lib"), nullptr);
  EXPECT_EQ(valid_ext("a.LIB", "lib"), nullptr);
  EXPECT_EQ(valid_ext("a", "lib"), nullptr);
}

TEST_F(FileUtils, CopyAndAppend) {
  std::string a = put("a", "alpha\n"), b = dir + "/b";
  EXPECT_EQ(fileutils_copyFile(a.c_str(), b.c_str()), 1);
  EXPECT_EQ(read(b), "alpha\n");
  // The destination comes first here, the opposite of fileutils_copyFile, so b grows and a stays
  // as it was.
  EXPECT_EQ(fileutils_appendFile(b.c_str(), a.c_str()), 1);
  EXPECT_EQ(read(b), "alpha\nalpha\n");
  EXPECT_EQ(fileutils_copyFile(a.c_str(), nullptr), 0);
  EXPECT_EQ(fileutils_copyFile((dir + "/none").c_str(), b.c_str()), 0);
  EXPECT_EQ(fileutils_copyFile(a.c_str(), (dir + "/no/such/dir").c_str()), 0);

  /* One file under two names: neither truncated nor grown without end. */
  std::string link = dir + "/link", hard = dir + "/hard", viaDot = dir + "/./a";
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  // The leading :: is needed because the local string named link hides the system function.
  ASSERT_EQ(::link(a.c_str(), hard.c_str()), 0);
  EXPECT_EQ(fileutils_copyFile(a.c_str(), a.c_str()), 0);
  EXPECT_EQ(fileutils_copyFile(a.c_str(), viaDot.c_str()), 0);
  EXPECT_EQ(fileutils_copyFile(link.c_str(), a.c_str()), 0);
  EXPECT_EQ(fileutils_appendFile(hard.c_str(), a.c_str()), 0);
  EXPECT_EQ(fileutils_appendFile(a.c_str(), link.c_str()), 0);
  // Opening the destination for writing before noticing that it is the source would have emptied
  // a. The unchanged text shows that each refused call left it alone.
  EXPECT_EQ(read(a), "alpha\n");
}
