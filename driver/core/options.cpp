// options: the classic driver's option table, its keyword tables and help.
#include <cstring>

#include "driver.h"
#include "target.h"

// An option row stores only the table's address, so its length is lost; this null-named row marks
// the end and must stay last.
#define KW_END {0, nullptr, nullptr, nullptr, 0}

// Semicolons separate alternative spellings of one value. Bit 0x1 is part of every numbered level
// and of speed and space, so these include what asm selects alone, while asmfile's 0x2 is in none
// of them. The names 4 to 9 share 0x10001, so co.opt cannot tell them apart; speed is that value
// plus 0x20000 and space plus 0x40000. The bits of debug, local and stable are in no level.
static KeywordRecord kwOpt[] = {
    {0x101, "1", "Optimization level 1", nullptr, 0},
    {0x10201, "2", "Optimization level 2", nullptr, KW_DEFAULT},
    {0x10001, "4", nullptr, nullptr, 0},
    {0x10001, "5", nullptr, nullptr, 0},
    {0x10001, "6", nullptr, nullptr, 0},
    {0x10001, "7", nullptr, nullptr, 0},
    {0x10001, "8", nullptr, nullptr, 0},
    {0x10001, "9", nullptr, nullptr, 0},
    {0x30001, "3;speed", "Favor speed over space", nullptr, 0},
    {0x50001, "s;space", "Favor space over speed", nullptr, 0},
    {0x80000, "g;debug", "Favor accurate debugging", nullptr, 0},
    {0x200000, "local", "Localized optimizations", nullptr, 0},
    {0x100000, "stable;invariant", nullptr, nullptr, 0},
    {0x1, "asm", nullptr, nullptr, 0},
    {0x2, "asmfile", "Optimize assembly files", nullptr, 0},
    KW_END};
static KeywordRecord kwStd[] = {{1, "c89;c90", "ISO C90 (ANSI)", nullptr, 0}, {2, "c99", "ISO C99", nullptr, 0}, KW_END};
// The values are single bits and skip 2, so they cannot serve as a running index.
static KeywordRecord kwDebugger[] = {
    {1, "none", "No debugger", nullptr, 0},           {4, "pylon2", "Pylon 2 debugger", nullptr, 0},
    {8, "pylon3", "Pylon 3 debugger", nullptr, 0},    {16, "nyxkit2", "NyxKit 2 debugger", nullptr, 0},
    {32, "nyxkit3", "NyxKit 3 debugger", nullptr, 0}, {64, "frostline", "Frostline debugger", nullptr, 0},
    KW_END};
// Keywords are text, so each level from -9 to 9 needs its own row. Negative levels are stored as
// two's complement: -9 becomes 0xFFFFFFFFFFFFFFF7 and has to be read through a signed type before
// it is compared. The option ranks 2010, just ahead of apply_warning_level at 2009.
static KeywordRecord kwWarn[] = {
    {(uint64_t)-9, "-9", nullptr, nullptr, 0}, {(uint64_t)-8, "-8", nullptr, nullptr, 0},
    {(uint64_t)-7, "-7", nullptr, nullptr, 0}, {(uint64_t)-6, "-6", nullptr, nullptr, 0},
    {(uint64_t)-5, "-5", nullptr, nullptr, 0}, {(uint64_t)-4, "-4", nullptr, nullptr, 0},
    {(uint64_t)-3, "-3", nullptr, nullptr, 0}, {(uint64_t)-2, "-2", nullptr, nullptr, 0},
    {(uint64_t)-1, "-1", nullptr, nullptr, 0}, {0, "0", "Default warning level", nullptr, KW_DEFAULT},
    {1, "1", nullptr, nullptr, 0},             {2, "2", nullptr, nullptr, 0},
    {3, "3", nullptr, nullptr, 0},             {4, "4", nullptr, nullptr, 0},
    {5, "5", nullptr, nullptr, 0},             {6, "6", nullptr, nullptr, 0},
    {7, "7", nullptr, nullptr, 0},             {8, "8", nullptr, nullptr, 0},
    {9, "9", nullptr, nullptr, 0},             KW_END};
