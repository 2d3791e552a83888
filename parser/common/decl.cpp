// The declaration syntax that builds types: specifiers, struct, union and
// enum bodies, declarators, parameter lists, the finishing of a declarator,
// block declarations and type names.
#include "decl.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "attrib.h"
#include "buffer.h"
#include "cmode.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "program.h"
#include "qual.h"
#include "section.h"
#include "sym.h"
#include "vector.h"
#include "zeldebug.h"

// The function whose definition scope is open: set by declare_declarator, cleared by
// close_parameter_scope. While it is set, decl_params opens no further definition scope.
ParseSymbol *gDeclFunction;
// First parameter of that function, chained through sy_next and ended by null. Old-style parameter
// declarations look their names up here.
ParseSymbol *gDeclParams;
// Nesting depth of the declaration code. The functions that raise it lower it again on each return
// path, and a new early return has to do the same.
int gDeclDepth;

enum { DC_TYPENAME = 7 };       /* a type name: no storage class, an abstract declarator */

static int gParamDepth;         /* parameter lists being read */
// Symbol level around the outermost parameter list. Tags first declared inside a list are moved to
// it, so that they outlive the list's own scope.
static uint32_t gParamOuterLevel;

void decl_resetRun(void) {
  gDeclFunction = nullptr;
  gDeclParams = nullptr;
  gDeclDepth = 0;
  gParamDepth = 0;
  gParamOuterLevel = 0;
}

// The class that applies when none is written. Parameter contexts and type names share the
// default.
static uint32_t decl_contextClass(int context) {
  switch (context) {
  case DC_EXTERN: return SC_EXTERN;
  case DC_AUTO: return SC_AUTO;
  case DC_MEMBER: return SUMEM;
  default: return SC_PARAM;
  }
}

static int decl_isTagOf(const ParseSymbol *s, uint32_t kind) { return s != nullptr && s->sy_sclass == kind; }

/* The symbol of the identifier just read, looked up again in the name space
** the caller wants (the token may have been read ahead in another). */
static ParseSymbol *decl_resolve(int tag, int member) {
  const char *name = gLexValue.lv_name;
  // Both modes are global and steer later lookups too, so they are cleared again before returning;
  // otherwise the next ordinary identifier would be searched among tags or members.
  gSymTagMode = tag;
  gSymMemberMode = member;
  ParseSymbol *s = find_symbol(name);
  // Callers use the result without a null test, so a name that find_symbol does not know has to
  // get its symbol from lookup_symbol.
  if (s == nullptr) s = lookup_symbol(name);
  gSymTagMode = 0;
  gSymMemberMode = 0;
  return s;
}

// A repeated qualifier is reported and has no further effect. The near and far check needs both
// masks to be nonzero, since a role without a qualifier has mask 0.
static void decl_qualifier(uint64_t *quals, uint64_t q) {
  if (*quals & q) alert_msg(258);
  *quals |= q;
  if (gQualRole.qr_far && gQualRole.qr_near && (*quals & gQualRole.qr_far) && (*quals & gQualRole.qr_near))
    alert_msg(259);
}

// The first basic type wins; a second one, as in "int char", is reported and dropped. Zero means
// that none has been read.
static void decl_setBasic(uint32_t *basic, uint32_t code) {
  if (*basic != 0) alert_msg(269);
  else *basic = code;
}

