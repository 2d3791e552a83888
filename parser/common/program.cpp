// The top of the parser: the translation-unit loop, external declarations,
// placements after a declarator, and initialisers (as initialiser records, or
// as assignments for automatic objects under -R).
#include "program.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "attrib.h"
#include "cfgdata.h"
#include "cmode.h"
#include "config.h"
#include "decl.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "lex.h"
#include "main.h"
#include "pragma.h"
#include "registry.h"
#include "section.h"
#include "stmt.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "vector.h"

static Vector *gExternObjects;      /* rich mode: external object declarations */

/* The structure and union tags whose members an initialiser (or its zero
** fill) is inside, outermost first.  A tag that embeds itself, directly or
** through others, without a pointer (error 198 at its declaration) would
** lead the walk round the ring for ever: a tag met again on the path takes
** no value, as does a path deeper than the array. */
enum { INIT_PATH_MAX = 256 };
static struct {
  const ParseSymbol *tags[INIT_PATH_MAX];
  int depth;
} gInitPath;

void program_resetRun(void) {
  vec_destroy(gExternObjects);
  gExternObjects = nullptr;
  gInitPath.depth = 0;
}
static const char *gIarWarnedFile;  /* the source file already warned for "@" */

/* Enters tag: 0 when it is already on the path or the path is full. */
static int prog_enterTag(const ParseSymbol *tag) {
  if (gInitPath.depth == INIT_PATH_MAX) return 0;
  for (int i = 0; i < gInitPath.depth; i++)
    if (gInitPath.tags[i] == tag) return 0;
  gInitPath.tags[gInitPath.depth++] = tag;
  return 1;
}

static void prog_leaveTag(void) { gInitPath.depth--; }

/* An array whose dimension is not constant: this many elements are assumed. */
enum { INIT_UNKNOWN_DIM = 32000 };

/* do_pragma: the pragma module (pragma.cpp). */

/* ---- Helpers ---- */

static int prog_isConst(const ParseType *t) {
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_ref == 0 && (t->ty_qualif & 0x1)) return 1;
    if (t->ty_ref != 0 || t->ty_basic != TY_LINK || t->ty_link == nullptr) return 0;
    t = &t->ty_link->sy_type;
  }
  return 0;
}

static uint64_t prog_quals(const ParseType *t) {
  uint64_t q = 0;
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    q |= t->ty_qualif;
    if (t->ty_ref != 0 || t->ty_basic != TY_LINK || t->ty_link == nullptr) break;
    t = &t->ty_link->sy_type;
  }
  return q;
}

/* Skips after a syntax error past the next ";" or "}", or past the block a
** "{" opens, so that the caller always moves on. */
static void prog_recover(void) {
  skip_to();
  int t = peek_token();
  if (t == TOK_RBRACE) next_token();
  if (t != TOK_LBRACE) return;
  next_token();
  for (int depth = 1; depth > 0;) {
    t = next_token();
    if (t == TOK_LBRACE) depth++;
    else if (t == TOK_RBRACE) depth--;
    else if (t == TOK_EOF) alert_fatal(300);
  }
}

/* Skips the rest of a declaration up to its ";" (or a brace), left unread. */
static void prog_skipRest(void) {
  for (;;) {
    int t = next_token();
    if (t == TOK_SEMI || t == TOK_LBRACE || t == TOK_RBRACE) {
      unget_token(t);
      return;
    }
    if (t == TOK_EOF) {
      alert_msg(300);
      return;
    }
  }
}

static void prog_place(ParseSymbol *s, uint32_t address) {
  if ((s->sy_flags & SY_ABSOLUTE) && s->sy_address != address) report_conflicting_declaration(s);
  s->sy_address = address;
  s->sy_flags |= SY_ABSOLUTE;
}

/* A constant expression's value; error 236 when it does not fold. */
static int prog_address(int context, int64_t *value) {
  ExprNode *e = expression_in_context(context);
  int ok = e != nullptr && evaluate_constant(e, value);
  if (!ok) alert_msg(236);
  free_tree(e);
  return ok;
}

