/*
 * Tells what kind a file is, from its extension and its content, and copies files. fileid picks by
 * extension and falls back on scan, which tries the intermediate-code, object, ELF and library
 * tests in turn; these open the path themselves and report failure as 0. The tests on a FILE
 * pointer read from the current position, so the library test can seek to a module and reuse them.
 * getrec passes the type of the record it read to fileid_is_obj_fp through the global
 * fileutils_recType. A traced function pairs its FU_ENTER with one FU_EXIT on each way out.
 */
#include "fileutils.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "freecache.h"
#include "osdep.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Written by getrec only after a whole record was read; a failed call leaves the type of the one
// before, so check the return value first.
uint8_t fileutils_recType;

/* Entry and exit lines of the traced operations (any flag bit set). */
#define FU_ENTER(fn, ...) (zeldebug_flags ? zeldebug_enter(__FILE__, __LINE__, fn, __VA_ARGS__) : (void)0)
#define FU_EXIT(fn, ...) (zeldebug_flags ? zeldebug_exit(__FILE__, __LINE__, fn, __VA_ARGS__) : (void)0)

static const char *const fu_recNames[FU_REC_BOUND + 1] = {
    "",           "TEXT",      "PSECT",     "RELOC",   "SYM",       "START",   "END",
    "IDENT",      "XPSECT",    "SEGMENT",   "XSYM",    "SIGNAT",    "FNINFO",  "FNCONF",
    "SEGSTART",   "PSECTLIM",  "LISTRELOC", "LR_TEXT", "LR_RELOC",  "COND_EXPR", "DABS",
    "Unknown",    "FNALIGN",   "PSECTBOUND", "RECRANGE"};

static const char *fu_recName(unsigned type) { return type <= FU_REC_BOUND ? fu_recNames[type] : "Unknown"; }

