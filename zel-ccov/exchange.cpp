/*
** exchange: reading and checking the request, writing the answer.
*/
#include "exchange.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <unordered_map>

#include <pugixml.hpp>

#include "dompaths.h"
#include "superblock.h"

namespace ccov {

namespace {

/* Reads one optionally signed decimal 32-bit number at *p, after white
** space, and moves *p past it; false (and *p unchanged) when there is none
** or it does not fit, as a stream extraction would fail. */
bool readInt32(const char *&p, int32_t &out)
{
  char *end;
  // strtoll sets errno only on failure, so a value left by an earlier call would make a good
  // number look out of range.
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  // The 64-bit result lets the limits be tested before narrowing: 2147483648 parses but is
  // refused. With no digits at all, end stays at p.
  if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = int32_t(v);
  p = end;
  return true;
}

struct End {
  int32_t idx = 0;
  bool fake = false;
};

/* One request function turned into a Cfg and planned. */
class FunctionReader {
public:
  FunctionReader(pugi::xml_node fn, const Options &opt) : fn_(fn), opt_(opt), name_(fn.attribute("name").value()) {}

  void plan(pugi::xml_node answer, const std::string &dotPrefix)
  {
    // All blocks are numbered before any edge is read, because a successor list may name a block
    // that comes later in the request.
    readBlocks();
    if (!entry_ || !exit_) throw CcovError("\"entry\" and/or \"exit\" nodes not specified\n");
    if (entry_->fake != exit_->fake)
      throw CcovError("\"entry\" and \"exit\" should be either both fake or both real\n");
    // Both at() calls find their key, since readBlocks enters an idx in the map before it records
    // that block as an end. From here on the Cfg works with positions, not with idx values.
    Cfg cfg = buildCfg(uint32_t(indexList_.size()), indexMap_.at(entry_->idx), indexMap_.at(exit_->idx),
                       entry_->fake);
    readEdges(cfg);
    // The planner reports positions; indexList_ turns them back into the request's numbers as each
    // path arrives.
    PathCallback emit = [&](const std::vector<uint32_t> &path) { appendPathElement(answer, indexList_, path); };
    if (opt_.superBlocks) runSuperBlockAlgorithm(cfg, emit, dotPrefix);
    else runDominatorAlgorithm(cfg, emit, dotPrefix);
  }

private:
  pugi::xml_node fn_;
  const Options &opt_;
  std::string name_;
  // The two directions of the numbering: blocks with idx 5 and 9, in that order, give indexList_
  // {5, 9} and an indexMap_ that takes 9 to position 1.
  std::vector<int32_t> indexList_;
  std::unordered_map<int32_t, uint32_t> indexMap_;
  std::optional<End> entry_, exit_;  /* any idx is valid, -1 included */

  void readBlocks()
  {
    uint32_t pos = 0;
    for (pugi::xml_node bb : fn_.children("bb")) {
      pugi::xml_node idxNode = bb.child("idx");
      const char *text = idxNode.child_value();
      int32_t idx;
      // Only the leading number counts, so "7 x" reads as 7.
      if (!idxNode || !readInt32(text, idx)) throw CcovFunctionError(name_);
      indexMap_[idx] = pos;
      indexList_.push_back(idx);
      if (pugi::xml_attribute type = bb.attribute("type")) {
        std::string t = type.value();
        if (t != "entry" && t != "exit") throw CcovError("\"type\" attr must be either \"entry\" or \"exit\"\n");
        End end{idx, false};
        if (pugi::xml_attribute fake = bb.attribute("fake")) {
          std::string f = fake.value();
          if (f != "true" && f != "false") throw CcovError("\"fake\" attr must be either \"true\" or \"false\"\n");
          end.fake = f == "true";
        }
        // Binding the slot by reference lets one check refuse a second entry as well as a second
        // exit.
        std::optional<End> &slot = t == "entry" ? entry_ : exit_;
        if (slot) throw CcovError("Only one \"" + t + "\" node allowed per function");
        slot = end;
      }
      pos++;
    }
  }

