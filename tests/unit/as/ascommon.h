// Helpers that both assemblers' unit tests share: the common core's tables
// made fresh, every message captured into msgcapture::gLines.
#ifndef ORVIK_TESTS_ASCOMMON_H
#define ORVIK_TESTS_ASCOMMON_H

#include <cstdint>

#include "alert.h"
#include "cfgdata.h"
#include "config.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "msgcapture.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"

namespace ascommon {

/* Fresh core tables, all messages shown and none stopping the run.  The
** configuration data stay off unless a file of them is named (once
** switched off they cannot be switched on again in the process). */
inline void freshCore(const char *cfgdata) {
  msgcapture::gLines.clear();
  alert_setOutputHook(msgcapture::capture);
  alert_setWarnLevel(-10);
  alert_setErrorLimit(UINT32_MAX);
  if (cfgdata != nullptr)
    cfg_set_filename(cfgdata);
  else
    cfg_disable();
  config_reset();
  sym_reset();
  list_reset();
  lex_reset();
  macro_reset();
  tlab_init();
  util_reset();
  sym_init();
}

}  // namespace ascommon

#endif
