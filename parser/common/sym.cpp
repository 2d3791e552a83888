// The parser's symbol table: scoped chains, declarations, end-of-scope
// checks, prototypes and the record collector.
#include "sym.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "attrib.h"
#include "buffer.h"
#include "cmode.h"
#include "decl.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "hash.h"
#include "ictext.h"
#include "lex.h"
#include "main.h"
#include "pragma.h"
#include "program.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

int gSymTagMode;
int gSymMemberMode;
int gSymLabelMode;
uint32_t gSymLevel;
int gSymRegArgs = 1;

enum { SYM_CHAINS = 256, SYM_MAX_BLOCKS = 30, SYM_FIRST_BLOCK = 1024, SYM_MIN_BLOCK = 64 };

static ParseSymbol *gChains[SYM_CHAINS];
static uint32_t gChainLow = SYM_CHAINS;   /* lowest chain in use */
static uint32_t gChainHigh;               /* one past the highest */
static uint32_t gHighWater;               /* one more than the highest level holding symbols */
static uint32_t gSerial;
static uint32_t gTagCounter;
static char gEmptyName[1];

/* Record pool. */
static ParseSymbol *gBlocks[SYM_MAX_BLOCKS];
static uint32_t gBlockLen[SYM_MAX_BLOCKS];
static uint32_t gBlockCount;
static uint32_t gNextBlockLen = SYM_FIRST_BLOCK;
static ParseSymbol *gFreeList;
static uint32_t gRecords;     /* in all blocks */
static uint32_t gHandedOut;   /* since the last collection */
static uint32_t gLive;        /* counted by the last collection, plus those handed out since */

/* Generations.  The young list holds every record handed out since the last
** collection and those that survived one without joining the old
** generation, the old list the old generation; the dirty list the old
** records to walk again. */
struct SymList {
  ParseSymbol **sl_v;
  uint32_t sl_n, sl_cap;
};
static SymList gYoung, gOld, gDirty;
static uint32_t gOldCount;      /* records in the old generation */
static uint32_t gOldAfterFull;  /* and after the last collection that walked everything */
static uint32_t gCollection;    /* number of the running (or last) collection */

static void symList_add(SymList *l, ParseSymbol *s) {
  if (l->sl_n == l->sl_cap) {
    uint32_t cap = l->sl_cap ? l->sl_cap * 2 : 1024;
    ParseSymbol **v = (ParseSymbol **)mem_alloc((size_t)cap * sizeof *v);
    if (l->sl_n) memcpy(v, l->sl_v, (size_t)l->sl_n * sizeof *v);
    free(l->sl_v);
    l->sl_v = v;
    l->sl_cap = cap;
  }
  l->sl_v[l->sl_n++] = s;
}

void sym_touch(ParseSymbol *s) {
  if (s != nullptr && s->sy_old && !s->sy_dirty) {
    s->sy_dirty = 1;
    symList_add(&gDirty, s);
  }
}

uint32_t sym_hash(const char *name) {
  uint32_t h = 0;
  const unsigned char *p = (const unsigned char *)name;
  do {
    h = (2 * h + *p) & 0xFF;
  } while (*p++ != 0);
  return h;
}

static void sym_release(ParseSymbol *s);

/* ---- Name index ----
** One slot per name ever chained (the name interned), holding the first
** record of that name in chain order; the records of one name are linked
** through sy_nnext in the order they have on their chain.  Open addressing;
** a slot whose name has no records left stays for the name's next record. */
struct NameSlot {
  const char *ns_name;
  uint32_t ns_hash;
  uint32_t ns_run;          /* the start that filled it; a slot of an earlier one is empty */
  ParseSymbol *ns_head;
};
static NameSlot *gNames;
static uint32_t gNameCap, gNameCount, gNameRun = 1;

static uint32_t sym_nameHash(const char *name) {
  uint32_t h = 2166136261u;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) h = (h ^ *p) * 16777619u;
  /* The multiplication carries no high bits down: mix them into the low
  ** ones that pick the slot. */
  h ^= h >> 15;
  h *= 0x2c1b3c6dU;
  h ^= h >> 12;
  return h;
}

static void sym_nameGrow(void) {
  uint32_t cap = gNameCap ? gNameCap * 2 : 1024;
  NameSlot *n = (NameSlot *)mem_alloc((size_t)cap * sizeof *n);
  memset(n, 0, (size_t)cap * sizeof *n);
  for (uint32_t i = 0; i < gNameCap; i++) {
    if (gNames[i].ns_run != gNameRun) continue;
    uint32_t j = gNames[i].ns_hash & (cap - 1);
    while (n[j].ns_run == gNameRun) j = (j + 1) & (cap - 1);
    n[j] = gNames[i];
  }
  free(gNames);
  gNames = n;
  gNameCap = cap;
}

/* The slot of a name; with create, a new one when there is none (else null). */
static NameSlot *sym_nameSlot(const char *name, int create) {
  if (create && (gNameCount + 1) * 2 > gNameCap) sym_nameGrow();
  if (gNameCap == 0) return nullptr;
  uint32_t h = sym_nameHash(name);
  uint32_t j = h & (gNameCap - 1);
  for (; gNames[j].ns_run == gNameRun; j = (j + 1) & (gNameCap - 1))
    if (gNames[j].ns_hash == h && strcmp(gNames[j].ns_name, name) == 0) return &gNames[j];
  if (!create) return nullptr;
  gNames[j].ns_name = stringcache_add(name);
  gNames[j].ns_hash = h;
  gNames[j].ns_run = gNameRun;
  gNames[j].ns_head = nullptr;
  gNameCount++;
  return &gNames[j];
}

