// dump: prints object files record by record, as readable text.
//
//   dump [-Ofile] [-V] [--ver] [--zeldebug=...] [files ...]
//
// Every record gets a header line (number, type name, body length) and its
// fields in a layout of its own; the numbers run on across the files, and
// only the first module of each file is shown.  All names (record types,
// psect flags, relocation kinds, symbol types, FNINFO kinds, expression
// operators) come from the object format's lists.  Every field is read
// within the body: a record whose fields run past its length is
// incomplete (382), so a malformed file never reads outside the record.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>

#include "alert.h"
#include "as/common/objfmt.h"
#include "osdep.h"
#include "outfile.h"
#include "passopt.h"
#include "registry.h"
#include "zeldebug.h"

/* Expression stack depth; a longer expression is an incomplete record. */
enum { DU_STACK_MAX = 256 };

/* One expression item: its operand count, the first item of its
** subexpression, its text. */
struct DuItem {
  int operands;
  int start;        /* first item of its subexpression */
  std::string text;
};

struct DuExpr {
  DuItem items[DU_STACK_MAX];
  int count;
};

struct DumpState {
  OutFile *out;               /* -O file or stdout */
  const char *outName;        /* for messages; "stdout" */
  FILE *fp;                   /* shortcut to out->fp */
  int ascii;                  /* -V */
  uint8_t o32[4], o16[2];     /* byte positions of the current module */
  int verMajor, verMinor;     /* object code version of the current module */
  long recordNo;              /* runs on across files */
  uint8_t body[OBJ_READER_LENGTH_MAX + 1];  /* one NUL past the longest body */
  int type;                   /* the record being printed */
  uint32_t len;
  int ending;                 /* cleanExit has begun */
  DuExpr expr;                /* the expression being printed */
};
static DumpState gDu;

static void du_reset(void) {
  gDu = DumpState{};
  for (int k = 0; k < 4; k++) gDu.o32[k] = (uint8_t)k;
  gDu.o16[0] = 0;
  gDu.o16[1] = 1;
  gDu.outName = "stdout";
}

/* What was printed before a fatal message stays, in a -O file too; a signal
** leaves the file as it was (the output helper's temporary goes). */
void cleanExit(int status) {
  if (gDu.ending++ == 0 && gDu.out != nullptr) {
    OutFile *of = gDu.out;
    gDu.out = nullptr;
    outfile_commit(of);
  }
  zeldebug_packageFinish();
  exit(status);
}

static void du_passExit(int status) { cleanExit(status); }

/* ------------------------------------------------------------ the names */

static const char *du_relocName(int kind) {
  switch (kind) {
#define OBJ_X(name, nibble, text) \
  case nibble:                    \
    return text;
    OBJ_RELOC_KINDS(OBJ_X)
#undef OBJ_X
  }
  return "Unknown";
}

/* A defined symbol (type 0) shows no type name. */
static const char *du_symTypeName(int type) {
  if (type == OBJ_ST_PLAIN) return "";
  switch (type) {
#define OBJ_X(name, value) \
  case value:              \
    return #name;
    OBJ_SYM_TYPES(OBJ_X)
#undef OBJ_X
  }
  return nullptr;
}

static const char *du_fninfoName(int kind) {
  switch (kind) {
#define OBJ_X(name, value) \
  case value:              \
    return #name;
    OBJ_FNINFO_KINDS(OBJ_X)
#undef OBJ_X
  }
  return nullptr;
}

struct DuCode {
  int known;
  int operands;      /* 0 leaf, 1 unary, 2 binary */
  const char *text;  /* operator text, or the leaf's format */
};

static DuCode du_code(int code) {
  switch (code) {
#define OBJ_X(name, num, ops, text) \
  case num:                         \
    return DuCode{1, ops, text};
    OBJ_COMPLEX_CODES(OBJ_X)
#undef OBJ_X
  }
  return DuCode{0, 0, "????"};
}