/* The bit number after a placement: ".3" reads as a floating constant. */
static int prog_bitNumber(int64_t *bit) {
  int t = next_token();
  if (t == TOK_FCONST && gLexValue.lv_text && gLexValue.lv_text[0] == '.') {
    *bit = strtoll(gLexValue.lv_text + 1, nullptr, 10);
    return 1;
  }
  if (t == TOK_DOT) {
    int64_t v = 0;
    ExprNode *e = constant_expression(&v);
    free_tree(e);
    *bit = v;
    return 1;
  }
  unget_token(t);
  return 0;
}

static int prog_isBitAddressable(const ParseType *t) {
  return gQualRole.qr_sfr != 0 && (prog_quals(t) & gQualRole.qr_sfr) != 0;
}

/* IAR: the first "@" placement in a source file outside the installation. */
static void prog_iarAt(void) {
  if (!(cmode_get() & CMODE_IAR) || gIarWarnedFile == gLexFile) return;
  gIarWarnedFile = gLexFile;
  const char *base = reg_instdir(REG_BASE);
  size_t n = base ? strlen(base) : 0;
  if (n > 0 && strncmp(gLexFile, base, n) == 0 && gLexFile[n] == '/') return;
  alert_msg(1441);
}

/* An object placed after "@" (or "=" for bit-addressable types). */
static void prog_placeObject(ParseSymbol *s) {
  prog_iarAt();
  const ParseType *t = &s->sy_type;
  int isBit = is_basic(t, TY_BIT);
  int bitAddr = prog_isBitAddressable(t);
  int tok = next_token();
  if (isBit && tok == TOK_IDENT && gLexValue.lv_sym != nullptr && gLexValue.lv_sym->sy_sclass != SC_ENUMCONST &&
      gLexValue.lv_sym->sy_sclass != SC_NONE) {
    ParseSymbol *base = gLexValue.lv_sym;
    int64_t bit = 0;
    if (prog_bitNumber(&bit)) {
      if (bit < 0 || (uint64_t)bit >= 8 * typeSize(&base->sy_type)) {
        alert_msg(1280, "bit");
        return;
      }
      base->sy_flags |= SY_USED;
      s->sy_base = base;
      s->sy_offset = (uint32_t)bit;
      return;
    }
    if (base->sy_flags & SY_ABSOLUTE) prog_place(s, base->sy_address);
    else alert_msg(236);
    return;
  }
  unget_token(tok);
  int64_t address = 0;
  if (!prog_address(bitAddr ? EC_ADDRESS : EC_PLACEMENT, &address)) return;
  if (bitAddr) {
    uint32_t code = type_basic(t);
    if (isBit && address >= 256) alert_msg(1280, "bit");
    else if (code == TY_UCHAR && (address < 128 || address > 255)) alert_msg(1280, "sfr");
    else if (code == TY_UINT && (address < 128 || address > 254)) alert_msg(1280, "sfr16");
  }
  int64_t bit = 0;
  if (prog_bitNumber(&bit)) {
    if (bit < 0 || bit > 7) {
      alert_msg(842);
      return;
    }
    if (address >= 32 && address <= 47) {
      address = address * 8 + bit - 256;
    } else if (address >= 128 && address <= 248 && address % 8 == 0) {
      address += bit;
    } else {
      alert_msg(1280, "bit");
      return;
    }
  }
  prog_place(s, (uint32_t)address);
}

/* The words after a function declarator: a placement and qualifiers. */
static void prog_functionTail(ParseSymbol *s) {
  for (;;) {
    int t = next_token();
    if (t == TOK_AT) {
      prog_iarAt();
      int64_t a = 0;
      if (prog_address(EC_CONSTANT, &a)) prog_place(s, (uint32_t)a);
      continue;
    }
    if (t != TOK_QUAL) {
      unget_token(t);
      return;
    }
    uint64_t q = gLexValue.lv_qual;
    const char *word = gLexValue.lv_name ? gLexValue.lv_name : "";
    if (gQualRole.qr_ram != 0 && q == gQualRole.qr_ram) {
      alert_msg(1508);
      continue;
    }
    if (gQualRole.qr_rom != 0 && q == gQualRole.qr_rom) {
      alert_msg(1509);
      continue;
    }
    if (gQualRole.qr_interrupt != 0 && q == gQualRole.qr_interrupt) {
      int64_t level = 0;
      ExprNode *e = constant_expression(&level);
      free_tree(e);
      type_pushLink(&s->sy_type);
      s->sy_type.ty_qualif |= q;
      prog_place(s, (uint32_t)(level * 8 + 3));
      continue;
    }
    if (strcmp(word, "bank") == 0) {
      int64_t bank = 0;
      ExprNode *e = constant_expression(&bank);
      free_tree(e);
      static const uint64_t *const kBanks[] = {nullptr, &gQualRole.qr_bank1, &gQualRole.qr_bank2, &gQualRole.qr_bank3};
      if (bank < 0 || bank > 3) alert_msg(1279, (unsigned)bank);
      else if (bank > 0) s->sy_type.ty_qualif |= *kBanks[bank];
      continue;
    }
    /* A qualifier of the function object itself: carried by a type symbol. */
    type_pushLink(&s->sy_type);
    s->sy_type.ty_qualif |= q;
  }
}