/* Takes s off its name's list (s is on its chain). */
static void sym_nameRemove(ParseSymbol *s) {
  NameSlot *slot = sym_nameSlot(s->sy_name, 0);
  if (slot == nullptr) return;
  ParseSymbol **link = &slot->ns_head;
  while (*link != nullptr && *link != s) link = &(*link)->sy_nnext;
  if (*link == s) *link = s->sy_nnext;
  s->sy_nnext = nullptr;
}

/* Puts s on its name's list after prev (at its head when prev is null). */
static void sym_nameInsert(ParseSymbol *s, ParseSymbol *prev) {
  NameSlot *slot = sym_nameSlot(s->sy_name, 1);
  ParseSymbol **link = prev != nullptr ? &prev->sy_nnext : &slot->ns_head;
  s->sy_nnext = *link;
  *link = s;
}

void init_symbols(void) {
  memset(gChains, 0, sizeof gChains);
  /* The slots of the last start read as empty (no clearing of the table). */
  if (++gNameRun == 0) {
    if (gNames != nullptr) memset(gNames, 0, (size_t)gNameCap * sizeof *gNames);
    gNameRun = 1;
  }
  gNameCount = 0;
  gChainLow = SYM_CHAINS;
  gChainHigh = 0;
  /* Blocks of an earlier start are kept and all their records are free
  ** again: every record in use is on the young or the old list, so a new
  ** start costs what the last one used, not every block. */
  for (int pass = 0; pass < 2; pass++) {
    SymList *l = pass == 0 ? &gYoung : &gOld;
    for (uint32_t i = 0; i < l->sl_n; i++)
      if (!l->sl_v[i]->sy_free) sym_release(l->sl_v[i]);
    l->sl_n = 0;
  }
  gHandedOut = 0;
  gLive = 0;
  gDirty.sl_n = 0;
  gOldCount = gOldAfterFull = 0;
  expr_clearRoots();
  gNextBlockLen = SYM_FIRST_BLOCK;
  gSymLevel = 0;
  gHighWater = 0;
  gSymTagMode = gSymMemberMode = gSymLabelMode = 0;
  /* Serials and tag, label and structure numbers start again with a run. */
  gSerial = 0;
  gTagCounter = 0;
}

static void sym_newBlock(void) {
  if (gBlockCount >= SYM_MAX_BLOCKS) alert_fatal(309);
  uint32_t n = gNextBlockLen;
  /* mem_alloc ends the run on exhaustion, so a failed request is retried here
  ** with smaller sizes through calloc first. */
  ParseSymbol *b = nullptr;
  while (n >= SYM_MIN_BLOCK) {
    b = (ParseSymbol *)calloc(n, sizeof(ParseSymbol));
    if (b != nullptr) break;
    n /= 2;
  }
  if (b == nullptr) alert_fatal(294, (unsigned)(SYM_MIN_BLOCK * sizeof(ParseSymbol)));
  gBlocks[gBlockCount] = b;
  gBlockLen[gBlockCount] = n;
  gBlockCount++;
  gRecords += n;
  for (uint32_t i = n; i-- > 0;) {
    b[i].sy_free = 1;
    b[i].sy_hnext = gFreeList;
    gFreeList = &b[i];
  }
  if (n < 128) gNextBlockLen = n * 2;
}

static ParseSymbol *sym_alloc(const char *name) {
  if (gFreeList == nullptr) sym_newBlock();
  ParseSymbol *s = gFreeList;
  gFreeList = s->sy_hnext;
  memset(s, 0, sizeof *s);
  gHandedOut++;
  gLive++;
  s->sy_lev = (uint8_t)gSymLevel;
  if (gSerial == UINT32_MAX) alert_fatal(309);
  s->sy_serial = ++gSerial;
  if (name != nullptr && *name) {
    size_t n = strlen(name);
    s->sy_name = (char *)mem_alloc((uint32_t)n + 1);
    memcpy(s->sy_name, name, n);
  } else {
    s->sy_name = gEmptyName;
  }
  s->sy_mark = 1;
  symList_add(&gYoung, s);
  s->sy_attribs = vec_new();
  if (gHighWater < gSymLevel + 1) gHighWater = gSymLevel + 1;
  return s;
}

static void sym_release(ParseSymbol *s) {
  if (s->sy_name != gEmptyName) free(s->sy_name);
  type_free(&s->sy_type);
  if (s->sy_lextype != nullptr) {
    type_free(s->sy_lextype);
    free(s->sy_lextype);
  }
  hash_destroy(s->sy_members);
  vec_destroy(s->sy_attribs);
  memset(s, 0, sizeof *s);
  s->sy_free = 1;
  s->sy_hnext = gFreeList;
  gFreeList = s;
}

static void sym_push(ParseSymbol *s) {
  uint32_t h = sym_hash(s->sy_name);
  s->sy_hnext = gChains[h];
  gChains[h] = s;
  s->sy_chained = 1;
  sym_nameInsert(s, nullptr);
  if (h < gChainLow) gChainLow = h;
  if (h + 1 > gChainHigh) gChainHigh = h + 1;
}

