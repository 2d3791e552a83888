/*
** passopt: start-up of a pass program and the options every pass shares.
**
** Words.  passopt_readWords gives a pass its command words: with no
** arguments they are read from stdin (osdep_readWords, prompting with the
** program name when stdin is a terminal); with exactly one argument that
** starts with "@" stdin is reopened on the named file and the words are read
** from it the same way (failure: fatal 141 "can't open command file", after
** passopt.stdinLost is set, since stdin is then closed); otherwise the words
** are argv itself.  Entry 0 of read words is the program name.
**
** Options.  A pass keeps one table of PassOptRow (name, takes a value,
** handler), ended by a row with a null name, and hands each option word to
** passopt_apply, which tries the pass's rows and then passopt_commonRows:
**
**   if (!passopt_apply(kPreqRows, w)) alert_msg(168, w);
**
** so a row of the pass's own table with the name of a common row overrides
** it, and such a row with a null handler removes the option from that pass
** (passopt_apply then returns 0 at once, as for an unknown word).  Matching:
**   PASSOPT_WORD   the whole word equals name ("--ver", "-dM");
**   PASSOPT_VALUE  the word starts with name and the rest is the value
**                  ("--edf=" gives the file name); a two-character name "-X"
**                  matches the letter in either case ("-e3" is "-E3");
**   PASSOPT_CASE   as PASSOPT_VALUE, but the letter's case must match
**                  (parn's "-P" and "-p").
** A handler gets the value ("" for PASSOPT_WORD) and the whole word.
**
** The common rows and what they do (the handlers are exported so that a
** pass can wrap one in a row of its own, for example to pass the format
** mode on to its scanner):
**   --edf=FILE     alert_loadMsgFile; failure prints the free text
**                  "Could not open error description file %s\n" and goes on.
**   --emax=N       alert_setErrorLimit(N); N is kept in passopt.errorLimit
**                  with errorLimitGiven set (preq applies its limit after
**                  the options, since dependency mode forces 1).
**   --disl=LIST, --msgdisable=LIST   alert_parseStateList.
**   --ver          version banner on stdout, then passopt.exitFn with
**                  status 1 when an error was reported before (a bad option
**                  ahead of --ver), else 0.
**   --zeldebug=S   zeldebug_parseOptions with the whole word (the trace
**                  reader takes the text after "="); passopt.zeldebugSeen.
**   -E             one digit alone: that format mode (alert_setFormatMode),
**                  kept in passopt.formatMode; nothing after the letter:
**                  passopt.emptyEMode when it is 0 or more, else no effect;
**                  any other text: stderr is reopened for appending on that
**                  file and made line-buffered with a 1024-byte buffer; when
**                  the file cannot be opened stderr stays as it was and,
**                  with passopt.errorFileRequired, fatal 141 "error".
**   -W             a level when the text after the letter starts with a
**                  digit or "-" (else 0); a "!" anywhere makes warnings
**                  count as errors; alert_setWarnLevel; passopt.warnLevel.
**
** How the passes' own rules differ (each keeps its own through its rows):
**   --disl=   preq: alert_parseStateList (the common row).  parn: every
**             non-zero number of the list is disabled with alert_setState
**             (its row calls passopt_onDisableNumbers).
**   --ver     a pass whose exit needs more than cleanExit(0) (parn flushes
**             stdout and runs its exit routine) sets passopt.exitFn.
**   --zeldebug= the whole word goes to zeldebug_parseOptions (a value
**             holding "=" would otherwise be cut); each pass keeps its own
**             logging of the command file after passopt_apply.
**   -E        preq: "-E" alone has no effect (emptyEMode -1) and an error
**             file that cannot be opened is fatal 141 (errorFileRequired);
**             parn: "-E" alone is style 1 (emptyEMode 1) and a file that
**             cannot be opened is ignored.  Each pass reads
**             passopt.formatMode afterwards (preq's scanner, parn's style).
**   -W        preq takes a level only after a digit or "-" ("-W!3" is level
**             0 with warnings as errors); parn skips one leading "!"
**             ("-W!3" is level 3; its row calls passopt_onWarnAfterBang).
**   @file     a failed command file is fatal 141 after passopt.stdinLost is
**             set, which parn's exit routine tests.
** Passes without some of the options (the overview lists which) remove
** them with null-handler rows.
**
** Module state: passopt (PassOptState), the per-pass settings the pass sets
** after passopt_reset and what the common options recorded.
*/
#ifndef ORVIK_COMMON_PASSOPT_H
#define ORVIK_COMMON_PASSOPT_H

#include <cstdint>

enum { PASSOPT_WORD = 0, PASSOPT_VALUE = 1, PASSOPT_CASE = 2 };

typedef void (*PassOptFn)(const char *value, const char *word);

struct PassOptRow {
  const char *name;  /* null ends the table */
  int takesValue;    /* PASSOPT_WORD, PASSOPT_VALUE or PASSOPT_CASE */
  PassOptFn fn;      /* null: the option does not exist in this pass */
};

struct PassOptState {
  /* Settings of the pass. */
  const char *progName;      /* entry 0 of read words and the prompt ["pass"] */
  void (*exitFn)(int status); /* ends the run after --ver [cleanExit, then exit] */
  int emptyEMode;            /* format mode of "-E" alone; -1 none [-1] */
  int errorFileRequired;     /* an -E file that cannot be opened is fatal 141 [0] */
  /* What start-up and the common options recorded. */
  const char *commandFile;   /* the "@" file the words came from, or null */
  int stdinLost;             /* stdin was closed by a failed reopen */
  uint32_t errorLimit;       /* --emax value [10] */
  int errorLimitGiven;
  int formatMode;            /* -E digit; -1 when none was given [-1] */
  int warnLevel;             /* -W level [0] */
  int zeldebugSeen;
};

extern PassOptState passopt;
extern const PassOptRow passopt_commonRows[];

/* Back to the defaults in brackets above. */
void passopt_reset(void);
/* The pass's words (see above); the count is returned, the vector (ending
** with null) is stored in *words. */
int passopt_readWords(int argc, char **argv, char ***words);
/* Runs the first row of passRows (may be null), else of the common rows,
** that matches word: 1 when one did and had a handler, 0 when the word is
** left to the caller. */
int passopt_apply(const PassOptRow *passRows, const char *word);

/* The common rows' handlers. */
void passopt_onEdf(const char *value, const char *word);
void passopt_onEmax(const char *value, const char *word);
void passopt_onStateList(const char *value, const char *word);
void passopt_onVersion(const char *value, const char *word);
void passopt_onZeldebug(const char *value, const char *word);
void passopt_onFormat(const char *value, const char *word);
void passopt_onWarn(const char *value, const char *word);
/* The parser's forms: each non-zero number of a comma-separated list is
** disabled; a level after one optional leading "!". */
void passopt_onDisableNumbers(const char *value, const char *word);
void passopt_onWarnAfterBang(const char *value, const char *word);

#endif
