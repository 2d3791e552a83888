// quillon's command line: inputs with hex images first, -o and the names
// after it, single letters in either case, the "--" options matched without
// regard to case, -e against -E1, -w levels, -p's names and the DWARF settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "passopt.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "set.h"

namespace {

// Lists the members from 0 to 7 as digits without separators, so "02" means spaces 0 and 2. Higher
// numbers would not show.
std::string spaces(Set *s) {
  std::string out;
  for (uint32_t v = 0; v < 8; v++)
    if (set_contains(s, (void *)(uintptr_t)v)) out += std::to_string(v);
  return out;
}

// The options state as one line.
std::string state() {
  // Settings are added just where they differ from their defaults. A word that changes something
  // it should not therefore shows up as extra text, and a word that is ignored leaves the line as
  // it was.
  std::string s = "in:";
  for (int i = 0; i < quil_opt.nIn; i++) s += std::string(" ") + quil_opt.inputs[i];
  s += " out:";
  for (int i = 0; i < quil_opt.nOut; i++)
    s += std::string(" ") + quil_format(quil_opt.outFormats[i])->key + "=" + (quil_opt.outNames[i] ? quil_opt.outNames[i] : "-");
  if (quil_opt.inputFormat) s += std::string(" i=") + quil_format(quil_opt.inputFormat)->key;
  if (quil_opt.verbosity) s += " v" + std::to_string(quil_opt.verbosity);
  if (quil_opt.identifyOnly) s += " c";
  if (quil_opt.dump) s += " d";
  if (quil_opt.stripExtensions) s += " e";
  if (quil_opt.stripUnderscore) s += " m";
  if (quil_opt.fakeAbs) s += " a";
  if (quil_opt.fakeRedefinitions) s += " k";
  if (quil_bytes.bigEndian) s += " b";
  if (passopt.warnLevel) s += " w=" + std::to_string(passopt.warnLevel);
  if (quil_opt.procName) {
    s += std::string(" p=") + quil_opt.procName;
    for (int i = 0; i < quil_opt.nProcNames; i++) s += std::string(",") + quil_opt.procNames[i];
  }
  if (!set_isEmpty(quil_model.codeSpaces)) s += " code=" + spaces(quil_model.codeSpaces);
  if (!set_isEmpty(quil_model.dataSpaces)) s += " data=" + spaces(quil_model.dataSpaces);
  if (quil_model.codeDelta != 1) s += " delta=" + std::to_string(quil_model.codeDelta);
  // Read only after the lookup reports flags for the psect, so it needs no starting value.
  uint32_t f;
  for (const char *ps : {"text", "data"})
    if (quil_psect_flags_for(ps, &f)) s += std::string(" ") + ps + "=" + std::to_string(f);
  const DwarfSettings &d = dwarf_settings;
  // If one DWARF setting is off its default, all five are printed as digits. 12301 reads as ranges
  // 1, location lists 2, address size 3, wanted 0 and standard 1.
  if (d.useRanges || d.useLoclists || d.addrSize || !d.wanted || d.standard)
    s += " dwarf=" + std::to_string(d.useRanges) + std::to_string(d.useLoclists) + std::to_string(d.addrSize) +
         std::to_string(d.wanted) + std::to_string(d.standard);
  return s;
}

// Hex images go to the front one by one, so the last one named comes first: c.HEX, b.hex, a.qdb.
// Asking for ihex twice leaves a single output that keeps its name "n". "-E1" has no effect on
// "-e", the word "sometimes" leaves the earlier "auto" in place, and a second flag list for "text"
// replaces the first.
TEST(QuilOpt, Words) {
  struct Case {
    std::vector<const char *> words;
    std::string want;
  } cases[] = {
      {{"a.qdb", "b.hex", "c.HEX", "-o", "ihex", "out"}, "in: c.HEX b.hex a.qdb out: ihex=out"},
      {{"x.qdb", "-oelf", "-O", "ccoff", "dbg", "later"}, "in: x.qdb out: elf=- ccoff=later"},
      {{"x.qdb", "-o", "ihex", "n", "-oihex"}, "in: x.qdb out: ihex=n"},
      {{"-e", "-E1"}, "in: out: e"},
      {{"-E1"}, "in: out:"},
      {{"-W3", "-w-10"}, "in: out: w=3"}, /* a level below -9 is ignored */
      {{"-w-9!"}, "in: out: w=-9"},
      {{"-Ie", "-is", "-C", "-V", "-D", "-M", "-A", "-K", "-b", "-f"}, "in: out: i=s19 v2 c d m a k b"},
      {{"-PNYX18ZQ01,NYX18,more"}, "in: out: p=NYX18ZQ01,NYX18,more"},
      {{"-P,18A1,,NYX18"}, "in: out: p=,18A1,,NYX18"}, // empty fields keep their places
      {{"--CODE-SPACES=0,2", "--Data-Spaces=1", "--code-delta=2"}, "in: out: code=02 data=1 delta=2"},
      {{"--psect-flags=text=wx,data=ws", "--psect-flags=text=f"}, "in: out: text=8 data=5"},
      {{"--dwarf-use-ranges=auto", "--DWARF-USE-LOCLISTS=always", "--dwarf-use-ranges=sometimes", "--dwarf-addr-size=3",
        "--disable-dwarf", "--standard-dwarf"},
       "in: out: dwarf=12301"},
  };
  for (const Case &c : cases) {
    // The options end up in five separate global states. All are reset, since state() reads them
    // together and a leftover would appear in the next case.
    quil_opt_reset();
    quil_bytes_reset();
    dwarf_settings_reset();
    passopt_reset();
    quil_model_reset();
    // Holds the option words alone, without a program name in front as in argv. The cast is there
    // because the parser takes writable strings.
    std::vector<char *> w;
    for (const char *x : c.words) w.push_back((char *)x);
    quil_opt_parse((int)w.size(), w.data());
    EXPECT_EQ(c.want, state()) << c.words[0];
  }
}

}  // namespace