// Specifiers may come in any order, so the loop just collects words, counts and flags, and the
// type is worked out after the first token that fits nowhere, which is given back. "long unsigned
// int" and "unsigned int long" thus end the same.
uint32_t declaration_specifiers(DeclSpec *ds, int context, int64_t *runpos) {
  memset(ds, 0, sizeof *ds);
  ds->ds_context = context;
  gDeclDepth++;
  uint32_t sclass = 0, basic = 0;
  int reg = 0, shorts = 0, longs = 0, sign = 0, unsign = 0;
  uint64_t quals = 0;
  ParseSymbol *tdef = nullptr, *tag = nullptr;
  for (;;) {
    int t = next_token();
    if (t == TOK_SCLASS) {
      uint32_t c = gLexValue.lv_type;
      if (context == DC_MEMBER || context == DC_TYPENAME) {
        alert_msg(266);
      } else if (c == SC_REGISTER) {
        // Kept as a flag beside the class, so that the symbol is still a parameter or an automatic
        // variable.
        reg = 1;
      } else {
        if (c == SC_AUTO && context == DC_EXTERN) alert_msg(267);
        // The same class written twice passes; a different one is reported and the first is kept.
        if (sclass != 0 && sclass != c) alert_msg(268);
        else sclass = c;
      }
      continue;
    }
    if (t == TOK_TYPE) {
      switch (gLexValue.lv_type) {
      case TK_SHORT: shorts++; continue;
      case TK_LONG: longs++; continue;
      case TK_SIGNED: sign = 1; continue;
      case TK_UNSIGNED: unsign = 1; continue;
      case TK_CHAR: decl_setBasic(&basic, TY_CHAR); continue;
      case TK_INT: decl_setBasic(&basic, TY_INT); continue;
      case TK_FLOAT: decl_setBasic(&basic, TY_FLOAT); continue;
      case TK_DOUBLE: decl_setBasic(&basic, TY_DOUBLE); continue;
      case TK_VOID: decl_setBasic(&basic, TY_VOID); continue;
      case TK_BIT: decl_setBasic(&basic, TY_BIT); continue;
      case TK_BOOL: decl_setBasic(&basic, TY_BOOL); continue;
      case TK_INT24:
        if (cmode_get() == CMODE_QCL) alert_msg(2039);
        decl_setBasic(&basic, TY_SLONG);
        continue;
      case TK_UINT24:
        if (cmode_get() == CMODE_QCL) alert_msg(2040);
        decl_setBasic(&basic, TY_USLONG);
        continue;
      case TK_STRUCT:
      case TK_UNION: {
        int isStruct = gLexValue.lv_type == TK_STRUCT;
        // Null comes back when neither a name nor a body followed. The basic type then stays unset
        // and the declaration carries on as int.
        ParseSymbol *tg = struct_or_union_specifier(isStruct ? SC_STRUCT : SC_UNION, runpos, nullptr);
        if (tg != nullptr) {
          // The tag's own class decides, not the keyword: "struct U" for a known union U is
          // reported, yet yields a union type.
          decl_setBasic(&basic, tg->sy_sclass == SC_UNION ? TY_UNION : TY_STRUCT);
          tag = tg;
        }
        continue;
      }
      case TK_ENUM: {
        ParseSymbol *tg = enum_specifier();
        decl_setBasic(&basic, TY_ENUM);
        tag = tg;
        continue;
      }
      default: continue;
      }
    }
    // These keywords are a type and a qualifier in one: unsigned char, unsigned int or bit, each
    // with the sfr mask.
    if (t == TOK_SFR || t == TOK_SFR16 || t == TOK_SBIT) {
      decl_setBasic(&basic, t == TOK_SFR ? TY_UCHAR : t == TOK_SFR16 ? TY_UINT : TY_BIT);
      quals |= gQualRole.qr_sfr;
      continue;
    }
    if (t == TOK_QUAL) {
      decl_qualifier(&quals, gLexValue.lv_qual);
      continue;
    }
    // A typedef name counts as the type only while no type has been read. In "int T;" the T falls
    // through, is given back and becomes the declared name, even if T is a typedef outside.
    if (t == TOK_IDENT && lex_isTypedefName() && basic == 0 && shorts == 0 && longs == 0 && tdef == nullptr) {
      tdef = gLexValue.lv_sym;
      tdef->sy_flags |= SY_USED;
      continue;
    }
    if (t == TOK_ATTRIBUTE) {
      if (ds->ds_attribs == nullptr) ds->ds_attribs = vec_new();
      // Attributes that stand for a qualifier add their masks to quals here, as if the qualifier
      // had been written.
      take_attributes(ds->ds_attribs, &quals);
      continue;
    }
    if (t == TOK_SECTION) {
      take_pending_section((Section **)&ds->ds_section);
      continue;
    }
    if (t == TOK_EXTENSION) continue;
    unget_token(t);
    break;
  }

  // Has to be noted before the default class is filled in, since the flags below depend on whether
  // a class was written.
  int explicitClass = sclass != 0;
  if (sclass == 0) sclass = decl_contextClass(context);
  if (reg && sclass != SC_PARAM && sclass != SC_AUTO) alert_msg(270);
  // No type word at all was written. The report waits for declare_declarator, which knows whether
  // a function or an object is declared and picks the message by that.
  ds->ds_noBasic = basic == 0 && tdef == nullptr && shorts == 0 && longs == 0 && !sign && !unsign;
  if (basic == 0 && tdef == nullptr) basic = TY_INT;
  if (tdef == nullptr) {
    if (shorts && longs) {
      if (gParn.shortLong) {
        if (cmode_get() == CMODE_QCL) alert_msg(2037);
        alert_msgOnce(2038);
      } else {
        alert_msg(269);
      }
      if (basic == TY_INT) basic = TY_SLONG;
    } else if (shorts) {
      if (basic == TY_INT) basic = TY_SHORT;
      else alert_msg(272);
    } else if (longs) {
      if (basic == TY_INT) {
        // A second "long" counts only with the long long option; without it, it is reported once
        // and the type is plain long.
        if (longs >= 2 && gParn.longLong) {
          basic = TY_LLONG;
        } else {
          if (longs >= 2) alert_msgOnce(1516);
          basic = TY_LONG;
        }
      } else if (basic == TY_FLOAT && longs == 1 && !gParn.strict) {
        // "long float" is taken as double outside strict mode.
        basic = TY_DOUBLE;
      } else {
        alert_msg(271);
      }
    }
    if (sign && unsign) alert_msg(273);
    if (unsign) {
      // Unsigned type codes in this range are the signed code with the lowest bit set, so the
      // order of the TY_ codes must keep these pairs. It comes after short and long are resolved,
      // so "unsigned long" sets the bit on TY_LONG.
      if (basic >= TY_CHAR && basic <= TY_UINDEX) basic |= 1;
      else if (basic != TY_BIT && basic != TY_BOOL) alert_msg(274);
    } else if (basic == TY_CHAR && !sign && gParn.unsignedChar) {
      // A char with neither signed nor unsigned follows the option; an explicit "signed char" is
      // left alone.
      basic = TY_UCHAR;
    }
  }

  ParseType *t = &ds->ds_type;
  if (tdef != nullptr) {
    const ParseType *tt = &tdef->sy_type;
    // Simple typedefs are copied flat. A pointer typedef, or an array or function typedef with
    // added qualifiers, becomes a link level instead, so that with "typedef char *P; const P p;"
    // const applies to the pointer and not to the char.
    if (tt->ty_ref == 0 && (quals == 0 || tt->ty_modif == MNORM)) {
      copy_type(tt, t);
      t->ty_qualif |= quals;
    } else {
      type_clear(t);
      t->ty_basic = TY_LINK;
      t->ty_link = tdef;
      t->ty_qualif = quals;
    }
  } else {
    type_basicType(t, basic);
    // Structs and unions keep their tag in ty_tag, enumerations in ty_link; decl_markTagUsed
    // relies on this split.
    if (basic == TY_STRUCT || basic == TY_UNION) t->ty_tag = tag;
    if (basic == TY_ENUM) t->ty_link = tag;
    t->ty_qualif = quals;
  }
  if (t->ty_qualif & (gQualRole.qr_ram | gQualRole.qr_rom)) {
    // The check is told whether a pointer declarator follows, which requires looking at the next
    // token before it is consumed.
    int star = peek_token() == TOK_STAR;
    t->ty_qualif = check_ram_rom(t->ty_qualif, star);
  }
  if (cmode_get() == CMODE_QCL && gQualRole.qr_pack && (t->ty_qualif & gQualRole.qr_pack) && context != DC_MEMBER &&
      type_basic(t) != TY_STRUCT)
    alert_msg(1425);
  if (gParn.lexTypes) copy_type(t, &ds->ds_lextype);
  ds->ds_class = (uint8_t)sclass;
  ds->ds_flags = 0;
  if (!(explicitClass && sclass == SC_EXTERN)) ds->ds_flags |= DS_DEFINING;
  if (reg) ds->ds_flags |= DS_REGISTER;
  // A typedef is left out of DS_EXPLICIT, which is why parameter_list tests for that class
  // separately.
  if (explicitClass && sclass != SC_TYPEDEF) ds->ds_flags |= DS_EXPLICIT;
  gDeclDepth--;
  return ds->ds_flags;
}

/* ---- Struct and union bodies ---- */

/* The widths and types that a bit-field may have. */
static void decl_bitfield(ParseType *t, ParseSymbol *member, uint32_t *width) {
  // The colon has already been read. The width must be one integer constant followed by "," or
  // ";"; for "3+1" the 3 is kept, 265 is reported and the rest is skipped up to a token that can
  // end the member.
  int tok = next_token();
  *width = 0;
  if (tok != TOK_ICONST) {
    alert_msg(265);
    unget_token(tok);
  } else {
    *width = (uint32_t)gLexValue.lv_int;
    int after = peek_token();
    if (after != TOK_COMMA && after != TOK_SEMI) {
      alert_msg(265);
      while (after != TOK_COMMA && after != TOK_SEMI && after != TOK_RBRACE && after != TOK_EOF) {
        next_token();
        after = peek_token();
      }
    }
  }
  // Plain means no pointer, array or function level. Other types get code 0, which matches none of
  // the cases below but still reaches their error messages.
  int plain = t->ty_modif == MNORM && t->ty_ref == 0;
  uint32_t code = plain ? t->ty_basic : 0;
  if (plain && code >= TY_CHAR && code <= TY_INDEX && !(code & 1)) {
    if (member != nullptr) alert_msg(369);
    // Bit-fields are unsigned: a signed integer type is changed to its unsigned partner by setting
    // the low bit. A named member gets a message, unnamed padding does not.
    code |= 1;
    t->ty_basic = (uint8_t)code;
  }
  if (plain && (code == TY_UCHAR || code == TY_UINT) &&
      (gParn.yCount == 1 || (gParn.yCount >= 2 && *width <= 8))) {
    // The field is stored as unsigned char. With yCount 2, "unsigned x : 5" takes this branch,
    // while a width of 12 stays unsigned int.
    t->ty_basic = TY_UCHAR;
    return;
  }
  if (gParn.boolType && type_baseCode(t) == TY_BOOL) {
    if (!plain) alert_msg(264);
    else if (*width > 1) alert_typedText("E", "Bitfield exceeds storage type");
    return;
  }
  // Whatever was not accepted above has to be unsigned int by now, for example a long bit-field is
  // reported here.
  if (!plain || code != TY_UINT) alert_msg(264);
}

