// list: instruction nodes and per-psect lists (see list.h).
#include "list.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "alert.h"
#include "astarget.h"
#include "freecache.h"
#include "lexutil.h"
#include "osdep.h"
#include "stringcache.h"
#include "zassert.h"
#include "sym.h"
#include "vector.h"

// Keeps the statements of each psect as a doubly linked list of nodes, with the line marks, label
// users and comment lines that belong to them. Nodes come from op_alloc, enter a list through
// op_link, and return to the free list through op_free, which first takes them out of their target
// label's users. Users are held twice, in a vector on the label node and as pairs in a hash index,
// and the two must change together. psect_buildUsers has to run before psect_deleteUnusedLabels,
// which takes a label without users to be unused. Summary comment lines bypass the nodes and go to
// a temporary file.
ListState gList;

// The marks are separate allocations, so they are freed before their vector; the list headers and
// nodes are not freed here. The final assignment also forgets the free list and clears listing and
// optimize, so those settings must be made again after a reset.
void list_reset(void) {
  if (gList.lists != nullptr) vec_destroy(gList.lists);
  if (gList.lineMarks != nullptr) {
    for (uint32_t i = 0; i < vec_size(gList.lineMarks); i++) free(vec_elementAt(gList.lineMarks, i));
    vec_destroy(gList.lineMarks);
  }
  free(gList.pairs);
  free_summary_comments();
  if (gList.summary != nullptr) fclose(gList.summary);
  if (gList.summaryName != nullptr) {
    osdep_tempRemove(gList.summaryName);
    free(gList.summaryName);
  }
  gList = ListState{};
}

PsectList *list_newPsectList(AsmSymbol *psect) {
  // The block must come back zeroed: nothing below sets op_type, and both sentinels need type 0
  // for a walk to stop at them.
  PsectList *l = (PsectList *)mem_alloc(sizeof(PsectList));
  l->pl_psect = psect;
  l->pl_head.op_psect = psect;
  l->pl_tail.op_psect = psect;
  l->pl_head.op_next = &l->pl_tail;
  l->pl_tail.op_prev = &l->pl_head;
  if (gList.lists == nullptr) gList.lists = vec_new();
  vec_add(gList.lists, l);
  return l;
}

OpNode *op_alloc(void) {
  if (gList.freeList == nullptr) {
    // The first node is used now; the rest go on the free list so that they
    // come off it in address order, as a list being built walks them.
    OpNode *block = (OpNode *)mem_alloc(64 * sizeof(OpNode));
    for (int i = 63; i >= 1; i--) {
      block[i].op_next = gList.freeList;
      gList.freeList = &block[i];
    }
    // One of the 64 nodes is handed out at once, so the count rises by 63, not 64.
    gList.freeCount += 63;
    OpNode *n = &block[0];
    *n = OpNode{};
    n->op_serial = ++gList.serial;
    return n;
  }
  OpNode *n = gList.freeList;
  // The link is read before the node is cleared, as the clearing wipes op_next too.
  gList.freeList = n->op_next;
  gList.freeCount--;
  *n = OpNode{};
  n->op_serial = ++gList.serial;
  return n;
}

void op_link(OpNode *pos, OpNode *node) {
  node->op_next = pos->op_next;
  node->op_prev = pos;
  if (pos->op_next != nullptr) pos->op_next->op_prev = node;
  pos->op_next = node;
  // The sentinels carry the psect, so a node linked after the head or any later node inherits it
  // without the caller naming it.
  node->op_psect = pos->op_psect;
}

OpNode *op_insertAfter(OpNode *pos, OpNode *node) {
  op_link(pos, node);
  if (gList.listing && !gList.optimize) {
    // Nodes made while one line is read share that line's mark.
    LineMark *last = op_lastLineMark();
    if (last == nullptr || last->lm_line != gLex.asmLine) op_addLineMark(gLex.curFile, gLex.asmLine, node);
  } else if (node->op_cfile == nullptr) {
    node->op_cfile = pos->op_cfile;
    node->op_cline = pos->op_cline;
  }
  return node;
}

