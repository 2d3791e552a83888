/*
** memxml: the memory usage file for IDEs and build tools.
**
** One "memory" element per reported memory, each with its units, length,
** used and free counts, under the executable the build wrote.  With the
** xml selection only the program and data spaces are reported (as
** "program" and "data"); with xmlfull every visible space, by description.
**
** Module state: none.
*/
#ifndef ORVIK_DRIVER_CORE_MEMXML_H
#define ORVIK_DRIVER_CORE_MEMXML_H

#include <cstdint>

/* summary_bits: the --summary value (xml 0x20, xmlfull 0x40). */
void write_memory_xml(uint64_t summary_bits);

#endif
