// The NYX18 build of the assembler core and the configuration hooks:
// CONFIG settings placed as values of the config and idloc psects, unit
// padding, temporary labels, DABS symbols, the predefined symbol, and the
// node-list helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "as18test.h"
#include "cfgcode.h"
#include "nodes.h"
#include "vector.h"

using as18test::numbers;
using as18test::Options;

namespace {

Options withConfig(const char *device, const char *cfgdata) {
  Options o;
  o.device = device;
  o.cfgdata = cfgdata;
  return o;
}

#define CFGDIR ORVIK_SOURCE_DIR "/data/dat/cfgdata/"

/* The (address, width, value) triples of a value psect: ORG and DATA pairs. */
struct Placed {
  int64_t address;
  uint16_t width;
  int64_t value;
};

std::vector<Placed> placed(AsmSymbol *psect) {
  std::vector<Placed> out;
  auto n = as18test::nodesOf(psect);
  for (size_t i = 0; i + 1 < n.size(); i += 2) {
    EXPECT_EQ(n[i]->op_type, (uint32_t)TK_ORG);
    EXPECT_EQ(n[i + 1]->op_type, (uint32_t)TK_DATA);
    out.push_back({n[i]->op_value, n[i + 1]->op_subop, n[i + 1]->op_data->value.v_offs});
  }
  return out;
}

}  // namespace

TEST(As18Core, ConfigurationValues) {
  as18test::parse("config OSC=HS\n", withConfig("NYX18ZQ01", CFGDIR "nyx18zq01.cfgdata"));
  cfg_make_psects();
  AsmSymbol *config = gConfig.configPsect;
  ASSERT_NE(config, nullptr);
  EXPECT_STREQ(config->s_name, "config");
  EXPECT_EQ(config->s_psect.p_space, 4);
  EXPECT_EQ(config->s_psect.p_delta, 1);
  EXPECT_EQ(config->s_psect.p_noexec, 1);
  EXPECT_EQ(config->s_flags & (PF_ABS | PF_OVRLD | PF_GLOBAL), (uint64_t)(PF_ABS | PF_OVRLD | PF_GLOBAL));
  EXPECT_EQ(config->s_psect.p_class, sym_lookup("CONFIG", SYM_CLASS));
  // A configuration word was programmed: every register of configuration
  // memory is placed (default_configs auto), one byte each.
  auto v = placed(config);
  ASSERT_EQ(v.size(), 14u);
  for (size_t i = 0; i < v.size(); i++) {
    EXPECT_EQ(v[i].address, 0x300000 + (int64_t)i);
    EXPECT_EQ(v[i].width, 1);
  }
  EXPECT_EQ(v[1].value, 0x02);  // CONFIG1H with OSC=HS
  EXPECT_EQ(v[0].value, 0x00);  // CONFIG1L's default
  EXPECT_EQ(gConfig.idlocPsect, nullptr);

  as18test::parse("config IDLOC0=0x41\n", withConfig("NYX18ZQ01", CFGDIR "nyx18zq01.cfgdata"));
  cfg_make_psects();
  ASSERT_NE(gConfig.idlocPsect, nullptr);
  EXPECT_EQ(gConfig.idlocPsect->s_psect.p_space, 5);
  EXPECT_EQ(gConfig.idlocPsect->s_psect.p_class, sym_lookup("IDLOC", SYM_CLASS));
  auto id = placed(gConfig.idlocPsect);
  ASSERT_EQ(id.size(), 1u);
  EXPECT_EQ(id[0].address, 0x200000);
  EXPECT_EQ(id[0].width, 1);
  EXPECT_EQ(id[0].value, 0x41);

  // 16-bit ID locations take one 2-byte value each.
  as18test::parse("config IDLOC0=0x1234\n", withConfig("NYX18J02", CFGDIR "nyx18j02.cfgdata"));
  cfg_make_psects();
  ASSERT_NE(gConfig.idlocPsect, nullptr);
  id = placed(gConfig.idlocPsect);
  ASSERT_EQ(id.size(), 1u);
  EXPECT_EQ(id[0].address, 0x200000);
  EXPECT_EQ(id[0].width, 2);
  EXPECT_EQ(id[0].value, 0x1234);
  EXPECT_TRUE(numbers().empty());
}

TEST(As18Core, UnitGapsArePaddedWithFillBytes) {
  // A device whose configuration memory has a register at 0x300000 only: its
  // unit (two registers) has a gap at 0x300001.
  char path[] = "/tmp/as18cfgXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string data = "CWORD:300000:FF:FF:CONFIG1L\n";
  ASSERT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
  close(fd);
  as18test::parse("config CONFIG1L=0x12, pad_punits=on\n", withConfig("NYX18ZQT1", path));
  cfg_make_psects();
  unlink(path);
  ASSERT_NE(gConfig.configPsect, nullptr);
  auto v = placed(gConfig.configPsect);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].address, 0x300000);
  EXPECT_EQ(v[0].value, 0x12);
  EXPECT_EQ(v[1].address, 0x300001);
  EXPECT_EQ(v[1].width, 1);
  EXPECT_EQ(v[1].value, (int64_t)CFG18_FILL);
}

