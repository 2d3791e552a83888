// lkout: text output, entry point, end, binary image and listing fix-up (see lkout.h).
#include "lkout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "lkio.h"
#include "lkopt.h"
#include "lkqdb.h"
#include "lksym.h"
#include "objfmt.h"
#include "outfile.h"
#include "stringcache.h"

// Turns TEXT and entry records into output and patches listings. text_relocate loads a record into
// lkout and replaces its address with the load address; twrite then writes the bytes up to
// lkout.text.patchedEnd, and twrite_flush the rest. lkout holds one pending text, so it is flushed
// before another record is written. Both entry records share startSeen, which finish_output reads
// to decide whether an empty START is due. list_reloc borrows the record reader and the fixup code
// and puts their state back afterwards.
LkOutState lkout;
// The load address that lies at file offset 0 of a raw image.
static uint32_t gImageBase;

void lkout_reset(void) {
  memset(&lkout, 0, sizeof lkout);
  gImageBase = 0;
}

void lkout_setBinary(uint32_t base) { gImageBase = base; }

/* Reads the TEXT body into the pending text; 0 when it is malformed. */
static int readText(void) {
  // The body is a 4-byte address, a name with its null byte, then the data. For the name "text"
  // pos ends at 9, so nameLen is 4.
  if (!lkio_need(0, 4)) return 0;
  uint32_t pos = 4;
  const char *name = lkio_name(&pos);
  if (name == nullptr) return 0;
  uint32_t nameLen = pos - 5;
  if ((int)lkio.recLen - 4 - (int)(nameLen + 1) < 0) {
    alert_msg(516, (int)lkio.recLen, 4, (int)nameLen);
    return 0;
  }
  memcpy(lkout.rec, lkio.rec, lkio.recLen);
  lkout.recLen = lkio.recLen;
  lkout.nameLen = nameLen;
  lkout.psect = lksym_psectOwn(name);
  lkout.text.data = lkout.rec + pos;
  lkout.text.len = lkio.recLen - pos;
  lkout.text.delta = lkout.psect->sy_ps->ps_delta;
  lkout.text.patchedEnd = 0;
  lkout.written = 0;
  return 1;
}

// Raises ps_modsize to the highest end seen. readText overwrites lkout.rec, so no text may be
// pending here.
void text_extent(void) {
  if (!readText()) return;
  LinkSymbol *p = lkout.psect;
  Psect *ps = p->sy_ps;
  uint32_t end = get32(lkout.rec) + lkout.text.len;
  if (p->sy_flags & SY_ABS) end -= ps->ps_link;
  if (end > ps->ps_modsize) {
    if (ps->ps_modsize == 0) vec_addNotPresent(lksym.touched, p);
    ps->ps_modsize = end;
  }
}

void text_relocate(void) {
  // The previous text must go out first, because readText overwrites lkout.rec and the written
  // count.
  twrite_flush();
  out_flush();
  if (!readText()) return;
  LinkSymbol *p = lkout.psect;
  Psect *ps = p->sy_ps;
  uint32_t addr = get32(lkout.rec) + lksym_partStart(p);
  uint32_t stored = addr;
  lkout.text.base = addr;
  // Fields are computed for the link address, but the text is stored at the load address. With
  // offset 0x10, part start 0x20, link 0x100 and load 0x400, text.base becomes 0x130 and stored
  // 0x430. With -R both stay 0x30.
  if (!lkopt.reloc && !(p->sy_flags & SY_BOUNDS)) {
    /* A psect appended to another lies at its offset inside that one. */
    LinkSymbol *t = lksym_target(p);
    uint32_t link = ps->ps_link, load = ps->ps_load;
    if (t != p) {
      link = t->sy_ps->ps_link + ps->ps_link;
      load = t->sy_ps->ps_load + ps->ps_link;
    }
    lkout.text.base = addr + link;
    stored = addr + load;
  }
  put32(lkout.rec, stored);
  lkout.lastBase = lkout.text.base;
  // The offset comes from lkio.rec, because the copy in lkout.rec now holds the load address.
  uint32_t end = get32(lkio.rec) + lkout.text.len;
  if (end > ps->ps_modsize) {
    if (ps->ps_modsize == 0) vec_addNotPresent(lksym.touched, p);
    ps->ps_modsize = end;
  }
  lkout.pending = 1;
}

