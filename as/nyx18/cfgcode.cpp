// cfgcode: NYX18 layout and placement of configuration values (see cfgcode.h).
#include "cfgcode.h"

#include "astarget.h"
#include "cfgdata.h"
#include "freecache.h"
#include "lexutil.h"
#include "list.h"
#include "sym.h"
#include "util.h"
#include "zeldebug.h"

namespace {

/* The psect of an address, made on first use.  The kind word carries the
** psect's flags beside the psect namespace bit, so the lookup never meets a
** psect of the same name that the source declared. */
AsmSymbol *valuePsect(uint64_t address) {
  int idloc = is_useridmem(address);
  DB_ASSERT(idloc || is_configmem(address));
  AsmSymbol **slot = idloc ? &gConfig.idlocPsect : &gConfig.configPsect;
  if (*slot == nullptr) {
    AsmSymbol *p = sym_lookup(idloc ? "idloc" : "config", SYM_PSECT | (uint32_t)(PF_ABS | PF_OVRLD | PF_GLOBAL));
    p->s_psect.p_delta = 1;
    p->s_psect.p_space = idloc ? 5 : 4;
    p->s_psect.p_noexec = 1;
    p->s_psect.p_class = sym_lookup(idloc ? "IDLOC" : "CONFIG", SYM_CLASS);
    *slot = p;
  }
  return *slot;
}

OpNode *valueNode(AsmSymbol *psect, uint32_t type, uint16_t subop) {
  OpNode *n = op_alloc();
  n->op_file = gLex.curFile;
  n->op_line = gLex.asmLine;
  n->op_comment = list_takePending();
  op_append(psect, n);
  n->op_type = type;
  n->op_subop = subop;
  return n;
}

void place(uint64_t address, uint64_t value, uint16_t width) {
  AsmSymbol *psect = valuePsect(address);
  OpNode *org = valueNode(psect, TK_ORG, 0);
  org->op_value = (int64_t)address;
  org->op_1.kind = OK_LITERAL;
  expr_setConst(&org->op_1.value, (int64_t)address);
  OpNode *data = valueNode(psect, TK_DATA, width);
  OpData *d = (OpData *)mem_alloc(sizeof(OpData));
  expr_setConst(&d->value, (int64_t)value);
  data->op_data = d;
}

}  // namespace

CfgLayout code_cfgLayout(const CfgRegister *reg) {
  if (!is_useridmem(reg->address)) return CfgLayout{2, 1, 2};
  if (reg->mask < 256) return CfgLayout{1, 1, 1};
  return CfgLayout{1, 2, 2};
}

void code_putConfigByte(uint64_t address, uint64_t mask, uint64_t value) {
  place(address, value, mask < 256 ? 1 : 2);
}

void code_padConfigByte(uint64_t address) { place(address, CFG18_FILL, 1); }
