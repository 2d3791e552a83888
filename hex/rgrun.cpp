// The order of romgen's work and the end of its run.
#include "rgrun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "osdep.h"
#include "passopt.h"
#include "rgfmt.h"
#include "rgimage.h"
#include "rgobj.h"
#include "zeldebug.h"

// Turns one object into an output image. rgrun_main resets the modules, takes the options and the
// checksum list, reads the object, places relocations, applies the checksums and has the format
// module write the result. The normal end and a fatal message both leave through rgrun_cleanup,
// where the cleaning flag keeps a second entry from repeating the work. The checksums must come
// after the object is read and before the image is written, as they both read and change it.
RgRunState rgrun;

void rgrun_reset(void) {
  rgrun.checksumCount = 0;
  rgrun.cleaning = 0;
  rgopt_reset();
  rgimg_reset();
  rgobj_reset();
  rgfmt_reset();
}

void rgrun_cleanup(int status) {
  if (!rgrun.cleaning) {
    rgrun.cleaning = 1;
    rgfmt_abort();
    rgobj_free();
    rgimg_free();
    zeldebug_packageFinish();
  }
  fflush(stdout);
  exit(status);
}

/* The whole of a file (or stdin) as one text. */
static char *rr_slurp(FILE *fp) {
  size_t n = 0, room = 4096;
  char *text = (char *)malloc(room);
  size_t got;
  // One byte is held back for the closing zero. A full buffer doubles, 4096 to 8192, and a failed
  // allocation ends the loop with a null text.
  while (text != nullptr && (got = fread(text + n, 1, room - n - 1, fp)) > 0) {
    n += got;
    if (room - n - 1 == 0) text = (char *)realloc(text, room *= 2);
  }
  if (text == nullptr) alert_fatal(296);
  text[n] = 0;
  return text;
}

static void rr_readChecksums(void) {
  FILE *fp = stdin;
  if (rgopt.checksumFile != nullptr && (fp = fopen(rgopt.checksumFile, "r")) == nullptr)
    alert_fatal(141, "checksum", rgopt.checksumFile);
  char *text = rr_slurp(fp);
  if (fp != stdin) fclose(fp);
  rgrun.checksumCount = rgopt_parseChecksums(text, rgrun.checksums);
  free(text);
}

void rgrun_applyChecksums(void) {
  for (uint32_t i = 0; i < rgrun.checksumCount; i++) {
    const RgChecksum *c = &rgrun.checksums[i];
    uint32_t sum = c->init;
    // The counter has 64 bits so that a range ending at 0xFFFFFFFF still ends the loop.
    for (uint64_t a = c->first; a <= c->last; a++) sum += rgimg_byte((uint32_t)a);
    uint32_t width = c->dlast - c->dfirst + 1;
    if (width != 1 && width != 2 && width != 4) alert_fatal(430);
    // Width 4 bypasses the mask because shifting a 32-bit 1 by 32 is undefined. With width 2, a
    // sum of 0x12345 is cut to 0x2345.
    uint32_t cut = width == 4 ? sum : sum & ((1u << (8 * width)) - 1);
    alert_msg(940, (int)(8 * width), (unsigned long)cut, (unsigned long)c->dfirst);
    unsigned char f[4] = {(unsigned char)cut};
    if (width == 2) rgobj_put16(f, cut, 0);
    if (width == 4) rgobj_put32(f, cut, 0);
    rgimg_store(f, c->dfirst, width);
  }
}

void rgrun_main(int argc, char **argv) {
  rgrun_reset();
  passopt_reset();
  passopt.progName = "romgen";
  passopt.exitFn = rgrun_cleanup;
  zeldebug_setTraceName("romgen");
  /* An interrupt or a terminate signal removes the temporaries of the
  ** outputs not yet committed, as an error end does. */
  osdep_cleanOnSignals();
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  rgopt_parse(n - 1, words + 1);
  if (zeldebug_flags) zeldebug_logArgv(n, words);
  alert_setErrorLimit(passopt.errorLimitGiven ? passopt.errorLimit : 20);
  alert_setPosition(rgopt.objName, nullptr, nullptr, nullptr);
  rgopt_checkCombinations();
  rgfmt_choose();
  if (rgopt.checksumGiven) rr_readChecksums();
  rgimg_init();
  rgimg.fill = rgopt.fillGiven ? rgopt.fill : 0;
  rgfmt_openSymbols();
  FILE *obj = fopen(rgopt.objName, "rb");
  if (obj == nullptr) alert_fatal(141, "input", rgopt.objName);
  rgfmt_openOutput();
  rgobj_read(obj);
  fclose(obj);
  rgfmt_placeRelocations();
  rgrun_applyChecksums();
  rgfmt_write();
  rgfmt_close();
  rgrun_cleanup(alert_errorsOccurred() ? 1 : 0);
}
