/*
** dotfile: writes graphs as Graphviz text.
*/
#include "dotfile.h"

#include <cstdio>

namespace ccov {

std::string dotGraphText(const Graph &succs, const Graph &labels)
{
  std::string out = "strict digraph {\n";
  for (size_t i = 0; i < labels.size(); i++) {
    out += '\t' + std::to_string(i) + " [label=\"";
    for (size_t j = 0; j < labels[i].size(); j++) {
      if (j) out += ", ";
      out += std::to_string(labels[i][j]);
    }
    out += "\"];\n";
  }
  for (size_t i = 0; i < succs.size(); i++) {
    const auto &s = succs[i];
    // A node without successors gets no edge line, so without labels it shows only where another
    // node points to it.
    if (s.empty()) continue;
    out += '\t' + std::to_string(i) + " -> ";
    // A single successor stands bare, several share one brace group: node 3 with successors 4 and
    // 7 gives "3 -> { 4 7 }".
    if (s.size() == 1) {
      out += std::to_string(s[0]) + '\n';
    } else {
      out += "{ ";
      for (uint32_t x : s) out += std::to_string(x) + ' ';
      out += "}\n";
    }
  }
  out += "}\n";
  return out;
}

bool writeDotGraph(const Graph &succs, const std::string &path, const Graph &labels)
{
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::string text = dotGraphText(succs, labels);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The close comes first in the test so that the file is closed after a short write too. Buffered
  // text may fail only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace ccov
