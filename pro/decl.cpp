// Declaration records: "[v", "[s"/"[u", "[c" and "[n", redeclaration and
// merging, and the names of locals and statics.
#include "decl.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "bitset.h"
#include "config.h"
#include "fold.h"
#include "frame.h"
#include "hash.h"
#include "lower.h"
#include "intspec.h"
#include "lex.h"
#include "main.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"
#include "zassert.h"

/* Until the stack models exist, marking a symbol reentrant only sets its
** software-stack bit. */

/* An interrupt function: it has an interrupt specifier or asks for one. */
static int symIsInterrupt(Symbol *sym) {
  return typeIs(sym->s_type, T_FTN) && (sym->s_intspec != nullptr || symLookupLocal(sym, "__interrupt") != nullptr);
}

/* An interrupt specifier from the token list of "__interrupt".  A function
** is completed again after each of its parameters, and a later declaration
** may carry the attribute again: each new specifier must agree with the one
** kept (their interrupt numbers and bases may meet) and is merged into it. */
static void symReadInterruptSpec(Symbol *sym) {
  AttrInst *ai = symLookupLocal(sym, "__interrupt");
  if (ai == nullptr) return;
  IntSpec *spec = isp_new();
  AttrParam *app = vec_size(ai->ai_values) > 0 ? (AttrParam *)vec_elementAt(ai->ai_values, 0) : nullptr;
  ZASSERT(app == nullptr || (app->ap_kind == ATTR_KEYWORD && app->ap_variadic));
  for (AttrVal *v = app ? app->ap_values : nullptr; v != nullptr; v = v->av_next) {
    uint32_t rc = isp_parse(spec, v->av_text);
    if (rc == ISP_UPDATE_NOT_SPEC) alert_fatal(1318, "__interrupt");
    ZASSERT(rc == ISP_UPDATE_OK);
  }
  isp_finish(spec);
  IntSpec *old = (IntSpec *)sym->s_intspec;
  if (old == nullptr) {
    sym->s_intspec = spec;
    return;
  }
  ZASSERT((isp_compare(old, spec) & ~(uint32_t)(ISP_CMP_IRQ_INTR | ISP_CMP_BASE_INTR)) == ISP_CMP_OK);
  isp_merge(old, spec);
  isp_destroy(spec);
}

void symFinishDecl(Symbol *sym) {
  ZASSERT(sym != nullptr);
  /* A bit parameter is refused; a parameter block of bits is the frame's own. */
  if (typeIsBit(sym->s_type) && sym->s_storage == PARVAR && !(sym->s_flags & 0x8000)) alert_msgOnce(698);
  if (!(sym->s_flags & 0x40000)) {
    Type *t = sym->s_type;
    uint64_t quals = t && t->t_item == T_QUAL ? t->t_quals : 0;
    int local = typeIs(t, T_FTN) || (sym->s_storage != GLOBVAR && sym->s_storage != STATVAR);
    if (!symIsInterrupt(sym) && !(quals & 0x400) && local && ((data_stack_model & 0x4) || (quals & Q_REENTRANT)))
      symMarkReentrant(sym);
  }
  symReadInterruptSpec(sym);
  targetFinishDecl(sym);
}
/* Whether s is on the chain of shadowed declarations that starts at from. */
static int dc_onShadowChain(const Symbol *from, const Symbol *s) {
  for (; from != nullptr; from = from->s_shadow)
    if (from == s) return 1;
  return 0;
}

Symbol *symRedeclare(Symbol *s) {
  sym_init();
  Symbol *e = (Symbol *)hash_lookup(gSym.table, s->s_lexname);
  if (e == nullptr) {
    symEnter(s);
    return s;
  }
  /* A declaration met again below one that shadows it (records no front end
  ** writes) would close the chain into a ring, which leaving the level
  ** walks for ever. */
  if (e != s && dc_onShadowChain(e, s)) alert_fatal(714);
  if (e->s_level != s->s_level) {
    s->s_shadow = e;
    symEnter(s);
    return s;
  }
  s->s_shadow = e->s_shadow;
  s->s_track = e->s_track;
  if (typeIs(s->s_type, T_ARRAY) && typeSize(s->s_type) > typeSize(e->s_type)) e->s_type = s->s_type;
  e->s_writtenlevels |= s->s_writtenlevels;
  e->s_dumpedlevels |= s->s_dumpedlevels;
  return e;
}

