/*
** target: what the classic driver core asks of a device family.
**
** The core (driver/core) is built once and knows no family: every place
** where a family differs is either a target_* hook below or a value of the
** one TargetInfo record the family module defines.  A family module
** (driver/nyx18 for nyxc18) supplies every name declared here.
*/
#ifndef ORVIK_DRIVER_TARGET_H
#define ORVIK_DRIVER_TARGET_H

#include <cstdint>
#include <cstdio>

struct ArgList;
struct CfgRegister;
struct ChipInfo;
struct FeatureRow;
struct KeywordRecord;
struct Vector;
struct OptionRecord;

/* The values in which one family's core differs from another's. */
struct TargetInfo {
  const char *tools[2];           /* tool table indexes 3 and 4: code generator, assembler */
  KeywordRecord *ccmodeKeywords;  /* the --ccmode choice rows */
  KeywordRecord *runtimeKeywords; /* the --runtime keyword rows */
  const char *addressing;         /* value of the hex tool's -addressing= option (bytes per address) */
  const char *codeDelta;          /* value of the debug converter's --code-delta= option */
  uint32_t serialDigitsPerUnit;   /* hexadecimal digits of --serial per reserved unit */
  uint32_t serialDigitsRound;     /* added to the digit count before it is divided: a part unit counts or not */
  uint32_t checksumBytesPerUnit;  /* bytes of a stored checksum per reserved unit */
  int32_t checksumAlgorithm;      /* the algorithm a --checksum starts from */
  char stackCheckLetter;          /* appended to the code generator's -Og option; 0 for none */
  const char *familyName;         /* the devices this driver builds for, as messages name them */
  uint32_t archMask;              /* their architecture bits (chipinfo.h) */
  /* A device of another family named by --chip: null, fatal 2252; else
  ** fatal 922, the device not present in this description file of the
  ** device directory. */
  const char *chipFile;
  /* The interrupt and standard library of the code generator's main run,
  ** as base names for target_library_variant. */
  const char *intLibrary, *stdLibrary;
};

extern const TargetInfo target_info;

/* The family's version text, kept for banners and passes. */
const char *target_version_string(void);
/* The family's option defaults, after the table's own (c99: "--std=c99" was on the command line). */
void target_option_defaults(int c99);
/* The fill word a --checksum without --fill fills with, as text. */
const char *target_fill_value(void);
/* The code byte the hex tool stores with every checksum byte when the
** user's --checksum names no code of its own; 0 for none. */
int target_checksum_code(void);
/* A range an option (--rom, --ram) makes available. */
void target_add_range_option(OptionRecord *record, uint64_t lo, uint64_t hi);
/* A range an option removes or occupies (--rom, --ram, --serial, --checksum, --codeoffset). */
void target_range_option(OptionRecord *record, uint64_t lo, uint64_t hi);
/* --codeoffset: the program's lowest address. */
void target_codeoffset_option(OptionRecord *record, uint64_t value);
/* Adds the family's memory spaces to the driver's list (driver set-up). */
void target_add_spaces(void);
/* Builds the memory model of the selected device (after the device check). */
void target_build_memory_model(OptionRecord *record);
/* Once after the command line, before the C library directory is chosen
** and the floating-point sizes are checked: a family without a C99
** library for the device falls back to the C90 one. */
void target_check_c99_library(void);
/* Interrupt-vector and family configuration after the options. */
void target_configure(void);
/* Adds the predefined macros and type-size options of a front-end run on
** file (tool 1 preq, 12 the outside clang) to args. */
void target_predefined_macros(const char *file, ArgList *args, uint32_t tool);
void target_preq_macros(const char *file, ArgList *args);
void target_clang_macros(const char *file, ArgList *args);
/* A feature line of the code generator's list that the core does not read. */
void target_feature_marker(const char *name, const char *value);
/* Marks the program as a kvg one (from the feature list). */
void target_set_kvg(int on);
/* Not C99: a kvg program or --opt=local keeps float at 24 bits and double at 32. */
void target_kvg_sizes(void);

