// Fixture pieces of the NYX18 code-selection unit tests: the code
// generator's output recorded on a memory stream, a made-up NYX18 device,
// the captured messages, the statement generator's line buffer and
// expander reset for the NYX18 register model, hand-built pattern rows,
// and hand-made functions and tree nodes.
// Everything is inline; the state is the fixture's own members and the
// captured message text gMsgs.
#ifndef ORVIK_TESTS_CG18TEST_H
#define ORVIK_TESTS_CG18TEST_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alert.h"
#include "cgen.h"
#include "cgrows.h"
#include "chipinfo.h"
#include "code.h"
#include "main.h"
#include "outfile.h"
#include "reg.h"
#include "regmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace cg18test {

/* Every message the code generator reports while a case runs. */
inline std::string gMsgs;
inline void captureMessage(const char *line) { gMsgs += line; }
inline void captureMessages() {
  gMsgs.clear();
  alert_setOutputHook(captureMessage);
}

/* The psect, entry and interrupt modules of the NYX18 target back to their
** start, over fresh types, without errata. */
inline void freshEntryModules() {
  gTypes.longlong = &gCg.longlong;
  types_init();
  psect_reset();
  entry_reset();
  ivt_reset();
  gCodeErrata = 0;
}

/* The line buffer's completed lines, written to the current output file. */
inline void writeToOutput(const char *text, uint32_t length) { fwrite(text, 1, length, gCg.out->fp); }

/* The line buffer and the template expander back to their start, over the
** NYX18 register model. */
inline void freshSelection() {
  types_init();
  reg_setModel(&nyx18_regModel);
  cgen_outReset();
  cgen_expandReset();
}

/* Hand-built pattern rows as the expander's table. */
using cgrows::RowTable;

/* A case with the code generator's output on a memory stream and, when it
** asks for one, a made-up NYX18 device. */
class CodeTest : public ::testing::Test {
 protected:
  ChipArch arch{128, "NYX18"};
  ChipInfo chip{};
  OutFile out{};
  char *buf = nullptr;
  size_t len = 0, mark = 0;

  void openOutput() {
    out.fp = open_memstream(&buf, &len);
    gCg.out = &out;
    suppress_output = 0;
  }
  void closeOutput() {
    alert_setOutputHook(nullptr);
    fclose(out.fp);
    free(buf);
    buf = nullptr;
    len = mark = 0;
    gCg.out = nullptr;
    gCg.chip = nullptr;
  }
  /* What the output holds since the last call. */
  std::string text() {
    fflush(out.fp);
    std::string s(buf + mark, len - mark);
    mark = len;
    return s;
  }
  /* The device: its common bank 0x00-0x5F, the SFRs' common part
  ** 0xF60-0xFFF (when sfrs is set) and 4K of RAM (when ram is set). */
  void madeUpDevice(bool sfrs, bool ram) {
    chip.c_arch = &arch;
    chip.c_chip.common = {0x0, 0x5F};
    if (sfrs) chip.c_chip.sfrcommon = {0xF60, 0xFFF};
    if (ram) chip.c_chip.ramsize = 0x1000;
    gCg.chip = &chip;
  }
  /* A function symbol outside the symbol table, its type qualified. */
  static Symbol *madeFunction(const char *name, uint64_t quals = 0, uint64_t track = 0) {
    Symbol *f = new Symbol{};
    f->s_basename = f->s_lexname = name;
    f->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), quals);
    f->s_track = track;
    return f;
  }
};

/* A case of the statement generator over hand-built trees. */
class SelectionTest : public ::testing::Test {
 protected:
  Node *mk(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) {
    return cgrows::node(op, t, l, r);
  }
  /* A global of the symbol table, as an identifier node. */
  Node *id(const char *name, Type *t) {
    Symbol *s = symLookup(name);
    s->s_type = t;
    s->s_storage = GLOBVAR;
    s->s_basename = name;
    Node *n = mk(O_ID, t);
    n->t_sym = s;
    return n;
  }
};

}  // namespace cg18test

#endif