/* "\t%s" for each set flag bit from bit 4 up. */
static void du_flags(uint32_t flags) {
  for (int bit = 4; bit < 16; bit++) {
    uint32_t v = 1u << bit;
    if (!(flags & v)) continue;
    const char *name = nullptr;
    switch (v) {
#define OBJ_X(n, value) \
  case value:           \
    name = #n;          \
    break;
      OBJ_PSECT_FLAGS(OBJ_X)
#undef OBJ_X
    }
    if (name != nullptr) fprintf(gDu.fp, "\t%s", name);
    else fprintf(gDu.fp, "\tUNKNOWN(0x%X)", 1u << (bit - 4));
  }
}

/* ------------------------------------------------------------ the body */

/* A cursor over the current body. */
struct DuCur {
  uint32_t pos;
};

[[noreturn]] static void du_incomplete(void) { alert_fatal(382, gDu.type, (int)gDu.len); }

static void du_need(const DuCur &c, uint32_t n) {
  if (c.pos > gDu.len || gDu.len - c.pos < n) du_incomplete();
}

static uint32_t du_u8(DuCur &c) {
  du_need(c, 1);
  return gDu.body[c.pos++];
}

static uint32_t du_u16(DuCur &c) {
  du_need(c, 2);
  const uint8_t *p = gDu.body + c.pos;
  c.pos += 2;
  return p[gDu.o16[0] & 1] | (uint32_t)p[gDu.o16[1] & 1] << 8;
}

static uint32_t du_u32(DuCur &c) {
  du_need(c, 4);
  const uint8_t *p = gDu.body + c.pos;
  c.pos += 4;
  uint32_t v = 0;
  for (int k = 0; k < 4; k++) v |= (uint32_t)p[gDu.o32[k] & 3] << (8 * k);
  return v;
}

/* A NUL-ended string that must end within the body. */
static const char *du_str(DuCur &c) {
  du_need(c, 1);
  const char *s = (const char *)gDu.body + c.pos;
  const void *nul = memchr(s, 0, gDu.len - c.pos);
  if (nul == nullptr) du_incomplete();
  c.pos += (uint32_t)((const char *)nul - s) + 1;
  return s;
}

static int du_more(const DuCur &c) { return c.pos < gDu.len; }

static const char *du_label(const char *psect) { return psect[0] ? psect : "(abs)"; }

/* At least (major, minor). */
static int du_version(int major, int minor) {
  return gDu.verMajor > major || (gDu.verMajor == major && gDu.verMinor >= minor);
}

/* A byte shown with %2.2X as a signed value (0x80 shows as FFFFFF80). */
static unsigned du_signedByte(uint32_t b) { return (unsigned)(int)(int8_t)b; }

/* ------------------------------------------------------------ expressions */


static void du_infix(int i, std::string &out);

/* The operand whose subexpression ends at item i; an operator in parentheses.
** An operand missing from a malformed expression prints nothing. */
static void du_operand(int i, std::string &out) {
  if (i < 0) return;
  if (gDu.expr.items[i].operands > 0) {
    out += '(';
    du_infix(i, out);
    out += ')';
  } else {
    du_infix(i, out);
  }
}

static int du_startOf(int i) { return i < 0 ? 0 : gDu.expr.items[i].start; }

static void du_infix(int i, std::string &out) {
  const DuItem &it = gDu.expr.items[i];
  if (it.operands == 0) {
    out += it.text;
  } else if (it.operands == 1) {
    out += it.text;
    out += ' ';
    du_operand(i - 1, out);
  } else {
    int second = i - 1 < 0 ? -1 : du_startOf(i - 1) - 1;
    if (it.text == "bit") {
      out += "bitf(";
      du_operand(i - 1, out);
      out += ',';
      du_operand(second, out);
      out += ')';
    } else {
      du_operand(i - 1, out);
      out += ' ';
      out += it.text;
      out += ' ';
      du_operand(second, out);
    }
  }
}

