/*
** qlmachine: the choice of the target machine and the SDB reader's
** questions about prefixes and registers.
**
** The machine list is NYX18, then NYX12/NYX14.  machine_choose takes the
** first machine whose processor test accepts a given processor name; else
** it scores each machine: every SDB prefix word counts one for each equal
** word of the machine's list (letters compared without regard to case), and
** a machine matches when its count equals the number of words.  Exactly one
** match is chosen (its paired processor name, if it has one, replaces an
** absent or empty name); two are error 669, none error 668.  An empty list
** matches both machines.  machine_select chooses once (later calls, after a
** success, answer true at once), with the -p name, and makes the SDB global
** block.
**
** Known prefixes go into a 13-bucket set (made at the choice) in the
** machine's own spelling, so prefix_seen("IEEE_FLT") holds for "ieee_flt".
** machine_reg_index gives the first register of the chosen machine's table
** whose name begins with the name, so a multi-byte register named by the
** code generator ("fsr1") is its low byte register (fsr1l, 3 on NYX18); -1
** for a missing, empty or unknown name, or before the choice.  Register
** lookups never read past the table: machine_reg_name gives "" for 0 and
** for numbers beyond it.
**
** Module state: quil_machine_state, reset by machine_reset.
*/
#ifndef ORVIK_QUILLON_QLMACHINE_H
#define ORVIK_QUILLON_QLMACHINE_H

#include <cstdint>

struct HashTable;
struct QuilMachine;
struct QuilSymbol;
struct SdbSymbol;

enum { QUIL_MACHINE_COUNT = 2 };
extern const QuilMachine *const quil_machines[QUIL_MACHINE_COUNT];

struct QuilMachineState {
  const QuilMachine *chosen;
  int isChosen;            /* machine_select succeeded */
  HashTable *prefixes;     /* null before the choice */
};
extern QuilMachineState quil_machine_state;
void machine_reset(void);

/* The chosen machine, or null. */
const QuilMachine *machine_current(void);
int machine_select(const char *const *words, uint32_t n);
int machine_choose(const QuilMachine *const *machines, uint32_t nmachines, const char *const *words, uint32_t n,
                   const char **procName);
int prefix_add(const char *word);
int prefix_seen(const char *word);
int machine_reg_index(const char *name);
const char *machine_reg_name(int index);
/* The program symbol "__end_of" + the function's name, or null. */
QuilSymbol *end_of_symbol(const SdbSymbol *function);

#endif
