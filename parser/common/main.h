/*
** main: the parser driver: program-wide settings, the command line, the
** files and temporaries of one run, signal handling and the exit routine.
**
** Module state: the settings (gParn), the open side files (cross-reference,
** prototype), the temporaries this process created, the header area held
** in memory until the unit is parsed whole (so that an interrupted or fatal
** run leaves the header line alone), and the exit flags.  Single-threaded;
** the signal handler touches only the temporaries' names and the alarm.
*/
#ifndef ORVIK_PARSER_MAIN_H
#define ORVIK_PARSER_MAIN_H

#include <cstdint>
#include <cstdio>

struct ParnSettings {
  int rich;               /* --richparn (lean by default) */
  int constAuto;          /* --constauto */
  int shroud;             /* --shroud */
  int libBuild;           /* --lib */
  int kvg;                /* on unless --minkvg */
  int boolType;           /* --bool= */
  int longLong;           /* --longlong=, -O */
  int legacyConfig;       /* --legacy_config= */
  int noProtoIsVoid;      /* --no-prototype-is-void= (on by default) */
  int lexTypes;           /* --lextypes=on */
  int strict;             /* -strict */
  int bitKeyword;         /* -B */
  int persistentFar;      /* -F */
  int featureRecords;     /* -fp */
  int shortLong;          /* -J */
  int listing;            /* -L */
  int mainExit;           /* -M */
  int builtins;           /* -RI */
  int assignInit;         /* -R */
  int sourceComments;     /* -S */
  int unsignedChar;       /* -U */
  int noTailSharing;      /* -V */
  int yCount;             /* -Y */
  int initAssign;         /* -I= */
  uint64_t autoQuals;     /* -A */
  uint64_t staticQuals;   /* -H */
  uint64_t initQuals;     /* -I */
  uint32_t identLength;   /* -N: 31 to 255 */
  int msgStyle;           /* -E digit */
  int warnLevel;          /* -W */
  int protoVoid;          /* -p (rather than -P) */
  const char *fiPath;     /* --fipath= */
  const char *udfFile;    /* --udf= */
  const char *xrefName;   /* -C */
  int xref;               /* -C given */
  const char *inputName;
  const char *outputName;
  const char *stringTempName;
  const char *bodyTempName;
};
extern ParnSettings gParn;

extern FILE *gXrefFile;   /* -C, or null */
extern FILE *gProtoFile;  /* -P/-p, or null */

/* The entry routine: the whole run; returns the exit status. */
int parn_main(int argc, char **argv);
/* Settings to their defaults (the size and qualifier tables included). */
void parn_defaults(void);
/* One option: parn's rows, then the options common to all passes (passopt);
** 0 when taken.  An unknown option reports error 168 and ends the run with
** status 255. */
int parn_option(const char *arg);
/* Ends the run with status 4 when a hang-up, interrupt or terminate signal
** has arrived (the handler only records it); the lexer calls it between lines. */
void parn_signalCheck(void);
/* Points the lexer's pragma, asm, attribute and section hooks at the pragma,
** writer, attribute and section modules (parn_main does it at start-up). */
void parn_installLexHooks(void);
/* The exit routine (cleanExit forwards here): closes and removes what this run made. */
void parn_exitRoutine(void);
/* The driver and the modules that keep state from one run to the next back
** to the state of a fresh process, for a program that runs the pass more
** than once (the tables that parn_main's own start-up sets up are left to it). */
void parn_resetRun(void);

#endif
