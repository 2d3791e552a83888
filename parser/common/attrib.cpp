// Attribute definitions and instances: -T specifications, uses read from
// __attribute__ lists and __interrupt(...), the interrupt specifiers they
// build, where interrupt attributes may stand, and the definitions' records.
#include "attrib.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "emit.h"
#include "freecache.h"
#include "hash.h"
#include "intspec.h"
#include "lex.h"
#include "pragma.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "vector.h"
#include "zeldebug.h"

// Turns attribute specifications into definitions and parsed uses into instances that declarations
// take and the output names by number. attr_register_spec fills the table and must have seen a
// name before parse_attribute can accept it. parse_attribute gathers instances in gCurrent until
// take_attributes copies them to a declaration and empties the list. An __interrupt use also
// carries an IntSpec built from its tokens, and several on one declaration are merged into one. At
// output attr_write_set, hooked into the emitter at the first registration, writes a definition's
// record once and then the numbered record of the instance.
static HashTable *gAttrTab;      /* name and "__name__" -> AttrDef */
// Owns its instances until take_attributes has copied and freed them.
static Vector *gCurrent;         /* instances read for the declaration being parsed */
// Points to the specifier of the instance being parsed, which owns it; null again once
// parse_attribute has finished it.
static IntSpec *gCurrentSpec;    /* while an __interrupt argument list is read */
// Incremented before use, so the first ai_id is 1 and 0 stays free to mean "no record" in
// ad_setNumber and in the result of attr_write_set.
static uint64_t gInstanceCount;
/* The instances declarations took: the symbols of one declaration share
** them, so they live for the run like the definitions. */
static Vector *gTaken;

// i takes an integer constant, s a string, d an identifier and k a token list. v is accepted in a
// specification, but attr_readList reports 1319 when a use reaches it.
static const char kKinds[] = "isdvk";

/* ---- Definitions ---- */

static AttrDef *attr_lookup(const char *name) {
  // Before the first registration there is no table, and every name counts as unknown.
  if (gAttrTab == nullptr || name == nullptr) return nullptr;
  return (AttrDef *)hash_lookup(gAttrTab, name);
}

// Instance names are compared by address in find_attribute, so the wrapped form must come from the
// string cache.
static const char *attr_wrapped(const char *name) { return stringcache_printf("__%s__", name); }

// Callers go on to use the pointer they just tested, so this must not return.
[[noreturn]] static void attr_badSpec(const char *spec) { alert_fatal(1321, spec); }

/* A kind word at words[*i] (a lone "." makes the next word's kind
** repeatable); *i is left on the last word used. */
static AttrParam *attr_kindWord(Vector *words, uint32_t *i, const char *spec) {
  const char *w = (const char *)vec_elementAt(words, *i);
  if (w == nullptr) attr_badSpec(spec);
  AttrParam *p = (AttrParam *)mem_alloc(sizeof *p);
  // "." and "i" as two words, or ".i" as one, both give a repeatable i. In the first form *i moves
  // on, so that the caller's loop does not read the kind a second time.
  if (w[0] == '.') {
    p->ap_repeat = 1;
    if (w[1] == 0) {
      ++*i;
      w = (const char *)vec_elementAt(words, *i);
      if (w == nullptr) attr_badSpec(spec);
    } else {
      w++;
    }
  }
  // The empty word needs its own test, because strchr also finds the terminating null and would
  // accept it as a kind. Only the first character is read.
  if (w[0] == 0 || strchr(kKinds, w[0]) == nullptr) attr_badSpec(spec);
  p->ap_kind = w[0];
  return p;
}

