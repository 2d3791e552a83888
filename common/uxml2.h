/*
** uxml2: a small XML document model with its reader and writer.
**
** Handles the subset the toolchain's own files use: one declaration line,
** nested elements with attributes and text, the five predefined entities
** and comments.  Every string in the model is a private heap copy owned by
** its element or attribute; an element owns its children and attributes.
** The reader keeps its state (stream, lookahead, pushback) per document on
** the stack and never reports: malformed input gives null.
*/
#ifndef ORVIK_COMMON_UXML2_H
#define ORVIK_COMMON_UXML2_H

#include <cstdio>

struct Vector;

struct UxmlElement {
  char *name;
  char *text;           /* empty when there is none */
  Vector *children;     /* UxmlElement, document order */
  Vector *attributes;   /* UxmlAttribute, document order */
};

struct UxmlAttribute {
  char *name;
  char *value;          /* empty until set */
};

UxmlElement *uxml_new(const char *name);
const char *uxml_name(const UxmlElement *e);
const char *uxml_text(const UxmlElement *e);
void uxml_setName(UxmlElement *e, const char *name);
void uxml_setText(UxmlElement *e, const char *text);
/* New vectors (the caller's) holding the element's own members. */
Vector *uxml_children(const UxmlElement *e);
Vector *uxml_attributes(const UxmlElement *e);
void uxml_setChildren(UxmlElement *e, const Vector *children);
void uxml_setAttributes(UxmlElement *e, const Vector *attributes);
void uxml_addChild(UxmlElement *e, UxmlElement *child);
void uxml_addAttribute(UxmlElement *e, UxmlAttribute *attr);
/* Remove by identity, without freeing. */
void uxml_removeChild(UxmlElement *e, UxmlElement *child);
void uxml_removeAttribute(UxmlElement *e, UxmlAttribute *attr);
UxmlAttribute *uxml_findAttribute(const UxmlElement *e, const char *name);

UxmlAttribute *uxml_newAttribute(const char *name);
const char *uxml_attrName(const UxmlAttribute *a);
const char *uxml_attrValue(const UxmlAttribute *a);
void uxml_setAttrName(UxmlAttribute *a, const char *name);
void uxml_setAttrValue(UxmlAttribute *a, const char *value);
void uxml_freeAttribute(UxmlAttribute *a);
/* Frees name, text and the two vectors, not the members. */
void uxml_freeElement(UxmlElement *e);
/* Frees the element, its attributes and all its descendants. */
void uxml_freeTree(UxmlElement *e);

/* Root element of the document on fp, or null when it is malformed. */
UxmlElement *uxml_readFile(FILE *fp);
/* Writers: 1 on success, 0 after the first failed write. */
int uxml_writeDocument(const UxmlElement *root, FILE *fp);
int uxml_writeElement(const UxmlElement *e, FILE *fp, int depth);
int uxml_writeEscaped(const char *text, FILE *fp);

#endif
