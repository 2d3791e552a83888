/*
** pa18 (NYX18): procedural abstraction's parameters on the NYX18 cores
** (pa_targetParams of the core's pa.h) and the driver's abstraction step.
**
** Transfers are the skips (btfsc/btfss, decfsz/dcfsnz/incfsz/infsnz,
** cpfseq/cpfsgt/cpfslt/tstfsz) and the jumps (goto, bra, the conditional
** branches).  A skip or a goto whose target lies in its own psect hashes
** to its family << 8 | opcode << 16 | byte distance; every other node to
** the CRC of its comparison text.  A call costs 6 bytes (call and return),
** so sequences below 6 bytes stay; a procedure is entered by call (0xEC00)
** or, when the sequence ends in a return, by goto (0xEF00), and ends with
** an appended return (0x0012).
**
** Nodes are compared by the assembly-text writer's one-line text (mode 2).
**
** Module state: none (the core's PaState holds the run).
*/
#ifndef ORVIK_AS_NYX18_PA18_H
#define ORVIK_AS_NYX18_PA18_H

#include <cstdint>

struct OpNode;
struct Vector;

/* Cost in bytes of calling an abstracted procedure: call 4, return 2. */
#define PA18_CALL_COST 6
/* Nodes never changed: a ";#" line, a ";volsfr" line or ASMOPT off. */
#define PA18_UNCHANGEABLE 0x60u
/* Psect optimisation selections: a list was given; it holds "pa". */
#define PA18_PSO_GIVEN 0x01u
#define PA18_PSO_CALLS 0x10u
/* The minkvg selection: the psect's code stays within its group. */
#define PA18_PSO_MINKVG 0x100u
/* Errata bits under which abstraction never runs. */
#define PA18_ERRATA_OFF 0x11u

/* The skip instructions; the node a transfer leads to (for a skip the
** first instruction after the one it skips). */
int pa18_isSkip(const OpNode *n);
OpNode *pa18_target(const OpNode *n);
/* The node may join an abstracted sequence. */
int pa18_mayAbstract(const OpNode *n);
/* Abstraction is enabled: the space goal without the debug goal, errata
** bits 0x11 clear and no -no_pa. */
int pa18_enabled(void);
/* The driver's sort of the psects: a psect that is no note psect is a code
** psect when its name does not begin with "swtext" and either begins with
** "intcode" or contains "text".  Code psects go to code in psect order, and
** for abstraction those with the minkvg selection into one list per group
** number (groups: a Vector of Vectors), the others into common. */
void pa18_sortPsects(Vector *code, Vector *common, Vector *groups);
/* Frees the lists of groups and groups itself. */
void pa18_freeGroups(Vector *groups);
/* The driver's step: the common list and each group list of code psects
** through the core's abstraction; the psects made join codePsects. */
void pa18_run(Vector *common, Vector *groups, Vector *codePsects);

#endif
