/*
** mxopt: the hex tool's help table, its number syntaxes and its usage and
** banner texts.
**
** Every option parser of mergix reads its numbers here and reports a
** malformed word through usage_error with the option's help row, so the
** help table is the one place that names an option's syntax.  Two number
** syntaxes exist:
**   hexadecimal      hex digits with an optional "0x"/"0X" prefix;
**   decimal-or-prefixed  decimal ("1" to "9" first), octal (leading "0") or
**                    hexadecimal ("0x"); a letter among the digits, an "8"
**                    or "9" in an octal number or a "0b" prefix is bad.
** A value wider than 32 bits is fatal 2032 in both.
**
** Module state: none (the help table is constant).
*/
#ifndef ORVIK_HEX_MXOPT_H
#define ORVIK_HEX_MXOPT_H

#include <cstdint>

/* The help table in its printed order: id, name, syntax, example and
** description.  The long descriptions are lines joined by "\n\t". */
#define MXOPT_CK_TEXT                                                                                           \
  "Calculate a checksum between start and end addresses, store result at destination address.\n\t"             \
  "Optional controls are '+' add initial offset,\n\t"                                                           \
  "'w' non-zero width of result (in bits for SHA, bytes for all other algorithms; use negative width for "      \
  "little-endian result),\n\t"                                                                                  \
  "'t' specify trailing hexcode for each byte in result and optionally the number of bytes to output before " \
  "each trailing code (defaults to one),\n\t"                                                                   \
  "'g' select which algorithm to use when calculating a hash,\n\t"                                              \
  "'p' specify polynomial value when using CRC algorithms,\n\t"                                                 \
  "'r' calculate hash with data reserved in word of this width,\n\t"                                            \
  "'s' skip bytes in each word when calculating a hash, specify the word width and optionally the number of "   \
  "bytes to skip (defaults to one)"
#define MXOPT_FILL_TEXT                                                                                         \
  "Specify a code for filling unused memory locations within an address range, where\n\t"                       \
  "\"fill_expr\" can be a constant (e.g. 0x1234), a comma-separated list of constants (e.g. 5,076,0b1101)\n\t"  \
  "or a constant followed by an increment/decrement value (e.g. 0+=1 or 0xAA55-=0x1111).\n\t"                   \
  "\"wN\" is the width of each constant in bytes, specified by the numeral, N.\n\t"                             \
  "Specifying \"@address\" will put the fill expression at the address, while \"@address:end_address\" will "   \
  "fill an address range.\n\t"                                                                                  \
  "Leaving off the \"@address\" specification entirely (or using the keyword \"@unused\") will fill all "       \
  "unused memory."
#define MXOPT_FIND_TEXT                                                                                         \
  "Find occurances of an opcode within an address range, optionally masked with Mbitmask.\n\t"                  \
  "The numeral following the '/' specifies the X byte boundary that matching op-codes must align with.\n\t"     \
  "By adding 'w' mergix will issue a warning each time the opcode is found.\n\t"                                \
  "Text trailing the optional 't' is an explanitory title for this search. (Titles make warnings/logs more "    \
  "descriptive)\n\t"                                                                                            \
  "-FIND can be trailed with a ,REPLACE or DELETE specification."

