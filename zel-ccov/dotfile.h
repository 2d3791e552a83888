/*
** dotfile: Graphviz files of the planner's graphs.
**
** A graph is written as a strict digraph: the node labels first (only when
** labels are given), then one line per node that has successors.  A file
** that cannot be created is skipped without a word: the files are a
** developer's view, and the answer must not depend on them.
*/
#ifndef ZEL_CCOV_DOTFILE_H
#define ZEL_CCOV_DOTFILE_H

#include <string>

#include "cfg.h"

namespace ccov {

/* The text of the file; labels is empty or has one entry per node. */
std::string dotGraphText(const Graph &succs, const Graph &labels);
/* Creates or truncates path and writes the graph; false when it could not. */
bool writeDotGraph(const Graph &succs, const std::string &path, const Graph &labels = {});

}  // namespace ccov

#endif
