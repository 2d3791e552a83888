// objrecords: prints the records of an object file, one a line: the type
// name, the body length and the body in hexadecimal.  Fails (status 1,
// with a line on stderr) on a type outside 1-24, a body above 509 bytes, a
// record cut short, or a file that does not end with an END record.
// Test-only; never installed.
#include <cstdio>
#include <cstdlib>

#include "alert.h"
#include "as/common/objfmt.h"

void cleanExit(int status) {}

static const char *typeName(int type) {
  switch (type) {
#define OBJ_X(name, num, text) \
  case num:                    \
    return #name;
    OBJ_RECORD_TYPES(OBJ_X)
#undef OBJ_X
  default:
    return nullptr;
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: objrecords FILE\n");
    return 2;
  }
  FILE *fp = fopen(argv[1], "rb");
  if (fp == nullptr) {
    perror(argv[1]);
    return 1;
  }
  int lastType = 0;
  unsigned long offset = 0;
  unsigned char head[OBJ_HEAD_SIZE], body[1 << 16];
  for (;;) {
    size_t n = fread(head, 1, OBJ_HEAD_SIZE, fp);
    if (n == 0) break;
    unsigned len = head[0] | (unsigned)head[1] << 8;
    int type = head[2];
    const char *name = typeName(type);
    if (n != OBJ_HEAD_SIZE || fread(body, 1, len, fp) != len) {
      fprintf(stderr, "objrecords: record at 0x%lx cut short\n", offset);
      return 1;
    }
    if (name == nullptr || type < OBJ_TYPE_FIRST || type > OBJ_TYPE_LAST) {
      fprintf(stderr, "objrecords: record at 0x%lx has type %d\n", offset, type);
      return 1;
    }
    if (len > OBJ_BODY_MAX) {
      fprintf(stderr, "objrecords: %s record at 0x%lx has a body of %u bytes\n", name, offset, len);
      return 1;
    }
    printf("%s %u ", name, len);
    for (unsigned i = 0; i < len; i++) printf("%02x", body[i]);
    printf("\n");
    lastType = type;
    offset += OBJ_HEAD_SIZE + len;
  }
  if (lastType != OBJ_END) {
    fprintf(stderr, "objrecords: no END record at the end\n");
    return 1;
  }
  return 0;
}
