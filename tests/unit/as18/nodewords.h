// A psect's nodes as words, for the NYX18 pass tests: an instruction by its
// name (a transfer with its target), a label by its name, an errata NOP as
// "NOP"; generated labels ("L<n>") are G1, G2 ... in the order they appear.
#ifndef ORVIK_AS18_NODEWORDS_H
#define ORVIK_AS18_NODEWORDS_H

#include <cctype>
#include <map>
#include <string>

#include "as18test.h"
#include "errata.h"
#include "keywords.h"
#include "list.h"

namespace nodewords {

inline std::string words(AsmSymbol *psect) {
  std::map<const AsmSymbol *, std::string> made;
  auto nameOf = [&](const AsmSymbol *s) -> std::string {
    if (s->s_name[0] != 'L' || !isdigit((unsigned char)s->s_name[1])) return s->s_name;
    auto it = made.find(s);
    if (it != made.end()) return it->second;
    std::string g = "G" + std::to_string(made.size() + 1);
    made[s] = g;
    return g;
  };
  std::string out;
  for (OpNode *n : as18test::nodesOf(psect)) {
    if (!out.empty()) out += " / ";
    if (n->op_type == OPT_LABEL) {
      out += nameOf(n->op_label) + ":";
    } else if (errata_isNop(n)) {
      out += "NOP";
    } else {
      const KeywordEntry *k = ops_find(n);
      out += k != nullptr ? k->kw_name : "?";
      if (branchTarget(n) != nullptr) out += " " + nameOf(n->op_1.value.v_base);
    }
  }
  return out;
}

}  // namespace nodewords

#endif
