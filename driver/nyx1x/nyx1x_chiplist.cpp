// The NYX12/NYX14 device lists: the list lines and the devices left out.
#include <cstdio>
#include <strings.h>

#include "chipinfo.h"
#include "target.h"

void target_chipinfo_header(void) { printf(";name:romsize:numbanks\n"); }

/* Test devices (names beginning "ZQV") are kept out of the lists but stay
** selectable; the device directory also holds the other families' devices. */
int target_hide_chip(const ChipInfo *chip) {
  if (strncasecmp(chip->c_name, "ZQV", 3) == 0) return 1;
  switch (chip->c_arch ? chip->c_arch->bits : 0) {
    case ARCH_NYX12: case ARCH_NYX12E: case ARCH_NYX12IE: case ARCH_NYX14: case ARCH_NYX14E: case ARCH_NYX14EX:
      return 0;
  }
  return 1;
}

/* ROMSIZE and the bank count, 2 to the power BANKSELBITS. */
int target_chipinfo_line(FILE *file, const ChipInfo *chip) {
  const ChipData &d = chip->c_chip;
  fprintf(file, "%s:%lX:%X\n", chip->c_name, (unsigned long)d.romsize, d.bankselbits < 32 ? 1u << d.bankselbits : 0u);
  return 0;
}

void target_chipinfo_end(void) {}
void target_irq_table_page(const ChipInfo *chip) {}
