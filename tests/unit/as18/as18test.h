// Helpers of the NYX18 assembler unit tests: fresh assembler state with a
// device of the NYX18 database, a source parsed from a temporary file, and
// the message numbers reported, taken from the output hook.
#ifndef ORVIK_AS18_TEST_H
#define ORVIK_AS18_TEST_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../as/ascommon.h"
#include "alert.h"
#include "cmode.h"
#include "astarget.h"
#include "cfgdata.h"
#include "config.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "msgcapture.h"
#include "parser.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"

namespace as18test {

using msgcapture::gLines;

inline std::vector<int> numbers() { return msgcapture::numbers(false); }

// Options of one parse.
struct Options {
  const char *device = "NYX18ZQT1";
  int noTrans = 0, xinst = 0;
  const char *cfgdata = nullptr;   // a configuration-data file, or none
  const char *cmode = nullptr;     // a source dialect, or none
};

// Fresh tables and the device of the NYX18 database; the configuration data
// stay off unless a file of them is named.
inline void start(const Options &o) {
  ascommon::freshCore(o.cfgdata);
  parse_reset();
  parse_setNoTrans(o.noTrans);
  parse_setXinst(o.xinst);
  parse_setCmode(o.cmode);
  if (o.device != nullptr) {
    set_user_chipinfo_path(ORVIK_SOURCE_DIR "/data/dat/nyxc-18.ini");
    util_findChip(o.device);
  }
  lex_installPosition();
}

// Parses text as one source file in the current state; the parse's result.
inline int parseMore(const std::string &text) {
  char path[] = "/tmp/as18parseXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  EXPECT_TRUE(scan_include(path));
  int r = yyparse();
  unlink(path);
  return r;
}

// The real nodes of a psect's list.
inline std::vector<OpNode *> nodesOf(AsmSymbol *psect) {
  std::vector<OpNode *> out;
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) out.push_back(n);
  return out;
}

// Fresh state, the text parsed, and the nodes of the psect current at the end.
inline std::vector<OpNode *> parse(const std::string &text, const Options &o = Options{}, int *result = nullptr) {
  start(o);
  int r = parseMore(text);
  if (result != nullptr) *result = r;
  return nodesOf(gSym.current);
}

}  // namespace as18test

#endif
