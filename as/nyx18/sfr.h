/*
** sfr (NYX18): the core special-function registers the optimizer must
** recognise whatever the device (the working register, STATUS, BSR, the
** indirect-access registers and their FSRs, the program counter latches,
** the table pointer and the return stack).  Their addresses differ between
** devices: the fixed table of names gets its addresses from the selected
** device once (sfr_init), and an index by address (43 buckets, the address
** itself as key) answers the queries.
**
** The operand queries are true only for an operand whose value is a plain
** constant (no operator, no symbol) naming a row's address.
**
** Module state (SfrState): the table's addresses, the index and the set
** flag; sfr_reset.
*/
#ifndef ORVIK_AS_NYX18_SFR_H
#define ORVIK_AS_NYX18_SFR_H

#include <cstdint>

struct ChipInfo;
struct HashTable;
struct OpOperand;

/* The rows: X(id, name); keep the ids in step with the query ranges in
** sfr.cpp. */
#define SFR18_ROWS(X)                                                                              \
  X(1, tosu) X(2, tosh) X(3, tosl) X(4, stkptr) X(5, pclatu) X(6, pclath) X(7, pcl)              \
  X(8, tblptru) X(9, tblptrh) X(10, tblptrl) X(11, tablat) X(12, prodh) X(13, prodl)             \
  X(14, indf0) X(15, postinc0) X(16, postdec0) X(17, preinc0) X(18, plusw0) X(19, fsr0h)          \
  X(20, fsr0l) X(21, wreg) X(22, indf1) X(23, postinc1) X(24, postdec1) X(25, preinc1)           \
  X(26, plusw1) X(27, fsr1h) X(28, fsr1l) X(29, bsr) X(30, indf2) X(31, postinc2)                \
  X(32, postdec2) X(33, preinc2) X(34, plusw2) X(35, fsr2h) X(36, fsr2l) X(37, status)

#define SFR18_COUNT 37
#define SFR18_BUCKETS 43

struct SfrEntry {
  int32_t id;          /* 1..SFR18_COUNT; -1 ends the table */
  const char *name;
  uint32_t addr;       /* from the device; 0 until set or when the device lacks it */
};

struct SfrState {
  SfrEntry rows[SFR18_COUNT + 1];
  HashTable *sfrtab;   /* address -> SfrEntry */
  int sfrs_initialized;
};
extern SfrState gSfr;

void sfr_reset(void);
/* Fills the table from the device; a second call does nothing. */
void sfr_init(ChipInfo *chip);
uint32_t sfr_address(int32_t id);
/* The row's name at addr, or null. */
const char *sfr_nameAt(uint32_t addr);
/* For a plain constant address: the row id; -1 when not a row but in the
** device's SFRCOMMON range; 0 otherwise. */
int32_t sfr_idAt(int64_t value);

int sfr_fsrIndex(const OpOperand *o);  /* 1, 2 or 3 for the INDFn groups; 0 */
int sfr_isIndirect(const OpOperand *o);
int sfr_isWreg(const OpOperand *o);
int sfr_isStatus(const OpOperand *o);
int sfr_isBsr(const OpOperand *o);
int sfr_isPcLatch(const OpOperand *o);
int sfr_isTos(const OpOperand *o);
int sfr_isTblptr(const OpOperand *o);
int sfr_isPostdec(const OpOperand *o);
int sfr_isPostinc(const OpOperand *o);
int sfr_isPreinc(const OpOperand *o);
int sfr_isPlusw(const OpOperand *o);
int sfr_isKnown(const OpOperand *o);

#endif
