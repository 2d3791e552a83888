/*
** rgfmt: romgen's outputs: the image file and the -S symbol file, the
** cutting of the image into records, and the image formats, one row each
** in a table of writers (Intel HEX, Motorola, Tektronix, extended Tekhex,
** raw binary, UBROF, and the executable headers).
**
** The image and the symbol file go through outfile, so a target is
** replaced only when the whole file was written; a target that exists and
** is not a regular file (a device) is written directly.  Text formats check
** every write and the close (739); binary formats report a failed write as
** 413 with the output name.
**
** Module state: rgfmt (RgFmtState): the chosen row, the open outputs, the
** write-error flag, the Intel extended address, the UBROF check register
** and the header formats' symbol temporary.
*/
#ifndef ORVIK_HEX_RGFMT_H
#define ORVIK_HEX_RGFMT_H

#include <cstdint>
#include <cstdio>

struct OutFile;
struct RgSym;

/* One output file, written through outfile. */
struct RgOut {
  OutFile *of;
  FILE *fp;
  const char *name;
  int bad;        /* a write failed */
};

struct RgFormat {
  const char *name;
  void (*symbol)(const RgSym *s);   /* a SYM entry as read; may be null */
  void (*write)(void);              /* the image after END */
};

struct RgFmtState {
  const RgFormat *format;
  RgOut out, sym;
  uint32_t extAddr;     /* Intel HEX: address bits 16-31 last announced */
  uint32_t crc;         /* UBROF check register */
  FILE *symTemp;        /* symbol entries of the 68000 and COFF headers */
  char *symTempName;
  uint32_t symCount;
  uint32_t symBytes;    /* -x and -A: the bytes of the symbol records */
  FILE *strTemp;        /* COFF string table */
  char *strTempName;
  uint32_t strSize;     /* its bytes, without the 4-byte size */
};

extern RgFmtState rgfmt;

void rgfmt_reset(void);
/* Chooses the format row from the options. */
void rgfmt_choose(void);
/* Open the symbol file (when named) and the output (141 on failure). */
void rgfmt_openSymbols(void);
void rgfmt_openOutput(void);
/* Called by the record loop. */
void rgfmt_ident(const char *machine);
void rgfmt_symbol(const RgSym *s);
void rgfmt_xsym(const RgSym *s, uint32_t segment);
/* The relocation table placed into the image (-R without a header format). */
void rgfmt_placeRelocations(void);
/* Writes the image in the chosen format. */
void rgfmt_write(void);
/* Commits both outputs; 739 (an error) when a write or the close failed. */
void rgfmt_close(void);
/* Drops unfinished outputs and the temporaries (the cleanup path). */
void rgfmt_abort(void);

/* Record cutting: calls emit for each record, in address order.  max is
** the record maximum; skip leaves unwritten bytes out (the text formats). */
typedef void (*RgEmitFn)(uint32_t address, const unsigned char *data, uint32_t count);
void rgfmt_cut(uint32_t max, int skip, RgEmitFn emit);

#endif