OpNode *op_labelBefore(OpNode *node) {
  OpNode *prev = node->op_prev;
  // Reusing a label that is already there avoids stacking several labels on one address.
  if (prev != nullptr && prev->op_type == OPT_LABEL) return prev;
  AsmSymbol *s = sym_newLabel();
  OpNode *label = op_alloc();
  label->op_type = OPT_LABEL;
  label->op_label = s;
  label->op_file = node->op_file;
  label->op_line = node->op_line;
  // prev must not be null, which holds for a node in a list because the head sentinel precedes the
  // first one. The insertion comes before s_defpsect is set, since op_link is what fills in
  // op_psect.
  op_insertAfter(prev, label);
  s->s_label = label;
  s->s_defpsect = label->op_psect;
  s->s_flags &= ~(uint64_t)SF_UNDEFINED;
  markNew(label);
  return label;
}

// The node's own links are left as they were; only its neighbours change.
void op_unlink(OpNode *node) {
  if (node->op_prev != nullptr) node->op_prev->op_next = node->op_next;
  if (node->op_next != nullptr) node->op_next->op_prev = node->op_prev;
}

void op_append(AsmSymbol *psect, OpNode *node) {
  PsectList *l = psect->s_psect.p_node;
  // The tail's predecessor is the last real node, or the head sentinel when the list is empty, so
  // both cases need the same link.
  op_link(l->pl_tail.op_prev, node);
}

OpNode *list_first(const PsectList *l) {
  OpNode *n = l->pl_head.op_next;
  // In an empty list the head's successor is the tail, of type 0. A node linked before its op_type
  // is set would end a walk in the same way.
  return n != nullptr && n->op_type != 0 ? n : nullptr;
}

OpNode *op_nextReal(const OpNode *n) {
  OpNode *x = n->op_next;
  return x != nullptr && x->op_type != 0 ? x : nullptr;
}

int list_isEmpty(const PsectList *l) { return list_first(l) == nullptr; }

void op_free(OpNode *node) {
  // A node already on the free list (serial 0) stays there once: freed
  // again it would be handed out twice.
  if (node->op_serial == 0) return;
  OpNode *target = branchTarget(node);
  // Without this the label's users vector would keep a pointer to a node that is about to be
  // reused for something else.
  if (target != nullptr) label_removeUser(node, target);
  OpNode *next = node->op_next;
  // The lines are copied behind those the next node already has. For the last node of a list, next
  // is the tail sentinel, which then holds them.
  if (node->op_comment != nullptr && next != nullptr) op_appendComments(node, next);
  op_freeComment(node);
  op_unlink(node);
  node->op_serial = 0;
  // op_next now links the free list, so a loop that frees nodes must fetch its successor
  // beforehand, as psect_deleteUnusedLabels does.
  node->op_next = gList.freeList;
  gList.freeList = node;
  gList.freeCount++;
}

void op_copy(OpNode *dst, const OpNode *src) {
  dst->op_type = src->op_type;
  dst->op_subop = src->op_subop;
  dst->op_dest = src->op_dest;
  dst->op_access = src->op_access;
  // When src has no comment, dst keeps the one it had.
  op_copyComment(dst, src);
  dst->op_trailing = src->op_trailing != nullptr ? stringcache_add(src->op_trailing) : nullptr;
  dst->op_file = src->op_file;
  dst->op_line = src->op_line;
  dst->op_cfile = src->op_cfile;
  dst->op_cline = src->op_cline;
  dst->op_bank[0] = dst->op_bank[1] = dst->op_bank[2] = 0;
  dst->op_1.kind = src->op_1.kind;
  dst->op_1.qual = src->op_1.qual;
  copyexpr(&dst->op_1.value, &src->op_1.value);
  dst->op_2.kind = src->op_2.kind;
  dst->op_2.qual = src->op_2.qual;
  copyexpr(&dst->op_2.value, &src->op_2.value);
  dst->op_data = nullptr;
  // tail addresses the link to be filled next, so the copies keep the source order. The last link
  // is never written here and relies on mem_alloc returning zeroed memory.
  OpData **tail = &dst->op_data;
  for (const OpData *d = src->op_data; d != nullptr; d = d->next) {
    OpData *c = (OpData *)mem_alloc(sizeof(OpData));
    copyexpr(&c->value, &d->value);
    *tail = c;
    tail = &c->next;
  }
}

