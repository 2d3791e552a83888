// The DWARF sections of an ELF output (see qldwwrite.h).
#include "qldwwrite.h"

#include "alert.h"
#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwdie.h"
#include "qldwinfo.h"
#include "qldwline.h"
#include "qldwloc.h"
#include "qldwsmall.h"
#include "qlranges.h"
#include "qlsdb.h"
#include "qltype.h"
#include "zeldebug.h"

// Builds the DWARF sections of one output in a single pass that runs from start to end in
// dwarf_write. The address size and the ranges flag are settled first, because the writers' start
// calls depend on them. The modules and typedefs of the global block then feed the writers, whose
// finished bytes pass through dw_take into the DWARF section table. The output list is filled from
// that table last, so its entries point at bytes the table holds.
static uint8_t dw_addressSize(uint32_t requested) {
  switch (requested) {
  case 1:
  case 2:
  case 4:
  case 8: return (uint8_t)requested;
  case 3:
    DB_TRACEF("%s: WARNING: address can't be %u, changing it to be 4 bytes", "dwarf_write", requested);
    return 4;
  case 5:
  case 6:
  case 7:
    DB_TRACEF("%s: WARNING: address can't be %u, changing it to be 8 bytes", "dwarf_write", requested);
    return 8;
  default: alert_fatal(632, (unsigned long)requested);
  }
}

// Offset 0 is a filler here: the bytes come from memory, not from a place in an input file.
static void dw_take(uint32_t id, uint8_t *bytes, uint64_t size) { dwarf_section_set(id, size, 0, bytes); }

int dwarf_write(ElfOutSection out[DWARF_WRITE_MAX_SECTIONS], uint32_t *n) {
  *n = 0;
  SdbSymbol *global = sdb_model.global;
  if (global == nullptr) return 0;
  dwarf_sections_reset();
  int ranges = dwarf_settings.useRanges != DWARF_USE_NEVER;
  uint8_t a = dw_addressSize(dwarf_settings.addrSize);

  dwarf_abbrev_init();
  dwarf_info_init();
  dwarf_loc_init(a);
  dwarf_line_init(a);
  dwarf_pubnames_init();
  dwarf_aranges_init();
  if (ranges) dwarf_ranges_init(a);

  // Regrouping and range computation come before the loop, which hands the modules to
  // die_compile_unit.
  sdb_raise_all_files();
  sdb_calc_ranges();

  dwarf_die_reset();
  const SdbBlock *g = &global->sdb_block;
  for (uint32_t i = 0; i < g->bl_count; i++) {
    SdbSymbol *m = g->bl_members[i];
    if (m->sdb_sclass == sc_module || m->sdb_sclass == sc_asmodule) {
      die_compile_unit(m, a);
    } else if (m->sdb_sclass == sc_typedef && m->sdb_var.va_type != nullptr && m->sdb_var.va_type->ty_cnt != 0) {
      // The null and count tests before this make ty_elems[0] a valid element to register.
      const DebugType *t = m->sdb_var.va_type;
      die_register_global_type(m->sdb_name, type_last(t), &t->ty_elems[0], 1);
    }
  }

  uint8_t *bytes;
  uint64_t size;
  dwarf_abbrev_finish(&bytes, &size), dw_take(DWARF_SEC_ABBREV, bytes, size);
  dwarf_info_get_contents(&bytes, &size), dw_take(DWARF_SEC_INFO, bytes, size);
  dwarf_loc_get_contents(&bytes, &size), dw_take(DWARF_SEC_LOC, bytes, size);
  dwarf_line_finalize(&bytes, &size), dw_take(DWARF_SEC_LINE, bytes, size);
  dwarf_pubnames_get_contents(&bytes, &size), dw_take(DWARF_SEC_PUBNAMES, bytes, size);
  dwarf_aranges_get_contents(&bytes, &size), dw_take(DWARF_SEC_ARANGES, bytes, size);
  // The same flag guards start, fetch and output, so a ranges writer that was not started is not
  // asked for bytes.
  if (ranges) dwarf_ranges_get_contents(&bytes, &size), dw_take(DWARF_SEC_RANGES, bytes, size);

  static const uint32_t always[] = {DWARF_SEC_ABBREV, DWARF_SEC_INFO, DWARF_SEC_LINE};
  // At most 3 fixed sections, 1 for ranges and these 3 are put, which is exactly
  // DWARF_WRITE_MAX_SECTIONS.
  static const uint32_t ifSized[] = {DWARF_SEC_LOC, DWARF_SEC_PUBNAMES, DWARF_SEC_ARANGES};
  auto put = [&](uint32_t id) {
    const DwarfSectionRecord *r = dwarf_section_get(id);
    out[(*n)++] = ElfOutSection{dwarf_section_name(id), r->size, r->bytes};
  };
  for (uint32_t id : always) put(id);
  if (ranges) put(DWARF_SEC_RANGES);
  for (uint32_t id : ifSized)
    if (dwarf_section_get(id)->size != 0) put(id);
  return 0;
}