/* Reads one expression from the cursor and prints it in infix form.  Keys
** print as they are read; every other item is stacked with its text. */
static void du_expr(DuCur &c) {
  gDu.expr.count = 0;
  for (;;) {
    int code = (int)du_u8(c);
    if (code == OBJ_CX_END) break;
    DuCode d = du_code(code);
    if (code == OBJ_CX_KEY) {
      fprintf(gDu.fp, "\t\t\tKey: %s\n", du_str(c));
      continue;
    }
    if (gDu.expr.count == DU_STACK_MAX) du_incomplete();
    DuItem &it = gDu.expr.items[gDu.expr.count];
    char buf[32];
    it.operands = d.known ? d.operands : 0;
    if (!d.known) {
      it.text = "????";
    } else if (code == OBJ_CX_VAL) {
      snprintf(buf, sizeof buf, "0x%lX", (unsigned long)du_u32(c));
      it.text = buf;
    } else if (code == OBJ_CX_DEFINED) {
      it.text = std::string("Defined(\"") + du_str(c) + "\")";
    } else if (d.operands == 0) {
      /* A name: plain, or through its "REL %s" / "SEG %s" form. */
      const char *name = du_str(c);
      const char *pct = strstr(d.text, "%s");
      it.text = pct == nullptr ? std::string(name) : std::string(d.text, (size_t)(pct - d.text)) + name + (pct + 2);
    } else {
      it.text = d.text;
    }
    int i = gDu.expr.count++;
    if (it.operands == 0) it.start = i;
    else if (it.operands == 1) it.start = du_startOf(i - 1);
    else it.start = du_startOf(i - 1 < 0 ? -1 : du_startOf(i - 1) - 1);
    if (code == OBJ_CX_RANGE) break;
  }
  std::string out;
  if (gDu.expr.count > 0) du_infix(gDu.expr.count - 1, out);
  fprintf(gDu.fp, "\t\t%s\n", out.c_str());
}

/* ------------------------------------------------------------ records */

static void du_text(void) {
  DuCur c{0};
  uint32_t addr = du_u32(c);
  const char *name = (const char *)gDu.body + 4;
  size_t nameLen = strnlen(name, gDu.len > 4 ? gDu.len - 4 : 0);
  if (gDu.len < nameLen + 5) alert_fatal(383, (int)gDu.len);
  uint32_t start = (uint32_t)(nameLen + 5), count = gDu.len - start;
  fprintf(gDu.fp, "\t\t%s\t0x%lX\t0x%X\n", name, (unsigned long)addr, count & 0xFFFF);
  static const char hex[] = "0123456789ABCDEF";
  const uint8_t *d = gDu.body + start;
  for (uint32_t at = 0; at < count; at += 16) {
    uint32_t n = count - at < 16 ? count - at : 16;
    char line[128];
    int k = snprintf(line, sizeof line, "\t%6X:", at);
    for (uint32_t j = 0; j < n; j++) {
      line[k++] = ' ';
      line[k++] = hex[d[at + j] >> 4];
      line[k++] = hex[d[at + j] & 15];
    }
    if (gDu.ascii) {
      for (uint32_t j = n; j < 16; j++) { line[k++] = ' '; line[k++] = ' '; line[k++] = ' '; }
      line[k++] = '\t';
      for (uint32_t j = 0; j < n; j++) line[k++] = d[at + j] >= 32 && d[at + j] <= 126 ? (char)d[at + j] : '.';
    }
    line[k++] = '\n';
    fwrite(line, 1, (size_t)k, gDu.fp);
  }
}

static void du_psect(void) {
  DuCur c{0};
  uint32_t flags = du_u16(c);
  fprintf(gDu.fp, "\t\t%s", du_label(du_str(c)));
  du_flags(flags);
  fputc('\n', gDu.fp);
}

