// Helpers of the parser unit tests: fresh parser state, input from a text,
// and the message numbers reported, taken from the output hook.
#ifndef ORVIK_PARSER_PARNTEST_H
#define ORVIK_PARSER_PARNTEST_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alert.h"
#include "msgcapture.h"
#include "cfgdata.h"
#include "emit.h"
#include "expr.h"
#include "lex.h"
#include "main.h"
#include "program.h"
#include "sym.h"
#include "type.h"

namespace parntest {

// The lexer's hooks point at the real modules once, as parn_main sets them;
// a test that puts its own in for a while gives the real ones back.
inline const bool gLexHooksInstalled = (parn_installLexHooks(), true);

using msgcapture::gLines;
inline FILE *gInput;

using msgcapture::capture;

// The number of each numbered report captured, in order.
inline std::vector<int> numbers() { return msgcapture::numbers(true); }

inline bool reported(int n) {
  for (int x : numbers())
    if (x == n) return true;
  return false;
}

// Fresh settings and tables; options are applied before the lexer starts.
inline void start(const std::string &text, const std::vector<std::string> &options = {}) {
  parn_defaults();
  gLines.clear();
  alert_setOutputHook(capture);
  alert_setWarnLevel(0);
  alert_setErrorLimit(UINT32_MAX);  // the count runs on over every case of a test program
  cfg_disable();                    // no configuration data file in these tests
  for (const std::string &o : options) parn_option(o.c_str());
  lex_init();
  alert_setOutputHook(capture);
  alert_setWarnLevel(gParn.warnLevel);
  init_symbols();
  expr_init();
  emit_init();
  if (gInput) fclose(gInput);
  gInput = tmpfile();
  fwrite(text.data(), 1, text.size(), gInput);
  rewind(gInput);
  lex_setInput(gInput, "t.c");
}

// Parses file-level declarations without closing the file scope, so that
// the symbols can be looked at afterwards.
inline void parse(const std::string &text, const std::vector<std::string> &options = {}) {
  start("\n# 1 \"t.c\"\n" + text, options);
  for (int t = next_token(); t != TOK_EOF; t = next_token()) {
    unget_token(t);
    external_declaration();
  }
}

inline ParseSymbol *sym(const char *name) {
  ParseSymbol *s = find_symbol(name);
  if (s == nullptr) {
    gSymTagMode = 1;
    s = find_symbol(name);
    gSymTagMode = 0;
  }
  return s;
}

// Reports go to stderr again (death tests match what a child writes there).
inline void toStderr() { alert_setOutputHook(nullptr); }

}  // namespace parntest

#endif
