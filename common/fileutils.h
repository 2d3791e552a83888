/*
** fileutils: file identification, object-record reading and file copying.
**
** A path's kind (FileKind) comes from its extension through one fixed table,
** falling back to the content: intermediate code by its banner line, object
** files by walking their records, libraries by walking their directory and
** testing each module, ELF files by their header.  Nothing here reports a
** diagnostic; failures give 0 (or none) and at most a trace line.
**
** Module state: the type byte of the last record read (fileutils_recType).
*/
#ifndef ORVIK_COMMON_FILEUTILS_H
#define ORVIK_COMMON_FILEUTILS_H

#include <cstdint>
#include <cstdio>

typedef uint64_t FileKind;

/* Group bits of FileKind; the other bits each mark one kind alone. */
#define FK_SOURCE 0x1ull
#define FK_C 0x2ull
#define FK_PREPROCESSABLE 0x4ull
#define FK_ASM 0x8ull
#define FK_LIBRARY 0x10ull
#define FK_OBJECT 0x20ull
#define FK_PARN 0x40ull
#define FK_IMAGE 0x80ull
#define FK_BINARY 0x100ull
#define FK_TEXT 0x200ull
#define FK_TOOLFILE 0x400ull
#define FK_HEADER 0x800ull
#define FK_MISSING 0x1000ull
#define FK_LIB_PARN 0x2000ull
#define FK_LIB_OBJ 0x4000ull
#define FK_LIB_ARCHIVE 0x8000ull

/* Object record types read here (1 to 23 are valid). */
enum { FU_REC_END = 6, FU_REC_LAST = 23, FU_REC_BOUND = 24 };

extern uint8_t fileutils_recType;

FileKind fileid(const char *path);
FileKind scan(const char *path);
int fileid_is_parn(const char *path);
int fileid_is_parn_fp(FILE *fp);
int fileid_is_obj(const char *path);
int fileid_is_obj_fp(FILE *fp);
/* 0 not a library, 1 object modules only, 2 intermediate code only, 3 both. */
int fileid_is_library(const char *path);
FileKind which_elf(const char *path);
int fileid_is_elf(const char *path);
int fileid_is_asm_fid(FileKind kind);
int fileid_is_c_fid(FileKind kind);
int fileid_match(FileKind kind, FileKind mask);
int fileid_is_asm(const char *path);
int fileid_is_c(const char *path);
/* The path's extension (interned) when it is one of the ",;:"-separated items, else null. */
const char *valid_ext(const char *path, const char *list);
/* Reads one object record; 1 on success, the type left in fileutils_recType. */
int getrec(FILE *fp);
/* Interned zero-terminated string of at most 31999 bytes, or null. */
const char *getString(FILE *fp);

/* Copy or append one file onto another; 0 when the two name the same file. */
int fileutils_copyFile(const char *src, const char *dst);
int fileutils_appendFile(const char *dst, const char *src);
int copyfile_helper(const char *src, const char *dst, int append);

#endif
