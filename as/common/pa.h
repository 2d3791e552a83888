/*
** pa: procedural abstraction and the tests of the coverage note psects.
**
** Abstraction finds instruction sequences that occur more than once in
** the code psects handed to it, moves one copy into a procedure "PL<n>"
** (ended by "__end_of" and its name) and replaces every copy by a call, or
** by a jump when the sequence ends in a return.  Instructions are compared
** by their comparison text (the target's assembly text of writer mode 2),
** so those written the same are the same.  What the run keeps per node
** (hash, size, reference count and first user, the mark of nodes produced
** or consumed by abstraction) sits in a side table of the module indexed
** by the node's serial number, not in the nodes.
**
** The algorithm is the core's; what differs between the targets (which
** nodes are transfers and where they lead, which may be taken, the cost of
** a call, the nodes generated, the comparison text) is the target's
** PaTarget record, pa_targetParams, defined once in each target's build.
**
** Driver's order: pa_init; for each code psect psect_freeUsers and
** pa_addPsect; psect_buildUsers for each; pa_run; the psects of
** pa_newPsects are optimized again.  pa_runGroup does all of it for one
** list of psects.
**
** The driver shows every psect to ccov_checkPsect after parsing; the first
** coverage psect ("codecov_info" or "codecov_info_hdr" with the target's
** psect flag) sets a flag that stays set, which the jump optimization and
** the encoder read through ccov_infoSeen.
**
** Module state (PaState): the coverage-information flag,
** the psect vector, the current psect, the "pa_nodes" counter, the node
** table and the group counter; pa_reset.
*/
#ifndef ORVIK_AS_PA_H
#define ORVIK_AS_PA_H

#include <cstddef>
#include <cstdint>

struct AsmSymbol;
struct HashTable;
struct OpNode;
struct Vector;

/* What the run knows of one node. */
struct PaNode {
  uint32_t pn_hash;      /* node hash */
  uint32_t pn_refs;      /* label: users seen */
  OpNode *pn_firstUser;  /* label: the first of them */
  uint32_t pn_size;      /* address units to the next node */
  uint32_t pn_flags;     /* PA_DONE */
  const char *pn_text;   /* comparison text (interned) */
};

/* pn_flags: produced or consumed by abstraction; never taken again. */
#define PA_DONE 2u

/* The target's side of abstraction.  Transfers (jumps and skips) are
** compared by where they lead: target gives the node a transfer reaches
** (for a skip the first instruction after the one it skips). */
struct PaTarget {
  uint32_t maxWalk;        /* most nodes a candidate starts with */
  uint32_t pairFirst;      /* sequences of a group paired with the later ones */
  uint32_t psectDelta;     /* address units of the "pa_nodes" psect */
  uint64_t ccovFlag;       /* psect flag a coverage psect carries */
  /* pa_runGroup does anything at all; pa_run's goal test. */
  int (*mayRun)(void);
  int (*spaceGoal)(void);
  /* Cost T of a call in address units: smaller sequences stay. */
  uint32_t (*threshold)(void);
  /* The node's comparison text, interned. */
  const char *(*text)(OpNode *n);
  int (*isTransfer)(const OpNode *n);
  /* Hashed by target distance (when in the same psect) instead of text. */
  int (*hashesDistance)(const OpNode *n);
  OpNode *(*target)(const OpNode *n);
  int (*isCall)(const OpNode *n);
  int (*isReturn)(const OpNode *n);
  int (*isSkipTargetLabel)(const OpNode *n);
  int (*mayAbstract)(const OpNode *n);
  int (*sameInsnLoose)(const OpNode *a, const OpNode *b);
  OpNode *(*nextInsn)(OpNode *n);
  int (*followsSkip)(const OpNode *n);
  /* The generated nodes: the "PL<n>" label, a jump and a call to a label
  ** (users of it), a return. */
  OpNode *(*makeLabel)(void);
  OpNode *(*makeJump)(OpNode *label);
  OpNode *(*makeCall)(OpNode *label);
  OpNode *(*makeReturn)(void);
  void (*sizePsect)(AsmSymbol *psect);
};
/* Defined by each target's build. */
extern const PaTarget pa_targetParams;

struct PaState {
  int ccovSeen;
  Vector *psects;        /* psects worked on, then those that took procedures */
  AsmSymbol *current;    /* the psect receiving procedures */
  uint32_t psectCount;   /* "pa_nodes%u" */
  PaNode **nodes;        /* by node serial, made on first use */
  uint32_t nodeCap;
  uint32_t threshold;    /* T, address units */
  uint32_t groupId;      /* ids of groups and sub-records */
};
extern PaState gPa;

void pa_reset(void);
/* True for a coverage psect; the first one sets the flag. */
int ccov_checkPsect(const AsmSymbol *psect);
int ccov_infoSeen(void);

/* CRC-32 (reflected 0xEDB88320) of the bytes from crc, without the final
** inversion: the hash of a comparison text starts from 0xFFFFFFFF. */
uint32_t pa_crc32(uint32_t crc, const void *data, size_t len);
/* The node hash: by target distance (target's hashesDistance, target in
** the same psect): distance | sub-operation << 16 | op_type << 8; else the
** CRC of the text. */
uint32_t pa_hashNode(const OpNode *n, const char *text);

void pa_init(void);
void pa_addPsect(AsmSymbol *psect);
void pa_run(void);
Vector *pa_newPsects(void);
/* The whole sequence over one list of psects; the psects created are
** appended to codePsects (when not null). */
void pa_runGroup(Vector *psects, Vector *codePsects);

/* The run's record of a node (made on first use). */
PaNode *pa_node(OpNode *n);
/* Nodes matching from a and b, up to a return or call; 0 when they do not
** reach t address units. */
uint32_t pa_commonLen(OpNode *a, OpNode *b, uint32_t t);
/* The length nodes from a and from b are the same sequence. */
int pa_seqEqual(OpNode *a, OpNode *b, uint32_t length);
/* The length nodes from start may be moved into a procedure; nodes
** carrying any of flags fail. */
int pa_seqCheck(OpNode *start, uint32_t length, uint32_t flags);

#endif
