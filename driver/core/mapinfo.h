/*
** mapinfo: the linker's map read back into the memory model, and the
** memory reports printed from it.
**
** read_map_file files every psect line of the map's psect table under its
** class (a class the device does not have goes to the "OTHER" space); the
** printers then report the psect usage map, the class usage, the memory
** summary per space, the hex tool's usage map and the HEX file's digests.
** Every line goes through summary_print: to the given stream, or to the
** message output when the stream is null.  Sizes are held in bytes and
** divided by the unit's bytes when printed.
**
** Module state: the program-space usage the last memory summary found;
** mapinfo_reset clears it.
*/
#ifndef ORVIK_DRIVER_CORE_MAPINFO_H
#define ORVIK_DRIVER_CORE_MAPINFO_H

#include <cstdint>
#include <cstdio>

struct MemorySpace;

/* Adds the psects of the map's psect table to the classes of *spaces. */
void read_map_file(FILE *map, MemorySpace **spaces);

void print_psect_usage_map(FILE *out, MemorySpace *spaces);
/* Mode 0: the memory class usage; mode 1: the memory summary. */
void print_memory_summary(FILE *out, MemorySpace *spaces, int mode);
void print_class_usage(FILE *out, MemorySpace *spaces);
void print_memory_usage(FILE *out, MemorySpace *spaces);
/* Copies the usage map sections of the hex tool's log (null out: stdout). */
void print_hex_usage_map(FILE *out, FILE *log);
void print_hex_sha1(FILE *out, FILE *hex);
void print_hex_sha256(FILE *out, FILE *hex);
/* One rule of groups of the widths (ended by 0), '|' between groups. */
void print_rule(FILE *out, int fill, const uint32_t *widths);
void print_blank_rule(FILE *out, const uint32_t *widths);

/* Line helpers.  find_map_line rewinds and reads into buf the first line
** whose text after blanks and tabs begins with word and, when second is not
** null, contains it; null when there is none. */
char *find_map_line(FILE *map, const char *word, const char *second, char *buf, int size);
/* Tokens before the first one that begins with word; 0 when none does. */
uint32_t map_column_index(const char *line, const char *word);
/* Token n (0 first) of line into buf, or null when the line has fewer. */
const char *map_nth_token(const char *line, uint32_t n, char *buf, size_t size);

/* Used size of the "Program space" in its units, from the last memory summary. */
uint64_t mapinfo_programUsage(void);
void mapinfo_reset(void);

#endif