// The node is returned unlinked, and the caller has to place it in a list. Until then s_label
// points at a node that has no psect.
OpNode *op_keptLabel(const char *name) {
  AsmSymbol *s = sym_lookup(name, SYM_ORDINARY);
  s->s_flags = (s->s_flags | SF_GLOBAL | SF_LABELSEEN) & ~(uint64_t)(SF_EXTERN | SF_UNDEFINED);
  s->s_refcount = SYM_KEEP_COUNT;
  OpNode *n = op_alloc();
  n->op_type = OPT_LABEL;
  n->op_flags = OP_REACHED;
  n->op_label = s;
  s->s_label = n;
  return n;
}

AsmSymbol *op_targetPsect(const OpNode *transfer) {
  const AsmValue *v = &transfer->op_1.value;
  if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
  const AsmSymbol *s = v->v_base;
  return s->s_label != nullptr ? s->s_label->op_psect : s->s_defpsect;
}

void op_msgAt(const OpNode *at, int number, const char *text) {
  // Messages take their position from gLex, so it is changed for the one call and then restored;
  // otherwise later messages and line marks would carry the node's position.
  const char *file = gLex.curFile;
  uint64_t line = gLex.asmLine;
  if (at != nullptr) {
    if (at->op_file != nullptr) gLex.curFile = at->op_file;
    gLex.asmLine = at->op_line;
  }
  alert_msg(number, text);
  gLex.curFile = file;
  gLex.asmLine = line;
}

void op_freeIfLive(OpNode *node) {
  if (node->op_serial != 0) op_free(node);
}

/* ---- Line marks ---- */

LineMark *op_addLineMark(const char *file, uint64_t line, OpNode *node) {
  if (file == nullptr || file[0] == 0 || line == 0) return nullptr;
  LineMark *m = (LineMark *)mem_alloc(sizeof(LineMark));
  m->lm_file = stringcache_add(file);
  m->lm_line = line;
  m->lm_node = node;
  m->lm_offset = gLex.fileOffset;
  if (gList.lineMarks == nullptr) gList.lineMarks = vec_new();
  vec_add(gList.lineMarks, m);
  if (node != nullptr) node->op_lineMark = m;
  return m;
}

LineMark *op_lastLineMark(void) {
  if (gList.lineMarks == nullptr || vec_size(gList.lineMarks) == 0) return nullptr;
  return (LineMark *)vec_top(gList.lineMarks);
}

/* ---- Label users ---- */

static uint32_t pairHash(const OpNode *label, const OpNode *user) {
  uint64_t h = (uint64_t)(uintptr_t)label * 0x9E3779B97F4A7C15ull ^ (uint64_t)(uintptr_t)user * 0xC2B2AE3D27D4EB4Full;
  return (uint32_t)(h >> 29);
}

/* The slot of a pair, or of the empty slot where it would go. */
static ListUserPair *pairSlot(const OpNode *label, const OpNode *user) {
  // The mask works as a modulus only because the capacity is a power of two: 256 at first, then
  // doubled.
  uint32_t mask = gList.pairCap - 1;
  ListUserPair *removed = nullptr;
  for (uint32_t i = pairHash(label, user) & mask;; i = (i + 1) & mask) {
    ListUserPair *p = &gList.pairs[i];
    // Only a slot that was never used ends the search, because the pair may lie beyond a removed
    // one. The first removed slot seen is then preferred, so that it gets reused.
    if (p->label == nullptr) return removed != nullptr ? removed : p;
    if (p->user == nullptr) {
      if (removed == nullptr) removed = p;
    } else if (p->label == label && p->user == user) {
      return p;
    }
  }
}

static void pairGrow(void) {
  ListUserPair *old = gList.pairs;
  uint32_t oldCap = gList.pairCap;
  // Only live pairs move to the new table, so removed slots vanish and pairUsed is counted afresh.
  // The new memory must be zeroed, since a null label marks an empty slot.
  gList.pairCap = oldCap ? oldCap * 2 : 256;
  gList.pairs = (ListUserPair *)mem_alloc(gList.pairCap * sizeof(ListUserPair));
  gList.pairUsed = 0;
  for (uint32_t i = 0; i < oldCap; i++)
    if (old[i].label != nullptr && old[i].user != nullptr) {
      *pairSlot(old[i].label, old[i].user) = old[i];
      gList.pairUsed++;
    }
  free(old);
}