// Padding and unnamed aggregates get a symbol too, so that they pass through declare_declarator
// and take a place in the member chain like named members.
static ParseSymbol *decl_unnamedMember(void) {
  ParseSymbol *m = new_anonymous_symbol();
  m->sy_sclass = SC_NONE;
  m->sy_flags = 0;
  return m;
}

// Reads an optional tag name and an optional body. Members are chained from the tag through
// sy_next in order of declaration. Null is returned just when neither a name nor "{" follows; a
// clash of tag kinds is reported and the existing tag returned.
ParseSymbol *struct_or_union_specifier(int kind, int64_t *runpos, ParseSymbol *owner) {
  gDeclDepth++;
  gSymTagMode = 1;
  int t = next_token();
  gSymTagMode = 0;
  ParseSymbol *tag = nullptr;
  int isNew = 0;
  if (t == TOK_IDENT) {
    ParseSymbol *s = decl_resolve(1, 0);
    // A body decides between declaring and referring: inside a block "struct S {" makes a new tag
    // when S belongs to another level, whereas "struct S x" uses the S already known.
    int brace = peek_token() == TOK_LBRACE;
    if (decl_isTagOf(s, SC_UNION) && kind != SC_UNION) {
      alert_msg(980);
      tag = s;
    } else if (decl_isTagOf(s, SC_ENUM)) {
      alert_msg(978);
      tag = s;
    } else if (decl_isTagOf(s, SC_STRUCT) && kind != SC_STRUCT) {
      alert_msg(979);
      tag = s;
    } else if (s->sy_sclass == SC_NONE || (brace && s->sy_lev != gSymLevel)) {
      tag = declare_symbol(s, (uint32_t)kind, nullptr, nullptr);
      isNew = 1;
      // The scope of a parameter list ends with the list, so a tag first declared there is moved
      // out to the level around it.
      if (gParamDepth > 0) relevel_symbol(tag, gParamOuterLevel);
    } else {
      tag = s;
    }
    if (!brace) {
      // A tag first met without a body is emitted at once; later mentions without a body add
      // nothing.
      if (isNew) emit_aggregate(tag, kind, nullptr);
      gDeclDepth--;
      return tag;
    }
    next_token();
  } else if (t == TOK_LBRACE) {
    tag = new_anonymous_symbol();
    // An unnamed tag does not pass through declare_symbol, so its class, flags, member table and
    // number are filled in by hand.
    tag->sy_sclass = (uint8_t)kind;
    tag->sy_flags = FAKE | SY_USED;
    tag->sy_members = hash_new(13, hash_string, hash_stringCompare);
    tag->sy_tagnum = next_tag_number();
  } else {
    alert_msg(323);
    unget_token(t);
    gDeclDepth--;
    return nullptr;
  }

  /* The body. */
  int redefined = (tag->sy_flags & SY_DEFINED) != 0;
  // The second body is still read to its end, but its members are not declared and the first
  // definition's chain stays as it is.
  if (redefined) alert_msg(262, tag->sy_name);
  if (tag->sy_members == nullptr) tag->sy_members = hash_new(13, hash_string, hash_stringCompare);
  // Taken from the tag rather than the keyword, because the two can differ after a reported clash.
  int isStruct = tag->sy_sclass != SC_UNION;
  int64_t pos = runpos ? *runpos : 0;
  ParseSymbol *last = nullptr;
  uint32_t index = 0;
  (void)owner;
  for (;;) {
    int tok = next_token();
    if (tok == TOK_RBRACE) break;
    if (tok == TOK_EOF) {
      alert_msg(316);
      break;
    }
    unget_token(tok);
    DeclSpec mds;
    // A nested body starts at this member's offset. It gets a copy, so that the position of this
    // body moves only at the end of the loop.
    int64_t inner = pos;
    declaration_specifiers(&mds, DC_MEMBER, &inner);
    // A ";" straight after the specifiers, as in "struct { int a; };", makes an unnamed member
    // from the specifiers alone. The loop then runs exactly once.
    int anonymous = accept(TOK_SEMI);
    for (int first = 1; !anonymous || first; first = 0) {
      Declarator dr;
      memset(&dr, 0, sizeof dr);
      ParseSymbol *m = nullptr;
      int duplicate = 0;
      if (anonymous) {
        copy_type(&mds.ds_type, &dr.dr_type);
      } else if (peek_token() == TOK_COLON) {
        // An unnamed bit-field such as ": 3" has no declarator to read, so its type is the
        // specifiers' type.
        copy_type(&mds.ds_type, &dr.dr_type);
      } else {
        declarator(&mds.ds_type, &dr, DC_MEMBER);
      }
      // The name was looked up among members, so a symbol already owned by this tag means that the
      // name is used twice. It is reported and the second one is not declared.
      if (dr.dr_sym != nullptr && dr.dr_sym->sy_sclass == SUMEM && dr.dr_sym->sy_owner == tag) {
        alert_msg(261, dr.dr_sym->sy_name);
        duplicate = 1;
      }
      uint32_t width = 0;
      int isBitfield = !anonymous && accept(TOK_COLON);
      if (isBitfield) decl_bitfield(&dr.dr_type, dr.dr_sym, &width);
      if (is_function(&dr.dr_type)) alert_msg(263);
      if (dr.dr_sym == nullptr) dr.dr_sym = decl_unnamedMember();
      if (!duplicate && !redefined) {
        gDeclDepth++;
        // declare_declarator makes no use of the position passed to it, so the member's offset is
        // stored here.
        dr.dr_sym->sy_memberOffset = pos;
        m = declare_declarator(&mds, &dr, tag, &pos);
        gDeclDepth--;
      }
      type_free(&dr.dr_type);
      type_free(&dr.dr_lextype);
      if (m != nullptr) {
        if (isBitfield) {
          m->sy_flags |= SY_BITFIELD;
          m->sy_width = (uint16_t)width;
        }
        m->sy_pos = index++;
        m->sy_next = nullptr;
        if (last) last->sy_next = m;
        else tag->sy_next = m;
        last = m;
        // Bit-fields add their width, other members their typeSize. Starting from 0, fields of
        // width 3 and 5 lie at 0 and 3, and the next member at 8. In a union the position stays
        // put.
        if (isStruct) pos += isBitfield ? width : (int64_t)typeSize(&m->sy_type);
      }
      if (anonymous) break;
      int sep = next_token();
      if (sep == TOK_COMMA) continue;
      if (sep != TOK_SEMI) {
        alert_msg(314);
        if (sep == TOK_LBRACE) {
          /* skip_to stops in front of a brace, which no member starts: the
          ** braced text goes, else the body would read it for ever. */
          for (int depth = 1; depth > 0;) {
            int t = next_token();
            if (t == TOK_LBRACE) depth++;
            else if (t == TOK_RBRACE) depth--;
            else if (t == TOK_EOF) {
              unget_token(t);
              break;
            }
          }
          break;
        }
        unget_token(sep);
        // A "}" is left unread for the outer loop, which ends the body with it; skipping ahead
        // could run past the end of the struct.
        if (sep != TOK_RBRACE) skip_to();
      }
      break;
    }
    declspec_free(&mds);
  }
  if (!redefined) {
    // The last member points back to the tag, so a walk over the members must stop at the tag and
    // not wait for null. parameter_list's chain, in contrast, ends with null.
    if (last) last->sy_next = tag;
    define_symbol(tag);
  }
  emit_aggregate(tag, kind, nullptr);
  gDeclDepth--;
  return tag;
}