/* The count of a declaration or member record: the constant and whether it
** makes an array (an array-count type, or two elements or more). */
static int64_t dc_count(IcodeReader *r, int *array, int report) {
  Node *t = treeLower(readTreeRef(r));
  int64_t n = 0;
  *array = 0;
  /* A conversion folding leaves in place (to a wider type) is read
  ** through. */
  Node *c = t;
  while (c != nullptr && c->t_op == O_CONV) c = c->t_left;
  if (c == nullptr || c->t_op != O_CONST) {
    if (report) alert_msg(721);
  } else {
    n = c->t_val;
    if (n < 0 && report) alert_msg(740);
    Type *ct = typeUnqual(t->t_type);
    *array = ct == gTypes.tX || ct == gTypes.tUX || n >= 2;
  }
  if (t) freeTree(t);
  return n;
}

/* The parts of a storage token after its letter (and parameter number). */
static void dc_storageRest(Symbol *s, const char *p, int64_t n) {
  if (gCg.sfrs && !(s->s_flags & ABSADDR) && n == 0 && s->s_storage == GLOBVAR && hash_haskey(gCg.sfrs, s->s_basename)) {
    s->s_flags |= ABSADDR;
    s->s_track |= ST_VOLATILE;
    s->s_addr = (uint64_t)(uintptr_t)hash_lookup(gCg.sfrs, s->s_basename);
  }
  s->s_smallsize = (uint8_t)symSmallSize(s);
  Type *ft = typeUnqual(s->s_type);
  if (ft->t_item == T_FTN) {
    s->s_track |= ST_LEAF;
    if (gCg.intfuncs && !(s->s_flags & ABSADDR) && (typeQuals(s->s_type) & 0x10) &&
        hash_haskey(gCg.intfuncs, s->s_basename)) {
      s->s_flags |= ABSADDR;
      s->s_addr = (uint64_t)(uintptr_t)hash_lookup(gCg.intfuncs, s->s_basename);
    }
    if (s->s_callname == nullptr) s->s_callname = s->s_basename;
    HashTable *cn = gLex.callNames;
    if (*p == '?') {
      if (n == 0) {
        ft->t_attr |= TA_NOPROTO;
        if (cn && !hash_haskey(cn, s->s_callname)) hash_insert_func(cn, s->s_callname, s, __FILE__, __LINE__);
      }
      p++;
    } else {
      if (cn) hash_remove(cn, s->s_callname);
      if (*p == 'f') {
        ft->t_attr |= TA_FMARK;
        p++;
      }
      uint32_t sig = 0;
      while (isdigit((unsigned char)*p)) sig = sig * 10 + (uint32_t)(*p++ - '0');
      ft->t_dim = sig & 0xFF;
      if (*p == 'v') {
        ft->t_attr |= TA_VARARG;
        p++;
      }
    }
    if (n != 0 && cn) hash_remove(cn, s->s_callname);
  } else {
    Type *st = typeStripFtnArray(s->s_type);
    if (st && st->t_item == T_PTR && typeIs(st->t_base, T_FTN)) {
      if (s->s_callname == nullptr) s->s_callname = s->s_basename;
      if (s->s_paramlist == nullptr) symBuildParamList(s);
    }
  }
  if (typeQuals(s->s_type) & Q_VOLATILE) s->s_track |= ST_VOLATILE;
  if (*p == '@') {
    p++;
    if (isdigit((unsigned char)*p)) {
      s->s_flags |= ABSADDR;
      s->s_addr = strtoull(p, (char **)&p, 10);
    } else {
      const char *q = p;
      while (isalnum((unsigned char)*q) || *q == '_') q++;
      Symbol *base = symLookup(stringcache_prefix(p, (uint32_t)(q - p)));
      s->s_absbase = base;
      s->s_track |= base->s_track & ST_VOLATILE;
      p = q;
      if (*p) p++;
      s->s_addr = strtoull(p, (char **)&p, 10);
    }
  }
  if (*p == '`' && ft->t_item == T_FTN) {
    Vector *parts = stringcache_split(p, "`");
    for (uint32_t i = 0; i < vec_size(parts); i++) vec_add(ft->t_members, typeParse((const char *)vec_elementAt(parts, i)));
    vec_destroy(parts);
  }
}

