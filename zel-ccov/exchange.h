/*
** exchange: the coverage request as the planner reads it, and its answer.
**
** The request holds one "fn" per function with its "bb" blocks; each block
** has an "idx", an optional "succs" list and, at the two ends, a "type"
** with an optional "fake" flag.  planRequest checks each function while it
** builds its Cfg, runs the chosen planner and adds one "path" per probe to
** the answer, written as the request's own "idx" values.  Any error ends the
** run before the answer is written: the code generator must never read a
** half answer as a whole one.
*/
#ifndef ZEL_CCOV_EXCHANGE_H
#define ZEL_CCOV_EXCHANGE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pugi { class xml_node; }

namespace ccov {

struct Options {
  std::string input;   /* empty: the standard input */
  std::string output;  /* empty: the standard output */
  bool superBlocks = false;
  bool dots = false;
};

/* An error that ends the run; what() is printed after "Error: ". */
class CcovError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/* A function whose blocks cannot be read (an "idx" missing or not a 32-bit
** number); what() is the function's name. */
class CcovFunctionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/* Reads the request, plans every function and writes the answer; the exit
** status (0 or 1), after printing any error on stderr. */
int planRequest(const Options &opt);

/* Plans every "fn" of a parsed request root into the answer root, writing
** Graphviz files as opt asks; throws CcovError or CcovFunctionError at the
** first bad function.  (The whole of the planner but the files.) */
void planFunctions(pugi::xml_node requestRoot, const Options &opt, pugi::xml_node answerRoot);

/* The Graphviz prefix of an output file: its name cut at the first "."
** (directory part included) followed by "-"; empty without dots. */
std::string dotFilePrefix(const Options &opt);

/* Adds a "path" child to fn holding the indices of the given positions. */
void appendPathElement(pugi::xml_node fn, const std::vector<int32_t> &indexList,
                       const std::vector<uint32_t> &positions);

}  // namespace ccov

#endif