void attr_register_spec(const char *spec) {
  DB_ASSERT(spec != nullptr);
  // Table and emitter hook are set up together, so the writer is in place as soon as a definition
  // exists.
  if (gAttrTab == nullptr) {
    gAttrTab = hash_new(101, hash_string, hash_stringCompare);
    gEmitAttrSetWriter = attr_write_set;
  }
  Vector *words = stringcache_split(spec ? spec : "", ",");
  const char *name = (const char *)vec_elementAt(words, 0);
  if (name == nullptr) attr_badSpec(spec ? spec : "");
  // The first definition wins, and the rest of a duplicate specification is not read. The lookup
  // also finds the "__name__" spelling of an earlier definition.
  if (attr_lookup(name) != nullptr) {
    alert_msg(1320, name);
    vec_destroy(words);
    return;
  }
  AttrDef *d = (AttrDef *)mem_alloc(sizeof *d);
  d->ad_name = name;
  hash_insert(gAttrTab, name, d);
  for (uint32_t i = 1; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    // Qnear tries the qualifier near and then __near, and several Q words add up. A lone Q falls
    // through and is refused as a kind.
    if (w[0] == 'Q' && w[1] != 0) {
      uint64_t q = qualifier_find(w + 1);
      if (q == 0) q = qualifier_find(stringcache_concat("__", w + 1));
      if (q == 0) {
        /* The name stays defined, without parameters and without "__name__". */
        alert_msg(1322, w + 1);
        vec_destroy(d->ad_params);
        d->ad_params = nullptr;
        hash_destroy(d->ad_named);
        d->ad_named = nullptr;
        vec_destroy(words);
        return;
      }
      d->ad_quals |= q;
      continue;
    }
    if (w[0] == 'p') {
      // Positional and named parameters exclude each other: this refuses a named one after
      // positional ones, and the test before the positional branch refuses the reverse.
      if (d->ad_params != nullptr) attr_badSpec(spec);
      const char *pname = (const char *)vec_elementAt(words, ++i);
      if (pname == nullptr) attr_badSpec(spec);
      // i steps from "p" to the name and then to the kind, and attr_kindWord may move it once
      // more. For "p,level,.,i" it ends on the last word, where the loop's own increment carries
      // on.
      ++i;
      AttrParam *p = attr_kindWord(words, &i, spec);
      if (d->ad_named == nullptr) {
        d->ad_named = hash_new(5, hash_string, hash_stringCompare);
        d->ad_namedKeys = vec_new();
      }
      const char *wrapped = attr_wrapped(pname);
      // Both spellings lead to the same AttrParam, so a use may write level or __level__.
      // ad_namedKeys lists only the wrapped one; attr_readNamed and emit_attribute_record use it
      // to meet each parameter once.
      hash_insert(d->ad_named, pname, p);
      hash_insert(d->ad_named, wrapped, p);
      vec_addNotPresent(d->ad_namedKeys, wrapped);
      continue;
    }
    if (d->ad_named != nullptr) attr_badSpec(spec);
    AttrParam *p = attr_kindWord(words, &i, spec);
    if (d->ad_params == nullptr) d->ad_params = vec_new();
    vec_add(d->ad_params, p);
  }
  // Done last, so that only a specification read to its end gets the "__name__" spelling.
  hash_insert(gAttrTab, attr_wrapped(name), d);
  vec_destroy(words);
}

/* ---- Reading a use ---- */

static AttrValue *attr_newValue(char kind) {
  // Only the kind is set here, while readers follow av_next until null, so the code depends on
  // mem_alloc giving zeroed memory.
  AttrValue *v = (AttrValue *)mem_alloc(sizeof *v);
  v->av_kind = kind;
  return v;
}

// Frees the nodes only: attr_copyChain shares av_text and av_sym between copies, so they must
// outlive any one chain.
static void attr_freeChain(AttrValue *v) {
  while (v != nullptr) {
    AttrValue *n = v->av_next;
    free(v);
    v = n;
  }
}

static AttrValue *attr_copyChain(const AttrValue *v) {
  AttrValue *head = nullptr, **tail = &head;
  for (; v != nullptr; v = v->av_next) {
    AttrValue *c = attr_newValue(v->av_kind);
    *c = *v;
    // The struct copy brought the source's link along; without this the copy's last node could
    // lead into the original chain, which is freed separately.
    c->av_next = nullptr;
    *tail = c;
    tail = &c->av_next;
  }
  return head;
}

