// cfgcode: NYX18 layout and placement of configuration values (see cfgcode.h).
#include "cfgcode.h"

#include "astarget.h"
#include "cfgdata.h"
#include "config.h"
#include "freecache.h"
#include "lexutil.h"
#include "list.h"
#include "sym.h"
#include "util.h"
#include "zeldebug.h"

namespace {

/* The psect of an address: ID memory or configuration memory. */
AsmSymbol *valuePsect(uint64_t address) {
  int idloc = is_useridmem(address);
  DB_ASSERT(idloc || is_configmem(address));
  return config_psect(idloc);
}

void place(uint64_t address, uint64_t value, uint16_t width) {
  // The ORG node comes first so that the data lands at the address. Sizing and the text writer
  // read op_value; the operand carries the same number as a literal.
  AsmSymbol *psect = valuePsect(address);
  OpNode *org = config_node(psect, TK_ORG, 0);
  org->op_value = (int64_t)address;
  org->op_1.kind = OK_LITERAL;
  expr_setConst(&org->op_1.value, (int64_t)address);
  OpNode *data = config_node(psect, TK_DATA, width);
  OpData *d = (OpData *)mem_alloc(sizeof(OpData));
  expr_setConst(&d->value, (int64_t)value);
  data->op_data = d;
}

}  // namespace

CfgLayout code_cfgLayout(const CfgRegister *reg) {
  // The mask counts for ID locations only: 0xFF gives {1, 1, 1} and 0xFFF gives {1, 2, 2}.
  if (!is_useridmem(reg->address)) return CfgLayout{2, 1, 2};
  if (reg->mask < 256) return CfgLayout{1, 1, 1};
  return CfgLayout{1, 2, 2};
}

void code_putConfigByte(uint64_t address, uint64_t mask, uint64_t value) {
  // The mask decides the width, not the value, so a small value in a wide register still gets
  // width 2.
  place(address, value, mask < 256 ? 1 : 2);
}

void code_padConfigByte(uint64_t address) { place(address, CFG18_FILL, 1); }
