/*
** attrib: attribute definitions (-T and the built-in "__interrupt") and the
** attribute instances that declarations carry.
**
** A definition names its parameters by kind letter (i integer constant,
** s string literal, d identifier, v never accepted, k token list), each
** possibly repeatable, or its named parameters, or the type qualifier it
** stands for.  Every definition is entered under its name and under
** "__NAME__".  A use read by parse_attribute becomes an instance on the
** current attribute list until a declaration takes it; the "__interrupt"
** instance also carries the interrupt specifier its tokens build.
**
** Module state: the definition table (101 buckets), the current attribute
** list, the current interrupt specifier and the instance counter (the
** instances' attribute-set numbers, from 1).  Single-threaded.
*/
#ifndef ORVIK_PARSER_ATTRIB_H
#define ORVIK_PARSER_ATTRIB_H

#include <cstdint>
#include <cstdio>

struct HashTable;
struct IntSpec;
struct ParseSymbol;
struct Vector;

/* Kind letter and repeat mark of one parameter. */
struct AttrParam {
  char ap_kind;             /* 'i', 's', 'd', 'v' or 'k' */
  uint8_t ap_repeat;
};

struct AttrDef {
  const char *ad_name;      /* interned, as given */
  Vector *ad_params;        /* AttrParam, positional; null with named ones */
  HashTable *ad_named;      /* name and "__name__" -> AttrParam, or null */
  Vector *ad_namedKeys;     /* the "__name__" keys, in order of definition */
  uint64_t ad_quals;        /* the qualifier it stands for, or 0 */
  int ad_written;           /* its "[t ~" record has been written */
  uint64_t ad_setNumber;    /* without parameters: the one set written for it */
};

/* One value of a value list: a chain in the order read. */
struct AttrValue {
  AttrValue *av_next;
  char av_kind;
  int64_t av_int;           /* 'i' */
  const char *av_text;      /* 's' bytes, 'd' name, 'k' token text (interned) */
  ParseSymbol *av_sym;      /* 'd' */
};

struct AttrInstance {
  const char *ai_name;      /* the definition's name when it starts with "_", else "__NAME__" */
  AttrDef *ai_def;
  uint64_t ai_quals;
  Vector *ai_values;        /* AttrValue chains, one per positional parameter */
  HashTable *ai_named;      /* parameter name -> AttrValue chain, or null */
  IntSpec *ai_intspec;      /* "__interrupt" only */
  uint64_t ai_id;           /* attribute-set number, from 1 */
  int ai_written;           /* its "[t T" record has been written */
};

/* Registers a definition from a -T text ("name,kind,..."). */
void attr_register_spec(const char *spec);
/* No definition and no instance left, numbering from 1 again (a new run in the same process). */
void attr_resetRun(void);
/* One use of an attribute whose name was just read; 1 when it was one. */
int parse_attribute(const char *name);
/* Hands the current attribute list to a declaration: qualifier masks ORed
** into *quals, copies appended to vec (when given) with their interrupt
** attributes merged; the list is emptied. */
void take_attributes(Vector *vec, uint64_t *quals);
/* Interrupt attributes: dropped (2012) unless s is a function, merged for one. */
void check_function_attributes(ParseSymbol *s);
/* Interrupt attributes of a function declaration that is no definition (1316). */
void drop_interrupt_attributes(Vector *vec);
/* Every instance reported (2012 or 1316) and the vector emptied. */
void reject_attributes(Vector *vec);
int has_attribute(const ParseSymbol *s, const char *name);
AttrInstance *find_attribute(const ParseSymbol *s, const char *name);
/* The value list of the index-th positional parameter, or null. */
AttrValue *attribute_value(const AttrInstance *inst, uint32_t index);
int is_interrupt_attribute(const AttrInstance *inst);
/* The "[t ~" record of the instance's definition, once; nothing for a qualifier. */
void emit_attribute_record(AttrInstance *inst, FILE *fp);
/* The arguments of the instance's "[t T" record: the interrupt specifier's
** text, else the values by kind (" %ld", " %s", " " and the symbol's name),
** or for named parameters " __NAME__", the values and " ," per parameter. */
void attr_write_arguments(const AttrInstance *inst, FILE *fp);
/* The attribute stands for a qualifier only and is never written. */
int attr_is_qualifier_only(const AttrInstance *inst);
/* The writer's hook: the instance's declaration and set records, once, on
** out; the set number, or 0 for an instance that is never written.  An
** attribute without parameters has one set for the whole file. */
uint32_t attr_write_set(void *instance, FILE *out);

#endif