/* Text that the record of an attribute set can carry as one token: no
** blank inside, and nothing that starts or ends a record. */
static int attr_isRecordWord(const char *s) {
  if (*s == 0 || *s == '[' || *s == ']') return 0;
  for (; *s; s++)
    if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') return 0;
  return 1;
}

/* One value of kind i, s or d from token t (fatal 1317 for ")", 1318 for another token). */
static AttrValue *attr_readScalar(char kind, int t, const char *name) {
  if (t == TOK_RPAREN) alert_msg(1317, name);
  AttrValue *v = attr_newValue(kind);
  switch (kind) {
  case 'i':
    if (t != TOK_ICONST) alert_msg(1318, name);
    v->av_int = gLexValue.lv_int;
    break;
  case 's':
    // The text must be a single record word because attr_writeChain prints it bare, without
    // quotes.
    if (t != TOK_STRING || !attr_isRecordWord(gLexValue.lv_text)) alert_msg(1318, name);
    v->av_text = stringcache_add(gLexValue.lv_text);
    break;
  case 'd':
    if (t != TOK_IDENT) alert_msg(1318, name);
    // Name and symbol are both kept: the output prefers the symbol's code name and falls back to
    // the name when there is no symbol.
    v->av_text = gLexValue.lv_name;
    v->av_sym = gLexValue.lv_sym;
    break;
  default: break;
  }
  return v;
}

/* A token list from token t: parentheses are counted and kept, a "," at
** the outer level separates values (repeatable) or ends the list; the
** token that ended it ("," or ")") is returned. */
static int attr_readTokens(AttrValue ***tail, int repeat, int t, const char *name) {
  int depth = 0;
  uint32_t count = 0;
  for (;; t = next_token()) {
    if (t == TOK_EOF) alert_fatal(300);
    // Tested before the depth is lowered, so depth cannot go negative. A comma inside nested
    // parentheses is stored like other tokens: f(a,b) becomes the six values f ( a , b ).
    if (depth == 0 && t == TOK_RPAREN) break;
    if (depth == 0 && t == TOK_COMMA) {
      if (!repeat) break;
      continue;
    }
    if (t == TOK_LPAREN) depth++;
    else if (t == TOK_RPAREN) depth--;
    /* Strings and brackets cannot stand as tokens of a record. */
    if (t == TOK_STRING || t == TOK_LBRACKET || t == TOK_RBRACKET) alert_msg(1318, name);
    // tail is the caller's own end pointer, passed by address, so the chain grows in
    // attr_readList's list and its tail stays right.
    AttrValue *v = attr_newValue('k');
    v->av_text = token_text(t);
    **tail = v;
    *tail = &v->av_next;
    count++;
  }
  // Separating commas are not counted, so a repeatable list of nothing but commas is reported as
  // missing its value.
  if (count == 0) alert_msg(1317, name);
  return t;
}

/* One parameter's value list starting at token t; returns the token after it. */
static int attr_readList(const AttrParam *p, int t, AttrValue **out, const char *name) {
  AttrValue *head = nullptr, **tail = &head;
  if (p->ap_kind == 'v') alert_msg(1319, "v", name);
  if (p->ap_kind == 'k') {
    t = attr_readTokens(&tail, p->ap_repeat, t, name);
  } else {
    for (;;) {
      AttrValue *v = attr_readScalar(p->ap_kind, t, name);
      *tail = v;
      tail = &v->av_next;
      t = next_token();
      // With a repeatable i, "1, 2, 3" becomes one chain of three values. Otherwise the comma goes
      // back to the caller as the separator between parameters, so a repeatable parameter leaves
      // no separator for one after it.
      if (p->ap_repeat && t == TOK_COMMA) {
        t = next_token();
        continue;
      }
      break;
    }
  }
  *out = head;
  return t;
}

