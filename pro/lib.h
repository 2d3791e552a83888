/*
** lib: the libraries of intermediate-code modules.
**
** After all intermediate files the reader scans the library arguments.  A
** library holds a directory (per module its size, name and the names it
** defines) and then the module bodies, those of intermediate code stored
** scrambled.  A module is read only when it defines something the program
** still needs, or a "$root$" name not taken before; reading it may make
** further modules needed, so the selection repeats until a whole pass
** takes nothing.  Object modules of a mixed library are never read.
**
** Module state: gLib (the current library number, which numbers the
** functions of the module being read, and the "$root$" names taken);
** lib_reset.
*/
#ifndef ORVIK_PRO_LIB_H
#define ORVIK_PRO_LIB_H

#include <cstdint>

struct IcodeReader;
struct Vector;

struct LibState {
  uint32_t libNum;   /* the library (from 1) whose module is being read; 0 outside */
  Vector *rootNames; /* interned "$root$" names already taken */
  Vector *entered;   /* while a module is read: the names entered into the symbol
                     ** table or first used by assembly (the only ways a name
                     ** becomes needed), so that only their candidates are
                     ** examined again */
};
extern LibState gLib;

void lib_reset(void);

typedef int (*LibNeedsFunc)(const char *name);
typedef void (*LibReadFunc)(IcodeReader *reader);

/* Scans the library paths in order and reads the modules selected (a
** library that cannot be opened is 140, except in summary mode; a
** directory that ends early or names a body beyond the file is 300). */
void libScan(Vector *libraries, LibNeedsFunc needed, LibReadFunc readModule);
/* Whether the program still needs a definition of name: a symbol declared
** and not defined (marked as asked for), or a name only assembly uses
** that the target does not leave (target_libSkipsName). */
int libNeedsSymbol(const char *name);
/* Reads one module body at the reader as an input of its own. */
void libReadModule(IcodeReader *reader);

#endif
