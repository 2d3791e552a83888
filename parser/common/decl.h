/*
** decl: the declaration syntax that builds types.
**
** Declaration specifiers, struct, union and enum bodies, declarators,
** parameter lists, the finishing of a declared name and block declarations;
** type names of casts and sizeof.
**
** Module state: the function whose parameter scope is open with its
** parameter chain, the declaration depth, and the depth and outer level of
** the parameter lists being read.  Single-threaded.
*/
#ifndef ORVIK_PARSER_DECL_H
#define ORVIK_PARSER_DECL_H

#include <cstdint>

#include "type.h"

struct ParseSymbol;
struct Vector;

/* ---- Declarations ---- */

/* Declaration contexts: the class that applies without a storage-class keyword. */
enum {
  DC_EXTERN = 1,      /* file scope */
  DC_AUTO = 2,        /* block */
  DC_PARAM = 3,       /* old-style parameter declarations */
  DC_MEMBER = 4,      /* struct or union body */
  DC_PROTO_DEF = 5,   /* prototype list of a function definition */
  DC_PROTO = 6        /* prototype list of any other declarator */
};

/* declaration_specifiers result flags */
enum { DS_DEFINING = 0x1, DS_REGISTER = 0x4, DS_EXPLICIT = 0x20000 };

struct DeclSpec {
  uint8_t ds_class;         /* storage class that applies */
  uint32_t ds_flags;        /* DS_* */
  ParseType ds_type;
  ParseType ds_lextype;
  Vector *ds_attribs;       /* attribute instances taken by the declaration */
  void *ds_section;         /* pending section (section module) */
  int ds_noBasic;           /* no basic type was written */
  int ds_context;
};

/* Result of one declarator. */
struct Declarator {
  ParseSymbol *dr_sym;      /* the declared name, or null */
  ParseType dr_type;
  ParseType dr_lextype;
  int dr_defScope;          /* a parameter scope for a definition is open */
  int dr_oldStyle;          /* the function's parameters were an identifier list */
};

/* The function whose parameter scope is open and its parameter chain (sy_next). */
extern ParseSymbol *gDeclFunction;
extern ParseSymbol *gDeclParams;
/* Set while a declaration is read, so that the symbol collector waits. */
extern int gDeclDepth;

uint32_t declaration_specifiers(DeclSpec *ds, int context, int64_t *runpos);
/* Frees the types and attribute list a DeclSpec holds. */
void declspec_free(DeclSpec *ds);
ParseSymbol *struct_or_union_specifier(int kind, int64_t *runpos, ParseSymbol *owner);
ParseSymbol *enum_specifier(void);
/* Reads one declarator onto base (the type its specifiers give) into dr. */
void declarator(const ParseType *base, Declarator *dr, int context);
ParamList *parameter_list(int forDefinition, int *oldStyle);
/* Reads and finishes one declarator; returns the declared symbol or null. */
ParseSymbol *declare_declarator(DeclSpec *ds, Declarator *dr, ParseSymbol *owner, int64_t *runpos);
/* One block (or old-style parameter) declaration with its declarators. */
void declaration(int context);
/* Repeats declaration while the next token starts one. */
void declarations(int context);
/* Whether a token (with the lexer's current value) starts a declaration. */
int starts_declaration(int tok);
/* Parses a type name (a cast or sizeof operand) into t; 0 when none. */
int type_name(ParseType *t);
/* Closes a parameter scope left open by a declarator that is no definition. */
void close_parameter_scope(void);

#endif