static void du_reloc(void) {
  DuCur c{0};
  while (du_more(c)) {
    uint32_t offset = du_u16(c), type = du_u8(c);
    const char *kind = du_relocName((int)OBJ_RELOC_KIND(type));
    if (OBJ_RELOC_IS_COMPLEX(type)) {
      fprintf(gDu.fp, "\t\t0x%X\t%s\t\t%d\n", offset, kind, (int)OBJ_RELOC_SIZE(type));
      du_expr(c);
    } else {
      const char *name = du_str(c);
      fprintf(gDu.fp, "\t\t0x%X\t%s\t%s\t%d\n", offset, kind, name, (int)OBJ_RELOC_SIZE(type));
    }
  }
}

/* The psect column of SYM and XSYM: an empty name shows "(abs)" only for
** the types that have a place (flags AND 6 clear). */
static const char *du_symPsect(const char *psect, uint32_t flags) {
  return psect[0] ? psect : (flags & 6) ? "" : "(abs)";
}

static void du_sym(void) {
  DuCur c{0};
  while (du_more(c)) {
    uint32_t value = du_u32(c), flags = du_u16(c);
    const char *psect = du_str(c), *name = du_str(c);
    fprintf(gDu.fp, "\t\t%s\t%s\t%lX", name, du_symPsect(psect, flags), (unsigned long)value);
    if (flags == 6) {
      fputs("\tLOCAL UNDEFINED\n", gDu.fp);
      continue;
    }
    if (flags & OBJ_SYM_GLOBAL) fputs("\tGLOBAL", gDu.fp);
    const char *t = du_symTypeName((int)(flags & OBJ_SYM_TYPE_MASK));
    if (t != nullptr) fprintf(gDu.fp, "\t%s\n", t);
    else fprintf(gDu.fp, "\tUNKNOWN(%d)\n", (int)(flags & OBJ_SYM_TYPE_MASK));
  }
}

static void du_start(void) {
  DuCur c{0};
  uint32_t addr = du_u32(c);
  fprintf(gDu.fp, "\t\t%s\t%lu\n", du_label(du_str(c)), (unsigned long)addr);
}

static void du_ident(void) {
  DuCur c{0};
  uint8_t o32[4], o16[2];
  for (int k = 0; k < 4; k++) o32[k] = (uint8_t)du_u8(c);
  for (int k = 0; k < 2; k++) o16[k] = (uint8_t)du_u8(c);
  const char *machine = du_str(c);
  gDu.verMajor = gDu.verMinor = 0;
  if (gDu.len - c.pos >= OBJ_IDENT_VERSION_BYTES) {
    gDu.verMajor = gDu.body[c.pos];
    gDu.verMinor = gDu.body[c.pos + 1];
    fprintf(gDu.fp, "\t\tObject code version\t= %d.%d\n", gDu.verMajor, gDu.verMinor);
  }
  fprintf(gDu.fp, "\t\tMachine\t\t\t= %s\n", machine);
  fprintf(gDu.fp, "\t\t32 bit order\t\t= %d %d %d %d\n", (int8_t)o32[0], (int8_t)o32[1], (int8_t)o32[2],
          (int8_t)o32[3]);
  fprintf(gDu.fp, "\t\t16 bit order\t\t= %d %d\n", (int8_t)o16[0], (int8_t)o16[1]);
  memcpy(gDu.o32, o32, 4);
  memcpy(gDu.o16, o16, 2);
}

static void du_xpsect(void) {
  DuCur c{0};
  uint32_t size = du_u32(c), reloc = du_u16(c), sel = du_u16(c);
  uint32_t space = du_u8(c), delta = du_u8(c);
  du_u8(c);
  uint32_t type = du_u8(c);
  fprintf(gDu.fp, "\t\t%s", du_label(du_str(c)));
  if (size != 0) fprintf(gDu.fp, "\tsize=%lu", (unsigned long)size);
  if (reloc != 0) fprintf(gDu.fp, "\treloc=%u", reloc);
  if (du_version(1, 0) && sel != 0) fprintf(gDu.fp, "\tsel=0x%X", sel);
  int typed = du_version(3, 0) || (gDu.verMajor >= 1 && gDu.verMinor > 0);
  if (type != 0 && typed) fprintf(gDu.fp, " type = %2.2X", du_signedByte(type));
  if (du_version(3, 3)) fprintf(gDu.fp, " space = %2.2X", du_signedByte(space));
  if (du_version(3, 4)) fprintf(gDu.fp, " delta = %2.2X", du_signedByte(delta));
  if (du_more(c)) {
    fprintf(gDu.fp, " class=%s", du_str(c));
    if (du_more(c) && du_version(3, 5)) fprintf(gDu.fp, " with=%s", du_str(c));
  }
  fputc('\n', gDu.fp);
}

