// The NYX12/NYX14 target's answer hooks over description-file devices:
// the template type and operator texts, the register operand names, the
// -P words, the macro block, the profiling calls' labels and the stackcall
// mark of the frame extras.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "cgrows.h"
#include "cgen.h"
#include "chipinfo.h"
#include "code.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

using cgrows::node;

namespace {

// Both buffers only grow until a test clears them, so a check sees everything written since the
// last clear(). Tests with several rows clear them per row where an earlier row's text could
// satisfy or spoil a later check.
std::string gText, gMsgs;
// The append is bounded by length, so the text passed in need not end in a null character.
void captureText(const char *text, uint32_t length) { gText.append(text, length); }
void captureMessage(const char *line) { gMsgs += line; }

class Nyx1xCode : public ::testing::Test {
 protected:
  // The capture hook goes in after cgen_outReset, so nothing the reset does to gOut can replace
  // it. nyx1x_codeReset gives each test fresh gNyx1x state, which the label numbers and feature
  // marks below count on.
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    nyx1x_codeReset();
    cgen_outReset();
    gOut.write = captureText;
    gText.clear();
    gMsgs.clear();
    alert_setOutputHook(captureMessage);
  }
  // Undoes the process-wide state the tests set, as later tests in the same binary share it. The
  // chip pointer must become null once freed, because device() and this method free whatever it
  // holds.
  void TearDown() override {
    alert_setOutputHook(nullptr);
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gCg.mode = gCg.runtime = 0;
    gInt.intlevel = 0;
  }
  // Swaps the loaded chip, freeing the one before, so a row loop can call it repeatedly. ASSERT_NE
  // returns from this helper alone; the calling test goes on to its next line.
  void device(const char *name) {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", name);
    ASSERT_NE(gCg.chip, nullptr) << name;
  }
};

// Each row is {size, kind, letter}. An empty letter marks a size with no code, such as 5 or 16.
TEST_F(Nyx1xCode, TypeCodes) {
  struct {
    uint32_t size, kind;
    const char *text;
  } cases[] = {{0, 1, "v"}, {1, 1, "c"}, {1, 0, "b"}, {2, 1, "i"}, {2, 0, "w"}, {3, 1, "m"},
               {3, 0, "t"}, {4, 0, "l"}, {8, 1, "o"}, {5, 0, ""},  {16, 1, ""}};
  for (auto &c : cases) {
    gMsgs.clear();
    EXPECT_STREQ(tmplTypeCode(c.size, c.kind), c.text) << c.size << "," << c.kind;
    // Compares two truths: message 685 must appear for the rows with no letter and must be absent
    // for the others. That is why gMsgs is cleared for each row.
    EXPECT_EQ(gMsgs.find("(685) bad putwsize()") != std::string::npos, *c.text == 0) << c.size << ": " << gMsgs;
  }
  /* A node with two operands: the common type's letters; a shift keeps its
  ** own class at that size; otherwise the size letter. */
  Node *shift = node(O_SHR, gTypes.tUchar, node(O_ID, gTypes.tUchar), node(O_CONST, gTypes.tInt));
  // An unsigned char shifted by an int: the common type gives "i", and the shifted operand's
  // unsigned class puts "u" before it.
  EXPECT_STREQ(tmplTreeTypeCode(shift), "ui");
  Node *plus = node(O_PLUS, gTypes.tUlong, node(O_ID, gTypes.tUlong), node(O_CONST, gTypes.tUlong));
  EXPECT_STREQ(tmplTreeTypeCode(plus), "ul");
  // Two operands of different char types meet in int, so the answer is "i" although neither
  // operand is an int.
  Node *mixed = node(O_PLUS, gTypes.tInt, node(O_ID, gTypes.tUchar), node(O_CONST, gTypes.tChar));
  EXPECT_STREQ(tmplTreeTypeCode(mixed), "i");
  EXPECT_STREQ(tmplTreeTypeCode(node(O_ID, gTypes.tLong)), "l");
}

