/*
** code: the NYX18 answers to the small questions that matching, template
** expansion and stack addressing ask: size codes and operator fragments of
** templates, byte selectors, register texts, the enumeration range, the
** byte of a one-bit mask, frame-relative offsets and their range check.
**
** The current function these read is gNyx18Pred.function (pred.h).
** Texts returned are static or interned.  Module state: none of its own.
*/
#ifndef ORVIK_CG_NYX18_CODE_H
#define ORVIK_CG_NYX18_CODE_H

#include <cstdint>

struct Node;
struct Symbol;
struct Type;

/* The size letter of a template ("v b w t l o" for 0 1 2 3 4 8); 685 and ""
** for another size.  Valid until the next call. */
const char *tmplTypeCode(uint32_t size, Node *node);
/* The instruction fragment of an operator at template position k, or null. */
const char *tmplOpText(uint32_t op, Node *node, uint32_t k);
/* The assembler prefix selecting byte index of a value of size bytes. */
const char *byteSelectorText(Node *node, uint32_t index, uint32_t size);
/* A register inside a template: "wreg", "" for fsr0, "1", "2", else its name. */
const char *tmplRegText(uint32_t reg);
void reportBadPushreg(void);
void reportBadPushregPair(void);
/* Width and signedness of an enumeration from its value range (700 beyond 2 bytes). */
void constSetRange(Type *type, int64_t low, int64_t high);
/* The byte holding the one bit set (or clear) in a constant; 0 when none. */
uint32_t constMaskByteIndex(Node *node);
/* The frame offset of a node's symbol in a reentrant function, else 0. */
int32_t func_stackFrameOffset(Node *node);
/* offset + 128 for an offset in -128..127; else 1488 once (fatal: 1465). */
int32_t checkStackOffset(int64_t offset, int fatal);
int code_keywordAllowed(const char *keyword);
void code_beginTree(Node *tree);

#endif
