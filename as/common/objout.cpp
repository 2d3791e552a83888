// objout: the object writer (see objout.h).
#include "objout.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "hash.h"
#include "set.h"
#include "astarget.h"
#include "lexutil.h"
#include "list.h"
#include "stringcache.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"

// Turns the assembled psects, symbols and ops into the record stream of an object file, and
// through the same buffers into the relocatable listing. obj_write drives the object: IDENT first,
// then the psect, symbol and DABS records, then each psect's ops as TEXT and RELOC records, and
// END last. Nearly all state sits in gObj: records that grow entry by entry keep a buffer there,
// while one-off records are built in a local buffer and written at once. The shared buffers must
// be started before anything is added, which obj_put_ident does except for the SYM buffer. A
// separate part builds one growing line of assembly text.
ObjState gObj;

// The line buffer has to be freed before the assignment, which overwrites the pointer to it.
void obj_reset(void) {
  free(gObj.line);
  gObj = ObjState{};
}

// Keeps the low 16 bits and drops the rest: 0x12345 is stored as 45 23.
void put_le16(uint8_t *b, uint64_t v) {
  b[0] = (uint8_t)v;
  b[1] = (uint8_t)(v >> 8);
}

void put_le32(uint8_t *b, uint64_t v) {
  for (int i = 0; i < 4; i++) b[i] = (uint8_t)(v >> (8 * i));
}

// Leaves the two length bytes unset; writeRecord fills them in once the body is complete. Whatever
// the buffer held before is forgotten, so pending entries must be written first.
static void bufStart(ObjBuffer *buf, uint8_t type) {
  buf->b[2] = type;
  buf->pos = OBJ_HEAD_SIZE;
}

static void bufPut(ObjBuffer *buf, const void *p, uint32_t n) {
  // Keeps pos from passing 512. With pos at 510 and five bytes to add, two are copied and pos
  // stops at 512; the cut gives no message.
  if (buf->pos + n > OBJ_RECORD_SIZE) n = OBJ_RECORD_SIZE - buf->pos;  // callers check room first
  memcpy(buf->b + buf->pos, p, n);
  buf->pos += n;
}

static void bufByte(ObjBuffer *buf, uint8_t v) { bufPut(buf, &v, 1); }

static void bufU16(ObjBuffer *buf, uint64_t v) {
  uint8_t b[2];
  put_le16(b, v);
  bufPut(buf, b, 2);
}

static void bufU32(ObjBuffer *buf, uint64_t v) {
  uint8_t b[4];
  put_le32(b, v);
  bufPut(buf, b, 4);
}

// The + 1 copies the NUL along with the text. A null string becomes a lone NUL, so the fields
// after it keep their places.
static void bufStr(ObjBuffer *buf, const char *s) { bufPut(buf, s ? s : "", (uint32_t)strlen(s ? s : "") + 1); }

/* Writes one record whose body is the buffer's bytes after the framing.  A
** short write is reported once per output (804 for the object; the driver
** reports the listing's at its close) and writing goes on. */
static void writeRecord(ObjBuffer *buf) {
  // The length excludes the framing: a pos of 20 stores 17. The buffer is left as it is
  // afterwards, so a caller that goes on using it must restart it.
  put_le16(buf->b, buf->pos - OBJ_HEAD_SIZE);
  // A null stream takes the same path as a short write.
  if (gObj.out != nullptr && fwrite(buf->b, 1, buf->pos, gObj.out) == buf->pos) return;
  if (!gObj.writeFailed && !gObj.rlf) alert_msg(804);
  gObj.writeFailed = 1;
}

/* Whether an entry of fixed + variable bytes fits an empty record body;
** 506 when it does not (the caller leaves the entry out). */
static int fitsRecord(uint32_t fixed, uint32_t variable) {
  // The variable part must include the NULs of its strings. With 6 fixed bytes, 503 variable bytes
  // just fit (509) and 504 do not.
  if (fixed + variable <= OBJ_BODY_MAX) return 1;
  alert_msg(506, (int)fixed, (int)variable);
  return 0;
}

static uint32_t lenOf(const char *s) { return s != nullptr ? (uint32_t)strlen(s) : 0; }

static const char *nameOf(const AsmSymbol *s) { return s != nullptr && s->s_name != nullptr ? s->s_name : ""; }

/* ---- TEXT and RELOC ---- */

void obj_start_text(void) {
  // Starts the TEXT and RELOC buffers as a pair, since the offsets in a RELOC entry count from the
  // data start of the TEXT record being built. Pending contents are overwritten, so obj_flush_text
  // comes first wherever they matter.
  bufStart(&gObj.text, OBJ_TEXT);
  bufU32(&gObj.text, gObj.psect != nullptr ? gObj.psect->s_psect.p_curr : 0);
  // A psect name too long to leave room for one word after the header: the
  // psect's data is left out (one 506 for the psect), the offsets still count.
  uint32_t head = 4 + lenOf(nameOf(gObj.psect)) + 1;
  // A name of 502 characters gives a header of 507 bytes and still leaves room for one word (509);
  // 503 characters do not. In that case fitsRecord gets 6 + 504 = 510 and so does report 506, and
  // badText keeps later records of the same psect from reporting it again.
  if (head + 2 > OBJ_BODY_MAX) {
    if (gObj.badText != gObj.psect) fitsRecord(6, head - 4);
    gObj.badText = gObj.psect;
    bufStr(&gObj.text, "");
  } else {
    bufStr(&gObj.text, nameOf(gObj.psect));
  }
  // Marks where the data begins after the header. obj_textOffset counts from here, and
  // obj_flush_text takes a pos equal to it as "no data".
  gObj.textData = gObj.text.pos;
  bufStart(&gObj.reloc, OBJ_RELOC);
}

void obj_flush_text(void) {
  // Data of a psect whose name did not fit is dropped here, relocations included; the buffers are
  // emptied so that encoding can go on.
  if (gObj.badText != nullptr && gObj.badText == gObj.psect) {
    gObj.text.pos = gObj.textData;
    gObj.reloc.pos = OBJ_HEAD_SIZE;
    return;
  }
  // TEXT goes out before the RELOC that patches it, and a record with only its header is not
  // written. RELOC is tested on its own, because a range check can be pending where no byte of
  // text is.
  if (gObj.text.pos > gObj.textData) writeRecord(&gObj.text);
  if (gObj.reloc.pos > OBJ_HEAD_SIZE) writeRecord(&gObj.reloc);
  gObj.reloc.pos = OBJ_HEAD_SIZE;
  // The old header stays in the buffer with its old offset. Code that goes on emitting has to call
  // obj_start_text, as obj_restartText does, or the new bytes would be placed at the previous
  // record's address.
  gObj.text.pos = gObj.textData;
}

void obj_restartText(void) {
  obj_flush_text();
  obj_start_text();
}

