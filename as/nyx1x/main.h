/*
** main (NYX12/NYX14): the asnyx driver.  Starts through the shared pass
** start-up (passopt: command words from argv, stdin or an @file, and the
** common options), reads its own options from one table of rows, selects
** the device, parses the whole input, lays out every psect and writes the
** object module.
**
** Module state (AsnyxSettings): the settings the options set; asnyx_reset.
*/
#ifndef ORVIK_AS_NYX1X_MAIN_H
#define ORVIK_AS_NYX1X_MAIN_H

struct AsnyxSettings {
  const char *device;        /* -mcpu=, --chip= (upper case) */
  const char *outputName;    /* -O with a name */
  int crossReference;        /* -C alone */
  const char *versionText;   /* -ver=, then "%s build %s " with the build stamp */
};
extern AsnyxSettings gAsnyx;

void asnyx_reset(void);
/* Applies one option word (a leading "-"). */
void asnyx_option(const char *arg);
int asnyx_main(int argc, char **argv);
void asnyx_exitRoutine(void);

#endif
