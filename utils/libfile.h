/*
** libfile: writing library files of object and intermediate-code modules.
**
** A library is a 4-byte header (directory size, module count), a directory
** with one entry per module (symbol-list size, symbol count, body size,
** time stamp, module name, then per symbol a type byte and a name), and
** the module bodies back to back in directory order.  Numbers are
** little-endian.  The header's directory size is the low 16 bits of the
** true size: readers walk the directory to find the bodies, so a directory
** of any size reads back, and the writer stays compatible with libraries
** whose directories passed 64 KiB.
**
** Intermediate-code modules are stored scrambled after their first line
** with the code generators' own table (pro/descramble.cpp, compiled into
** this module too, so the two can never disagree).  The step is its own
** inverse, so libf_scramble also descrambles.
**
** The library is built in memory and written whole through the output
** helper, so an error never leaves a half-written library behind.
**
** Reading (the librarian's side): libf_readDir walks the directory of a
** whole library image, checking every count and size against the image
** before it is used, so the entries it gives can be read without further
** checks.  The header's directory size is not trusted (see above).
**
** Use:
**   libf_reset();
**   libf_addModule("a.obj", time, body, len, 0);
**   libf_addSymbol(LIBF_DEFINED, "_main");   symbols of the last module
**   if (libf_writeFile("x.lib") != 0) ...    LIBF_ECREATE or LIBF_EWRITE
**
** Module state: gLibf (the directory and bodies gathered so far and the
** open entry); libf_reset empties it and frees its storage.
*/
#ifndef ORVIK_UTILS_LIBFILE_H
#define ORVIK_UTILS_LIBFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "buffer.h"

/* Symbol type bytes of a directory entry; listings show them through
** the letters of LIBF_TYPE_LETTERS, "?" above 6. */
enum { LIBF_DEFINED = 0, LIBF_COMMON = 2, LIBF_UNDEFINED = 6 };
#define LIBF_TYPE_LETTERS "D?C???U"

/* Bytes of an entry before its name, and of the header. */
enum { LIBF_ENTRY_FIXED = 12, LIBF_HEADER = 4 };

/* Results of libf_writeFile (errno tells why) and of libf_readDir. */
enum {
  LIBF_OK = 0,
  LIBF_ECREATE = 1,
  LIBF_EWRITE = 2,
  LIBF_EHEADER = 3,  /* the image is shorter than the header */
  LIBF_EDIR = 4,     /* the image ends inside the directory */
  LIBF_EBODY = 5     /* a body reaches past the end of the image */
};

struct LibfState {
  Buf dir;           /* the directory entries so far */
  Buf bodies;        /* the bodies so far, in directory order */
  uint32_t count;    /* modules added */
  size_t entryAt;    /* offset in dir of the last module's entry */
  uint32_t symCount; /* symbols of the last module */
  size_t symBytes;   /* bytes of its symbol list */
};
extern LibfState gLibf;

void libf_reset(void);

/* Scrambling position within one body; zero it ({}) at the body's start.
** The bytes up to and including the first newline pass plain; the bytes
** after it are numbered from 1 across every call. */
struct LibfScrambler {
  int pastLine;    /* the first newline has been passed */
  uint8_t counter; /* number of the last scrambled byte, modulo 256 */
};
void libf_scramble(LibfScrambler *s, unsigned char *p, size_t n);

/* Whether the module name ends in the intermediate-code extension ".parn"
** (any case): the modules the code generators read. */
int libf_isIcodeName(const char *name);

/* Adds a module with len bytes of body, scrambled after its first line
** when scramble is set.  Its symbols follow through libf_addSymbol.  -1
** (nothing added) when the library already holds 65535 modules or the body
** is beyond the 32-bit size field. */
int libf_addModule(const char *name, uint32_t timeStamp, const void *body, size_t len, int scramble);
/* Appends a symbol to the last module's list; -1 when there is no module
** or its list already holds 65535 symbols.  The list's byte size keeps its
** low 16 bits, as readers go by the count. */
int libf_addSymbol(unsigned type, const char *name);

/* Appends the whole library file to out. */
void libf_image(Buf *out);
/* Writes the whole library file to the stream; 0, or -1 on a write error. */
int libf_write(FILE *fp);
/* Writes the library to path through a temporary that replaces the file
** only when every byte is written; LIBF_OK, else LIBF_ECREATE or
** LIBF_EWRITE with errno set and the file as it was. */
int libf_writeFile(const char *path);

/* One directory entry of a library image read back; the name and the
** symbols stay in the image. */
struct LibfEntry {
  const char *name;    /* zero-ended, inside the image */
  uint32_t size;       /* body bytes */
  uint32_t timeStamp;
  uint32_t symCount;
  size_t symAt;        /* image offset of the first symbol's type byte */
  size_t entryBytes;   /* bytes of the whole entry */
  size_t bodyAt;       /* image offset of the body */
};

struct LibfDir {
  const unsigned char *image; /* the caller's, not copied */
  size_t len;
  LibfEntry *entries;         /* count of them, in directory order */
  uint32_t count;
  size_t dirSize;             /* the true directory size */
};

/* Walks the directory of the library image; LIBF_OK with d filled (free it
** with libf_freeDir), else LIBF_EHEADER, LIBF_EDIR or LIBF_EBODY with d
** empty. */
int libf_readDir(const unsigned char *image, size_t len, LibfDir *d);
void libf_freeDir(LibfDir *d);
/* The symbol at image offset at of an entry read by libf_readDir: its type
** and name are stored, the offset of the next symbol is returned. */
size_t libf_symbolAt(const LibfDir *d, size_t at, unsigned *type, const char **name);

#endif