/* The result-omission flag: int, void or a type symbol's type, and no pointer. */
static int prog_omitsResult(const ParseSymbol *fn) {
  ParseType ret;
  copy_type(&fn->sy_type, &ret);
  flatten(&ret);
  dereference(&ret);
  int omit = ret.ty_ref == 0 && ret.ty_modif == MNORM &&
             (ret.ty_basic == TY_INT || ret.ty_basic == TY_VOID || ret.ty_basic == TY_LINK);
  if (ret.ty_ref == 0 && ret.ty_modif == MNORM && (ret.ty_basic == TY_STRUCT || ret.ty_basic == TY_UNION) &&
      ret.ty_tag != nullptr && !(ret.ty_tag->sy_flags & SY_DEFINED))
    alert_msg(198, ret.ty_tag->sy_name);
  type_free(&ret);
  return omit;
}

/* ---- The translation unit ---- */

void program(void) {
  for (;;) {
    int t = peek_token();
    if (t == TOK_EOF) {
      if (gParn.rich) {
        for (uint32_t i = 0; i < vec_size(gExternObjects); i++) {
          ParseSymbol *s = (ParseSymbol *)vec_elementAt(gExternObjects, i);
          if (!s->sy_written && !is_function(&s->sy_type)) emit_variable(s, nullptr);
        }
      }
      if (gParn.featureRecords) write_feature_records(gEmitBody);
      emit_source_comment(gEmitBody);
      check_scope_end();
      return;
    }
    if (t == TOK_ASM) {
      next_token();
      asm_statement();
      continue;
    }
    if (t == TOK_CONFIG && cfg_enabled() && cfg_is_ready()) {
      next_token();
      parse_config_statement();
      continue;
    }
    if (t == TOK_EXTENSION || t == TOK_SEMI || t == TOK_RBRACE) {
      /* A stray ";" or "}" (a body that ended early) between declarations. */
      next_token();
      continue;
    }
    if (t == TOK_LBRACE) {
      prog_recover();
      continue;
    }
    if (t == TOK_ASM_BEGIN && (cmode_get() & (CMODE_VORN | CMODE_VORNE))) {
      next_token();
      read_c_asm_block();
      continue;
    }
    external_declaration();
    emit_source_comment(gEmitBody);
  }
}

/* Reads the rest of an initialiser that cannot be taken, balancing braces. */
static void prog_dropInitializer(void) { parse_initializer(nullptr, nullptr, 1, nullptr); }

/* One object declarator after its symbol was entered: placement, initialiser or definition. */
static void prog_object(ParseSymbol *s, const DeclSpec *ds, int incomplete) {
  int explicitExtern = (ds->ds_flags & DS_EXPLICIT) && ds->ds_class == SC_EXTERN;
  int t = peek_token();
  if (t == TOK_AT || (t == TOK_ASSIGN && prog_isBitAddressable(&s->sy_type))) {
    next_token();
    prog_placeObject(s);
    t = peek_token();
  }
  if (t == TOK_ASSIGN) {
    next_token();
    if (s->sy_sclass == SC_TYPEDEF) {
      alert_msg(238);
      prog_dropInitializer();
      return;
    }
    if (explicitExtern) alert_msg(339);
    if (s->sy_flags & SY_INITIALISED) report_conflicting_declaration(s);
    s->sy_flags |= SY_INITIALISED;
    define_symbol(s);
    emit_variable(s, nullptr);
    initialize_symbol(s);
    return;
  }
  if (!explicitExtern && !incomplete) {
    define_symbol(s);
    emit_variable(s, nullptr);
    if (s->sy_sclass == SC_TYPEDEF) return;
    int rom = (cmode_get() & (CMODE_VORN | CMODE_VORNE)) && gQualRole.qr_rom != 0 &&
              (prog_quals(&s->sy_type) & gQualRole.qr_rom);
    ParseType elem;
    copy_type(&s->sy_type, &elem);
    while (is_array(&elem)) {
      ParseType next;
      type_element(&elem, &next);
      type_free(&elem);
      elem = next;
    }
    int isConst = prog_isConst(&elem);
    type_free(&elem);
    if ((isConst || rom) && !(s->sy_flags & SY_INITIALISED)) {
      emit_init_open(s, gEmitBody);
      zero_initializer(&s->sy_type, gEmitBody, 0);
      emit_init_close(gEmitBody);
    }
  } else if (explicitExtern && gParn.rich) {
    if (gExternObjects == nullptr) gExternObjects = vec_new();
    vec_addNotPresent(gExternObjects, s);
  }
}