/* ---- Enumerations ---- */

ParseSymbol *enum_specifier(void) {
  gDeclDepth++;
  gSymTagMode = 1;
  int t = next_token();
  gSymTagMode = 0;
  ParseSymbol *tag = nullptr;
  if (t == TOK_IDENT) {
    ParseSymbol *s = decl_resolve(1, 0);
    // Without a body this is a reference. An unknown name is declared on the spot, and an
    // enumeration not yet defined is reported.
    if (!accept(TOK_LBRACE)) {
      if (s->sy_sclass == SC_NONE) s = declare_symbol(s, SC_ENUM, nullptr, nullptr);
      s->sy_flags |= SY_USED;
      if (s->sy_sclass == SC_ENUM && !(s->sy_flags & SY_DEFINED)) alert_msg(260, s->sy_name);
      gDeclDepth--;
      return s;
    }
    // A name that already belongs to a struct, a union or a finished enumeration of this level
    // leaves tag null. The body then goes to an unnamed enumeration, so its constants are declared
    // all the same.
    if (decl_isTagOf(s, SC_UNION)) {
      alert_msg(980);
    } else if (decl_isTagOf(s, SC_STRUCT)) {
      alert_msg(979);
    } else if (decl_isTagOf(s, SC_ENUM) && (s->sy_flags & SY_DEFINED) && s->sy_lev == gSymLevel) {
      alert_msg(1348, s->sy_name, s->sy_deffile ? s->sy_deffile : "", (int)s->sy_defline);
    } else {
      tag = declare_symbol(s, SC_ENUM, nullptr, nullptr);
      if (gParamDepth > 0) relevel_symbol(tag, gParamOuterLevel);
    }
  } else if (t != TOK_LBRACE) {
    alert_msg(322);
    unget_token(t);
    gDeclDepth--;
    return nullptr;
  }
  if (tag == nullptr) {
    /* An anonymous enumeration, or one whose name could not be taken. */
    tag = new_anonymous_symbol();
    tag->sy_sclass = SC_ENUM;
    tag->sy_flags = FAKE | SY_USED;
    tag->sy_tagnum = next_tag_number();
  }
  ParseType et;
  type_basicType(&et, TY_ENUM);
  et.ty_link = tag;
  // Starts one below zero because a constant without a value adds 1 first: "{A, B = 5, C}" gives
  // 0, 5 and 6.
  int64_t value = -1;
  ParseSymbol *last = nullptr;
  uint32_t index = 0;
  for (;;) {
    int tok = next_token();
    // Also reached after a trailing comma, so "{A, B,}" is accepted without a message.
    if (tok == TOK_RBRACE) break;
    if (tok != TOK_IDENT) {
      alert_msg(321);
      if (tok == TOK_EOF) break;
      // Recovery resumes after the next comma. A ";" or the end of the file is given back and ends
      // the list, so that a missing "}" does not swallow the declarations that follow.
      if (tok == TOK_COMMA) continue;
      while (tok != TOK_COMMA && tok != TOK_RBRACE && tok != TOK_EOF && tok != TOK_SEMI) tok = next_token();
      if (tok == TOK_RBRACE) break;
      if (tok != TOK_COMMA) {
        unget_token(tok);
        break;
      }
      continue;
    }
    // Has to be saved before accept and the initialiser read further tokens, which overwrite
    // gLexValue.
    ParseSymbol *s = gLexValue.lv_sym;
    if (accept(TOK_ASSIGN)) {
      ExprNode *e = expression_in_context(EC_CONSTANT);
      int64_t v;
      if (e != nullptr && is_integral(&e->ex_type) && is_constant_expression(e) && evaluate_constant(e, &v)) value = v;
      else {
        if (e != nullptr) alert_msg(991);
        // After a bad initialiser the count goes on as if none had been written.
        value++;
      }
      free_tree(e);
    } else {
      value++;
    }
    ParseSymbol *c = declare_symbol(s, SC_ENUMCONST, &et, tag);
    if (c != nullptr) {
      c->sy_value = value;
      c->sy_pos = index++;
      c->sy_flags |= SY_DEFINED;
      c->sy_next = nullptr;
      if (last) last->sy_next = c;
      else tag->sy_next = c;
      last = c;
    }
    tok = next_token();
    if (tok == TOK_COMMA) continue;
    if (tok != TOK_RBRACE) {
      alert_msg(316);
      unget_token(tok);
    }
    break;
  }
  // Closes the chain on the tag, as for struct members.
  if (last) last->sy_next = tag;
  define_symbol(tag);
  emit_enum(tag, nullptr);
  gDeclDepth--;
  return tag;
}

/* ---- Declarators ---- */

enum { OPK_POINTER = 1, OPK_ARRAY, OPK_FUNCTION };

// One step from a base type towards the declared type. do_value is 0 for "[]" and for a dimension
// that is no constant of at least 1; do_fmark is 0 for "()" and 1 otherwise. declarator moves
// do_dim and do_params into the type, or frees them when it refuses the step.
struct DeclOp {
  uint8_t do_kind;
  uint8_t do_fmark;
  uint64_t do_quals;
  ExprNode *do_dim;
  int64_t do_value;
  ParamList *do_params;
};

/* A list of declarator operations: a record array of DeclOp. */
static void ops_init(BufArray *l) { buf_arrayInit(l, sizeof(DeclOp)); }
static void ops_add(BufArray *l, const DeclOp &op) { *(DeclOp *)buf_arrayPush(l) = op; }
static DeclOp *ops_at(const BufArray *l, size_t i) { return BUF_AT(l, DeclOp, i); }

// Shared by all recursion levels of decl_parse, so a name or a definition's parameter list found
// inside parentheses is known outside them.
struct DeclState {
  Declarator *ds_out;
  int ds_context;
  int ds_defTaken;   /* a list for a definition has been read */
};

