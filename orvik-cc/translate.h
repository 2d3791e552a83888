/*
** translate: the translators of the gcc-style options that steer outputs,
** passes, the preprocessor, the assembler, the linker, pass-through words and
** diagnostics (translate.cpp), the device, the language, optimisation,
** memory and runtime features (translate_target.cpp), and the device lists
** (devices.cpp).  Each is an OptionTranslator (gccopt.h) named by its table
** row.
**
** A NYX build (type bit 2 or 4) gets the classic option set of orvik and the
** classic drivers; a TAMB build (type 8) gets gcc options for the outside
** TAMB compiler driver.  Without a device (type 0) the NYX forms are used.
** Options a family does not support give warning 1428 naming the word.
**
** Module state (translate_state): the flags and lists the translators set
** during the one top-level translation and the engine's defaults read at its
** end; translate_reset clears them.  The fields under "device and language"
** belong to the translators of those options and are only read here.
*/
#ifndef ORVIK_ORVIKCC_TRANSLATE_H
#define ORVIK_ORVIKCC_TRANSLATE_H

#include <cstdint>

struct Vector;

struct TranslateState {
  int compileOnly;     /* -c on NYX */
  uint32_t verbose;    /* one per -v */
  int noWarnings;      /* -w on NYX */
  Vector *libNames;    /* interned -l names in order (NYX) */
  Vector *libDirs;     /* "" then the -L directories in order (NYX); null before the first -L */
  int errFormat, warnFormat, msgFormat;  /* -Xorvik --errformat... and its kin */
  int warnLevel;       /* -mwarn on NYX */
  int strict;          /* "--strict" given once */
  int noExecute;       /* -### on NYX: show the back end's command, run nothing */
  /* Inputs seen by the file-kind callback. */
  int cInput, asmInput, ppAsmInput;
  /* Device and language. */
  int stdGiven;          /* -std or -ansi */
  int c90;               /* the C90 standard selected */
  int callgraph;         /* the -mcallgraph translator ran */
  const char *deviceName;  /* remembered by -mcpu */
  int deviceGiven;       /* -mdevice */
  int constDataGiven;    /* -mconst-data-in-progmem or its negation */
  int dfpGiven;          /* -mdfp */
  int builtins;          /* -mprint-builtins on TAMB: the list is printed after the translation */
};
extern TranslateState translate_state;

void translate_reset(void);

