/*
** InputList: what the analysis link reports (its cross-reference table,
** the output file name, removed sections and the LTO plugin's claimed and
** added inputs) and the list of inputs made from it: one InputFile per
** plain object and per archive with its used members and discarded
** sections, less the ignored ones.
**
** State: none; the results belong to the caller.
*/
#ifndef PA_INPUTLIST_H
#define PA_INPUTLIST_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pa {

struct InputFile {
  std::string archive;                                      /* empty for a plain object */
  bool wholeArchive = false;
  std::set<std::string> members;                            /* of an archive that is not whole */
  std::set<std::string> excludedMembers;                    /* of a whole archive */
  std::map<std::string, std::set<std::string>> memberDiscardedSections;
  std::string object;                                       /* empty for an archive */
  std::set<std::string> discardedSections;
};

using InputList = std::vector<InputFile>;
using CrossReference = std::map<std::string, std::vector<std::string>>;

struct LinkerErrors {
  std::map<std::string, std::vector<std::string>> discardedSections;
  std::vector<std::string> claimedInputs, addedInputs;
  std::string otherLines;  /* each ended by an end of line */
};

/* The three readers take text up to its first NUL. */
CrossReference readCrossReference(const char *out);
std::string readOutputFileName(const char *out);
LinkerErrors readLinkerErrors(const char *err);

InputFile parseInputName(const std::string &name, const std::vector<std::string> &discarded);
void addInput(InputList &list, const std::string &name, const std::vector<std::string> &discarded);
void applyIgnoreList(InputList &list, const std::vector<std::string> &names);

}  // namespace pa

#endif