void external_declaration(void) {
  gDeclDepth++;
  DeclSpec ds;
  declaration_specifiers(&ds, DC_EXTERN, nullptr);
  if (accept(TOK_SEMI)) {
    declspec_free(&ds);
    gDeclDepth--;
    return;
  }
  for (;;) {
    Declarator dr;
    declarator(&ds.ds_type, &dr, DC_EXTERN);
    ParseSymbol *s = declare_declarator(&ds, &dr, nullptr, nullptr);
    int isFunc = s != nullptr && is_function(&s->sy_type);
    int incomplete = 0;
    if (s != nullptr) {
      if (isFunc && (cmode_get() & CMODE_IAR)) pragma_take_function_marks(s);
      check_function_attributes(s);
      AttrInstance *at = find_attribute(s, "__address__");
      if (at != nullptr) {
        const AttrValue *v = attribute_value(at, 0);
        if (v != nullptr && v->av_kind == 'i') prog_place(s, (uint32_t)v->av_int);
        vec_remove(s->sy_attribs, at);
      }
      Section *sec = (Section *)ds.ds_section;
      take_pending_section(&sec);
      if (sec != nullptr) set_symbol_section(s, sec);
      /* An enumeration's objects have the size of int, and an undefined tag is
      ** reported already (260). */
      if (!isFunc && !(ds.ds_flags & DS_EXPLICIT) && s->sy_sclass != SC_TYPEDEF && type_basic(&s->sy_type) != TY_ENUM &&
          !is_complete(&s->sy_type)) {
        alert_msg(1442);
        incomplete = 1;
      }
    }
    if (isFunc) {
      prog_functionTail(s);
      int t = peek_token();
      int body = s->sy_sclass != SC_TYPEDEF && (t == TOK_LBRACE || (dr.dr_oldStyle && starts_declaration(t)));
      if (body) {
        gStmtOmitResult = prog_omitsResult(s);
        if (define_symbol(s)) report_conflicting_declaration(s);
        if (!dr.dr_defScope) {
          /* A definition whose declarator opened no parameter scope: its one level. */
          enter_level();
          gDeclFunction = s;
          gDeclParams = nullptr;
        }
        emit_variable(s, gEmitBody);
        type_free(&dr.dr_type);
        type_free(&dr.dr_lextype);
        declspec_free(&ds);
        gDeclDepth--;
        function_body(s);
        return;
      }
      if (dr.dr_oldStyle) alert_msg(313);
      if (dr.dr_defScope) close_parameter_scope();
      drop_interrupt_attributes(s->sy_attribs);
    } else if (s != nullptr) {
      prog_object(s, &ds, incomplete);
    } else if (accept(TOK_ASSIGN)) {
      prog_dropInitializer();
    }
    type_free(&dr.dr_type);
    type_free(&dr.dr_lextype);
    int t = next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_SEMI) break;
    if (t == TOK_IDENT || t == TOK_STAR) {
      alert_msg(372);
      unget_token(t);
      continue;
    }
    alert_msg(314);
    unget_token(t);
    prog_recover();
    break;
  }
  declspec_free(&ds);
  gDeclDepth--;
}

/* ---- Initialisers ---- */

static ExprNode *prog_identNode(ParseSymbol *s) {
  ExprNode *n = new_node(OP_IDENT);
  n->ex_sym = s;
  type_free(&n->ex_type);
  copy_type(&s->sy_type, &n->ex_type);
  return n;
}