// The two shift nodes differ only in signedness, which decides rows such as O_ASSHR kind 6: "l"
// for the unsigned one, "a" for the signed one. The device matters too: O_INCR kind 3 is "addwfc"
// on NYX16ZQ01 and "incf" on NYX14ZQ01.
TEST_F(Nyx1xCode, OperatorTextsByCore) {
  Node *uns = node(O_SHR, gTypes.tUchar, node(O_ID, gTypes.tUchar), node(O_CONST, gTypes.tInt));
  Node *sig = node(O_SHR, gTypes.tChar, node(O_ID, gTypes.tChar), node(O_CONST, gTypes.tInt));
  struct {
    const char *device;
    uint32_t op;
    Node *n;
    uint32_t kind;
    const char *text;  // null: none
  } cases[] = {
      {"NYX16ZQ01", O_INCR, uns, 3, "addwfc"}, {"NYX14ZQ01", O_INCR, uns, 3, "incf"},
      {"NYX16ZQ01", O_DECR, uns, 3, "subwfb"}, {"NYX14ZQ01", O_DECR, uns, 3, "decf"},
      {"NYX14ZQ01", O_INCR, uns, 2, "-"},      {"NYX14ZQ01", O_DECR, uns, 9, "incf"},
      {"NYX14ZQ01", O_SHR, uns, 1, "c"},       {"NYX14ZQ01", O_SHR, sig, 1, "s"},
      {"NYX14ZQ01", O_ASSHR, uns, 6, "l"},     {"NYX14ZQ01", O_ASSHR, sig, 6, "a"},
      {"NYX14ZQ01", O_ASSHR, sig, 5, ">>"},    {"NYX14ZQ01", O_ASSHR, uns, 2, "c"},
      {"NYX14ZQ01", O_EQ, uns, 1, ""},         {"NYX14ZQ01", O_EQ, uns, 2, "n"},
      {"NYX14ZQ01", O_NE, uns, 1, "n"},        {"NYX14ZQ01", O_GE, uns, 3, "n"},
      {"NYX14ZQ01", O_ASPLUS, uns, 5, "+"},    {"NYX14ZQ01", O_ASPLUS, uns, 1, "n"},
      {"NYX14ZQ01", O_ASMUL, uns, 5, "*"},     {"NYX14ZQ01", O_ASMUL, uns, 2, nullptr},
      {"NYX14ZQ01", O_ASOR, uns, 2, "iorwf"},  {"NYX14ZQ01", O_CALL, uns, 2, nullptr},
  };
  for (auto &c : cases) {
    device(c.device);
    const char *t = tmplOpText(c.op, c.n, c.kind);
    std::string what = std::string(c.device) + " op " + std::to_string(c.op) + " kind " + std::to_string(c.kind);
    // No text and empty text are different answers: O_CALL kind 2 gives null, while O_EQ kind 1
    // gives "".
    if (c.text == nullptr) EXPECT_EQ(t, nullptr) << what;
    else EXPECT_STREQ(t, c.text) << what;
  }
}

// Names depend on the loaded chip: number 78 is "indf0" on NYX16ZQ01 but "indf" on NYX14ZQ01, so
// device() must come before the query.
TEST_F(Nyx1xCode, RegisterNames) {
  device("NYX16ZQ01");
  EXPECT_STREQ(regNameText(78), "indf0");
  EXPECT_STREQ(regNameText(79), "indf1");
  EXPECT_STREQ(regNameText(1), "wreg");
  device("NYX14ZQ01");
  EXPECT_STREQ(regNameText(78), "indf");
  EXPECT_STREQ(regNameTable(87), "allreg");
  // The table has bounds: 0 and 88, one past the entry just read, answer null.
  EXPECT_EQ(regNameTable(0), nullptr);
  EXPECT_EQ(regNameTable(88), nullptr);
}