static void attr_readPositional(AttrInstance *inst, const char *name) {
  Vector *params = inst->ai_def->ad_params;
  // Gets one chain per parameter in the order of the definition, so the index given to
  // attribute_value is the parameter's position. Without "(" it stays empty but not null.
  inst->ai_values = vec_new();
  if (!accept(TOK_LPAREN)) {
    alert_msg(317);
    return;
  }
  int t = next_token();
  uint32_t n = vec_size(params);
  for (uint32_t i = 0; i < n; i++) {
    AttrValue *list = nullptr;
    t = attr_readList((const AttrParam *)vec_elementAt(params, i), t, &list, name);
    vec_add(inst->ai_values, list);
    // Every positional parameter must be given: with two defined, "(1)" meets ")" here and is
    // reported as too few, and another token as a wrong one.
    if (i + 1 < n) {
      if (t == TOK_RPAREN) alert_msg(1317, name);
      if (t != TOK_COMMA) alert_msg(1318, name);
      t = next_token();
    }
  }
  if (t != TOK_RPAREN) alert_msg(1318, name);
}

static void attr_readNamed(AttrInstance *inst, const char *name) {
  inst->ai_named = hash_new(5, hash_string, hash_stringCompare);
  if (!accept(TOK_LPAREN)) {
    alert_msg(317);
    return;
  }
  int t = next_token();
  // Named parameters are optional, so an empty list is accepted.
  if (t == TOK_RPAREN) return;
  for (;;) {
    // Fatal for an unknown name, since attr_readList cannot read a value without knowing its kind.
    const AttrParam *p = t == TOK_IDENT ? (const AttrParam *)hash_lookup(inst->ai_def->ad_named, gLexValue.lv_name) : nullptr;
    if (p == nullptr) alert_fatal(1318, name);
    const char *pname = gLexValue.lv_name;
    /* Values are kept under the name the definition gave. */
    for (uint32_t k = 0; k < vec_size(inst->ai_def->ad_namedKeys); k++) {
      const char *key = (const char *)vec_elementAt(inst->ai_def->ad_namedKeys, k);
      // Comparing the AttrParam addresses finds the wrapped key whichever spelling the use had.
      if (hash_lookup(inst->ai_def->ad_named, key) == p) {
        // Drops two underscores at each end: "__level__" has 9 characters, and 9 - 4 = 5 of them
        // from offset 2 give "level".
        pname = stringcache_prefix(key + 2, (uint32_t)strlen(key) - 4);
        break;
      }
    }
    if (next_token() != TOK_LPAREN) alert_msg(1318, name);
    AttrValue *list = nullptr;
    t = attr_readList(p, next_token(), &list, name);
    if (t != TOK_RPAREN) alert_msg(1318, name);
    // When a parameter is given twice, the later value replaces the earlier one, whose chain is
    // freed.
    AttrValue *old = (AttrValue *)hash_remove(inst->ai_named, pname);
    attr_freeChain(old);
    hash_insert(inst->ai_named, pname, list);
    t = next_token();
    if (t == TOK_COMMA) {
      t = next_token();
      continue;
    }
    if (t != TOK_RPAREN) alert_msg(1318, name);
    break;
  }
}

/* Feeds a token list to an interrupt specifier.  With keep set, the list
** is edited as it is read: a source name becomes its number and tokens the
** reader refused are dropped. */
static void attr_feedSpec(IntSpec *spec, AttrValue **link, int keep) {
  while (*link != nullptr) {
    // link is the address of the pointer that leads to v, so dropping a token works the same for
    // the head of the list as for a later node.
    AttrValue *v = *link;
    if (strcmp(v->av_text, ",") == 0) {
      link = &v->av_next;
      continue;
    }
    uint32_t st = isp_parse(spec, v->av_text);
    DB_TRACEF("__interrupt token %s: %u", v->av_text, (unsigned)st);
    if (st == ISP_UPDATE_NOT_SPEC) alert_msg(1318, "__interrupt");
    if (!keep) {
      link = &v->av_next;
      continue;
    }
    if (st == ISP_UPDATE_OK) {
      // The edited number is what attr_mergeInterrupts feeds to a new specifier later, in place of
      // the source name.
      if (isp_hasINTSRC(v->av_text)) v->av_text = stringcache_printf("%u", (unsigned)isp_getINTSRC(v->av_text));
      link = &v->av_next;
    } else if (st == ISP_UPDATE_EMPTY_IRQ || st == ISP_UPDATE_EMPTY_BASE) {
      // These two states keep the token as written. In the branch below link does not move,
      // because after the unlinking it already leads to the next token.
      link = &v->av_next;
    } else {
      *link = v->av_next;
      free(v);
    }
  }
  isp_dump(spec, __FILE__, __LINE__);
}

