/*
** FileManager: the run directories and the temporary copies of a link's
** objects.  The user's objects and archives are never changed: every plain
** object and every used archive member the InputList names is copied into
** a directory of its own ("__pa_temp_<pid>", or with -k one directory per
** run, "__pa_temp_<run>_<pid>_out") next to the linked output; the passes
** rewrite the copies; NewPARun drives the passes until one changes nothing
** or the last run number is done.  Unless kept, the copies and the
** directory go when the FileManager does.
**
** State: the TempObject records, the current directory and run number.
*/
#ifndef PA_FILEMANAGER_H
#define PA_FILEMANAGER_H

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <vector>

#include "pa/InputList.h"

namespace pa {

struct TempObject {
  std::string path;        /* the copy */
  std::string inputName;   /* a plain object's name as the linker gave it; empty for a member */
  std::set<std::string> discardedSections;
};

class FileManager {
 public:
  FileManager(const InputList &inputs, const std::string &outputName, bool keep);
  ~FileManager();
  FileManager(const FileManager &) = delete;
  FileManager &operator=(const FileManager &) = delete;

  /* Runs the passes; returns the paths of the object files they wrote. */
  std::vector<std::string> NewPARun();

  const std::vector<TempObject> &objects() const { return objects_; }
  const std::string &tempDirectory() const { return tempDir_; }
  int32_t runNumber() const { return run_; }

  /* The part before the last '/' or '\'; "." when there is none. */
  static std::string GetDirectory(const std::string &path);

 private:
  std::string dirName(int32_t run) const;
  void makeDirectory(const std::string &dir, const char *fn);
  void createTempFiles();
  /* Unless kept: the copies and the directories made. */
  void removeFiles();
  /* A copy name in the current directory not used by an earlier copy. */
  std::string tempPathFor(const std::string &name);
  void copyContents(std::istream &in, uint64_t size, const std::string &path);

  const InputList &inputs_;
  std::string baseDir_, tempDir_;
  std::vector<TempObject> objects_;
  std::vector<std::string> dirs_;   /* every run directory made, in order */
  std::set<std::string> used_;      /* copy names taken in the current directory */
  int32_t run_;
  bool keep_;
};

/* One outlining pass over the objects (file index i is objects[i - 1]);
** returns the paths of the objects it rewrote. */
std::vector<std::string> runPaPass(const std::vector<TempObject> &objects);

}  // namespace pa

#endif
