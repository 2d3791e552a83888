// Data output: cleared and persistent objects, string constants (each tail string an equate into a longer
// one), floating constants, the device configuration, the position
// directives and the start-up tail with the objects collected per space.
#include "sym.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "config.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "stringcache.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

SymDataState gSymData;

void symdata_reset(void) {
  free(gSymData.floats);
  gSymData = SymDataState{};
}

/* The name position directives give the output file: "stdout" when the
** output goes to standard output. */
static const char *sd_outName(void) { return gCg.outName != nullptr ? gCg.outName : "stdout"; }

/* The file directive of a name.  The assembler's strings know no escapes:
** a name holding a double quote goes between single quotes; one holding
** both quotes or a control character gets no directive (false). */
static int sd_fileDirective(const char *file) {
  int dq = 0, sq = 0;
  for (const unsigned char *p = (const unsigned char *)file; *p; p++) {
    if (*p < 0x20 || *p == 0x7F) return 0;
    dq |= *p == '"';
    sq |= *p == '\'';
  }
  if (dq && sq) return 0;
  if (dq) asmPrintf("\tfile\t'%s'\n", file);
  else asmPrintf("\tfile\t\"%s\"\n", file);
  return 1;
}

void emitFileLine(int32_t line, const char *file, int force) {
  if (suppress_output || gSymData.inDirective || file == nullptr) return;
  gSymData.inDirective = 1;
  int fileChanged = gSymData.lastFile == nullptr || strcmp(gSymData.lastFile, file) != 0;
  if (force || fileChanged) {
    asmEnsurePsect();
    sd_fileDirective(file);
  }
  if (strcmp(file, sd_outName()) == 0) {
    asmPrintf("\tline\t#\n");
  } else if (force || fileChanged || line != gSymData.lastLine) {
    asmPrintf("\tline\t%d\n", (int)line);
    gSymData.lastLine = (int16_t)line;
  }
  gSymData.lastFile = stringcache_add(file);
  gSymData.inDirective = 0;
}

uint32_t floatConstIndex(Node *node) {
  uint32_t size = typeSize(node->t_type);
  uint64_t quals = typeQuals(node->t_type);
  for (uint32_t i = 0; i < gSymData.floatCount; i++) {
    SymFloatConst *f = &gSymData.floats[i];
    if (f->size == size && f->value == node->t_fval && f->quals == quals) return i + 1;
  }
  if (gSymData.floatCount == gSymData.floatCap) {
    gSymData.floatCap += 20;
    SymFloatConst *n = (SymFloatConst *)realloc(gSymData.floats, gSymData.floatCap * sizeof *n);
    if (n == nullptr) alert_fatal(296);
    gSymData.floats = n;
  }
  gSymData.floats[gSymData.floatCount++] = SymFloatConst{node->t_fval, size, quals};
  return gSymData.floatCount;
}

/* Longest first; equal lengths by the higher serial. */
static int sd_stringOrder(const void *a, const void *b) {
  const StringRec *x = *(StringRec *const *)a, *y = *(StringRec *const *)b;
  if (x->sr_length != y->sr_length) return x->sr_length > y->sr_length ? -1 : 1;
  return x->sr_serial > y->sr_serial ? -1 : x->sr_serial < y->sr_serial;
}

static void sd_string(StringRec *s) {
  Node *label = newNode();
  label->t_op = O_LABEL;
  label->t_sym = s->sr_sym;
  genStatement(label);
  freeNode(label);
  emitStringBytes(s->sr_bytes, s->sr_length);
}

static void sd_strings(void) {
  if (vec_size(gLex.strings) == 0) return;
  emitObjectPsect(nullptr, gSpace.code != nullptr ? gSpace.code->v_data : nullptr, 0x200000);
  Vector *v = vec_copy(gLex.strings);
  vec_sort(v, sd_stringOrder);
  for (int pass = 0; pass < 2; pass++)
    for (uint32_t i = 0; i < vec_size(v); i++) {
      StringRec *s = (StringRec *)vec_elementAt(v, i);
      if ((s->sr_length == 0) == (pass == 0)) sd_string(s);
    }
  vec_destroy(v);
  for (uint32_t i = 0; i < vec_size(gLex.tails); i++) {
    StringRec *s = (StringRec *)vec_elementAt(gLex.tails, i);
    asmPrintf("%s\tequ\t%s+%u\n", symName(s->sr_sym), symName(s->sr_parent->sr_sym), (unsigned)s->sr_offset);
  }
}

