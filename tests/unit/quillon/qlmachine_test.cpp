// The choice of the target machine: by processor name, by SDB prefix
// scores (668, 669), paired processor names, the once-only selection, the
// prefix set, the register lookups and the installed device names.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "alert.h"
#include "hash.h"
#include "msgcapture.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "qltype.h"

namespace {

// The tests pick a target machine from a processor name or from SDB prefix words, then use what
// depends on that choice: the prefix set, register numbers and names. The choice, options, symbols
// and types are global, so fresh() clears them all before a selection. It also empties the
// captured messages and hooks the capture in, so a refusal can be checked by its number.
// machine_choose decides anew on each call, while machine_select keeps the first machine it
// succeeded with.
void fresh() {
  quil_opt_reset();
  quil_model_reset();
  machine_reset();
  sdb_model_reset();
  type_reset();
  msgcapture::gLines.clear();
  alert_setOutputHook(msgcapture::capture);
}

// A processor name that a machine takes wins outright, so the NYX14 and BOGUS words of the first
// case are not even complained about. Otherwise the words decide, without regard to case. An
// unknown word, or words of different machines such as LFSROK with NYX14, give 668; no words, or
// IEEE_FLT alone, leave the choice open and give 669.
TEST(QuilMachine, Choose) {
  struct Case {
    const char *proc;
    std::vector<const char *> words;
    const QuilMachine *machine; /* null: refused */
    int msg;
  } cases[] = {
      {"NYX18ZQ01", {"NYX14", "BOGUS"}, &quil_machine_nyx18, 0},
      {"NYX12ZQ01", {}, &quil_machine_nyx, 0},
      {nullptr, {"NYX14", "IEEE_FLT"}, &quil_machine_nyx, 0},
      {"", {"nyx14", "ieee_flt"}, &quil_machine_nyx, 0},
      {"ZZ99", {"LFSROK"}, &quil_machine_nyx18, 0}, /* a name no machine takes: the prefixes decide */
      {nullptr, {"FULLOPT", "GLOBOPT", "LFSROK", "SPEEDOPT"}, &quil_machine_nyx18, 0},
      {nullptr, {"FULLOPT", "FORCEBANK", "NYX12E"}, &quil_machine_nyx, 0},
      {nullptr, {"ERRATA_QRVA_B3", "ERRATA_QRVB_B4", "ERRATA_4000_BOUNDARY", "FAST_INTS"}, &quil_machine_nyx18, 0},
      {nullptr, {"IEEE_FLT"}, nullptr, 669},
      {nullptr, {}, nullptr, 669},
      {nullptr, {"BOGUS"}, nullptr, 668},
      {nullptr, {"LFSROK", "NYX14"}, nullptr, 668},
  };
  for (const Case &c : cases) {
    fresh();
    // A copy, because machine_choose gets its address and may fill in a name. None of these cases
    // expects that, so the same pointer must come back.
    const char *proc = c.proc;
    int ok = machine_choose(quil_machines, QUIL_MACHINE_COUNT, c.words.data(), (uint32_t)c.words.size(), &proc);
    EXPECT_EQ(c.machine != nullptr, ok) << (c.words.empty() ? "(none)" : c.words[0]);
    if (ok) {
      EXPECT_EQ(c.machine, machine_current());
    }
    // Compares the whole list of messages, so a success has to be silent and a refusal has to
    // report exactly once.
    EXPECT_EQ(c.msg ? std::vector<int>{c.msg} : std::vector<int>{}, msgcapture::numbers());
    EXPECT_EQ(c.proc, proc);
  }
}

TEST(QuilMachine, PairedProcessorNames) {
  static const char *const prefixes[] = {"ALPHA", "BETA"};
  static const char *const names[] = {"DEV_A", "DEV_B"};
  // A copy, so the real machine keeps its own prefixes. It lives only in this test, as does the
  // choice that points to it; the next selection starts from fresh().
  QuilMachine m = quil_machine_nyx;
  m.prefixes = prefixes;
  m.nprefixes = 2;
  m.procNames = names;
  const QuilMachine *list[] = {&m};
  const char *words[] = {"alpha", "BETA"};
  fresh();
  // Names are paired with prefixes by index, and a null name asks for one to be filled in. Both
  // words match, at 0 and 1, and the later one gives DEV_B.
  const char *proc = nullptr;
  ASSERT_TRUE(machine_choose(list, 1, words, 2, &proc));
  EXPECT_STREQ("DEV_B", proc); /* paired with the last matching prefix */
  // An empty name counts as none, like null, and is replaced.
  proc = "";
  ASSERT_TRUE(machine_choose(list, 1, words, 1, &proc));
  EXPECT_STREQ("DEV_A", proc);
  proc = "NOTHING";
  ASSERT_TRUE(machine_choose(list, 1, words, 1, &proc));
  EXPECT_STREQ("NOTHING", proc); /* a given name stays */
}

TEST(QuilMachine, SelectOnceAndPrefixes) {
  fresh();
  // Before a machine is chosen there is no set to add to, so the word is refused and not
  // remembered.
  EXPECT_FALSE(prefix_add("LFSROK"));
  EXPECT_FALSE(prefix_seen("LFSROK"));
  const char *bad[] = {"IEEE_FLT"};
  // A refused selection must leave no trace: no global symbol is made, and the valid words below
  // can still select.
  EXPECT_FALSE(machine_select(bad, 1));
  EXPECT_EQ(nullptr, sdb_model.global);
  const char *words[] = {"NYX14", "IEEE_FLT"};
  ASSERT_TRUE(machine_select(words, 2));
  SdbSymbol *g = sdb_model.global;
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(&quil_machine_nyx, machine_current());
  const char *other[] = {"LFSROK"};
  // LFSROK alone would pick the other machine. The call reports success, but machine and global
  // symbol stay those of the first selection.
  EXPECT_TRUE(machine_select(other, 1)); /* chosen already */
  EXPECT_EQ(&quil_machine_nyx, machine_current());
  EXPECT_EQ(g, sdb_model.global);
  // The words of the chosen machine are in the set from the selection on, before any has been
  // added. prefix_add only marks one as seen, which is why IEEE_FLT is known but not seen below.
  EXPECT_EQ(13u, quil_machine_state.prefixes->size);
  EXPECT_TRUE(prefix_add("nyx14"));
  EXPECT_FALSE(prefix_add("LFSROK")); /* NYX18's word */
  EXPECT_TRUE(prefix_seen("NYX14"));
  EXPECT_FALSE(prefix_seen("IEEE_FLT")); /* seen only once added */
  EXPECT_FALSE(prefix_seen("LFSROK"));
}

TEST(QuilMachine, SelectUsesTheProcessorOption) {
  fresh();
  // Set after fresh(), which resets the options. The name must win over the NYX14 word, which by
  // itself points to the other machine.
  quil_opt.procName = "NYX18J02";
  const char *words[] = {"NYX14"};
  ASSERT_TRUE(machine_select(words, 1));
  EXPECT_EQ(&quil_machine_nyx18, machine_current());
}

TEST(QuilMachine, Registers) {
  fresh();
  EXPECT_EQ(-1, machine_reg_index("wreg")); /* no machine yet */
  EXPECT_STREQ("", machine_reg_name(1));
  const char *p18[] = {"LFSROK"};
  ASSERT_TRUE(machine_choose(quil_machines, 2, p18, 1, nullptr));
  // A name for a whole register gives the index of its lowest byte: fsr1 is 3 like fsr1l, with
  // fsr1h at 4. The match is exact and minds case, and btemp+0 is known only to the other machine.
  struct Case {
    const char *name;
    int index;
  } cases[] = {{"fsr1", 3}, {"fsr1l", 3}, {"fsr1h", 4}, {"wreg", 0}, {"prod", 10}, {"tblptr", 7}, {"tblptru", 9},
               {"", -1}, {nullptr, -1}, {"FSR1", -1}, {"btemp+0", -1}, {"fsr1x", -1}};
  for (const Case &c : cases) EXPECT_EQ(c.index, machine_reg_index(c.name)) << (c.name ? c.name : "(null)");
  // The two lookups are not inverses: wreg has index 0, yet 0 has no name, and prod is found at 10
  // although 16 is also called prod. Names exist from 1 to 16 here.
  EXPECT_STREQ("", machine_reg_name(0));
  EXPECT_STREQ("fsr1l", machine_reg_name(3));
  EXPECT_STREQ("prod", machine_reg_name(16));
  EXPECT_STREQ("", machine_reg_name(17));
  EXPECT_STREQ("", machine_reg_name(-1));
  const char *p12[] = {"NYX12"};
  // Calling machine_choose directly replaces the machine, which machine_select would not do. The
  // indexes follow the new table: prod moves from 10 to 5.
  ASSERT_TRUE(machine_choose(quil_machines, 2, p12, 1, nullptr));
  EXPECT_EQ(20, machine_reg_index("ltemp0"));
  EXPECT_EQ(15, machine_reg_index("tablreg"));
  EXPECT_EQ(5, machine_reg_index("prod"));
  EXPECT_EQ(9, machine_reg_index("btemp+0"));
  EXPECT_STREQ("ltemp0", machine_reg_name(20));
  EXPECT_STREQ("", machine_reg_name(21));
}

TEST(QuilMachine, EndOfSymbol) {
  fresh();
  QuilSymbol rec = {};
  // The lookup puts "__end_of" before the symbol name, whose own underscore is kept: "_main" gives
  // "__end_of_main".
  rec.sy_name = "__end_of_main";
  QuilSymbol *s = quil_add_symbol(rec);
  SdbSymbol *fn = sdb_new_symbol(sc_extern, "_main", nullptr);
  // Compared with the symbol returned by quil_add_symbol, not with the local record it was made
  // from.
  EXPECT_EQ(s, end_of_symbol(fn));
  EXPECT_EQ(nullptr, end_of_symbol(sdb_new_symbol(sc_extern, "_other", nullptr)));
  EXPECT_EQ(nullptr, end_of_symbol(nullptr));
}

/* The device names of a family's description file: its "[NAME]" sections. */
std::vector<std::string> devices(const char *file) {
  // A file that cannot be opened yields no lines and so an empty list, which the caller has to
  // check; otherwise its loops would pass without testing a name.
  std::ifstream in(std::string(ORVIK_SOURCE_DIR) + "/data/dat/" + file);
  std::vector<std::string> out;
  // The closing bracket must be the last character of the line, and an empty pair of brackets is
  // skipped.
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line[0] == '[' && line.back() == ']') out.push_back(line.substr(1, line.size() - 2));
  return out;
}