/* Pass options, appended to the pass's list in a fixed order. */
void target_parser_options(ArgList *args);
void target_codegen_options(ArgList *args);
/* Library files the code generator also reads: a new Vector of paths (may be empty). */
Vector *target_codegen_libraries(void);
Vector *target_codegen_extra_inputs(void);
/* first: the file is neither the code generator's output nor a start-up
** module deleted after the build; startup: the file is a start-up module. */
void target_assembler_options(ArgList *args, int first, int startup);
void target_hextool_options(ArgList *args);
/* The fill word of a --fill text (its first constant, C notation). */
uint64_t target_fill_word(const char *fill);
void target_romgen_options(ArgList *args, uint64_t formats);
/* Options put in front of the debug converter's list for one output format. */
void target_debug_converter_options(ArgList *args, uint64_t format);
const char *target_parser_output_suffix(void);
int target_is_vorn_mode(void);
/* Whether the family accepts a row of the front ends' keyword table. */
int target_feature_row_applies(const FeatureRow *row);

/* A runtime source the family wants compiled on demand; library: its
** output goes into a library rather than being an input itself. */
struct TargetSource {
  const char *path;
  int library;
};
/* The sources of a stage (0 after the user's sources, 1 after the feature
** list): a new Vector of TargetSource records from mem_alloc, which the
** caller frees with the Vector.  Another stage is a developer assertion. */
Vector *target_runtime_sources(uint32_t stage);

/* Library names: the peripheral library's path, a library name with the
** runtime prefix, and the standard or interrupt library's variant name. */
const char *target_plib_library(void);
const char *target_runtime_library_name(const char *name);
const char *target_library_variant(const char *name);

/* The device reader's range-key and number-key hooks. */
void target_debug_range_key(ChipInfo *ci, uint32_t key, uint32_t lo, uint32_t hi);
void target_number_key(ChipInfo *ci, uint32_t key, uint64_t value);

/* The link.  Option lists here are Vectors of UtilArg records (util.h), so
** that an option the user gave with the same key replaces the driver's. */
/* Every link before its start-up module; the run's first call adds nothing. */
void target_absolute_psect_options(Vector *list);
/* The prelink's options (also the first part of the final link's). */
void target_linker_options(Vector *list);
/* The final link's options; the only link's without a start-up module. */
void target_param_psect_options(Vector *list);
/* The body of the start-up module, between its option comment and its data psects. */
void target_write_startup_body(FILE *f, int prelink);
/* The configuration listing's hooks: one register's programming-unit layout
** (through config_setLayout), one word (its mask tells its width) and the
** filler of an address no register occupies. */
void target_config_layout(const CfgRegister *creg);
void target_write_config_word(FILE *f, uint64_t address, uint64_t mask, uint64_t value);
void target_write_config_filler(FILE *f, uint64_t address);
/* The psect-class descriptions of the memory summary (once the memory model exists). */
void define_psect_classes(void);
/* An absolute range the object reader found: 0 when no class cls exists,
** else the range is marked used in every class of its space and 1. */
int target_reserve_absolute(const char *cls, uint32_t address, uint32_t size);
/* After a successful link, before the map is read for the summaries. */
void target_trim_classes(void);

/* Hooks NYX18 leaves empty: every C99 compile's list, before each first-stage
** source, after a successful link stage, and with the help output. */
void target_source_hook(ArgList *args);
void target_start_hook(const char *file);
void target_main_hook(void);
void target_help_hook(void);

/* The device lists: the heading before the list lines, whether a device is
** left out of every list and page, one list line (0), the end of the list,
** and the interrupt section of a device's support page. */
void target_chipinfo_header(void);
int target_hide_chip(const ChipInfo *chip);
int target_chipinfo_line(FILE *file, const ChipInfo *chip);
void target_chipinfo_end(void);
void target_irq_table_page(const ChipInfo *chip);

/* Clears the family module's state (with driver_reset). */
void target_reset(void);
/* Called by the exit routine with the status. */
void target_cleanup(int status);

#endif