TEST_F(Nyx1xCode, BankCostStackAdjustAndPushReports) {
  struct {
    const char *device;
    uint32_t cost;
  } cases[] = {{"NYX12ZQ01", 0}, {"NYX12ZQ02", 1}, {"NYX14ZQ01", 0}, {"NYX16ZQ01", 1}};
  for (auto &c : cases) {
    device(c.device);
    EXPECT_EQ(mach_bankSelectCost(), c.cost) << c.device;
  }
  /* No fixed frame bank, or a reentrant function: nothing to select. */
  gNyx1x.frameBank = -1;
  // The chip is still NYX16ZQ01, which cost 1 in the loop, so the 0 comes from the frame bank
  // alone.
  EXPECT_EQ(mach_bankSelectCost(), 0u);
  // A valid frame bank again, so that the next 0 can come only from the reentrant mark.
  gNyx1x.frameBank = 0;
  Symbol f{};
  f.s_track = ST_REENTRANT;
  gLex.curFunc = &f;
  EXPECT_EQ(mach_bankSelectCost(), 0u);
  // f is a local, so the global pointer to it has to be dropped before the test ends; TearDown
  // does not do it.
  gLex.curFunc = nullptr;

  // An adjustment of 0 writes nothing: the text checked after both calls holds the -3 line alone.
  emitStackAdjust(0);
  emitStackAdjust(-3);
  EXPECT_EQ(gText, "\taddfsr fsr1,-3\n");
  reportBadPushreg(nullptr);
  EXPECT_NE(gMsgs.find("(687) bad pushreg"), std::string::npos) << gMsgs;
}

/* The eeprom marks: the operand that names an eeprom object, and the
** answer 0 only when the statement's root itself is marked. */
TEST_F(Nyx1xCode, EepromOperandMarks) {
  Type *ee = typeNewQual(gTypes.tUchar, 0x200002);
  Symbol e{}, p{};
  e.s_type = ee;
  p.s_type = typeDerive(ee, T_PTR);
  Node *id = node(O_ID, ee);
  id->t_sym = &e;
  Node *assign = node(O_ASSIGN, ee, id, node(O_CONST, gTypes.tUchar));
  // The mark lands on the assignment's left operand, not on the root, so the answer stays 1.
  EXPECT_EQ(code_preGenTree(assign), 1);
  EXPECT_NE(id->t_flag & NYX1X_NF_EEPROM, 0u);
  Node *pid = node(O_ID, p.s_type);
  pid->t_sym = &p;
  Node *star = node(O_STAR, ee, pid);
  EXPECT_EQ(code_preGenTree(node(O_ASPLUS, ee, star, node(O_CONST, gTypes.tUchar))), 1);
  // Through a pointer, the dereference is the node that gets the mark, since it is the one of the
  // eeprom type.
  EXPECT_NE(star->t_flag & NYX1X_NF_EEPROM, 0u);
  Node *field = node(O_BITFIELD, ee, node(O_ID, gTypes.tUchar));
  // Here the bit field is itself the root and has the eeprom type, while its operand is a plain
  // char, so the answer is 0.
  EXPECT_EQ(code_preGenTree(field), 0);
  Node *plain = node(O_ID, gTypes.tUchar);
  // An answer of 1 does not tell that an eeprom operand was found: a plain assignment gives it
  // too, with no mark set.
  EXPECT_EQ(code_preGenTree(node(O_ASSIGN, gTypes.tUchar, plain, node(O_CONST, gTypes.tUchar))), 1);
  EXPECT_EQ(plain->t_flag & NYX1X_NF_EEPROM, 0u);
}

// The number may follow spaces and ends at the first other character, so " -7x" reads as -7; no
// digits at all read as 0 and still count as given. The keyword is case-sensitive, and
// 99999999999, which does not fit in 32 bits, is refused. A bad word is reported without stopping
// the words after it.
TEST_F(Nyx1xCode, TargetWords) {
  struct {
    std::vector<const char *> words;
    int64_t value;
    int given;
    int errors;
  } cases[] = {
      {{"FROSTLINE=12"}, 12, 1, 0},        {{"FROSTLINE="}, 0, 1, 0},
      {{"FROSTLINE= -7x"}, -7, 1, 0},      {{"frostline=1"}, 0, 0, 1},
      {{"FROSTLINE=99999999999"}, 0, 0, 1}, {{"X", "FROSTLINE=3"}, 3, 1, 1},
  };
  for (auto &c : cases) {
    // The value and its given mark persist between calls; without this reset, the rows expecting 0
    // would see those of the row before.
    nyx1x_codeReset();
    gMsgs.clear();
    Vector *v = vec_new();
    for (const char *w : c.words) vec_add(v, (void *)w);
    parseTargetOptions(v);
    vec_destroy(v);
    EXPECT_EQ(gNyx1x.emulator, c.value) << c.words.back();
    EXPECT_EQ(gNyx1x.emulatorGiven, c.given) << c.words.back();
    size_t n = 0;
    // Counts the reports; at++ steps past each hit, as find would otherwise return the same
    // position forever.
    for (size_t at = 0; (at = gMsgs.find("(680) bad format for -P option", at)) != std::string::npos; at++) n++;
    EXPECT_EQ((int)n, c.errors) << c.words.back() << ": " << gMsgs;
  }
}

