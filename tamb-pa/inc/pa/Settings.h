/*
** Settings: the process-wide settings of tamb-pa that the command line
** fills (verbose flag, the current and the highest run number) and every
** other module reads.  Held in one struct, gPASettings, with a reset to the
** start-up values.
*/
#ifndef PA_SETTINGS_H
#define PA_SETTINGS_H

#include <cstdint>

namespace pa {

struct PASettings {
  bool verbose;        /* -v, or any -d scope: diagnostic lines are printed */
  int32_t paRun;       /* PA_RUN: the current run number */
  int32_t paMaxRun;    /* PA_MAX_RUN: the highest run number */
};

extern PASettings gPASettings;

/* Back to the start-up values: quiet, run 0, highest run 1. */
void settings_reset();

inline bool verbose() { return gPASettings.verbose; }

}  // namespace pa

#endif