/* s, a parameter record of the function being defined, read into the
** declaration's parameter of the same position when there is one (the
** stand-ins the reader kept, lex.h). */
static Symbol *dc_adoptStandIn(Symbol *fn, Symbol *s) {
  if (fn == nullptr || fn != gLex.standInFn || s->s_storage != PARVAR) return s;
  uint32_t i = vec_size(fn->s_paramlist);
  if (i >= vec_size(gLex.standIns)) return s;
  Symbol *p = (Symbol *)vec_elementAt(gLex.standIns, i);
  if (p == nullptr || !typeCompare(p->s_type, s->s_type, 1)) return s;
  Symbol old = *p;
  *p = *s;
  p->s_serial = old.s_serial;
  if (p->s_point == nullptr) p->s_point = old.s_point;
  for (uint32_t k = 0; k < vec_size(old.s_users); k++) vec_addNotPresent(p->s_users, vec_elementAt(old.s_users, k));
  for (uint32_t k = 0; k < vec_size(old.s_usedby); k++) vec_addNotPresent(p->s_usedby, vec_elementAt(old.s_usedby, k));
  free(s);
  return p;
}

/* Reconciles the const and volatile qualifiers of an earlier declaration O
** and a new one N of the same name, then compares them. */
static void dc_merge(Symbol *o, Symbol *n, int64_t count) {
  if ((n->s_flags & ABSADDR) && !(o->s_flags & ABSADDR)) {
    o->s_track |= ST_VOLATILE;
    o->s_flags |= ABSADDR;
    o->s_addr = n->s_addr;
  }
  if ((n->s_flags & SF_RUNTIME) && count != 0) o->s_flags |= SF_RUNTIME;
  if (o->s_section && n->s_section && o->s_section != n->s_section)
    alert_msg(2263, o->s_basename);
  else if (o->s_section == nullptr)
    o->s_section = n->s_section;
  uint64_t cq = target.qualConst, vq = Q_VOLATILE, cv = cq | vq;
  int od = !(o->s_flags & SF_DECLONLY), nd = count != 0;
  uint64_t oq = typeQuals(o->s_type), nq = typeQuals(n->s_type);
  if (od && !nd) {
    n->s_type = typeAddQual(n->s_type, oq & cv);
  } else if (!od && nd) {
    if ((oq & cv) != cv) {
      if (nq & cq) o->s_type = typeNewQual(n->s_type, cq);
      else if (nq & vq) o->s_type = typeNewQual(n->s_type, vq);
    }
  } else if (!od && !nd) {
    if ((oq & cv) == cv) {
      n->s_type = typeNewQual(n->s_type, cv);
    } else if (nq & cq) {
      o->s_type = typeNewQual(n->s_type, cq);
    } else {
      n->s_type = typeAddQual(n->s_type, oq & cq);
      if (typeQuals(n->s_type) & vq) o->s_type = typeNewQual(n->s_type, vq);
      else n->s_type = typeAddQual(n->s_type, oq & vq);
    }
  }
  if ((typeQuals(o->s_type) | typeQuals(n->s_type)) & Q_MINKVG) {
    o->s_type = typeAddQual(o->s_type, Q_MINKVG);
    n->s_type = typeAddQual(n->s_type, Q_MINKVG);
  }
  if (!typeCompare(o->s_type, n->s_type, 1) || ((o->s_flags ^ n->s_flags) & SF_REGPARAM))
    alert_fatal(1098, n->s_lexname, o->s_filename ? o->s_filename : "", (int)o->s_line);
  bitset_destroy(n->s_regsused);
  vec_destroy(n->s_users);
  vec_destroy(n->s_usedby);
  vec_destroy(n->s_paramlist);
  vec_destroy(n->s_autolist);
  free(n);
  if (nd) {
    o->s_flags &= ~SF_DECLONLY;
    o->s_filename = gLex.file;
    o->s_line = gLex.line;
    if (symIsFunction(o)) {
      gLex.standInFn = o;
      gLex.standIns = o->s_paramlist;
      o->s_paramlist = vec_new_func(__FILE__, __LINE__);
      typeUnqual(o->s_type)->t_attr &= ~TA_NOPROTO;
    }
  }
}

