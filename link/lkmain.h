/*
** lkmain: the linker's run.  linkra_main reads the command line, opens the
** outputs, runs the three passes over the inputs and commits the outputs
** only when no error was reported; linkra_exitRoutine drops every output
** not yet committed (alert's exit routine runs it before the process ends).
**
** Module state: the map and symbol-file outputs while a run has them open.
*/
#ifndef ORVIK_LINK_LKMAIN_H
#define ORVIK_LINK_LKMAIN_H

int linkra_main(int argc, char **argv);
void linkra_exitRoutine(void);

#endif
