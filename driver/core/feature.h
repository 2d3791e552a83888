/*
** feature: the chip-qualifier keywords the front ends are told about.
**
** One row per keyword the parser and the outside clang may accept, with the
** text of the -Q option that announces it.  A row is sent when it is not
** disabled, --addrqual=reject does not refuse it, the device's architecture
** and the --ccmode dialect are in its masks and the family accepts it
** (target_feature_row_applies).  No module state.
*/
#ifndef ORVIK_DRIVER_CORE_FEATURE_H
#define ORVIK_DRIVER_CORE_FEATURE_H

#include <cstdint>

struct ArgList;

struct FeatureRow {
  const char *keyword;
  char kind;            /* the letter the front end keys the keyword by */
  uint32_t featureBit;  /* read only by the family's acceptance test */
  uint32_t archMask;    /* device architectures the row serves */
  uint32_t dialects;    /* --ccmode values the row serves */
  const char *attribute;
  int refusedByReject;  /* not sent under --addrqual=reject */
  int disabled;
  uint32_t message;     /* reported by the front end when the keyword is used; 0 none */
};

/* The rows, ended by a row with a null keyword. */
extern const FeatureRow feature_rows[];
/* Appends "-Q<kind><attribute>,<message>,<keyword>" for every row that
** applies, each after "-Xclang" when forClang. */
void add_feature_options(ArgList *list, int forClang);

#endif
