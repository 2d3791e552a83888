#include "shahash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "fileutils.h"
#include "freecache.h"
#include "osdep.h"
#include "stringcache.h"
#include "vector.h"
#include "zassert.h"

/* --------------------------------------------------------------- SHA-1 */

static uint32_t sh_rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static uint32_t sh_ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

static uint32_t sh_be32(const uint8_t *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void sh_putBe32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

static void sha1_block(uint32_t st[5], const uint8_t *blk) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++) w[i] = sh_be32(blk + 4 * i);
  for (int i = 16; i < 80; i++) w[i] = sh_rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = sh_rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = sh_rol(b, 30);
    b = a;
    a = t;
  }
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
  st[4] += e;
}

void sha1_init(Sha1Ctx *ctx) {
  static const uint32_t iv[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  memset(ctx, 0, sizeof *ctx);
  memcpy(ctx->state, iv, sizeof iv);
}

/* Buffering shared by both digests: fills the 64-byte block and hands each
   full one to block. */
template <typename Ctx, typename Block>
static void sh_update(Ctx *ctx, const void *data, size_t len, Block block) {
  const uint8_t *p = (const uint8_t *)data;
  ctx->bits += (uint64_t)len * 8;
  while (len > 0) {
    size_t n = 64 - ctx->used;
    if (n > len) n = len;
    memcpy(ctx->block + ctx->used, p, n);
    ctx->used += (uint32_t)n;
    p += n;
    len -= n;
    if (ctx->used == 64) {
      block(ctx->state, ctx->block);
      ctx->used = 0;
    }
  }
}

void sha1_update(Sha1Ctx *ctx, const void *data, size_t len) { sh_update(ctx, data, len, sha1_block); }

/* Padding shared by both digests: 80h, zeros, big-endian 64-bit bit count. */
template <typename Ctx, typename Block>
static void sh_pad(Ctx *ctx, Block block) {
  uint64_t bits = ctx->bits;
  ctx->block[ctx->used++] = 0x80;
  if (ctx->used > 56) {
    memset(ctx->block + ctx->used, 0, 64 - ctx->used);
    block(ctx->state, ctx->block);
    ctx->used = 0;
  }
  memset(ctx->block + ctx->used, 0, 56 - ctx->used);
  for (int i = 0; i < 8; i++) ctx->block[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
  block(ctx->state, ctx->block);
  ctx->used = 0;
}

void sha1_final(Sha1Ctx *ctx, uint8_t out[SHA1_DIGEST_SIZE]) {
  sh_pad(ctx, sha1_block);
  for (int i = 0; i < 5; i++) sh_putBe32(out + 4 * i, ctx->state[i]);
}

/* ------------------------------------------------------------- SHA-256 */

static const uint32_t sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

static void sha256_block(uint32_t st[8], const uint8_t *blk) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++) w[i] = sh_be32(blk + 4 * i);
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = sh_ror(w[i - 15], 7) ^ sh_ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = sh_ror(w[i - 2], 17) ^ sh_ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
  for (int i = 0; i < 64; i++) {
    uint32_t S1 = sh_ror(e, 6) ^ sh_ror(e, 11) ^ sh_ror(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = h + S1 + ch + sha256_k[i] + w[i];
    uint32_t S0 = sh_ror(a, 2) ^ sh_ror(a, 13) ^ sh_ror(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = S0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
  st[4] += e;
  st[5] += f;
  st[6] += g;
  st[7] += h;
}

void sha256_init(Sha256Ctx *ctx) {
  static const uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  memset(ctx, 0, sizeof *ctx);
  memcpy(ctx->state, iv, sizeof iv);
}

void sha256_update(Sha256Ctx *ctx, const void *data, size_t len) { sh_update(ctx, data, len, sha256_block); }

void sha256_final(Sha256Ctx *ctx, uint8_t out[SHA256_DIGEST_SIZE]) {
  sh_pad(ctx, sha256_block);
  for (int i = 0; i < 8; i++) sh_putBe32(out + 4 * i, ctx->state[i]);
}

/* ------------------------------------------------------ hex and streams */

static const char *sh_hex(const uint8_t *d, int n) {
  static const char digits[] = "0123456789abcdef";
  char buf[2 * SHA256_DIGEST_SIZE + 1];
  for (int i = 0; i < n; i++) {
    buf[2 * i] = digits[d[i] >> 4];
    buf[2 * i + 1] = digits[d[i] & 15];
  }
  buf[2 * n] = '\0';
  return stringcache_add(buf);
}

const char *sha1_hex(const uint8_t digest[SHA1_DIGEST_SIZE]) { return sh_hex(digest, SHA1_DIGEST_SIZE); }
const char *sha256_hex(const uint8_t digest[SHA256_DIGEST_SIZE]) { return sh_hex(digest, SHA256_DIGEST_SIZE); }

/* Feeds the stream's remaining bytes to fn, reading its descriptor directly
   in 16384-byte blocks.  A seekable stream is first put back at its logical
   position, so bytes the stream has buffered are not skipped. */
template <typename Fn>
static void sh_readFd(FILE *fp, Fn fn) {
  int fd = fileno(fp);
  off_t pos = ftello(fp);
  if (pos >= 0) lseek(fd, pos, SEEK_SET);
  static uint8_t buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    fn(buf, (size_t)n);
  }
}

/* New digest (mem_alloc, size bytes) of the stream's remaining bytes. */
template <typename Ctx>
static uint8_t *sh_stream(FILE *fp, uint32_t size, void (*init)(Ctx *), void (*update)(Ctx *, const void *, size_t),
                          void (*final)(Ctx *, uint8_t *)) {
  Ctx ctx;
  init(&ctx);
  sh_readFd(fp, [&](const uint8_t *p, size_t n) { update(&ctx, p, n); });
  uint8_t *out = (uint8_t *)mem_alloc(size);
  final(&ctx, out);
  return out;
}

uint8_t *sha1_stream(FILE *fp) { return sh_stream(fp, SHA1_DIGEST_SIZE, sha1_init, sha1_update, sha1_final); }
uint8_t *sha256_stream(FILE *fp) { return sh_stream(fp, SHA256_DIGEST_SIZE, sha256_init, sha256_update, sha256_final); }

const char *sha256_fileHexOrNull(const char *name) {
  FILE *fp = fopen(name, "rbe");
  if (fp == nullptr) return nullptr;
  uint8_t *d = sha256_stream(fp);
  fclose(fp);
  const char *hex = sha256_hex(d);
  free(d);
  return hex;
}

const char *sha256_fileHex(const char *name) {
  const char *hex = sha256_fileHexOrNull(name);
  if (hex == nullptr) osdep_fatalOpen(name);
  return hex;
}

/* ------------------------------------------------------------ tree walk */

/* Files left out of a walk, by device and inode. */
struct ShExclude {
  int count;
  dev_t dev[2];
  ino_t ino[2];
};

static void sh_exclude(ShExclude *ex, const char *path) {
  struct stat st;
  if (path != nullptr && stat(path, &st) == 0) {
    ex->dev[ex->count] = st.st_dev;
    ex->ino[ex->count] = st.st_ino;
    ex->count++;
  }
}

/* Symbolic links are neither listed nor followed (lstat): a link to a
** directory would make the walk revisit the tree, endlessly for a link to
** ".", and a link out of the tree would hash files outside it.  Only regular
** files are listed. */
static void sh_walk(uint32_t style, Vector *files, const char *dir, const char *prefix, const ShExclude *ex) {
  DIR *d = opendir(dir);
  if (d == nullptr) return;
  struct dirent *de;
  while ((de = readdir(d)) != nullptr) {
    if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) continue;
    char *full = osdep_pathJoin(dir, de->d_name);
    char *name = osdep_pathJoinHost(style, prefix, de->d_name);
    struct stat st;
    if (lstat(full, &st) == 0) {
      int skip = 0;
      for (int i = 0; ex && i < ex->count; i++)
        if (st.st_dev == ex->dev[i] && st.st_ino == ex->ino[i]) skip = 1;
      if (S_ISDIR(st.st_mode)) {
        sh_walk(style, files, full, name, ex);
      } else if (S_ISREG(st.st_mode) && !skip) {
        ShaFileEntry *fe = (ShaFileEntry *)mem_alloc(sizeof(ShaFileEntry));
        fe->name = stringcache_add(name);
        fe->hash = sha256_fileHex(full);
        vec_add(files, fe);
      }
    }
    free(full);
    free(name);
  }
  closedir(d);
}

void process_dir(uint32_t style, Vector *files, const char *dir, const char *prefix) {
  ZASSERT(files != NULL);
  ZASSERT(dir != NULL);
  sh_walk(style, files, dir, prefix ? prefix : dir, nullptr);
}

static void sh_freeEntries(Vector *files) {
  for (uint32_t i = 0; i < vec_size(files); i++) free(vec_elementAt(files, i));
  vec_destroy(files);
}

/* One list line as the standard checksum tools write it.  A name holding a
** line feed or carriage return would break the list, so such a name is
** escaped: those characters and any backslash become a backslash followed by
** "n", "r" or a backslash, and the line starts with a backslash.  Other names
** are written as they are (backslash separators of the host style included),
** which is also how the standard tools read a line without the mark. */
static int sh_writeLine(FILE *out, const char *hash, const char *name) {
  if (strpbrk(name, "\n\r") == nullptr) return fprintf(out, "%s *%s\n", hash, name);
  if (fprintf(out, "\\%s *", hash) < 0) return -1;
  for (const char *p = name; *p; p++) {
    const char *esc = *p == '\\' ? "\\\\" : *p == '\n' ? "\\n" : *p == '\r' ? "\\r" : nullptr;
    if (esc != nullptr ? fputs(esc, out) < 0 : putc(*p, out) == EOF) return -1;
  }
  return putc('\n', out) == EOF ? -1 : 0;
}

int shahash_writeList(uint32_t style, const char *dir, const char *dest) {
  char *tmp = osdep_tempFile();
  if (tmp == nullptr) return 0;
  FILE *out = fopen(tmp, "we");
  if (out == nullptr) {
    free(tmp);
    return 0;
  }
  /* A list kept inside the tree it describes must not hash its own old copy,
     or it could never verify after being rewritten. */
  ShExclude ex = {0, {}, {}};
  sh_exclude(&ex, dest);
  sh_exclude(&ex, tmp);
  Vector *files = vec_new();
  ZASSERT(dir != NULL);
  sh_walk(style, files, dir, dir, &ex);
  int ok = 1;
  for (uint32_t i = 0; i < vec_size(files); i++) {
    const ShaFileEntry *fe = (const ShaFileEntry *)vec_elementAt(files, i);
    if (sh_writeLine(out, fe->hash, fe->name) < 0) ok = 0;
  }
  sh_freeEntries(files);
  if (fclose(out) != 0) ok = 0;
  if (ok) ok = fileutils_copyFile(tmp, dest);
  free(tmp);
  return ok;
}

int shahash_writeListNative(const char *dir, const char *dest) {
  return shahash_writeList(osdep_hostFlags(), dir, dest);
}

/* Splits one list line; 0 when it has no space (or, escaped, a bad escape).
   The name loses its surrounding white space and one leading "*"; a line
   that starts with a backslash has its name's escapes undone. */
static int sh_parseLine(const char *line, const char **hash, const char **name) {
  int escaped = line[0] == '\\';
  if (escaped) line++;
  const char *sp = strchr(line, ' ');
  if (sp == nullptr) return 0;
  size_t hn = (size_t)(sp - line);
  char *h = (char *)mem_alloc(mem_addSize(hn, 1));
  memcpy(h, line, hn);
  *hash = stringcache_add(h);
  free(h);
  const char *b = sp + 1;
  while (*b == ' ' || *b == '\t' || *b == '\r' || *b == '\n' || *b == '\v' || *b == '\f') b++;
  size_t n = strlen(b);
  while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\t' || b[n - 1] == '\r' || b[n - 1] == '\n' ||
                   b[n - 1] == '\v' || b[n - 1] == '\f'))
    n--;
  if (n > 0 && *b == '*') {
    b++;
    n--;
  }
  char *nm = (char *)mem_alloc(mem_addSize(n, 1));
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    if (!escaped || b[i] != '\\') {
      nm[o++] = b[i];
      continue;
    }
    char c = ++i < n ? b[i] : 0;
    if (c != '\\' && c != 'n' && c != 'r') {
      free(nm);
      return 0;
    }
    nm[o++] = c == 'n' ? '\n' : c == 'r' ? '\r' : '\\';
  }
  *name = stringcache_add(nm);
  free(nm);
  return 1;
}