static int decl_parse(DeclState *st, BufArray *out);

static ParamList *decl_params(DeclState *st, int nameJustBefore, uint8_t *fmark) {
  // Just one list can belong to a definition: it stands directly after the name, outside any block
  // or other parameter list, with no function open. In "int (*f(int a))(int b)" that is "(int a)";
  // "(int b)" describes the returned pointer.
  int forDef = st->ds_context == DC_EXTERN && nameJustBefore && !st->ds_defTaken && gParamDepth == 0 &&
               gDeclFunction == nullptr && st->ds_out->dr_sym != nullptr;
  int old = 0;
  int t = next_token();
  if (t == TOK_RPAREN) {
    *fmark = 0;
    if (forDef) {
      /* Empty parentheses of a definition: its (empty) parameter scope. */
      enter_level();
      gDeclParams = nullptr;
      st->ds_defTaken = 1;
      st->ds_out->dr_defScope = 1;
    }
    return nullptr;
  }
  // An empty list was handled above because it leaves the parameters unspecified: null with mark
  // 0. Here something stands between the parentheses, so the mark is 1 even if parameter_list
  // returns null for an old-style list.
  unget_token(t);
  *fmark = 1;
  ParamList *pl = parameter_list(forDef, &old);
  if (forDef) {
    st->ds_defTaken = 1;
    // Tells declare_declarator that the parameter scope is already open, one level deeper than the
    // function itself belongs.
    st->ds_out->dr_defScope = 1;
    st->ds_out->dr_oldStyle = old;
  }
  return pl;
}

/* Returns 1 when the declarator was the name alone, in any number of
** parentheses: "(f)(int x)" declares the same function as "f(int x)". */
static int decl_parse(DeclState *st, BufArray *out) {
  BufArray ptrs, suffixes, inner;
  ops_init(&ptrs);
  ops_init(&suffixes);
  ops_init(&inner);
  while (accept(TOK_STAR)) {
    DeclOp op;
    memset(&op, 0, sizeof op);
    op.do_kind = OPK_POINTER;
    for (;;) {
      int t = next_token();
      if (t == TOK_QUAL) {
        // Qualifiers after a star belong to that pointer level, not to the base type.
        decl_qualifier(&op.do_quals, gLexValue.lv_qual);
        continue;
      }
      if (t == TOK_ATTRIBUTE) continue;
      unget_token(t);
      break;
    }
    if (op.do_quals & (gQualRole.qr_ram | gQualRole.qr_rom))
      op.do_quals = check_ram_rom(op.do_quals, peek_token() == TOK_STAR);
    ops_add(&ptrs, op);
  }
  int t = next_token();
  int nameJustBefore = 0;
  if (t == TOK_IDENT && st->ds_out->dr_sym == nullptr) {
    st->ds_out->dr_sym = decl_resolve(0, st->ds_context == DC_MEMBER);
    nameJustBefore = 1;
  } else if (t == TOK_LPAREN) {
    // A "(" either groups or opens a parameter list. "(*", "((", "([", a qualifier or an ordinary
    // name mean grouping; "()", "(int" and a typedef name mean the parameters of a nameless
    // function.
    int u = next_token();
    unget_token(u);
    int group = u == TOK_STAR || u == TOK_LPAREN || u == TOK_LBRACKET || u == TOK_QUAL ||
                (u == TOK_IDENT && !lex_isTypedefName());
    if (group) {
      int bare = decl_parse(st, &inner);
      if (!accept(TOK_RPAREN)) alert_msg(194);
      if (bare) nameJustBefore = 1;
    } else {
      /* The parameter list of an abstract function declarator. */
      DeclOp op;
      memset(&op, 0, sizeof op);
      op.do_kind = OPK_FUNCTION;
      op.do_params = decl_params(st, 0, &op.do_fmark);
      ops_add(&suffixes, op);
    }
  } else {
    unget_token(t);
  }
  for (;;) {
    t = next_token();
    if (t == TOK_LBRACKET) {
      DeclOp op;
      memset(&op, 0, sizeof op);
      op.do_kind = OPK_ARRAY;
      if (accept(TOK_RBRACKET)) {
        // Only the first dimension may be empty: "a[][3]" passes, "a[3][]" is reported.
        if (suffixes.count > 0) alert_msg(283);
      } else {
        op.do_dim = rvalue_expression(EC_DIMENSION, nullptr);
        int64_t v;
        // A dimension that cannot be evaluated keeps its expression with the value 0; one below 1
        // is reported and also counts as 0.
        if (op.do_dim != nullptr && evaluate_constant(op.do_dim, &v)) {
          if (v < 1) alert_msg(284);
          op.do_value = v < 1 ? 0 : v;
        }
        if (!accept(TOK_RBRACKET)) alert_msg(310);
      }
      ops_add(&suffixes, op);
      nameJustBefore = 0;
      continue;
    }
    if (t == TOK_LPAREN) {
      DeclOp op;
      memset(&op, 0, sizeof op);
      op.do_kind = OPK_FUNCTION;
      op.do_params = decl_params(st, nameJustBefore && suffixes.count == 0, &op.do_fmark);
      ops_add(&suffixes, op);
      nameJustBefore = 0;
      continue;
    }
    unget_token(t);
    break;
  }
  int bare = nameJustBefore && ptrs.count == 0 && suffixes.count == 0 && inner.count == 0;
  // The order here is the order of application to the base type. "int *(*f)(int)" yields pointer,
  // function, pointer: f is a pointer to a function that returns a pointer to int.
  for (size_t i = 0; i < ptrs.count; i++) ops_add(out, *ops_at(&ptrs, i));
  // Suffixes go in backwards, since the last one is nearest the base type: "a[2][3]" first makes
  // an array of 3, then an array of 2 of those.
  for (size_t i = suffixes.count; i-- > 0;) ops_add(out, *ops_at(&suffixes, i));
  for (size_t i = 0; i < inner.count; i++) ops_add(out, *ops_at(&inner, i));
  buf_arrayFree(&ptrs);
  buf_arrayFree(&suffixes);
  buf_arrayFree(&inner);
  return bare;
}