/* The "@" conversion of a value to the object's type. */
static ExprNode *prog_initConvert(ExprNode *value, const ParseType *t) {
  value = assign_convert(value, t, 1);
  if (value == nullptr) return nullptr;
  ExprNode *n = new_node(OP_INITCONV);
  n->ex_left = type_node(t);
  n->ex_right = value;
  return n;
}

/* Writes one value line (record form) or one assignment (target given). */
static void prog_writeValue(ExprNode *value, const ParseType *t, ExprNode *target, FILE *fp) {
  if (target != nullptr) {
    ExprNode *a = build_init_assign(copy_tree(target), value);
    if (a != nullptr && fp != nullptr) emit_expression_statement(a, fp);
    free_tree(a);
    return;
  }
  ExprNode *v = prog_initConvert(value, t);
  if (v != nullptr) emit_value_line(v, fp);
  free_tree(v);
}

static ExprNode *prog_memberTarget(ExprNode *target, ParseSymbol *m) {
  if (target == nullptr) return nullptr;
  ExprNode *leaf = new_node(OP_MEMBER);
  leaf->ex_sym = m;
  leaf->ex_member = m->sy_pos;
  ExprNode *dot = new_node(OP_DOT);
  dot->ex_left = copy_tree(target);
  dot->ex_right = leaf;
  type_free(&dot->ex_type);
  copy_type(&m->sy_type, &dot->ex_type);
  return dot;
}

static ExprNode *prog_elementTarget(ExprNode *target, int64_t index) {
  if (target == nullptr) return nullptr;
  return build_node(OP_DEREF, build_node(OP_ADD, copy_tree(target), int_node(index, TY_INT)), nullptr);
}

/* Zero assigned to every part of the target of type t: the elements and
** members an automatic's initialiser leaves out (written as assignments)
** are 0, as those of a static object are. */
static void prog_zeroFill(const ParseType *t, ExprNode *target, FILE *fp) {
  if (is_struct_or_union(t) && !is_pointer(t)) {
    const ParseType *lv = type_level(t);
    ParseSymbol *tag = lv->ty_tag;
    if (tag == nullptr || !(tag->sy_flags & SY_DEFINED) || !prog_enterTag(tag)) return;
    for (ParseSymbol *m = tag->sy_next; m != nullptr && m != tag; m = m->sy_next) {
      if ((m->sy_flags & SY_BITFIELD) && *m->sy_name == 0) continue;
      ExprNode *mt = prog_memberTarget(target, m);
      prog_zeroFill(&m->sy_type, mt, fp);
      free_tree(mt);
      if (lv->ty_basic == TY_UNION) break;
    }
    prog_leaveTag();
  } else if (is_array(t)) {
    int64_t dim = type_level(t)->ty_dim;
    ParseType elem;
    type_element(t, &elem);
    for (int64_t i = 0; i < dim; i++) {
      ExprNode *el = prog_elementTarget(target, i);
      prog_zeroFill(&elem, el, fp);
      free_tree(el);
    }
    type_free(&elem);
  } else if (is_pointer(t) || is_scalar(t)) {
    prog_writeValue(int_node(0, TY_INT), t, target, fp);
  }
}

/* The elements from index on up to the dimension, zero (assignment form);
** none where the dimension is not a constant. */
static void prog_zeroElements(const ParseType *elem, ExprNode *target, int64_t from, int64_t dim, FILE *fp) {
  if (target == nullptr || dim == INIT_UNKNOWN_DIM) return;
  for (int64_t i = from; i < dim; i++) {
    ExprNode *el = prog_elementTarget(target, i);
    prog_zeroFill(elem, el, fp);
    free_tree(el);
  }
}

/* A value read and dropped (a type that cannot be initialised). */
static int prog_skipValue(void) {
  int braced = accept(TOK_LBRACE);
  if (braced) {
    for (int depth = 1; depth > 0;) {
      int t = next_token();
      if (t == TOK_LBRACE) depth++;
      else if (t == TOK_RBRACE) depth--;
      else if (t == TOK_EOF) alert_fatal(300);
    }
    return 1;
  }
  free_tree(rvalue_expression(EC_ASSIGNMENT, nullptr));
  return 1;
}