uint32_t obj_textRoom(void) { return OBJ_RECORD_SIZE - gObj.text.pos; }
void obj_textByte(uint8_t byte) { bufByte(&gObj.text, byte); }
uint32_t obj_textOffset(void) { return gObj.text.pos - gObj.textData; }
uint32_t obj_relocRoom(void) { return OBJ_RECORD_SIZE - gObj.reloc.pos; }
void obj_relocBytes(const void *p, uint32_t n) { bufPut(&gObj.reloc, p, n); }

/* ---- Complex expressions ---- */

static int isDefinedValue(const AsmSymbol *s) {
  // A symbol whose value is itself counts as having no value. Without this test complex_size and
  // putcomplex would follow such a symbol into itself without end.
  return s != nullptr && !(s->s_flags & SF_UNDEFINED) &&
         !(s->s_value.v_rtype == AV_SYMBOL && s->s_value.v_base == s);
}

static uint32_t currentAddress(void) {
  AsmSymbol *p = gObj.psect;
  // A delta of 0 counts as 1. p_curr counts bytes and the result counts address units: p_curr 10
  // with delta 2 gives 5.
  uint32_t delta = p != nullptr && p->s_psect.p_delta ? p->s_psect.p_delta : 1;
  return p != nullptr ? (uint32_t)(p->s_psect.p_curr / delta) : 0;
}

// Computes the number of bytes putcomplex will write for v, without the ending 0 byte. The two
// must change together, since callers reserve room by this result. A value takes 5 bytes, a name
// its length + 2 (code and NUL), an added offset 6 (value and ADD): an undefined symbol "main"
// plus 4 takes 6 + 6 = 12.
uint32_t complex_size(const AsmValue *v) {
  uint32_t n;
  switch (v->v_rtype) {
  case AV_CONST: case AV_CONST3:
    return 5;
  case AV_SYMBOL:
    if (isDefinedValue(v->v_base)) {
      AsmValue t;
      copyexpr(&t, &v->v_base->s_value);
      // The offset is added to a local value, so the symbol keeps its own. The sum is formed
      // unsigned because signed overflow would be undefined.
      t.v_offs = (int64_t)((uint64_t)t.v_offs + (uint64_t)v->v_offs);
      return complex_size(&t);
    }
    n = 2 + (uint32_t)strlen(nameOf(v->v_base));
    break;
  case AV_PSECT: case AV_SEGPSECT: case AV_SEGSYMBOL:
    n = 2 + (uint32_t)strlen(nameOf(v->v_base));
    break;
  case AV_DEFINED:
    n = 2 + (uint32_t)strlen(v->v_name ? v->v_name : "");
    break;
  case AV_LOCATION:
    // In an absolute psect the location is a plain number, so it takes the 5 bytes of a value and
    // names no psect.
    if (gObj.psect != nullptr && psect_isAbsolute(gObj.psect)) return 5;
    return 2 + (uint32_t)strlen(nameOf(gObj.psect)) + ((currentAddress() + (uint64_t)v->v_offs) != 0 ? 6 : 0);
  default:
    if (expr_isUnaryNode(v) || v->v_rtype == OBJ_CX_ARM8R || v->v_rtype == OBJ_CX_ABSOP) {
      n = 1 + complex_size(v->v_left);
    } else if (expr_isBinaryNode(v) || v->v_rtype == OBJ_CX_BIT || v->v_rtype == OBJ_CX_ASHR) {
      n = 1 + complex_size(v->v_left) + complex_size(v->v_right);
    } else {
      alert_msg(779, v->v_rtype);
      return 0;
    }
    break;
  }
  // Reached by names and operators; constants and locations have already counted their offset and
  // returned above.
  return v->v_offs != 0 ? n + 6 : n;
}

static void putVal(uint64_t n) {
  uint8_t b[5] = {OBJ_CX_VAL};
  // Stores the low 32 bits, so -1 goes out as FF FF FF FF.
  put_le32(b + 1, n);
  obj_relocBytes(b, 5);
}

static void putCode(uint8_t code) { obj_relocBytes(&code, 1); }

static void putName(uint8_t code, const char *name) {
  putCode(code);
  obj_relocBytes(name, (uint32_t)strlen(name) + 1);
}

static void reportUndefined(AsmSymbol *s) {
  // Reports a symbol that is undefined and declared neither global nor local. Setting SF_GLOBAL
  // makes this test fail the next time, so 800 appears once per symbol.
  if ((s->s_flags & (SF_UNDEFINED | SF_GLOBAL | SF_LOCAL)) == SF_UNDEFINED) {
    alert_msg(800, s->s_name);
    s->s_flags |= SF_GLOBAL;
  }
}

// Appends v in postfix form to the RELOC buffer, without the ending 0. It checks no room itself:
// the caller must have reserved complex_size(v) bytes. An undefined symbol "a" plus 4 becomes
// SYMBOL 'a' NUL, VAL 4 0 0 0, ADD, which is 9 bytes.
void putcomplex(const AsmValue *v) {
  switch (v->v_rtype) {
  case AV_CONST: case AV_CONST3:
    putVal((uint64_t)v->v_offs);
    return;
  case AV_LOCATION: {
    uint64_t at = currentAddress() + (uint64_t)v->v_offs;
    if (gObj.psect != nullptr && psect_isAbsolute(gObj.psect)) {
      putVal(at);
      return;
    }
    // A location at address 0 is just the psect name; otherwise the address is pushed first and
    // added afterwards, matching the 6 extra bytes in complex_size.
    if (at != 0) putVal(at);
    putName(OBJ_CX_PSECT, nameOf(gObj.psect));
    if (at != 0) putCode(OBJ_CX_ADD);
    return;
  }
  case AV_SYMBOL:
    if (isDefinedValue(v->v_base)) {
      AsmValue t;
      copyexpr(&t, &v->v_base->s_value);
      t.v_offs = (int64_t)((uint64_t)t.v_offs + (uint64_t)v->v_offs);
      putcomplex(&t);
      return;
    }
    reportUndefined(v->v_base);
    putName(OBJ_CX_SYMBOL, nameOf(v->v_base));
    break;
  case AV_PSECT:
  case AV_SEGPSECT:
    // The node kind is written directly as the element code, which works because both use the same
    // numbers.
    putName(v->v_rtype, nameOf(v->v_base));
    break;
  case AV_SEGSYMBOL:
    reportUndefined(v->v_base);
    putName(OBJ_CX_SEGSYMBOL, nameOf(v->v_base));
    break;
  case AV_DEFINED:
    putName(OBJ_CX_DEFINED, v->v_name ? v->v_name : "");
    break;
  default:
    if (expr_isUnaryNode(v) || v->v_rtype == OBJ_CX_ARM8R || v->v_rtype == OBJ_CX_ABSOP) {
      putcomplex(v->v_left);
      putCode(v->v_rtype);
    } else if (expr_isBinaryNode(v) || v->v_rtype == OBJ_CX_BIT || v->v_rtype == OBJ_CX_ASHR) {
      // The right operand goes first: x - y is written as y, x, SUB. Swapping the two calls would
      // turn it into y - x for the reader.
      putcomplex(v->v_right);
      putcomplex(v->v_left);
      putCode(v->v_rtype);
    } else {
      alert_printf("Bad operator in putcomplex: %2.2X", v->v_rtype);
      return;
    }
    break;
  }
  if (v->v_offs != 0) {
    putVal((uint64_t)v->v_offs);
    putCode(OBJ_CX_ADD);
  }
}

