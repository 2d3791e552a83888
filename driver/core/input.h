/*
** input: the driver's inputs, sorted by kind.
**
** Every word of the command line that is not an option names an input;
** classify_driver_input asks the file identification for its kind and puts
** it into the lists below (a source also names the file its first stage
** will make: an assembly source its object, a C source its intermediate
** code).  A memory XML input names where the memory XML goes.  A linker
** script is no input of this driver.
**
** Module state: gInputs; input_reset clears it (with driver_reset).
*/
#ifndef ORVIK_DRIVER_CORE_INPUT_H
#define ORVIK_DRIVER_CORE_INPUT_H

#include <cstdint>

#include "fileutils.h"

struct Vector;

struct DriverInputs {
  Vector *cSources;    /* C sources, USB descriptions and preprocessed C */
  Vector *asmSources;
  Vector *parnFiles;   /* intermediate code, given or to be made */
  Vector *parnLibs;    /* libraries of intermediate code */
  Vector *objects;     /* objects and object libraries, given or to be made */
  Vector *hexFiles;    /* Intel HEX images to merge */
  uint32_t count;      /* inputs classified */
  const char *memoryXml;  /* absolute path of the memory XML, or null */
};

extern DriverInputs gInputs;

/* Sorts one input into gInputs and returns its kind.  An input that cannot
** be read is fatal 141, one of no kind the driver takes fatal 894. */
FileKind classify_driver_input(const char *name);
void input_reset(void);

#endif
