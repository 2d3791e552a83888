// Run directories, temporary copies and the iteration of passes.
#include "pa/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "pa/CommandLine.h"
#include "pa/PAElf.h"
#include "pa/PAException.h"
#include "pa/Settings.h"

namespace pa {

namespace {

// Copies the input objects, plain files and archive members alike, into a working directory and
// repeats a pass over the copies until it returns no paths or the run limit is passed. The
// constructor makes the directory and the copies; NewPARun then hands the copies to runPaPass and
// gathers the paths it returns. The directory, the list of copies and the run number are shared
// state, and run_ may trail gPASettings.paRun by one step at most. With keep_ set, each run gets
// its own directory and nothing is deleted; otherwise one directory serves all runs.
std::string baseName(const std::string &path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

/* Archive member names are outside input: no separator may lead a copy
** out of the run directory. */
std::string flatten(std::string name) {
  for (char &c : name)
    if (c == '/' || c == '\\') c = '_';
  return name;
}

}  // namespace

FileManager::FileManager(const InputList &inputs, const std::string &outputName, bool keep)
    : inputs_(inputs), baseDir_(outputName.empty() ? "." : GetDirectory(outputName)), run_(gPASettings.paRun),
      keep_(keep) {
  tempDir_ = dirName(run_);
  try {
    createTempFiles();
  } catch (...) {
    // The destructor does not run when the constructor throws, so the copies listed so far are
    // removed here.
    removeFiles();
    throw;
  }
}

FileManager::~FileManager() { removeFiles(); }

void FileManager::removeFiles() {
  if (keep_) return;
  for (const TempObject &t : objects_) std::remove(t.path.c_str());
  // dirs_ holds only directories made by this object, so one that already existed stays. The files
  // go first because rmdir takes only an empty directory.
  for (auto d = dirs_.rbegin(); d != dirs_.rend(); ++d) rmdir(d->c_str());
}

std::string FileManager::GetDirectory(const std::string &path) {
  if (path.empty()) PA_THROW("Empty filename given to find parent directory");
  size_t p = path.find_last_of("/\\");
  // "out/a" gives "out" and "a" gives ".". For "/a" the result is empty, and the slash added by
  // dirName still leads to the root.
  return p == std::string::npos ? "." : path.substr(0, p);
}

std::string FileManager::dirName(int32_t run) const {
  std::string d = baseDir_ + "/__pa_temp_";
  // For process 123 and run 0 the last part is "__pa_temp_123", or "__pa_temp_0_123_out" when the
  // files are kept.
  if (keep_) d += std::to_string(run) + "_";
  d += std::to_string(getpid());
  if (keep_) d += "_out";
  return d;
}

/* The directory is made private to the user; an existing one is taken only
** when it is a real directory of the user's that nobody else may write. */
void FileManager::makeDirectory(const std::string &dir, const char *fn) {
  std::string msg = "Could not create directory '" + dir + "'";
  if (mkdir(dir.c_str(), 0700) == 0) {
    dirs_.push_back(dir);
    return;
  }
  struct stat st;
  // errno is tested first, before lstat can overwrite it. lstat does not follow links, so a
  // symbolic link to a directory is refused.
  if (errno != EEXIST || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    PA_THROW_IN(fn, msg);
}

std::string FileManager::tempPathFor(const std::string &name) {
  /* Inputs of one file name from different directories get distinct
  ** copies: "a.o", then "a_1.o", "a_2.o", ... */
  std::string base = flatten(name);
  std::string candidate = base;
  for (unsigned n = 1; used_.count(candidate); n++) {
    size_t dot = base.rfind('.');
    // A leading dot starts no extension: a second ".o" becomes ".o_1".
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    candidate = stem + "_" + std::to_string(n) + ext;
  }
  used_.insert(candidate);
  return tempDir_ + "/" + candidate;
}

void FileManager::copyContents(std::istream &in, uint64_t size, const std::string &path) {
  /* A new file only: nothing of that name may stand in the private directory. */
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) PA_THROW("could not create temp file");
  std::vector<char> buf(size);
  in.read(buf.data(), static_cast<std::streamsize>(size));
  if (static_cast<uint64_t>(in.gcount()) != size) {
    close(fd);
    PA_THROW("read from object file failed");
  }
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again.
  while (done < size) {
    ssize_t n = write(fd, buf.data() + done, size - done);
    if (n <= 0) {
      close(fd);
      PA_THROW("writing to temp object file failed");
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) PA_THROW("writing to temp object file failed");
}

void FileManager::createTempFiles() {
  makeDirectory(tempDir_, "createTempFiles");
  for (const InputFile &in : inputs_) {
    if (in.archive.empty()) {
      std::ifstream f(in.object, std::ios::binary | std::ios::ate);
      // The stream was opened at its end, so tellg gives the size. A file that cannot be opened
      // counts as size 0 and ends in the same error.
      uint64_t size = f ? static_cast<uint64_t>(f.tellg()) : 0;
      if (size == 0) PA_THROW("encountered the zero size file");
      f.seekg(0);
      std::string path = tempPathFor(baseName(in.object));
      copyContents(f, size, path);
      objects_.push_back(TempObject{path, in.object, in.discardedSections});
      continue;
    }
    std::ifstream bytes(in.archive, std::ios::binary);
    ElfFile ar(in.archive, 0);
    if (!ar.isArchive()) PA_ELF_THROW("createTempFiles", "Not an archive file");
    std::string prefix = baseName(in.archive);
    if (prefix.size() >= 2 && prefix.compare(prefix.size() - 2, 2, ".a") == 0) prefix.replace(prefix.size() - 2, 2, "_a");
    for (bool more = ar.current() != nullptr; more; more = ar.NextObject()) {
      const std::string &m = ar.name();
      bool wanted = in.wholeArchive ? in.excludedMembers.count(m) == 0 : in.members.count(m) != 0;
      if (!wanted) continue;
      bytes.seekg(ar.memberOffset());
      if (ar.memberSize() == 0) PA_THROW("encountered the zero size file");
      // Member "y.o" of "libx.a" is copied as "libx_a_y.o"; a second member of that name gets a
      // number.
      std::string path = tempPathFor(prefix + "_" + m);
      copyContents(bytes, ar.memberSize(), path);
      auto d = in.memberDiscardedSections.find(m);
      objects_.push_back(TempObject{path, "", d == in.memberDiscardedSections.end() ? std::set<std::string>() : d->second});
    }
  }
}

std::vector<std::string> FileManager::NewPARun() {
  std::map<std::string, std::string> written;
  for (;;) {
    if (run_ != gPASettings.paRun) {
      if (run_ + 1 != gPASettings.paRun) PA_THROW("Bad paRun value");
      run_ = gPASettings.paRun;
      if (keep_) {
        std::string old = tempDir_;
        tempDir_ = dirName(run_);
        makeDirectory(tempDir_, "NewPARun");
        for (TempObject &t : objects_) {
          // The part after the old directory, slash included, is kept, so a copy has the same file
          // name in every run.
          std::string path = tempDir_ + t.path.substr(old.size());
          std::ifstream f(t.path, std::ios::binary | std::ios::ate);
          uint64_t size = f ? static_cast<uint64_t>(f.tellg()) : 0;
          if (size == 0) PA_THROW("encountered the zero size file");
          f.seekg(0);
          copyContents(f, size, path);
          t.path = path;
        }
      }
    }
    std::vector<std::string> paths = runPaPass(objects_);
    if (paths.empty()) break;
    // Keyed by file name: a file rewritten in several passes is listed once, with its latest path.
    for (const std::string &p : paths) written[baseName(p)] = p;
    gPASettings.paRun++;
    // The limit is inclusive: from run 0 with paMaxRun 2, runs 0, 1 and 2 can take place.
    if (gPASettings.paRun > gPASettings.paMaxRun) break;
  }
  std::vector<std::string> result;
  for (const auto &e : written) result.push_back(e.second);
  return result;
}

}  // namespace pa
