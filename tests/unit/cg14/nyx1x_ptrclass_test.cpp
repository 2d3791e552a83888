// NYX12/NYX14 pointer classes: the size and pointer kind a record gets
// from the spaces of its targets on each core, the qualified pointers and
// their check, and an EEPROM pointer that may reach RAM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "alloc.h"
#include "chipinfo.h"
#include "codeptr.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "space.h"
#include "spaces.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

// Builds pointer records over hand-made targets and checks the size in bytes and the kind number
// that the pointer classifier derives from them. device() loads a chip and creates one set of
// variable spaces, object() places a target in one of them, and pointer() collects targets into a
// record for pointSize() and pointPtrId(). The answers also depend on global state: the chip,
// gSym.pointGraphCompleted, the string byte count and minkvg. Tests therefore set these before
// asking, and alerts are gathered in gMsgs.
std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

// The order is tied to device(): the values up to EEDATA index the spaces vector directly, and
// FRAME, 7, falls on the STACK entry. NOSPACE and FUNCTION have no entry and must not be used as
// an index.
enum Where { BANK0, BANK1, BANK2, BANK3, COMMON, CODE, EEDATA, FRAME, NOSPACE, FUNCTION };

class Nyx1xPtrClass : public ::testing::Test {
 protected:
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    sym_reset();
    space_reset();
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
  // Returns the globals the tests change to their defaults, so that a completed graph or a string
  // count from one test cannot alter sizes in the next. minkvg is not among them; the test that
  // sets it clears it itself.
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gSym.pointGraphCompleted = 0;
    gCg.stackModel = 0;
    gAlloc.stringBytes = 0;
    ptrflags_reset();
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
  }
  // The flags are rebuilt after the chip is loaded because they depend on its bank count. The
  // spaces are made anew too, while symbols created earlier keep pointing to the spaces they were
  // given. The push order must follow the Where enumeration.
  void device(const char *name) {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", name);
    ASSERT_NE(gCg.chip, nullptr) << name;
    ptrflags_reset();
    ptrflags_init();
    spaces.clear();
    for (int32_t b = 0; b < 4; b++) spaces.push_back(space(("BANK" + std::to_string(b)).c_str(), 1, b));
    spaces.push_back(space("COMMON", 1, -1));
    spaces.push_back(space("CODE", 0, -3));
    spaces.push_back(space("EEDATA", 3, -3));
    spaces.push_back(space("STACK", 1, -3));
  }
  static VarSpace *space(const char *name, int32_t kind, int32_t bank) {
    VarSpace *v = varspaceMake(name, 8, nullptr, kind, 0);
    v->v_bank = bank;
    return v;
  }
  /* An object in the place named, of `size` bytes. */
  Symbol *object(Where where, uint32_t size = 1) {
    Symbol *s = symAlloc();
    s->s_class = VAR;
    // Numbers start at 0 in each test, as gtest builds a new fixture object each time.
    // QualifiedPointers relies on this when it looks for "o0" and "o1" in an alert.
    s->s_basename = s->s_lexname = stringcache_printf("_o%u", (unsigned)serial++);
    s->s_storage = GLOBVAR;
    s->s_type = size == 1 ? gTypes.tUchar : typeArrayOf(gTypes.tUchar, size);
    if (where == FUNCTION) {
      s->s_type = typeDerive(gTypes.tUchar, T_FTN);
      return s;
    }
    // A stack object needs more than its space: it is an automatic variable owned by a function
    // marked reentrant.
    if (where == FRAME) {
      Symbol *f = symAlloc();
      f->s_type = typeDerive(gTypes.tUchar, T_FTN);
      f->s_track |= ST_REENTRANT;
      s->s_owner = f;
      s->s_storage = AUTOVAR;
    }
    // The qualifier is applied to the finished type, so an array in code space is qualified as a
    // whole.
    if (where == CODE) s->s_type = typeNewQual(s->s_type, target.qualConst);
    if (where != NOSPACE) s->s_space = spaces[where == FRAME ? 7 : where];
    return s;
  }
  /* A pointer symbol's record over the targets. */
  static PointNode *pointer(const std::vector<Symbol *> &targets, Type *to = nullptr) {
    Symbol *p = symAlloc();
    p->s_class = VAR;
    p->s_basename = p->s_lexname = "_p";
    p->s_storage = GLOBVAR;
    p->s_type = typeDerive(to != nullptr ? to : gTypes.tUchar, T_PTR);
    p->s_type->t_ptrkind = 0;  /* as the intermediate code's pointer types */
    PointNode *n = symPointNode(p);
    // The set holds the targets' own records, not their symbols. An empty list leaves it empty,
    // which is the case of a pointer assigned nothing but null.
    for (Symbol *t : targets) ptrset_add(n->p_targets, symPointNode(t));
    return n;
  }
  std::vector<VarSpace *> spaces;
  uint32_t serial = 0;
};