// Collects the operations with decl_parse and applies them one by one to a copy of base. The copy
// matters because one set of specifiers serves several declarators, as in "int *a, b". The caller
// owns both types in dr and frees them.
void declarator(const ParseType *base, Declarator *dr, int context) {
  // decl_parse takes a null dr_sym as "no name read yet", so the declarator must be cleared first.
  memset(dr, 0, sizeof *dr);
  gDeclDepth++;
  DeclState st = {dr, context, 0};
  BufArray ops;
  ops_init(&ops);
  decl_parse(&st, &ops);
  ParseType t;
  copy_type(base, &t);
  if (ops.count > 64) alert_msg(286);
  for (size_t i = 0; i < ops.count; i++) {
    DeclOp *op = ops_at(&ops, i);
    switch (op->do_kind) {
    case OPK_POINTER:
      type_pointerTo(&t);
      if (op->do_quals != 0) {
        // A qualified pointer gets a level of its own, so that in "char *const p" the qualifier
        // lies on the pointer and not on char.
        type_pushLink(&t);
        t.ty_qualif = op->do_quals;
      }
      break;
    case OPK_ARRAY:
      // Arrays of functions, functions returning arrays and functions returning functions are
      // reported, and the step is left out. Its expression or parameter list must be freed here,
      // as no type takes it over.
      if (t.ty_modif == MFUNC) {
        alert_msg(280);
        free_tree(op->do_dim);
        break;
      }
      // One type level holds one array or function mark, so an array of arrays needs a new level
      // for the outer one.
      if (t.ty_modif != MNORM) type_pushLink(&t);
      t.ty_modif = MARRAY;
      t.ty_dimExpr = op->do_dim;
      t.ty_dim = op->do_value;
      break;
    case OPK_FUNCTION:
      if (t.ty_modif == MARRAY) {
        alert_msg(282);
        free_parameter_list(op->do_params);
        break;
      }
      if (t.ty_modif == MFUNC) {
        alert_msg(281);
        free_parameter_list(op->do_params);
        break;
      }
      t.ty_modif = MFUNC;
      t.ty_params = op->do_params;
      t.ty_fmark = op->do_fmark;
      break;
    }
  }
  buf_arrayFree(&ops);
  dr->dr_type = t;
  if (gParn.lexTypes) copy_type(&t, &dr->dr_lextype);
  gDeclDepth--;
}

/* ---- Parameter lists ---- */

/* The parameter types read so far: a record array of ParseType. */
static void tl_add(BufArray *l, const ParseType *t) { *(ParseType *)buf_arrayPush(l) = *t; }

// Compares the text of the names; meant for the parameter chain, which ends with null.
static int decl_inChain(const ParseSymbol *head, const char *name) {
  for (const ParseSymbol *p = head; p != nullptr; p = p->sy_next)
    if (strcmp(p->sy_name, name) == 0) return 1;
  return 0;
}

// Called with "(" already read; reads through ")". Returns the parameter types, or null for an
// empty or old-style list. For a definition the scope stays open and gDeclParams holds the
// parameters, until close_parameter_scope; otherwise the scope is closed here.
ParamList *parameter_list(int forDefinition, int *oldStyle) {
  *oldStyle = 0;
  gDeclDepth++;
  // Nested lists, as in "f(int g(struct S *))", leave the level alone, so a new tag is moved
  // outside the outermost list.
  if (gParamDepth++ == 0) gParamOuterLevel = gSymLevel;
  enter_level();
  BufArray list;
  buf_arrayInit(&list, sizeof(ParseType));
  ParseSymbol *head = nullptr, *tail = nullptr;
  int proto = 0, old = 0;
  uint32_t position = 0;
  for (;;) {
    int t = next_token();
    if (t == TOK_ELLIPSIS) {
      if (old) {
        alert_msg(275);
      } else {
        ParseType e;
        // "..." is entered as a type of its own at the end of the list, and nothing but ")" may
        // follow it.
        type_basicType(&e, TY_ELLIPSIS);
        tl_add(&list, &e);
        proto = 1;
      }
      t = next_token();
      if (t != TOK_RPAREN) {
        alert_msg(194);
        unget_token(t);
      }
      break;
    }
    if (t == TOK_IDENT && !lex_isTypedefName()) {
      const char *name = gLexValue.lv_name;
      ParseSymbol *s = gLexValue.lv_sym;
      // Bare names make an old-style list, allowed only for a definition and before any typed
      // parameter. Otherwise the name is reported as a mix of the two styles or as a missing type.
      if (forDefinition && !proto) {
        old = 1;
        if (decl_inChain(head, name)) {
          alert_msg(278, name);
        } else {
          ParseType it;
          // An old-style parameter is int until a declaration in front of the function body gives
          // it another type in declare_declarator.
          type_basicType(&it, TY_INT);
          ParseSymbol *p = declare_symbol(s, SC_PARAM, &it, nullptr);
          type_free(&it);
          if (p != nullptr) {
            p->sy_next = nullptr;
            if (tail) tail->sy_next = p;
            else head = p;
            tail = p;
          }
        }
      } else if (proto) {
        alert_msg(277);
      } else {
        alert_msg(276);
      }
    } else if (t == TOK_RPAREN && list.count == 0 && head == nullptr) {
      break;
    } else {
      if (old) alert_msg(277);
      unget_token(t);
      if (!starts_declaration(t)) {
        alert_msg(276);
        // The token that stops the loop stays unread, so the separator check at the end of the
        // round sees it.
        while (t != TOK_COMMA && t != TOK_RPAREN && t != TOK_EOF && t != TOK_SEMI && t != TOK_LBRACE) {
          next_token();
          t = peek_token();
        }
      } else {
        DeclSpec ps;
        declaration_specifiers(&ps, forDefinition ? DC_PROTO_DEF : DC_PROTO, nullptr);
        // Parameters take no storage class but register, which does not set DS_EXPLICIT and so
        // passes. Others are reported and the class is put back to parameter.
        if ((ps.ds_flags & DS_EXPLICIT) || ps.ds_class == SC_TYPEDEF) {
          if ((cmode_get() & (CMODE_VORN | CMODE_VORNE)) && (ps.ds_class == SC_STATIC || ps.ds_class == SC_AUTO))
            alert_msgOnce(1405, ps.ds_class == SC_STATIC ? "static" : "auto");
          else
            alert_msg(267);
          ps.ds_class = SC_PARAM;
        }
        Declarator pd;
        declarator(&ps.ds_type, &pd, DC_PROTO);
        // A parameter of function type is a pointer to that function, as the C language defines
        // it.
        if (is_function(&pd.dr_type)) type_pointerTo(&pd.dr_type);
        if (accept(TOK_ASSIGN)) {
          // The value is read and thrown away, so that the list goes on at the next comma.
          alert_msg(279);
          free_tree(expression_in_context(EC_ASSIGNMENT));
        }
        proto = 1;
        // The void of "(void)" declares no symbol but still enters the type list, which tells
        // "(void)" from "()".
        int plainVoid = type_basic(&pd.dr_type) == TY_VOID && !is_pointer(&pd.dr_type);
        if (pd.dr_sym != nullptr && !plainVoid) {
          if (forDefinition && decl_inChain(head, pd.dr_sym->sy_name)) {
            alert_msg(278, pd.dr_sym->sy_name);
          } else {
            ps.ds_context = DC_PROTO_DEF;
            ParseSymbol *p = forDefinition ? declare_declarator(&ps, &pd, nullptr, nullptr) : nullptr;
            if (!forDefinition) {
              /* Parameters of other declarators are not declared; their types must be complete all the same. */
              ps.ds_context = DC_PROTO;
              declare_declarator(&ps, &pd, nullptr, nullptr);
            }
            if (p != nullptr) {
              p->sy_flags |= SY_PARAMMARK | VARARG;
              p->sy_pos = ++position;
              p->sy_next = nullptr;
              if (tail) tail->sy_next = p;
              else head = p;
              tail = p;
            }
          }
        }
        ParseType entry;
        // The list needs its own copy, because the declarator's types are freed a few lines below.
        copy_type(&pd.dr_type, &entry);
        tl_add(&list, &entry);
        type_free(&pd.dr_type);
        type_free(&pd.dr_lextype);
        declspec_free(&ps);
      }
    }
    t = next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_RPAREN) break;
    // The start of another parameter without a comma is reported and the list continues; with
    // other tokens the list ends here.
    if (t == TOK_IDENT || t == TOK_LPAREN) {
      alert_msg(372);
      unget_token(t);
      continue;
    }
    alert_msg(194);
    unget_token(t);
    break;
  }
  ParamList *pl = nullptr;
  // Old-style lists give no parameter types, so calls and later declarations see null for them.
  if (!old && list.count > 0) {
    pl = param_list_new((uint32_t)list.count);
    for (uint32_t i = 0; i < list.count; i++) {
      ParseType *e = BUF_AT(&list, ParseType, i);
      // An array parameter is passed as a pointer: "char a[10]" enters the list as a pointer to
      // char, and its dimension is freed.
      if (e->ty_modif == MARRAY) {
        free_tree(e->ty_dimExpr);
        e->ty_dimExpr = nullptr;
        e->ty_dim = 0;
        e->ty_modif = MNORM;
        type_pointerTo(e);
      }
      flatten(e);
      // The entry moves into the list with its pointers, so the types must not be freed together
      // with the buffer.
      pl->pl_entry[i] = *e;
    }
  } else {
    for (size_t i = 0; i < list.count; i++) type_free(BUF_AT(&list, ParseType, i));
  }
  buf_arrayFree(&list);
  gParamDepth--;
  if (forDefinition) {
    gDeclParams = head;
  } else {
    leave_level();
  }
  *oldStyle = old;
  gDeclDepth--;
  return pl;
}