static void sd_floats(void) {
  for (uint32_t i = 0; i < gSymData.floatCount; i++) {
    SymFloatConst *f = &gSymData.floats[i];
    emitDataPsect(i + 1, stringcache_printf("%#.17g", f->value), f->size, f->quals);
  }
}

static uint64_t sd_bytes(Vector *objects, int bits) {
  uint64_t n = 0;
  for (uint32_t i = 0; i < vec_size(objects); i++) {
    Symbol *s = (Symbol *)vec_elementAt(objects, i);
    if (typeIsBit(typeUnqual(s->s_type)) == bits) n += bits ? 1 : typeSize(s->s_type);
  }
  return bits ? (n + 7) / 8 : n;
}

void emitSpaceObjects(Vector *spaces) {
  int anyInit = 0, anyClear = 0;
  for (uint32_t i = 0; i < vec_size(spaces); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(spaces, i);
    for (int bits = 0; bits < 2; bits++)
      for (uint32_t k = 0; k < vec_size(v->v_list1); k++) {
        Symbol *s = (Symbol *)vec_elementAt(v->v_list1, k);
        if (typeIsBit(typeUnqual(s->s_type)) != bits) continue;
        if (!bits) symSetCurrentPos(s);
        emitAbsObject(s);
      }
    v->v_word1 = sd_bytes(v->v_list1, 0) + sd_bytes(v->v_list1, 1);
    for (int bits = 0; bits < 2; bits++)
      for (uint32_t k = 0; k < vec_size(v->v_list2); k++) {
        Symbol *s = (Symbol *)vec_elementAt(v->v_list2, k);
        if (typeIsBit(typeUnqual(s->s_type)) != bits) continue;
        if ((s->s_flags & ABSADDR) && !(s->s_flags & (DYNABSADDR | 0x10000000))) {
          emitEepromData(s);
          continue;
        }
        emitObjectPsect(s, v->v_data, 0);
        emitFileLine((int32_t)s->s_line, s->s_filename, 1);
        emitAbsObject(s);
      }
    v->v_word2 = sd_bytes(v->v_list2, 0) + sd_bytes(v->v_list2, 1);
    anyInit |= v->v_word2 != 0;
    anyClear |= v->v_word1 != 0;
  }
  bank_forgetAll();
  if (anyInit && (gCg.runtime & 2)) {
    emitFileLine(0, sd_outName(), 1);
    emitVornInitSections(spaces);
  }
  if (anyClear && (gCg.runtime & 4)) {
    emitFileLine(0, sd_outName(), 1);
    emitVornSectionList(spaces);
  }
}

/* The checks of a cleared or persistent object; true when it is defined
** here and so has storage to give. */
static int sd_checked(Symbol *s) {
  symSetCurrentPos(s);
  if (s->s_storage == STATVAR && !typeIsBit(typeUnqual(s->s_type)) && typeSize(s->s_type) == 0)
    alert_msg(744, symName(s));
  if (s->s_storage == GLOBVAR || s->s_storage == STATVAR) emitAbsConstSym(s);
  return !(s->s_flags & SF_DECLONLY);
}

/* Cleared objects wait in their space's list for the start-up tail;
** persistent ones are reserved at once. */
static void sd_clearedAndPersistent(void) {
  for (uint32_t i = 0; i < vec_size(gAlloc.bssList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.bssList, i);
    if (!sd_checked(s) || s->s_space == nullptr || s->s_space == SYM_NOSPACE) continue;
    if (vec_indexOf(s->s_space->v_list1, s) >= vec_size(s->s_space->v_list1)) vec_add(s->s_space->v_list1, s);
  }
  for (uint32_t i = 0; i < vec_size(gAlloc.nvList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.nvList, i);
    if (sd_checked(s)) emitAbsObject(s);
  }
}

void emitDataAndConfig(void) {
  sd_clearedAndPersistent();
  sd_strings();
  sd_floats();
  configEmit();
  if (sd_fileDirective(sd_outName())) asmPrintf("\tline\t#\n");
  emitStartup();
  emitSpaceObjects(gSpace.all);
  emitSpaceObjects(gSpace.sections);
  ivt_emitBaseInit();
  emitEndOfInit();
}