static void du_segment(void) {
  DuCur c{0};
  while (du_more(c)) {
    uint32_t a = du_u32(c), b = du_u32(c), h = du_u16(c);
    du_u16(c);
    uint32_t d = du_u32(c);
    fprintf(gDu.fp, "\t\t%s\t", du_str(c));
    fprintf(gDu.fp, "%lX\t%lX\t%X\t%lX\n", (unsigned long)b, (unsigned long)a, h, (unsigned long)d);
  }
}

static void du_xsym(void) {
  DuCur c{0};
  while (du_more(c)) {
    uint32_t value = du_u32(c), flags = du_u16(c), high = du_u16(c);
    const char *psect = du_str(c), *name = du_str(c);
    fprintf(gDu.fp, "\t\t%s\t%s\t%X:%lX", name, du_symPsect(psect, flags), high, (unsigned long)value);
    if (flags & OBJ_SYM_GLOBAL) fputs("\tGLOBAL", gDu.fp);
    const char *t = du_symTypeName((int)(flags & OBJ_SYM_TYPE_MASK));
    if (t != nullptr) fprintf(gDu.fp, "\t%s\n", t);
    else fprintf(gDu.fp, "\tUNKWN(%d)\n", (int)(flags & OBJ_SYM_TYPE_MASK));
  }
}

static void du_signat(void) {
  DuCur c{0};
  while (du_more(c)) {
    uint32_t sig = du_u16(c);
    fprintf(gDu.fp, "\t\t%s\t%u\n", du_str(c), sig);
  }
}

static void du_fninfo(void) {
  DuCur c{0};
  while (du_more(c)) {
    int kind = (int)du_u8(c);
    fputs("\t\t", gDu.fp);
    switch (kind) {
    case OBJ_FI_FNCALL:
    case OBJ_FI_FNARG:
    case OBJ_FI_FNBREAK: {
      fprintf(gDu.fp, "%s\t%s -> ", du_fninfoName(kind), du_str(c));
      fprintf(gDu.fp, "%s\n", du_str(c));
      break;
    }
    case OBJ_FI_FNINDIR: {
      fprintf(gDu.fp, "FNINDIR\t%s -> ", du_str(c));
      fprintf(gDu.fp, "%d\n", (int)du_u16(c));
      break;
    }
    case OBJ_FI_FNADDR:
    case OBJ_FI_FNROOT:
      fprintf(gDu.fp, "%s\t%s\n", du_fninfoName(kind), du_str(c));
      break;
    case OBJ_FI_FNSIZE: {
      fprintf(gDu.fp, "FNSIZE\t%s ", du_str(c));
      uint32_t a = du_u32(c), b = du_u32(c);
      fprintf(gDu.fp, "%ld:%ld\n", (long)a, (long)b);
      break;
    }
    default:
      /* The kind's data has no known length: the rest is not shown. */
      fputs("FNUNKOWN\n", gDu.fp);
      return;
    }
  }
}

static void du_fnconf(void) {
  DuCur c{0};
  fprintf(gDu.fp, "\t\tPSECT %s; ", du_str(c));
  fprintf(gDu.fp, "local prefix %s; ", du_str(c));
  fprintf(gDu.fp, "arg prefix %s\n", du_str(c));
}

static void du_psectlim(void) {
  DuCur c{0};
  uint32_t limit = du_u32(c);
  du_need(c, OBJ_AT_PSECTLIM_NAME - OBJ_AT_PSECTLIM_RESERVED);
  c.pos = OBJ_AT_PSECTLIM_NAME;
  fprintf(gDu.fp, "\t\t%s", du_label(du_str(c)));
  if (limit != 0) fprintf(gDu.fp, "\tlimit=%lu", (unsigned long)limit);
  fputc('\n', gDu.fp);
}