Symbol *readVarDecl(IcodeReader *r) {
  Symbol *s = symAlloc();
  s->s_class = VAR;
  if (gLex.libFlag) s->s_flags |= SF_RUNTIME;
  const char *name = mangleNonAscii(lexWord(r));
  s->s_basename = s->s_lexname = s->s_realname = name;
  s->s_filename = gLex.file;
  s->s_line = gLex.line;
  const char *tok = lexNextToken(r);
  if (tok == LEX_EOF || tok[0] != '`') {
    alert_msg(714);
    if (tok != LEX_EOF) lexPushBack(stringcache_add(tok));
  } else {
    s->s_type = typeParse(tok + 1);
  }
  tok = lexNextToken(r);
  if (tok != LEX_EOF && tok[0] == '\'') tok = lexNextToken(r);
  if (tok != LEX_EOF && tok[0] == '~') {
    if (strcmp(tok, "~T0") != 0) {
      HashTable *attrs = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
      Vector *names = stringcache_split(tok + 1, "T");
      int bad = 0;
      for (uint32_t i = 0; i < vec_size(names) && !bad; i++) {
        const char *an = stringcache_printf("T%s", (const char *)vec_elementAt(names, i));
        AttrInst *rec = gLex.attrInsts ? (AttrInst *)hash_lookup(gLex.attrInsts, an) : nullptr;
        if (rec == nullptr) bad = 1;
        else if (!hash_haskey(attrs, rec->ai_name)) hash_insert_func(attrs, rec->ai_name, rec, __FILE__, __LINE__);
      }
      vec_destroy(names);
      if (bad) {
        alert_msg(714);
        hash_destroy(attrs);
      } else {
        s->s_attrs = attrs;
      }
    }
    tok = lexNextToken(r);
  }
  if (tok != LEX_EOF && tok[0] == '@') {
    if (tok[1] != 'X') alert_msg(714);
    /* The section records enter their number, the text after the X. */
    else if (gLex.sections) s->s_section = hash_lookup(gLex.sections, stringcache_add(tok + 2));
  } else if (tok != LEX_EOF) {
    lexPushBack(stringcache_add(tok));
  }
  int array;
  int64_t n = dc_count(r, &array, 1);
  if (array) {
    s->s_type = typeArrayOf(s->s_type, (uint32_t)n);
  }
  s->s_level = (uint8_t)(gLex.level < 0 ? 0 : gLex.level);
  tok = lexNextToken(r);
  if (tok == LEX_EOF || !isalpha((unsigned char)tok[0])) alert_fatal(267);
  char letter = tok[0];
  const char *p = tok + 1;
  Symbol *fn = gLex.curFunc;
  switch (toupper((unsigned char)letter)) {
  case 'A':
    s->s_storage = AUTOVAR;
    s->s_owner = fn;
    if (fn) s->s_track |= fn->s_track & ST_REENTRANT;
    break;
  case 'E':
    s->s_storage = GLOBVAR;
    s->s_level = 0;
    break;
  case 'P':
  case 'R':
    s->s_storage = PARVAR;
    s->s_owner = fn;
    s->s_flags |= SF_WHOLE;
    if (letter == 'P' || letter == 'R') s->s_flags |= SF_REGPARAM;
    if (fn) s->s_track |= fn->s_track & ST_REENTRANT;
    s->s_parpos = strtoul(p, (char **)&p, 10) & 0xFF;
    break;
  case 'S':
    s->s_storage = STATVAR;
    s->s_owner = fn;
    break;
  case 'T': s->s_class = TDECL; break;
  default: alert_fatal(267);
  }
  char *rest = strdup(p);
  dc_storageRest(s, rest, n);
  free(rest);
  if (n == 0) s->s_flags |= SF_DECLONLY;
  if (s->s_class != TDECL) symAssignSpace(s);
  if (s->s_class == TDECL) {
    lexExpect(r, ']');
    if (clashNameRegister(s, s->s_lexname) != nullptr) s->s_basename = s->s_callname = symClashName(s);
    return symRedeclare(s);
  }
  bitset_copy(&s->s_regsused, regSet(target.regAll));
  if (s->s_storage == GLOBVAR || s->s_storage == STATVAR) s->s_offset = (int16_t)labelFor(0, 0);
  if (s->s_storage == GLOBVAR && !symIsFunction(s) && gCg.asmCalled && hash_haskey(gCg.asmCalled, s->s_basename)) s->s_track |= ST_VOLATILE;
  tok = lexNextToken(r);
  if (tok != LEX_EOF && strcmp(tok, "]") != 0) {
    if (s->s_storage != STATVAR) alert_fatal(722);
    s->s_realname = stringcache_add(tok);
    lexExpect(r, ']');
  }
  Symbol *given = s;
  s = dc_adoptStandIn(fn, s);
  Symbol *rs = symRedeclare(s);
  /* A parameter that took a stand-in's record and then meets another
  ** declaration of its name (two parameters of one name, which no front end
  ** writes) would be merged into it and freed while the symbol table and
  ** the function still hold the stand-in. */
  if (s != given && rs != s) alert_fatal(714);
  if (rs == s) {
    Type *st = typeUnqual(s->s_type);
    if (st->t_item == T_STRUCT && vec_size(st->t_members) > 0)
      memberSymbol(s, (Symbol *)vec_elementAt(st->t_members, 0), 0);
    if (st->t_item == T_FTN) {
      s->s_paramlist = vec_new_func(__FILE__, __LINE__);
      s->s_autolist = vec_new_func(__FILE__, __LINE__);
      if (typeQuals(s->s_type) & Q_REENTRANT) s->s_track |= ST_REENTRANT;
      if (n == 0) symMakeParamSyms(s);  /* declared only: the parameters come from the type */
    }
    switch (s->s_storage) {
    case PARVAR:
      if (fn) {
        vec_add(fn->s_paramlist, s);
        vec_add(s->s_users, fn);
      }
      symQualifyLocalName(s);
      if (fn) symFinishDecl(fn);
      break;
    case AUTOVAR:
      if (fn) {
        /* Garbled records can make a function of a symbol that never got
        ** the lists a function's declaration makes: the list is made here,
        ** as the frame code does. */
        if (fn->s_autolist == nullptr) fn->s_autolist = vec_new_func(__FILE__, __LINE__);
        vec_addNotPresent(fn->s_autolist, s);
      }
      if (gLex.inRewrite) alert_printf("Don't declare autos in REWRITEs!");
      symQualifyLocalName(s);
      break;
    case GLOBVAR: {
      if (!gLex.libFlag && strncmp(s->s_lexname, "___orvik", 8) == 0) s->s_flags |= SF_RUNTIME;
      allocationListAdd(s);
      Symbol *holder = clashNameRegister(s, s->s_lexname);
      if (holder != nullptr && holder->s_storage == STATVAR && n != 0)
        holder->s_basename = holder->s_callname = symClashName(holder);
      break;
    }
    case STATVAR:
      if (gLex.libFlag) s->s_flags |= SF_RUNTIME;
      allocationListAdd(s);
      if (clashNameRegister(s, s->s_lexname) != nullptr) s->s_basename = s->s_callname = symClashName(s);
      if (!symIsFunction(s) && s->s_level >= 2 && fn != nullptr) {
        s->s_basename = symLocalName(s, s->s_realname);
        s->s_callname = s->s_basename;
        if (fn->s_statics == nullptr) fn->s_statics = vec_new_func(__FILE__, __LINE__);
        vec_add(fn->s_statics, s);
      }
      break;
    default: break;
    }
  } else {
    dc_merge(rs, s, n);
  }
  if (target.vornSteps) vornDeclEvent(1, rs);
  if ((rs->s_flags & ABSADDR) && rs->s_section) {
    alert_msg(1422);
    rs->s_section = nullptr;
  }
  if (gConfig.qualDump && !gCg.summary) {
    fprintf(stderr, "QUAL DUMP> %s:", symSourceName(rs));
    fprintf(stderr, "%s:%u: ", rs->s_filename ? rs->s_filename : "<no_file>", (unsigned)rs->s_line);
    symDescribeType(rs);
    fputc('\n', stderr);
  }
  symFinishDecl(rs);
  if (symIsFunction(rs) && n != 0) {
    if (rs->s_func != nullptr) alert_msg(237, rs->s_basename);
    rs->s_flags &= ~SF_DECLONLY;
    gLex.curFunc = rs;
    if (gConfig.textName != nullptr) rs->s_textname = gConfig.textName;
    gLex.funcLevel = gLex.level;
    rs->s_filename = gLex.file;
    rs->s_module = gLex.icodeFiles;
    rs->s_line = gLex.line;
  } else {
    rs->s_scopeline = (uint32_t)(uintptr_t)vec_elementAt(gLex.marks, rs->s_level);
  }
  return rs;
}