static int prog_closeBrace(void) {
  if (accept(TOK_RBRACE)) return 1;
  alert_msg(316);
  return 0;
}

static int prog_initScalar(const ParseType *t, ExprNode *target, FILE *fp) {
  if (is_function(t) || (!is_pointer(t) && !is_scalar(t))) {
    alert_msg(238);
    return prog_skipValue();
  }
  int braced = accept(TOK_LBRACE);
  /* A value with an error of its own (already reported) is left out. */
  ExprNode *value = rvalue_expression(EC_ASSIGNMENT, nullptr);
  if (value != nullptr) prog_writeValue(value, t, target, fp);
  if (braced) {
    accept(TOK_COMMA);
    if (!prog_closeBrace()) return -1;
  }
  return 1;
}

/* Element type of an array, and whether it is a linked level. */
static int prog_elementLinked(const ParseType *t) { return type_level(t)->ty_basic == TY_LINK; }

static int prog_isCharArray(const ParseType *elem) {
  uint32_t c = type_basic(elem);
  return !is_pointer(elem) && (c == TY_CHAR || c == TY_UCHAR);
}

/* A character array from a string literal (the token already read). */
static int prog_initString(const ParseType *elem, ExprNode *target, FILE *fp, int64_t dim) {
  const unsigned char *bytes = (const unsigned char *)gLexValue.lv_text;
  uint32_t len = gLexValue.lv_len;
  char *copy = (char *)mem_alloc(len + 1);
  memcpy(copy, bytes, len);
  if (dim > 0 && len > (uint64_t)dim) alert_msg(240);
  if (dim > 0 && len >= (uint64_t)dim && len > 0 && copy[len - 1] != 0) alert_msg(340);
  int withZero = dim == 0 || (uint64_t)dim > len;
  uint32_t count = len + (withZero ? 1 : 0);
  if (target == nullptr) emit_init_frame(1, fp);
  for (uint32_t i = 0; i < count; i++) {
    int c = i < len ? (signed char)copy[i] : 0;
    if (target == nullptr) {
      emit_init_char(c, fp);
    } else {
      ExprNode *el = prog_elementTarget(target, i);
      ExprNode *v = int_node(c, TY_INT);
      if (el != nullptr) prog_writeValue(v, elem, el, fp);
      else free_tree(v);
      free_tree(el);
    }
  }
  if (target == nullptr) emit_init_frame(0, fp);
  prog_zeroElements(elem, target, count, dim, fp);
  free(copy);
  return (int)count;
}

static int prog_initArray(const ParseType *t, ExprNode *target, int braceRequired, FILE *fp) {
  const ParseType *lv = type_level(t);
  int64_t dim = lv->ty_dim;
  if (dim == 0 && lv->ty_dimExpr != nullptr) dim = INIT_UNKNOWN_DIM;
  ParseType elem;
  type_element(t, &elem);
  int nested = prog_elementLinked(t);
  int result = 0;
  int braced = accept(TOK_LBRACE);
  if (prog_isCharArray(&elem)) {
    int tok = next_token();
    if (tok == TOK_STRING) {
      result = prog_initString(&elem, target, fp, dim);
      if (braced) {
        accept(TOK_COMMA);
        if (!prog_closeBrace()) result = -1;
      }
      type_free(&elem);
      return result;
    }
    unget_token(tok);
  }
  if (!braced && braceRequired) alert_msg(315);
  if (target == nullptr) emit_init_frame(1, fp);
  int64_t n = 0;
  for (;;) {
    if (braced && peek_token() == TOK_RBRACE) {
      if (n == 0) alert_msg(1480);
      break;
    }
    if (dim > 0 && n == dim) alert_msg(240);
    /* Elements past the dimension are read and not written. */
    FILE *out = dim > 0 && n >= dim ? nullptr : fp;
    ExprNode *el = out != nullptr ? prog_elementTarget(target, n) : nullptr;
    int r = parse_initializer(&elem, el, nested, out);
    free_tree(el);
    if (r < 0) {
      result = -1;
      break;
    }
    n++;
    if (!braced && dim > 0 && n >= dim) break;
    if (peek_token() != TOK_COMMA) break;
    next_token();
    if (braced && peek_token() == TOK_RBRACE) break;
  }
  if (target == nullptr) emit_init_frame(0, fp);
  if (result >= 0) prog_zeroElements(&elem, target, n, dim, fp);
  if (braced && result >= 0 && !prog_closeBrace()) result = -1;
  type_free(&elem);
  return result < 0 ? result : (int)n;
}