void obj_put_rangecheck(const AsmValue *value, const AsmValue *limit, const char *key) {
  if (gObj.rlf) return;  // the listing's encoding writes no checks
  // A constant already within a constant limit needs no entry. A constant above its limit is still
  // written, which leaves the check to the reader of the file.
  if (expr_isConst(value) && expr_isConst(limit) && value->v_offs <= limit->v_offs) return;
  uint32_t keyLen = (uint32_t)strlen(key);
  // Besides the two expressions and the key's text, the entry holds the KEY code, the key's NUL,
  // RANGE and the ending 0. That is four bytes, so the 5 counts one more than is written.
  uint32_t size = complex_size(value) + complex_size(limit) + keyLen + 5;
  if (size > OBJ_RELOC_ENTRY_MAX) {
    alert_msg(801);
    return;
  }
  // Room has to be made before the offset is taken below: a restart begins a new TEXT record and
  // sets obj_textOffset back to 0.
  if (obj_relocRoom() < size + 3) obj_restartText();
  uint8_t head[3];
  put_le16(head, obj_textOffset());
  head[2] = OBJ_RELOC_RANGECHECK;
  obj_relocBytes(head, 3);
  putName(OBJ_CX_KEY, key);
  // The value goes first and the limit second, which makes the limit the left operand: the check
  // reads limit >= value.
  putcomplex(value);
  putcomplex(limit);
  putCode(OBJ_CX_RANGE);
  putCode(OBJ_CX_END);  // a complex expression ends with its 0 byte
}

/* ---- Records ---- */

void obj_put_ident(const char *machine) {
  // Besides writing the record, this starts the TEXT, RELOC, DABS and FNINFO buffers, so it has to
  // run before any entry is added to them.
  ObjBuffer b;
  bufStart(&b, OBJ_IDENT);
  for (uint8_t i = 0; i < 4; i++) bufByte(&b, i);
  bufByte(&b, 0);
  bufByte(&b, 1);
  bufStr(&b, machine ? machine : "");
  bufByte(&b, OBJ_VERSION_MAJOR);
  bufByte(&b, OBJ_VERSION_MINOR);
  writeRecord(&b);
  obj_start_text();
  bufStart(&gObj.dabs, OBJ_DABS);
  bufStart(&gObj.fninfo, OBJ_FNINFO);
}

void obj_put_psects(void) {
  Vector *order = psect_orderWith();
  for (uint32_t i = 0; i < vec_size(order); i++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(order, i);
    const PsectInfo *ps = &p->s_psect;
    // The psect's records are left out together when the longest of them
    // (XPSECT with its three names, or PSECTLIM) cannot fit a record.
    uint32_t name = lenOf(p->s_name) + 1, cls = lenOf(nameOf(ps->p_class)) + 1;
    uint32_t names = name + cls + lenOf(nameOf(ps->p_with)) + 1, fixed = OBJ_AT_XPSECT_NAME;
    // Raises fixed so that fixed + names equals the PSECTLIM body when that is the longer one. A
    // 4-letter name with no class or with-psect gives names = 7; PSECTLIM needs 16 + 5 = 21
    // against 12 + 7 = 19, so fixed becomes 14. PSECTBOUND needs 13 plus two of the names, which
    // the XPSECT size covers because the third takes at least its NUL.
    if (ps->p_limit && OBJ_AT_PSECTLIM_NAME + name > fixed + names) fixed = OBJ_AT_PSECTLIM_NAME + name - names;
    if (!fitsRecord(fixed, names)) continue;
    ObjBuffer b;
    bufStart(&b, OBJ_PSECT);
    bufU16(&b, p->s_flags & OBJ_PSECT_FLAG_MASK);
    bufStr(&b, p->s_name);
    writeRecord(&b);
    // XPSECT is written when at least one of these properties is set; a plain psect gets its PSECT
    // record alone.
    if (ps->p_size || ps->p_reloc || ps->p_class || ps->p_space || ps->p_delta || ps->p_with) {
      bufStart(&b, OBJ_XPSECT);
      bufU32(&b, ps->p_size);
      bufU16(&b, ps->p_reloc);
      bufU16(&b, 0);
      bufByte(&b, ps->p_space);
      bufByte(&b, ps->p_delta);
      bufByte(&b, 0);
      bufByte(&b, 0);
      bufStr(&b, p->s_name);
      bufStr(&b, nameOf(ps->p_class));
      bufStr(&b, nameOf(ps->p_with));
      writeRecord(&b);
    }
    if (ps->p_limit) {
      bufStart(&b, OBJ_PSECTLIM);
      bufU32(&b, ps->p_limit);
      for (int k = 0; k < 12; k++) bufByte(&b, 0);
      bufStr(&b, p->s_name);
      writeRecord(&b);
    }
    // An absolute psect gets its bounds even when it starts at 0; other psects get them when their
    // start is not 0.
    if (psect_isAbsolute(p) || ps->p_bound != 0) {
      bufStart(&b, OBJ_PSECTBOUND);
      bufByte(&b, OBJ_BOUND_NAME_OFFSET);
      bufU16(&b, p->s_flags & OBJ_BOUND_FLAG_MASK);
      bufU32(&b, ps->p_bound);
      bufU32(&b, ps->p_top);
      bufByte(&b, ps->p_space);
      bufByte(&b, ps->p_delta);
      bufStr(&b, p->s_name);
      bufStr(&b, nameOf(ps->p_class));
      writeRecord(&b);
    }
  }
  vec_destroy(order);
}

static void symFlush(void) {
  if (gObj.sym.pos > OBJ_HEAD_SIZE) writeRecord(&gObj.sym);
  // Restarts the buffer even when nothing was pending, so that entries can follow at once.
  bufStart(&gObj.sym, OBJ_SYM);
}