static int attr_isInterruptName(const char *name) { return strcmp(name, "__interrupt") == 0; }

int parse_attribute(const char *name) {
  AttrDef *d = attr_lookup(name);
  if (d == nullptr) {
    alert_msg(1429, name);
    if (accept(TOK_LPAREN)) {
      // Starts at 1 for the parenthesis just accepted, so the loop ends at its partner and parsing
      // resumes after the unknown attribute's arguments.
      for (int depth = 1; depth > 0;) {
        int t = next_token();
        if (t == TOK_LPAREN) depth++;
        else if (t == TOK_RPAREN) depth--;
        else if (t == TOK_EOF) alert_fatal(300);
      }
    }
    return 0;
  }
  AttrInstance *inst = (AttrInstance *)mem_alloc(sizeof *inst);
  inst->ai_def = d;
  // Taken from the definition and not from the use, so both spellings give one name: "packed"
  // becomes "__packed__", and a name already starting with "_" is kept.
  inst->ai_name = d->ad_name[0] == '_' ? d->ad_name : attr_wrapped(d->ad_name);
  inst->ai_quals = d->ad_quals;
  inst->ai_id = ++gInstanceCount;
  int interrupt = attr_isInterruptName(d->ad_name);
  if (interrupt) {
    inst->ai_intspec = isp_new();
    gCurrentSpec = inst->ai_intspec;
  }
  if (d->ad_params != nullptr && vec_size(d->ad_params) > 0) {
    attr_readPositional(inst, name);
  } else if (d->ad_named != nullptr) {
    attr_readNamed(inst, name);
  } else if (accept(TOK_LPAREN)) {
    // An attribute without parameters may still be written with empty parentheses.
    if (next_token() != TOK_RPAREN) alert_msg(1318, name);
  }
  if (interrupt) {
    if (vec_size(inst->ai_values) > 0) {
      AttrValue *head = (AttrValue *)vec_elementAt(inst->ai_values, 0);
      attr_feedSpec(gCurrentSpec, &head, 1);
      // attr_feedSpec may have dropped the first token, so the new head must be stored back; the
      // vector would otherwise hold a freed node.
      vec_setAt(inst->ai_values, head, 0);
    }
    // Runs even when no token was read, so a bare __interrupt also ends with a finished specifier.
    isp_finish(gCurrentSpec);
    gCurrentSpec = nullptr;
  }
  if (gCurrent == nullptr) gCurrent = vec_new();
  vec_add(gCurrent, inst);
  return 1;
}

/* ---- Instances on declarations ---- */

static AttrInstance *attr_copy(const AttrInstance *src) {
  // The struct copy takes over plain fields such as ai_id. Values, named table and specifier are
  // then duplicated one by one, because take_attributes frees the source right after.
  AttrInstance *c = (AttrInstance *)mem_alloc(sizeof *c);
  *c = *src;
  if (src->ai_values != nullptr) {
    c->ai_values = vec_new();
    for (uint32_t i = 0; i < vec_size(src->ai_values); i++)
      vec_add(c->ai_values, attr_copyChain((const AttrValue *)vec_elementAt(src->ai_values, i)));
  }
  if (src->ai_named != nullptr) {
    c->ai_named = hash_new(5, hash_string, hash_stringCompare);
    Vector *keys = hash_keys(src->ai_named);
    for (uint32_t i = 0; i < vec_size(keys); i++) {
      const char *k = (const char *)vec_elementAt(keys, i);
      hash_insert(c->ai_named, k, attr_copyChain((const AttrValue *)hash_lookup(src->ai_named, k)));
    }
    vec_destroy(keys);
  }
  if (src->ai_intspec != nullptr) c->ai_intspec = isp_dup(src->ai_intspec);
  return c;
}