/* The tag of a "[s", "[u" or "[c" record, shadowing one of another level. */
static Symbol *dc_tag(IcodeReader *r) {
  const char *name = stringcache_add(lexWord(r));
  Symbol *t = symLookup(name);
  if (t->s_level != (uint8_t)gLex.level) {
    Symbol *f = symAlloc();
    f->s_basename = f->s_lexname = f->s_callname = stringcache_add(name);
    f->s_level = (uint8_t)gLex.level;
    f->s_shadow = t;
    f->s_scopeline = lex_scopeMark();
    symEnter(f);
  }
  if (t->s_line == 0) {
    t->s_filename = gLex.file;
    t->s_line = gLex.line;
  }
  return t;
}

void readStructRecord(IcodeReader *r, int kind) {
  Symbol *t = dc_tag(r);
  t->s_class = SDECL;
  t->s_basename = t->s_callname = stringcache_printf("S%u", t->s_serial);
  if (t->s_type == gTypes.tVoid || t->s_type == nullptr) t->s_type = typeNew(T_STRUCT);
  Type *st = typeUnqual(t->s_type);
  /* A tag that already names a type of another kind (an enumeration, a
  ** variable's type) cannot take members: no front end writes that. */
  if (st->t_item != T_STRUCT) alert_fatal(714);
  st->t_tag = t;
  t->s_memgroups = vec_new_func(__FILE__, __LINE__);
  Vector *group = vec_new_func(__FILE__, __LINE__);
  vec_add(group, t);
  vec_add(group, vec_new_func(__FILE__, __LINE__));
  vec_add(t->s_memgroups, group);
  if (kind == O_R_U) {
    t->s_flags |= SF_UNIONTAG;
    st->t_attr |= TA_UNION;
  }
  st->t_name = t->s_basename;
  int hasVolatile = 0, hasPtr = 0;
  for (;;) {
    const char *tok = lexNextToken(r);
    if (tok == LEX_EOF) {
      alert_msg(714);
      break;
    }
    if (strcmp(tok, "]") == 0) break;
    Symbol *m = symAlloc();
    m->s_ismemb = 1;
    m->s_owner = t;
    m->s_struct = st;
    if (tok[0] == ':') {
      m->s_isbitfield = 1;
      m->s_bitwidth = (uint32_t)strtoul(tok + 1, nullptr, 10);
      tok = lexNextToken(r);
    }
    if (tok == LEX_EOF || tok[0] != '`') {
      alert_msg(714);
      continue;
    }
    m->s_type = typeParse(tok + 1);
    tok = lexNextToken(r);
    if (tok != LEX_EOF && tok[0] != '\'') lexPushBack(stringcache_add(tok));
    int array;
    int64_t n = dc_count(r, &array, 0);
    if (array) m->s_type = typeArrayOf(m->s_type, (uint32_t)n);
    m->s_idx = vec_size(st->t_members);
    m->s_basename = stringcache_printf("%s$%u", t->s_basename, m->s_idx);
    vec_add(st->t_members, m);
    if (typeQuals(m->s_type) & Q_VOLATILE) hasVolatile = 1;
    if (typeIs(m->s_type, T_PTR) || (m->s_type->t_attr & TA_DATAPTR)) hasPtr = 1;
  }
  if (hasPtr) {
    t->s_flags |= SF_PTRSTRUCT;
    st->t_attr = (st->t_attr & ~(uint64_t)0x10) | TA_DATAPTR;
    /* Laid out again once the pointers have their final sizes. */
    if (gSym.ptrStructs == nullptr) gSym.ptrStructs = vec_new_func(__FILE__, __LINE__);
    vec_add(gSym.ptrStructs, st);
  }
  if (hasVolatile) t->s_type = typeNewQual(st, Q_VOLATILE);
  typeLayout(st);
}

