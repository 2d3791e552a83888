/*
 * Checks SHA-1 and SHA-256 digests, then the layers built on them: hashing streams and files,
 * walking a directory into name and hash entries, and writing, reading and verifying list files.
 * Digests are compared as hex text. The file tests work in a scratch directory supplied by their
 * fixture. Some of them change the process's working directory, because the names in a list are
 * relative to a base directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shahash.h"
#include "testutil.h"
#include "vector.h"

namespace {

// Feeds the text in pieces of at most chunk bytes, the last one cut to what is left. chunk must
// not be 0, or the loop would not advance. Empty text makes no update call at all, so init
// followed directly by final is covered too.
std::string sha1Of(const std::string &s, size_t chunk) {
  Sha1Ctx c;
  sha1_init(&c);
  for (size_t i = 0; i < s.size(); i += chunk) sha1_update(&c, s.data() + i, std::min(chunk, s.size() - i));
  uint8_t d[SHA1_DIGEST_SIZE];
  sha1_final(&c, d);
  return sha1_hex(d);
}

std::string sha256Of(const std::string &s, size_t chunk) {
  Sha256Ctx c;
  sha256_init(&c);
  for (size_t i = 0; i < s.size(); i += chunk) sha256_update(&c, s.data() + i, std::min(chunk, s.size() - i));
  uint8_t d[SHA256_DIGEST_SIZE];
  sha256_final(&c, d);
  return sha256_hex(d);
}

class ShaHash : public testutil::ScratchTest {
 protected:
  /* Sorted "name hash" lines of a file list; frees it. */
  static std::vector<std::string> lines(Vector *files) {
    // Name and hash are copied into a string before the entry is freed. Sorting is needed because
    // a directory walk has no guaranteed order.
    std::vector<std::string> r;
    for (uint32_t i = 0; i < vec_size(files); i++) {
      ShaFileEntry *fe = (ShaFileEntry *)vec_elementAt(files, i);
      r.push_back(std::string(fe->name) + " " + fe->hash);
      free(fe);
    }
    vec_destroy(files);
    std::sort(r.begin(), r.end());
    return r;
  }
};

// Digest of zero bytes, expected both for the empty string and for empty files.
const char *const emptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace

