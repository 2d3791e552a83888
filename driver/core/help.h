/*
** help: the driver's --help output.
**
** The option list (titled rows only, in name order, terminal rows marked)
** or the help of one option with its keyword list.  Works on a sorted copy
** of the table, never on the table the option engine has reordered.
**
** Module state: the synopsis buffer.
*/
#ifndef ORVIK_DRIVER_CORE_HELP_H
#define ORVIK_DRIVER_CORE_HELP_H

struct OptionRecord;

/* The --help handler; the engine's "<option>=help" shortcut calls it with
** no record and the text before "=help". */
void print_option_help(OptionRecord *record, const char *argument);
/* The usage form ("--chip=argument", "-Dargument", "--opt<=argument>"), in
** one static buffer that the next call overwrites. */
const char *option_synopsis(const OptionRecord *record);
/* Order of the list: nameless rows first by priority, then by name (bytes). */
int option_compareForHelp(const void *a, const void *b);

#endif
