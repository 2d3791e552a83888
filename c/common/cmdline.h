/*
** cmdline: the drivers' command-line reader.
**
** Turns argc/argv into a Vector of argument strings in command-line order:
** "@file" words are replaced in place by the words of that command file
** (read from standard input reopened on the file, to any depth), empty
** words are dropped, escape backslashes are removed and a --zeldebug option
** is handed to the trace facility.  Unescaped words are interned; a "@..."
** word that could not be expanded is kept as it was given.  Nothing is
** reported: a missing or unreadable command file simply stays a word.
**
** Module state: the program name (base name of the first argv[0] seen), the
** flag that a trace option was given, and the stack of command files being
** expanded (a file on it is not opened again, so a file naming itself ends).
** Single-threaded.
*/
#ifndef CMDLINE_H
#define CMDLINE_H

struct Vector;

/* Called with every raw argument, also those read from command files, before it is examined. */
typedef void (*CmdlineCallback)(const char *arg);

/* New Vector of the expanded arguments; argv[0] is not among them. */
Vector *cmdline_parse(int argc, char **argv, CmdlineCallback callback);
/* cmdline_parse without a callback; then the raw argv goes to the trace log when tracing is on. */
Vector *cmdline_read(int argc, char **argv);
/* cmdline_parse, then the same logging as cmdline_read. */
Vector *cmdline_parseLogged(int argc, char **argv, CmdlineCallback callback);
/* True once an argument beginning with --zeldebug has been seen. */
int cmdline_debugGiven(void);
/* The remembered program name; null before the first parse. */
const char *cmdline_progName(void);
/* Forgets the program name and the trace flag. */
void cmdline_reset(void);

#endif
