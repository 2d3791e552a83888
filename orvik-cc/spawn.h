/*
** spawn: the fronts' back-end run.
**
** A translated vector (element 0 the program, then its words) is run by
** argument vector and waited for; its words reach the program directly or
** through a command file, "@" and the file's name, one word a line.  The
** command file is an exclusive temporary (mode 0600) that the support
** library removes at exit and on a fatal signal.  With a verbose count
** (translate.h) the command line is echoed on stdout first.
*/
#ifndef ORVIK_ORVIKCC_SPAWN_H
#define ORVIK_ORVIKCC_SPAWN_H

struct Vector;

/* Runs v through a command file when force is set or the command line is
** longer than the host allows, else directly.  The child's exit status, or
** -1 when the command file cannot be made. */
int orvikcc_spawn(Vector *v, int force);
/* One word as a command-file line (interned): every backslash, apostrophe,
** blank and double quote escaped by a backslash, and the whole in double
** quotes when it holds white space. */
const char *orvikcc_cmdFileWord(const char *word);
/* The words after element 0, joined by blanks (interned). */
const char *orvikcc_joinWords(const Vector *v);
/* The NYX road's message layout: the default messages with the error,
** warning and advisory formats set for this process and, through the
** MRB_*_FORMAT variables, for every child. */
void orvikcc_nyxLayout(void);
/* Appends the three format words of that layout to out, each unless
** -Xorvik already passed that format. */
void orvikcc_addFormatWords(Vector *out);

#endif