TEST_F(Nyx1xPtrClass, SizesAndKindsByTargets) {
  // On NYX14ZQ01 banks pair as 0/1 and 2/3. BANK2 with BANK3 stays within one pair and takes 1
  // byte, kind 5; BANK0 with BANK2 crosses pairs and takes 2, kind 39. COMMON can join BANK0 at 1
  // byte but widens the upper pair to 2.
  struct {
    const char *device;
    std::vector<Where> targets;
    uint32_t size, kind;
  } cases[] = {
      {"NYX14ZQ01", {BANK2, BANK3}, 1, 5},
      {"NYX14ZQ01", {BANK2, BANK3, COMMON}, 2, 39},
      {"NYX14ZQ01", {BANK0, COMMON}, 1, 4},
      {"NYX14ZQ01", {BANK1}, 1, 4},
      {"NYX14ZQ01", {COMMON}, 1, 1},
      {"NYX14ZQ01", {BANK0, BANK2}, 2, 39},
      {"NYX14ZQ01", {}, 1, 1},
      {"NYX14ZQ01", {CODE, BANK0}, 2, 26},
      {"NYX14ZQ01", {CODE}, 2, 25},
      {"NYX14ZQ01", {FRAME}, 2, 39},
      {"NYX14ZQ01", {EEDATA}, 1, 28},
      {"NYX14ZQ01", {NOSPACE}, 2, 39},
      {"NYX14ZQ01", {FUNCTION}, 1, 27},
      {"NYX16ZQ01", {FUNCTION}, 2, 37},
      {"NYX16ZQ01", {BANK2, BANK3}, 1, 5},
      {"NYX12ZQ03", {BANK0, BANK1, BANK2, BANK3}, 1, 20},
      {"NYX12ZQ03", {CODE, BANK0}, 2, 26},
  };
  for (auto &c : cases) {
    device(c.device);
    gSym.pointGraphCompleted = 1;
    std::vector<Symbol *> targets;
    for (Where w : c.targets) targets.push_back(object(w));
    PointNode *p = pointer(targets);
    std::string what = std::string(c.device) + " " + std::to_string(c.targets.size()) + " targets";
    EXPECT_EQ(c.size, pointSize(p)) << what;
    EXPECT_EQ(c.kind, pointPtrId(p)) << what;
    if (c.targets.empty()) {
      EXPECT_STREQ(ptr_flagsString(p), "NULL") << what;
    }
  }
  EXPECT_EQ(gMsgs, "");
}

TEST_F(Nyx1xPtrClass, BeforeTheGraphIsComplete) {
  device("NYX14ZQ01");
  EXPECT_EQ(2u, pointSize(nullptr));
  EXPECT_EQ(2u, pointPtrId(nullptr));
  // With the graph unfinished an empty set may still gain targets, so the answer is the wide 2
  // bytes. Once it is complete, the same emptiness means null and 1 byte is enough.
  EXPECT_EQ(2u, pointSize(pointer({})));
  // One bank is one byte whether or not the graph is complete.
  EXPECT_EQ(1u, pointSize(pointer({object(BANK1)})));
  gSym.pointGraphCompleted = 1;
  EXPECT_EQ(1u, pointSize(nullptr));
  EXPECT_EQ(1u, pointPtrId(nullptr));
}

TEST_F(Nyx1xPtrClass, FunctionPointersAndLargeTargets) {
  device("NYX14ZQ01");
  gSym.pointGraphCompleted = 1;
  Type *ftn = typeDerive(gTypes.tUchar, T_FTN);
  // No targets are given: the function type alone must produce kind 27 and the function flag.
  PointNode *fp = pointer({}, ftn);
  EXPECT_EQ(1u, pointSize(fp));
  EXPECT_EQ(27u, pointPtrId(fp));
  EXPECT_NE(0, ptr_hasFlag(fp, NYX1X_PF_FUNC));
  EXPECT_EQ(1u, funcPtrSize());
  // A target of more than 255 bytes needs an address of two bytes.
  PointNode *big = pointer({object(BANK1, 256)});
  // BANK1 by itself gives 1 byte and kind 4; the 256-byte size alone pushes this to 2 and 39.
  EXPECT_EQ(2u, pointSize(big));
  EXPECT_EQ(39u, pointPtrId(big));
  EXPECT_EQ(256u, big->p_maxsize);
  device("NYX16ZQ01");
  EXPECT_EQ(2u, funcPtrSize());
  EXPECT_EQ(2u, mach_codePtrSize());
}

TEST_F(Nyx1xPtrClass, SmallConstantData) {
  device("NYX14ZQ01");
  gSym.pointGraphCompleted = 1;
  gAlloc.stringBytes = 10;
  PointNode *rom = pointer({object(CODE)});
  EXPECT_EQ(1u, pointSize(rom));
  EXPECT_EQ(24u, pointPtrId(rom));
  device("NYX16ZQ01");
  EXPECT_EQ(0, constDataIsSmall());
  // The same record is queried again after the change of device, so its size must be worked out
  // for the current chip and not kept from the first answer.
  EXPECT_EQ(2u, pointSize(rom));
  EXPECT_EQ(25u, pointPtrId(rom));
}