void readEnumRecord(IcodeReader *r) {
  Symbol *t = dc_tag(r);
  t->s_class = EDECL;
  Type *et = typeNew(T_ENUM);
  et->t_name = t->s_basename;
  et->t_tag = t;
  t->s_type = et;
  int64_t lo = 32767, hi = -32768;
  for (;;) {
    Node *v = readTreeRef(r);
    if (v == nullptr) {
      alert_msg(714);
      return;
    }
    if (v->t_op == O_EMPTY) {
      freeTree(v);
      break;
    }
    if (v->t_op == O_ASM) {
      genStatement(v);
      continue;
    }
    if (v->t_op != O_CONST) {
      alert_msg(714);
      freeTree(v);
      continue;
    }
    Symbol *e = symAlloc();
    e->s_ismemb = 1;
    e->s_addr = (uint64_t)v->t_val & 0xFFFF;
    vec_add(et->t_members, e);
    if (v->t_val < lo) lo = v->t_val;
    if (v->t_val > hi) hi = v->t_val;
    freeTree(v);
  }
  enumSetRange(et, lo, hi);
  static const char *const kAlign[] = {"c", "s", "i", "d"};
  Symbol *al = symFind("l");
  for (const char *n : kAlign) {
    Symbol *b = symFind(n);
    if (b && b->s_type && b->s_type->t_size == et->t_size) {
      al = b;
      break;
    }
  }
  if (al && al->s_type) et->t_align = al->s_type->t_align;
  lexExpect(r, ']');
}