static int pairPresent(const OpNode *label, const OpNode *user) {
  if (gList.pairCap == 0) return 0;
  ListUserPair *p = pairSlot(label, user);
  return p->label == label && p->user == user;
}

static void pairRemove(const OpNode *label, const OpNode *user) {
  if (gList.pairCap == 0) return;
  ListUserPair *p = pairSlot(label, user);
  // The label stays in the slot so that searches for pairs placed further along still pass over
  // it.
  if (p->label == label && p->user == user) p->user = nullptr;
}

void label_addUser(OpNode *user, OpNode *label) {
  if (user == nullptr || label == nullptr || pairPresent(label, user)) return;
  // At most half the slots are ever used, removed ones included, so pairSlot always meets an empty
  // slot and ends. With capacity 256 the 128th slot still fits (128 * 2 = 256), and the next one
  // doubles the table first.
  if ((gList.pairUsed + 1) * 2 > gList.pairCap) pairGrow();
  ListUserPair *p = pairSlot(label, user);
  // A reused removed slot was already counted when it was first filled.
  if (p->label == nullptr) gList.pairUsed++;
  p->label = label;
  p->user = user;
  if (label->op_users == nullptr) label->op_users = vec_new();
  vec_add(label->op_users, user);
}

int label_removeUser(OpNode *user, OpNode *label) {
  if (user == nullptr || label == nullptr || !pairPresent(label, user)) return 0;
  pairRemove(label, user);
  if (label->op_users != nullptr) vec_remove(label->op_users, user);
  return 0;
}

// Pairs already present are skipped by label_addUser, so a second run adds no duplicates. The same
// walk marks defined global labels as seen.
void psect_buildUsers(AsmSymbol *psect) {
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
    OpNode *target = branchTarget(n);
    if (target != nullptr) label_addUser(n, target);
    AsmSymbol *s = n->op_label;
    if (n->op_type == OPT_LABEL && s != nullptr && (s->s_flags & SF_GLOBAL) &&
        !(s->s_flags & (SF_UNDEFINED | SF_LABELSEEN)))
      s->s_flags |= SF_LABELSEEN;
  }
}

static void dropUsers(OpNode *label) {
  if (label->op_users == nullptr) return;
  for (uint32_t i = 0; i < vec_size(label->op_users); i++)
    pairRemove(label, (const OpNode *)vec_elementAt(label->op_users, i));
  vec_destroy(label->op_users);
  label->op_users = nullptr;
}

// Call this while the nodes are still in the list, as only labels reached by the walk lose their
// users. The pair table itself stays allocated for the next build.
void psect_freeUsers(AsmSymbol *psect) {
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) dropUsers(n);
}

/* A symbol whose label must stay even when nothing here uses it: another
** module may call a global, and GLOBAL, PUBLIC, EXTRN and LOCAL give their
** names the keep count. */
static int labelKept(const OpNode *label) {
  const AsmSymbol *s = label->op_label;
  // A label node without a symbol counts as kept, which also lets label_delete use the symbol
  // without a test.
  if (s == nullptr) return 1;
  if (strncmp(s->s_name, "__end_of_", 9) == 0 || strncmp(s->s_name, "__ccov", 6) == 0) return 1;
  return (s->s_flags & (SF_GLOBAL | SF_EXTERN)) != 0 || s->s_refcount >= SYM_KEEP_COUNT;
}

int label_delete(OpNode *label) {
  // Users are not checked here; the caller must have made sure that there are none.
  if (labelKept(label)) return 0;
  AsmSymbol *s = label->op_label;
  s->s_flags |= SF_UNDEFINED;
  gList.removedLabels++;
  s->s_label = nullptr;
  s->s_refcount = 0;
  gList.changed = 1;
  // The pairs have to go before the node does: its address will be reused, and a leftover pair
  // would make label_addUser think a user of the new label was already recorded.
  dropUsers(label);
  op_freeIfLive(label);
  return 1;
}

