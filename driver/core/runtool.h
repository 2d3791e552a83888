/*
** runtool: starting one pass of the build as a child program.
**
** run_tool takes the argument list a stage built, adds the options every
** pass shares, writes the arguments to a command file in the run directory
** (each argument on its own line, in the form the passes' argument reader
** gives back unchanged), starts the program with "@<command file>" as its
** only argument and turns its exit status into success or failure.  In the
** get and set modes of --getoption and --setoption it writes or replaces a
** pass's replaceable options instead.
**
** No module state of its own: the failed-pass counter and the descriptors
** saved at start belong to the driver's run (driver.h).
*/
#ifndef ORVIK_DRIVER_CORE_RUNTOOL_H
#define ORVIK_DRIVER_CORE_RUNTOOL_H

struct ArgList;

/* Runs the list's tool; true on success (or when a mode skips the run).
** Always frees the list. */
bool run_tool(ArgList *list);
/* blendr <source> <base>lst. */
bool run_c_listing(const char *base, const char *source);
/* The command-file line of one argument, interned; null when the reader
** could not give the argument back (a tab or line feed, or longer than its
** 2047-character word). */
const char *runtool_commandLine(const char *argument);

#endif
