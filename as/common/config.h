/*
** config: the configuration and ID-location words that CONFIG directives
** program.  Each CONFIG item names a configuration register, one of its
** settings or a pseudo-setting of the assembler and gives it a value by
** value name or as a number; items go to the device database's
** configuration data (cfgdata.h) while the source is parsed.  After the
** parse cfg_make_psects turns the programmed registers into the absolute
** psects "config" and "idloc": per word an ORG and a DW node, preceded by
** comment lines that describe every setting, which the object writer
** writes like any other data.  A target whose registers form programming
** units (ASM_CONFIG_UNITS) places them through its own hooks instead, a
** unit at a time.
**
** Pseudo-settings (CONFIG_PSEUDO_SETTINGS): kind 0 takes on or off, kind 1
** off, auto or always (0, 1, 2).
**
** Module state (ConfigState): the pseudo-settings' values, the two seen
** flags (a configuration word, an ID-location word was programmed), the
** registers programmed by CONFIG, and the two psects once made;
** config_reset.
*/
#ifndef ORVIK_AS_CONFIG_H
#define ORVIK_AS_CONFIG_H

#include <cstdint>

struct AsmSymbol;
struct CfgRegister;
struct OpNode;
struct Vector;

/* X(id, name, kind, default) */
#define CONFIG_PSEUDO_SETTINGS(X)                 \
  X(IGNORE_CMSGS, "ignore_cmsgs", 0, 1)           \
  X(APPLY_MASK, "apply_mask", 0, 1)               \
  X(PAD_PUNITS, "pad_punits", 0, 0)               \
  X(DEFAULT_IDLOCS, "default_idlocs", 1, 0)       \
  X(DEFAULT_CONFIGS, "default_configs", 1, 1)

enum {
#define CONFIG_X(id, name, kind, def) CFGP_##id,
  CONFIG_PSEUDO_SETTINGS(CONFIG_X)
#undef CONFIG_X
  CFGP_COUNT
};

struct ConfigState {
  int pseudo[CFGP_COUNT];
  int configSeen;          /* a CONFIG item reached a register in configuration memory */
  int idlocSeen;           /* ... in user-ID memory */
  Vector *programmed;      /* CfgRegister with the "programmed" flag */
  AsmSymbol *configPsect, *idlocPsect;
};
extern ConfigState gConfig;

void config_reset(void);

/* CONFIG name = value-name, and name = number. */
void cfg_prog_with_name(const char *name, const char *valueName);
void cfg_prog_with_value(const char *name, uint64_t number);
/* After the parse: the programmed words as the "config" and "idloc" psects. */
void cfg_make_psects(void);
/* The "config" (or, for ID memory, "idloc") psect, made on first use with
** the target's delta (ASM_CONFIG_DELTA), and a node appended to it at the
** current source position with the pending comments. */
AsmSymbol *config_psect(int idloc);
OpNode *config_node(AsmSymbol *psect, uint32_t type, uint16_t subop);
/* Appends an ORG and a DW node of one word to the psect of its memory. */
void cfg_emitWord(uint64_t address, uint64_t value, int applyMask);
/* The comment lines of a register's settings (pending for the next node). */
void cfg_commentSettings(const CfgRegister *reg);

/* Programming-unit layout of a register: registers per unit, address step
** between them and the unit's alignment (all non-zero, registers * delta
** <= alignment, which config_checkLayout asserts). */
struct CfgLayout {
  uint32_t registers, delta, alignment;
};
void config_checkLayout(uint32_t registers, uint32_t delta, uint32_t alignment);

/* Supplied by a target that lays its registers out in units (its target
** header defines ASM_CONFIG_UNITS): the layout of a register, and the nodes
** that place one value (its width from the mask) or one fill byte. */
CfgLayout code_cfgLayout(const CfgRegister *reg);
void code_putConfigByte(uint64_t address, uint64_t mask, uint64_t value);
void code_padConfigByte(uint64_t address);

#endif