// Writes the bytes from written to upto as a piece of their own and moves the pending address on.
// A 16-byte text at 0x100 patched up to byte 6 leaves as 6 bytes at 0x100 and 10 bytes at 0x106.
static void writeText(uint32_t upto) {
  if (!lkout.pending || upto <= lkout.written) return;
  if (lkout.psect->sy_flags & SY_NOTE) lkqdb_note(lkout.psect, lkout.text.data + lkout.written, upto - lkout.written);
  if (lkopt.symOnly || lkio.outSuppressed) {
    lkout.written = upto;
    return;
  }
  uint32_t n = upto - lkout.written;
  const uint8_t *data = lkout.text.data + lkout.written;
  uint32_t addr = get32(lkout.rec);
  if (lkio.binary) {
    // Below the base the unsigned difference would wrap to a huge file offset.
    if (addr < gImageBase) alert_fatal(989, (unsigned long)gImageBase);
    if (fseek(lkio.out->fp, (long)(addr - gImageBase), SEEK_SET) != 0) alert_fatal(417, lkio.outName);
    lkio_write(data, n);
  } else {
    uint8_t head[3];
    // The length counts the body without the 3-byte head: address, name with its null, and data.
    // The name "text" with 16 data bytes gives 25.
    uint32_t len = lkout.nameLen + 5 + n;
    head[0] = (uint8_t)len;
    head[1] = (uint8_t)(len >> 8);
    head[2] = OBJ_TEXT;
    lkio_write(head, 3);
    lkio_write(lkout.rec, 4 + lkout.nameLen + 1);
    lkio_write(data, n);
  }
  put32(lkout.rec, addr + n);
  lkout.written = upto;
}

void twrite(void) { writeText(lkout.text.patchedEnd); }

void twrite_flush(void) {
  if (!lkout.pending) return;
  writeText(lkout.text.len);
  lkout.pending = 0;
}

static void entryRecord(uint32_t type, uint32_t value, const char *psect) {
  twrite_flush();
  out_flush();
  uint32_t n = (uint32_t)strlen(psect) + 1;
  uint8_t *p = out_begin(type, 4 + n);
  put32(p, value);
  memcpy(p + 4, psect, n);
  out_advance(4 + n);
  out_flush();
}

/* START and SEGSTART: only one entry per link (501); the psect the record
** names, or null when there is nothing to write. */
static LinkSymbol *entryPsect(const char **name) {
  if (lkout.startSeen) {
    alert_msg(501);
    return nullptr;
  }
  // Set before the checks that may give up, so a second entry record gives 501 even if the first
  // wrote nothing.
  lkout.startSeen = 1;
  if (lkio.binary || !lkio_need(0, 4)) return nullptr;
  uint32_t pos = 4;
  *name = lkio_name(&pos);
  if (*name == nullptr) return nullptr;
  return psect_find(*name);
}

void start_record(void) {
  const char *name;
  LinkSymbol *p = entryPsect(&name);
  if (p == nullptr) return;
  Psect *ps = p->sy_ps;
  // The part start and link address are divided by ps_delta to match the record's value: 0x200 at
  // delta 2 adds 0x100.
  uint32_t part = lksym_partStart(p) + (lkopt.reloc ? 0 : ps->ps_link);
  entryRecord(OBJ_START, get32(lkio.rec) + part / ps->ps_delta, name);
}

void segstart_record(void) {
  const char *name;
  LinkSymbol *p = entryPsect(&name);
  if (p == nullptr) return;
  p->sy_flags |= SY_SELUSED;
  entryRecord(OBJ_SEGSTART, get32(lkio.rec) + (lkopt.reloc ? 0 : p->sy_ps->ps_selector), name);
}

void finish_output(void) {
  twrite_flush();
  out_flush();
  if (!lkout.startSeen && !lkopt.reloc && !lkio.binary && !lkopt.symOnly) {
    alert_msg(528);
    entryRecord(OBJ_START, 0, "");
  }
  if (!lkio.binary) {
    uint8_t *p = out_begin(OBJ_END, 2);
    p[0] = p[1] = 0;
    out_advance(2);
    out_flush();
  }
}

/* ---- listing fix-up ---- */

static const char *realDir(const char *dir) {
  char buf[PATH_MAX];
  // A null or empty name means the current directory. A name that cannot be resolved gives null,
  // which inside answers with 0.
  if (realpath(dir && *dir ? dir : ".", buf) == nullptr) return nullptr;
  return stringcache_add(buf);
}

static int inside(const char *dir, const char *root) {
  if (dir == nullptr || root == nullptr) return 0;
  size_t n = strlen(root);
  if (strncmp(dir, root, n) != 0) return 0;
  // A prefix counts only at a component boundary: with root "/a/b", "/a/b/c" is inside and "/a/bc"
  // is not. The root "/" already ends in its slash.
  return dir[n] == 0 || dir[n] == '/' || (n == 1 && root[0] == '/');
}

int lkout_listingAllowed(const char *path, const char *objDir, const char *outDir) {
  if (path == nullptr || *path == 0) return 0;
  for (const char *p = path; *p;) {
    const char *e = strchr(p, '/');
    size_t n = e ? (size_t)(e - p) : strlen(p);
    // Only a whole component of two dots is refused; "a..b" passes.
    if (n == 2 && p[0] == '.' && p[1] == '.') return 0;
    p += n;
    while (*p == '/') p++;
  }
  struct stat st;
  // lstat looks at the entry itself, where stat would follow the link. A file that does not exist
  // yet passes.
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return 0;
  const char *slash = strrchr(path, '/');
  const char *dir = slash == nullptr ? "." : slash == path ? "/" : stringcache_prefix(path, (uint32_t)(slash - path));
  const char *real = realDir(dir);
  return inside(real, realDir(objDir)) || inside(real, realDir(outDir));
}