/* One SYM entry: value, flags, psect (or target) name, name. */
static void symEntry(uint64_t value, uint32_t flags, const char *psect, const char *name) {
  uint32_t size = (uint32_t)(strlen(psect) + strlen(name) + 2);
  if (!fitsRecord(6, size)) return;
  // The entry moves to a new record when it would end at or past byte 512. At pos 400, an entry of
  // 6 + 106 bytes would end exactly at 512 and is put in the next record.
  if (gObj.sym.pos + size + 6 >= OBJ_RECORD_SIZE) symFlush();
  bufU32(&gObj.sym, value);
  bufU16(&gObj.sym, flags);
  bufStr(&gObj.sym, psect);
  bufStr(&gObj.sym, name);
}

/* Replaces every label of v by its place (psect and offset), which the
** layout has fixed by the time symbols are written. */
static void placeLabels(AsmValue *v, uint32_t depth) {
  // Bounds the recursion; labels nested deeper than this stay as they are. The value is changed in
  // place, so the caller passes a copy.
  if (depth > EXPR_MAX_DEPTH) return;
  if (expr_isUnaryNode(v)) {
    placeLabels(v->v_left, depth + 1);
  } else if (expr_isBinaryNode(v)) {
    placeLabels(v->v_left, depth + 1);
    placeLabels(v->v_right, depth + 1);
  } else if (v->v_rtype == AV_SYMBOL && v->v_base != nullptr && !(v->v_base->s_flags & SF_UNDEFINED) &&
             v->v_base->s_value.v_rtype == AV_PSECT) {
    // The node's own offset must be saved, because the assignment replaces the whole node with the
    // label's value: label + 4, with the label at psect offset 10, becomes psect offset 14.
    int64_t offs = v->v_offs;
    *v = v->v_base->s_value;
    v->v_offs = (int64_t)((uint64_t)v->v_offs + (uint64_t)offs);
  }
}

// Also settles the symbol: the value found here is stored back in s, so expressions encoded later
// that name s see the resolved value and not the equate.
void obj_put_sym(AsmSymbol *s, uint32_t flags) {
  // An equate of an expression over labels (a function's size, the end
  // label less the start label) is written with its value once the labels
  // are placed: a difference within one psect is a number.
  if (expr_isUnaryNode(&s->s_value) || expr_isBinaryNode(&s->s_value)) {
    // Works on a copy, so an expression that does not fold to a number or a psect offset leaves
    // the symbol's value unchanged.
    AsmValue t;
    copyexpr(&t, &s->s_value);
    placeLabels(&t, 0);
    expr_fold(&t);
    if (expr_isConst(&t) || t.v_rtype == AV_PSECT) s->s_value = t;
  }
  // Follow a chain of equates to further symbols, adding each offset.
  AsmValue v = s->s_value;
  // The guard ends the walk when equates refer to each other in a circle that does not pass
  // through s.
  for (uint32_t guard = 0; v.v_rtype == AV_SYMBOL && v.v_base != s && guard < SYM_BUCKETS; guard++) {
    AsmSymbol *t = v.v_base;
    if (t->s_flags & SF_UNDEFINED || (t->s_value.v_rtype == AV_SYMBOL && t->s_value.v_base == t)) break;
    int64_t offs = v.v_offs;
    v = t->s_value;
    v.v_offs = (int64_t)((uint64_t)v.v_offs + (uint64_t)offs);
  }
  s->s_value = v;
  // The chain ended at another symbol without a value. With a equ b + 2, b equ c + 3 and c
  // undefined, a global a is written as a REDIRECT to c with value 5; an a that is not global gets
  // no entry.
  if (v.v_rtype == AV_SYMBOL && v.v_base != s) {
    if (!(flags & OBJ_SYM_GLOBAL)) return;
    symEntry((uint64_t)v.v_offs, OBJ_SYM_GLOBAL | OBJ_ST_REDIRECT, nameOf(v.v_base), s->s_name);
    return;
  }
  // The mask drops the top bit, so a segment-of-psect value (144) is handled like a psect value
  // (16). At this point a symbol value can only be s itself, which is written as 0.
  const char *psect = (v.v_rtype & 0x7F) == AV_PSECT ? nameOf(v.v_base) : "";
  symEntry(v.v_rtype == AV_SYMBOL ? 0 : (uint64_t)v.v_offs, flags, psect, s->s_name);
}

static int hasFunctionInfo(const AsmSymbol *s) {
  return (s->s_flags & (SF_FNADDR | SF_FNROOT | SF_FNSIZE)) || s->s_calls || s->s_args || s->s_breaks;
}

static void putOneSymbol(AsmSymbol *s, void *ctx) {
  // Symbols with function information are needed in the file even when they are not global.
  // putFunctionInfo tests this mark, so the symbol pass has to run before the function pass.
  if (!(s->s_flags & SF_GLOBAL) && hasFunctionInfo(s)) s->s_flags |= SF_LOCALEXPORT;
  // An undefined, undeclared symbol still in use is reported here, where it
  // was first met, and exported as an external: the encoder would meet it
  // only after the SYM records are written, and the linker needs its entry
  // to resolve the relocations that name it.
  if ((s->s_flags & ((uint64_t)SYM_NAMESPACE | SF_UNDEFINED | SF_GLOBAL | SF_LOCAL | SF_MACRO)) == SF_UNDEFINED &&
      s->s_refcount != 0 && !(s->s_value.v_rtype == AV_SYMBOL && s->s_value.v_base != s)) {
    // The message should name the place where the symbol was first met, so the current position is
    // swapped for it and put back afterwards.
    const char *file = gLex.curFile;
    uint64_t line = gLex.asmLine;
    gLex.curFile = s->s_file != nullptr ? s->s_file : "";
    gLex.asmLine = s->s_line;
    reportUndefined(s);
    gLex.curFile = file;
    gLex.asmLine = line;
  }
  // Read only now, because the steps above may have set SF_LOCALEXPORT or SF_GLOBAL, and the tests
  // below depend on both.
  uint64_t f = s->s_flags;
  if (f & SYM_PSECT) return;
  if (!(f & (SF_GLOBAL | SF_LOCALEXPORT))) return;
  if (f & ((uint64_t)SF_MACRO | (uint64_t)SYM_CLASS | ASM_DABS_FLAG)) return;
  int used = (f & SF_FNROOT) || s->s_refcount != 0 ||
             (s->s_label != nullptr && s->s_label->op_users != nullptr && vec_size(s->s_label->op_users) > 0);
  int marked = (f & SF_LOCALEXPORT) != 0;
  // An external that nothing uses gets no entry, so a mere declaration does not make the linker
  // look for it.
  if ((f & SF_UNDEFINED) && !used) return;
  if (gObj.noLocals && !(f & (SF_GLOBAL | SF_UNDEFINED)) && !marked) return;
  uint32_t flags;
  if (f & SF_UNDEFINED)
    flags = marked ? (uint32_t)OBJ_ST_EXTERN : (uint32_t)(OBJ_SYM_GLOBAL | OBJ_ST_EXTERN);
  else
    flags = marked ? (uint32_t)OBJ_ST_LOCAL : (uint32_t)(f & 0x1F);
  obj_put_sym(s, flags);
}

