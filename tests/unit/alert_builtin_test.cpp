// The English database built into the support library: its temporary copy
// holds the source text byte for byte, and the text reads without faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "alert.h"
#include "testutil.h"

namespace {

const std::string kSource = std::string(ORVIK_SOURCE_DIR) + "/data/dat/en_msgs.txt";

using testutil::readFile;

std::vector<std::string> gLines;

TEST(AlertBuiltin, EmbeddedDatabaseMatchesItsSource) {
  // An empty working directory, so that the built-in table is what is found.
  const std::string dir = testutil::makeScratchDir();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chdir(dir.c_str()), 0);

  const char *copy = alert_findMsgFile();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy).rfind("/tmp/zel", 0), 0u) << copy;
  bool present = std::filesystem::exists(kSource);
  EXPECT_EQ(readFile(copy), present ? readFile(kSource) : std::string());

  if (present) {
    alert_setOutputHook([](const char *line) { gLines.push_back(line); });
    EXPECT_EQ(alert_loadMsgFile(kSource.c_str()), 1);
    alert_setOutputHook(nullptr);
    for (auto &l : gLines) ADD_FAILURE() << l;

    struct {
      uint32_t number, type;
      const char *text;
    } relied[] = {
        {1, ALERT_MESSAGE, "too many errors (%u)"},
        {296, ALERT_FATAL, "out of memory"},
    };
    for (auto &r : relied) {
      MessageRecord *m = alert_lookup(r.number);
      EXPECT_EQ(m->type, r.type) << r.number;
      EXPECT_STREQ(m->text, r.text) << r.number;
      free(m);
    }
  }
  testutil::removeTree(dir);
}

}  // namespace