static const char *dirOf(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return stringcache_prefix(path, (uint32_t)(slash - path));
}

static void appendDigits(FILE *fp, const uint8_t *v, uint32_t digits) {
  if (digits < 1 || digits > 8) return;
  uint32_t value;
  if (digits <= 2) value = v[0] & (digits == 1 ? 0xF : 0xFF);
  else if (digits <= 4) value = get16(v);
  else value = get32(v);
  // Keeps the low digits: 0x1234 with digits 3 prints 234. Eight digits skip the mask, since
  // shifting a 32-bit value by 32 is undefined.
  if (digits < 8) value &= (1u << (4 * digits)) - 1;
  fprintf(fp, "%.*X", (int)digits, value);
}

void list_reloc(void) {
  if (lkopt.norlf || lkopt.reloc) return;
  uint32_t pos = 0;
  const char *rlfName = lkio_name(&pos);
  const char *lstName = rlfName ? lkio_name(&pos) : nullptr;
  if (lstName == nullptr) return;
  // The loop below reads further records through lkio, so both names are taken out of this one
  // first.
  rlfName = stringcache_add(rlfName);
  lstName = stringcache_add(lstName);
  LkInput *in = (LkInput *)vec_elementAt(lkio.inputs, (uint32_t)lkio.fileIndex);
  const char *objDir = dirOf(in->name);
  FILE *rlf = fopen(rlfName, "rb");
  if (rlf == nullptr && rlfName[0] != '/') {
    rlf = fopen(stringcache_join(objDir, rlfName), "rb");
    if (rlf != nullptr && lstName[0] != '/') lstName = stringcache_join(objDir, lstName);
  }
  if (rlf == nullptr) {
    alert_msg(524, rlfName);
    return;
  }
  /* The listing name comes from object data: it is written only for an
  ** object file's own record, inside the object's or the output's
  ** directory, and never through a symbolic link. */
  if (lkio.libName != nullptr || !lkout_listingAllowed(lstName, objDir, dirOf(lkio.outName))) {
    fclose(rlf);
    errno = EACCES;
    alert_msg(524, lstName);
    return;
  }
  OutFile *of = outfile_open(lstName);
  if (of == nullptr) {
    fclose(rlf);
    alert_msg(524, lstName);
    return;
  }
  static char rlfBuffer[28672];
  setvbuf(rlf, rlfBuffer, _IOFBF, sizeof rlfBuffer);
  uint32_t savedCount = lkio.recCount;
  lkio.listing = 1;
  lkreloc.quiet = 1;
  int suppress = 0;
  for (;;) {
    uint8_t head[3];
    long at = ftell(rlf);
    // Peeks at the head to notice the end of the file, then seeks back so that lkio_readRecord
    // gets the whole record.
    if (fread(head, 1, 3, rlf) != 3) break;
    fseek(rlf, at, SEEK_SET);
    if (lkio_readRecord(rlf) != 1) break;
    uint32_t t = lkio.recType;
    if (t == OBJ_IDENT) continue;
    if (t == OBJ_LR_TEXT) {
      if (!suppress && lkio.recLen) fwrite(lkio.rec, 1, lkio.recLen, of->fp);
      continue;
    }
    if (t == OBJ_COND_EXPR) {
      uint32_t p = 0, v = 1;
      // A nonzero condition drops text and fields until the next condition; one that cannot be
      // evaluated drops nothing.
      suppress = eval_complex(&p, 0, &v, 4) && v != 0 ? 1 : 0;
      continue;
    }
    if (t != OBJ_LR_RELOC) break;
    if (suppress) continue;
    twrite_flush();
    out_flush();
    if (!lkio_need(0, 7)) continue;
    uint8_t value[4];
    put32(value, get32(lkio.rec));
    uint32_t offset = lkio.rec[4], type = lkio.rec[5], digits = lkio.rec[6] & 15;
    LkText vt = {value, 4, lkout.lastBase, 1, 0};
    LkText *saved = lkreloc.text;
    // Makes apply_fixup patch the four bytes of value instead of the object's text.
    lkreloc.text = &vt;
    uint32_t p = 7, result = 0;
    if (eval_complex(&p, offset, &result, type)) {
      // These types hold a distance from the field: result 0x1234 with lastBase 0x1200 and offset
      // 2 becomes 0x32.
      if ((type & 0xF0) == 0x70) result -= lkout.lastBase + offset;
      apply_fixup(offset, type, result, 0);
    }
    lkreloc.text = saved;
    appendDigits(of->fp, value, digits);
  }
  lkio.listing = 0;
  lkreloc.quiet = 0;
  lkio.recCount = savedCount;
  fclose(rlf);
  if (outfile_commit(of) != 0) alert_fatal(413, "list file");
  // The nested reads left their own record type here.
  lkio.recType = OBJ_LISTRELOC;
}