static int sym_matches(const ParseSymbol *s) {
  if (s->sy_sclass == SC_NONE) return 1;
  if (gSymTagMode)
    return (s->sy_sclass == SC_STRUCT || s->sy_sclass == SC_UNION || s->sy_sclass == SC_ENUM) && !gSymMemberMode &&
           !gSymLabelMode;
  switch (s->sy_sclass) {
  case SC_STRUCT:
  case SC_UNION:
  case SC_ENUM: return 0;
  case SUMEM: return gSymMemberMode;
  case LABEL: return gSymLabelMode;
  default: return !gSymMemberMode && !gSymLabelMode;
  }
}

ParseSymbol *find_symbol(const char *name) {
  NameSlot *slot = sym_nameSlot(name, 0);
  for (ParseSymbol *s = slot != nullptr ? slot->ns_head : nullptr; s != nullptr; s = s->sy_nnext) {
    if (sym_matches(s)) {
      DB_ASSERT(s->sy_mark);
      sym_touch(s);
      return s;
    }
  }
  return nullptr;
}

ParseSymbol *lookup_symbol(const char *name) {
  if (gXrefFile != nullptr) fprintf(gXrefFile, "%s %d\n", name, (int)gLexLine);
  ParseSymbol *s = find_symbol(name);
  if (s != nullptr) return s;
  s = sym_alloc(name);
  sym_push(s);
  return s;
}

ParseSymbol *new_anonymous_symbol(void) {
  ParseSymbol *s = sym_alloc(nullptr);
  s->sy_flags = 0x8083;
  s->sy_sclass = SC_TYPEDEF;
  s->sy_deffile = gLexFile;
  s->sy_defline = gLexLine;
  if (gParn.lexTypes) s->sy_lextype = nullptr; /* the symbol's own sy_type serves */
  return s;
}

void unlink_symbol(ParseSymbol *s) {
  DB_ASSERT(s != nullptr && !(s->sy_flags & FAKE));
  ParseSymbol **link = &gChains[sym_hash(s->sy_name)];
  while (*link != nullptr && *link != s) link = &(*link)->sy_hnext;
  if (*link == s) {
    *link = s->sy_hnext;
    sym_nameRemove(s);
  }
  s->sy_hnext = nullptr;
  s->sy_chained = 0;
}

void relevel_symbol(ParseSymbol *s, uint32_t level) {
  DB_ASSERT(s != nullptr && !(s->sy_flags & FAKE));
  unlink_symbol(s);
  s->sy_lev = (uint8_t)level;
  ParseSymbol **link = &gChains[sym_hash(s->sy_name)];
  ParseSymbol *prevSame = nullptr;
  while (*link != nullptr && (*link)->sy_lev > level) {
    if (strcmp((*link)->sy_name, s->sy_name) == 0) prevSame = *link;
    link = &(*link)->sy_hnext;
  }
  s->sy_hnext = *link;
  *link = s;
  s->sy_chained = 1;
  sym_nameInsert(s, prevSame);
  sym_touch(s);
  if (gHighWater < level + 1) gHighWater = level + 1;
}

uint32_t next_tag_number(void) {
  if (gTagCounter == UINT32_MAX) alert_fatal(309);
  return ++gTagCounter;
}

int define_symbol(ParseSymbol *s) {
  int was = (s->sy_flags & SY_DEFINED) != 0;
  s->sy_flags |= SY_DEFINED;
  sym_touch(s);
  if (gXrefFile != nullptr && !(s->sy_flags & FAKE)) fprintf(gXrefFile, "#%s %d\n", s->sy_name, (int)gLexLine);
  return was;
}

/* ---- Declarations ---- */

void report_conflicting_declaration(const ParseSymbol *s) {
  alert_fatal(1098, s->sy_name, s->sy_deffile ? s->sy_deffile : "", (int)s->sy_defline);
}

/* Member table insertion: silently accepted when the entry already there has
** the same running position and an equal type. */
static void sym_memberInsert(ParseSymbol *owner, const char *name, ParseSymbol *entry, ParseSymbol *inner) {
  if (owner->sy_members == nullptr) owner->sy_members = hash_new(13, hash_string, hash_stringCompare);
  ParseSymbol *old = (ParseSymbol *)hash_lookup(owner->sy_members, name);
  if (old == nullptr) {
    hash_insert(owner->sy_members, stringcache_add(name), entry);
    return;
  }
  /* Compare the named members the two entries stand for. */
  ParseSymbol *oldInner = old;
  while (oldInner != nullptr && (oldInner->sy_flags & SY_ANONMEMBERS)) {
    const ParseType *lt = type_level(&oldInner->sy_type);
    ParseSymbol *tag = lt->ty_tag;
    oldInner = tag && tag->sy_members ? (ParseSymbol *)hash_lookup(tag->sy_members, name) : nullptr;
  }
  if (oldInner != nullptr && inner != nullptr && oldInner != inner &&
      oldInner->sy_memberOffset == inner->sy_memberOffset && types_equal(&oldInner->sy_type, &inner->sy_type, 1))
    return;
  alert_msg(261, name);
}