static uint16_t fu_le16(const unsigned char *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
// Each byte is widened first, as an int shifted by 24 would overflow for a top byte of 0x80 or
// more. Bytes 78 56 34 12 give 0x12345678.
static uint32_t fu_le32(const unsigned char *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Text after the path's last "."; empty when there is none. */
static const char *fu_ext(const char *path) {
  const char *e = osdep_extension(path);
  return *e == '.' ? e + 1 : e;
}

/* ------------------------------------------------------ extension check */

const char *valid_ext(const char *path, const char *list) {
  const char *ext = fu_ext(path);
  if (*ext == '\0') {
    DB_TRACEF("file \"%s\" has no extension", path);
    return nullptr;
  }
  Vector *items = stringcache_split(list, ",;:");
  const char *found = nullptr;
  for (uint32_t i = 0; i < vec_size(items) && found == nullptr; i++) {
    const char *item = (const char *)vec_elementAt(items, i);
    // The comparison is case-sensitive and covers the whole extension, so "parn:o" accepts x.o but
    // not x.O or x.obj.
    if (strcmp(ext, item) == 0) {
      found = item;
    } else {
      DB_TRACEF("file \"%s\" does not match extension \"%s\"", path, item);
    }
  }
  vec_destroy(items);
  if (found) DB_TRACEF("found extension \"%s\"", found);
  return found;
}

/* ------------------------------------------------ intermediate-code test */

int fileid_is_parn_fp(FILE *fp) {
  static const char banner[] = "Mirabel Software Intermediate Code";
  FU_ENTER("fileid_is_parn_fp", nullptr);
  unsigned char buf[61];
  size_t n = fp ? fread(buf, 1, 60, fp) : 0;
  if (n < 42) {
    FU_EXIT("fileid_is_parn_fp", "%s", "short read from file");
    return 0;
  }
  buf[n] = '\0';
  int ok = 0;
  if (memcmp(buf, "Version", 7) == 0) {
    // Skips the version text up to the first letter, then needs the whole banner inside the bytes
    // read. For "Version 1.0 " followed by the banner, i stops at 12, and with 60 bytes read 48
    // remain for the 34 compared.
    size_t i = 7;
    while (i < n && buf[i] != '\0' && !((buf[i] >= 'A' && buf[i] <= 'Z') || (buf[i] >= 'a' && buf[i] <= 'z'))) i++;
    ok = n - i >= sizeof banner - 1 && memcmp(buf + i, banner, sizeof banner - 1) == 0;
  }
  FU_EXIT("fileid_is_parn_fp", "%s", ok ? "file identified as a parn file" : "file doesn't have parn markers");
  return ok;
}

static int fu_parnTest(const char *path) {
  FILE *fp = fopen(path, "re");
  if (fp == nullptr) {
    DB_TRACEF("could not open file \"%s\"", path);
    return 0;
  }
  int r = fileid_is_parn_fp(fp);
  fclose(fp);
  return r;
}

int fileid_is_parn(const char *path) {
  FU_ENTER("fileid_is_parn", "\"%s\"", path);
  int r = 0;
  if (valid_ext(path, "parn:o") == nullptr) {
    FU_EXIT("fileid_is_parn", "file \"%s\" does not have a valid extention", path);
    return 0;
  }
  r = fu_parnTest(path);
  FU_EXIT("fileid_is_parn", "%d", r);
  return r;
}

/* ------------------------------------------------------- object records */

int getrec(FILE *fp) {
  FU_ENTER("getrec", nullptr);
  if (fp == nullptr) {
    FU_EXIT("getrec", "%s", "no valid file pointer");
    return 0;
  }
  unsigned char hdr[3];
  if (fread(hdr, 1, 3, fp) != 3) {
    FU_EXIT("getrec", "%s", "short read from file");
    return 0;
  }
  // Three header bytes: the length, low byte first, then the type; the length doesn't include
  // them. 05 00 01 is a TEXT record with 5 more bytes.
  unsigned len = fu_le16(hdr);
  unsigned type = hdr[2];
  if (type < 1 || type > FU_REC_LAST) {
    FU_EXIT("getrec", "Unknown record type: %d", (int)type);
    return 0;
  }
  // Must precede the read: body has room for 512 bytes, while the length field can hold up to
  // 65535.
  if (len > 512) {
    FU_EXIT("getrec", "Record too long: \"%s\" (%d)", fu_recName(type), (int)len);
    return 0;
  }
  unsigned char body[512];
  // The body is read just to move past it and to prove that it's complete; its content is dropped.
  // A length of 0 passes.
  if (fread(body, 1, len, fp) != len) {
    FU_EXIT("getrec", "Incomplete record: \"%s\" (%d)", fu_recName(type), (int)len);
    return 0;
  }
  fileutils_recType = (uint8_t)type;
  FU_EXIT("getrec", "%s", fu_recName(type));
  return 1;
}

int fileid_is_obj_fp(FILE *fp) {
  FU_ENTER("fileid_is_obj_fp", nullptr);
  // An unbroken chain of valid records up to an END record makes the file an object. What follows
  // END isn't read, which lets this work on a module in the middle of a library. A file without
  // END also ends the loop, as getrec fails at end of file.
  for (;;) {
    if (!getrec(fp)) {
      FU_EXIT("fileid_is_obj_fp", "%s", "not an object file");
      return 0;
    }
    DB_TRACEF("\tRECORD: %s", fu_recName(fileutils_recType));
    if (fileutils_recType == FU_REC_END) break;
  }
  FU_EXIT("fileid_is_obj_fp", "%s", "Identified file as an object file");
  return 1;
}

static int fu_objTest(const char *path) {
  FILE *fp = fopen(path, "rbe");
  if (fp == nullptr) {
    DB_TRACEF("Could not open: \"%s\"", path);
    return 0;
  }
  int r = fileid_is_obj_fp(fp);
  fclose(fp);
  return r;
}

int fileid_is_obj(const char *path) {
  FU_ENTER("fileid_is_obj", "\"%s\"", path);
  if (valid_ext(path, "obj:o") == nullptr) {
    FU_EXIT("fileid_is_obj", "file \"%s\" doe not have a known extension", path);
    return 0;
  }
  int r = fu_objTest(path);
  FU_EXIT("fileid_is_obj", "%d", r);
  return r;
}

const char *getString(FILE *fp) {
  FU_ENTER("getString", nullptr);
  uint32_t size = 1000;
  // No terminator is stored when the file ends first, so the code counts on mem_alloc giving
  // zero-filled memory.
  char *buf = (char *)mem_alloc(size);
  uint32_t n = 0;
  int terminated = 0;
  for (;;) {
    int c = getc(fp);
    if (c == EOF) break;
    if (n == size) {
      /* The longest accepted string fills a 32000-byte buffer with its zero byte. */
      if (size + 1000 > 32000) {
        DB_TRACEF("expected string has exceeded reasonable length");
        free(buf);
        FU_EXIT("getString", "%s", "none");
        return nullptr;
      }
      DB_TRACEF("copying string to new, larger buffer, deallocating old buffer");
      char *bigger = (char *)mem_alloc(size + 1000);
      memcpy(bigger, buf, n);
      free(buf);
      buf = bigger;
      size += 1000;
    }
    buf[n++] = (char)c;
    if (c == '\0') {
      terminated = 1;
      break;
    }
  }
  if (!terminated && n == size) {
    /* End of file right at the end of a full buffer: the text still needs its zero byte. */
    if (size + 1000 > 32000) {
      DB_TRACEF("expected string has exceeded reasonable length");
      free(buf);
      FU_EXIT("getString", "%s", "none");
      return nullptr;
    }
    char *bigger = (char *)mem_alloc(size + 1000);
    memcpy(bigger, buf, n);
    free(buf);
    buf = bigger;
  }
  // Text cut off by the end of the file is returned like a finished string, and an immediate end
  // gives an empty one; null means too long.
  const char *s = stringcache_add(buf);
  free(buf);
  FU_EXIT("getString", "\"%s\"", s);
  return s;
}

/* --------------------------------------------------------- library test */

struct FuModule {
  const char *name;
  // Counted from the end of the directory, since its length isn't known until all entries are
  // read.
  uint32_t offset;
};

/* 0 none, 1 objects only, 2 intermediate code only, 3 both. */
static int fu_libraryTest(const char *path) {
  FILE *fp = fopen(path, "rbe");
  if (fp == nullptr) {
    DB_TRACEF("Cannot open file: \"%s\"", path);
    return 0;
  }
  int result = 0;
  unsigned char hdr[4];
  FuModule *mods = nullptr;
  uint32_t count = 0;
  // dirSize starts with the 4 header bytes. These variables are declared before the first goto,
  // because C++ forbids jumping over an initialised declaration into its scope; the braces around
  // objs further down serve the same end.
  uint64_t dirSize = 4, offset = 0;
  if (fread(hdr, 1, 4, fp) != 4) goto done;
  count = fu_le16(hdr + 2);
  mods = (FuModule *)mem_alloc((uint32_t)(count ? count : 1) * sizeof(FuModule));
  for (uint32_t m = 0; m < count; m++) {
    unsigned char ent[12];
    if (fread(ent, 1, 12, fp) != 12) goto done;
    uint32_t nsyms = fu_le16(ent + 2);
    uint32_t size = fu_le32(ent + 4);
    const char *name = getString(fp);
    if (name == nullptr || *name == '\0') goto done;
    mods[m].name = name;
    mods[m].offset = (uint32_t)offset;
    DB_TRACEF("Found module: \"%s\"", name);
    offset += size;
    // 13 is the 12-byte entry plus the name's zero byte, and each symbol adds 2, for its leading
    // byte and zero byte. One module "a.o" with the symbol "_main" gives 4 + 16 + 7 = 27, the
    // place where its data begins.
    dirSize += 13 + strlen(name);
    for (uint32_t s = 0; s < nsyms; s++) {
      if (getc(fp) == EOF) goto done;
      const char *sym = getString(fp);
      if (sym == nullptr || *sym == '\0') goto done;
      dirSize += 2 + strlen(sym);
    }
  }
  {
    int objs = 0, parns = 0;
    // Stops once both kinds are seen. A module of neither kind is passed over without failing the
    // library.
    for (uint32_t m = 0; m < count && !(objs && parns); m++) {
      long at = (long)(dirSize + mods[m].offset);
      // The object test moves the file position, so the module's start is sought again before the
      // second test.
      if (fseek(fp, at, SEEK_SET) == 0 && fileid_is_obj_fp(fp)) {
        objs = 1;
      } else if (fseek(fp, at, SEEK_SET) == 0 && fileid_is_parn_fp(fp)) {
        parns = 1;
      }
    }
    result = (objs ? 1 : 0) | (parns ? 2 : 0);
  }
done:
  free(mods);
  fclose(fp);
  if (result == 3) DB_TRACEF("Identified as a library containing parn and obj files");
  else if (result == 2) DB_TRACEF("Identified as a library containing parn files");
  else if (result == 1) DB_TRACEF("Identified as a library containing obj files");
  return result;
}

int fileid_is_library(const char *path) {
  FU_ENTER("fileid_is_library", "\"%s\"", path);
  int r = valid_ext(path, "lib:lpp:a") ? fu_libraryTest(path) : 0;
  FU_EXIT("fileid_is_library", "%d", r);
  return r;
}

/* ------------------------------------------------------------- ELF test */

FileKind which_elf(const char *path) {
  FU_ENTER("which_elf", "\"%s\"", path);
  FILE *fp = fopen(path, "re");
  if (fp == nullptr) {
    FU_EXIT("which_elf", "could not open input file \"%s\"", path);
    return 0;
  }
  // 52 bytes is the size of a 32-bit ELF header; a shorter file is refused.
  unsigned char h[52];
  size_t n = fread(h, 1, sizeof h, fp);
  fclose(fp);
  if (n < sizeof h) {
    FU_EXIT("which_elf", "could not read input file \"%s\"", path);
    return 0;
  }
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') {
    FU_EXIT("which_elf", "%s", "did not recognize ELF magic number");
    return 0;
  }
  // Class 1 means 32-bit, so a 64-bit ELF file is turned away here.
  if (h[4] != 1) {
    FU_EXIT("which_elf", "%s", "did not recognize ELF class");
    return 0;
  }
  /* The header's data byte names the byte order of every field after it. */
  unsigned machine = h[5] == 2 ? (unsigned)((h[18] << 8) | h[19]) : fu_le16(h + 18);
  // Starts non-zero, so a machine not listed below still counts as ELF; a listed one adds its own
  // bit. Bytes 00 28 at offset 18 of a big-endian file give 40, the ARM case, as do 28 00 in a
  // little-endian one.
  FileKind kind = 0x2000180ull;
  const char *what = "found ELF file";
  switch (machine) {
    case 204: kind |= 0x400000000000ull; what = "found NYX ELF file"; break;
    case 83: kind |= 0x800000000000ull; what = "found TAMB ELF file"; break;
    case 118: kind |= 0x1000000000000ull; what = "found DSNYX ELF file"; break;
    case 8: kind |= 0x2000000000000ull; what = "found MIPS ELF file"; break;
    case 40: kind |= 0x4000000000000ull; what = "found ARM ELF file"; break;
    default: break;
  }
  FU_EXIT("which_elf", "%s", what);
  return kind;
}

int fileid_is_elf(const char *path) { return which_elf(path) != 0; }

/* --------------------------------------------------------- content scan */

FileKind scan(const char *path) {
  FU_ENTER("scan", "\"%s\"", path);
  DB_TRACEF("scan \"%s\"", path);
  const char *ext = fu_ext(path);
  FileKind k;
  // The first match wins. Here the extension is compared with its case, so X.PARN isn't given the
  // intermediate-code test.
  if ((strcmp(ext, "parn") == 0 || strcmp(ext, "o") == 0) && fu_parnTest(path)) {
    FU_EXIT("scan", "%s", "found parn file");
    return 0x40;
  }
  /* The object and library tests look at the content alone, so that files
     with an unlisted extension (or none) are still recognised. */
  if (fu_objTest(path)) {
    FU_EXIT("scan", "%s", "found object file");
    return 0x10020;
  }
  if ((k = which_elf(path)) != 0) {
    FU_EXIT("scan", "%s", "found ELF file");
    return k;
  }
  switch (fu_libraryTest(path)) {
    case 2: FU_EXIT("scan", "%s", "found .LPP library file"); return 0x2010;
    case 3: FU_EXIT("scan", "%s", "found .A library file"); return 0x8010;
    case 1: FU_EXIT("scan", "%s", "found .LIB library file"); return 0x4010;
    default: break;
  }
  FU_EXIT("scan", "%s", "did not recognize file");
  return 0;
}

/* ------------------------------------------------------- identification */

struct FuExtKind {
  const char *ext;
  FileKind kind;
};

/* Extensions whose kind needs no look at the content. */
static const FuExtKind fu_plainKinds[] = {
    {"as", 0x200209ull},         {"asm", 0x400209ull},      {"cfgdata", 0x40000600ull},
    {"cfgmap", 0x20000600ull},   {"qdb", 0x80000600ull},    {"cof", 0x4000180ull},
    {"crf", 0x8000000500ull},    {"dep", 0x400000600ull},   {"dmp", 0x40000000600ull},
    {"h", 0x8000000000a00ull},   {"hex", 0x1000280ull},     {"hxl", 0x2000000600ull},
    {"i", 0x100205ull},          {"inc", 0x800000209ull},   {"ini", 0x10000600ull},
    {"lkr", 0x8000600ull},       {"lst", 0x10000000600ull}, {"map", 0x1000000600ull},
    {"pre", 0x80205ull},         {"rlf", 0x20000000500ull}, {"sdb", 0x200000600ull},
    {"sym", 0x100000600ull},     {"xml", 0x100000000200ull}, {"orvikapp", 0x200000000180ull},
    {"sx", 0x400000020dull},
};

FileKind fileid(const char *path) {
  FU_ENTER("fileid", "\"%s\"", path);
  // A missing file also fails the content tests, so the extension's default remains: a missing x.o
  // gives 0x20020 with FK_MISSING added.
  FileKind missing = osdep_fileExists(path) ? 0 : FK_MISSING;
  const char *ext = fu_ext(path);
  FileKind k;
  // Case decides here: .s and .S are different kinds, so both need strcmp, ahead of the
  // comparisons that ignore case.
  if (strcmp(ext, "s") == 0) {
    k = 0x800209ull | missing;
  } else if (strcmp(ext, "S") == 0) {
    k = 0x400000020dull | missing;
  } else if (strcasecmp(ext, "c") == 0) {
    k = 0x1203ull;
  } else if (strcasecmp(ext, "usb") == 0) {
    k = 0x80000001203ull;
  } else if (strcasecmp(ext, "a") == 0) {
    // Indexed by the library test's result: 0 falls to the default 0x8010, and 3 gives 0x6010, the
    // bits of 0x4010 and 0x2010 together.
    static const FileKind byResult[4] = {0x8010, 0x4010, 0x2010, 0x6010};
    k = byResult[fu_libraryTest(path)] | missing;
  } else if (strcasecmp(ext, "lib") == 0) {
    // Only a library of intermediate code alone overrides the extension; a mixed or unreadable one
    // keeps 0x4010. The lpp branch mirrors this.
    k = (fu_libraryTest(path) == 2 ? 0x2010ull : 0x4010ull) | missing;
  } else if (strcasecmp(ext, "lpp") == 0) {
    k = (fu_libraryTest(path) == 1 ? 0x4010ull : 0x2010ull) | missing;
  } else if (strcasecmp(ext, "o") == 0) {
    k = (fu_parnTest(path) ? 0x20060ull : fu_objTest(path) ? 0x10020ull : 0x20020ull) | missing;
  } else if (strcasecmp(ext, "obj") == 0) {
    k = (fu_objTest(path) ? 0x10020ull : 0x20020ull) | missing;
  } else if (strcasecmp(ext, "parn") == 0) {
    // When the content doesn't bear out the extension, scan decides, and it may answer 0.
    k = (fu_parnTest(path) ? 0x40240ull : scan(path)) | missing;
  } else if (strcasecmp(ext, "elf") == 0) {
    k = which_elf(path) | missing;
  } else {
    k = 0;
    int known = 0;
    for (const FuExtKind &e : fu_plainKinds) {
      if (strcasecmp(ext, e.ext) == 0) {
        k = e.kind | missing;
        known = 1;
        break;
      }
    }
    if (!known) k = scan(path) | missing;
  }
  FU_EXIT("fileid", "0x%llx", (unsigned long long)k);
  return k;
}

int fileid_is_asm_fid(FileKind kind) {
  // The mask keeps the bits that tell the assembler kinds apart, and the exact comparison then
  // wants just one of them. For .inc, 0x800000209 becomes 0x209, and for .c, 0x1203 becomes 0x201,
  // so neither passes.
  FileKind m = kind & 0x4000e0020dull;
  return m == 0x200209ull || m == 0x400209ull || m == 0x800209ull || m == 0x400000020dull;
}

int fileid_is_c_fid(FileKind kind) { return (kind & FK_C) != 0; }
// Needs all bits of mask, so a mask of 0 matches any kind.
int fileid_match(FileKind kind, FileKind mask) { return (kind & mask) == mask; }
int fileid_is_asm(const char *path) { return fileid_is_asm_fid(fileid(path)); }
int fileid_is_c(const char *path) { return fileid_is_c_fid(fileid(path)); }

/* -------------------------------------------------------------- copying */

int copyfile_helper(const char *src, const char *dst, int append) {
  FU_ENTER("copyfile_helper", "\"%s\", \"%s\", %d", src, dst, append);
  if (strcmp(src, dst) == 0) {
    FU_EXIT("copyfile_helper", "%s", "source and destination files seem to be the same");
    return 0;
  }
  /* Two names of one file: copying would truncate it before it is read, and
     appending would read its own growing tail without end. */
  struct stat ss, ds;
  // Device and inode together identify a file, so links and different spellings of a path are
  // caught. A destination that doesn't exist fails stat and goes on to be created.
  if (stat(src, &ss) == 0 && stat(dst, &ds) == 0 && ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino) {
    FU_EXIT("copyfile_helper", "%s", "source and destination files seem to be the same");
    return 0;
  }
  FILE *in = fopen(src, "rbe");
  if (in == nullptr) {
    FU_EXIT("copyfile_helper", "could not open source file \"%s\"", src);
    return 0;
  }
  // Opened after the source, so an unreadable source doesn't cost an existing destination its
  // content: mode w truncates at once.
  FILE *out = fopen(dst, append ? "abe" : "wbe");
  if (out == nullptr) {
    fclose(in);
    FU_EXIT("copyfile_helper", "could not open destination file \"%s\"", dst);
    return 0;
  }
  char buf[1024];
  size_t n;
  int ok = 1;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
    if (fwrite(buf, 1, n, out) != n) {
      ok = 0;
      break;
    }
  }
  // fread returns 0 for an error as well as for the end of the file; ferror tells them apart.
  if (ferror(in)) ok = 0;
  fclose(in);
  // Buffered bytes may be written only now, so a full disk can first show here. After a failure
  // the partial destination is left in place.
  if (fclose(out) != 0) ok = 0;
  if (!ok) {
    FU_EXIT("copyfile_helper", "%s", "error copying file");
    return 0;
  }
  FU_EXIT("copyfile_helper", "file \"%s\" was successfully %s to \"%s\"", src, append ? "appended" : "copied", dst);
  return 1;
}

int fileutils_copyFile(const char *src, const char *dst) {
  DB_TRACEF("source file \"%s\", destination \"%s\"", src ? src : "(null)", dst ? dst : "(null)");
  if (src == nullptr || dst == nullptr) return 0;
  return copyfile_helper(src, dst, 0);
}

// The destination comes first here, the reverse of fileutils_copyFile, and is swapped back for
// copyfile_helper.
int fileutils_appendFile(const char *dst, const char *src) {
  DB_TRACEF("source file \"%s\", destination \"%s\"", src ? src : "(null)", dst ? dst : "(null)");
  if (src == nullptr || dst == nullptr) return 0;
  return copyfile_helper(src, dst, 1);
}
