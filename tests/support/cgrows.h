// Hand-built pattern rows as the template expander's table, for the unit
// tests of either target's code selection.  Everything is inline.
#ifndef ORVIK_TESTS_CGROWS_H
#define ORVIK_TESTS_CGROWS_H

#include <utility>
#include <vector>

#include "cgen.h"
#include "sym.h"
#include "trees.h"

namespace cgrows {

/* A tree node of the operator and type, over the operands given. */
inline Node *node(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) {
  Node *n = newNode();
  n->t_op = op;
  n->t_type = t;
  n->t_left = l;
  n->t_right = r;
  return n;
}

/* A global of the symbol table, as an identifier node. */
inline Node *global(const char *name, Type *t) {
  Symbol *s = symLookup(name);
  s->s_type = t;
  s->s_storage = GLOBVAR;
  Node *n = node(O_ID, t);
  n->t_sym = s;
  return n;
}

/* Each row's texts live in a vector of their own, so the rows may point at
** them while more rows are added. */
struct RowTable {
  std::vector<PatternRow> rows;
  std::vector<std::vector<const char *>> texts;
  RuleTable table{};
  /* Adds the row with its result texts and makes the table the
  ** expander's; the row's index. */
  int16_t add(const PatternRow &row, std::vector<const char *> results) {
    texts.push_back(std::move(results));
    rows.push_back(row);
    for (size_t i = 0; i < rows.size(); i++) {
      rows[i].pr_texts = texts[i].data();
      rows[i].pr_ntexts = (uint32_t)texts[i].size();
    }
    table.rows = rows.data();
    table.nrows = (uint32_t)rows.size();
    gExpand.table = &table;
    return (int16_t)(rows.size() - 1);
  }
};

}  // namespace cgrows

#endif