static void du_listreloc(void) {
  DuCur c{0};
  fprintf(gDu.fp, "\t\t'%s' -> ", du_str(c));
  fprintf(gDu.fp, "'%s'\n", du_str(c));
}

static void du_lrtext(void) {
  size_t n = strnlen((const char *)gDu.body, gDu.len);
  if (n > 0 && gDu.body[n - 1] == '\n') n--;
  fprintf(gDu.fp, "\t\t'%.*s'\n", (int)n, (const char *)gDu.body);
}

static void du_lrreloc(void) {
  DuCur c{0};
  while (du_more(c)) {
    du_need(c, 7);
    uint32_t type = gDu.body[c.pos + OBJ_AT_LR_RELOC_TYPE];
    c.pos += 7;
    fprintf(gDu.fp, "\t\tRELOC %2.2X ", type);
    du_expr(c);
    du_u8(c);
  }
}

static void du_condexpr(void) {
  DuCur c{0};
  du_expr(c);
}

static void du_dabs(void) {
  DuCur c{0};
  while (du_more(c)) {
    uint32_t space = du_u8(c), addr = du_u32(c), size = du_u32(c);
    const char *name = du_str(c);
    fprintf(gDu.fp, "\t\tDABS\t%u,0x%lX,%lu", space, (unsigned long)addr, (unsigned long)size);
    if (name[0]) fprintf(gDu.fp, ",%s", name);
    fputc('\n', gDu.fp);
  }
}

static void du_fnalign(void) {
  DuCur c{0};
  fprintf(gDu.fp, "\t\tList: %d\n", (int)du_u16(c));
  while (du_more(c)) fprintf(gDu.fp, "\t\t\t%s\n", du_str(c));
}

static void du_psectbound(void) {
  DuCur c{0};
  uint32_t nameAt = du_u8(c), flags = du_u16(c), start = du_u32(c), end = du_u32(c);
  uint32_t space = du_u8(c), delta = du_u8(c);
  c.pos = nameAt;
  fprintf(gDu.fp, "\t\t%s", du_label(du_str(c)));
  fprintf(gDu.fp, "\tstart=%4.4lX", (unsigned long)start);
  fprintf(gDu.fp, "\tend=%4.4lX", (unsigned long)end);
  fprintf(gDu.fp, " delta = %2.2X", du_signedByte(delta));
  fprintf(gDu.fp, " space = %d", (int)(int8_t)space);
  if (du_more(c)) fprintf(gDu.fp, " class=%s", du_str(c));
  du_flags(flags);
  fputc('\n', gDu.fp);
}

/* The layouts, one per record type. */
static void du_body(void) {
  switch (gDu.type) {
  case OBJ_TEXT: du_text(); break;
  case OBJ_PSECT: du_psect(); break;
  case OBJ_RELOC: du_reloc(); break;
  case OBJ_SYM: du_sym(); break;
  case OBJ_START:
  case OBJ_SEGSTART: du_start(); break;
  case OBJ_END: fputc('\n', gDu.fp); break;
  case OBJ_IDENT: du_ident(); break;
  case OBJ_XPSECT: du_xpsect(); break;
  case OBJ_SEGMENT: du_segment(); break;
  case OBJ_XSYM: du_xsym(); break;
  case OBJ_SIGNAT: du_signat(); break;
  case OBJ_FNINFO: du_fninfo(); break;
  case OBJ_FNCONF: du_fnconf(); break;
  case OBJ_PSECTLIM: du_psectlim(); break;
  case OBJ_LISTRELOC: du_listreloc(); break;
  case OBJ_LR_TEXT: du_lrtext(); break;
  case OBJ_LR_RELOC: du_lrreloc(); break;
  case OBJ_COND_EXPR: du_condexpr(); break;
  case OBJ_DABS: du_dabs(); break;
  case OBJ_FNALIGN: du_fnalign(); break;
  case OBJ_PSECTBOUND: du_psectbound(); break;
  default: break; /* type 21: the header line only */
  }
}