static int prog_initMembers(const ParseType *lv, ParseSymbol *tag, ExprNode *target, int nested, FILE *fp);

static int prog_initAggregate(const ParseType *t, ExprNode *target, int nested, FILE *fp) {
  const ParseType *lv = type_level(t);
  ParseSymbol *tag = lv->ty_tag;
  if (tag == nullptr || !(tag->sy_flags & SY_DEFINED)) {
    alert_msg(198, tag ? tag->sy_name : "");
    return prog_skipValue();
  }
  if (!prog_enterTag(tag)) return prog_skipValue();
  int result = prog_initMembers(lv, tag, target, nested, fp);
  prog_leaveTag();
  return result;
}

static int prog_initMembers(const ParseType *lv, ParseSymbol *tag, ExprNode *target, int nested, FILE *fp) {
  int isUnion = lv->ty_basic == TY_UNION;
  int frames = nested ? 2 : 1;
  if (target == nullptr)
    for (int i = 0; i < frames; i++) emit_init_frame(1, fp);
  int braced = accept(TOK_LBRACE);
  int result = 0;
  int given = 0;
  ParseSymbol *last = nullptr;
  for (ParseSymbol *m = tag->sy_next; m != nullptr && m != tag; m = m->sy_next) {
    if ((m->sy_flags & SY_BITFIELD) && *m->sy_name == 0) {
      /* An unnamed bit-field takes 0 and consumes no value. */
      if (target == nullptr) prog_writeValue(int_node(0, TY_UINT), &m->sy_type, nullptr, fp);
      continue;
    }
    if (braced && peek_token() == TOK_RBRACE) break;
    ExprNode *mt = prog_memberTarget(target, m);
    int r = parse_initializer(&m->sy_type, mt, 1, fp);
    free_tree(mt);
    if (r < 0) {
      result = -1;
      break;
    }
    given++;
    last = m;
    if (isUnion) break;
    ParseSymbol *next = m->sy_next;
    while (next != nullptr && next != tag && (next->sy_flags & SY_BITFIELD) && *next->sy_name == 0) next = next->sy_next;
    if (next == nullptr || next == tag) break;
    if (peek_token() != TOK_COMMA) break;
    next_token();
  }
  /* The members after the last one given are 0 (a union's first member
  ** when none is given). */
  if (target != nullptr && result >= 0 && !(isUnion && given > 0))
    for (ParseSymbol *m = last != nullptr ? last->sy_next : tag->sy_next; m != nullptr && m != tag; m = m->sy_next) {
      if ((m->sy_flags & SY_BITFIELD) && *m->sy_name == 0) continue;
      ExprNode *mt = prog_memberTarget(target, m);
      prog_zeroFill(&m->sy_type, mt, fp);
      free_tree(mt);
      if (isUnion) break;
    }
  if (braced && result >= 0) {
    accept(TOK_COMMA);
    if (!prog_closeBrace()) result = -1;
  }
  if (target == nullptr)
    for (int i = 0; i < frames; i++) emit_init_frame(0, fp);
  return result < 0 ? result : given;
}

/* braceRequired: the initialiser stands alone (not inside a braced list). */
static int prog_initializer(const ParseType *t, ExprNode *target, int nested, FILE *fp, int braceRequired) {
  if (t == nullptr) return prog_skipValue();
  if (is_struct_or_union(t) && !is_pointer(t)) return prog_initAggregate(t, target, nested, fp);
  if (is_array(t)) return prog_initArray(t, target, braceRequired, fp);
  return prog_initScalar(t, target, fp);
}

int parse_initializer(const ParseType *t, ExprNode *target, int nested, FILE *fp) {
  return prog_initializer(t, target, nested, fp, 0);
}