TEST(ShaDigest, PublishedVectors) {
  // two is 56 bytes long: with the padding byte and the 8-byte length that makes 65, so finishing
  // it spills into a second 64-byte block.
  const std::string abc = "abc", two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                    million(1000000, 'a');
  struct Case {
    const std::string *text;
    const char *sha1, *sha256;
  } cases[] = {
      {&abc, "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {&two, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {&million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case &c : cases) {
    // 63 and 64 sit around the block size: 63 makes updates straddle block borders, while 64 fills
    // each block exactly. 1000000 passes every text in one call.
    for (size_t chunk : {(size_t)1, (size_t)63, (size_t)64, (size_t)1000000}) {
      EXPECT_EQ(sha1Of(*c.text, chunk), c.sha1) << chunk;
      EXPECT_EQ(sha256Of(*c.text, chunk), c.sha256) << chunk;
    }
  }
  EXPECT_EQ(sha1Of("", 1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha256Of("", 1), emptySha256);
}

TEST_F(ShaHash, StreamsHashTheirRemainingBytes) {
  std::string p = put("f", "xyzabc");
  FILE *f = fopen(p.c_str(), "rb");
  // Consuming three characters leaves "abc", so the digest must match the one for "abc" and not
  // the one for the whole file.
  ASSERT_EQ(getc(f), 'x');
  ASSERT_EQ(getc(f), 'y');
  ASSERT_EQ(getc(f), 'z');
  uint8_t *d = sha256_stream(f);
  EXPECT_STREQ(sha256_hex(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The stream functions return a heap block that the caller frees.
  free(d);
  fclose(f);
  EXPECT_STREQ(sha256_fileHex(put("empty", "").c_str()), emptySha256);
  f = fopen(p.c_str(), "rb");
  d = sha1_stream(f);
  EXPECT_EQ(std::string(sha1_hex(d)), sha1Of("xyzabc", 64));
  free(d);
  fclose(f);
  // A missing file ends the process with status 1, so the call is made in a child process.
  EXPECT_EXIT(sha256_fileHex((dir + "/none").c_str()), ::testing::ExitedWithCode(1), "!! Cannot open file \".*/none\"");
}

TEST_F(ShaHash, WalkNamesFilesFromThePrefix) {
  mkdir((dir + "/bin").c_str(), 0777);
  mkdir((dir + "/empty").c_str(), 0777);
  put("bin/tool", "abc");
  put("top", "");
  Vector *files = vec_new();
  // The directory part of each path is replaced by the given prefix: <dir>/bin/tool becomes
  // ./bin/tool.
  process_dir(0, files, dir.c_str(), ".");
  EXPECT_EQ(lines(files), (std::vector<std::string>{
                              "./bin/tool ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                              std::string("./top ") + emptySha256}));
  files = vec_new();
  // A prefix that already ends in a separator gets no second one, giving inst\tool.
  process_dir(0x10000, files, (dir + "/bin").c_str(), "inst\\");
  EXPECT_EQ(lines(files),
            (std::vector<std::string>{"inst\\tool ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
  files = vec_new();
  // Directories produce no entries of their own, so an empty one yields an empty vector.
  process_dir(0, files, (dir + "/empty").c_str(), "x");
  EXPECT_EQ(vec_size(files), 0u);
  vec_destroy(files);
}

TEST_F(ShaHash, ListKeptInsideItsTreeVerifiesAfterEveryRewrite) {
  mkdir((dir + "/tree").c_str(), 0777);
  mkdir((dir + "/tree/sub").c_str(), 0777);
  put("tree/a", "alpha");
  put("tree/sub/b", "beta");
  std::string tree = dir + "/tree", list = tree + "/manifest.sha256";
  // The list is written with relative names, so the process must stand inside the tree.
  ASSERT_EQ(chdir(tree.c_str()), 0);
  // From the second run on, the list already exists in the tree being walked. It must leave itself
  // out, since its content changes with the rewrite and its own hash could not match.
  for (int run = 0; run < 3; run++) {
    ASSERT_EQ(shahash_writeListNative(".", "manifest.sha256"), 1);
    std::string text = read(list);
    EXPECT_EQ(text.find("manifest"), std::string::npos) << text;
    EXPECT_EQ(shahash_verifyList(tree.c_str(), list.c_str()), 1) << run;
  }
  ASSERT_EQ(chdir("/"), 0);
  /* Verification runs inside the base and comes back out. */
  EXPECT_EQ(shahash_verifyList(tree.c_str(), list.c_str()), 1);
  char *cwd = getcwd(nullptr, 0);
  EXPECT_STREQ(cwd, "/");
  free(cwd);
  put("tree/a", "changed");
  EXPECT_EQ(shahash_verifyList(tree.c_str(), list.c_str()), 0);
  // A list that cannot be created is reported as 0 and does not end the process.
  EXPECT_EQ(shahash_writeList(0, tree.c_str(), (dir + "/no/such/list").c_str()), 0);
}

TEST_F(ShaHash, ReadingAndVerifyingLists) {
  std::string h = sha256Of("abc", 64);
  std::string upper = h;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  put("f", "abc");
  // After the hash and one space, either a star or a second space may precede the name; both forms
  // give the same entry, and duplicates are kept.
  std::string good = put("good", h + " *f\n" + h + "  f\n");
  Vector *files = shahash_readList(good.c_str(), "/base");
  EXPECT_EQ(lines(files), (std::vector<std::string>{"/base/f " + h, "/base/f " + h}));
  EXPECT_EQ(shahash_verifyList(dir.c_str(), good.c_str()), 1);
  // One malformed line rejects the whole list, even when the lines before it are good.
  EXPECT_EQ(shahash_readList(put("nospace", h + " *f\nnospace\n").c_str(), nullptr), nullptr);
  EXPECT_EQ(shahash_readList((dir + "/none").c_str(), nullptr), nullptr);
  struct Case {
    std::string text;
    int ok;
  } cases[] = {
      {h + " *f\n", 1},
      {upper + " *f\n", 0},
      {h + " *missing\n" + h + " *f\n", 0},
      {"", 0},
      {" *f\n", 0},
      {h + " *\n", 0},
      {h + " *f\nnospace\n", 0},
  };
  // Each row rewrites the same list file, so a row sees only its own text.
  for (const Case &c : cases) EXPECT_EQ(shahash_verifyList(dir.c_str(), put("list", c.text).c_str()), c.ok) << c.text;
  EXPECT_TRUE(shahash_fileMatches(h.c_str(), (dir + "/f").c_str()));
  EXPECT_FALSE(shahash_fileMatches(upper.c_str(), (dir + "/f").c_str()));
  // Unlike sha256_fileHex, this check answers false for a missing file and does not exit.
  EXPECT_FALSE(shahash_fileMatches(h.c_str(), (dir + "/none").c_str()));
}
