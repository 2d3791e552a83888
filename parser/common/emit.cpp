// The intermediate-code writer: position lines, the records of symbols,
// types, expressions, labels, initialisers, pragmas and assembly, and the
// string table.
#include "emit.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "expr.h"
#include "freecache.h"
#include "ictext.h"
#include "lex.h"
#include "main.h"
#include "osdep.h"
#include "registry.h"
#include "stmt.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "vector.h"

FILE *gEmitOut;
FILE *gEmitBody;
FILE *gEmitStrings;
EmitAttrSetWriter gEmitAttrSetWriter;
EmitSectionInfo gEmitSectionInfo;

void emit_header(FILE *fp) { fprintf(fp, "Version %d.%d Mirabel Software Intermediate Code\n", 3, 2); }

/* ---- Position lines ----
** One state for the body, one shared by every other stream.  Line numbers
** are kept whole (not cut to 16 bits), so long sources never repeat or skip
** a position line by wrap-around. */

struct PosState {
  const char *ps_file;    /* null until the stream's first position line */
  uint32_t ps_line;
};

static PosState gPosBody;
static PosState gPosOther;
static uint32_t gBodyLine;

/* Under --lib an absolute name is written relative to the installation. */
static const char *emit_positionName(const char *file) {
  if (!gParn.libBuild || file[0] != '/') return file;
  const char *base = reg_instdir(REG_BASE);
  size_t n = base ? strlen(base) : 0;
  while (n > 1 && base[n - 1] == '/') n--;
  if (n > 0 && strncmp(file, base, n) == 0 && file[n] == '/') return file + n + 1;
  alert_typedText("E", "LIB BUILD: absolute path (%s) is not in the compiler installation", file);
  return file;
}

void emit_source_position(const char *file, uint32_t line, FILE *fp) {
  if (fp == nullptr || file == nullptr || *file == 0) return;
  int body = fp == gEmitBody;
  if (gParn.shroud) {
    if (!body) return;
    line = 1;
  }
  PosState *ps = body ? &gPosBody : &gPosOther;
  int fileChanged = ps->ps_file == nullptr || strcmp(ps->ps_file, file) != 0;
  if (!fileChanged && ps->ps_line == line) return;
  fputs(gParn.libBuild ? "\"\"" : "\"", fp);
  fprintf(fp, "%u", (unsigned)line);
  if (fileChanged) {
    putc(' ', fp);
    fputs(emit_positionName(file), fp);
  }
  putc('\n', fp);
  ps->ps_file = file;
  ps->ps_line = line;
  if (body) gBodyLine = line;
}

static void emit_here(FILE *fp) { emit_source_position(gLexFile, gLexLine, fp); }

/* ---- Function-information files ----
** Under --fipath=, one file a source base name in that directory: for every
** function body written, a line "[!]name brace-line body-line" (the "!" for
** an interrupt function, the body line being that of the last body position
** line), a line "callee line" for every call of a function named directly
** in its records, and the line of its closing brace.  A file is started anew
** the first time a run writes to it. */

static const ParseSymbol *gFiFunction;  /* whose body is written, or null */
static Vector *gFiStarted;              /* base names of the files begun in this run */

/* The file's base name: the source name's last component without its
** extension; empty, "." and ".." give none, so the name never leaves the
** directory. */
static const char *emit_fiBase(void) {
  const char *slash = strrchr(gLexFile, '/');
  const char *base = slash ? slash + 1 : gLexFile;
  const char *dot = strrchr(base, '.');
  const char *stem = dot ? stringcache_prefix(base, (uint32_t)(dot - base)) : stringcache_add(base);
  if (*stem == 0 || strcmp(stem, ".") == 0 || strcmp(stem, "..") == 0) return nullptr;
  return stem;
}