// Used only for the originals in gCurrent; the copies that declarations hold are never passed
// here.
static void attr_free(AttrInstance *inst) {
  if (inst == nullptr) return;
  for (uint32_t i = 0; i < vec_size(inst->ai_values); i++) attr_freeChain((AttrValue *)vec_elementAt(inst->ai_values, i));
  vec_destroy(inst->ai_values);
  if (inst->ai_named != nullptr) {
    Vector *vals = hash_values(inst->ai_named);
    for (uint32_t i = 0; i < vec_size(vals); i++) attr_freeChain((AttrValue *)vec_elementAt(vals, i));
    vec_destroy(vals);
    hash_destroy(inst->ai_named);
  }
  if (inst->ai_intspec != nullptr) isp_destroy(inst->ai_intspec);
  free(inst);
}

/* Several interrupt instances become the first one, its specifier read
** again from every instance's tokens.  Instances of a declaration may be
** shared by the symbols of its declarators, so the ones merged away are
** only taken off this vector, never freed. */
static void attr_mergeInterrupts(Vector *vec) {
  AttrInstance *first = nullptr;
  uint32_t count = 0;
  for (uint32_t i = 0; i < vec_size(vec); i++) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(vec, i);
    if (inst->ai_intspec == nullptr) continue;
    if (first == nullptr) first = inst;
    count++;
  }
  // A single interrupt instance already has a finished specifier, so calling this again on a
  // merged vector changes nothing.
  if (count < 2) return;
  IntSpec *merged = isp_new();
  AttrValue *all = nullptr, **tail = &all;
  for (uint32_t i = 0; i < vec_size(vec);) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(vec, i);
    if (inst->ai_intspec == nullptr) {
      i++;
      continue;
    }
    // Works on a copy, since the instances merged away keep their own chains and may still be in
    // use by other symbols.
    AttrValue *list = attr_copyChain(attribute_value(inst, 0));
    attr_feedSpec(merged, &list, 0);
    *tail = list;
    while (*tail != nullptr) tail = &(*tail)->av_next;
    if (inst == first) {
      i++;
    } else {
      // After a removal the next instance stands at i, so i must not advance.
      vec_removeAt(vec, i);
    }
  }
  uint32_t st = isp_finish(merged);
  DB_ASSERT(st == ISP_UPDATE_OK);
  (void)st;
  isp_destroy(first->ai_intspec);
  first->ai_intspec = merged;
  if (first->ai_values == nullptr) first->ai_values = vec_new();
  // Gives vec_setAt below a slot to fill when the first instance was written without an argument
  // list.
  if (vec_size(first->ai_values) == 0) vec_add(first->ai_values, nullptr);
  // The old tokens of the first instance were already copied into all, so its own chain can go.
  attr_freeChain((AttrValue *)vec_elementAt(first->ai_values, 0));
  vec_setAt(first->ai_values, all, 0);
}

void take_attributes(Vector *vec, uint64_t *quals) {
  for (uint32_t i = 0; i < vec_size(gCurrent); i++) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(gCurrent, i);
    if (quals != nullptr) *quals |= inst->ai_quals;
    // With a null vec only the qualifiers are collected, and the instances are still freed below.
    if (vec == nullptr) continue;
    AttrInstance *c = attr_copy(inst);
    if (gTaken == nullptr) gTaken = vec_new();
    vec_add(gTaken, c);
    vec_add(vec, c);
  }
  // Runs over the whole vector, so interrupt instances from an earlier take are merged with the
  // new ones.
  if (vec != nullptr) attr_mergeInterrupts(vec);
  for (uint32_t i = 0; i < vec_size(gCurrent); i++) attr_free((AttrInstance *)vec_elementAt(gCurrent, i));
  // The instances are freed by now; the vector itself is kept for the next declaration but must
  // not keep pointing to them.
  if (gCurrent != nullptr) vec_removeAll(gCurrent);
}

