/*
** list: the instruction lists.
**
** Nothing is encoded while the source is parsed: every statement that makes
** code or must survive until output becomes an OpNode appended to the list
** of its psect.  A psect's list (PsectList) runs between two sentinel nodes
** of type 0 whose op_psect is the psect; walking stops at a node of type 0.
** Nodes are never returned to the allocator: freed nodes go on a free list
** (blocks of 64) and are reused.
**
** A LineMark ties a node to the input line it was made from (file, line
** and the file offset after the line), so that a listing can show the
** source beside the code; marks are kept in creation order.
**
** Module state (ListState): the free list and its count, the serial
** counter, the vector of every list in creation order, the line marks, the
** label users index, the pending and summary comments, and the two driver
** settings op_insertAfter reads; list_reset.
*/
#ifndef ORVIK_AS_LIST_H
#define ORVIK_AS_LIST_H

#include <cstdint>
#include <cstdio>

#include "expr.h"

struct AsmSymbol;
struct MacroDef;
struct OpNode;
struct Vector;

struct LineMark {
  const char *lm_file;      /* input file (interned) */
  uint64_t lm_line;         /* its line number */
  OpNode *lm_node;
  uint64_t lm_offset;       /* input file offset after the line */
};

/* op_flags bits. */
enum : uint32_t {
  OP_NOLIST = 0x1, OP_VOLATILE = 0x2, OP_SWITCH = 0x4, OP_REACHED = 0x8,
  OP_SKIPPED = 0x10, OP_CLINE = 0x20, OP_PAGEKEEP = 0x40, OP_CJMP = 0x80,
  OP_GUARD = 0x100, OP_AFTERPLAIN = 0x200, OP_PAGEAFTER = 0x400,
  OP_PAGEBEFORE = 0x800, OP_NOOPTLINE = 0x1000, OP_FPTABLE = 0x2000,
  OP_INLINED = 0x4000, OP_NOOPT = 0x1020
};

/* Operand kinds of a node's operand slots. */
enum { OK_NONE = 0, OK_LITERAL = 1, OK_FILE = 2, OK_ADDRESS = 3, OK_BIT = 4, OK_FSRMODE = 5 };

struct OpOperand {
  uint32_t kind;
  AsmValue value;
  uint32_t qual;             /* NYX18: bit 0 set when written with the access-bank prefix c: */
};

/* One value of a DB, DW or DDW list. */
struct OpData {
  AsmValue value;
  OpData *next;
};

struct OpNode {
  uint32_t op_type;          /* keyword token, OPT_LABEL, OPT_TLABEL, or 0 for a sentinel */
  uint32_t op_dest;          /* token of the w or f destination */
  uint32_t op_access;        /* NYX18: token of the banked or access-bank operand */
  const char *op_file;       /* source position */
  uint64_t op_line;
  const char *op_cfile;      /* C position (FILE/LINE, or the source under -V); null when none */
  uint64_t op_cline;
  int64_t op_value;          /* operand of org and align */
  OpOperand op_1, op_2;
  AsmSymbol *op_label;       /* symbol defined by a label node */
  const char *op_text;       /* messg/error text */
  uint32_t op_tlabel;        /* number of a temporary-label definition */
  OpData *op_data;
  Vector *op_comment;
  const char *op_trailing;
  OpNode *op_next, *op_prev;
  AsmSymbol *op_psect;
  uint32_t op_address;       /* byte offset in the psect, set by the layout */
  AsmSymbol *op_page;        /* layout: psect whose page is known selected when the op runs, or null */
  OpNode *op_cjump;          /* layout: on a skip with OP_GUARD, the transfer it guards */
  uint16_t op_subop;
  uint32_t op_flags;
  uint32_t op_callstack;
  uint32_t op_bank[3];       /* bank-bit states 0 and 1 (0 unknown, 2 clear) and a third state word */
  LineMark *op_lineMark;
  MacroDef *op_macro;        /* bit instructions: the named macro being expanded, or null */
  Vector *op_users;          /* nodes that refer to this label node */
  uint32_t op_serial;
};

struct PsectList {
  AsmSymbol *pl_psect;
  OpNode pl_head, pl_tail;
};

/* One (label, user) pair of the users index. */
struct ListUserPair {
  const OpNode *label, *user;   /* label null: empty; user null: removed */
};

