/*
** preq2: the preprocessor's directives, conditionals and include search.
**
** control_line handles one line that starts with "#": the conditional
** stack (a base entry holding the active state and at most 31 open
** conditionals), #include with the search through the includer's directory
** and the -I list, #line, the message directives, #asm blocks, #pragma
** pass-through and the dialect forms (#fi in the Vorlink mode, #undefine
** and the IFDEF/IFNDEF lines of the Vorasm mode).
**
** Module state: the conditional stack and the in-directive flag.
*/
#ifndef PREQ2_H
#define PREQ2_H

#include <cstdint>

/* Set while a directive line is read: expansion does not look past its end. */
extern int gInDirective;

int control_line(int count);
void include_directive(void);
int open_include(const char *name, int quoted);
void vorasm_conditional(void);
int cond_active(void);
int cond_depth(void);
uint32_t cond_outermostLine(void);
/* No conditional open and the text active (a new run in the same process). */
void cond_resetRun(void);

#endif
