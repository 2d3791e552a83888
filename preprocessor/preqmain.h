/*
** preqmain: the preprocessor's driver: one run from the command words to
** the closed output, and the exit routine.
**
** The program (preq.cpp) binds the process entry to preq_main and its
** cleanExit to preq_exitRoutine; a program that runs the pass more than
** once in one process puts every module back with preq_resetRun first.
**
** Module state: the dependency rule's target stem, the run-complete flag
** (an output file is kept only for a run that reached the end of its main
** input) and the exit routine's re-entry and finished flags.
*/
#ifndef PREQ_PREQMAIN_H
#define PREQ_PREQMAIN_H

/* The whole run; returns the exit status (through preq_exitRoutine). */
int preq_main(int argc, char **argv);
/* Closes the output (kept or thrown away) and finishes the trace package;
** the status to exit with: 1 when the output could not be written whole. */
int preq_exitRoutine(int status);
/* Every module of the pass back to the state of a fresh process. */
void preq_resetRun(void);

#endif