TEST(As18Core, TemporaryLabelsDabsAndPredefinedSymbols) {
  auto n = as18test::parse("1: nop\nbra 1b\nbra 1f\n1: nop\ndabs 1,0x100,4,buf\nmovlw __MIRABEL__\n");
  ASSERT_EQ(n.size(), 7u);
  // The layout's addresses; the first walk fills the table, the second
  // resolves the references in output order.
  for (size_t i = 0; i < n.size(); i++) n[i]->op_address = (uint32_t)(2 * i);
  std::vector<int64_t> targets;
  for (int walk = 0; walk < 2; walk++) {
    tlab_reset();
    for (OpNode *node : n) {
      if (node->op_type == OPT_TLABEL) tlab_define(node->op_tlabel, node);
      uint8_t k = node->op_1.value.v_rtype;
      if (walk == 1 && (k == AV_TLABB || k == AV_TLABF))
        targets.push_back(tlab_lookup((uint32_t)node->op_1.value.v_offs, k == AV_TLABB ? T_BACKLABEL : T_FWDLABEL).v_offs);
    }
  }
  EXPECT_EQ(targets, std::vector<int64_t>({0, 8}));
  AsmSymbol *buf = sym_lookup("buf", SYM_ORDINARY);
  EXPECT_EQ(buf->s_value.v_offs, 0x100);
  EXPECT_TRUE(buf->s_flags & ASM_DABS_FLAG);
  EXPECT_EQ(ASM_DABS_FLAG, 0x10000000ull);
  EXPECT_TRUE(buf->s_flags & SF_GLOBAL);
  EXPECT_EQ(n[6]->op_1.value.v_offs, 1);
  EXPECT_TRUE(numbers().empty());
}

TEST(As18Core, MacrosAndRepeats) {
  // The core's macro recorder and expansion with the NYX18 token codes;
  // LOCAL names ("??nnnn") are words of their own in every expansion.
  auto n = as18test::parse("m macro v\n movlw v\n endm\n m 5\n rept 2\n nop\n endm\n"
                           "t macro\n local here\nhere: bra here\n endm\n t\n t\n");
  std::vector<uint32_t> types;
  for (OpNode *node : n) types.push_back(node->op_type);
  EXPECT_EQ(types, std::vector<uint32_t>({TK_ENDM, TK_MOVLW, TK_ENDM, TK_INHERENT, TK_INHERENT, TK_ENDM,
                                          OPT_LABEL, TK_BRA, OPT_LABEL, TK_BRA}));
  ASSERT_EQ(n.size(), 10u);
  EXPECT_EQ(n[1]->op_1.value.v_offs, 5);
  EXPECT_NE(n[6]->op_label, n[8]->op_label);
  EXPECT_EQ(n[7]->op_1.value.v_base, n[6]->op_label);
  EXPECT_EQ(n[9]->op_1.value.v_base, n[8]->op_label);
  EXPECT_TRUE(numbers().empty());
}

TEST(As18Core, NodeRunsAndBackwardSearch) {
  auto n = as18test::parse("l1: nop\nl2: clrw\nl3: sleep\nl4: halt\n");
  ASSERT_EQ(n.size(), 8u);
  // From halt back to the label l3; clrw lies past the limit, l3's node.
  EXPECT_EQ(nodes_findBackward(n[7], OPT_LABEL, n[0]), n[6]);
  EXPECT_EQ(nodes_findBackward(n[5], TK_INHERENT, n[4]), nullptr);
  EXPECT_EQ(nodes_findBackward(n[5], TK_INHERENT, n[0]), n[3]);
  // The run l1: nop moves behind l3: sleep.
  nodes_moveRun(n[0], n[1], n[5]);
  auto m = as18test::nodesOf(gSym.current);
  std::vector<OpNode *> want = {n[2], n[3], n[4], n[5], n[0], n[1], n[6], n[7]};
  EXPECT_EQ(m, want);
  EXPECT_EQ(m[4]->op_prev, n[5]);
  EXPECT_EQ(n[6]->op_prev, n[1]);
}

// The object writer orders psects deepest "with=" chain member first and,
// at equal depth, the newest psect first.
TEST(As18Core, PsectOrderIsDepthThenNewestFirst) {
  as18test::parse(
      "psect sa,class=CODE,reloc=2,with=sb\n"
      "psect sb,class=CODE,reloc=2,with=sc\n"
      "psect sc,class=CODE,reloc=2\n"
      "psect sd,class=CODE,reloc=2\n"
      "psect se,class=CODE,reloc=2\n");
  EXPECT_TRUE(numbers().empty());
  Vector *v = psect_orderWith();
  std::vector<std::string> names;
  for (uint32_t i = 0; i < vec_size(v); i++) names.push_back(((AsmSymbol *)vec_elementAt(v, i))->s_name);
  vec_destroy(v);
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"sc", "sb", "se", "sd", "sa"}));
  uint32_t prev = UINT32_MAX;
  for (size_t i = 5; i < names.size(); i++) {  // the predefined psects, newest first
    AsmSymbol *p = sym_lookup(names[i].c_str(), SYM_PSECT);
    EXPECT_EQ(p->s_psect.p_depth, 1u);
    EXPECT_LT(p->s_serial, prev);
    prev = p->s_serial;
  }
}