// Each value is one bit, so psect, mem and sha1 together are 1 + 2 + 128 = 131. write_memory_xml
// tests 64 in this value, so xmlfull prevails when xml is given too, and changing that bit means
// changing the test as well.
static KeywordRecord kwSummary[] = {
    {1, "psect", "Summary of psect usage", nullptr, 0},       {16, "class", "Summary of class usage", nullptr, 0},
    {2, "mem", "Summary of memory usage", nullptr, KW_DEFAULT}, {4, "hex", "Summary of addresses within HEX file", nullptr, 0},
    {8, "file", "Confirm summary to file", nullptr, 0},       {32, "xml", "Memory usage XML", nullptr, 0},
    {64, "xmlfull", "Full memory usage XML", nullptr, 0},     {128, "sha1", "SHA-1 of the HEX file", nullptr, 0},
    {256, "sha256", "SHA-256 of the HEX file", nullptr, 0},   KW_END};
static KeywordRecord kwInfo[] = {
    {1, "builtins", nullptr, nullptr, 0}, {2, "defines", nullptr, nullptr, 0}, {4, "defvals", nullptr, nullptr, 0},
    {8, "devices;chips", nullptr, nullptr, 0}, {16, "headers", nullptr, nullptr, 0}, {32, "conf", nullptr, nullptr, 0},
    KW_END};
// Twenty separate bits, 0x1 to 0x80000. Names are text even where they look like numbers: 4000
// stands for 0x1, and FW4000 is another bit, 0x1000. No row is marked KW_DEFAULT because the
// default depends on the device; the option therefore ranks 1984, after --chip at 1990 and
// device_check at 1985.
static KeywordRecord kwErrata[] = {
    {0x1, "4000", "Program memory boundary", nullptr, 0},   {0x2, "fastints", "Fast interrupt shadow registers", nullptr, 0},
    {0x4, "lfsr", "LFSR instruction", nullptr, 0},          {0x8, "minus40", "Program memory reads at -40 degrees", nullptr, 0},
    {0x10, "reset", "GOTO instruction at the reset vector", nullptr, 0}, {0x20, "bsr15", "Flag BSR being set to 15", nullptr, 0},
    {0x40, "daw", "Broken DAW instruction", nullptr, 0},    {0x80, "eedat", "Read of EEDATA after a write", nullptr, 0},
    {0x100, "eeadr", "Setting of EEADR before a read", nullptr, 0}, {0x200, "eelvd", "LVD stabilization before EEPROM writes", nullptr, 0},
    {0x400, "fllvd", "LVD stabilization before flash writes", nullptr, 0}, {0x800, "tblwtint", "Interrupts during table writes", nullptr, 0},
    {0x1000, "FW4000", "Program memory boundary (flash)", nullptr, 0}, {0x2000, "resetram", "RAM contents after reset", nullptr, 0},
    {0x4000, "fetch", "Instruction fetch after a table read", nullptr, 0}, {0x8000, "clocksw", "Clock switching", nullptr, 0},
    {0x10000, "branch", "Branching over a table read", nullptr, 0}, {0x20000, "brknop2", "NOP after a breakpoint", nullptr, 0},
    {0x40000, "nvmreg", "NVM register access", nullptr, 0}, {0x80000, "bsr63", "Flag BSR being set to 63", nullptr, 0},
    KW_END};
static KeywordRecord kwUndefints[] = {{1, "ignore", "Leave unassigned vectors unprogrammed", nullptr, 0},
                                      {2, "reset", "Program a reset at unassigned vectors", nullptr, 0},
                                      {4, "swbp", "Program a software breakpoint", nullptr, 0}, KW_END};
static KeywordRecord kwAddrqual[] = {{1, "ignore", "Ignore qualifiers", nullptr, KW_DEFAULT}, {2, "request", "Request the space", nullptr, 0},
                                     {4, "require", "Require the space", nullptr, 0}, {8, "reject", "Reject qualifiers", nullptr, 0}, KW_END};
// Zero means no coverage, so co.codecov can be tested for truth, unlike co.callgraph.
static KeywordRecord kwCodecov[] = {{0, "none", "No code coverage", nullptr, 0}, {1, "ram", "Code coverage in RAM", nullptr, 0}, KW_END};
// The fourth column is where the argument after the colon goes, one slot per model. Value 1 << i
// belongs to slot i: compiled 1 to slot 0, hybrid 2 to slot 1, software 4 to slot 2.
static KeywordRecord kwStack[] = {
    {1, "compiled;nonreentrant", "Compiled stack", &co.stackSizes[0], 0},
    {2, "hybrid", "Hybrid stack", &co.stackSizes[1], 0},
    {4, "software;reentrant", "Software stack", &co.stackSizes[2], 0}, KW_END};
