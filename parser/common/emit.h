/*
** emit: the intermediate-code writer.
**
** The parser writes the header line to the output, the header area to the
** output stream (held by the driver until the unit is parsed whole), the
** program's records to the body stream, and the bytes of every string
** literal to the string temporary; at the end the driver copies the header
** area and the body and writes the used strings as the string table
** (sorted so that a string can share its tail with the next one).  A
** symbol's record is written once, or twice when a declared-only record
** came before its definition; file-level tags and type symbols go to the
** header area.
**
** Records: position lines ('"' line [file]), scope lines, variable "[v",
** attribute "[t", section "[x", enumeration "[c"/"[n", structure "[s"/"[u"
** and "[n", expression "[e", initialiser "[i", body marker "[f", pragma "[p",
** assembly "[;" and, after the body, string "[a" records.  Expressions are
** written in prefix form, one blank between tokens.
**
** Module state: the output, body and string streams, the two position
** states (body, every other stream), the line of the last body position
** line, the function whose body is written and the function-information
** files begun in this run, the string count, the used-string flags and the
** largest string length, and the hooks through which the attribute and section modules
** write their records.  Single-threaded.
*/
#ifndef ORVIK_PARSER_EMIT_H
#define ORVIK_PARSER_EMIT_H

#include <cstdint>
#include <cstdio>

struct ParseSymbol;
struct ParseType;
struct ExprNode;
struct Vector;
struct SwitchTable;
struct ExtAsm;

extern FILE *gEmitOut;      /* the header area (copied to the output before the body) */
extern FILE *gEmitBody;     /* the body temporary */
extern FILE *gEmitStrings;  /* the string temporary */

/* Writes the records one attribute instance needs (its declaration and its
** set) to the output stream and returns the set's number, or 0 when the
** instance is not written.  Installed by the attribute module; without it
** every symbol refers to no attribute set. */
typedef uint32_t (*EmitAttrSetWriter)(void *instance, FILE *out);
extern EmitAttrSetWriter gEmitAttrSetWriter;
/* Gives a section's number and name, and whether its record was written
** (the hook marks it written).  Installed by the section module; without it
** no symbol is placed in a section. */
typedef uint32_t (*EmitSectionInfo)(void *section, const char **name, int *wasWritten);
extern EmitSectionInfo gEmitSectionInfo;

void emit_header(FILE *fp);
void emit_source_position(const char *file, uint32_t line, FILE *fp);
void emit_symbol_position(FILE *fp, const ParseSymbol *s);
void emit_block_brace(int open);
void emit_variable(ParseSymbol *s, FILE *fp);
void emit_type_records(const ParseType *t, FILE *fp);
/* kind: SC_STRUCT or SC_UNION. */
void emit_aggregate(ParseSymbol *tag, int kind, FILE *fp);
void emit_enum(ParseSymbol *tag, FILE *fp);
void emit_referenced(const ExprNode *e, FILE *fp);
void emit_expr(const ExprNode *e, FILE *fp);
void emit_expression_statement(const ExprNode *e, FILE *fp);
/* The same record with the position line of a given source line. */
void emit_expression_statement_at(const ExprNode *e, FILE *fp, uint32_t line);
void emit_value_line(const ExprNode *e, FILE *fp);
void emit_label(uint32_t label);
void emit_entry_label(const ParseSymbol *fn);
void emit_end_label(uint32_t label);
void emit_body_marker(void);
void emit_switch(const SwitchTable *sw);
void emit_pragma_record(FILE *fp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void emit_asm_line(const char *text, const char *operands);
void emit_extended_asm(const ExtAsm *a);
void emit_global_label(const char *prefix, uint32_t number);
const char *attribute_reference(Vector *attribs, FILE *fp);
/* "[x X%u %s ]" on the output stream. */
void emit_section_record(uint32_t number, const char *name);

/* Initialiser records: "[i name" after the symbol's position line, the
** aggregate frame lines ":U .." and "..", a character line "-> %d `c", and
** the closing "]". */
void emit_init_open(const ParseSymbol *s, FILE *fp);
void emit_init_close(FILE *fp);
void emit_init_frame(int open, FILE *fp);
void emit_init_char(int value, FILE *fp);

/* Function-information files (--fipath=): the statement code names the
** function whose body is written (null after it) and gives the lines of its
** opening and closing braces; the writer adds the line of every call of a
** function named directly in the body's records. */
void emit_fiFunction(const ParseSymbol *fn);
void emit_fiBodyStart(uint32_t braceLine);
void emit_fiBodyEnd(uint32_t endLine);

/* Empties the position states, the function-information state and the string
** table (once per run, before parsing). */
void emit_init(void);

/* String table.  record_string appends the string's record to the string
** temporary and returns its number; a used string is one that a written
** expression refers to. */
uint32_t record_string(const char *bytes, uint32_t length, uint64_t quals);
void emit_markStringUsed(uint32_t number);
/* Writes the string table to fp after the body (fatal 302 or 301 when the
** temporary cannot be read back); -V turns tail sharing off. */
void emit_string_table(FILE *fp, const char *stringTempName, int noTailSharing);
uint32_t emit_stringCount(void);

#endif