static int sym_walkAnonMembers(void *ctx, void *key, void *value) {
  ParseSymbol *s = (ParseSymbol *)ctx;
  ParseSymbol *inner = (ParseSymbol *)value;
  while (inner != nullptr && (inner->sy_flags & SY_ANONMEMBERS)) {
    const ParseType *lt = type_level(&inner->sy_type);
    inner = lt->ty_tag && lt->ty_tag->sy_members ? (ParseSymbol *)hash_lookup(lt->ty_tag->sy_members, key) : nullptr;
  }
  sym_memberInsert(s->sy_owner, (const char *)key, s, inner);
  return 0;
}

void sym_checkLocalQualifiers(ParseSymbol *s, ParseType *t) {
  uint64_t allowed = 0x3 | gQualStaticMask | gQualAutoMask | gParn.autoQuals | gParn.staticQuals;
  uint64_t q = t->ty_qualif;
  if (gQualRole.qr_pack != 0 && (q & gQualRole.qr_pack)) {
    alert_msg(1483);
    q &= ~gQualRole.qr_pack;
  }
  for (int bit = 0; bit < 64; bit++) {
    uint64_t m = (uint64_t)1 << bit;
    if ((q & m) && !(allowed & m)) {
      const char *qn = qualifier_name(m);
      alert_msg(2025, qn ? qn : "?", s->sy_name);
    }
  }
  t->ty_qualif = q & allowed;
  s->sy_type.ty_qualif &= allowed;
}

static ParseSymbol *sym_complete(ParseSymbol *s, uint32_t c, ParseType *t, ParseSymbol *owner) {
  switch (c) {
  case SC_STRUCT:
  case SC_UNION:
    if (s->sy_members == nullptr) s->sy_members = hash_new(13, hash_string, hash_stringCompare);
    s->sy_tagnum = next_tag_number();
    break;
  case LABEL:
    s->sy_tagnum = next_tag_number();
    break;
  case SC_ENUM:
    /* Enumerations are numbered from the tag counter, so that their type
    ** token always carries a number. */
    s->sy_tagnum = next_tag_number();
    break;
  case SUMEM:
    s->sy_owner = owner;
    if (t != nullptr) {
      type_free(&s->sy_type);
      s->sy_type = *t;
      type_clear(t);
    }
    if (*s->sy_name) {
      sym_memberInsert(owner, s->sy_name, s, s);
    } else {
      const ParseType *lt = type_level(&s->sy_type);
      if ((lt->ty_basic == TY_STRUCT || lt->ty_basic == TY_UNION) && lt->ty_ref == 0 && lt->ty_tag != nullptr &&
          lt->ty_tag->sy_members != nullptr) {
        s->sy_flags |= SY_ANONMEMBERS;
        hash_walk(lt->ty_tag->sy_members, s, sym_walkAnonMembers);
      }
    }
    break;
  case SC_ENUMCONST:
    s->sy_flags |= SY_TYPED;
    s->sy_owner = owner;
    if (t != nullptr) {
      type_free(&s->sy_type);
      s->sy_type = *t;
      type_clear(t);
    }
    break;
  default:
    s->sy_flags |= SY_TYPED;
    if (t != nullptr) {
      type_free(&s->sy_type);
      s->sy_type = *t;
      type_clear(t);
    }
    if ((c == SC_AUTO && !is_pointer(&s->sy_type)) || (c == SC_STATIC && gSymLevel > 0))
      sym_checkLocalQualifiers(s, &s->sy_type);
    if (gSymRegArgs && is_function(&s->sy_type)) {
      const ParamList *pl = param_list_of(&s->sy_type);
      if (pl == nullptr || pl->pl_count == 0) {
        if (!function_mark(&s->sy_type)) s->sy_flags |= SY_PROTO;
        else if (c != SC_STATIC && !is_main(s)) alert_msg(349, s->sy_name);
      } else if (pl->pl_entry[pl->pl_count - 1].ty_basic == TY_ELLIPSIS) {
        s->sy_flags |= VARARG;
      } else {
        s->sy_flags |= SY_PROTO;
      }
    }
    break;
  }
  return s;
}

static void sym_evalDim(ParseType *t) {
  if (t->ty_modif == MARRAY && t->ty_dimExpr != nullptr) {
    int64_t v;
    t->ty_dim = evaluate_constant(t->ty_dimExpr, &v) ? v : 0;
  }
}

static int sym_isSingleVoid(const ParamList *pl) {
  return pl != nullptr && pl->pl_count == 1 && pl->pl_entry[0].ty_basic == TY_VOID && pl->pl_entry[0].ty_ref == 0 &&
         pl->pl_entry[0].ty_modif == MNORM;
}

/* The function level of a type (through plain links), writable. */
static ParseType *sym_functionLevel(ParseType *t) {
  while (t->ty_modif == MNORM && t->ty_ref == 0 && t->ty_basic == TY_LINK && t->ty_link != nullptr) t = &t->ty_link->sy_type;
  return t->ty_modif == MFUNC ? t : nullptr;
}

