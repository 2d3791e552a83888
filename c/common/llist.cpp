/*
** llist: node operations, splicing, splitting, walks and ordering.
*/
#include "llist.h"

#include <cstdlib>

#include "freecache.h"
#include "vector.h"
#include "zassert.h"

// Keeps a doubly linked list of untyped pointers together with its node count. Insertions at the
// ends, or beside a node that is an end, go through list_prepend and list_append, and the merge
// and copy code builds on the same calls. Splices and splits relink existing nodes instead of
// copying them, so l_size, l_head and l_tail of both headers have to change together. Sorting
// leaves the nodes in place and moves only the data, by way of a Vector. The data pointers are
// passed around but never freed here.
void *list_data(const ListNode *node) { return node->data; }
void list_setData(ListNode *node, void *data) { node->data = data; }
ListNode *list_prev(const ListNode *node) { return node->prev; }
ListNode *list_next(const ListNode *node) { return node->next; }

LinkedList *list_new(void) { return (LinkedList *)mem_alloc(sizeof(LinkedList)); }
ListNode *list_head(const LinkedList *list) { return list->l_head; }
ListNode *list_tail(const LinkedList *list) { return list->l_tail; }
uint32_t list_size(const LinkedList *list) { return list->l_size; }
int list_isEmpty(const LinkedList *list) { return list->l_size == 0; }

// Sets only data. A link the caller does not fill in, such as prev of a new head, must already
// read as null in the memory from mem_alloc.
static ListNode *ll_node(void *data) {
  ListNode *n = (ListNode *)mem_alloc(sizeof(ListNode));
  n->data = data;
  return n;
}

ListNode *list_prepend(LinkedList *list, void *data) {
  ListNode *n = ll_node(data);
  n->next = list->l_head;
  if (list->l_head != nullptr) list->l_head->prev = n;
  else list->l_tail = n;
  list->l_head = n;
  list->l_size++;
  return n;
}

ListNode *list_append(LinkedList *list, void *data) {
  ListNode *n = ll_node(data);
  n->prev = list->l_tail;
  if (list->l_tail != nullptr) list->l_tail->next = n;
  else list->l_head = n;
  list->l_tail = n;
  list->l_size++;
  return n;
}

ListNode *list_insertBefore(LinkedList *list, ListNode *node, void *data) {
  // A null node means the front here, while list_insertAfter takes it as the end. Past this test
  // node->prev is not null.
  if (node == nullptr || node == list->l_head) return list_prepend(list, data);
  ListNode *n = ll_node(data);
  n->prev = node->prev;
  n->next = node;
  node->prev->next = n;
  node->prev = n;
  list->l_size++;
  return n;
}

void list_insertAfter(LinkedList *list, ListNode *node, void *data) {
  if (node == nullptr || node == list->l_tail) {
    list_append(list, data);
    return;
  }
  ListNode *n = ll_node(data);
  n->prev = node;
  n->next = node->next;
  node->next->prev = n;
  node->next = n;
  list->l_size++;
}

void *list_remove(LinkedList *list, ListNode *node) {
  if (node->prev != nullptr) node->prev->next = node->next;
  else list->l_head = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  else list->l_tail = node->prev;
  list->l_size--;
  // The data pointer is read out before the node is freed, since it is the result.
  void *data = node->data;
  free(node);
  return data;
}

void list_clear(LinkedList *list) {
  for (ListNode *n = list->l_head, *next; n != nullptr; n = next) {
    next = n->next;
    free(n);
  }
  list->l_head = list->l_tail = nullptr;
  list->l_size = 0;
}

void list_destroy(LinkedList *list) {
  if (list == nullptr) return;
  list_clear(list);
  free(list);
}

// Constant time whatever the lengths, as only the joint is relinked. The two lists must be
// distinct, and other must not be used afterwards, because its header is freed even when it was
// empty.
LinkedList *list_appendList(LinkedList *list, LinkedList *other) {
  if (other == nullptr) return list;
  if (other->l_head != nullptr) {
    if (list->l_tail != nullptr) {
      list->l_tail->next = other->l_head;
      other->l_head->prev = list->l_tail;
    } else {
      list->l_head = other->l_head;
    }
    list->l_tail = other->l_tail;
    list->l_size += other->l_size;
  }
  free(other);
  return list;
}

LinkedList *list_prependList(LinkedList *list, LinkedList *other) {
  if (other == nullptr) return list;
  if (other->l_head != nullptr) {
    if (list->l_head != nullptr) {
      other->l_tail->next = list->l_head;
      list->l_head->prev = other->l_tail;
    } else {
      list->l_tail = other->l_tail;
    }
    list->l_head = other->l_head;
    list->l_size += other->l_size;
  }
  free(other);
  return list;
}

