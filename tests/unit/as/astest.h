// Helpers of the assembler unit tests: fresh assembler state, an optional
// device, and the message numbers reported, taken from the output hook.
#ifndef ORVIK_AS_ASTEST_H
#define ORVIK_AS_ASTEST_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alert.h"
#include "ascommon.h"
#include "config.h"
#include "msgcapture.h"
#include "cfgdata.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "parser.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"

namespace astest {

using msgcapture::gLines;

using msgcapture::capture;

// The number of each numbered report captured, in order.
inline std::vector<int> numbers() { return msgcapture::numbers(false); }

// Fresh tables; a device is loaded from the staged database when named.
// The configuration data stay off unless a file of them is named (once
// switched off they cannot be switched on again in the process).
inline void start(const char *device = nullptr, const char *cfgdata = nullptr) {
  ascommon::freshCore(cfgdata);
  if (device != nullptr) {
    set_user_chipinfo_path(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini");
    util_findChip(device);
  }
}

// Parses text as a source file on the device (fresh tables, positions in
// the messages); the result of the parse in *result, and the nodes of the
// psect current at the end.
// Parses text as one more source file in the current state; the parse's result.
inline int parseMore(const std::string &text, const std::string &suffix = "") {
  std::string name = "/tmp/asparseXXXXXX" + suffix;
  std::vector<char> path(name.begin(), name.end());
  path.push_back(0);
  int fd = mkstemps(path.data(), (int)suffix.size());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  EXPECT_TRUE(scan_include(path.data()));
  unlink(path.data());
  return yyparse();
}

// The file's name ends in suffix (".i" makes it preprocessed C).
inline std::vector<OpNode *> parseText(const std::string &text, const char *device, int *result = nullptr,
                                       const char *cfgdata = nullptr, const std::string &suffix = "") {
  start(device, cfgdata);
  gLex.fsrKeywords = dev_isEMidrange();
  lex_installPosition();
  parse_reset();
  int r = parseMore(text, suffix);
  if (result != nullptr) *result = r;
  std::vector<OpNode *> out;
  for (OpNode *n = list_first(gSym.current->s_psect.p_node); n != nullptr; n = op_nextReal(n)) out.push_back(n);
  return out;
}

}  // namespace astest

#endif