static uint32_t dc_structHash(const void *tag) { return structHash((const Symbol *)tag); }
static int dc_structDiffers(const void *a, const void *b) { return structDiffers((const Symbol *)a, (const Symbol *)b); }

/* The first tag entered with t's definition, entering t when there is none. */
static Symbol *dc_sameDefinition(Symbol *t) {
  if (gSym.structs == nullptr) gSym.structs = hash_new_func(100, dc_structHash, dc_structDiffers, __FILE__, __LINE__);
  Symbol *old = (Symbol *)hash_lookup(gSym.structs, t);
  if (old == nullptr) hash_insert_func(gSym.structs, t, t, __FILE__, __LINE__);
  else ZASSERT(typeSize(old->s_type) != 0);
  return old;
}

void readMemberRecord(IcodeReader *r) {
  Symbol *t = symLookup(lexWord(r));
  const char *cname = stringcache_add(lexWord(r));
  t->s_realname = cname;
  Type *st = typeUnqual(t->s_type);
  if (t->s_class == EDECL) {
    for (uint32_t i = 0; st && i < vec_size(st->t_members); i++)
      ((Symbol *)vec_elementAt(st->t_members, i))->s_membname = stringcache_add(lexWord(r));
  } else if (t->s_class == SDECL) {
    if (cname[0] != '.') t->s_basename = t->s_callname = stringcache_printf("S%u%s", t->s_serial, cname);
    for (uint32_t i = 0; st && i < vec_size(st->t_members); i++) {
      Symbol *m = (Symbol *)vec_elementAt(st->t_members, i);
      m->s_realname = stringcache_add(lexWord(r));
      m->s_basename = m->s_callname = stringcache_printf("%s$%s", t->s_basename, m->s_realname);
    }
    /* A tag defined like an earlier one stands for it from now on. */
    Symbol *same = st && st->t_size != 0 ? dc_sameDefinition(t) : nullptr;
    if (same != nullptr && same != t) t->s_sametag = same;
  } else {
    alert_msg(714);
  }
  lexExpect(r, ']');
}