#define MXOPT_HELP_ROWS(X)                                                                                      \
  X(MXH_INPUT, "file.hex", "[r[start]-[end]][sOffset],", "r0-1FFs1F00,",                                        \
    "Specify a hex input file. Optionally restrict input to r[start]-[end] range. Optionally address-shift "    \
    "code by [Offset]")                                                                                         \
  X(MXH_ADDRESSING, "-ADDRESSING", "=addrFormat", "=1",                                                         \
    "Specify the native input format for all address components in mergix options. (1 = byte address, 2 = "    \
    "word address)")                                                                                            \
  X(MXH_BREAK, "-BREAK", "=addr1[,addr2,...,addr10]", "=4000,8000",                                             \
    "Continuous data will break and recommence with a new record at these addresses.")                          \
  X(MXH_CK, "-CK", "=start-end@dest[+offset][wWidth][tCode][gAlgorithm][pPolynomial][rWidth][sWidth[.Bytes]]", \
    "=0-1FFF@5FFC+1234g5t34w-2p1021r2s4.2", MXOPT_CK_TEXT)                                                      \
  X(MXH_DELETE, ",DELETE", "", "=5200FFFFMFF00FFFF",                                                            \
    "Only used in conjunction with -FIND and not with any other specification. If the find code is found, "     \
    "delete it\n\tSee also -FIND")                                                                              \
  X(MXH_FILL, "-FILL", "=[wN:]fill_expr[@address:[end_address]]", "=0x1234+=0x78@1:0x7FF", MXOPT_FILL_TEXT)     \
  X(MXH_FIND, "-FIND", "=findcode[Mbitmask]@start-end[/align][w][tTitle]([,REPLACE=...]|[,DELETE])",            \
    "=C000FFE8MF000F000@0-FFFF/2wt\"ADD Instruction\",REPLACE...", MXOPT_FIND_TEXT)                             \
  X(MXH_FORMAT, "-FORMAT", "=INHXtype[,reclength]", "=INHX8M,16",                                               \
    "Specify what type of Intel HEX file to generate [INHX8M/INHX32/INHX032] and maximum number of bytes per "  \
    "record")                                                                                                   \
  X(MXH_HELP, "-HELP", "=option", "=CK", "Display all command line options, or show usage of one specific option.") \
  X(MXH_LOGFILE, "-LOGFILE", "=filename", "=logfile.txt", "Save a descriptive report to this file")             \
  X(MXH_MASK, "-MASK", "=hexcode@start-end", "=3FFF@0-1FFF",                                                    \
    "This hexadecimal mask will be logically ANDed with data in the address range given")                       \
  X(MXH_O, "-O", "filename", "output.hex", "Save the output to the file specified")                             \
  X(MXH_SERIAL, "-SERIAL", "=value[+/-incr]@address[+/-interval][r<repetitions>]", "=1234@3000",                \
    "Store a hex code (or series of codes) at a fixed address. Eg. serial number")                              \
  X(MXH_SIZE, "-SIZE", "", "", "Calculate the total data size of the HEX file")                                 \
  X(MXH_STRING, "-STRING", "@address[tCode]=\"Some string\"", "@3000=\"My favourite string\\n\"",               \
    "Embed an ASCII string at a fixed address Eg. time stamp. Optional 't' control = trail each byte in "       \
    "string with this hexcode")                                                                                 \
  X(MXH_STRPACK, "-STRPACK", "@address=\"Some string\"", "@3000=\"My favourite packed string\\n\"",             \
    "Embed and string-pack an ASCII string at a fixed address")                                                 \
  X(MXH_REPLACE, ",REPLACE", "=replacecode[Mbitmask]", "=5200FFFFMFF00FFFF",                                    \
    "Only used in conjunction with -FIND and not with any other specification. If the find code is found, "     \
    "replace it with this code\n\tSee also -FIND")                                                              \
  X(MXH_W, "-W", "level[!]", "9!", "Adjust the sensitivity of warnings, add '!' to stop on warnings")           \
  X(MXH_FORCE, "+", "<argument>", "input.hex +-SERIAL=1234@1000",                                               \
    "Prepend an argument with '+' to use forced storage ie. Any overlapping data will be overwritten")          \
  X(MXH_EDF, "--EDF", "=path", "=\"c:\\program files\\Corvane\\orvik\\v1.43\\en_msgs.txt\"",                    \
    "Specify path and filename of the message description file")                                                \
  X(MXH_EMAX, "--EMAX", "=number", "=8", "Set the maximum number of error messages before exiting")             \
  X(MXH_MSGDISABLE, "--MSGDISABLE", "=message list", "=962,1212",                                               \
    "Specify a comma-seperated list of warning message to disable")                                             \
  X(MXH_SLA, "--SLA", "=address", "=0x40000", "Set type 5 record, Start Linear Address, to the given address")  \
  X(MXH_VER, "--VER", "", "", "Print version information and quit")

enum MxHelpId {
#define MXOPT_ENUM(id, name, syntax, example, text) id,
  MXOPT_HELP_ROWS(MXOPT_ENUM)
#undef MXOPT_ENUM
  MXH_COUNT
};

struct MxHelpRow {
  const char *name, *syntax, *example, *text;
};
extern const MxHelpRow mxopt_help[MXH_COUNT];

/* The build number of the banner. */
#define MXOPT_BUILD 80118

/* Fatal 941 with the row's name and usage (for the input-file row the
** syntax comes before the name, as in its help). */
[[noreturn]] void usage_error(MxHelpId row);
/* The banner: 1030 with the build, the notice line and 1031 with prog. */
void print_version(const char *prog);
/* "-HELP" with value "" (the whole table) or "=<option>"; fatal 953 for an
** unknown option. */
void mxopt_printHelp(const char *prog, const char *value);

enum { MXNUM_HEX = 0, MXNUM_DEC = 1 };
/* Reads one number of the syntax at s: 1 with *out and *end (the first
** character after it) set, 0 when it is bad (nothing read).  A value wider
** than 32 bits is fatal 2032. */
int mxopt_number(const char *s, int syntax, uint32_t *out, const char **end);
/* The same with an optional leading "+" or "-" (the value negated, modulo
** 2 to the 32). */
int mxopt_signedNumber(const char *s, int syntax, uint32_t *out, const char **end);
/* A number of the syntax that must make up all of s, else usage_error(row). */
uint32_t mxopt_wholeNumber(const char *s, int syntax, MxHelpId row);

#endif