struct ListState {
  OpNode *freeList;
  uint32_t freeCount;
  uint32_t serial;
  Vector *lists;
  /* The users index: which (label, user) pairs are in a users vector, so
  ** that adding a user to a label with many users needs no scan. */
  ListUserPair *pairs;
  uint32_t pairCap, pairUsed;   /* pairUsed counts removed slots too */
  uint32_t removedLabels;       /* labels deleted by label_delete */
  int changed;                  /* a label was deleted */
  Vector *pending;              /* comment lines not yet given to a node */
  FILE *summary;                /* ";!" lines, a temporary file */
  char *summaryName;
  Vector *lineMarks;            /* every LineMark, in creation order */
  /* Driver settings: a listing is being made; the optimizer runs (-O). */
  int listing, optimize;
};
extern ListState gList;

void list_reset(void);
/* A new list whose sentinels point at the psect, appended to the vector of all lists. */
PsectList *list_newPsectList(AsmSymbol *psect);
/* A zeroed node with the next serial number (position fields left to the caller). */
OpNode *op_alloc(void);
/* Links node after pos and gives it pos's psect. */
void op_link(OpNode *pos, OpNode *node);
/* op_link, and then: while a listing is made without the optimizer, a line
** mark for the current input line unless the last mark has that line;
** otherwise the new node takes pos's C position when it has none. */
OpNode *op_insertAfter(OpNode *pos, OpNode *node);
/* The label node just before node, or a new label with a generated symbol
** inserted there (counted as used and reached: the target's markNew). */
OpNode *op_labelBefore(OpNode *node);
void op_unlink(OpNode *node);
/* Appends at the end of a psect's list. */
void op_append(AsmSymbol *psect, OpNode *node);
OpNode *list_first(const PsectList *l);
/* The next real node, or null at the tail. */
OpNode *op_nextReal(const OpNode *n);
int list_isEmpty(const PsectList *l);
/* Takes the node out of its label's users, moves its comment lines to the
** end of the next node's, unlinks it and puts it on the free list (serial
** 0); a node already freed is left alone. */
void op_free(OpNode *node);
void op_freeIfLive(OpNode *node);

/* dst becomes a copy of src with its own expression trees and data list:
** class and sub-operation, destination and access tokens, comments,
** trailing comment, source and C positions, both operands; the bank
** annotations start unknown.  Nothing else of dst changes. */
void op_copy(OpNode *dst, const OpNode *src);
/* A label node, reached, for the named symbol, which stays: global, seen
** and with the keep count. */
OpNode *op_keptLabel(const char *name);
/* The psect the symbol of a transfer's operand is defined in (its label's
** psect, else the psect current at its definition); null otherwise. */
AsmSymbol *op_targetPsect(const OpNode *transfer);
/* Message number with one text argument at the node's source position
** (the current position when at is null). */
void op_msgAt(const OpNode *at, int number, const char *text);

/* The label node a node refers to (the target supplies it). */
OpNode *branchTarget(const OpNode *node);
/* A label node made by a rewrite counts as used and reached (the target
** supplies it). */
void markNew(OpNode *label);

/* ---- Line marks ---- */
/* A mark for a non-empty file name and a non-zero line, pointed to by node;
** null when none is made. */
LineMark *op_addLineMark(const char *file, uint64_t line, OpNode *node);
LineMark *op_lastLineMark(void);

/* ---- Label users ---- */
void label_addUser(OpNode *user, OpNode *label);
int label_removeUser(OpNode *user, OpNode *label);
void psect_buildUsers(AsmSymbol *psect);
void psect_freeUsers(AsmSymbol *psect);
/* Deletes a label node that nothing uses; 0 when the label is kept: an
** "__end_of_" or "__ccov" name, or a symbol that other modules or the
** directives rely on (global, external, or a use count of SYM_KEEP_COUNT). */
int label_delete(OpNode *label);
uint32_t psect_deleteUnusedLabels(AsmSymbol *psect);

/* ---- Comments ---- */
void op_copyComment(OpNode *dst, const OpNode *src);
void op_appendComments(const OpNode *src, OpNode *dst);
void op_freeComment(OpNode *node);
void op_forEachComment(const OpNode *node, void (*fn)(const char *line));
int op_hasComment(const OpNode *node);
/* The pending comment lines for a new node (null when none). */
Vector *list_takePending(void);

/* ---- Summary comments ---- */
/* A ";!" line goes to the summary file; any other comment line waits for
** the next node. */
void init_summary_comments(const char *line);
void free_summary_comments(void);
/* Writes the summary lines to out; strip drops the leading ";!". */
void emit_summary_comments(int strip, FILE *out);

#endif
