// cg_resetAll: a run after others in the same process writes what a first
// run writes, for the same program (the fuzz target's inputs follow one
// another in one process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "alert.h"
#include "main.h"
#include "zelinstdir.h"

namespace {

std::string slurp(const std::string &path) {
  std::string r;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "(none)";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
  fclose(f);
  return r;
}

/* One whole run on a seed, as the driver starts it for NYX18ZQ01; the
** assembly it wrote, or "(none)". */
std::string runOnce(const char *seed, const std::string &out) {
  const std::string stage = ORVIK_STAGE;
  std::vector<std::string> words = {
      "cgnyx18", "-q", "--std=c90", "-C" + stage + "/nyx/dat/nyxc-18.ini", "-PNYX18ZQ01",
      "-PMS0:code:0@CODE=00h-03FFFhx4", "-PMS0:code:0@CONST=00h-0FFFFh", "-PMS0:code:0@SMALLCONST=0F00h-0FFFhx241",
      "-PMS0:code:0@MEDIUMCONST=0F00h-0FFFFh", "-PMS1:data:8@COMRAM=01h-05Fh", "-PMS1:data:0@ABS1=00h-0EFFh",
      "-PMS1:data:0@BIGRAM=01h-0EFFh", "-PMS1:data:0@RAM=060h-0FFh,0100h-01FFhx14",
      "-PMS1:data:8000@BANK0=060h-0FFh", "-PMS1:data:10000@BANK1=0100h-01FFh", "-PMS1:data:0@SFR=0F00h-0F5Fh",
      "-PMS4:config:0@CONFIG=0300000h-030000Dh", "-PMS5:idloc:0@IDLOC=0200000h-0200007h",
      "--cfgdata=" + stage + "/nyx/dat/cfgdata/nyx18zq01.cfgdata", "--cgen_inc=" + stage + "/nyx/include/proc",
      "--stack=compiled", "-Pcp=2", "-Pramsize=0xEFF", "-A" + out,
      std::string(ORVIK_SOURCE_DIR) + "/tests/fuzz/seeds/cgnyx18/" + seed};
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  unlink(out.c_str());
  alert_resetCounts();
  int status = cg_main((int)words.size(), argv.data());
  cg_resetAll();
  return std::to_string(status) + "\n" + slurp(out);
}

TEST(Rerun, EachRunWritesWhatAFirstRunWrites) {
  zelinstdir_set(ORVIK_STAGE);
  char dir[] = "/tmp/orvik-rerun-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/out.as";
  const std::string crc = runOnce("crc16.parn", out);
  ASSERT_EQ(crc.substr(0, 2), "0\n") << crc.substr(0, 400);
  const std::string fsm = runOnce("fsm.parn", out);
  ASSERT_EQ(fsm.substr(0, 2), "0\n") << fsm.substr(0, 400);
  /* Again, after each other: the same text, not a word of the other. */
  EXPECT_EQ(runOnce("crc16.parn", out), crc);
  EXPECT_EQ(runOnce("fsm.parn", out), fsm);
  EXPECT_EQ(runOnce("crc16.parn", out), crc);
  unlink(out.c_str());
  rmdir(dir);
}

}  // namespace