LinkedList *list_splitBefore(LinkedList *list, ListNode *node) {
  LinkedList *front = list_new();
  // With nothing before node, the caller gets an empty list and the source stays as it was.
  if (node == nullptr || node->prev == nullptr) return front;
  uint32_t moved = 0;
  // Counts the nodes that leave, which needs node to be in this list, as only reaching it ends the
  // loop. Splitting A B C D before C gives moved = 2, so front holds A B and list keeps C D with
  // size 2.
  for (ListNode *n = list->l_head; n != node; n = n->next) moved++;
  front->l_head = list->l_head;
  front->l_tail = node->prev;
  front->l_size = moved;
  front->l_tail->next = nullptr;
  node->prev = nullptr;
  list->l_head = node;
  list->l_size -= moved;
  return front;
}

LinkedList *list_splitAfter(LinkedList *list, ListNode *node) {
  LinkedList *back = list_new();
  if (node == nullptr || node->next == nullptr) return back;
  uint32_t moved = 0;
  for (ListNode *n = node->next; n != nullptr; n = n->next) moved++;
  back->l_head = node->next;
  // The old tail has to be taken over before list->l_tail is set back to node below.
  back->l_tail = list->l_tail;
  back->l_size = moved;
  back->l_head->prev = nullptr;
  node->next = nullptr;
  list->l_tail = node;
  list->l_size -= moved;
  return back;
}

LinkedList *list_copy(const LinkedList *list) {
  LinkedList *copy = list_new();
  for (ListNode *n = list->l_head; n != nullptr; n = n->next) list_append(copy, n->data);
  return copy;
}

Vector *list_vector(const LinkedList *list) {
  // Asks for at least one slot, so an empty list never requests a vector of size 0.
  Vector *v = vec_newSized(list->l_size > 0 ? list->l_size : 1);
  for (ListNode *n = list->l_head; n != nullptr; n = n->next) vec_add(v, n->data);
  return v;
}

/* The walks below visit from node on by next (back: by prev) links. */
static int ll_walkLinks(ListNode *node, int back, void *arg, ListWalkFunc fn) {
  // The neighbour is fixed before the call, so the callback may drop its own node but must not
  // free that neighbour.
  for (ListNode *n = node, *step; n != nullptr; n = step) {
    step = back ? n->prev : n->next;  /* fn may free or unlink the node it is given */
    int r = fn(arg, n->data);
    if (r != 0) return r;
  }
  return 0;
}

int list_walk(LinkedList *list, void *arg, ListWalkFunc fn) { return ll_walkLinks(list->l_head, 0, arg, fn); }
int list_walkBack(LinkedList *list, void *arg, ListWalkFunc fn) { return ll_walkLinks(list->l_tail, 1, arg, fn); }
int list_walkFrom(LinkedList *list, ListNode *node, void *arg, ListWalkFunc fn) { return ll_walkLinks(node, 0, arg, fn); }
int list_walkBackFrom(LinkedList *list, ListNode *node, void *arg, ListWalkFunc fn) { return ll_walkLinks(node, 1, arg, fn); }

// Going forward over A B C D from C to A visits C, D, A. Unlike the plain walks, it reads the
// node's links after the callback returns, so the callback must not free the node it is given.
int list_walkRange(LinkedList *list, ListNode *from, ListNode *to, void *arg, ListWalkFunc fn, uint32_t flags) {
  int back = (flags & LIST_WALK_BACK) != 0;
  ListNode *n = from;
  /* At most l_size visits: a range that wraps round to its start without
  ** meeting to (not in this list) would otherwise never end. */
  for (uint32_t left = list->l_size; n != nullptr && left > 0; left--) {
    int r = fn(arg, (flags & LIST_WALK_NODES) ? (void *)n : n->data);
    if (r != 0) return r;
    // Tested after the call, which makes to inclusive and lets from equal to visit a single node.
    if (n == to) break;
    n = back ? n->prev : n->next;
    if (n == nullptr) n = back ? list->l_tail : list->l_head;
  }
  return 0;
}

void list_sort(LinkedList *l, ListCompare compare) {
  if (l->l_size < 2) return;
  Vector *v = list_vector(l);
  ZASSERT(vec_size(v) == l->l_size);
  vec_sort(v, compare);
  uint32_t i = 0;
  // Only data is rewritten, so a node pointer held by a caller stays valid but may now carry
  // another element.
  for (ListNode *n = l->l_head; n != nullptr; n = n->next) n->data = vec_elementAt(v, i++);
  vec_destroy(v);
}

void list_mergeSorted(LinkedList *list, const LinkedList *other, ListCompare compare) {
  // This position only moves forward, so other must be sorted by the same order as list. Merging 3
  // 4 into 1 3 5 passes 1 and the old 3, inserts the new 3 before 5, then 4 before 5, giving 1 3 3
  // 4 5.
  ListNode *at = list->l_head;
  for (ListNode *o = other->l_head; o != nullptr; o = o->next) {
    while (at != nullptr && compare(o, at) >= 0) at = at->next;
    if (at != nullptr) list_insertBefore(list, at, o->data);
    else list_append(list, o->data);
  }
}