ParseSymbol *declare_symbol(ParseSymbol *s, uint32_t c, const ParseType *tin, ParseSymbol *owner) {
  DB_ASSERT(s != nullptr);
  sym_touch(s);
  sym_touch(owner);
  ParseType tcopy;
  ParseType *t = nullptr;
  if (tin != nullptr) {
    copy_type(tin, &tcopy);
    flatten(&tcopy);
    sym_evalDim(&tcopy);
    t = &tcopy;
    /* Qualifiers that pragmas gave the function's name, before any comparison. */
    if ((c == SC_EXTERN || c == SC_STATIC) && is_function(t)) t->ty_qualif |= pragma_function_quals(s->sy_name);
  }
  /* A record of no class is taken over at its own level only: a parameter
  ** named like the function being declared is a symbol of its own. */
  if (s->sy_sclass == SC_NONE && s->sy_lev == gSymLevel) {
    s->sy_declared = 1;
    s->sy_sclass = (uint8_t)c;
    return sym_complete(s, c, t, owner);
  }
  if (s->sy_lev != gSymLevel || (c == SUMEM && s->sy_owner != owner)) {
    DB_ASSERT(s->sy_lev <= gSymLevel);
    ParseSymbol *n = sym_alloc(s->sy_name);
    n->sy_deffile = gLexFile;
    n->sy_defline = gLexLine;
    n->sy_firstfile = gLexFile;
    n->sy_firstline = gLexLine;
    sym_push(n);
    n->sy_declared = 1;
    n->sy_sclass = (uint8_t)c;
    if (c == SC_AUTO) alert_msg(346, n->sy_name);
    return sym_complete(n, c, t, owner);
  }

  /* A redeclaration at the same level. */
  int doCompare = 0, conflict = 0;
  int typed = (s->sy_flags & SY_TYPED) != 0;
  if (c == s->sy_sclass) {
    doCompare = typed;
  } else if (s->sy_sclass == SC_EXTERN && c == SC_STATIC) {
    alert_msg(367);
    doCompare = typed;
  } else if ((cmode_get() & (CMODE_VORN | CMODE_VORNE)) && c == SC_EXTERN && s->sy_sclass == SC_STATIC && t &&
             is_function(t)) {
    doCompare = typed;
  } else if (c == SC_AUTO && s->sy_sclass == SC_PARAM) {
    if (!typed) report_conflicting_declaration(s);
    doCompare = 1;
    conflict = 1;
  } else {
    /* A reported 983 makes the redeclaration a conflict whatever the comparison finds. */
    if (alert_msg(983, s->sy_name)) conflict = 1;
    doCompare = typed;
  }
  if (doCompare && t != nullptr) {
    if (!types_equal(&s->sy_type, t, 1)) {
      conflict |= alert_msg(984);
    } else if (!qualifiers_equal(&s->sy_type, t)) {
      conflict |= alert_msg(985);
    } else if (type_level(t)->ty_basic == TY_ENUM && type_level(t)->ty_ref == 0 && s->sy_sclass == SC_ENUMCONST) {
      alert_msg(986);
      type_free(t);
      return nullptr;
    } else {
      ParseType *tf = sym_functionLevel(t);
      ParseType *sf = sym_functionLevel(&s->sy_type);
      if (tf != nullptr && sf != nullptr && tf->ty_params != nullptr) {
        if (sf->ty_params == nullptr) {
          if (sym_isSingleVoid(tf->ty_params)) {
            sf->ty_params = tf->ty_params;
            tf->ty_params = nullptr;
          } else {
            conflict |= alert_msg(987);
          }
        } else if (sf->ty_params->pl_count == tf->ty_params->pl_count) {
          for (uint32_t i = tf->ty_params->pl_count; i-- > 0;) {
            if (!types_equal(&sf->ty_params->pl_entry[i], &tf->ty_params->pl_entry[i], 1)) {
              conflict |= alert_msg(987);
              break;
            }
          }
        } else {
          conflict |= alert_msg(988);
        }
      }
    }
  }
  if (conflict) report_conflicting_declaration(s);

  /* Dimension step. */
  if (t != nullptr && s->sy_type.ty_modif == MARRAY && t->ty_modif == MARRAY && t->ty_dimExpr != nullptr) {
    ParseType *sl = &s->sy_type;
    if (sl->ty_dimExpr == nullptr || sl->ty_dim == t->ty_dim || sl->ty_dim == 0) {
      free_tree(sl->ty_dimExpr);
      sl->ty_dimExpr = t->ty_dimExpr;
      sl->ty_dim = t->ty_dim;
      t->ty_dimExpr = nullptr;
    } else {
      int reported = alert_msg(251);
      free_tree(sl->ty_dimExpr);
      sl->ty_dimExpr = t->ty_dimExpr;
      sl->ty_dim = t->ty_dim;
      t->ty_dimExpr = nullptr;
      if (reported) report_conflicting_declaration(s);
    }
  } else if (s->sy_type.ty_modif == MARRAY) {
    sym_evalDim(&s->sy_type);
  }
  if (t != nullptr) type_free(t);
  return s;
}

/* ---- Scopes ---- */

