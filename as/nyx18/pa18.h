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
** The comparison text comes through gPa18.text, the assembly-text writer's
** mode 2 unless a caller puts another writer there.
**
** Module state (Pa18State): the text writer; pa18_reset.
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
/* Errata bits under which abstraction never runs. */
#define PA18_ERRATA_OFF 0x11u

struct Pa18State {
  const char *(*text)(OpNode *n);   /* comparison text, interned */
};
extern Pa18State gPa18;

void pa18_reset(void);

/* The skip instructions; the node a transfer leads to (for a skip the
** first instruction after the one it skips). */
int pa18_isSkip(const OpNode *n);
OpNode *pa18_target(const OpNode *n);
/* The node may join an abstracted sequence. */
int pa18_mayAbstract(const OpNode *n);
/* Abstraction is enabled: the space goal without the debug goal, errata
** bits 0x11 clear and no -no_pa. */
int pa18_enabled(void);
/* The driver's step: the common list and each group list of code psects
** through the core's abstraction; the psects made join codePsects. */
void pa18_run(Vector *common, Vector *groups, Vector *codePsects);

#endif
