// Helpers of the assembler unit tests: fresh assembler state, an optional
// device, and the message numbers reported, taken from the output hook.
#ifndef ORVIK_AS_ASTEST_H
#define ORVIK_AS_ASTEST_H

#include <cstdlib>
#include <string>
#include <vector>

#include "alert.h"
#include "msgcapture.h"
#include "cfgdata.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"

namespace astest {

using msgcapture::gLines;

using msgcapture::capture;

// The number of each numbered report captured, in order.
inline std::vector<int> numbers() { return msgcapture::numbers(false); }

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