/* The members of a function-information set in set order (or nothing). */
static Vector *setMembers(void *set) { return set != nullptr ? set_vector((Set *)set) : nullptr; }

static void putNames(int kind, const AsmSymbol *s, void *set) {
  Vector *v = setMembers(set);
  for (uint32_t i = 0; i < vec_size(v); i++)
    obj_fninfo_pair(kind, s->s_name, nameOf((const AsmSymbol *)vec_elementAt(v, i)));
  if (v != nullptr) vec_destroy(v);
}

static void putFunctionInfo(AsmSymbol *s, void *) {
  uint64_t f = s->s_flags;
  if (f & SYM_NAMESPACE) return;
  if (!(f & (SF_GLOBAL | SF_LOCALEXPORT)) || (f & ASM_DABS_FLAG)) return;
  if (f & SF_FNADDR) obj_fninfo_name(OBJ_FI_FNADDR, s->s_name);
  // SIGNAT is a record of its own and goes out at once, while the FNINFO entries around it wait in
  // their buffer; in the file it can therefore come before entries added earlier.
  if (f & SF_SIGNAT) obj_put_signat(s->s_name, s->s_signat);
  if (f & SF_FNROOT) obj_fninfo_name(OBJ_FI_FNROOT, s->s_name);
  putNames(OBJ_FI_FNCALL, s, s->s_calls);
  putNames(OBJ_FI_FNARG, s, s->s_args);
  putNames(OBJ_FI_FNBREAK, s, s->s_breaks);
  // The members of this set are signature numbers stored as pointers, not symbols, hence the cast
  // below and no name lookup.
  Vector *sigs = setMembers(s->s_indirs);
  for (uint32_t i = 0; i < vec_size(sigs); i++)
    obj_fninfo_indir(s->s_name, (uint32_t)(uintptr_t)vec_elementAt(sigs, i));
  if (sigs != nullptr) vec_destroy(sigs);
  // The first size field keeps the directive's second operand, the second
  // its first; the entry has them in the directive's order.
  if (f & SF_FNSIZE) obj_fninfo_size(s->s_name, s->s_fnsize[1], s->s_fnsize[0]);
}

/* Joins FNALIGN groups that share a symbol into the earlier group, until
** no two groups share one. */
static void mergeFnalign(Vector *groups) {
  // One pass is not enough. With {a,b}, {c,d}, {b,c}, the first pass joins the third group into
  // the first, giving {a,b,c}; only the second pass sees that {c,d} now shares c with it. The loop
  // ends after a pass without a join. The list must not be empty, since its first group is read
  // unchecked.
  for (int changed = 1; changed;) {
    changed = 0;
    HashTable *owner = hash_new(1021, hash_identity, hash_ptrCompare);
    Vector *first = (Vector *)vec_elementAt(groups, 0);
    for (uint32_t k = 0; k < vec_size(first); k++) hash_put(owner, vec_elementAt(first, k), first);
    for (uint32_t g = 1; g < vec_size(groups); g++) {
      Vector *cur = (Vector *)vec_elementAt(groups, g);
      Vector *join = nullptr;
      for (uint32_t k = 0; k < vec_size(cur) && join == nullptr; k++) {
        Vector *o = (Vector *)hash_lookup(owner, vec_elementAt(cur, k));
        if (o != nullptr && o != cur) join = o;
      }
      if (join != nullptr) {
        for (uint32_t k = 0; k < vec_size(cur); k++) {
          vec_addNotPresent(join, vec_elementAt(cur, k));
          hash_put(owner, vec_elementAt(cur, k), join);
        }
        vec_removeAt(groups, g);
        vec_destroy(cur);
        // Removal moves the next group into position g, so the index steps back to keep it from
        // being skipped. g is at least 1 here and cannot wrap.
        g--;
        changed = 1;
        continue;
      }
      for (uint32_t k = 0; k < vec_size(cur); k++) hash_put(owner, vec_elementAt(cur, k), cur);
    }
    hash_destroy(owner);
  }
}

void obj_put_symbols(void) {
  // The two walks cannot be merged: the first sets the marks that the second reads, and it writes
  // the symbols' entries ahead of the function records that name them.
  sym_forEach(putOneSymbol, nullptr);
  symFlush();
  sym_forEach(putFunctionInfo, nullptr);
  symFlush();
  if (vec_size(gObj.fnalign) > 0) {
    mergeFnalign(gObj.fnalign);
    for (uint32_t g = 0; g < vec_size(gObj.fnalign); g++) obj_put_fnalign((Vector *)vec_elementAt(gObj.fnalign, g));
  }
}

/* ---- Function information ---- */

void obj_setFnconf(const char *psect, const char *localPrefix, const char *argPrefix, uint32_t number) {
  gObj.hasFnconf = 1;
  // Only the pointers are kept, so the strings must stay alive until obj_write uses them.
  gObj.fnconf[0] = psect;
  gObj.fnconf[1] = localPrefix;
  gObj.fnconf[2] = argPrefix;
  gObj.fnconfNumber = number;
}

// The vector is handed over: mergeFnalign may add to it or destroy it, so the caller should not
// use it afterwards.
void obj_addFnalign(Vector *symbols) {
  if (gObj.fnalign == nullptr) gObj.fnalign = vec_new();
  vec_add(gObj.fnalign, symbols);
}

void obj_put_signat(const char *name, uint32_t signature) {
  if (!fitsRecord(OBJ_AT_SIGNAT_NAME, lenOf(name) + 1)) return;
  ObjBuffer b;
  bufStart(&b, OBJ_SIGNAT);
  bufU16(&b, signature);
  bufStr(&b, name);
  writeRecord(&b);
}

void obj_put_fnconf(const char *psect, const char *localPrefix, const char *argPrefix, uint32_t number) {
  if (!fitsRecord(2, lenOf(psect) + lenOf(localPrefix) + lenOf(argPrefix) + 3)) return;
  ObjBuffer b;
  bufStart(&b, OBJ_FNCONF);
  bufStr(&b, psect);
  bufStr(&b, localPrefix);
  bufStr(&b, argPrefix);
  bufU16(&b, number);
  writeRecord(&b);
}

/* Each name is cut to 506 characters, so that the group number, the name
** and its NUL always fit one record. */
#define FNALIGN_NAME_MAX (OBJ_BODY_MAX - 3)