void check_function_attributes(ParseSymbol *s) {
  DB_ASSERT(s != nullptr);
  if (s == nullptr || s->sy_attribs == nullptr) return;
  if (is_function(&s->sy_type)) {
    attr_mergeInterrupts(s->sy_attribs);
    /* What pragmas recorded for the function's name (its address). */
    pragma_apply_function_attributes(s);
    return;
  }
  for (uint32_t i = 0; i < vec_size(s->sy_attribs);) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(s->sy_attribs, i);
    if (inst->ai_intspec != nullptr) {
      alert_msgOnce(2012, "__interrupt");
      // Taken off but not freed, since the other declarators of the same declaration may share the
      // instance.
      vec_removeAt(s->sy_attribs, i);
    } else {
      i++;
    }
  }
}

// Unlike reject_attributes, this leaves attributes other than interrupt ones in the vector.
void drop_interrupt_attributes(Vector *vec) {
  for (uint32_t i = 0; i < vec_size(vec);) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(vec, i);
    if (inst->ai_intspec != nullptr) {
      alert_msgOnce(1316, "__interrupt");
      vec_removeAt(vec, i);
    } else {
      i++;
    }
  }
}

void reject_attributes(Vector *vec) {
  for (uint32_t i = 0; i < vec_size(vec); i++) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(vec, i);
    if (is_interrupt_attribute(inst)) alert_msg(2012, "__interrupt");
    else alert_msg(1316, inst->ai_name);
  }
  // Empties the vector without freeing the instances, which gTaken still holds.
  if (vec != nullptr) vec_removeAll(vec);
}

AttrInstance *find_attribute(const ParseSymbol *s, const char *name) {
  if (s == nullptr || s->sy_attribs == nullptr || name == nullptr) return nullptr;
  // Interning makes the address comparison below valid. The name must be in the instance's
  // spelling: "__packed__" is found where "packed" is not.
  const char *n = stringcache_add(name);
  for (uint32_t i = 0; i < vec_size(s->sy_attribs); i++) {
    AttrInstance *inst = (AttrInstance *)vec_elementAt(s->sy_attribs, i);
    if (inst->ai_name == n) return inst;
  }
  return nullptr;
}

int has_attribute(const ParseSymbol *s, const char *name) { return find_attribute(s, name) != nullptr; }

AttrValue *attribute_value(const AttrInstance *inst, uint32_t index) {
  if (inst == nullptr || inst->ai_values == nullptr) return nullptr;
  return (AttrValue *)vec_elementAt(inst->ai_values, index);
}

int is_interrupt_attribute(const AttrInstance *inst) {
  return inst != nullptr && inst->ai_name == stringcache_add("__interrupt");
}

/* ---- Records ---- */

int attr_is_qualifier_only(const AttrInstance *inst) {
  // The whole effect of such an attribute is its qualifiers, which take_attributes hands over
  // through ai_quals, so neither the definition nor its instances get a record.
  const AttrDef *d = inst->ai_def;
  return d->ad_quals != 0 && vec_size(d->ad_params) == 0 && d->ad_named == nullptr;
}

static void attr_writeKind(const AttrParam *p, FILE *fp) {
  if (p->ap_repeat) fputs(" .", fp);
  fprintf(fp, " %c", p->ap_kind);
}

