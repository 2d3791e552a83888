// Where linkra may rewrite a listing named by object data: inside the
// object's or the output's directory (or below), never through "..", an
// absolute name elsewhere or a symbolic link.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lkout.h"

namespace {

TEST(LkOut, ListingNames) {
  char tmpl[] = "/tmp/lkoutXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string root = tmpl, obj = root + "/obj", out = root + "/out", other = root + "/other";
  mkdir(obj.c_str(), 0755);
  mkdir((obj + "/sub").c_str(), 0755);
  mkdir(out.c_str(), 0755);
  mkdir(other.c_str(), 0755);
  ASSERT_EQ(0, symlink((other + "/t.lst").c_str(), (obj + "/link.lst").c_str()));
  ASSERT_EQ(0, symlink(other.c_str(), (obj + "/away").c_str()));
  struct Case {
    std::string path;
    int ok;
  } cases[] = {
      {obj + "/a.lst", 1},
      {obj + "/sub/a.lst", 1},
      {out + "/a.lst", 1},
      {obj + "/../other/a.lst", 0},
      {obj + "/sub/../a.lst", 0},
      {other + "/a.lst", 0},
      {"/etc/passwd", 0},
      {obj + "/link.lst", 0},
      {obj + "/away/a.lst", 0},
      {obj + "/nodir/a.lst", 0},
      {"", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.ok, lkout_listingAllowed(c.path.c_str(), obj.c_str(), out.c_str())) << c.path;
  std::string rm = "rm -rf " + root;
  ASSERT_EQ(0, system(rm.c_str()));
}

}  // namespace