static void sym_reportUnused(ParseSymbol *s) {
  const char *kind = nullptr;
  switch (s->sy_sclass) {
  case LABEL: kind = "label"; break;
  case SC_STRUCT: kind = "structure"; break;
  case SC_UNION: kind = "union"; break;
  case SC_ENUM: kind = "enum"; break;
  case SC_TYPEDEF: kind = "typedef"; break;
  case SC_PARAM:
  case SUMEM:
  case SC_ENUMCONST:
  case SC_NONE: return;
  default:
    if (is_function(&s->sy_type)) {
      if ((s->sy_flags & SY_DEFINED) && !(s->sy_type.ty_qualif & gQualRole.qr_interrupt) &&
          !has_attribute(s, "__unused__"))
        alert_msg(967, s->sy_name, (unsigned)s->sy_defline);
      return;
    }
    if (!(s->sy_flags & SY_TYPED) || type_level(&s->sy_type)->ty_ref == 0) return;
    kind = (s->sy_flags & SY_DEFINED) && (s->sy_sclass != SC_AUTO || (s->sy_flags & SY_INITIALISED))
               ? "variable definition"
               : "variable declaration";
    break;
  }
  if (s->sy_flags & SY_ABSOLUTE) return;
  if (strcmp(s->sy_name, "rcsid") == 0 || strcmp(s->sy_name, "sccsid") == 0) return;
  if (has_attribute(s, "__unused__")) return;
  alert_msg(350, kind, s->sy_name, (unsigned)s->sy_defline);
}

static void sym_scopeChecks(uint32_t level) {
  for (uint32_t h = gChainLow; h < gChainHigh; h++) {
    while (gChains[h] != nullptr && gChains[h]->sy_lev >= level) {
      ParseSymbol *s = gChains[h];
      /* Labels and the objects of this file must be defined once used (an
      ** automatic object is defined by its declaration); the other classes
      ** are defined elsewhere or need no definition (members, typedefs, tags). */
      if ((s->sy_flags & SY_USED) && !(s->sy_flags & SY_DEFINED) &&
          (s->sy_sclass == LABEL || s->sy_sclass == SC_STATIC || s->sy_sclass == SC_AUTO))
        alert_msg(254, s->sy_sclass == LABEL ? "label" : "variable", s->sy_name);
      if (!(s->sy_flags & SY_USED) && (level > 0 || s->sy_sclass == SC_STATIC)) sym_reportUnused(s);
      gChains[h] = s->sy_hnext;
      s->sy_hnext = nullptr;
      s->sy_chained = 0;
      /* The head of its chain is the first record of its name. */
      NameSlot *slot = sym_nameSlot(s->sy_name, 0);
      if (slot != nullptr && slot->ns_head == s) slot->ns_head = s->sy_nnext;
      else if (slot != nullptr) sym_nameRemove(s);
      s->sy_nnext = nullptr;
    }
  }
  /* Narrow the used range to the chains that still hold symbols. */
  while (gChainLow < gChainHigh && gChains[gChainLow] == nullptr) gChainLow++;
  while (gChainHigh > gChainLow && gChains[gChainHigh - 1] == nullptr) gChainHigh--;
  if (gChainLow >= gChainHigh) {
    gChainLow = SYM_CHAINS;
    gChainHigh = 0;
  }
  gHighWater = level;
}

void check_scope_end(void) {
  if (gSymLevel < gHighWater) sym_scopeChecks(gSymLevel);
}

static void sym_maybeCollect(void) {
  if (gHandedOut * 2 >= gRecords - gLive && gHandedOut > 0) sym_collect();
}

void enter_level(void) {
  if (gSymLevel >= 255) alert_fatal(295);
  gSymLevel++;
}

void leave_level(void) {
  DB_ASSERT(gSymLevel > 0);
  if (gSymLevel == 0) return;
  if (gSymLevel < gHighWater) sym_scopeChecks(gSymLevel);
  sym_maybeCollect();
  gSymLevel--;
}

void enter_scope(void) {
  emit_block_brace(1);
  enter_level();
}

void leave_scope(void) {
  leave_level();
  emit_block_brace(0);
}

ParseSymbol *find_member(ParseSymbol *tag, const char *name) {
  ParseSymbol *m = tag && tag->sy_members ? (ParseSymbol *)hash_lookup(tag->sy_members, name) : nullptr;
  if (m == nullptr) alert_msg(255, tag && *tag->sy_name ? tag->sy_name : "");
  sym_touch(tag);
  return m;
}

/* ---- Collector ----
** A collection walks three ways.  FULL walks (the dirty records, and the
** parser's own pointers when they are old) go through old records too; PROMOTE
** walks (young records on a chain at file scope) stop at old records; both
** make every young record they reach old.  NORMAL walks (the other young
** records on a chain, the parser's young pointers, the expression nodes) stop
** at old records and only keep what they reach.  The PROMOTE and FULL walks
** come first, so that an old record never leads to a young one: an old record
** leads only to records that were reached when it became old, or to those
** that a change made since reaches, which the walk again after the change
** finds. */

enum { WALK_NORMAL, WALK_PROMOTE, WALK_FULL };

static void sym_walkSymbol(ParseSymbol *s, int how);

static void sym_walkType(const ParseType *t, int how);

/* The dimension tree of an old record's type. */
static void sym_walkTree(ExprNode *n, int how) {
  for (; n != nullptr; n = n->ex_right) {
    /* Part of an old record's type: the node walk of expr leaves it out. */
    n->ex_old = 1;
    sym_walkSymbol(n->ex_sym, how);
    sym_walkType(&n->ex_type, how);
    sym_walkTree(n->ex_left, how);
  }
}

