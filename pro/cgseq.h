/*
** cgseq: how the hand-written sequence emitters of both targets
** (comparisons, delays, pointer moves, copy loops) put their texts into
** the line buffer.
**
** The emitters are called from an E<n> escape of a row's template, usually
** on a line the template has begun with its tab, and then write whole
** lines of their own.  Both helpers keep every instruction line at one
** leading tab, so that no instruction starts in column 0 (where the
** assembler reads a label): a text that starts a fresh line gets a tab, a
** text's own tab is dropped when the template's tab is already there.  A
** text that starts with '\b' is a label line and starts in column 0.
**
** Module state: none (the line buffer is the expander's).
*/
#ifndef ORVIK_PRO_CGSEQ_H
#define ORVIK_PRO_CGSEQ_H

#include <cstdint>

struct Node;

/* The formatted text printed as it is, each of its lines settled so. */
void seq_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* The formatted text expanded as a template for the node and match. */
void seq_expand(Node *node, uint32_t match, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

#endif
