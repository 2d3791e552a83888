// The NYX18 device lists: the list lines, the devices left out, and the
// interrupt sources section of a device's support page.
#include <cstdio>

#include "chipinfo.h"
#include "chiplist.h"
#include "html.h"
#include "orvik/pro/chip.h"
#include "target.h"
#include "vector.h"

// Writes the NYX18 entries of the device list and, for a device's support page, its interrupt
// sources as HTML. A list line holds the name, ROM size and RAM size, split by colons, with both
// sizes in hexadecimal. The page walks the IRQ numbers from 0 to int_max through one lookup that
// gives null for a number without a source: first for an example specifier, then for example
// macros, and last for the table.
void target_chipinfo_header(void) { printf(";name:romsize:ramsize\n"); }

/* The device data also holds the other families' devices: only NYX18 ones are shown. */
int target_hide_chip(const ChipInfo *chip) { return !chip_hasArch(chip, ARCH_NYX18 | ARCH_NYX18X | ARCH_NYX18V); }

// romtop is the last program address, so one is added to get the size: a romtop of 7FFF prints as
// 8000.
int target_chipinfo_line(FILE *file, const ChipInfo *chip) {
  fprintf(file, "%s:%X:%X\n", chip->c_name, chip->c_chip.romtop + 1, chip->c_chip.ramsize);
  return 0;
}

void target_chipinfo_end(void) {}

// The vector may end before int_max and may hold null slots; both come out as null, which callers
// treat as an IRQ number without a source.
static const ChipIntSrc *source(const ChipIntSrcs *t, uint32_t n) {
  return n < vec_size(t->int_srcs) ? (const ChipIntSrc *)vec_elementAt(t->int_srcs, n) : nullptr;
}

void target_irq_table_page(const ChipInfo *chip) {
  const ChipIntSrcs *t = chip->c_chip.nyx1x.intsrcs;
  if (t == nullptr) return;
  HTML_heading(3, "Interrupt Sources");
  HTML_printf("<p>The following table enumerates the IRQ numbers for this device along with descriptions of the "
              "interrupt sources. Also shown are the corresponding symbols that can be used as an argument to "
              "<code>irq()</code> in the <code>__interrupt()</code> specifier and the macro names that can be used "
              "in C source.</p>");
  uint32_t first = 0;
  const ChipIntSrc *firstSrc = nullptr;
  for (uint32_t n = 0; n <= t->int_max && !firstSrc; n++)
    if ((firstSrc = source(t, n)) != nullptr) first = n;
  HTML_printf("For example: <code>__interrupt()</code> specifier usage.<pre>\tvoid __interrupt(irq(");
  if (firstSrc) chiplist_text(firstSrc->isrc_name);
  HTML_printf(")) isr0(void) {\n\t\t// do stuff\n\t}</pre>");
  HTML_printf("For example: macro usage.<pre>\tvoid __interrupt(irq(default)) isr1(unsigned char irq) {\n"
              "\t\tswitch (irq) {\n");
  // Up to three case labels, without the source already used in the specifier: sources at 2, 3, 5,
  // 8 and 9 give first = 2 and cases for 3, 5 and 8.
  uint32_t cases = 0;
  for (uint32_t n = 0; n <= t->int_max && cases < 3; n++) {
    const ChipIntSrc *s = source(t, n);
    if (s == nullptr || n == first) continue;
    HTML_printf("\t\t\tcase IRQ_");
    chiplist_text(s->isrc_name);
    HTML_printf(":\n\t\t\t\t// do ");
    chiplist_text(s->isrc_description ? s->isrc_description : s->isrc_name);
    HTML_printf(" stuff\n\t\t\t\tbreak;\n");
    cases++;
  }
  HTML_printf("\t\t\tdefault:\n\t\t\t\t// do any other stuff\n\t\t\t\tbreak;\n\t\t}\n\t}</pre>");
  // Four headings with an empty spacer between neighbours make seven columns, so each row below
  // must emit seven cells too.
  HTML_startTable(7);
  HTML_cell("<b>IRQ</b>");
  HTML_cell("%s", "");
  HTML_cell("<b><code>__irq()</code> Argument</b>");
  HTML_cell("%s", "");
  HTML_cell("<b>C Device-header Macro</b>");
  HTML_cell("%s", "");
  HTML_cell("<b>Description</b>");
  for (uint32_t n = 0; n <= t->int_max; n++) {
    const ChipIntSrc *s = source(t, n);
    HTML_cell("%u", n);
    HTML_cell("%s", "");
    HTML_cell("%s", s ? s->isrc_name : "None");
    HTML_cell("%s", "");
    if (s) HTML_cell("IRQ_%s", s->isrc_name);
    else HTML_cell("%s", "N/A");
    HTML_cell("%s", "");
    HTML_cell("%s", s ? (s->isrc_description ? s->isrc_description : "") : "N/A");
  }
  HTML_endTable();
}
