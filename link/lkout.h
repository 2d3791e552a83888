/*
** lkout: the absolute object's text, entry point and end, the binary image
** and the listing fix-up.
**
** A TEXT record of pass 2 stays pending while its RELOC records patch it;
** twrite writes the data up to the end of the last patched field (all of
** it from twrite_flush) as a TEXT record, or in binary-image mode at its
** file offset.  list_reloc rewrites an assembler listing from its
** relocatable listing; the listing is written only beside the object that
** names it or the output, never for a library module, never through a
** symbolic link or outside those directories.
**
** Module state: lkout (LkOutState): the pending text, what of it was
** written, and the entry-point flag.
*/
#ifndef ORVIK_LINK_LKOUT_H
#define ORVIK_LINK_LKOUT_H

#include <cstdint>

#include "lkreloc.h"

struct LinkSymbol;

struct LkOutState {
  uint8_t rec[512];      /* the pending TEXT body as read */
  uint32_t recLen, nameLen;
  LkText text;           /* its data */
  LinkSymbol *psect;
  int pending;
  uint32_t written;      /* data bytes of it already written */
  int startSeen;
  uint32_t lastBase;     /* text base of the last TEXT record */
};

extern LkOutState lkout;

void lkout_reset(void);
void text_extent(void);
void text_relocate(void);
void twrite(void);
void twrite_flush(void);
void start_record(void);
void segstart_record(void);
void finish_output(void);
void list_reloc(void);
/* Binary-image mode: where the image starts. */
void lkout_setBinary(uint32_t base);
/* A LISTRELOC listing may be written at path: inside dir (a directory
** named by an object or the output), no ".." component, not a symbolic
** link.  Exposed for the tests. */
int lkout_listingAllowed(const char *path, const char *objDir, const char *outDir);

#endif
