/*
** codedecl: the NYX18 target's part of declaration completion.  Once the
** front end has completed a declaration it hands the symbol here: interrupt
** functions are classified and, on a device without a vector table,
** recorded as the high- or low-priority one; qualifiers the target does not
** support are reported and dropped; constant objects move to program
** space; absolute constants are recorded for the table-pointer width; and
** absolute objects are checked against the device's RAM.
**
** Module state: none of its own; it writes gHighIsr and gLowIsr, gStartup's
** absolute-constant record, and the symbol.
*/
#include <cstring>
#include <string>

#include "alert.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "interrupts.h"
#include "main.h"
#include "registry.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vorn.h"
#include "vector.h"

/* Qualifier bits of the NYX18 rows. */
enum : uint64_t {
  DQ_VOLATILE = 0x2,
  DQ_FAR = 0x4,
  DQ_NEAR = 0x8,
  DQ_LOWPRI = 0x2000,
  DQ_CONST = 0x200000,
  DQ_ROM = 0x400000,
  DQ_OVERLAY = 0x1000000,
  DQ_EEPROM = 0x4000000
};

static int dc_vorn(void) { return cmode_test(6) != 0; }

static int dc_isFunction(Symbol *s) {
  Type *t = typeUnqual(s->s_type);
  return t != nullptr && t->t_item == T_FTN;
}

/* Reports 1324 with the qualifier's name and drops it, when s carries it. */
static void dc_dropQual(Symbol *s, uint64_t bit, const char *name) {
  if (!(typeQuals(s->s_type) & bit)) return;
  alert_msg(1324, name);
  s->s_type = typeRemoveQual(s->s_type, bit);
}

/* The highest data address the device's RAM spaces cover. */
static uint64_t dc_ramTop(void) {
  uint64_t top = 0;
  for (uint32_t i = 0; gSpace.all != nullptr && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (v->v_space != 1 || v->v_size == 0 || v == gSpace.abs) continue;
    if (v->v_class != nullptr && v->v_class->name != nullptr && strncmp(v->v_class->name, "SFR", 3) == 0) continue;
    uint64_t last = (uint64_t)v->v_low + v->v_size - 1;
    if (last > top) top = last;
  }
  return top;
}

/* Whether the file lies in the install's include directory (or in the
** directory of its device headers). */
static int dc_inIncludeDir(const char *file) {
  const char *inc = reg_instdir(REG_INCLUDE);
  if (file == nullptr || inc == nullptr) return 0;
  const char *slash = strrchr(file, '/');
  if (slash == nullptr) return 0;
  std::string dir(file, (size_t)(slash - file)), want(inc);
  while (want.size() > 1 && want.back() == '/') want.pop_back();
  /* The device headers that <zel.h> selects lie in its proc/. */
  return dir == want || dir == want + "/proc";
}

void targetFinishDecl(Symbol *s) {
  noteSetjmp(s);
  int_classifyISR(s);
  if (symIsLocalStatic(s)) {
    dc_dropQual(s, DQ_FAR, "far");
    dc_dropQual(s, DQ_NEAR, "near");
  }
  if ((symIsLocalStatic(s) || s->s_storage == AUTOVAR) && symLookupLocal(s, "__address__") != nullptr)
    alert_msg(1457, symSourceName(s));
  dc_dropQual(s, DQ_OVERLAY, "overlay");
  if (typeQuals(s->s_type) & DQ_EEPROM) {
    alert_msg(2026, "eeprom");
    s->s_type = typeRemoveQual(s->s_type, DQ_EEPROM);
  }
  uint64_t q = typeQuals(s->s_type);
  if ((q & DQ_CONST) && s->s_storage > 3 && !(dc_vorn() && (q & DQ_ROM))) s->s_space = gSpace.code;
  if (s->s_flags & ABSADDR) s->s_track |= 0x10;
  if (dc_isFunction(s)) {
    if (gCg.chip != nullptr && !chip_supportsIVT(gCg.chip)) {
      if (int_isISR(s)) {
        if (typeQuals(s->s_type) & DQ_LOWPRI) gLowIsr = s;
        else gHighIsr = s;
      }
      return;
    }
  }
  vornFinishDecl(s);
  if (dc_vorn() && (typeQuals(s->s_type) & DQ_ROM)) {
    s->s_type = typeAddQual(s->s_type, DQ_CONST);
    if (s->s_storage <= 3) {
      alert_msg(2257);
    } else if (vornSymSectionSpace(s) != nullptr) {
      vornPlaceRomObject(s);
    } else {
      /* Without a section a rom object is a plain constant. */
      s->s_type = typeRemoveQual(s->s_type, DQ_ROM);
      s->s_space = gSpace.code;
    }
  }
  q = typeQuals(s->s_type);
  if ((q & DQ_CONST) && (s->s_flags & ABSADDR)) {
    gStartup.absConstSeen = 1;
    if (s->s_addr > gStartup.absConstTop) gStartup.absConstTop = s->s_addr;
    return;
  }
  if (s->s_storage == AUTOVAR) {
    if (typeIsBit(typeUnqual(s->s_type))) alert_msg(698);
    return;
  }
  if (!(s->s_flags & ABSADDR) || dc_isFunction(s)) return;
  uint64_t addr = typeIsBit(typeUnqual(s->s_type)) ? s->s_addr >> 3 : s->s_addr;
  VarSpace *v = s->s_space;
  if (v != nullptr && v != gSpace.abs && addr >= v->v_low && addr < (uint64_t)v->v_low + v->v_size) return;
  s->s_space = gSpace.data;
  if (addr > dc_ramTop() && !dc_inIncludeDir(s->s_filename)) alert_msg(1262, symSourceName(s), "data");
}