void obj_put_fnalign(Vector *group) {
  ObjBuffer b;
  bufStart(&b, OBJ_FNALIGN);
  bufU16(&b, gObj.fnalignGroup);
  for (uint32_t i = 0; i < vec_size(group); i++) {
    const char *name = nameOf((const AsmSymbol *)vec_elementAt(group, i));
    uint32_t n = lenOf(name);
    if (n > FNALIGN_NAME_MAX) n = FNALIGN_NAME_MAX;
    // Starts another record when the body would pass 509 bytes. The longest name makes 2 + 506 + 1
    // = 509, so the first name of a record fits. The new record repeats the same group number,
    // which is how a split group stays together.
    if (b.pos - OBJ_HEAD_SIZE + n + 1 >= OBJ_BODY_MAX + 1) {
      writeRecord(&b);
      bufStart(&b, OBJ_FNALIGN);
      bufU16(&b, gObj.fnalignGroup);
    }
    bufPut(&b, name, n);
    bufByte(&b, 0);
  }
  writeRecord(&b);
  gObj.fnalignGroup++;
}

/* Room for one FNINFO entry of len bytes: the buffer is written first when
** the entry would reach its end; 0 when it cannot fit an empty record. */
static int fninfoRoom(uint32_t len) {
  if (!fitsRecord(0, len)) return 0;
  if (gObj.fninfo.pos + len >= OBJ_RECORD_SIZE) {
    writeRecord(&gObj.fninfo);
    bufStart(&gObj.fninfo, OBJ_FNINFO);
  }
  return 1;
}

void obj_fninfo_pair(int kind, const char *name1, const char *name2) {
  if (!fninfoRoom(lenOf(name1) + lenOf(name2) + 3)) return;
  bufByte(&gObj.fninfo, (uint8_t)kind);
  bufStr(&gObj.fninfo, name1);
  bufStr(&gObj.fninfo, name2);
}

void obj_fninfo_indir(const char *name, uint32_t signature) {
  if (!fninfoRoom(lenOf(name) + 4)) return;
  bufByte(&gObj.fninfo, OBJ_FI_FNINDIR);
  bufStr(&gObj.fninfo, name);
  bufU16(&gObj.fninfo, signature);
}

void obj_fninfo_size(const char *name, uint32_t size1, uint32_t size2) {
  // The 10 bytes are the kind, the name's NUL and two 32-bit sizes.
  if (!fninfoRoom(lenOf(name) + 10)) return;
  bufByte(&gObj.fninfo, OBJ_FI_FNSIZE);
  bufStr(&gObj.fninfo, name);
  bufU32(&gObj.fninfo, size1);
  bufU32(&gObj.fninfo, size2);
}

void obj_fninfo_name(int kind, const char *name) {
  if (!fninfoRoom(lenOf(name) + 2)) return;
  bufByte(&gObj.fninfo, (uint8_t)kind);
  bufStr(&gObj.fninfo, name);
}

void obj_fninfo_flush(void) {
  if (gObj.fninfo.pos > OBJ_HEAD_SIZE) writeRecord(&gObj.fninfo);
  bufStart(&gObj.fninfo, OBJ_FNINFO);
}

/* ---- Conditional directives ---- */

void obj_put_condexpr(const AsmValue *value) {
  if (gObj.rlf) return;
  // Writes what is pending, so that the expression follows the code before it and has the empty
  // RELOC buffer to itself.
  obj_restartText();
  if (complex_size(value) + 1 > OBJ_BODY_MAX) {
    alert_msg(801);
    return;
  }
  // The RELOC buffer is borrowed by changing its type byte. The flush below then writes it as
  // COND_EXPR, and obj_start_text sets the type back to RELOC.
  gObj.reloc.b[2] = OBJ_COND_EXPR;
  putcomplex(value);
  putCode(OBJ_CX_END);
  obj_flush_text();
  obj_start_text();
}

/* Level states of the conditional stack. */
enum { COND_OFF = 0, COND_ON = 1, COND_INSIDE_OFF = 255, COND_LEVELS = 10 };

static void condFlip(uint8_t *level) {
  // A level inside an inactive branch never flips, so neither side of its ELSE becomes active.
  if (*level != COND_INSIDE_OFF) *level = *level == COND_ON ? COND_OFF : COND_ON;
}

void cond_markInactive(AsmSymbol *psect) {
  uint8_t level[COND_LEVELS];
  uint32_t depth = 0;
  level[0] = COND_ON;
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
    switch (op->op_type) {
    case TK_ELSE:
      condFlip(&level[depth]);
      continue;
    case TK_ELSIF:
    case TK_IF: {
      // ELSIF acts as an ELSE followed by a nested IF: it flips the current level and then goes on
      // to open one of its own, which takes an ENDIF op to close.
      if (op->op_type == TK_ELSIF) condFlip(&level[depth]);
      // Level 0 is the psect itself, so nine nested conditions fit. The next one gives message
      // 1003 and ends the marking for this psect.
      if (depth == COND_LEVELS - 1) {
        gLex.curFile = op->op_file != nullptr ? op->op_file : "";
        gLex.asmLine = op->op_line;
        alert_msg(1003);
        return;
      }
      AsmValue c;
      copyexpr(&c, &op->op_1.value);
      expr_fold(&c);
      if (!expr_isConst(&c)) {
        // The linker decides through the COND_EXPR the encoder writes here.
        if (level[depth] != COND_ON) op->op_flags |= OP_SKIPPED;
        continue;
      }
      // For IF 0 with an IF 1 inside, the outer level is COND_OFF and the inner one
      // COND_INSIDE_OFF. An ELSE of the inner IF changes nothing, while an ELSE of the outer one
      // turns its branch on.
      uint8_t next = level[depth] == COND_ON ? (c.v_offs != 0 ? COND_ON : COND_OFF) : COND_INSIDE_OFF;
      level[++depth] = next;
      continue;
    }
    case TK_ENDIF:
      if (depth == 0) {
        gLex.curFile = op->op_file != nullptr ? op->op_file : "";
        gLex.asmLine = op->op_line;
        alert_msg(1490);
      } else {
        depth--;
      }
      continue;
    case OPT_LABEL:
    case OPT_TLABEL:
      // Labels are not marked even in an inactive branch, so obj_emitPsect still visits them and
      // still defines temporary labels there.
      continue;
    default:
      if (level[depth] != COND_ON) op->op_flags |= OP_SKIPPED;
    }
  }
  if (depth > 0) alert_msg(1489, nameOf(psect));
}

void cond_markAllPsects(void) {
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, i);
    if (l->pl_psect != nullptr) cond_markInactive(l->pl_psect);
  }
}

/* ---- Relocatable listing ---- */

static void rlfFlushText(void);

