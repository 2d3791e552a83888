/*
** output: the passes that turn the linked program into its images, debug
** files and libraries.
**
** romgen makes an image of one format from the linker's output object;
** mergix then merges the HEX inputs into an Intel HEX image and applies the
** fill, serial and checksum options; quillon converts the HEX image and the
** QDB file to a debug format; archon builds libraries.  Which formats are
** made comes from --output; the file extension of an image format comes
** from one table here.
**
** No module state.
*/
#ifndef ORVIK_DRIVER_CORE_OUTPUT_H
#define ORVIK_DRIVER_CORE_OUTPUT_H

#include <cstdint>

struct Vector;

/* --output bits of the images and debug formats. */
enum : uint64_t {
  OUT_TEK = 0x2, OUT_AAHEX = 0x4, OUT_MOT = 0x8, OUT_UBROF = 0x10, OUT_BIN = 0x20, OUT_COD = 0x400, OUT_COF = 0x800,
  OUT_CCOF = 0x1000, OUT_OMF = 0x8000, OUT_EOMF = 0x10000, OUT_INHX032 = 0x800000
};

/* The file extension of an image format ("hex" for a format without one). */
const char *output_formatExtension(uint64_t format);
/* romgen from the linker's output to hexFile; then mergix for Intel HEX and INHX032. */
bool run_object_to_hex(const char *hexFile, uint64_t format);
/* mergix on hexFile; false at once when hexFile is null. */
bool run_hex_tool(const char *hexFile, uint64_t format);
/* quillon for one format bit; true without a run for a bit it does not make. */
bool run_debug_converter(const char *hexFile, const char *qdbFile, uint64_t format);
/* archon o library modules... (modules: a Vector of names). */
bool build_library_from_list(const char *library, Vector *modules);

#endif