static KeywordRecord kwPragmaconfig[] = {{1, "driver", nullptr, nullptr, 0}, {2, "as", nullptr, nullptr, 0}, KW_END};
// The values are bits with gaps and out of ascending order, so a new format needs a bit checked
// against all rows. Only elf has a place for an argument, co.elfArg.
static KeywordRecord kwOutput[] = {
    {0x1, "intel;inhx32", "Intel HEX", nullptr, 0},      {0x8, "mot;motorola;s19", "Motorola S19", nullptr, 0},
    {0x20, "bin;binary", "Binary image", nullptr, 0},    {0x4000, "elf", "ELF/DWARF", &co.elfArg, 0},
    {0x1000, "ccof;ccoff;cpcoff", "Corvane NYX COFF", nullptr, 0}, {0x200000, "lib", "Object library", nullptr, 0},
    {0x400000, "lpp", "P-code library", nullptr, 0},    {0x2000000, "a", nullptr, nullptr, 0},
    {0x800000, "inhx032", "Intel HEX with initial offset", nullptr, 0}, KW_END};
static KeywordRecord kwChar[] = {{1, "unsigned", "Unsigned char", nullptr, 0}, {2, "signed", "Signed char", nullptr, 0}, KW_END};
// Zero is the standard graph, not the absence of one; none is 1 and the default. The values are no
// bit set either: full is 3, although none is 1 and crit is 2, so compare co.callgraph for
// equality instead of masking it.
static KeywordRecord kwCallgraph[] = {{0, "std", "Standard call graph", nullptr, 0}, {2, "crit", "Critical paths only", nullptr, 0},
                                      {3, "full", "Full call graph", nullptr, 0}, {1, "none", "No call graph", nullptr, KW_DEFAULT}, KW_END};
static KeywordRecord kwIsa[] = {{0, "std", nullptr, nullptr, 0}, {1, "xinst", nullptr, nullptr, 0}, KW_END};
static KeywordRecord kwParser[] = {{1, "lean", "Lean parser output", nullptr, KW_DEFAULT}, {2, "rich", "Rich parser output", nullptr, 0}, KW_END};
static KeywordRecord kwDouble[] = {{1, "24", "24-bit double", nullptr, 0}, {2, "32", "32-bit double", nullptr, 0}, KW_END};
// The codes 1 and 2 mean the same sizes as in kwDouble. 1024 is no size code: it refers to the
// size of double, so a reader has to resolve it through co.doubleSize.
static KeywordRecord kwFloat[] = {{1024, "double", "Size of double", nullptr, 0}, {1, "24", "24-bit float", nullptr, 0},
                                  {2, "32", "32-bit float", nullptr, 0}, KW_END};
// Separate bits: stop with list is 1 + 2 = 3.
static KeywordRecord kwDep[] = {{1, "stop", "Stop after dependencies", nullptr, 0}, {2, "list", "List dependencies", nullptr, 0},
                                {4, "gcc", "Gcc-style dependency files", nullptr, KW_DEFAULT}, {8, "sys", "Include system headers", nullptr, 0}, KW_END};
static KeywordRecord kwEmi[] = {{1, "bytewrite", "Byte write mode", nullptr, 0}, {2, "byteselect", "Byte select mode", nullptr, 0},
                                {4, "wordwrite", "Word write mode", nullptr, 0}, KW_END};
static KeywordRecord kwMemModel[] = {{1, "s;small", "Small memory model", nullptr, 0}, {2, "l;large", "Large memory model", nullptr, 0}, KW_END};
// The names are text, so 16 gives 1 and 24 gives 2. The default, 4, leaves the choice to the
// compiler and is not a size.
static KeywordRecord kwCp[] = {{1, "16", "16-bit code pointers", nullptr, 0}, {2, "24", "24-bit code pointers", nullptr, 0},
                               {4, "auto", "Code pointer size chosen by the compiler", nullptr, KW_DEFAULT}, KW_END};

