// Message capture for unit tests: the lines alert hands to its output hook,
// kept in order, and the numbers of the numbered reports among them.
#ifndef ORVIK_TESTS_MSGCAPTURE_H
#define ORVIK_TESTS_MSGCAPTURE_H

#include <cstdlib>
#include <string>
#include <vector>

namespace msgcapture {

inline std::vector<std::string> gLines;

// Install with alert_setOutputHook(msgcapture::capture).
inline void capture(const char *line) { gLines.push_back(line); }

// The number of each numbered report captured, in order: the first "(N)" of
// a line.  With blankAfter the ")" must be followed by a blank, so that a
// count closing a text, as in "too many errors (3)", is not taken for one.
inline std::vector<int> numbers(bool blankAfter = false) {
  std::vector<int> out;
  for (const std::string &l : gLines) {
    for (size_t p = l.find('('); p != std::string::npos; p = l.find('(', p + 1)) {
      size_t q = p + 1;
      while (q < l.size() && l[q] >= '0' && l[q] <= '9') q++;
      if (q == p + 1 || q >= l.size() || l[q] != ')') continue;
      if (blankAfter && (q + 1 >= l.size() || l[q + 1] != ' ')) continue;
      out.push_back(atoi(l.c_str() + p + 1));
      break;
    }
  }
  return out;
}

}  // namespace msgcapture

#endif