void emit_attribute_record(AttrInstance *inst, FILE *fp) {
  DB_ASSERT(inst != nullptr && inst->ai_def != nullptr);
  if (inst == nullptr || inst->ai_def == nullptr) return;
  AttrDef *d = inst->ai_def;
  if (attr_is_qualifier_only(inst) || d->ad_written) return;
  /* Named as its instances are, so that a reader can match the two. */
  fprintf(fp, "[t ~ %s", inst->ai_name);
  if (d->ad_named != nullptr) {
    Vector *keys = hash_keys(d->ad_named);
    for (uint32_t i = 0; i < vec_size(keys); i++) {
      const char *k = (const char *)vec_elementAt(keys, i);
      // The table holds both spellings of each parameter; skipping those not in ad_namedKeys
      // prints each once, as in "[t ~ __x__ p __level__ . i ]".
      if (vec_indexOf(d->ad_namedKeys, k) == VEC_NOT_FOUND) continue;
      fprintf(fp, " p %s", k);
      attr_writeKind((const AttrParam *)hash_lookup(d->ad_named, k), fp);
    }
    vec_destroy(keys);
  } else {
    for (uint32_t i = 0; i < vec_size(d->ad_params); i++) attr_writeKind((const AttrParam *)vec_elementAt(d->ad_params, i), fp);
  }
  fputs(" ]\n", fp);
  d->ad_written = 1;
}

static void attr_writeChain(const AttrValue *v, FILE *fp) {
  for (; v != nullptr; v = v->av_next) {
    if (v->av_kind == 'i') fprintf(fp, " %ld", (long)v->av_int);
    else if (v->av_kind == 'd' && v->av_sym != nullptr) fprintf(fp, " %s", symbol_code_name(v->av_sym));
    else fprintf(fp, " %s", v->av_text);
  }
}

void attr_write_arguments(const AttrInstance *inst, FILE *fp) {
  // An interrupt instance is printed from its specifier and not from its tokens, so the record
  // shows the merged result.
  if (inst->ai_intspec != nullptr) {
    fputs(isp_toString(inst->ai_intspec), fp);
    return;
  }
  if (inst->ai_named != nullptr) {
    Vector *keys = hash_keys(inst->ai_named);
    for (uint32_t i = 0; i < vec_size(keys); i++) {
      const char *k = (const char *)vec_elementAt(keys, i);
      // Keys were stored without their underscores, so they are wrapped again to match the names
      // in the definition's record.
      if (k[0] == '_') fprintf(fp, " %s", k);
      else fprintf(fp, " __%s__", k);
      attr_writeChain((const AttrValue *)hash_lookup(inst->ai_named, k), fp);
      fputs(" ,", fp);
    }
    vec_destroy(keys);
    return;
  }
  for (uint32_t i = 0; i < vec_size(inst->ai_values); i++) attr_writeChain((const AttrValue *)vec_elementAt(inst->ai_values, i), fp);
}

uint32_t attr_write_set(void *instance, FILE *out) {
  AttrInstance *inst = (AttrInstance *)instance;
  if (inst == nullptr || inst->ai_def == nullptr || out == nullptr) return 0;
  if (attr_is_qualifier_only(inst) || inst->ai_name == stringcache_add("__unsupported__")) return 0;
  AttrDef *d = inst->ai_def;
  int noArgs = vec_size(d->ad_params) == 0 && d->ad_named == nullptr;
  // Without parameters the record would be the same for each instance, so the number of the first
  // one written serves for them all.
  if (noArgs && d->ad_setNumber != 0) return (uint32_t)d->ad_setNumber;
  // Symbols of one declaration share the instance; later calls return its number without writing
  // again.
  if (inst->ai_written) return (uint32_t)inst->ai_id;
  // Must come before the instance's own record, so that a reader meets the definition first.
  emit_attribute_record(inst, out);
  fprintf(out, "[t T%lu %s", (unsigned long)inst->ai_id, inst->ai_name);
  attr_write_arguments(inst, out);
  fputs(" ]\n", out);
  inst->ai_written = 1;
  if (noArgs) d->ad_setNumber = inst->ai_id;
  return (uint32_t)inst->ai_id;
}