uint32_t psect_deleteUnusedLabels(AsmSymbol *psect) {
  uint32_t count = 0;
  OpNode *next;
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = next) {
    // Taken first because deleting n turns its op_next into a free list link.
    next = op_nextReal(n);
    // OP_NOOPT is 0x1020, the bits OP_CLINE (0x20) and OP_NOOPTLINE (0x1000) together, so either
    // one alone protects the label.
    if (n->op_type != OPT_LABEL || (n->op_flags & OP_NOOPT) || n->op_label == nullptr) continue;
    if (n->op_users != nullptr && vec_size(n->op_users) > 0) continue;
    const char *name = n->op_label->s_name;
    if (strncmp(name, "__end_of_", 9) == 0 || strncmp(name, "__ccov", 6) == 0) {
      // These names are counted although their nodes stay, so the result is not the number of
      // nodes removed; gList.removedLabels counts only real deletions.
      count++;
      continue;
    }
    if (label_delete(n)) count++;
  }
  return count;
}

/* ---- Comments ---- */

static Vector *copyLines(const Vector *from, Vector *to) {
  if (to == nullptr) to = vec_new();
  for (uint32_t i = 0; i < vec_size(from); i++)
    vec_add(to, stringcache_add((const char *)vec_elementAt(from, i)));
  return to;
}

void op_copyComment(OpNode *dst, const OpNode *src) {
  ZASSERT(dst != NULL);
  ZASSERT(src != NULL);
  if (src->op_comment == nullptr) return;
  op_freeComment(dst);
  dst->op_comment = copyLines(src->op_comment, nullptr);
}

void op_appendComments(const OpNode *src, OpNode *dst) {
  ZASSERT(src != NULL);
  ZASSERT(dst != NULL);
  if (src->op_comment != nullptr) dst->op_comment = copyLines(src->op_comment, dst->op_comment);
}

void op_freeComment(OpNode *node) {
  ZASSERT(node != NULL);
  if (node->op_comment != nullptr) vec_destroy(node->op_comment);
  node->op_comment = nullptr;
}

void op_forEachComment(const OpNode *node, void (*fn)(const char *line)) {
  ZASSERT(node != NULL);
  if (node->op_comment == nullptr) return;
  for (uint32_t i = 0; i < vec_size(node->op_comment); i++) fn((const char *)vec_elementAt(node->op_comment, i));
}

int op_hasComment(const OpNode *node) {
  ZASSERT(node != NULL);
  return node->op_comment != nullptr;
}

Vector *list_takePending(void) {
  Vector *p = gList.pending;
  if (p == nullptr) return nullptr;
  // The vector now belongs to the caller, and the next comment line starts a new one.
  gList.pending = nullptr;
  if (vec_size(p) > 0) return p;
  vec_destroy(p);
  return nullptr;
}

/* ---- Summary comments ---- */

void init_summary_comments(const char *line) {
  if (line[0] == ';' && line[1] == '!') {
    if (gList.summary == nullptr) {
      // The stream of the exclusive creation is the one used: the name is
      // never opened again.  The file is removed at exit.
      char *name = nullptr;
      int fd = osdep_tempOpen(nullptr, nullptr, &name);
      FILE *fp = fd >= 0 ? fdopen(fd, "w+") : nullptr;
      if (fp == nullptr) {
        // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only when it
        // fails must the descriptor be closed here.
        if (fd >= 0) close(fd);
        alert_msg(141, "temp", name != nullptr ? name : "");
        free(name);
        return;
      }
      gList.summary = fp;
      gList.summaryName = name;
    }
    fprintf(gList.summary, "%s\n", line);
    return;
  }
  if (gList.pending == nullptr) gList.pending = vec_new();
  // Each pending group opens with an empty line, so a single comment line gives a vector of two
  // entries.
  if (vec_size(gList.pending) == 0) vec_add(gList.pending, stringcache_add("\n"));
  vec_add(gList.pending, stringcache_printf("%s\n", line));
}

void free_summary_comments(void) {
  if (gList.pending != nullptr) vec_destroy(gList.pending);
  gList.pending = nullptr;
}

void emit_summary_comments(int strip, FILE *out) {
  if (gList.summary == nullptr) return;
  // The stream is both written and read, and C requires a repositioning between the two; this one
  // also starts the reading at the first line.
  rewind(gList.summary);
  char *line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&line, &cap, gList.summary)) > 0) {
    const char *text = line;
    // ";! Total" is written as " Total": two characters go and the space after them stays.
    if (strip && text[0] == ';') text += n >= 2 ? 2 : n;
    fputs(text, out);
  }
  free(line);
  // Back to the end, so that summary lines arriving later are added behind the existing ones.
  fseek(gList.summary, 0, SEEK_END);
}