void close_parameter_scope(void) {
  /* Its definition may have changed it since the collector last saw it. */
  sym_touch(gDeclFunction);
  // Clearing this lets the next external declarator open a definition scope again. The level left
  // below is the one that parameter_list, or decl_params for "()", entered.
  gDeclFunction = nullptr;
  gDeclParams = nullptr;
  if (gSymLevel > 0) leave_level();
}

/* ---- Finishing a declarator ---- */

static int decl_bitMisused(const ParseType *t) {
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    // Pointers to bit and arrays of bit are refused, also through typedefs: with "typedef bit B;"
    // the array "B a[3]" is caught by the second test. The guard ends the walk after 64 links.
    if (t->ty_basic == TY_BIT && (t->ty_ref != 0 || t->ty_modif == MARRAY)) return 1;
    if ((t->ty_ref != 0 || t->ty_modif == MARRAY) && type_baseCode(t) == TY_BIT) return 1;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) return 0;
    t = &t->ty_link->sy_type;
  }
  return 0;
}

// These words describe functions, so on an object each one found is reported. The table holds
// offsets rather than masks, so that the current content of gQualRole is read at each call; a mask
// of 0 is skipped.
static void decl_modelWords(const ParseType *t) {
  static const struct {
    const char *name;
    size_t offset;
  } kWords[] = {
    {"reentrant", offsetof(QualRoles, qr_reentrant)}, {"interrupt", offsetof(QualRoles, qr_interrupt)},
    {"large", offsetof(QualRoles, qr_large)},         {"compact", offsetof(QualRoles, qr_compact)},
    {"small", offsetof(QualRoles, qr_small)},
  };
  const ParseType *l = type_level(t);
  if (is_function(t)) {
    /* With pointer levels the qualifiers are those of what the result points to. */
    if (l->ty_ref == 0 && (l->ty_qualif & 0x3)) alert_msg(290);
    return;
  }
  uint64_t q = l->ty_qualif | t->ty_qualif;
  for (const auto &w : kWords) {
    uint64_t m = *(const uint64_t *)((const char *)&gQualRole + w.offset);
    if (m != 0 && (q & m)) alert_msg(1275, w.name);
  }
  if (gQualRole.qr_using != 0 && (q & gQualRole.qr_using)) alert_msg(1277);
}

// Naming a tag in a declaration counts as using it, also when it is reached through typedef links.
// The guard bounds the walk at 64 links.
static void decl_markTagUsed(const ParseType *t) {
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_tag) t->ty_tag->sy_flags |= SY_USED;
    if (t->ty_basic == TY_ENUM && t->ty_link) t->ty_link->sy_flags |= SY_USED;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) return;
    t = &t->ty_link->sy_type;
  }
}

// Runs the checks common to all contexts, then splits: an old-style parameter declaration updates
// a listed parameter, a plain prototype parameter ends after the checks with null, and the rest
// becomes a symbol through declare_symbol. Most checks only report, so a faulty declaration is
// still entered and causes fewer follow-up errors.
ParseSymbol *declare_declarator(DeclSpec *ds, Declarator *dr, ParseSymbol *owner, int64_t *runpos) {
  int context = ds->ds_context;
  ParseType *t = &dr->dr_type;
  int named = dr->dr_sym != nullptr && *dr->dr_sym->sy_name;
  if (!named && (context == DC_EXTERN || context == DC_AUTO || context == DC_PARAM)) {
    alert_msg(285);
    return nullptr;
  }
  if (decl_bitMisused(t)) alert_msg(287);
  int isFunc = is_function(t);
  if (!isFunc && !is_pointer(t) && !is_array(t) && type_basic(t) == TY_VOID && ds->ds_class != SC_TYPEDEF &&
      context != DC_PROTO && context != DC_PROTO_DEF)
    alert_msg(288);
  if (context == DC_MEMBER || context == DC_PROTO || context == DC_PROTO_DEF) {
    // Members and parameters need a complete struct or union, also as the element type of an array
    // reached by links. "struct S *p" passes with S undefined, because a pointer level is present.
    const ParseType *l = type_level(t);
    while (l->ty_modif == MARRAY && l->ty_ref == 0 && l->ty_basic == TY_LINK && l->ty_link) l = type_level(&l->ty_link->sy_type);
    if (l->ty_ref == 0 && l->ty_modif != MFUNC && (l->ty_basic == TY_STRUCT || l->ty_basic == TY_UNION) &&
        l->ty_tag != nullptr && !(l->ty_tag->sy_flags & SY_DEFINED))
      alert_msg(198, l->ty_tag->sy_name);
  }
  decl_modelWords(t);
  if (ds->ds_noBasic) alert_msg(isFunc ? 371 : 374);
  decl_markTagUsed(t);

  if (context == DC_PARAM) {
    /* An old-style parameter declaration gives a listed parameter its type. */
    ParseSymbol *p = gDeclParams;
    while (p != nullptr && strcmp(p->sy_name, dr->dr_sym->sy_name) != 0) p = p->sy_next;
    // The declared name must be one of those in the parentheses.
    if (p == nullptr) {
      alert_msg(291, dr->dr_sym->sy_name);
      return nullptr;
    }
    if (isFunc) {
      alert_msg(292);
      return p;
    }
    // Old-style functions receive float arguments as double, so the parameter's type is changed to
    // match.
    if (type_basic(t) == TY_FLOAT) {
      alert_msg(352);
      t->ty_basic = TY_DOUBLE;
    }
    ParseType n;
    copy_type(t, &n);
    flatten(&n);
    // The int given by parameter_list is released before the declared type takes its place.
    type_free(&p->sy_type);
    p->sy_type = n;
    p->sy_register = (ds->ds_flags & DS_REGISTER) != 0;
    return p;
  }
  if (context == DC_PROTO) return nullptr;

  uint32_t sclass = ds->ds_class;
  // A function declared inside a block has the default class auto, which a function cannot have;
  // it refers to an external one.
  if (isFunc && sclass == SC_AUTO) sclass = SC_EXTERN;
  if (context == DC_PROTO_DEF) sclass = SC_PARAM;
  if (context == DC_MEMBER) sclass = SUMEM;
  /* A later declaration of a static at its own level with `extern`, or of a
  ** static function without storage class, keeps the internal linkage. */
  uint32_t level = dr->dr_defScope ? gSymLevel - 1 : gSymLevel;
  if (sclass == SC_EXTERN && dr->dr_sym->sy_sclass == SC_STATIC && dr->dr_sym->sy_lev == level &&
      (isFunc || (ds->ds_flags & DS_EXPLICIT)))
    sclass = SC_STATIC;
  gDeclDepth++;
  /* A definition's parameter scope is already open: the function itself
  ** belongs to the level around it. */
  if (dr->dr_defScope) gSymLevel--;
  ParseSymbol *s = declare_symbol(dr->dr_sym, sclass, t, owner);
  if (dr->dr_defScope) gSymLevel++;
  gDeclDepth--;
  if (s == nullptr) return nullptr;
  if (ds->ds_flags & DS_REGISTER) s->sy_register = 1;
  // The first declaration's type as written is kept; later declarations do not replace it.
  if (gParn.lexTypes && s->sy_lextype == nullptr) {
    s->sy_lextype = (ParseType *)mem_alloc(sizeof(ParseType));
    copy_type(&dr->dr_lextype, s->sy_lextype);
  }
  // Each declarator of the declaration gets the whole attribute list, which is why the list stays
  // with ds until declspec_free.
  if (ds->ds_attribs != nullptr) vec_addAll(s->sy_attribs, ds->ds_attribs);
  if (dr->dr_defScope) gDeclFunction = s;
  (void)runpos;
  return s;
}