/* Row flags and kinds, short. */
#define R OPT_ARG_REQUIRED
// These short names are not undefined afterwards, so down to the end of the file none of them can
// serve as an identifier, and a header included below would have them replaced too.
#define O OPT_ARG_OPTIONAL
#define T OPT_TERMINAL
#define D OPT_DEFUNCT
// Zero, so NOARG | T is just T; such an option is known by having neither of the two argument
// flags.
#define NOARG 0
// The target is a function. Rows of this kind with id 0 and no name are steps of the run, not
// options: driver_setup at -11 and target_build_memory_model at 1983 take their turn by priority
// alone. Those at 9993 and 9976 have a null target, which code that walks the table must expect.
#define H OPT_HANDLER
// For tables whose values can be held together in one field of co, such as kwSummary, kwErrata and
// kwDep.
#define K OPT_KEYWORDS
// For a single value out of the table, which therefore need not combine with others: kwCallgraph's
// 0 to 3 and kwWarn's negative levels are examples.
#define C OPT_CHOICE
#define F OPT_FLAG
#define N OPT_NUMBER
// Used by --codeoffset alone; unlike the number row of --errors, its target is a function and not
// a field of co.
#define V OPT_VALUE
// Functions and fields of co share one void pointer column. The cast ends type checking, so the
// compiler will not notice a handler with the wrong signature or a function in a row whose kind
// expects a field; kind and target have to be matched by hand.
#define FN(f) ((void *)(f))