TEST_F(Nyx1xPtrClass, QualifiedPointers) {
  device("NYX14ZQ01");
  gSym.pointGraphCompleted = 1;
  Symbol *table = object(CODE), *ram = object(BANK1);
  // Code and RAM targets together would give kind 26. The __ram qualifier makes the classifier
  // treat the pointer as RAM only, hence 39, and the check then names just the code target, _o0.
  PointNode *toRam = pointer({table, ram}, typeNewQual(gTypes.tUchar, 0x2000000));
  EXPECT_EQ(2u, pointSize(toRam));
  EXPECT_EQ(39u, pointPtrId(toRam));
  ptr_checkRomRam(toRam);
  EXPECT_NE(gMsgs.find("(1513) target \"o0\" of pointer \"p\" not in the memory space specified by __ram"),
            std::string::npos) << gMsgs;
  EXPECT_EQ(gMsgs.find("\"o1\""), std::string::npos) << gMsgs;
  gMsgs.clear();
  PointNode *toRom = pointer({table}, typeNewQual(gTypes.tUchar, 0x1000000));
  EXPECT_EQ(25u, pointPtrId(toRom));
  ptr_checkRomRam(toRom);
  EXPECT_EQ(gMsgs, "");
  PointNode *romToRam = pointer({ram}, typeNewQual(gTypes.tUchar, 0x1000000));
  // The result is not needed; the call keeps the order of the cases above, where a pointer is
  // classified before it is checked.
  pointSize(romToRam);
  ptr_checkRomRam(romToRam);
  EXPECT_NE(gMsgs.find("__rom"), std::string::npos) << gMsgs;
}

TEST_F(Nyx1xPtrClass, EepromWithRamEndsTheRunOnceComplete) {
  device("NYX14ZQ01");
  PointNode *p = pointer({object(EEDATA), object(BANK1)});
  EXPECT_EQ(1u, pointSize(p));
  EXPECT_EQ(28u, pointPtrId(p));
  gSym.pointGraphCompleted = 1;
  // The death test matches what the child process writes to stderr, so the hook that would divert
  // the alert to gMsgs has to be removed first.
  alert_setOutputHook(nullptr);
  EXPECT_EXIT(pointSize(p), testing::ExitedWithCode(1),
              "\\(1402\\) a pointer to eeprom cannot also point to other data types");
}

TEST_F(Nyx1xPtrClass, MembersOfFixedObjects) {
  device("NYX14ZQ01");
  Symbol *parent = object(BANK1), *member = object(BANK1);
  // A member counts as absolute through its owner: the owner needs ABSADDR, the member needs only
  // its mark and the link. Its own space here is BANK1, kind 4, so the 5 at the end can come only
  // from the parent's address.
  member->s_flags |= SF_MEMBERSYM;
  member->s_owner = parent;
  EXPECT_EQ(0, sym_isMemberOfAbsolute(member));
  parent->s_flags |= ABSADDR;
  parent->s_addr = 0x120;
  EXPECT_EQ(1, sym_isMemberOfAbsolute(member));
  EXPECT_EQ(0, sym_isMemberOfAbsolute(parent));
  // The member's bank comes from the parent's address: 0x120 is bank 2.
  gSym.pointGraphCompleted = 1;
  PointNode *p = pointer({member});
  EXPECT_EQ(1u, pointSize(p));
  EXPECT_EQ(5u, pointPtrId(p));
}

// The running size is raised to a tree's pointer only where pointer sizes
// can differ by tree: the enhanced cores, or minkvg.
TEST_F(Nyx1xPtrClass, RunningSizeOfTrees) {
  gSym.pointGraphCompleted = 1;
  device("NYX14ZQ01");
  Node *tree = newNode();
  tree->t_point = pointer({object(BANK0), object(BANK2)});
  // The pointer crosses bank pairs and needs 2 bytes, yet the running size of 1 is returned
  // unchanged on this core until minkvg is set.
  EXPECT_EQ(1u, code_ptrTargetFlags(1, tree));
  gCg.minkvg = 1;
  EXPECT_EQ(2u, code_ptrTargetFlags(1, tree));
  gCg.minkvg = 0;
  device("NYX16ZQ01");
  EXPECT_EQ(2u, code_ptrTargetFlags(1, tree));
  tree->t_point = pointer({object(BANK1)});
  EXPECT_EQ(1u, code_ptrTargetFlags(1, tree));
  // The running size is never lowered: 2 stays 2 although this tree's pointer fits in 1 byte.
  EXPECT_EQ(2u, code_ptrTargetFlags(2, tree));
}

}  // namespace