TEST(QuilMachine, InstalledDeviceNames) {
  std::vector<std::string> n18 = devices("nyxc-18.ini"), n1x = devices("nyxc.ini");
  ASSERT_FALSE(n18.empty());
  ASSERT_FALSE(n1x.empty());
  for (const std::string &d : n18) {
    const std::string bare = d.substr(3); /* as the chip define writes it */
    EXPECT_TRUE(quil_machine_nyx18.isProcessor(d.c_str())) << d;
    EXPECT_TRUE(quil_machine_nyx18.isProcessor(bare.c_str())) << bare;
    EXPECT_FALSE(quil_machine_nyx.isProcessor(bare.c_str())) << bare;
    /* The full name holds the family word "NYX"; the NYX18 test is asked first. */
    fresh();
    const char *proc = d.c_str();
    // No words are given, so the name alone has to settle the choice.
    ASSERT_TRUE(machine_choose(quil_machines, 2, nullptr, 0, &proc));
    EXPECT_EQ(&quil_machine_nyx18, machine_current()) << d;
  }
  for (const std::string &d : n1x) {
    const std::string bare = d.substr(3);
    EXPECT_TRUE(quil_machine_nyx.isProcessor(d.c_str())) << d;
    EXPECT_TRUE(quil_machine_nyx.isProcessor(bare.c_str())) << bare;
    EXPECT_FALSE(quil_machine_nyx18.isProcessor(d.c_str())) << d;
    // Both forms must be refused by the NYX18 test. It is asked first, so a name it took by
    // mistake would never reach the other machine.
    EXPECT_FALSE(quil_machine_nyx18.isProcessor(bare.c_str())) << bare;
    fresh();
    // Points into bare, which has to outlive the call below.
    const char *proc = bare.c_str();
    ASSERT_TRUE(machine_choose(quil_machines, 2, nullptr, 0, &proc));
    EXPECT_EQ(&quil_machine_nyx, machine_current()) << d;
  }
  // A name outside the device files that the NYX18 test accepts as well, in lower case. A null
  // name is refused without being read.
  EXPECT_TRUE(quil_machine_nyx18.isProcessor("usb_dev"));
  EXPECT_FALSE(quil_machine_nyx.isProcessor(nullptr));
}

}  // namespace