static void sym_walkType(const ParseType *t, int how) {
  if (t == nullptr) return;
  sym_walkSymbol(t->ty_tag, how);
  sym_walkSymbol(t->ty_link, how);
  if (t->ty_params != nullptr) {
    if (t->ty_params->pl_count > 32000) {
      alert_msg(1035, (unsigned)t->ty_params->pl_count);
    } else {
      for (uint32_t i = 0; i < t->ty_params->pl_count; i++) sym_walkType(&t->ty_params->pl_entry[i], how);
    }
  }
  /* A young record's dimension tree is among the nodes that expr walks; an
  ** old record's is walked with it, and leaves the node walk. */
  if (how != WALK_NORMAL) sym_walkTree(t->ty_dimExpr, how);
}

static void sym_walkSymbol(ParseSymbol *s, int how) {
  while (s != nullptr && !s->sy_free && s->sy_visit != gCollection) {
    if (s->sy_old && how != WALK_FULL) return;
    s->sy_visit = gCollection;
    if (!s->sy_old && how != WALK_NORMAL) {
      s->sy_old = 1;
      gOldCount++;
      symList_add(&gOld, s);
    }
    sym_walkType(&s->sy_type, how);
    if (s->sy_lextype) sym_walkType(s->sy_lextype, how);
    sym_walkSymbol(s->sy_owner, how);
    sym_walkSymbol(s->sy_base, how);
    /* Members of a tag form a ring back to it; parameters and enumeration
    ** constants a chain. */
    s = s->sy_next;
  }
}

static void sym_walkNode(ExprNode *n, void *ctx) {
  sym_walkSymbol(n->ex_sym, WALK_NORMAL);
  sym_walkType(&n->ex_type, WALK_NORMAL);
}

/* The parser's own pointers into the table. */
static void sym_walkParserRoots(int old) {
  ParseSymbol *roots[4 + 8] = {gDeclFunction, gDeclParams, gExprFunction, gLexValue.lv_sym};
  for (int i = 0; i < 8; i++) roots[4 + i] = lex_pendingSymbol(i); /* tokens given back */
  for (ParseSymbol *r : roots)
    if (r != nullptr && (r->sy_old != 0) == old) sym_walkSymbol(r, old ? WALK_FULL : WALK_NORMAL);
}


void sym_collect(void) {
  if (gDeclDepth > 0) return;
  /* Garbage left in the old generation is found by a collection that makes
  ** every record young again, once the generation has doubled. */
  int full = gOldCount > 2 * (uint64_t)gOldAfterFull + SYM_FIRST_BLOCK;
  if (full) {
    gYoung.sl_n = 0;
    for (uint32_t b = 0; b < gBlockCount; b++)
      for (uint32_t i = 0; i < gBlockLen[b]; i++) {
        ParseSymbol *s = &gBlocks[b][i];
        if (s->sy_free) continue;
        s->sy_old = 0;
        s->sy_dirty = 0;
        symList_add(&gYoung, s);
      }
    gDirty.sl_n = 0;
    gOld.sl_n = 0;
    gOldCount = 0;
    expr_resetRoots();
  }
  gCollection++;
  for (uint32_t i = 0; i < gDirty.sl_n; i++) {
    ParseSymbol *s = gDirty.sl_v[i];
    s->sy_dirty = 0;
    sym_walkSymbol(s, WALK_FULL);
  }
  gDirty.sl_n = 0;
  sym_walkParserRoots(1);
  for (uint32_t i = 0; i < gYoung.sl_n; i++) {
    ParseSymbol *s = gYoung.sl_v[i];
    if (s->sy_chained && s->sy_lev == 0) sym_walkSymbol(s, WALK_PROMOTE);
  }
  for (uint32_t i = 0; i < gYoung.sl_n; i++) {
    ParseSymbol *s = gYoung.sl_v[i];
    if (s->sy_chained && !s->sy_old) sym_walkSymbol(s, WALK_NORMAL);
  }
  sym_walkParserRoots(0);
  expr_forEachRoot(sym_walkNode, nullptr);
  /* Sweep the young list: what no walk reached is released, what joined the
  ** old generation leaves the list. */
  uint32_t kept = 0;
  for (uint32_t i = 0; i < gYoung.sl_n; i++) {
    ParseSymbol *s = gYoung.sl_v[i];
    if (s->sy_old) continue;
    if (s->sy_visit != gCollection) {
      sym_release(s);
      continue;
    }
    gYoung.sl_v[kept++] = s;
  }
  gYoung.sl_n = kept;
  if (full) gOldAfterFull = gOldCount;
  gLive = gOldCount + kept;
  gHandedOut = 0;
}

uint32_t sym_liveCount(void) { return gLive; }

/* ---- Names ---- */

const char *symbol_code_name(const ParseSymbol *s) {
  if (s == nullptr) return "";
  Buf b = BUF_INIT;
  IcText o = {nullptr, &b};
  ictext_putName(&o, s);
  const char *r = stringcache_add(buf_cstr(&b));
  buf_free(&b);
  return r;
}

void write_symbol_name(const ParseSymbol *s, FILE *fp) {
  IcText o = {fp, nullptr};
  ictext_putName(&o, s);
}

int is_main(const ParseSymbol *s) {
  return s != nullptr && s->sy_sclass == SC_EXTERN && s->sy_lev == 0 && strcmp(s->sy_name, "main") == 0;
}

