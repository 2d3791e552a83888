/*
** link: the two linker runs and the runtime start-up module between them.
**
** The prelink places the program once with a provisional start-up module so
** that its symbol file tells the driver what the program holds; the final
** link writes the start-up module again from what the prelink revealed and
** makes the absolute object, the map, the symbol file and the QDB file.
** With the runtime no_startup bit there is only the final link, without a
** start-up module.  The module's frame is written here, its body by the
** family (target_write_startup_body).
**
** Module state: the names of the symbol, QDB and map files of the run and
** the software stack's range; link_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_LINK_H
#define ORVIK_DRIVER_CORE_LINK_H

#include <cstdint>
#include <cstdio>

#include "util.h"

struct Vector;

/* --runtime bits of the link. */
enum : unsigned long long { RT_KEEP = 0x10, RT_NO_STARTUP = 0x20, RT_CLINK = 0x800 };

/* Names the symbol file (-G or <output>.sym), the QDB file and the map (-M or a temporary .map). */
void link_setNames(void);
const char *link_symbolFile(void);
const char *link_qdbFile(void);
const char *link_mapFile(void);
/* Prelink (unless no_startup) and final link; true when both succeeded.
** Afterwards the symbol table holds the final symbol file. */
bool link_stage(void);
bool run_linker(int prelink, const char *base);
/* 1374 for a feature symbol's name (after "nosup@@") and its alternative text. */
void report_unsupported_feature(const char *nosupName, const char *alternative);
/* The feature text of a support symbol's name: "_" made blanks, "$" dropped
** (the character after it copied unchanged). Interned. */
const char *link_featureText(const char *name);
/* Pairs the nosup@@ and alt@@ symbols of the symbol table and reports them. */
void link_processSupportSymbols(void);
/* One command-line word as the start-up module's option comment shows it:
** control characters as \t, \n, \r or \xNN, so that no word can end the comment. */
const char *link_commentWord(const char *word);
/* Writes the start-up module's option comment of the command line to f. */
void link_writeOptionComment(FILE *f);
/* The software stack: fn is called for every unused range of every class
** of the prelink's QDB data (the family adds the bank ranges to STACK);
** STACK's largest free block, the lower of equal ones, becomes the stack
** range, passed on as "-ASTACK=0%Xh-0%Xh" and "-pstack=STACK".  Nothing
** without a STACK class; a range chosen before stays when nothing is free. */
void add_stack_psect_options(Vector *list, UnusedRangeFunc fn);
/* The software stack's range, once chosen (0 before). */
int link_stackRange(uint32_t *lo, uint32_t *hi);
void link_setStackRange(uint32_t lo, uint32_t hi);
/* The size list of --stack: the text after the chosen model's name and
** colon; null without one (every part automatic). */
const char *link_stackSizeText(void);
void link_reset(void);

#endif