TEST_F(Nyx1xCode, MacroBlockAndModeBits) {
  struct {
    const char *device;
    uint32_t bits;
    bool push;
  } cases[] = {{"NYX12ZQ01", 0x20910, false}, {"NYX14ZQ01", 0x1a10, false}, {"NYX16ZQ01", 0x610, true}};
  const std::string cond =
      "clrc\tmacro\n\tbcf\t3,0\n\tendm\nclrz\tmacro\n\tbcf\t3,2\n\tendm\nsetc\tmacro\n\tbsf\t3,0\n\tendm\n"
      "setz\tmacro\n\tbsf\t3,2\n\tendm\nskipc\tmacro\n\tbtfss\t3,0\n\tendm\nskipz\tmacro\n\tbtfss\t3,2\n\tendm\n"
      "skipnc\tmacro\n\tbtfsc\t3,0\n\tendm\nskipnz\tmacro\n\tbtfsc\t3,2\n\tendm\n";
  // Only the NYX16ZQ01 row expects these two macros, after the common ones.
  const std::string push = "pushw\tmacro\n\tmovwi fsr1++\n\tendm\npopw\tmacro\n\tmoviw --fsr1\n\tendm\n";
  for (auto &c : cases) {
    device(c.device);
    // The bits are compared for equality, so those left by the previous device must be cleared
    // first.
    gCg.mode = 0;
    gText.clear();
    emitAsmMacros();
    EXPECT_EQ(gCg.mode, c.bits) << c.device;
    size_t at = gText.find("clrc\t");
    ASSERT_NE(at, std::string::npos) << c.device;
    EXPECT_EQ(gText.substr(0, 8), "getbyte\t") << c.device;
    // Compares from "clrc" to the end of the output, so a macro added after the common block fails
    // here. Of the part before it, only the opening "getbyte" is checked.
    EXPECT_EQ(gText.substr(at), cond + (c.push ? push : "")) << c.device;
  }
}

TEST_F(Nyx1xCode, ProfilingLabels) {
  device("NYX16ZQ01");
  // Turns the profiling calls on; TearDown clears the runtime word again.
  gCg.runtime = target.runtimeFlp;
  gInt.intlevel = 1;
  Symbol f{}, g{};
  f.s_basename = "_f";
  g.s_basename = "_g";
  emitProfileCall(&f, 1);
  emitProfileCall(&f, 0);
  // Each call uses two labels: entry takes flp0 and flp1, exit flp2 and flp3. If intcon bit 7 is
  // set, the code jumps to the first label, clears the bit and notes that in ___flp_GIE_temp;
  // otherwise it clears the note and skips ahead. The last btfsc sets the bit again only if the
  // note says it was set.
  EXPECT_EQ(gText,
            "asmopt push\nasmopt off\nbtfsc\tintcon, 7\ngoto\tflp0\nbcf\t___flp_GIE_temp, 0\ngoto\tflp1\nflp0:\n"
            "bcf\tintcon, 7\nbsf\t___flp_GIE_temp, 0\nflp1:\nglobal ___flp_send_entry\nfcall ___flp_send_entry\n"
            "btfsc\t___flp_GIE_temp, 0\nbsf\tintcon,7\nasmopt pop\n"
            "asmopt push\nasmopt off\nbtfsc\tintcon, 7\ngoto\tflp2\nbcf\t___flp_GIE_temp, 0\ngoto\tflp3\nflp2:\n"
            "bcf\tintcon, 7\nbsf\t___flp_GIE_temp, 0\nflp3:\nglobal ___flp_send_exit\nfcall ___flp_send_exit\n"
            "btfsc\t___flp_GIE_temp, 0\nbsf\tintcon,7\nasmopt pop\n");
  /* At an interrupt level no GIE sequence, and the labels still advance;
  ** a function too deep for the stack gets warning 1461 at entry only. */
  gText.clear();
  gInt.intlevel = 2;
  emitProfileCall(&g, 0);
  EXPECT_EQ(gText, "asmopt push\nasmopt off\nglobal ___flp_send_exit\nfcall ___flp_send_exit\nasmopt pop\n");
  // The two earlier calls used labels 0 to 3; this one wrote none but still advanced the counter
  // by two, to 6.
  EXPECT_EQ(gNyx1x.flpLabel, 6u);
  gText.clear();
  // A value equal to the whole stack depth is already too deep: the entry call writes no text and
  // only warns.
  g.s_hwprofile = gCg.chip->c_chip.stackdepth;
  emitProfileCall(&g, 1);
  EXPECT_EQ(gText, "");
  EXPECT_NE(gMsgs.find("(1461) insufficient h/w stack to profile function \"_g\""), std::string::npos) << gMsgs;
}

