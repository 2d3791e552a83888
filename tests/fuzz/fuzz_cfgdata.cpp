/*
** Fuzz target "cfgdata": a configuration-data file.  The input is the file.
** It is read on the first lookup; then every register is looked up by name
** and address, every setting and value by name and by field, each setting is
** programmed with each of its values and with a literal (so the warning
** rules run and contradictory reprogramming is refused), each register with
** its default value and as a text, and a #pragma config made of the file's
** own names goes through the pragma splitter.  Naming no file at the end
** frees the database, so what stays allocated after an input is a leak.
*/
#include <cstdint>

#include "cfgdata.h"
#include "fuzz_harness.h"
#include "stringcache.h"
#include "vector.h"

static volatile uint64_t gSink;

static void sink(uint64_t v) { gSink = gSink * 31 + v; }

static void program(const char *name, const char *value) { sink(cfg_set_by_names(name, value) != nullptr); }

static void askSetting(CfgSetting *s, Vector *pragma) {
  const char *sname = cfg_get_setting_name(s);
  sink(cfg_find_setting(sname) == s);
  sink(cfg_get_setting_value(s));
  for (uint32_t k = 0; k < cfg_setting_num_values(s) && k < 64; k++) {
    CfgValue *v = (CfgValue *)vec_elementAt(s->cs_values, k);
    const char *vname = cfg_get_value_name(v);
    sink(cfg_find_value(s, vname) == v);
    sink(cfg_find_value_by_field(s, cfg_field_down(s, v->value)) != nullptr);
    sink(cfg_field_mask(s, cfg_field_up(s, v->value)));
    sink(cfg_set_setting_by_name(s, vname));
    if (k == 0 && vec_size(pragma) < 64) {
      vec_add(pragma, stringcache_printf("%s=%s", sname, vname));
      vec_add(pragma, ",");
    }
  }
  sink(cfg_set_setting_literal(s, 1));
  sink(cfg_set_setting(s, CFG_LITERAL, nullptr, 0));
}

static void body(void *path) {
  cfg_set_filename((const char *)path);
  cfg_set_ignore_cmsgs(0);
  sink(cfg_is_ready());
  Vector *pragma = vec_new();
  cfg_rewind_regs();
  for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) {
    const char *rname = cfg_get_reg_name(r);
    if (rname) sink(cfg_find_reg_by_name(rname) == r);
    sink(cfg_find_reg_by_addr(r->address) != nullptr);
    for (uint32_t i = 0; i < cfg_reg_num_settings(r) && i < 64; i++)
      askSetting((CfgSetting *)vec_elementAt(cfg_reg_settings(r), i), pragma);
    sink(cfg_set_reg_value(r, r->defvalue));
    sink(cfg_set_reg_string(r, "0x1"));
    if (rname && vec_size(pragma) < 64) {
      vec_add(pragma, rname);
      vec_add(pragma, "=");
      vec_add(pragma, "0");
    }
  }
  cfg_sort_regs();
  sink(cfg_num_regs());
  cfg_parse_pragma(pragma, program);
  vec_destroy(pragma);
  cfg_set_filename(nullptr);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_tempFile(0, ".cfgdata");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  fuzz_run(body, (void *)fuzz_tempFile(0, ".cfgdata"));
  return 0;
}