static void emit_fiLine(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void emit_fiLine(const char *fmt, ...) {
  if (gParn.fiPath == nullptr || gFiFunction == nullptr) return;
  const char *base = emit_fiBase();
  if (base == nullptr) return;
  const char *path = stringcache_printf("%s/%s.fi", gParn.fiPath, base);
  if (gFiStarted == nullptr) gFiStarted = vec_new();
  int started = vec_indexOf(gFiStarted, base) != VEC_NOT_FOUND;
  FILE *fp = fopen(path, started ? "a" : "w");
  if (!started) vec_add(gFiStarted, base);
  if (fp == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(fp, fmt, ap);
  va_end(ap);
  fputc('\n', fp);
  fclose(fp);
}

void emit_fiFunction(const ParseSymbol *fn) { gFiFunction = fn; }

void emit_fiBodyStart(uint32_t braceLine) {
  if (gFiFunction == nullptr) return;
  emit_fiLine("%s%s %ld %u", is_interrupt_function(gFiFunction) ? "!" : "", gFiFunction->sy_name, (long)braceLine,
              (unsigned)gBodyLine);
}

void emit_fiBodyEnd(uint32_t endLine) { emit_fiLine("%ld", (long)endLine); }

/* ---- Names and type tokens, written straight to the stream ---- */

static void emit_putName(const ParseSymbol *s, FILE *fp) {
  IcText o = {fp, nullptr};
  ictext_putName(&o, s);
}

/* A type token: "`" and the semantic type, or "'" and the lexical type. */
static void emit_putType(const ParseType *t, int lexical, FILE *fp) {
  putc(lexical ? '\'' : '`', fp);
  IcText o = {fp, nullptr};
  ictext_putType(&o, t, !lexical, lexical);
}

void emit_symbol_position(FILE *fp, const ParseSymbol *s) {
  if (s == nullptr) return;
  const char *file = s->sy_deffile;
  uint32_t line = s->sy_defline;
  if (!(s->sy_flags & SY_DEFINED) && s->sy_firstfile != nullptr) {
    file = s->sy_firstfile;
    line = s->sy_firstline;
  }
  if (file == nullptr) {
    file = gLexFile;
    line = gLexLine;
  }
  emit_source_position(file, line, fp);
}

void emit_block_brace(int open) {
  if (gEmitBody == nullptr) return;
  emit_here(gEmitBody);
  fputs(open ? "{\n" : "}\n", gEmitBody);
}

/* ---- Expressions in prefix form ----
** Tokens are separated by one blank; gSep says whether one is due. */

static int gSep;

static void tok(FILE *fp, const char *s) {
  if (gSep) putc(' ', fp);
  fputs(s, fp);
  gSep = 1;
}

static void tokNum(FILE *fp, int64_t v) {
  if (gSep) putc(' ', fp);
  fprintf(fp, "%" PRId64, v);
  gSep = 1;
}

static void tokType(FILE *fp, const ParseType *t) {
  if (gSep) putc(' ', fp);
  emit_putType(t, 0, fp);
  gSep = 1;
}

static int emit_isTyped(const ParseType *t) {
  return t->ty_ref != 0 || t->ty_modif != MNORM || (t->ty_basic != TY_VOID && t->ty_basic != TY_NONE);
}

/* A prototype list that is the single parameter void. */
static int emit_isVoidList(const ParamList *pl) {
  return pl != nullptr && pl->pl_count == 1 && pl->pl_entry[0].ty_basic == TY_VOID && pl->pl_entry[0].ty_ref == 0 &&
         pl->pl_entry[0].ty_modif == MNORM;
}

static int emit_isVarargList(const ParamList *pl) {
  return pl != nullptr && pl->pl_count > 0 && pl->pl_entry[pl->pl_count - 1].ty_basic == TY_ELLIPSIS;
}

static void emit_walk(const ExprNode *e, FILE *fp);

/* The size of an array type, level by level: "* dim ... # element". */
static void emit_arraySize(const ParseType *t, const char *name, FILE *fp) {
  ParseType cur, next;
  copy_type(t, &cur);
  for (int guard = 0; is_array(&cur) && guard < 64; guard++) {
    int64_t dim = type_level(&cur)->ty_dim;
    if (dim <= 0) {
      alert_msg(353, name);
      dim = 0;
    }
    tok(fp, "*");
    tokNum(fp, dim);
    type_element(&cur, &next);
    type_free(&cur);
    cur = next;
  }
  tok(fp, "#");
  tokType(fp, &cur);
  type_free(&cur);
}

static void emit_sizeof(const ExprNode *e, FILE *fp) {
  const ExprNode *x = e->ex_left;
  tok(fp, "->");
  int arrayForm = x != nullptr && is_array(&x->ex_type) &&
                  (x->ex_op == OP_TYPE ||
                   (x->ex_op == OP_IDENT && x->ex_sym != nullptr && !(x->ex_sym->sy_flags & SY_DEFINED)));
  if (arrayForm) {
    emit_arraySize(&x->ex_type, x->ex_op == OP_IDENT ? x->ex_sym->sy_name : "", fp);
  } else {
    tok(fp, "#");
    emit_walk(x, fp);
  }
  tokType(fp, size_type());
}

/* The floating constant's text without its suffix, with a "0" before a leading point. */
static void emit_float(const ExprNode *e, FILE *fp) {
  const char *text = e->ex_text ? e->ex_text : "0";
  size_t n = strlen(text);
  while (n > 0 && strchr("fFlL", text[n - 1]) != nullptr) n--;
  int isDouble = type_basic(&e->ex_type) == TY_DOUBLE;
  if (!isDouble) tok(fp, "->");
  if (gSep) putc(' ', fp);
  fprintf(fp, ".%s%.*s", text[0] == '.' ? "0" : "", (int)n, text);
  gSep = 1;
  if (!isDouble) tokType(fp, &e->ex_type);
}

static void emit_call(const ExprNode *e, FILE *fp) {
  tok(fp, "(");
  const ExprNode *f = e->ex_left;
  emit_walk(f, fp);
  const ParamList *pl = f ? param_list_of(&f->ex_type) : nullptr;
  if (pl != nullptr && !emit_isVoidList(pl)) {
    int64_t n = pl->pl_count;
    if (emit_isVarargList(pl)) n -= 2;
    if (n > 4) n = 4;
    if (n > 0) {
      char hint[4] = {'(', (char)('0' + n), 0, 0};
      tok(fp, hint);
    }
  }
  if (f != nullptr && f->ex_op == OP_IDENT && f->ex_sym != nullptr && is_function(&f->ex_sym->sy_type))
    emit_fiLine("%s %d", f->ex_sym->sy_name, (int)gBodyLine);
  emit_walk(e->ex_right, fp);
}

static void emit_walk(const ExprNode *e, FILE *fp) {
  if (e == nullptr) {
    tok(fp, "1");
    return;
  }
  switch (e->ex_op) {
  case OP_IDENT: {
    const ParseSymbol *s = e->ex_sym;
    if (s != nullptr && s->sy_sclass == SC_ENUMCONST) {
      tok(fp, ".");
      fprintf(fp, " `E%u", s->sy_owner ? (unsigned)s->sy_owner->sy_tagnum : 0u);
      tokNum(fp, s->sy_pos);
    } else {
      if (gSep) putc(' ', fp);
      emit_putName(s, fp);
      gSep = 1;
    }
    return;
  }
  case OP_ICONST:
    if (emit_isTyped(&e->ex_type)) {
      tok(fp, "->");
      tokNum(fp, e->ex_val);
      tokType(fp, &e->ex_type);
    } else {
      tokNum(fp, e->ex_val);
    }
    return;
  case OP_FCONST: emit_float(e, fp); return;
  case OP_STRING: {
    emit_markStringUsed(e->ex_strnum);
    tok(fp, ":s");
    fprintf(fp, " %u", (unsigned)e->ex_strnum);
    IcText o = {fp, nullptr};
    ictext_putQuals(&o, e->ex_type.ty_qualif);
    return;
  }
  case OP_TYPE: tokType(fp, &e->ex_type); return;
  case OP_MEMBER: tokNum(fp, e->ex_member); return;
  case OP_NOARGS: tok(fp, ".."); return;
  case OP_SIZEOF: emit_sizeof(e, fp); return;
  case OP_CALL: emit_call(e, fp); return;
  case OP_NUMLEAF:
  case OP_UNIQUEID:
  case OP_ENUMLABEL: tokNum(fp, e->ex_val); return;
  default: break;
  }
  const char *text = op_info(e->ex_op)->op_text;
  if (*text) tok(fp, text);
  if (e->ex_left != nullptr) emit_walk(e->ex_left, fp);
  if (e->ex_right != nullptr) emit_walk(e->ex_right, fp);
}

void emit_expr(const ExprNode *e, FILE *fp) {
  if (fp == nullptr) return;
  gSep = 0;
  emit_walk(e, fp);
}

/* ---- Records that an expression needs ---- */

static void emit_refWalk(const ExprNode *e, FILE *fp, int depth) {
  for (; e != nullptr && depth < 100000; depth++) {
    switch (e->ex_op) {
    case OP_NOARGS: return;
    case OP_IDENT: {
      ParseSymbol *s = e->ex_sym;
      if (s == nullptr) return;
      if (s->sy_sclass == SC_ENUMCONST) emit_enum(s->sy_owner, fp);
      else if (s->sy_sclass == SC_EXTERN || s->sy_sclass == SC_STATIC || s->sy_sclass == SC_TYPEDEF) emit_variable(s, fp);
      return;
    }
    case OP_TYPE: emit_type_records(&e->ex_type, fp); return;
    case OP_ICONST:
      /* A typed constant is written with its type token. */
      emit_type_records(&e->ex_type, fp);
      return;
    default: break;
    }
    if (e->ex_left != nullptr && e->ex_right != nullptr) {
      emit_refWalk(e->ex_left, fp, depth + 1);
      e = e->ex_right;
    } else {
      e = e->ex_left ? e->ex_left : e->ex_right;
    }
  }
}

void emit_referenced(const ExprNode *e, FILE *fp) {
  if (fp != nullptr) emit_refWalk(e, fp, 0);
}

/* ---- Types ---- */

/* sy_written of tags: an empty layout record, the full record, being written. */
enum { TAG_EMPTY = 0x1, TAG_FULL = 0x2, TAG_BUSY = 0x4 };
/* sy_written of other symbols: a record was written, and it was the defining
** one.  A symbol first written as declared only (count 0, from a reference
** before its definition) is written again at its definition, so that the
** reader sees the record that defines it (and opens its body). */
enum { SYM_WRITTEN = 0x1, SYM_DEFINING = 0x2 };

/* A linked level that the type text names by its symbol (its own record). */
static int emit_linkByName(const ParseSymbol *l) {
  const ParseType *lt = &l->sy_type;
  return lt->ty_modif == MARRAY || (lt->ty_modif == MFUNC && lt->ty_params != nullptr);
}

/* The walk of a type's records.  defer, when given, collects the structure
** and union tags reached through a pointer level or a parameter list instead
** of writing them: a type symbol's record is written before those, since a
** reader makes a tag when it first sees it but not a type symbol, so that a
** ring of types through a type symbol is broken at a tag, never at the
** symbol. */
static void emit_typeRecordsWalk(const ParseType *t, FILE *fp, int lexical, int depth, Vector *defer, int through) {
  if (t == nullptr || fp == nullptr || depth > 64) return;
  through = through || t->ty_ref != 0;
  switch (t->ty_basic) {
  case TY_STRUCT:
  case TY_UNION:
    if (t->ty_tag == nullptr) break;
    if (defer != nullptr && through) vec_addNotPresent(defer, t->ty_tag);
    else emit_aggregate(t->ty_tag, t->ty_basic == TY_STRUCT ? SC_STRUCT : SC_UNION, fp);
    break;
  case TY_ENUM:
    if (t->ty_link) emit_enum(t->ty_link, fp);
    break;
  case TY_LINK:
    if (t->ty_link == nullptr) break;
    if (lexical || emit_linkByName(t->ty_link)) emit_variable(t->ty_link, fp);
    else emit_typeRecordsWalk(&t->ty_link->sy_type, fp, lexical, depth + 1, defer, through);
    break;
  default: break;
  }
  /* A parameter's type needs no layout where the function type is named. */
  if (t->ty_modif == MFUNC && t->ty_params != nullptr)
    for (uint32_t i = 0; i < t->ty_params->pl_count; i++)
      emit_typeRecordsWalk(&t->ty_params->pl_entry[i], fp, lexical, depth + 1, defer, 1);
  if (t->ty_modif == MARRAY && t->ty_dimExpr != nullptr) emit_referenced(t->ty_dimExpr, fp);
}

static void emit_typeRecordsDepth(const ParseType *t, FILE *fp, int lexical, int depth) {
  emit_typeRecordsWalk(t, fp, lexical, depth, nullptr, 0);
}

void emit_type_records(const ParseType *t, FILE *fp) { emit_typeRecordsDepth(t, fp, 0, 0); }

/* Stream of a file-level or inner type's records. */
static FILE *emit_typeStream(const ParseSymbol *tag, FILE *fp) {
  if (tag->sy_lev == 0) return fp ? gEmitOut : nullptr;
  return fp ? fp : gEmitBody;
}

/* The element count of an array member or defined array: its dimension. */
static void emit_dimension(const ParseType *t, FILE *fp) {
  if (t->ty_dimExpr != nullptr) {
    emit_expr(t->ty_dimExpr, fp);
  } else {
    fputs("1", fp);
  }
}

static const char *emit_nameOr(const char *name) { return name && *name ? name : "."; }

/* The ring of a tag's members, from the tag back to the tag. */
#define FOR_MEMBERS(m, tag) \
  for (ParseSymbol *m = (tag)->sy_next; m != nullptr && m != (tag); m = m->sy_next)

void emit_aggregate(ParseSymbol *tag, int kind, FILE *fp) {
  if (tag == nullptr) return;
  FILE *out = emit_typeStream(tag, fp);
  if (out == nullptr || (tag->sy_written & (TAG_FULL | TAG_BUSY))) return;
  const char *letter = kind == SC_UNION ? "u" : "s";
  unsigned num = (unsigned)tag->sy_tagnum;
  if (!(tag->sy_flags & SY_DEFINED)) {
    /* A tag known only by name: an empty layout, once; its members follow
    ** in a full record when the tag is defined and used again. */
    if (tag->sy_written & TAG_EMPTY) return;
    tag->sy_written |= TAG_EMPTY;
    fprintf(out, "[%s S%u ]\n", letter, num);
    if (!gParn.shroud) fprintf(out, "[n S%u %s ]\n", num, emit_nameOr(tag->sy_name));
    return;
  }
  tag->sy_written |= TAG_BUSY;
  FOR_MEMBERS(m, tag) {
    emit_typeRecordsDepth(&m->sy_type, out, 0, 0);
    if (gParn.lexTypes && m->sy_lextype) emit_typeRecordsDepth(m->sy_lextype, out, 1, 0);
  }
  fprintf(out, "[%s S%u", letter, num);
  FOR_MEMBERS(m, tag) {
    if (m->sy_flags & SY_BITFIELD) fprintf(out, " :%u", (unsigned)m->sy_width);
    putc(' ', out);
    emit_putType(&m->sy_type, 0, out);
    putc(' ', out);
    if (gParn.lexTypes && m->sy_lextype) {
      emit_putType(m->sy_lextype, 1, out);
      putc(' ', out);
    }
    if (m->sy_type.ty_modif == MARRAY) emit_dimension(&m->sy_type, out);
    else fputs("1", out);
  }
  fputs(" ]\n", out);
  if (!gParn.shroud) {
    fprintf(out, "[n S%u %s ", num, emit_nameOr(tag->sy_name));
    FOR_MEMBERS(m, tag) fprintf(out, "%s ", emit_nameOr(m->sy_name));
    fputs("]\n", out);
  }
  tag->sy_written = (uint8_t)((tag->sy_written & ~TAG_BUSY) | TAG_FULL);
  tag->sy_flags |= SY_LAYOUT;
}

/* Enumeration constants follow their tag on the sy_next chain. */
#define FOR_CONSTANTS(c, tag) \
  for (ParseSymbol *c = (tag)->sy_next; c != nullptr && c != (tag) && c->sy_sclass == SC_ENUMCONST; c = c->sy_next)

void emit_enum(ParseSymbol *tag, FILE *fp) {
  if (tag == nullptr || tag->sy_written || !(tag->sy_flags & SY_DEFINED)) return;
  FILE *out = emit_typeStream(tag, fp);
  if (out == nullptr) return;
  tag->sy_written = TAG_FULL;
  unsigned num = (unsigned)tag->sy_tagnum;
  fprintf(out, "[c E%u", num);
  FOR_CONSTANTS(c, tag) fprintf(out, " %" PRId64, c->sy_value);
  fputs(" .. ]\n", out);
  if (!gParn.shroud) {
    fprintf(out, "[n E%u %s ", num, emit_nameOr(tag->sy_name));
    FOR_CONSTANTS(c, tag) fprintf(out, "%s ", emit_nameOr(c->sy_name));
    fputs(" ]\n", out);
  }
}

/* ---- Variable records ---- */

static FILE *emit_variableStream(const ParseSymbol *s, FILE *fp) {
  int fileLevel = s->sy_lev == 0;
  int defined = (s->sy_flags & SY_DEFINED) != 0;
  /* File-level type symbols join the header area like file-level tags: a
  ** reader forgets what a function's braces declare. */
  if (fp != nullptr) return fileLevel && (!defined || s->sy_sclass == SC_TYPEDEF) ? gEmitOut : fp;
  if (!fileLevel) return gEmitBody;
  if (s->sy_sclass == SC_TYPEDEF) return nullptr;
  if (!gParn.rich) return defined ? gEmitBody : nullptr;
  return defined ? gEmitBody : gEmitOut;
}

/* Defined in this file: marked defined, or a parameter, automatic or static
** object of an inner scope (defined where it is declared). */
static int emit_definedHere(const ParseSymbol *s) {
  if (s->sy_flags & SY_DEFINED) return 1;
  return s->sy_lev > 0 && (s->sy_sclass == SC_AUTO || s->sy_sclass == SC_PARAM || s->sy_sclass == SC_STATIC);
}

static char emit_classLetter(const ParseSymbol *s) {
  switch (s->sy_sclass) {
  case SC_PARAM: return (s->sy_flags & VARARG) ? 'r' : 'p';
  case SC_AUTO: return 'a';
  case SC_STATIC: return 's';
  case SC_TYPEDEF: return 't';
  default: return 'e';
  }
}

/* The class token: letter, the function's list shape, placement and parameter types. */
static void emit_classToken(const ParseSymbol *s, FILE *out) {
  char letter = emit_classLetter(s);
  if (s->sy_register) letter = (char)(letter - 'a' + 'A');
  putc(letter, out);
  if (s->sy_sclass == SC_PARAM && (s->sy_flags & VARARG)) fprintf(out, "%u", (unsigned)s->sy_pos);
  const ParseType *t = &s->sy_type;
  int direct = t->ty_modif == MFUNC;
  const ParamList *pl = direct ? t->ty_params : nullptr;
  if (direct) {
    if (pl == nullptr) {
      if (!gParn.noProtoIsVoid) {
        if (!emit_definedHere(s)) putc('?', out);
      } else {
        putc('f', out);
      }
    } else if (!emit_isVarargList(pl)) {
      putc('f', out);
      if (!emit_isVoidList(pl)) fprintf(out, "%u", (unsigned)pl->pl_count);
    } else {
      if (pl->pl_count > 2) fprintf(out, "%u", (unsigned)(pl->pl_count - 2));
      putc('v', out);
    }
  }
  if (s->sy_flags & SY_ABSOLUTE) {
    fprintf(out, "@%u", (unsigned)s->sy_address);
  } else if (s->sy_base != nullptr) {
    putc('@', out);
    emit_putName(s->sy_base, out);
    fprintf(out, "+%u", (unsigned)s->sy_offset);
  }
  if (pl != nullptr && !emit_isVoidList(pl)) {
    for (uint32_t i = 0; i < pl->pl_count; i++) {
      if (pl->pl_entry[i].ty_basic == TY_ELLIPSIS) continue;
      emit_putType(&pl->pl_entry[i], 0, out);
    }
  }
}

void emit_variable(ParseSymbol *s, FILE *fp) {
  if (s == nullptr) return;
  int defined = emit_definedHere(s);
  if (s->sy_written && ((s->sy_written & SYM_DEFINING) || !defined)) return;
  FILE *out = emit_variableStream(s, fp);
  if (out == nullptr) return;
  /* Marked first: the records of its type may lead back to it. */
  s->sy_written = (uint8_t)(SYM_WRITTEN | (defined ? SYM_DEFINING : 0));
  if (is_root_function(s)) {
    fputs("[v $root$", out);
    emit_putName(s, out);
    fputs(" `(v ~T0 @X0 0 e ]\n", out);
  }
  const char *attrs = attribute_reference(s->sy_attribs, out);
  unsigned section = 0;
  if (s->sy_section != nullptr && gEmitSectionInfo != nullptr) {
    const char *sname = "";
    int was = 1;
    section = gEmitSectionInfo(s->sy_section, &sname, &was);
    if (!was && section != 0) emit_section_record(section, sname);
  }
  Vector *defer = s->sy_sclass == SC_TYPEDEF ? vec_new() : nullptr;
  emit_typeRecordsWalk(&s->sy_type, out, 0, 0, defer, 0);
  if (gParn.lexTypes && s->sy_lextype) emit_typeRecordsWalk(s->sy_lextype, out, 1, 0, defer, 0);
  if (s->sy_base != nullptr) emit_variable(s->sy_base, out);
  emit_symbol_position(out, s);
  fputs("[v ", out);
  emit_putName(s, out);
  putc(' ', out);
  emit_putType(&s->sy_type, 0, out);
  if (gParn.lexTypes && s->sy_lextype) {
    putc(' ', out);
    emit_putType(s->sy_lextype, 1, out);
  }
  fprintf(out, " %s @X%u ", attrs, section);
  const ParseType *t = &s->sy_type;
  if (t->ty_modif == MARRAY) {
    /* A dimension the initialiser gives is not known yet: the record
    ** carries the declared-array count and the "[i" record defines it. */
    if (defined && t->ty_dimExpr != nullptr) emit_expr(t->ty_dimExpr, out);
    else fputs("-> 0 `x", out);
  } else {
    fputs(defined ? "1" : "0", out);
  }
  putc(' ', out);
  emit_classToken(s, out);
  if ((s->sy_flags & SY_SERIAL) && !gParn.shroud && *s->sy_name) fprintf(out, " %s", s->sy_name);
  fputs(" ]\n", out);
  if (s->sy_intrinsic) emit_pragma_record(out, "i _%s", s->sy_name);
  if (defer != nullptr) {
    for (uint32_t i = 0; i < vec_size(defer); i++) {
      ParseSymbol *tag = (ParseSymbol *)vec_elementAt(defer, i);
      emit_aggregate(tag, tag->sy_sclass == SC_UNION ? SC_UNION : SC_STRUCT, out);
    }
    vec_destroy(defer);
  }
}

/* ---- Attributes and sections ---- */

const char *attribute_reference(Vector *attribs, FILE *fp) {
  (void)fp;
  if (attribs == nullptr || gEmitAttrSetWriter == nullptr || vec_size(attribs) == 0) return "~T0";
  Buf sets = BUF_INIT;
  for (uint32_t i = 0; i < vec_size(attribs); i++) {
    uint32_t set = gEmitAttrSetWriter(vec_elementAt(attribs, i), gEmitOut);
    if (set != 0) buf_printf(&sets, "T%u", (unsigned)set);
  }
  if (sets.len == 0) return "~T0";
  const char *r = stringcache_printf("~%s", sets.data);
  buf_free(&sets);
  return r;
}

void emit_section_record(uint32_t number, const char *name) {
  if (gEmitOut != nullptr) fprintf(gEmitOut, "[x X%u %s ]\n", (unsigned)number, name);
}

/* ---- Statements and labels ---- */

static const ExprNode *emit_stripConversions(const ExprNode *e) {
  while (e != nullptr && e->ex_op == OP_CONV) e = e->ex_left;
  return e;
}

static void emit_statementAt(const ExprNode *e, FILE *fp, const char *file, uint32_t line) {
  if (fp == nullptr) return;
  if (e != nullptr) emit_referenced(e, fp);
  if (fp == gEmitBody) emit_source_comment(fp);
  emit_source_position(file, line, fp);
  fputs("[e ", fp);
  const ExprNode *top = emit_stripConversions(e);
  if (top == nullptr) fputs("1", fp);
  else emit_expr(top, fp);
  fputs(" ]\n", fp);
}

void emit_expression_statement(const ExprNode *e, FILE *fp) { emit_statementAt(e, fp, gLexFile, gLexLine); }

void emit_expression_statement_at(const ExprNode *e, FILE *fp, uint32_t line) { emit_statementAt(e, fp, gLexFile, line); }

void emit_value_line(const ExprNode *e, FILE *fp) {
  if (fp == nullptr) return;
  emit_here(fp);
  if (e != nullptr) emit_referenced(e, fp);
  if (e == nullptr) fputs("1", fp);
  else emit_expr(e, fp);
  putc('\n', fp);
}

void emit_label(uint32_t label) {
  if (gEmitBody == nullptr) return;
  emit_here(gEmitBody);
  fprintf(gEmitBody, "[e :U %u ]\n", (unsigned)label);
}

void emit_entry_label(const ParseSymbol *fn) {
  if (gEmitBody == nullptr) return;
  emit_source_comment(gEmitBody);
  emit_here(gEmitBody);
  fputs("[e :U ", gEmitBody);
  emit_putName(fn, gEmitBody);
  fputs(" ]\n", gEmitBody);
}

void emit_end_label(uint32_t label) {
  if (gEmitBody == nullptr) return;
  emit_source_comment(gEmitBody);
  emit_here(gEmitBody);
  fprintf(gEmitBody, "[e :UE %u ]\n", (unsigned)label);
}

void emit_body_marker(void) {
  if (gEmitBody == nullptr) return;
  emit_source_comment(gEmitBody);
  emit_here(gEmitBody);
  fputs("[f ]\n", gEmitBody);
}

void emit_switch(const SwitchTable *sw) {
  FILE *fp = gEmitBody;
  if (fp == nullptr || sw == nullptr) return;
  emit_source_comment(fp);
  emit_source_position(sw->sw_file ? sw->sw_file : gLexFile, sw->sw_line, fp);
  emit_referenced(sw->sw_expr, fp);
  for (uint32_t i = 0; i < sw->sw_count; i++) emit_referenced(sw->sw_value[i], fp);
  fputs("[e [\\ ", fp);
  emit_expr(sw->sw_expr, fp);
  for (uint32_t i = 0; i < sw->sw_count; i++) {
    fputs(" , $ ", fp);
    emit_expr(sw->sw_value[i], fp);
    fprintf(fp, " %u\n", (unsigned)sw->sw_label[i]);
  }
  fprintf(fp, " %u ]\n", (unsigned)sw->sw_default);
}

/* ---- Pragmas and assembly ---- */

void emit_pragma_record(FILE *fp, const char *fmt, ...) {
  if (fp == nullptr) return;
  if (fp == gEmitBody) emit_here(fp);
  fputs("[p ", fp);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(fp, fmt, ap);
  va_end(ap);
  fputs(" ]\n", fp);
}

/* One assembly record per line of the text; "\r\n" is one line end. */
static void emit_asmRecords(const char *text, const char *operands) {
  FILE *fp = gEmitBody;
  const char *ops = operands ? operands : "";
  const char *p = text ? text : "";
  do {
    size_t n = strcspn(p, "\r\n");
    fprintf(fp, "[; <\" %.*s ;# \">%s\n", (int)n, p, ops);
    p += n;
    if (*p == '\r' && p[1] == '\n') p++;
    if (*p) p++;
  } while (*p);
}

void emit_asm_line(const char *text, const char *operands) {
  if (gEmitBody == nullptr) return;
  emit_here(gEmitBody);
  emit_source_comment(gEmitBody);
  emit_asmRecords(text, operands);
}

void emit_extended_asm(const ExtAsm *a) {
  if (a == nullptr) return;
  char *buf = nullptr;
  size_t len = 0;
  FILE *mem = open_memstream(&buf, &len);
  if (mem == nullptr) return;
  for (uint32_t i = 0; i < a->ea_count; i++) {
    const AsmOperand *o = &a->ea_operands[i];
    fprintf(mem, " %c[%s]\"%s\"(%s)", o->ao_output ? 'o' : 'i', o->ao_name ? o->ao_name : "",
            o->ao_constraint ? o->ao_constraint : "", o->ao_expr ? o->ao_expr : "");
  }
  for (uint32_t i = 0; i < a->ea_clobbers; i++) fprintf(mem, " !%s", a->ea_clobber[i]);
  fclose(mem);
  emit_asm_line(a->ea_template, buf);
  free(buf);
}

void emit_global_label(const char *prefix, uint32_t number) {
  FILE *fp = gEmitBody;
  if (fp == nullptr) return;
  emit_here(fp);
  emit_source_comment(fp);
  fprintf(fp, "[; <\" global %s%u ;# \">\n", prefix, (unsigned)number);
  fprintf(fp, "[; <\" %s%u: ;# \">\n", prefix, (unsigned)number);
}

/* ---- Initialiser records ---- */

void emit_init_open(const ParseSymbol *s, FILE *fp) {
  if (fp == nullptr) return;
  emit_symbol_position(fp, s);
  fputs("[i ", fp);
  emit_putName(s, fp);
  putc('\n', fp);
}

void emit_init_close(FILE *fp) {
  if (fp != nullptr) fputs("]\n", fp);
}

void emit_init_frame(int open, FILE *fp) {
  if (fp != nullptr) fputs(open ? ":U ..\n" : "..\n", fp);
}

void emit_init_char(int value, FILE *fp) {
  if (fp != nullptr) fprintf(fp, "-> %d `c\n", value);
}

/* ---- String table ----
** A record of the string temporary: number, length with the terminating
** zero and qualifier bits as native integers, then the bytes.  Numbers and
** lengths are 32-bit, so long sources never wrap them. */

struct StringHead {
  uint32_t sh_number;
  uint32_t sh_length;
  uint64_t sh_quals;
};

struct StringRec {
  StringHead sr_head;
  unsigned char *sr_bytes;
};

static uint32_t gStringCount;
static uint32_t gLongest;
static BufArray gUsed = {nullptr, 0, 0, 1};  /* one byte a string number, 1 when used */

uint32_t emit_stringCount(void) { return gStringCount; }

void emit_init(void) {
  memset(&gPosBody, 0, sizeof gPosBody);
  memset(&gPosOther, 0, sizeof gPosOther);
  gBodyLine = 0;
  gFiFunction = nullptr;
  if (gFiStarted != nullptr) vec_removeAll(gFiStarted);
  gStringCount = 0;
  gLongest = 0;
  buf_arrayFree(&gUsed);
}

uint32_t record_string(const char *bytes, uint32_t length, uint64_t quals) {
  if (gStringCount == UINT32_MAX - 1) alert_fatal(309);
  StringHead h = {++gStringCount, length + 1, quals};
  if (h.sh_length > gLongest) gLongest = h.sh_length;
  if (gEmitStrings != nullptr) {
    fwrite(&h, sizeof h, 1, gEmitStrings);
    fwrite(bytes, 1, length, gEmitStrings);
    fputc(0, gEmitStrings);
  }
  return h.sh_number;
}

void emit_markStringUsed(uint32_t number) {
  if (number >= gUsed.count) buf_arrayReserve(&gUsed, number + 1 - gUsed.count);
  while (gUsed.count <= number) buf_arrayPush(&gUsed);
  *BUF_AT(&gUsed, uint8_t, number) = 1;
}

static int emit_isUsed(uint32_t number) { return number < gUsed.count && *BUF_AT(&gUsed, uint8_t, number); }

/* Qualifier bits greater first; then the texts from their last byte
** backwards, the greater (signed) byte first, a tail after the string it
** ends; equal texts by number. */
static int emit_stringOrder(const void *a, const void *b) {
  const StringRec *x = (const StringRec *)a, *y = (const StringRec *)b;
  if (x->sr_head.sh_quals != y->sr_head.sh_quals) return x->sr_head.sh_quals > y->sr_head.sh_quals ? -1 : 1;
  uint32_t lx = x->sr_head.sh_length - 1, ly = y->sr_head.sh_length - 1;
  uint32_t n = lx < ly ? lx : ly;
  for (uint32_t i = 1; i <= n; i++) {
    signed char cx = (signed char)x->sr_bytes[lx - i], cy = (signed char)y->sr_bytes[ly - i];
    if (cx != cy) return cx > cy ? -1 : 1;
  }
  if (lx != ly) return lx > ly ? -1 : 1;
  return x->sr_head.sh_number < y->sr_head.sh_number ? -1 : x->sr_head.sh_number > y->sr_head.sh_number;
}

static void emit_stringRecord(FILE *fp, const StringRec *r, uint32_t count) {
  fprintf(fp, "[a %u%s", (unsigned)r->sr_head.sh_number, type_qualLetters(r->sr_head.sh_quals));
  for (uint32_t i = 0; i < count; i++) fprintf(fp, " %u", (unsigned)r->sr_bytes[i]);
  fputs(" ]\n", fp);
}

void emit_string_table(FILE *fp, const char *stringTempName, int noTailSharing) {
  if (gStringCount == 0 || gEmitStrings == nullptr) return;
  int anyUsed = 0;
  for (uint32_t i = 1; i <= gStringCount && !anyUsed; i++) anyUsed = emit_isUsed(i);
  if (!anyUsed) return;
  if (fflush(gEmitStrings) != 0 || fseek(gEmitStrings, 0, SEEK_SET) != 0) alert_fatal(302, stringTempName);
  StringRec *recs = (StringRec *)mem_alloc((uint32_t)sizeof(StringRec) * gStringCount);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < gStringCount; i++) {
    StringRec r;
    if (fread(&r.sr_head, sizeof r.sr_head, 1, gEmitStrings) != 1 || r.sr_head.sh_length == 0 ||
        r.sr_head.sh_length > gLongest)
      alert_fatal(301);
    r.sr_bytes = (unsigned char *)mem_alloc(r.sr_head.sh_length);
    if (fread(r.sr_bytes, 1, r.sr_head.sh_length, gEmitStrings) != r.sr_head.sh_length) alert_fatal(301);
    if (gStringCount == 1 || emit_isUsed(r.sr_head.sh_number)) {
      recs[kept++] = r;
    } else {
      free(r.sr_bytes);
    }
  }
  if (gStringCount == 1) {
    emit_stringRecord(fp, &recs[0], recs[0].sr_head.sh_length);
    fputc('\n', fp);
  } else {
    osdep_qsort(recs, kept, sizeof *recs, emit_stringOrder);
    for (uint32_t i = 0; i < kept; i++) {
      uint32_t len = recs[i].sr_head.sh_length;
      uint32_t count = len;
      if (!noTailSharing && i + 1 < kept) {
        const StringRec *next = &recs[i + 1];
        uint32_t nl = next->sr_head.sh_length;
        /* A kept part that ended in a zero byte would read back as a whole
        ** string of its own: such a string is written whole. */
        if (nl <= len && memcmp(recs[i].sr_bytes + (len - nl), next->sr_bytes, nl) == 0 &&
            (nl == len || recs[i].sr_bytes[len - nl - 1] != 0))
          count = len - nl;
      }
      emit_stringRecord(fp, &recs[i], count);
    }
  }
  for (uint32_t i = 0; i < kept; i++) free(recs[i].sr_bytes);
  free(recs);
}