#define TRANSLATE_FN(name) int name(int type, const char *word, Vector *out, Vector *words, uint32_t index)
/* Outputs and passes. */
TRANSLATE_FN(translate_pass);  /* the word unchanged */
TRANSLATE_FN(translate_compileOnly);
TRANSLATE_FN(translate_verbose);
TRANSLATE_FN(translate_preprocessOnly);
TRANSLATE_FN(translate_output);
TRANSLATE_FN(translate_noExecute);
TRANSLATE_FN(translate_saveTemps);
TRANSLATE_FN(translate_version);
/* Preprocessor. */
TRANSLATE_FN(translate_joinedOrNext);  /* -D, -U, -I */
TRANSLATE_FN(translate_comments);
TRANSLATE_FN(translate_listHeaders);
TRANSLATE_FN(translate_listMacros);
TRANSLATE_FN(translate_depend);  /* the -M family */
TRANSLATE_FN(translate_wp);
TRANSLATE_FN(translate_xpreprocessor);
TRANSLATE_FN(translate_nostdinc);
TRANSLATE_FN(translate_language);
TRANSLATE_FN(translate_asmWithCpp);
/* Assembler. */
TRANSLATE_FN(translate_assembler);  /* the -Wa container */
TRANSLATE_FN(translate_asmList);
TRANSLATE_FN(translate_xassembler);
/* Linker. */
TRANSLATE_FN(translate_linker);  /* the -Wl container */
TRANSLATE_FN(translate_memorySummary);
TRANSLATE_FN(translate_dataInit);
TRANSLATE_FN(translate_map);
TRANSLATE_FN(translate_nostdlib);
TRANSLATE_FN(translate_nodefaultlibs);
TRANSLATE_FN(translate_nostartfiles);
TRANSLATE_FN(translate_xlinker);
TRANSLATE_FN(translate_library);
TRANSLATE_FN(translate_libraryDir);
/* Pass-through. */
TRANSLATE_FN(translate_xparser);  /* -Xparser, -Xparn, -Xclang */
TRANSLATE_FN(translate_xorvik);
TRANSLATE_FN(translate_pragmaconfig);
TRANSLATE_FN(translate_zeldebug);
/* Output formats and diagnostics. */
TRANSLATE_FN(translate_debugFormat);  /* -gdwarf-3, -gcoff, -ginhx32, -ginhx032 */
TRANSLATE_FN(translate_noWarnings);
TRANSLATE_FN(translate_pedantic);
TRANSLATE_FN(translate_warnLevel);
TRANSLATE_FN(translate_maxErrors);
/* Device and language (translate_target.cpp). */
TRANSLATE_FN(translate_cpu);
TRANSLATE_FN(translate_device);
TRANSLATE_FN(translate_dfp);
TRANSLATE_FN(translate_std);  /* -std, -ansi */
TRANSLATE_FN(translate_ext);  /* -mext, -mqcl */
TRANSLATE_FN(translate_char);
TRANSLATE_FN(translate_shortDouble);
TRANSLATE_FN(translate_shortFloat);
TRANSLATE_FN(translate_c90lib);
/* Optimisation. */
TRANSLATE_FN(translate_optimize);  /* -O0..-O3, -Og, -Os, -flocal, -fasmfile */
/* Memory, target and output settings: NYX "<classic option>=v"; TAMB below. */
#define TRANSLATE_SETTINGS(X)                       \
  X(translate_addrqual, "--addrqual", UNSUPPORTED)  \
  X(translate_emi, "--emi", UNSUPPORTED)            \
  X(translate_errata, "--errata", SKIPBUG)          \
  X(translate_stack, "--stack", UNSUPPORTED)        \
  X(translate_summary, "--summary", UNSUPPORTED)    \
  X(translate_undefints, "--undefints", UNSUPPORTED) \
  X(translate_checksum, "--checksum", UNSUPPORTED)  \
  X(translate_codeoffset, "--codeoffset", PASSED)   \
  X(translate_cp, "--cp", UNSUPPORTED)              \
  X(translate_debugger, "--debugger", UNSUPPORTED)  \
  X(translate_serial, "--serial", UNSUPPORTED)      \
  X(translate_codecov, "--codecov", PASSED)         \
  X(translate_rom, "--rom", UNSUPPORTED)            \
  X(translate_ram, "--ram", UNSUPPORTED)
#define TRANSLATE_SETTING_FN(fn, classic, tamb) TRANSLATE_FN(fn);
TRANSLATE_SETTINGS(TRANSLATE_SETTING_FN)
#undef TRANSLATE_SETTING_FN
TRANSLATE_FN(translate_reserve);
TRANSLATE_FN(translate_isa);
TRANSLATE_FN(translate_callgraph);
TRANSLATE_FN(translate_maxinyx);  /* -mmaxichip, -mmaxinyx */
TRANSLATE_FN(translate_shroud);
/* Runtime features: NYX "--runtime=" with the sign of the word ('-' for a
** "-mno"/"-fno" word) and the feature, with ":value" where the feature takes
** the word's "=" text; TAMB below. */
#define TRANSLATE_RUNTIME(X)                               \
  X(translate_rtPlib, "plib", UNSUPPORTED, 0)              \
  X(translate_rtIvt, "ivt", PASSED, 1)                     \
  X(translate_rtDownload, "download", PASSED, 0)           \
  X(translate_rtStackcall, "stackcall", PASSED, 0)         \
  X(translate_rtResetbits, "resetbits", UNSUPPORTED, 0)    \
  X(translate_rtConfig, "config", PASSED, 0)               \
  X(translate_rtOsccal, "osccal", PASSED, 0)               \
  X(translate_rtOscval, "oscval", PASSED, 1)               \
  X(translate_rtKeep, "keep", UNSUPPORTED, 0)              \
  X(translate_rtFlp, "flp", PASSED, 0)                     \
  X(translate_rtClink, "clink", UNSUPPORTED, 0)            \
  X(translate_rtCmacros, "cmacros", UNSUPPORTED, 0)
#define TRANSLATE_RUNTIME_FN(fn, feature, tamb, value) TRANSLATE_FN(fn);
TRANSLATE_RUNTIME(TRANSLATE_RUNTIME_FN)
#undef TRANSLATE_RUNTIME_FN
TRANSLATE_FN(translate_constData);
/* Device lists and target information (devices.cpp). */
TRANSLATE_FN(translate_targetHelp);
TRANSLATE_FN(translate_printDevices);
TRANSLATE_FN(translate_printNyxDevices);
TRANSLATE_FN(translate_printBuiltins);
#undef TRANSLATE_FN

#endif
