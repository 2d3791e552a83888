/*
** shahash: SHA-1 and SHA-256 digests and install-tree checksum lists.
**
** The digests follow FIPS 180-4.  A checksum list holds one line
** "HASH *NAME\n" per regular file of a directory tree (SHA-256, lower-case
** hex), in the order the directory streams deliver the entries; the same
** lines are read back and verified.  A file that exists but cannot be opened
** for hashing ends the tool with "Cannot open file" (osdep_fatalOpen); the
** NonFatal and OrNull forms, for a caller that reports on an installation
** (the self-tests), take such a file as one that does not match instead.
** Stateless.
*/
#ifndef ORVIK_COMMON_SHAHASH_H
#define ORVIK_COMMON_SHAHASH_H

#include <cstdint>
#include <cstdio>

struct Vector;

#define SHA1_DIGEST_SIZE 20
#define SHA256_DIGEST_SIZE 32

struct Sha1Ctx {
  uint8_t block[64];   /* pending bytes */
  uint32_t used;       /* bytes in block */
  uint64_t bits;       /* message length so far */
  uint32_t state[5];
};

struct Sha256Ctx {
  uint8_t block[64];
  uint32_t used;
  uint64_t bits;
  uint32_t state[8];
};

/* One file of a checksum list. */
struct ShaFileEntry {
  const char *name;    /* interned; the path as written in the list */
  const char *hash;    /* interned SHA-256 hex form */
};

void sha1_init(Sha1Ctx *ctx);
void sha1_update(Sha1Ctx *ctx, const void *data, size_t len);
void sha1_final(Sha1Ctx *ctx, uint8_t out[SHA1_DIGEST_SIZE]);
void sha256_init(Sha256Ctx *ctx);
void sha256_update(Sha256Ctx *ctx, const void *data, size_t len);
void sha256_final(Sha256Ctx *ctx, uint8_t out[SHA256_DIGEST_SIZE]);

/* Lower-case hex forms, interned. */
const char *sha1_hex(const uint8_t digest[SHA1_DIGEST_SIZE]);
const char *sha256_hex(const uint8_t digest[SHA256_DIGEST_SIZE]);
/* New digest (mem_alloc) of the stream's remaining bytes. */
uint8_t *sha1_stream(FILE *fp);
uint8_t *sha256_stream(FILE *fp);
const char *sha256_fileHex(const char *name);
/* The same, null when the file cannot be opened. */
const char *sha256_fileHexOrNull(const char *name);

/* Appends a ShaFileEntry per regular file below dir, named from prefix with
** the style's separator (bit OSDEP_HOST_BACKSLASH selects "\"). */
void process_dir(uint32_t style, Vector *files, const char *dir, const char *prefix);
/* Writes the list of dir's tree to dest (leaving dest itself out); 1 when written. */
int shahash_writeList(uint32_t style, const char *dir, const char *dest);
int shahash_writeListNative(const char *dir, const char *dest);
/* Vector of ShaFileEntry, or null when unreadable or a line has no space. */
Vector *shahash_readList(const char *list, const char *base);
/* 1 when every listed file exists with its recorded hash (run inside base when given). */
int shahash_verifyList(const char *base, const char *list);
int shahash_fileMatches(const char *hash, const char *name);
/* The same two, with an unreadable file one that does not verify. */
int shahash_verifyListNonFatal(const char *base, const char *list);
int shahash_fileMatchesNonFatal(const char *hash, const char *name);

#endif
