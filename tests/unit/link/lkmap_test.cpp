// The map's unused-range table: ranges sorted by class and load, contiguous
// ranges of a class merged until one has an overrun, empty ranges, the
// DABS classes and repeated ranges left out, the class delta on a class's
// first line in delta mode, and one QDB unused range per printed line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lkmap.h"
#include "lkopt.h"
#include "lkqdb.h"
#include "lksym.h"
#include "qdb.h"
#include "vector.h"

namespace {

std::string readAll(FILE *f) {
  std::string s;
  rewind(f);
  for (int c; (c = fgetc(f)) != EOF;) s += (char)c;
  return s;
}

TEST(LkMap, UnusedRanges) {
  lkopt_reset();
  lksym_reset();
  lkmap_reset();
  lkqdb_reset();
  lkqdb_start();
  lkopt.deltasGiven = 1;
  FILE *f = tmpfile();
  ASSERT_NE(nullptr, f);
  lkmap_setFile(f);
  lkmap.valueW = 4;
  LkDabs dabs = {};
  vec_add(lksym.dabs, &dabs);
  LkMapRange ranges[] = {
      // cls, start, load, size, overrun, delta; given out of order
      {"DATA", 0x20, 0x20, 0x60, 0, 2},
      {"CODE", 0x100, 0x100, 0x80, 0, 1},
      {"CODE", 0, 0, 0x100, 0, 1},
      {"CODE", 0x200, 0x200, 0x10, 8, 1},
      {"CODE", 0x210, 0x210, 0x10, 0, 1},
      {"CODE", 0x210, 0x211, 0x10, 0, 1},
      {"CODE", 0x400, 0x400, 0, 0, 1},
      {"ABS1", 0, 0, 0x10, 0, 1},
  };
  Vector *v = vec_new_func(__FILE__, __LINE__);
  for (LkMapRange &r : ranges) vec_add(v, &r);
  lkmap_unused(v);
  const char *want =
      "\nUNUSED ADDRESS RANGES\n\n"
      "        Name                Unused          Largest block    Delta\n"
      "        CODE             0000-017F            100           1\n"
      "                         0200-020F+0008         10\n"
      "                         0210-021F             10\n"
      "        DATA             0020-007F             60           2\n";
  EXPECT_EQ(want, readAll(f));
  QdbUnused *u = qdb_find_unused("CODE");
  ASSERT_NE(nullptr, u);
  ASSERT_EQ(3u, vec_size(u->qdbun_ranges));
  const QdbRange *r = (const QdbRange *)vec_elementAt(u->qdbun_ranges, 0);
  EXPECT_EQ(0u, r->qdbr_low);
  EXPECT_EQ(0x17Fu, r->qdbr_high);
  EXPECT_EQ(nullptr, qdb_find_unused("ABS1"));

  // Without a range left there is no table at all.
  FILE *g = tmpfile();
  lkmap_setFile(g);
  Vector *none = vec_new_func(__FILE__, __LINE__);
  LkMapRange empty = {"CODE", 0, 0, 0, 0, 1};
  vec_add(none, &empty);
  lkmap_unused(none);
  EXPECT_EQ("", readAll(g));
  fclose(f);
  fclose(g);
  vec_destroy(v);
  vec_destroy(none);
}

// The common areas follow every module's lines as a block of their own,
// each after its psect's contents rounded up to the boundary.
TEST(LkMap, CommonBlock) {
  lkopt_reset();
  lksym_reset();
  lkmap_reset();
  lkqdb_reset();
  lkqdb_start();
  lksym.absPsect = sym_enter("", SY_ISPSECT | SY_GLOBAL | SY_OVRLD | SY_ABS);
  Psect *ps = sym_enter("bss", SY_ISPSECT | SY_GLOBAL)->sy_ps;
  ps->ps_size = 3;
  ps->ps_reloc = 2;
  ps->ps_common = 4;
  ps->ps_link = ps->ps_load = 0x40;
  FILE *f = tmpfile();
  ASSERT_NE(nullptr, f);
  lkmap_setFile(f);
  write_map();
  std::string got = readAll(f);
  EXPECT_EQ("\nCOMMON          bss                                  44       44        4        0       0\n\nTOTAL",
            got.substr(0, 98));
  QdbPsect *q = qdb_find_psect("bss", "COMMON");
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(0x44u, q->qdbps_link);
  EXPECT_EQ(4u, q->qdbps_length);
  fclose(f);
}

}  // namespace