/*
** The table in processing order: X(id, name, priority, flags, kind, target,
** keywords, help title, long help).  Rows of equal priority are applied in
** the order listed.  The --ccmode and --runtime keyword rows are the
** family's (target_info) and are linked in by driver_tableInit.
*/
#define DRIVER_OPTIONS(X) \
  X(96, "zeldebug", -1, R, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(53, "opt", -1, O, K, &co.opt, kwOpt, "Optimization options", "Selects the optimizations of the code generator and assembler; without an argument all optimizations are off.") \
  X(94, "dfp", -1, R, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(101, "orvikcc", -1, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(73, "lang", -2, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(100, "std", -3, O, C, &co.std, kwStd, "C standard support", "Selects the language standard the C sources are compiled to.") \
  X(4, "Q", -4, NOARG, F, &co.quiet, nullptr, "Quiet mode", "Suppresses the banner and the compiler's informational messages.") \
  X(2, "setup", -5, O | T, H, FN(option_setup), nullptr, "Setup the product", "Records the directory the compiler is installed in; without an argument prints the one recorded.") \
  X(0, nullptr, -11, NOARG, H, FN(driver_setup), nullptr, nullptr, nullptr) \
  X(40, "ccmode", -12, O, C, &co.ccmode, nullptr, nullptr, nullptr) \
  X(65, "debugger", 9995, O, C, &co.debugger, kwDebugger, "Set debugger environment", "Reserves the memory the selected debugger needs.") \
  X(0, nullptr, 9993, NOARG, H, nullptr, nullptr, nullptr, nullptr) \
  X(3, "E", 9990, O, H, FN(option_handler), nullptr, "Redirect compile errors", "Uses the message templates and, with a file name, writes the messages to that file (appending with a leading +).") \
  X(0, nullptr, 9976, NOARG, H, nullptr, nullptr, nullptr, nullptr) \
  X(9, "help", 9973, O | T, H, FN(option_handler), nullptr, "Help", "Lists the options, or with an option name describes that option.") \
  X(5, "msgdisable", 9970, O, H, FN(option_msgdisable), nullptr, "Disable warning messages", "Disables the messages of the comma-separated list of numbers.") \
  X(6, "errformat", 9970, O, H, FN(option_handler), nullptr, "Error format", "Sets the template of error messages.") \
  X(7, "warnformat", 9960, O, H, FN(option_handler), nullptr, "Warning format", "Sets the template of warning messages.") \
  X(8, "msgformat", 9960, O, H, FN(option_handler), nullptr, "Message format", "Sets the template of advisory messages.") \
  X(50, "V", 9955, NOARG, H, FN(option_handler), nullptr, "Verbose mode", "Shows the command line of every pass.") \
  X(37, "html", 9955, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(52, "warn", 2010, O, C, &co.warn, kwWarn, "Warning level", "Sets the level below which warnings are not shown.") \
  X(0, nullptr, 2009, NOARG, H, FN(apply_warning_level), nullptr, nullptr, nullptr) \
  X(57, "summary", 2005, O, K, &co.summary, kwSummary, "Summary options", "Selects the memory summaries printed after the link.") \
  X(15, "getoption", 2000, R, H, FN(option_handler), nullptr, "Get advanced options", "Writes the options of one pass (APP,filename) to a file.") \
  X(16, "setoption", 2000, R, H, FN(option_handler), nullptr, "Set advanced options", "Reads the options of one pass (APP,filename) from a file.") \
  X(62, "chipinforaw", 2000, NOARG | T, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(13, "ver", 2000, NOARG | T, H, FN(option_handler), nullptr, "Version information", "Prints the version of the compiler.") \
  X(102, "info", 2000, O, K, &co.info, kwInfo, nullptr, nullptr) \
  X(11, "chipinfo", 2000, NOARG | T, H, FN(option_handler), nullptr, "Chip information", "Lists the supported devices.") \
  X(103, "infofile", 2000, R, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(63, "chipinfodump", 2000, O | T, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(10, "chipinfohtml", 2000, NOARG | T, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(92, "maxinyx", 1991, NOARG, F, &co.maxinyx, nullptr, "Maximize device", "Widens the memory of the selected device to the largest its architecture allows.") \
  X(17, "chip", 1990, R, H, FN(option_handler), nullptr, "Select processor", "Selects the device to compile for.") \
  X(14, "memmap", 1985, R | T, H, FN(option_handler), nullptr, "Display memory map", "Prints the memory summary of an existing map file.") \
  X(0, nullptr, 1985, NOARG, H, FN(device_check), nullptr, nullptr, nullptr) \
  X(84, "errata", 1984, O, K, &co.errata, kwErrata, "Specify errata work-arounds", "Selects the work-arounds for device errata; the default comes from the device.") \
  X(0, nullptr, 1983, NOARG, H, FN(target_build_memory_model), nullptr, nullptr, nullptr) \
  X(66, "rom", 1980, R, H, FN(memory_option_handler), nullptr, "Specify ROM ranges", "Adds or removes program memory ranges.") \
  X(67, "ram", 1980, R, H, FN(memory_option_handler), nullptr, "Specify RAM ranges", "Adds or removes data memory ranges.") \
  X(74, "errors", 1980, R, N, &co.errors, nullptr, "Maximum number of errors", "Sets the number of errors after which compilation stops.") \
  X(0, nullptr, 1975, NOARG, H, FN(apply_error_limit), nullptr, nullptr, nullptr) \
  X(99, "undefints", 1011, O, C, &co.undefints, kwUndefints, "Program Unassigned Interrupt Vectors", "Selects what unassigned interrupt vectors are programmed with.") \
  X(48, "S", 1010, NOARG, F, &co.asmOnly, nullptr, "Compile to assembler", "Stops after the code generator; the assembly is kept.") \
  X(20, "G", 1010, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(19, "C", 1010, NOARG, F, &co.objOnly, nullptr, "Compile to object file", "Stops after the assembler; the object files are kept.") \
  X(22, "pass1", 1010, NOARG, H, FN(option_handler), nullptr, "Produce Corvane intermediate P-code", "Stops after the parser; the intermediate code is kept.") \
  X(21, "pre", 1010, NOARG, H, FN(option_handler), nullptr, "Preprocess only", "Stops after the preprocessor; the preprocessed sources are kept.") \
  X(0, nullptr, 1003, NOARG, H, FN(banner_pseudo), nullptr, nullptr, nullptr) \
  X(83, "mode", 1000, R, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(76, "addrqual", 1000, O, C, &co.addrqual, kwAddrqual, "Specify address space qualifier handling", "Selects how address space qualifiers are honoured.") \
  X(95, "memorysummary", 1000, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(105, "codecov", 1000, O, C, &co.codecov, kwCodecov, "Set code coverage", "Selects code coverage instrumentation.") \
  X(46, "P", 1000, NOARG, F, &co.ppAsm, nullptr, "Preprocess assembler", "Preprocesses assembly sources before they are assembled.") \
  X(79, "stack", 1000, O, C, &co.stack, kwStack, "Specify default stack model and size", "Selects the stack model of functions and, after a colon, the sizes of the stacks.") \
  X(78, "pragmaconfig", 1000, O, C, &co.pragmaconfig, kwPragmaconfig, nullptr, nullptr) \
  X(56, "output", 1000, O, K, &co.output, kwOutput, "Output formats", "Selects the output file formats.") \
  X(58, "char", 1000, O, C, &co.charType, kwChar, "Default character type (defunct)", "Accepted for compatibility; it changes nothing.") \
  X(12, "callgraph", 1000, O, C, &co.callgraph, kwCallgraph, nullptr, nullptr) \
  X(93, "summarydir", 1000, R, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(75, "objdir", 1000, R, H, FN(option_handler), nullptr, "Object files directory", "Names the directory the object files are written to.") \
  X(47, "strict", 1000, NOARG, H, FN(option_handler), nullptr, "Strict ANSI keywords", "Makes the non-standard keywords unavailable.") \
  X(106, "isa", 1000, O, C, &co.isa, kwIsa, nullptr, nullptr) \
  X(77, "parser", 1000, O, C, &co.parser, kwParser, "Specify parser options", "Selects the form of the parser's output.") \
  X(59, "double", 1000, O, C, &co.doubleSize, kwDouble, "Size of double type", "Selects the size of the double type.") \
  X(42, "scandep", 1000, NOARG, F, &co.scandep, nullptr, "Scan for dependencies", "Only writes the dependencies of the sources.") \
  X(39, "time", 1000, NOARG, F, &co.time, nullptr, "Report compilation times", "Reports the time each stage took.") \
  X(41, "proto", 1000, NOARG, F, &co.proto, nullptr, nullptr, nullptr) \
  X(43, "N", 1000, R, H, FN(option_handler), nullptr, "Identifier length", "Sets the number of significant characters of identifiers (31 to 255).") \
  X(36, "blendr", 1000, NOARG, F, &co.blendr, nullptr, "Generate C listing", "Writes a listing of every C source.") \
  X(33, "nodel", 1000, NOARG, F, &co.nodel, nullptr, "Do not remove temporary files", "Keeps the temporary and command files of the run.") \
  X(80, "echo", 1000, NOARG, F, &co.echo, nullptr, "Echo command line", "Prints the command line before compiling.") \
  X(34, "asmlist", 1000, NOARG, F, &co.asmlist, nullptr, "Generate assembler listing", "Writes an assembler listing of every module.") \
  X(38, "shroud", 1000, NOARG, F, &co.shroud, nullptr, "Shroud (obfuscate) generated parn files", "Obscures the intermediate code files.") \
  X(44, "O", 1000, R, H, FN(option_handler), nullptr, "Output file", "Names the output files.") \
  X(45, "outdir", 1000, R, H, FN(option_handler), nullptr, "Output directory", "Names the directory the output files are written to.") \
  X(60, "float", 1000, O, C, &co.floatSize, kwFloat, "Size of float type", "Selects the size of the float type.") \
  X(26, "A", 1000, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(91, "debugflp", 1000, NOARG, F, &co.debugflp, nullptr, nullptr, nullptr) \
  X(25, "L", 1000, O, H, FN(option_handler), nullptr, "Set linker option", "Passes an option (-L-...) or a library to the linker.") \
  X(28, "Z", 1000, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(30, "T", 1000, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(54, "runtime", 1000, O, K, &co.runtime, nullptr, "Run-time options", "Selects what the run-time start-up code does and which libraries are linked.") \
  X(55, "dep", 1000, O, K, &co.dep, kwDep, "Dependency file options", "Selects how dependency files are written.") \
  X(104, "depfile", 1000, R, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(27, "W", 1000, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(89, "ptr", 1000, NOARG, F, &co.ptr, nullptr, nullptr, nullptr) \
  X(61, "exefailmsg", 1000, NOARG, F, &co.exefailmsg, nullptr, nullptr, nullptr) \
  X(29, "R", 1000, O, H, FN(option_handler), nullptr, nullptr, nullptr) \
  X(49, "U", 1000, R, H, FN(option_handler), nullptr, "Undefine preprocessor symbol", "Undefines a predefined macro.") \
  X(24, "I", 1000, R, H, FN(option_handler), nullptr, "Specify include path", "Adds a directory to the include search path.") \
  X(23, "D", 1000, R, H, FN(option_handler), nullptr, "Define preprocessor symbol", "Defines a macro, with a value after =.") \
  X(68, "fill", 1000, R, H, FN(option_handler), nullptr, "Specify a ROM-fill value for unused memory", "Fills unused program memory with the given value.") \
  X(69, "serial", 1000, R, H, FN(option_handler), nullptr, "Insert a hexadecimal code or serial number", "Stores a hexadecimal code at an address (code@address).") \
  X(31, "M", 1000, O, H, FN(option_handler), nullptr, "Generate map file", "Writes the link map, to the named file when one is given.") \
  X(1024, "codeoffset", 1000, R, V, FN(target_codeoffset_option), nullptr, "Specify ROM address", "Moves the program to start at the given hexadecimal address.") \
  X(87, "emi", 1000, O, C, &co.emi, kwEmi, "External memory interface mode", "Selects the mode of the external memory interface.") \
  X(86, "B", 1000, O, C, &co.memModel, kwMemModel, nullptr, nullptr) \
  X(85, "cp", 1000, O, C, &co.cp, kwCp, nullptr, nullptr) \
  X(88, "leanparn", 1000, NOARG, F, &co.leanparn, nullptr, nullptr, nullptr) \
  X(1025, "forcebank", 1000, NOARG | D, F, &co.forcebank, nullptr, nullptr, nullptr) \
  X(1026, "lkrmac", 1000, R, H, FN(option_handler), nullptr, "Define a linker script macro", "Defines a macro for the linker script preprocessor.") \
  X(70, "checksum", 999, R, H, FN(option_handler), nullptr, "Calculate a checksum and store the result in program memory", "Calculates a checksum over a range (start-end@destination) with optional width, algorithm, offset, polynomial and code sub-options.")

// Makes an OptionRecord initialiser from a row. flags stands in parentheses because a row may pass
// an expression such as O | T, which the cast has to cover as a whole. The help columns are
// dropped here, and driver_tableInit links them in later.
#define ROW(id, name, pri, flags, kind, target, kw, title, text) \
  {id, name, pri, (uint64_t)(flags), kind, (void *)(target), kw, nullptr, 0},
// Takes the same rows but keeps only the help columns, so one edit of DRIVER_OPTIONS changes both
// arrays and their indexes stay equal.
#define HELP(id, name, pri, flags, kind, target, kw, title, text) {title, text},

// Negative priorities come first, -1 down to -12, then 9995 down to 999. The order carries
// dependencies: --maxinyx (1991) precedes --chip (1990), and --rom and --ram (1980) follow
// target_build_memory_model (1983) because memory_option_handler searches co.spaces. The closing
// row is all zero; id 0 and a null name also occur in the steps within the table, so neither alone
// marks the end, but no listed row has priority 0.
OptionRecord driver_options[] = {DRIVER_OPTIONS(ROW){0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0}};
// Entry i belongs to driver_options[i]. The closing row has no entry here, so its index must not
// be used.
static const OptionHelp kHelp[] = {DRIVER_OPTIONS(HELP)};

/* The pass programs by tool index; keep in step with TOOL_COUNT. */
const char *driver_toolName(uint32_t index) {
  // Places 3 and 4 are null because those two programs depend on the target. More names than
  // TOOL_COUNT would not compile, but too few just leave nulls at the end.
  static const char *const generic[TOOL_COUNT] = {"blendr", "preq", "parn", nullptr, nullptr, "linkra", "romgen",
                                                  "mergix", "quillon", "archon", "xrefgen", "dump", "clang"};
  // The index is unsigned, so a negative number passed in arrives as a huge one and is caught here
  // too.
  if (index >= TOOL_COUNT) return nullptr;
  // Index 3 gives tools[0] and 4 gives tools[1], so target_info must be set up before these are
  // asked for.
  if (index == 3 || index == 4) return target_info.tools[index - 3];
  return generic[index];
}

// Prepares the static table for a run. It has to come after target_info is set, whose keyword
// tables it links in, and before options are read, because it puts the counts back to 0 and
// applies the defaults.
void driver_tableInit(void) {
  uint32_t n = option_tableSize(driver_options);
  for (uint32_t i = 0; i < n; i++) {
    OptionRecord *o = &driver_options[i];
    o->o_count = 0;
    // A row with neither title nor text, such as --zeldebug, keeps a null o_help, so users of the
    // field must test it.
    if (kHelp[i].h_title || kHelp[i].h_text) o->o_help = &kHelp[i];
    // 40 is --ccmode and 54 is --runtime. The ids are literals, so renumbering either row in
    // DRIVER_OPTIONS needs the same change here.
    if (o->o_id == 40) o->o_keywords = target_info.ccmodeKeywords;
    if (o->o_id == 54) o->o_keywords = target_info.runtimeKeywords;
    // Last in the loop, so that the record already has its keyword table when the defaults are
    // applied.
    option_applyDefaults(o);
  }
}
