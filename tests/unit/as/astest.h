// Helpers of the assembler unit tests: fresh assembler state, an optional
// device, and the message numbers reported, taken from the output hook.
#ifndef ORVIK_AS_ASTEST_H
#define ORVIK_AS_ASTEST_H

#include <cstdlib>
#include <string>
#include <vector>

#include "alert.h"
#include "cfgdata.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"

namespace astest {

inline std::vector<std::string> gLines;

inline void capture(const char *line) { gLines.push_back(line); }

// The number of each numbered report captured, in order.
inline std::vector<int> numbers() {
  std::vector<int> out;
  for (const std::string &l : gLines) {
    size_t p = l.find('(');
    while (p != std::string::npos) {
      size_t q = p + 1;
      while (q < l.size() && l[q] >= '0' && l[q] <= '9') q++;
      if (q > p + 1 && q < l.size() && l[q] == ')') {
        out.push_back(atoi(l.c_str() + p + 1));
        break;
      }
      p = l.find('(', p + 1);
    }
  }
  return out;
}

// Fresh tables; a device is loaded from the staged database when named.
inline void start(const char *device = nullptr) {
  gLines.clear();
  alert_setOutputHook(capture);
  alert_setWarnLevel(-10);
  alert_setErrorLimit(UINT32_MAX);
  cfg_disable();
  sym_reset();
  list_reset();
  lex_reset();
  macro_reset();
  tlab_init();
  util_reset();
  sym_init();
  if (device != nullptr) {
    set_user_chipinfo_path(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini");
    util_findChip(device);
  }
}

}  // namespace astest

#endif