/* Until the first END record or fewer than three bytes are left. */
static void du_file(const char *name) {
  FILE *in = fopen(name, "rb");
  if (in == nullptr) alert_fatal(141, "input", name);
  uint8_t head[OBJ_HEAD_SIZE];
  while (fread(head, 1, OBJ_HEAD_SIZE, in) == OBJ_HEAD_SIZE) {
    gDu.recordNo++;
    gDu.len = head[0] | (uint32_t)head[1] << 8;
    gDu.type = head[2];
    if (gDu.type == 0 || gDu.type > OBJ_PSECTBOUND) alert_fatal(380, gDu.type, (int)gDu.len);
    if (gDu.len > OBJ_READER_LENGTH_MAX) alert_fatal(381, obj_recordTypeText(gDu.type), (int)gDu.len);
    if (fread(gDu.body, 1, gDu.len, in) != gDu.len) alert_fatal(382, gDu.type, (int)gDu.len);
    gDu.body[gDu.len] = 0;
    fprintf(gDu.fp, "\t%ld\t%s\t%u\n", gDu.recordNo, obj_recordTypeText(gDu.type), gDu.len);
    du_body();
    if (gDu.type == OBJ_END) break;
  }
  fclose(in);
}

/* dump's rows: -O and -V of its own; of the common set only --ver and
** --zeldebug=. */
static void du_onOutput(const char *value, const char *word) {
  if (value[0] == 0) return;
  if (gDu.out != nullptr) {
    OutFile *of = gDu.out;
    gDu.out = nullptr;
    outfile_abort(of);
  }
  gDu.out = outfile_open(value);
  if (gDu.out == nullptr) alert_fatal(378, "output", value);
  gDu.fp = gDu.out->fp;
  gDu.outName = value;
}

static void du_onAscii(const char *value, const char *word) { gDu.ascii = 1; }

static const PassOptRow kDumpRows[] = {
  {"-O", PASSOPT_VALUE, du_onOutput},
  {"-V", PASSOPT_VALUE, du_onAscii},
  {"--edf=", PASSOPT_VALUE, nullptr},
  {"--emax=", PASSOPT_VALUE, nullptr},
  {"--disl=", PASSOPT_VALUE, nullptr},
  {"--msgdisable=", PASSOPT_VALUE, nullptr},
  {"-E", PASSOPT_VALUE, nullptr},
  {"-W", PASSOPT_VALUE, nullptr},
  {nullptr, 0, nullptr},
};

int main(int argc, char **argv) {
  du_reset();
  gDu.fp = stdout;
  zeldebug_setTraceName("dump");
  osdep_cleanOnSignals();
  passopt_reset();
  passopt.progName = "dump";
  passopt.exitFn = du_passExit;
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  int files = 0;
  for (int i = 1; i < n; i++) {
    const char *w = words[i];
    if (w[0] != '-') { files++; continue; }
    if (strcasecmp(w, "--ver") == 0) w = "--ver";
    if (passopt_apply(kDumpRows, w)) continue;
    /* Any other "--" word is -V; any other letter is ignored. */
    if (w[1] == '-') gDu.ascii = 1;
  }
  if (zeldebug_flags) zeldebug_logArgv(n, words);
  if (files == 0) du_file("l.obj");
  for (int i = 1; i < n; i++)
    if (words[i][0] != '-') du_file(words[i]);
  gDu.ending = 1;
  if (gDu.out != nullptr) {
    OutFile *of = gDu.out;
    gDu.out = nullptr;
    if (outfile_commit(of) != 0) alert_fatal(413, gDu.outName);
  } else if (fflush(stdout) != 0 || ferror(stdout)) {
    alert_fatal(413, gDu.outName);
  }
  zeldebug_packageFinish();
  return 0;
}