/* ---- Block declarations ---- */

int starts_declaration(int tok) {
  // lex_isTypedefName takes no argument and answers for the lexer's current identifier, so tok
  // must be the token just read or peeked.
  switch (tok) {
  case TOK_TYPE:
  case TOK_SCLASS:
  case TOK_QUAL:
  case TOK_ATTRIBUTE:
  case TOK_SECTION:
  case TOK_SFR:
  case TOK_SFR16:
  case TOK_SBIT: return 1;
  case TOK_IDENT: return lex_isTypedefName();
  default: return 0;
  }
}

/* Releases what declaration_specifiers left in ds: its two types and its
** attribute list. */
void declspec_free(DeclSpec *ds) {
  type_free(&ds->ds_type);
  type_free(&ds->ds_lextype);
  vec_destroy(ds->ds_attribs);
  ds->ds_attribs = nullptr;
}

// Reads one declaration through its ";". The specifiers are read once and shared by all its
// declarators; each symbol is declared and emitted before its initialiser is read.
void declaration(int context) {
  gDeclDepth++;
  DeclSpec ds;
  declaration_specifiers(&ds, context, nullptr);
  // "register" does not change the class, so it is accepted for a parameter while any other
  // storage class is reported.
  if (context == DC_PARAM && ds.ds_class != SC_PARAM) alert_msg(257);
  // No declarator follows, as in "struct S { int a; };", where the specifiers have already done
  // the work.
  if (accept(TOK_SEMI)) {
    declspec_free(&ds);
    gDeclDepth--;
    return;
  }
  for (;;) {
    Declarator dr;
    declarator(&ds.ds_type, &dr, context);
    // The change to static below holds for one declarator. In "const int a = 1, *p;" a may become
    // static while p stays automatic, so the class is restored after each.
    uint8_t saved = ds.ds_class;
    if (context == DC_AUTO && ds.ds_class == SC_AUTO && gParn.assignInit && gParn.constAuto &&
        (type_level(&dr.dr_type)->ty_qualif & 0x1) && !is_pointer(&dr.dr_type))
      ds.ds_class = SC_STATIC;
    ParseSymbol *s = declare_declarator(&ds, &dr, nullptr, nullptr);
    ds.ds_class = saved;
    if (s != nullptr && context != DC_PARAM) {
      check_function_attributes(s);
      if (ds.ds_section != nullptr) set_symbol_section(s, (Section *)ds.ds_section);
      if (s->sy_sclass == SC_STATIC && gSymLevel > 0) s->sy_flags |= SY_SERIAL;
      /* An object of the block is defined by its declaration (its size is
      ** known); an automatic one without initialiser is still reported as a
      ** declaration when unused. */
      if (s->sy_sclass != SC_EXTERN && s->sy_sclass != SC_TYPEDEF && !is_function(&s->sy_type)) define_symbol(s);
      emit_variable(s, gEmitBody);
    }
    type_free(&dr.dr_type);
    type_free(&dr.dr_lextype);
    if (accept(TOK_ASSIGN)) {
      // A parameter cannot be initialised, and without a symbol there is nothing to initialise;
      // the expression is still read so that the next declarator is found.
      if (context == DC_PARAM || s == nullptr) {
        if (context == DC_PARAM) alert_msg(238);
        free_tree(expression_in_context(EC_ASSIGNMENT));
      } else {
        // An automatic variable is only marked as initialised; others count as defined from here
        // on, which includes one declared extern.
        if (s->sy_sclass == SC_AUTO) s->sy_flags |= SY_INITIALISED;
        else define_symbol(s);
        initialize_symbol(s);
      }
    }
    int t = next_token();
    if (t == TOK_COMMA) continue;
    if (t != TOK_SEMI) {
      alert_msg(314);
      unget_token(t);
      skip_to();
    }
    break;
  }
  declspec_free(&ds);
  gDeclDepth--;
}

// Stops with the first token that cannot start a declaration still unread.
void declarations(int context) {
  while (starts_declaration(peek_token())) declaration(context);
}

// Returns 0 with type int and nothing consumed when no type starts here. Otherwise the type in t
// belongs to the caller, who has to free it; a name read by mistake is ignored.
int type_name(ParseType *t) {
  int tok = peek_token();
  if (!starts_declaration(tok)) {
    type_basicType(t, TY_INT);
    return 0;
  }
  DeclSpec ds;
  declaration_specifiers(&ds, DC_TYPENAME, nullptr);
  Declarator dr;
  declarator(&ds.ds_type, &dr, DC_TYPENAME);
  *t = dr.dr_type;
  type_free(&dr.dr_lextype);
  declspec_free(&ds);
  return 1;
}
