/*
** attrib: attribute definitions (-T and the built-in "__interrupt") and the
** attribute instances that declarations carry.
**
** Module state: the definition table, the current attribute list of the
** declaration being read and the instance counter.  Single-threaded.
*/
#ifndef PARN_ATTRIB_H
#define PARN_ATTRIB_H

#include <cstdint>
#include <cstdio>

struct ParseSymbol;
struct Vector;

void attr_register_spec(const char *spec);
/* One use of an attribute whose name was just read; 1 when it was one. */
int parse_attribute(const char *name);
/* Hands the current attribute list to a declaration (qualifier masks ORed into *quals). */
void take_attributes(Vector *vec, uint64_t *quals);
void check_function_attributes(ParseSymbol *s);
void drop_interrupt_attributes(Vector *vec);
void reject_attributes(Vector *vec);
int has_attribute(const ParseSymbol *s, const char *name);
void *find_attribute(const ParseSymbol *s, const char *name);

#endif