int is_interrupt_function(const ParseSymbol *s) {
  if (s == nullptr || s->sy_sclass != SC_EXTERN || s->sy_lev != 0 || !is_function(&s->sy_type)) return 0;
  const ParseType *t = &s->sy_type;
  uint64_t q = 0;
  for (;;) {
    q |= t->ty_qualif;
    if (t->ty_basic != TY_LINK || t->ty_ref != 0 || t->ty_link == nullptr) break;
    t = &t->ty_link->sy_type;
  }
  return (gQualRole.qr_interrupt != 0 && (q & gQualRole.qr_interrupt)) || has_attribute(s, "__interrupt");
}

int is_root_function(const ParseSymbol *s) {
  return s != nullptr && (s->sy_flags & SY_DEFINED) && s->sy_sclass == SC_EXTERN && s->sy_lev == 0 &&
         (is_main(s) || is_interrupt_function(s));
}

int is_static_local(const ParseSymbol *s) { return s != nullptr && s->sy_sclass == SC_STATIC && s->sy_lev > 0; }

void write_feature_records(FILE *fp) {
  for (uint32_t h = 0; h < SYM_CHAINS; h++)
    for (ParseSymbol *s = gChains[h]; s != nullptr; s = s->sy_hnext)
      if (s->sy_features != 0) fprintf(fp, "[p f _%s %u ]\n", s->sy_name, (unsigned)s->sy_features);
}

/* ---- Prototypes ---- */

void print_prototype(void) {
  ParseSymbol *fn = gDeclFunction;
  if (fn == nullptr) return;
  const ParseType *ft = type_level(&fn->sy_type);
  const ParamList *proto = param_list_of(&fn->sy_type);
  int hasProto = (fn->sy_flags & (SY_PROTO | VARARG)) != 0 && proto != nullptr;
  int vararg = (fn->sy_flags & VARARG) != 0;
  if (gProtoFile != nullptr) {
    ParseType ret;
    copy_type(&fn->sy_type, &ret);
    dereference(&ret);
    fputs(fn->sy_sclass == SC_STATIC ? "static " : "extern ", gProtoFile);
    type_to_text(&ret, gProtoFile);
    fprintf(gProtoFile, " %s(", fn->sy_name);
    int any = 0;
    if (hasProto) {
      for (ParseSymbol *p = gDeclParams; p != nullptr; p = p->sy_next) {
        if (p->sy_type.ty_basic == TY_ELLIPSIS) continue;
        if (any) fputs(", ", gProtoFile);
        print_type_decl(&p->sy_type, gProtoFile);
        any = 1;
      }
      if (!any && proto->pl_count > 0 && gParn.protoVoid) {
        fputs("void", gProtoFile);
        any = 1;
      }
      if (vararg) fputs(any ? ", ..." : "...", gProtoFile);
    } else if (gParn.protoVoid) {
      for (ParseSymbol *p = gDeclParams; p != nullptr; p = p->sy_next) {
        if (any) fputs(", ", gProtoFile);
        print_type_decl(&p->sy_type, gProtoFile);
        any = 1;
      }
      if (!any) fputs("void", gProtoFile);
    }
    fputs(")", gProtoFile);
    type_declarator_text(&ret, gProtoFile);
    fputs(";\n", gProtoFile);
    type_free(&ret);
  }
  (void)ft;

  uint32_t position = 0;
  for (ParseSymbol *p = gDeclParams; p != nullptr; p = p->sy_next) {
    p->sy_flags &= ~(uint32_t)(SY_PARAMMARK | SY_MARK20);
    if (hasProto) {
      if (p->sy_type.ty_basic != TY_ELLIPSIS) p->sy_pos = ++position;
      p->sy_flags |= VARARG;
    } else if (is_main(fn)) {
      p->sy_flags &= ~(uint32_t)VARARG;
      p->sy_pos = 0;
    }
    if (p->sy_type.ty_modif == MARRAY) {
      if (p->sy_type.ty_dim > 1) alert_msg(368, p->sy_name);
      free_tree(p->sy_type.ty_dimExpr);
      p->sy_type.ty_dimExpr = nullptr;
      p->sy_type.ty_dim = 0;
      p->sy_type.ty_modif = MNORM;
      type_pointerTo(&p->sy_type);
    }
    define_symbol(p);
    emit_variable(p, gEmitBody);
  }

  /* The parameters against the prototype the function was declared with. */
  if (proto == nullptr) return;
  if (sym_isSingleVoid(proto)) {
    if (gDeclParams != nullptr && !hasProto) alert_msg(253);
    return;
  }
  uint32_t fixed = proto->pl_count;
  int protoVararg = fixed > 0 && proto->pl_entry[fixed - 1].ty_basic == TY_ELLIPSIS;
  if (protoVararg) fixed--;
  if (gDeclParams == nullptr) {
    if (fixed > 0 || !protoVararg) alert_msg(253);
    return;
  }
  uint32_t i = 0;
  ParseSymbol *p = gDeclParams;
  for (; p != nullptr && i < fixed; p = p->sy_next, i++) {
    if (!types_equal(&proto->pl_entry[i], &p->sy_type, 0)) {
      alert_msg(252, (int)i);
      if (gParn.warnLevel < 0) describe_pair(&proto->pl_entry[i], &p->sy_type, " / ");
      return;
    }
  }
  if (i < fixed || (p != nullptr && !protoVararg && p->sy_type.ty_basic != TY_ELLIPSIS)) alert_msg(253);
}