void rlf_put_ident(const char *machine) {
  // A further IDENT (at a DS or ORG) follows the text written so far.
  if (gObj.rlf) rlfFlushText();
  // This flag turns off message 804, range checks and condition records. The listing uses the same
  // TEXT and RELOC buffers as the object, so the two cannot be under way at once.
  gObj.rlf = 1;
  ObjBuffer b;
  bufStart(&b, OBJ_IDENT);
  for (uint8_t i = 0; i < 4; i++) bufByte(&b, i);
  bufByte(&b, 0);
  bufByte(&b, 1);
  // Leaves room for the six order bytes, the NUL and the version: 509 - 6 - 1 - 2 = 500 characters
  // of the name.
  uint32_t n = lenOf(machine), room = OBJ_BODY_MAX - 6 - 1 - OBJ_IDENT_VERSION_BYTES;
  bufPut(&b, machine != nullptr ? machine : "", n > room ? room : n);
  bufByte(&b, 0);
  bufByte(&b, OBJ_VERSION_MAJOR);
  bufByte(&b, OBJ_VERSION_MINOR);
  writeRecord(&b);
  bufStart(&gObj.text, OBJ_LR_TEXT);
  gObj.textData = gObj.text.pos;
}

static void rlfFlushText(void) {
  if (gObj.text.pos > OBJ_HEAD_SIZE) writeRecord(&gObj.text);
  bufStart(&gObj.text, OBJ_LR_TEXT);
}

// Splits text wherever a record fills up and stores no NUL: 600 characters into an empty buffer
// make one record of 509 and leave 91 pending.
void rlf_put_text(const char *text) {
  for (uint32_t n = lenOf(text); n > 0;) {
    uint32_t room = OBJ_RECORD_SIZE - gObj.text.pos;
    uint32_t k = n < room ? n : room;
    bufPut(&gObj.text, text, k);
    text += k;
    n -= k;
    if (gObj.text.pos == OBJ_RECORD_SIZE) rlfFlushText();
  }
}

void rlf_put_reloc(const AsmValue *value, uint64_t base, uint32_t size, uint32_t digits) {
  // The pending text goes out first, so that the relocation keeps its place in the stream between
  // the text before and after it.
  rlfFlushText();
  // The 8 bytes are the seven fixed ones and the ending 0 of the expression.
  uint32_t len = complex_size(value) + 8;
  if (!fitsRecord(8, len - 8)) return;
  bufStart(&gObj.reloc, OBJ_LR_RELOC);
  bufU32(&gObj.reloc, base);
  bufByte(&gObj.reloc, 0);
  // 0x30 is the COMPLEX kind in the high nibble and the size goes in the low one: size 2 gives
  // 0x32.
  bufByte(&gObj.reloc, (uint8_t)(size + 0x30));
  bufByte(&gObj.reloc, (uint8_t)(digits & 15));
  putcomplex(value);
  putCode(OBJ_CX_END);
  writeRecord(&gObj.reloc);
  bufStart(&gObj.reloc, OBJ_RELOC);
}

void rlf_put_end(void) {
  rlfFlushText();
  ObjBuffer b;
  bufStart(&b, OBJ_END);
  bufU16(&b, 0);
  writeRecord(&b);
  if (gObj.out != nullptr) fflush(gObj.out);
  gObj.rlf = 0;
}

/* ---- Assembly-text line buffer ---- */

void asmout_clear(void) {
  if (gObj.line == nullptr) {
    gObj.lineCap = 256;
    gObj.line = (char *)malloc(gObj.lineCap);
    if (gObj.line == nullptr) abort();
  }
  gObj.lineLen = 0;
  gObj.line[0] = 0;
}

// p must not point into the line itself, since realloc may move the buffer before the copy. The +
// 1 in the size test keeps room for the NUL: length 250 plus 300 more needs 551, so a capacity of
// 256 doubles to 512 and then 1024.
static void asmoutAppend(const char *p, uint32_t n) {
  if (gObj.line == nullptr) asmout_clear();
  if (gObj.lineLen + n + 1 > gObj.lineCap) {
    while (gObj.lineLen + n + 1 > gObj.lineCap) gObj.lineCap *= 2;
    char *grown = (char *)realloc(gObj.line, gObj.lineCap);
    if (grown == nullptr) abort();
    gObj.line = grown;
  }
  memcpy(gObj.line + gObj.lineLen, p, n);
  gObj.lineLen += n;
  gObj.line[gObj.lineLen] = 0;
}

void asmout_putc(int c) {
  char ch = (char)c;
  asmoutAppend(&ch, 1);
}

void asmout_puts(const char *s) { asmoutAppend(s, lenOf(s)); }

void asmout_printf(const char *fmt, ...) {
  // Formatted in place: the pieces of every line are not worth interning.
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // n does not count the NUL, so 255 characters fit the small buffer and 256 take the second path.
  if ((size_t)n < sizeof small) {
    asmoutAppend(small, (uint32_t)n);
    return;
  }
  char *big = (char *)malloc((size_t)n + 1);
  if (big == nullptr) abort();
  // The first vsnprintf used up the argument list, so it has to be started again before the
  // second.
  va_start(ap, fmt);
  vsnprintf(big, (size_t)n + 1, fmt, ap);
  va_end(ap);
  asmoutAppend(big, (uint32_t)n);
  free(big);
}

uint32_t asmout_length(void) { return gObj.line != nullptr ? gObj.lineLen : 0; }

void asmout_truncate(uint32_t length) {
  if (gObj.line == nullptr || length >= gObj.lineLen) return;
  gObj.lineLen = length;
  gObj.line[length] = 0;
}

// Leaves the line as it is; asmout_clear starts the next one. The result is null when no line was
// ever started.
const char *asmout_take(void) { return gObj.line != nullptr ? stringcache_add(gObj.line) : nullptr; }

void obj_put_dabs(void) {
  Vector *list = gUtil.dabs;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    DabsEntry *e = (DabsEntry *)vec_elementAt(list, i);
    if (!fitsRecord(OBJ_AT_DABS_NAME, lenOf(e->da_name) + 1)) continue;
    // An entry takes 10 bytes besides its name; asking for 18 closes a record slightly before it
    // is full.
    if (gObj.dabs.pos + strlen(e->da_name) + 18 >= OBJ_RECORD_SIZE) {
      writeRecord(&gObj.dabs);
      bufStart(&gObj.dabs, OBJ_DABS);
    }
    bufByte(&gObj.dabs, (uint8_t)e->da_space);
    bufU32(&gObj.dabs, e->da_address);
    bufU32(&gObj.dabs, e->da_size);
    bufStr(&gObj.dabs, e->da_name);
  }
  if (gObj.dabs.pos > OBJ_HEAD_SIZE) writeRecord(&gObj.dabs);
  bufStart(&gObj.dabs, OBJ_DABS);
}

