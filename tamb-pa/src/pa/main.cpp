// tamb-pa: the driver.  In linker mode it runs the analysis link, builds the
// input list from what the linker reported, outlines temporary copies of the
// inputs and runs the user's link on the rewritten copies; in standalone
// mode it outlines the given objects and archives.
#include <tclap/CmdLine.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <system_error>

#include "pa/Arch.h"
#include "pa/CommandLine.h"
#include "pa/FileManager.h"
#include "pa/InputList.h"
#include "pa/PAElf.h"
#include "pa/PAException.h"
#include "pa/PARunner.h"
#include "pa/Settings.h"

namespace pa {

namespace {

std::string fileNamePart(const std::string &path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p);
}

/* The user's command with the rewritten objects in place. */
std::vector<std::string> finalCommand(const std::vector<std::string> &user, const std::vector<std::string> &paths,
                                      const LinkerErrors &le, const FileManager &fm) {
  std::vector<std::string> cmd = user;
  if (paths.empty()) return cmd;
  const std::vector<TempObject> &objs = fm.objects();
  if (!le.claimedInputs.empty()) {
    cmd.push_back("-plugin-opt=-nop");
    for (const std::string &c : le.claimedInputs)
      for (size_t i = 1; i < cmd.size(); i++)
        if (cmd[i] == c) {
          cmd.erase(cmd.begin() + static_cast<long>(i));
          break;
        }
    for (const std::string &a : le.addedInputs) {
      std::string use = a;
      for (const TempObject &t : objs)
        if (t.inputName == a) {
          use = t.path.empty() ? a : t.path;
          break;
        }
      cmd.insert(cmd.begin() + 1, use);
    }
  }
  const std::string &dir = fm.tempDirectory();
  for (const std::string &p : paths) {
    std::string lookup = p;
    if (fm.runNumber() != 0 && p.compare(0, dir.size(), dir) != 0) lookup = dir + fileNamePart(p);
    const TempObject *t = nullptr;
    for (const TempObject &o : objs)
      if (o.path == lookup) {
        t = &o;
        break;
      }
    if (t && !t->inputName.empty()) {
      for (size_t i = 1; i < cmd.size(); i++)
        if (cmd[i] == t->inputName) cmd[i] = p;
    } else {
      cmd.insert(cmd.begin() + 1, p);
    }
  }
  return cmd;
}

/* The outlined sections that the linked output holds as output sections of
** their own, which happens when the link script names them nowhere; none
** when the output cannot be read as an ELF file. */
std::vector<std::string> unplacedOutlinedSections(const std::string &output) {
  std::vector<std::string> found;
  try {
    ElfFile ef(output, 0);
    if (!ef.current()) return found;
    for (size_t i = 1; i < ef.NumSections(); i++) {
      const char *name = ef.GetSectionName(ef.GetSection(i));
      if (name && std::strncmp(name, ".__pa__", 7) == 0) found.push_back(name);
    }
  } catch (const PAException &) {
  } catch (const std::system_error &) {
  }
  return found;
}

int runStandalone() {
  InputList list;
  for (const std::string &f : gAppOptions.args) addInput(list, f, {});
  applyIgnoreList(list, gAppOptions.ignoredFiles);
  FileManager fm(list, "", gAppOptions.keep);
  fm.NewPARun();
  return 0;
}

int runLinker() {
  std::vector<char> out, err;
  int status;
  {
    PARunner r;
    status = r.Run(gAppOptions.analysisCommand, out, err);
  }
  if (status != 0) {
    std::cerr << err.data() << std::endl;
    return status;
  }
  CrossReference xref = readCrossReference(out.data());
  std::string output = readOutputFileName(out.data());
  LinkerErrors le = readLinkerErrors(err.data());
  if (!le.claimedInputs.empty() && !le.otherLines.empty()) std::cerr << le.otherLines << std::flush;
  InputList list;
  for (const auto &sym : xref)
    for (const std::string &file : sym.second) {
      auto d = le.discardedSections.find(file);
      addInput(list, file, d == le.discardedSections.end() ? std::vector<std::string>() : d->second);
    }
  std::vector<std::string> ignored = gAppOptions.ignoredFiles;
  ignored.push_back(output);
  applyIgnoreList(list, ignored);
  FileManager fm(list, output, gAppOptions.keep);
  std::vector<std::string> paths = fm.NewPARun();
  std::vector<std::string> cmd = finalCommand(gAppOptions.args, paths, le, fm);
  std::vector<char> fout, ferr;
  {
    PARunner r;
    status = r.Run(cmd, fout, ferr);
  }
  for (size_t i = 1; i < cmd.size(); i++)
    if (cmd[i] == "-v") {
      for (const std::string &a : cmd) std::cout << a << " ";
      std::cout << std::endl;
      break;
    }
  if (fout.data()[0]) std::cout << fout.data() << std::endl;
  if (ferr.data()[0]) std::cerr << ferr.data() << std::endl;
  /* Short calls are written without a range check, so a failing link of
  ** rewritten objects may well be a call that does not reach; say which
  ** option made it, beyond the linker's own text. */
  if (status != 0 && !paths.empty() && gArch->callRelocationType() == R_TAMB_13_PCREL)
    std::cerr << "tamb-pa: (2280) the final link failed; calls to outlined code were written in the short form "
                 "(-a shortcall), which reaches only 4 KB either way: link without -a shortcall"
              << std::endl;
  /* The link succeeds either way, but whatever takes the code from .text
  ** then leaves the outlined code out. */
  if (status == 0 && !paths.empty()) {
    std::vector<std::string> unplaced = unplacedOutlinedSections(output);
    if (!unplaced.empty())
      std::cerr << "tamb-pa: (2790) warning: the linked output holds " << unplaced.size()
                << " outlined section(s) outside .text (the first " << unplaced[0]
                << "): the link script names no .__pa__ section; add *(.__pa__*) to its .text output section"
                << std::endl;
  }
  return status;
}

int run(int argc, char **argv) {
  try {
    parseCommandLine(argc, argv);
    return gAppOptions.mode == MODE_STANDALONE ? runStandalone() : runLinker();
  } catch (const PAException &e) {
    std::cout << e.report() << std::endl;
  } catch (const std::system_error &e) {
    std::cout << e.what() << std::endl;
  } catch (const TCLAP::ArgException &e) {
    std::cout << "Argument error: " << e.error() << " " << e.argId() << std::endl;
  }
  return 1;
}

}  // namespace

}  // namespace pa

int main(int argc, char **argv) { return pa::run(argc, argv); }