TEST_F(Nyx1xCode, StackcallMark) {
  device("NYX12ZQ01");
  // The rows' depths are chosen against a stack of 2 levels, so a changed device description stops
  // the test here.
  ASSERT_EQ(gCg.chip->c_chip.stackdepth, 2u);
  gInt.intlevel = 1;
  Type *ftype = typeDerive(gTypes.tVoid, T_FTN);
  struct {
    uint32_t runtime, depth;
    bool marked;
    uint32_t extra, levels;
  } cases[] = {
      {NYX1X_RT_STACKCALL, 2, true, 1, 0},
      {NYX1X_RT_STACKCALL, 1, false, 0, 1},
      {0, 2, false, 0, 1},
  };
  // The mark needs both the runtime bit and a depth that reaches the stack's 2 levels: depth 1
  // stays unmarked, and so does depth 2 without the bit. A marked function moves its one level
  // from s_hwused to s_incstack2, so the counts go from 0 and 1 to 1 and 0.
  for (auto &c : cases) {
    gCg.runtime = c.runtime;
    // A new symbol for each row, so no mark or count carries over.
    Symbol f{};
    f.s_basename = "_f";
    f.s_type = ftype;
    f.s_track = ST_REENTRANT;
    f.s_calllevel = c.depth;
    func_frameExtras(&f);
    EXPECT_EQ((f.s_track & NYX1X_ST_STACKCALL) != 0, c.marked) << c.runtime << "/" << c.depth;
    EXPECT_EQ(f.s_incstack2, c.extra) << c.runtime << "/" << c.depth;
    EXPECT_EQ(f.s_hwused, c.levels) << c.runtime << "/" << c.depth;
  }
}

TEST_F(Nyx1xCode, RuntimeFeatures) {
  Type *ftype = typeDerive(gTypes.tVoid, T_FTN);
  Symbol call{}, var{}, reset{};
  call.s_basename = "_eeprom_read";
  call.s_type = ftype;
  var.s_basename = "_eeprom_write";
  var.s_type = gTypes.tInt;
  reset.s_basename = "___powerdown";
  reset.s_type = gTypes.tBit;
  // A null symbol is accepted and notes nothing.
  noteRuntimeFeature(nullptr);
  noteRuntimeFeature(&call);
  // The type counts as well as the name: this symbol is an int, not a function, so eeWriteRef
  // stays 0.
  noteRuntimeFeature(&var);
  EXPECT_EQ(gNyx1x.eeReadRef, 1);
  EXPECT_EQ(gNyx1x.eeReadDef, 0);
  EXPECT_EQ(gNyx1x.eeWriteRef, 0);
  // Checked before ___powerdown is noted, which shows that the eeprom names do not set it.
  EXPECT_EQ(gNyx1x.resetbits, 0);
  noteRuntimeFeature(&reset);
  EXPECT_EQ(gNyx1x.resetbits, 1);
}

}  // namespace
