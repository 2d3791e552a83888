// The driver's psect lists: code psects by name, the coverage note psects,
// and minkvg psects kept by group number apart from the abstraction list.
#include <gtest/gtest.h>

#include "astest.h"
#include "main.h"
#include "optim.h"
#include "pa.h"
#include "vector.h"

namespace {

AsmSymbol *psect(const char *name, uint64_t flags = 0) {
  AsmSymbol *p = sym_lookup(name, SYM_PSECT);
  p->s_flags |= flags;
  if (p->s_psect.p_node == nullptr) p->s_psect.p_node = list_newPsectList(p);
  return p;
}

}  // namespace

TEST(AsMain, PsectLists) {
  astest::start("NYX14ZQ01");
  asnyx_reset();
  pa_reset();
  struct Case {
    const char *name;
    int code;
  } cases[] = {{"text0", 1}, {"mytext", 1}, {"swtext1", 0}, {"strings_text", 0}, {"intentry", 0}, {"data", 0}};
  for (const Case &c : cases) EXPECT_EQ(asnyx_isCodePsect(psect(c.name)), c.code) << c.name;

  AsmSymbol *cov = psect("codecov_info", PF_NOTE);
  AsmSymbol *g1 = psect("text_g1");
  g1->s_psect.p_optim = 0x100;  // minkvg
  g1->s_psect.p_group = 2;
  AsmSymbol *fn = psect("text_fn");
  fn->s_psect.p_class = sym_lookup("CODE", SYM_CLASS);
  fn->s_psect.p_merge = 1;
  EXPECT_FALSE(ccov_infoSeen());
  asnyx_buildPsectLists();
  EXPECT_TRUE(ccov_infoSeen());
  EXPECT_EQ(vec_indexOf(gAsnyx.codePsects, cov), VEC_NOT_FOUND);
  EXPECT_NE(vec_indexOf(gAsnyx.codePsects, g1), VEC_NOT_FOUND);
  ASSERT_EQ(vec_size(gAsnyx.groups), 3u);
  EXPECT_EQ(vec_elementAt(gAsnyx.groups, 0), nullptr);
  EXPECT_EQ(vec_indexOf((Vector *)vec_elementAt(gAsnyx.groups, 2), g1), 0u);
  EXPECT_EQ(vec_indexOf(gAsnyx.paPsects, g1), VEC_NOT_FOUND);
  EXPECT_NE(vec_indexOf(gAsnyx.paPsects, fn), VEC_NOT_FOUND);

  // intentry is code on the enhanced cores only (NYX16ZQ01 is NYX14E).
  astest::start("NYX16ZQ01");
  EXPECT_TRUE(asnyx_isCodePsect(psect("intentry")));
}