void zero_initializer(const ParseType *t, FILE *fp, int element) {
  if (t == nullptr || fp == nullptr) return;
  if (is_array(t)) {
    const ParseType *lv = type_level(t);
    int64_t dim = lv->ty_dim;
    if (dim == 0 && lv->ty_dimExpr != nullptr) dim = INIT_UNKNOWN_DIM;
    ParseType elem;
    type_element(t, &elem);
    emit_init_frame(1, fp);
    for (int64_t i = 0; i < dim; i++) zero_initializer(&elem, fp, 1);
    emit_init_frame(0, fp);
    type_free(&elem);
    return;
  }
  if (is_struct_or_union(t) && !is_pointer(t)) {
    const ParseType *lv = type_level(t);
    ParseSymbol *tag = lv->ty_tag;
    int frames = element ? 1 : 2;
    for (int i = 0; i < frames; i++) emit_init_frame(1, fp);
    if (tag != nullptr)
      for (ParseSymbol *m = tag->sy_next; m != nullptr && m != tag; m = m->sy_next) {
        zero_initializer(&m->sy_type, fp, 0);
        if (lv->ty_basic == TY_UNION) break;
      }
    for (int i = 0; i < frames; i++) emit_init_frame(0, fp);
    return;
  }
  ExprNode *v = prog_initConvert(int_node(0, TY_INT), t);
  if (v != nullptr) emit_value_line(v, fp);
  free_tree(v);
}

void initialize_symbol(ParseSymbol *s) {
  const ParseType *t = &s->sy_type;
  FILE *fp = gEmitBody;
  if (gQualRole.qr_persistent != 0 && (prog_quals(t) & gQualRole.qr_persistent)) {
    alert_msg(1081, s->sy_name);
    prog_initializer(t, nullptr, 1, nullptr, 1);
    return;
  }
  int staticStorage = s->sy_sclass == SC_EXTERN || s->sy_sclass == SC_STATIC;
  int isConst = prog_isConst(t);
  if (staticStorage && !isConst && (is_scalar(t) || is_pointer(t)) && !is_function(t)) {
    int braced = accept(TOK_LBRACE);
    ExprNode *value = rvalue_expression(EC_ASSIGNMENT, nullptr);
    if (value != nullptr) {
      if (cfg_enabled() && cfg_is_ready() && s->sy_lev == 0) config_variable(s, value);
      emit_init_open(s, fp);
      ExprNode *v = prog_initConvert(value, t);
      if (v != nullptr) emit_value_line(v, fp);
      free_tree(v);
      emit_init_close(fp);
    }
    if (braced) {
      accept(TOK_COMMA);
      if (!prog_closeBrace()) {
        alert_msg(241);
        prog_skipRest();
      }
    }
    return;
  }
  /* An automatic structure or union given one expression of its type (no
  ** brace list) is assigned at the point of declaration. */
  if (s->sy_sclass == SC_AUTO && is_struct_or_union(t) && !is_pointer(t) && peek_token() != TOK_LBRACE) {
    ExprNode *value = rvalue_expression(EC_ASSIGNMENT, nullptr);
    if (value != nullptr) {
      /* The declaration may give the object const: not a modification. */
      ExprNode *target = prog_identNode(s);
      if (target->ex_type.ty_ref == 0) target->ex_type.ty_qualif &= ~(uint64_t)0x1;
      ExprNode *a = build_node(OP_ASSIGN, target, value);
      if (a != nullptr) emit_expression_statement(a, fp);
      free_tree(a);
    }
    return;
  }
  /* An array whose dimension the initialiser gives was declared without
  ** one: the record form sizes it. */
  const ParseType *st0 = &s->sy_type;
  int unsized = st0->ty_modif == MARRAY && st0->ty_dimExpr == nullptr && st0->ty_dim == 0;
  if (s->sy_sclass == SC_AUTO && gParn.assignInit && !is_pointer(t) && !isConst && !unsized) {
    ExprNode *target = prog_identNode(s);
    int r = prog_initializer(t, target, 1, fp, 1);
    free_tree(target);
    if (r < 0) {
      alert_msg(241);
      prog_skipRest();
    }
    return;
  }
  emit_init_open(s, fp);
  int r = prog_initializer(t, nullptr, 1, fp, 1);
  emit_init_close(fp);
  if (r < 0) {
    alert_msg(241);
    prog_skipRest();
    return;
  }
  ParseType *st = &s->sy_type;
  if (st->ty_modif == MARRAY && st->ty_dimExpr == nullptr && st->ty_dim == 0) {
    st->ty_dim = r;
    st->ty_dimExpr = int_node(r, TY_INDEX);
  }
}