void obj_put_end(void) {
  // Line entries are added while the psects are encoded, so SYM entries can still be pending here,
  // as can the last text.
  symFlush();
  obj_flush_text();
  if (gObj.listName != nullptr && gObj.rlfName != nullptr &&
      fitsRecord(0, lenOf(gObj.rlfName) + lenOf(gObj.listName) + 2)) {
    ObjBuffer b;
    bufStart(&b, OBJ_LISTRELOC);
    bufStr(&b, gObj.rlfName);
    bufStr(&b, gObj.listName);
    writeRecord(&b);
  }
  if (gObj.hasStart) {
    AsmValue v = gObj.start;
    // One step is enough for a symbol that obj_put_sym has settled, because the followed value was
    // stored back in it.
    if (v.v_rtype == AV_SYMBOL && isDefinedValue(v.v_base)) {
      int64_t offs = v.v_offs;
      v = v.v_base->s_value;
      v.v_offs = (int64_t)((uint64_t)v.v_offs + (uint64_t)offs);
    }
    // A start address must be an offset in a psect. Anything else gives 802 and no START record,
    // and the file is still finished with END.
    if (v.v_rtype != AV_PSECT) {
      alert_msg(802);
    } else if (fitsRecord(OBJ_AT_START_PSECT, lenOf(nameOf(v.v_base)) + 1)) {
      ObjBuffer b;
      bufStart(&b, OBJ_START);
      bufU32(&b, (uint64_t)v.v_offs);
      bufStr(&b, nameOf(v.v_base));
      writeRecord(&b);
    }
  }
  obj_fninfo_flush();
  ObjBuffer b;
  bufStart(&b, OBJ_END);
  bufU16(&b, 0);
  writeRecord(&b);
  // The records still in the stream's buffer are written here: a full disk
  // shows at this flush.
  if (gObj.out != nullptr && (fflush(gObj.out) != 0 || ferror(gObj.out)) && !gObj.writeFailed) {
    alert_msg(804);
    gObj.writeFailed = 1;
  }
}

/* Line information of an op: FILNAM when the file changes, LINENO when the line does. */
static void lineInfo(AsmSymbol *psect, const OpNode *op) {
  const char *file = op->op_cfile;
  if (file == nullptr || op->op_cline == 0) return;
  uint32_t delta = psect->s_psect.p_delta ? psect->s_psect.p_delta : 1;
  // Files are compared by pointer, so the same name at another address counts as a change and is
  // written again.
  if (!gObj.haveLine || gObj.lastFile != file) {
    symEntry(util_isLibMode() ? 1 : 0, OBJ_ST_FILNAM, "", util_libRelPath(file));
    gObj.lastFile = file;
    gObj.haveLine = 1;
    gObj.lastLine = 0;
  }
  if (op->op_cline != gObj.lastLine) {
    // A LINENO entry has the address in the psect as its value and the line number, as text, as
    // its name. The address is in units of delta: p_curr 6 with delta 2 gives 3.
    symEntry(psect->s_psect.p_curr / delta, OBJ_ST_LINENO, psect->s_name,
             stringcache_printf("%ld", (long)op->op_cline));
    gObj.lastLine = op->op_cline;
  }
}

void obj_emitPsect(AsmSymbol *psect) {
  // Must come before the restart below, which copies p_curr into the header of the new TEXT
  // record.
  psect->s_psect.p_curr = 0;
  if (psect != gObj.psect) {
    gObj.psect = psect;
    gSym.current = psect;
    obj_restartText();
  }
  int dataPsect = psect->s_psect.p_noexec || (psect->s_flags & PF_NOTE);
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
    if (op->op_flags & OP_SKIPPED) continue;
    // Messages of the encoder name the op's C position (its source position
    // under -Q); an op without a C position (one written by hand) is named
    // by its source position.
    if (gObj.sourcePositions || op->op_cfile == nullptr) {
      gLex.curFile = op->op_file != nullptr ? op->op_file : "";
      gLex.asmLine = op->op_line;
    } else {
      gLex.curFile = op->op_cfile;
      gLex.asmLine = op->op_cline;
    }
    // Temporary labels are defined as the walk reaches them, in op order, before the op itself is
    // encoded.
    if (op->op_type == OPT_TLABEL) tlab_define(op->op_tlabel, op);
    // A data psect gets no line information, and every op in it that is not skipped goes to the
    // encoder, labels included.
    if (dataPsect) {
      emobj(op, 0);
      continue;
    }
    switch (op->op_type) {
    // These ops go to the encoder but get no LINENO entry.
    case TK_DS: case TK_ENDM: case TK_EQU: case TK_SET: case TK_TITLE:
      emobj(op, 0);
      continue;
    case OPT_LABEL:
      if (op->op_label != nullptr && strncmp(op->op_label->s_name, "__end_of", 8) == 0) continue;
      lineInfo(psect, op);
      continue;
    default:
      lineInfo(psect, op);
      emobj(op, 0);
    }
  }
}

void obj_write(FILE *out, const char *machine) {
  gObj.out = out;
  gObj.rlf = 0;
  gObj.writeFailed = 0;
  // Set before the IDENT record, because obj_put_ident starts a TEXT record that takes its name
  // and offset from this psect.
  gObj.psect = gSym.current;
  sym_defineInlined();
  obj_put_ident(machine);
  if (gObj.hasFnconf) obj_put_fnconf(gObj.fnconf[0], gObj.fnconf[1], gObj.fnconf[2], gObj.fnconfNumber);
  // obj_put_ident does not start this buffer, and symEntry needs it.
  bufStart(&gObj.sym, OBJ_SYM);
  obj_put_psects();
  obj_put_symbols();
  obj_put_dabs();
  tlab_reset();
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, i);
    if (l->pl_psect != nullptr) obj_emitPsect(l->pl_psect);
  }
  // Writes the last psect's pending bytes before psect_padTop runs.
  obj_restartText();
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, i);
    if (l->pl_psect != nullptr) psect_padTop(l->pl_psect);
  }
  obj_put_end();
}

// A TEXT record covers one unbroken run of bytes from its offset, so a jump needs a new record:
// the old one is written first, then the new header takes the new offset. The header is built from
// gObj.psect, so ps should be that psect. In the listing a new IDENT record marks the jump.
void obj_moveLocation(AsmSymbol *ps, uint64_t at, int listingMode) {
  if (listingMode) {
    ps->s_psect.p_curr = at;
    rlf_put_ident(ASM_RLF_MACHINE);
    return;
  }
  obj_flush_text();
  ps->s_psect.p_curr = at;
  obj_start_text();
}

AsmSymbol *obj_valuePsect(const AsmValue *v) {
  // Accepts psect and segment-of-psect values alike. A symbol is followed one step, to the psect
  // of its value or else that of its label's op; a constant or an operator gives null.
  if ((v->v_rtype & 127) == AV_PSECT) return v->v_base;
  if (v->v_rtype == AV_SYMBOL && v->v_base != nullptr) {
    const AsmSymbol *s = v->v_base;
    if ((s->s_value.v_rtype & 127) == AV_PSECT) return s->s_value.v_base;
    if (s->s_label != nullptr) return s->s_label->op_psect;
  }
  return nullptr;
}
