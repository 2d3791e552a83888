// The intermediate-code writer: the header line and the string table.  The
// record writers are entry points for the declaration, statement and
// expression code; they write nothing yet.
#include "emit.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "osdep.h"
#include "sym.h"
#include "type.h"

FILE *gEmitOut;
FILE *gEmitBody;
FILE *gEmitStrings;

void emit_header(FILE *fp) { fprintf(fp, "Version %d.%d Mirabel Software Intermediate Code\n", 3, 2); }

void emit_source_position(const char *file, uint32_t line, FILE *fp) {}
void emit_symbol_position(FILE *fp, const ParseSymbol *s) {}
void emit_block_brace(int open) {}
void emit_variable(ParseSymbol *s, FILE *fp) {}
void emit_type_records(const ParseType *t, FILE *fp) {}
void emit_aggregate(ParseSymbol *tag, int kind, FILE *fp) {}
void emit_enum(ParseSymbol *tag, FILE *fp) {}
void emit_referenced(const ExprNode *e, FILE *fp) {}
void emit_expr(const ExprNode *e, FILE *fp) {}
void emit_expression_statement(const ExprNode *e, FILE *fp) {}
void emit_value_line(const ExprNode *e, FILE *fp) {}
void emit_label(uint32_t label) {}
void emit_entry_label(const ParseSymbol *fn) {}
void emit_end_label(uint32_t label) {}
void emit_body_marker(void) {}
void emit_pragma_record(FILE *fp, const char *fmt, ...) {}
void emit_asm_line(const char *text, const char *operands) {}
void emit_global_label(const char *prefix, uint32_t number) {}
const char *attribute_reference(Vector *attribs, FILE *fp) { return "~T0"; }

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
static uint8_t *gUsed;
static uint32_t gUsedCap;

uint32_t emit_stringCount(void) { return gStringCount; }

void emit_init(void) {
  gStringCount = 0;
  gLongest = 0;
  free(gUsed);
  gUsed = nullptr;
  gUsedCap = 0;
}

uint32_t record_string(const char *bytes, uint32_t length, uint64_t quals) {
  if (gStringCount == UINT32_MAX - 1) alert_msg(309);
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
  if (number >= gUsedCap) {
    uint32_t cap = number * 2 + 2;
    uint8_t *n = (uint8_t *)mem_alloc(cap);
    if (gUsed) memcpy(n, gUsed, gUsedCap);
    free(gUsed);
    gUsed = n;
    gUsedCap = cap;
  }
  gUsed[number] = 1;
}

static int emit_isUsed(uint32_t number) { return number < gUsedCap && gUsed[number]; }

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
  if (fflush(gEmitStrings) != 0 || fseek(gEmitStrings, 0, SEEK_SET) != 0) alert_msg(302, stringTempName);
  StringRec *recs = (StringRec *)mem_alloc((uint32_t)sizeof(StringRec) * gStringCount);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < gStringCount; i++) {
    StringRec r;
    if (fread(&r.sr_head, sizeof r.sr_head, 1, gEmitStrings) != 1 || r.sr_head.sh_length == 0 ||
        r.sr_head.sh_length > gLongest)
      alert_msg(301);
    r.sr_bytes = (unsigned char *)mem_alloc(r.sr_head.sh_length);
    if (fread(r.sr_bytes, 1, r.sr_head.sh_length, gEmitStrings) != r.sr_head.sh_length) alert_msg(301);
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
        if (nl <= len && memcmp(recs[i].sr_bytes + (len - nl), next->sr_bytes, nl) == 0) count = len - nl;
      }
      emit_stringRecord(fp, &recs[i], count);
    }
  }
  for (uint32_t i = 0; i < kept; i++) free(recs[i].sr_bytes);
  free(recs);
}
