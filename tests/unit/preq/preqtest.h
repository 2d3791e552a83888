// Helpers of the preprocessor unit tests: a main input made from a text,
// its tokens as the scanner or the macro expander hands them out, its
// preprocessed text from the line loop, and the message numbers reported,
// taken from the output hook.  The macro table lives for the whole test
// program, so each test uses names of its own.
#ifndef PREQTEST_H
#define PREQTEST_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alert.h"
#include "msgcapture.h"
#include "macro.h"
#include "preq1.h"
#include "preq3.h"
#include "preq6.h"

namespace preqtest {

using msgcapture::gLines;

using msgcapture::capture;

// The number of each numbered report captured, in order.
inline std::vector<int> numbers() { return msgcapture::numbers(false); }

// A fresh main input named t.c holding text; earlier levels and contexts go.
inline void start(const std::string &text) {
  static bool once;
  if (!once) {
    once = true;
    init_predefined_macros();
    files_createTables();
  }
  gLines.clear();
  alert_setOutputHook(capture);
  alert_setWarnLevel(0);
  alert_setErrorLimit(UINT32_MAX);
  macro_dropContexts();
  while (gInput != nullptr) scan_popLevel();
  unsigned char *data = (unsigned char *)malloc(text.size() + 2);
  memcpy(data, text.data(), text.size());
  scan_pushMain("t.c", data, text.size(), "");
  gLine = 1;
  gMarkerRequested = 0;
  gOutLen = 0;
}

// The preprocessed text of text, as the line loop writes it (without the
// first line marker).
inline std::string preprocess(const std::string &text) {
  start(text);
  line_loop();
  std::string out((const char *)gOutBuf, gOutLen);
  gOutLen = 0;
  return out;
}

struct Tok {
  std::string text;
  int kind;
  int flags;
};

// The tokens of text straight from the scanner, newlines included, up to the end.
inline std::vector<Tok> scanned(const std::string &text) {
  start(text);
  std::vector<Tok> out;
  PPToken t;
  while (scan_token(&t) != TK_EOF) out.push_back({std::string(t.tk_text, t.tk_len), t.tk_kind, t.tk_flags});
  scan_arenaReset();
  return out;
}

// The tokens of text with macros expanded, newlines left out.
inline std::vector<Tok> expanded(const std::string &text) {
  start(text);
  std::vector<Tok> out;
  PPToken t;
  for (int k; (k = macro_next(&t)) != TK_EOF;)
    if (k != TK_NL) out.push_back({std::string(t.tk_text, t.tk_len), t.tk_kind, t.tk_flags});
  scan_arenaReset();
  return out;
}

// The spellings of tokens, one blank between each two.
inline std::string spellings(const std::vector<Tok> &toks) {
  std::string s;
  for (const Tok &t : toks) s += (s.empty() ? "" : " ") + t.text;
  return s;
}

}  // namespace preqtest

#endif
