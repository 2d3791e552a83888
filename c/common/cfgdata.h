/*
** cfgdata: the configuration database and the #pragma config parser.
**
** A configuration-data file describes the device's configuration registers
** (address, writable mask, default value), their settings (bit fields) and
** the settings' values, plus warning rules that fire when a combination of
** values is programmed.  The module reads the file named by --cfgdata= on
** first use, answers lookups by name and address, programs registers and
** settings while refusing contradictory reprogramming, evaluates the rules
** after every change, and splits the arguments of #pragma config into
** SETTING=VALUE pairs.
**
** Module state (one database per run): the file name, the enabled, ready and
** ignore-rules flags, the registers in file order with their tables by
** address and by name, the warning rules and the register iterator.
*/
#ifndef ORVIK_C_COMMON_CFGDATA_H
#define ORVIK_C_COMMON_CFGDATA_H

#include <cstdint>

struct Vector;
struct HashTable;

/* Programming state of a setting, and of a register (CFG_NAME: through its
** settings, CFG_LITERAL: as a whole). */
enum {
  CFG_NAME = 0,       /* a setting: programmed with a value record */
  CFG_LITERAL = 1,    /* a setting: programmed with a right-aligned literal */
  CFG_UNPROGRAMMED = 2
};

struct CfgSetting;
struct CfgValue;

/* One CWORD line. */
struct CfgRegister {
  uint64_t address;
  uint64_t mask;
  uint64_t defvalue;
  uint64_t cr_value;              /* starts at defvalue */
  HashTable *cr_settingsByName;   /* made with the first setting */
  Vector *cr_settings;            /* CfgSetting, file order */
  uint32_t cr_state;              /* CFG_NAME, CFG_LITERAL or CFG_UNPROGRAMMED */
  Vector *cr_names;               /* texts, or null */
  const char *cr_chosen;
  int cr_written;                 /* set by the parser once written out */
};

/* One CSETTING line: a bit field of its register. */
struct CfgSetting {
  Vector *cs_names;
  const char *cs_chosen;          /* the name used last in #pragma config */
  const char *cs_description;
  uint64_t mask;                  /* in register position, never 0 */
  HashTable *cs_valuesByName;
  Vector *cs_values;              /* CfgValue, file order */
  int cs_written;
  uint32_t cs_state;              /* CFG_NAME, CFG_LITERAL or CFG_UNPROGRAMMED */
  CfgRegister *cs_register;
  CfgValue *cs_current;           /* CFG_NAME: the value record */
  uint64_t cs_literal;            /* CFG_LITERAL: right-aligned, within the field */
};

/* One CVALUE line. */
struct CfgValue {
  Vector *cv_names;
  const char *cv_chosen;
  const char *cv_description;
  uint64_t value;                 /* in register position */
  int cv_flag;
  CfgSetting *cv_setting;
};

/* One CMSG line: a warning rule. */
struct CfgCmsg {
  uint32_t msgno;
  Vector *settings;               /* CfgSetting */
  Vector *values;                 /* CfgValue, one per setting */
  int reported;
};

typedef void (*CfgPragmaCallback)(const char *name, const char *value);

/* Database: a new file (the old database is freed), switching off, state. */
void cfg_set_filename(const char *name);
void cfg_disable(void);
int cfg_enabled(void);
int cfg_is_ready(void);
void cfg_set_ignore_cmsgs(int flag);

/* Registers. */
uint32_t cfg_num_regs(void);
void cfg_rewind_regs(void);
CfgRegister *cfg_next_reg(void);
void cfg_sort_regs(void);
CfgRegister *cfg_find_reg_by_name(const char *name);
CfgRegister *cfg_find_reg_by_addr(uint64_t address);

/* Settings and values. */
CfgSetting *cfg_find_setting(const char *name);
CfgValue *cfg_find_value(const CfgSetting *setting, const char *name);
CfgValue *cfg_find_value_by_field(const CfgSetting *setting, uint64_t field);
Vector *cfg_reg_settings(const CfgRegister *reg);
uint32_t cfg_reg_num_settings(const CfgRegister *reg);
uint32_t cfg_setting_num_values(const CfgSetting *setting);
const char *cfg_get_reg_name(const CfgRegister *reg);
const char *cfg_get_setting_name(const CfgSetting *setting);
const char *cfg_get_value_name(const CfgValue *value);
uint64_t cfg_get_setting_value(const CfgSetting *setting);
uint64_t cfg_field_down(const CfgSetting *setting, uint64_t v);
uint64_t cfg_field_up(const CfgSetting *setting, uint64_t v);
uint64_t cfg_field_mask(const CfgSetting *setting, uint64_t v);

/* A C number (decimal, 0x hexadecimal, leading-0 octal; trailing text allowed). */
int cfg_parse_number(const char *text, uint64_t *out);

/* Programming.  kind CFG_NAME takes value, CFG_LITERAL takes literal (right-aligned). */
int cfg_set_setting(CfgSetting *setting, uint32_t kind, CfgValue *value, uint64_t literal);
int cfg_set_setting_by_name(CfgSetting *setting, const char *name);
int cfg_set_setting_literal(CfgSetting *setting, uint64_t number);
int cfg_set_reg_value(CfgRegister *reg, uint64_t number);
int cfg_set_reg_string(CfgRegister *reg, const char *text);
CfgSetting *cfg_set_by_names(const char *name, const char *text);

/* #pragma config: tokens is a Vector of texts; cb gets each SETTING=VALUE pair. */
void cfg_parse_pragma(Vector *tokens, CfgPragmaCallback cb);

#endif
