// The choice of the target machine and the register and prefix lookups.
#include "qlmachine.h"

#include <cstring>
#include <strings.h>

#include "alert.h"
#include "hash.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "stringcache.h"

// Settles which target machine the program is for and answers register and prefix questions from
// that machine's tables. machine_select drives the choice through machine_choose, and the result
// lives in quil_machine_state, which the lookups read. Before a choice the register and prefix
// lookups answer -1, an empty string or 0 instead of failing. prefix_add needs both the set and
// the chosen machine, so it records nothing until machine_select has run.
const QuilMachine *const quil_machines[QUIL_MACHINE_COUNT] = {&quil_machine_nyx18, &quil_machine_nyx};

QuilMachineState quil_machine_state;

enum { MC_PREFIX_BUCKETS = 13 };

void machine_reset(void) {
  if (quil_machine_state.prefixes != nullptr) hash_destroy(quil_machine_state.prefixes);
  quil_machine_state = QuilMachineState{};
}

const QuilMachine *machine_current(void) { return quil_machine_state.chosen; }

int machine_choose(const QuilMachine *const *machines, uint32_t nmachines, const char *const *words, uint32_t n,
                   const char **procName) {
  const char *name = procName != nullptr ? *procName : nullptr;
  // A processor name that a machine accepts settles the choice and the words are not looked at; a
  // name no machine accepts falls through to the scoring.
  if (name != nullptr && *name != 0)
    for (uint32_t i = 0; i < nmachines; i++)
      if (machines[i]->isProcessor(name)) {
        quil_machine_state.chosen = machines[i];
        return 1;
      }
  const QuilMachine *match = nullptr;
  const char *matchName = nullptr;
  for (uint32_t i = 0; i < nmachines; i++) {
    const QuilMachine *m = machines[i];
    uint32_t count = 0;
    const char *paired = nullptr;
    for (uint32_t w = 0; w < n; w++)
      for (uint32_t k = 0; k < m->nprefixes; k++)
        if (strcasecmp(words[w], m->prefixes[k]) == 0) {
          count++;
          // With several matching words, the paired name of the last one stays.
          if (m->procNames != nullptr) paired = m->procNames[k];
        }
    // Words "a" and "b" against a machine that lists only "a" score 1 of 2, so it drops out. With
    // n = 0 each machine scores 0 of 0 and matches, so two of them end in error 669.
    if (count != n) continue;
    if (match != nullptr) {
      alert_msg(669);
      return 0;
    }
    match = m;
    matchName = paired;
  }
  if (match == nullptr) {
    alert_msg(668);
    return 0;
  }
  quil_machine_state.chosen = match;
  if (matchName != nullptr && procName != nullptr && (*procName == nullptr || **procName == 0)) *procName = matchName;
  return 1;
}

int machine_select(const char *const *words, uint32_t n) {
  if (quil_machine_state.isChosen) return 1;
  // A failed choice leaves isChosen 0 and the set in place, so the next call arrives with an old
  // set to release.
  if (quil_machine_state.prefixes != nullptr) hash_destroy(quil_machine_state.prefixes);
  quil_machine_state.prefixes = hash_new(MC_PREFIX_BUCKETS, hash_stringNoCase, hash_stringNoCaseCompare);
  if (!machine_choose(quil_machines, QUIL_MACHINE_COUNT, words, n, &quil_opt.procName)) return 0;
  sdb_make_global_block();
  quil_machine_state.isChosen = 1;
  return 1;
}

int prefix_add(const char *word) {
  const QuilMachine *m = quil_machine_state.chosen;
  if (quil_machine_state.prefixes == nullptr || m == nullptr || word == nullptr) return 0;
  for (uint32_t k = 0; k < m->nprefixes; k++)
    if (strcasecmp(word, m->prefixes[k]) == 0) {
      hash_insert(quil_machine_state.prefixes, m->prefixes[k], m->prefixes[k]);
      return 1;
    }
  return 0;
}

int prefix_seen(const char *word) {
  return quil_machine_state.prefixes != nullptr && word != nullptr && hash_haskey(quil_machine_state.prefixes, word);
}

int machine_reg_index(const char *name) {
  const QuilMachine *m = quil_machine_state.chosen;
  if (m == nullptr || name == nullptr || *name == 0) return -1;
  size_t n = strlen(name);
  for (uint32_t i = 0; i < m->nregs; i++)
    if (strncmp(m->regs[i].rg_name, name, n) == 0) return (int)i;
  return -1;
}

const char *machine_reg_name(int index) {
  const QuilMachine *m = quil_machine_state.chosen;
  if (m == nullptr || index <= 0 || (uint32_t)index >= m->nregs) return "";
  return m->regs[index].rg_name;
}

QuilSymbol *end_of_symbol(const SdbSymbol *function) {
  if (function == nullptr || function->sdb_name == nullptr) return nullptr;
  // A function "_main" is looked up as "__end_of_main".
  return quil_find_symbol(stringcache_concat("__end_of", function->sdb_name));
}
