/*
** llist: the drivers' doubly linked list of untyped data pointers.
**
** A LinkedList header holds the node count and the head and tail nodes; an
** empty list has count 0 and null head and tail, the head's prev and the
** tail's next are null.  Nodes and headers come from mem_alloc and are freed
** one by one; the list never owns or frees the data.  A node's data pointer
** is its first field, so a node address is also a pointer to its data slot
** (list_mergeSorted's comparator relies on it).  No module state.
*/
#ifndef LLIST_H
#define LLIST_H

#include <cstdint>

struct Vector;

struct ListNode {
  void *data;          /* first field: see list_mergeSorted */
  ListNode *prev;
  ListNode *next;
};

struct LinkedList {
  uint32_t l_size;
  ListNode *l_head;
  ListNode *l_tail;
};

/* Walk callback: x is a node's data (or the node itself, LIST_WALK_NODES);
** a non-zero result stops the walk and is its result. */
typedef int (*ListWalkFunc)(void *arg, void *x);
/* Comparator of two pointers to data slots, as a sort comparator receives them. */
typedef int (*ListCompare)(const void *a, const void *b);

/* Flag bits of list_walkRange. */
enum { LIST_WALK_BACK = 1, LIST_WALK_NODES = 2 };

void *list_data(const ListNode *node);
void list_setData(ListNode *node, void *data);
ListNode *list_prev(const ListNode *node);
ListNode *list_next(const ListNode *node);

LinkedList *list_new(void);
ListNode *list_head(const LinkedList *list);
ListNode *list_tail(const LinkedList *list);
uint32_t list_size(const LinkedList *list);
int list_isEmpty(const LinkedList *list);

ListNode *list_prepend(LinkedList *list, void *data);
ListNode *list_append(LinkedList *list, void *data);
ListNode *list_insertBefore(LinkedList *list, ListNode *node, void *data);
void list_insertAfter(LinkedList *list, ListNode *node, void *data);

/* Unlinks and frees the node; its data. */
void *list_remove(LinkedList *list, ListNode *node);
void list_clear(LinkedList *list);
void list_destroy(LinkedList *list);

/* other's nodes move behind list's tail (before its head); other's header is freed; result list. */
LinkedList *list_appendList(LinkedList *list, LinkedList *other);
LinkedList *list_prependList(LinkedList *list, LinkedList *other);

/* New list of the nodes before node (after node), which then heads (ends) list. */
LinkedList *list_splitBefore(LinkedList *list, ListNode *node);
LinkedList *list_splitAfter(LinkedList *list, ListNode *node);

/* New list (new Vector) of the same data pointers in order. */
LinkedList *list_copy(const LinkedList *list);
Vector *list_vector(const LinkedList *list);

int list_walk(LinkedList *list, void *arg, ListWalkFunc fn);
int list_walkBack(LinkedList *list, void *arg, ListWalkFunc fn);
int list_walkFrom(LinkedList *list, ListNode *node, void *arg, ListWalkFunc fn);
int list_walkBackFrom(LinkedList *list, ListNode *node, void *arg, ListWalkFunc fn);
/* From from to to inclusive, wrapping at the end of the list; a walk visits
** each node at most once, so it also ends when to is not met. */
int list_walkRange(LinkedList *list, ListNode *from, ListNode *to, void *arg, ListWalkFunc fn, uint32_t flags);

/* Sorts the data pointers with vec_sort and writes them back into the nodes. */
void list_sort(LinkedList *list, ListCompare compare);
/* Inserts other's data into the sorted list; equal elements go after the
** existing ones; compare gets (other's node, list's node).  other is unchanged. */
void list_mergeSorted(LinkedList *list, const LinkedList *other, ListCompare compare);

#endif