  void readEdges(Cfg &cfg)
  {
    // Counts the same "bb" children in the same order as readBlocks, which is what makes pos agree
    // with the positions in indexMap_.
    uint32_t pos = 0;
    for (pugi::xml_node bb : fn_.children("bb")) {
      const char *text = bb.child("succs").child_value();
      // Each call moves text past one number. The loop ends at the first thing that is not a
      // 32-bit number; a block without "succs" has empty text and adds no edge.
      for (int32_t s; readInt32(text, s);) {
        auto to = indexMap_.find(s);
        if (to == indexMap_.end())
          throw CcovError("Invalid CFG for function \"" + name_ + "\": undefined successor (" + std::to_string(s) +
                          ") for BB #" + std::to_string(pos) + "\n");
        // The edge is stored by position at both ends; the message above names the successor by
        // idx but the block by position.
        cfg.addEdge(pos, to->second);
      }
      pos++;
    }
  }
};

}  // namespace

std::string dotFilePrefix(const Options &opt)
{
  if (!opt.dots || opt.output.empty()) return "";
  // The name is cut at the first "." of its last component, so that the
  // files land beside the answer even when a directory name holds a dot.
  size_t slash = opt.output.rfind('/');
  // The search for the dot starts after the last slash: "out.d/a.b.xml" has base 6 and its dot at
  // 7, giving "out.d/a-". Without a dot, find returns npos and the whole name is kept.
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  return opt.output.substr(0, opt.output.find('.', base)) + "-";
}

void appendPathElement(pugi::xml_node fn, const std::vector<int32_t> &indexList,
                       const std::vector<uint32_t> &positions)
{
  /* Paths run to thousands of indices on large functions: one allocation. */
  std::string text;
  // Eight characters a number is only an estimate; the string still grows if the numbers are
  // longer.
  text.reserve(positions.size() * 8);
  // The longest number, -2147483648, takes 11 characters, so to_chars cannot run out of room. It
  // writes no terminator, hence the append by pointer range.
  char num[16];
  for (uint32_t p : positions) {
    if (!text.empty()) text += ' ';
    text.append(num, std::to_chars(num, num + sizeof num, indexList[p]).ptr);
  }
  fn.append_child("path").text().set(text.c_str());
}

void planFunctions(pugi::xml_node requestRoot, const Options &opt, pugi::xml_node answerRoot)
{
  const std::string prefix = dotFilePrefix(opt);
  uint32_t counter = 0;
  for (pugi::xml_node fn : requestRoot.children("fn")) {
    std::string fnPrefix;
    // Without dots fnPrefix stays empty, which tells the planner to write no graphs. With dots but
    // no output file it is still "0-", "1-" and so on, so the files land in the working directory.
    if (opt.dots) {
      fnPrefix = prefix + std::to_string(counter) + "-";
      answerRoot.append_child(pugi::node_comment).set_value(("fn idx: " + std::to_string(counter)).c_str());
      counter++;
    }
    pugi::xml_node afn = answerRoot.append_child("fn");
    afn.append_attribute("name").set_value(fn.attribute("name").value());
    // If this throws, afn is already in the answer, perhaps with some paths, so a caller that
    // catches the error must drop the whole document.
    FunctionReader(fn, opt).plan(afn, fnPrefix);
  }
}

int planRequest(const Options &opt)
{
  pugi::xml_document request;
  pugi::xml_parse_result parsed;
  if (!opt.input.empty()) {
    std::ifstream in(opt.input, std::ios::binary);
    if (!in) {
      std::cerr << "Error: Couldn't open '" << opt.input << "' for reading." << std::endl;
      return 1;
    }
    parsed = request.load(in, pugi::parse_default, pugi::encoding_auto);
  } else {
    parsed = request.load(std::cin, pugi::parse_default, pugi::encoding_auto);
  }
  if (!parsed) {
    std::cerr << "Parse error: '" << parsed.description() << "' at offset " << parsed.offset << std::endl;
    return 1;
  }
  pugi::xml_node root = request.child("zelcov");
  // A missing "zelcov" root ends here too, as pugixml gives a null node for a null node's child.
  if (!root.child("fn")) {
    std::cerr << "Error: Input file doesn't contain any functions." << std::endl;
    return 1;
  }

  // Opened only once the request has been read and parsed, so a bad request leaves an existing
  // output file untouched. An error during planning comes after the truncation and leaves the file
  // empty.
  std::ofstream file;
  if (!opt.output.empty()) {
    file.open(opt.output, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::cerr << "Error: Couldn't open '" << opt.output << "' for writing." << std::endl;
      return 1;
    }
  }
  std::ostream &out = opt.output.empty() ? std::cout : file;

  pugi::xml_document answer;
  try {
    planFunctions(root, opt, answer.append_child("zelcov"));
  } catch (const CcovFunctionError &e) {
    std::cerr << "Error processing '" << e.what() << "'" << std::endl;
    return 1;
  } catch (const CcovError &e) {
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }
  answer.save(out, "\t", pugi::format_default);
  // Flushing before the test brings a failed write of buffered text into the stream state, where
  // it turns into exit status 1.
  out.flush();
  if (!out) {
    std::cerr << "Error writing to the output file: '" << std::strerror(errno) << "'" << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace ccov