Vector *shahash_readList(const char *list, const char *base) {
  FILE *fp = fopen(list, "re");
  if (fp == nullptr) return nullptr;
  Vector *files = vec_new();
  const char *line;
  while ((line = stringcache_readLine(fp)) != nullptr) {
    const char *hash, *name;
    if (!sh_parseLine(line, &hash, &name)) {
      sh_freeEntries(files);
      fclose(fp);
      return nullptr;
    }
    ShaFileEntry *fe = (ShaFileEntry *)mem_alloc(sizeof(ShaFileEntry));
    fe->hash = hash;
    fe->name = base ? stringcache_printf("%s/%s", base, name) : name;
    vec_add(files, fe);
  }
  fclose(fp);
  return files;
}

/* fatal: a listed file that exists but cannot be read ends the tool;
** otherwise it is a file that does not verify. */
static int sh_verify(const char *base, const char *list, int fatal) {
  FILE *fp = fopen(list, "re");
  if (fp == nullptr) return 0;
  int home = -1;
  if (base != nullptr) {
    home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || chdir(base) != 0) {
      if (home >= 0) close(home);
      fclose(fp);
      return 0;
    }
  }
  int ok = 1, lines = 0;
  const char *line;
  while (ok && (line = stringcache_readLine(fp)) != nullptr) {
    const char *hash, *name;
    lines++;
    if (!sh_parseLine(line, &hash, &name) || *hash == '\0' || *name == '\0' || !osdep_fileExists(name)) {
      ok = 0;
      continue;
    }
    const char *hex = fatal ? sha256_fileHex(name) : sha256_fileHexOrNull(name);
    if (hex == nullptr || strcmp(hex, hash) != 0) ok = 0;
  }
  fclose(fp);
  if (home >= 0) {
    if (fchdir(home) != 0) ok = 0;
    close(home);
  }
  return ok && lines > 0;
}

int shahash_verifyList(const char *base, const char *list) { return sh_verify(base, list, 1); }

int shahash_verifyListNonFatal(const char *base, const char *list) { return sh_verify(base, list, 0); }

int shahash_fileMatches(const char *hash, const char *name) {
  return osdep_fileExists(name) && strcmp(sha256_fileHex(name), hash) == 0;
}

int shahash_fileMatchesNonFatal(const char *hash, const char *name) {
  const char *hex = osdep_fileExists(name) ? sha256_fileHexOrNull(name) : nullptr;
  return hex != nullptr && strcmp(hex, hash) == 0;
}
