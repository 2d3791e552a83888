/*
 * Walks the device database with chipinfo_forEach and hands the devices to a callback that filters
 * and prints them. chiplist_print sets the HTML mode and clears the cell count first, because
 * chiplist_htmlRow reads both. In HTML mode a second walk writes the device pages, after the list
 * page is closed, since the HTML calls name no page and write to the open one. A device page reads
 * the configuration registers through a cursor that is rewound before each pass. The raw and dump
 * lists apply target_hide_chip alone, without the make test.
 */
#include "chiplist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "alert.h"
#include "cfgdata.h"
#include "chipinfo.h"
#include "config.h"
#include "driver.h"
#include "html.h"
#include "osdep.h"
#include "stringcache.h"
#include "target.h"
#include "vector.h"

static struct {
  int html;
  uint32_t cells;
} gList;

void chiplist_reset(void) { memset(&gList, 0, sizeof gList); }
int chiplist_htmlActive(void) { return gList.html; }

// Relative to the current directory and also the link prefix in chipinfo.html, so the links
// resolve while both are made in the same place.
static const char *kChips = "chips";
static const char *kCompiler = "Corvane Tessaly Orvik C Compiler";

// The text goes out through "%s", so a percent sign in device data is not taken as a format. Null
// writes an empty string.
void chiplist_text(const char *text) {
  std::string out;
  for (const char *p = text ? text : ""; *p; p++) switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  HTML_printf("%s", out.c_str());
}

static int listed(const ChipInfo *ci) {
  return ci->c_make && strcmp(ci->c_make, "CORVANE") == 0 && !target_hide_chip(ci);
}

// The result of mkdir is not looked at; the second test decides, so a directory that already
// exists passes and a failed creation ends in the fatal alert.
static void ensureChipsDir(int create) {
  if (create && !osdep_isDir(kChips)) mkdir(kChips, 0777);
  if (!osdep_isDir(kChips)) alert_fatal(1180, kChips);
}

// cells picks the row breaks: the first device finds 0 and opens a row, the fifth raises it to 5
// and closes the row, the sixth opens the next. The target's text line goes to stdout in both
// modes.
int chiplist_htmlRow(void *user, ChipInfo *ci) {
  if (!listed(ci)) return 0;
  if (gList.html) {
    if (gList.cells == 0) ensureChipsDir(1);
    if (gList.cells % 5 == 0) HTML_printf("\n<tr bgcolor=\"white\">");
    HTML_printf("<td><div align=\"center\">");
    // Test devices get a plain name because write_chip_support_page makes no page for them.
    if (chip_isTestDevice(ci))
      HTML_printf("%s", ci->c_name);
    else
      HTML_printf("<a href=\"%s/%s.html\">%s</a>", kChips, stringcache_lower(ci->c_name), ci->c_name);
    HTML_printf("</div></td>");
    if (++gList.cells % 5 == 0) HTML_printf("</tr>");
  }
  target_chipinfo_line(stdout, ci);
  return 0;
}

/* "(aliases: b,c)" for a name list of more than one name, else "". */
static std::string aliases(const Vector *names) {
  if (names == nullptr || vec_size(names) < 2) return "";
  std::string r = "(aliases: ";
  for (uint32_t i = 1; i < vec_size(names); i++) {
    if (i > 1) r += ",";
    r += (const char *)vec_elementAt(names, i);
  }
  return r + ")";
}

static void example(const char *heading) {
  HTML_heading(4, heading);
  HTML_printf("For example:");
  HTML_lineBreak();
}

/* The usage examples from the first register with two or more settings. */
static void usageExamples(void) {
  CfgRegister *reg = nullptr;
  cfg_rewind_regs();
  for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;)
    if (cfg_reg_num_settings(r) >= 2) {
      reg = r;
      break;
    }
  if (reg == nullptr) return;
  struct Item {
    CfgSetting *s;
    CfgValue *v;
  };
  std::vector<Item> items;
  uint64_t value = reg->defvalue;
  Vector *settings = cfg_reg_settings(reg);
  for (uint32_t i = 0; i < vec_size(settings); i++) {
    CfgSetting *s = (CfgSetting *)vec_elementAt(settings, i);
    // A setting without values has no element 0 to take; its bits stay at the register's default.
    if (cfg_setting_num_values(s) == 0) continue;
    CfgValue *v = (CfgValue *)vec_elementAt(s->cs_values, 0);
    items.push_back({s, v});
    // Replaces just the setting's own bits: default 0xFF, mask 0x0C and value 0x04 leave 0xF3,
    // then give 0xF7.
    value = (value & ~s->mask) | (v->value & s->mask);
  }
  auto comments = [&]() {
    for (const Item &it : items)
      if (it.s->cs_description && it.v->cv_description) {
        HTML_printf("// ");
        chiplist_text(it.s->cs_description);
        HTML_printf(": ");
        chiplist_text(it.v->cv_description);
        HTML_printf("<br>");
      }
  };
  auto settingsLine = [&](int literal) {
    HTML_printf("#pragma config ");
    for (size_t i = 0; i < items.size(); i++) {
      if (i) HTML_printf(", ");
      chiplist_text(cfg_get_setting_name(items[i].s));
      HTML_printf(" = ");
      if (literal)
        HTML_printf("0x%lX", (unsigned long)cfg_field_down(items[i].s, items[i].v->value));
      else
        chiplist_text(cfg_get_value_name(items[i].v));
    }
  };
  example("#pragma config <setting>=<named value>");
  HTML_printf("<code>");
  comments();
  settingsLine(0);
  HTML_printf("</code>");
  example("#pragma config <setting>=<literal constant>");
  HTML_printf("<code>");
  comments();
  settingsLine(1);
  HTML_printf("</code>");
  HTML_heading(4, "#pragma config <register>=<literal constant>");
  HTML_printf("For example:\n");
  HTML_lineBreak();
  HTML_printf("<code>");
  comments();
  HTML_printf("#pragma config ");
  chiplist_text(cfg_get_reg_name(reg));
  HTML_printf(" = 0x%lX", (unsigned long)value);
  HTML_printf("</code>");
}

static void backToTop(void) { HTML_printf("<small><a href=\"#top\">Back to top</a></small>\n"); }

int write_chip_support_page(void *user, ChipInfo *ci) {
  if (!listed(ci) || chip_isTestDevice(ci)) return 0;
  // The list walk has made the directory by now, since a device passing this filter also passed
  // the one in chiplist_htmlRow.
  ensureChipsDir(0);
  // Must precede the register passes below, which read the data selected here; a device with an
  // alias uses the data found under the alias.
  cfg_set_filename(config_cfgdataPath(ci->c_alias ? ci->c_alias : ci->c_name));
  std::string path = std::string(kChips) + "/" + stringcache_lower(ci->c_name) + ".html";
  std::string title = std::string(kCompiler) + ": ";
  std::string suffix = std::string(ci->c_name) + " Support Information";
  HTML_open(path.c_str(), title.c_str(), suffix.c_str(), "");
  HTML_anchor("top");
  HTML_heading(2, (title + suffix).c_str());
  HTML_heading(3, "#pragma config Usage");
  usageExamples();

  cfg_rewind_regs();
  for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) {
    if (cfg_reg_num_settings(r) != 0) continue;
    const char *name = cfg_get_reg_name(r);
    if (name == nullptr || name[0] != 'I') continue;
    HTML_lineBreak();
    HTML_lineBreak();
    HTML_printf("For example:\n");
    HTML_lineBreak();
    HTML_printf("<code>");
    HTML_printf("// IDLOC @ 0x%lX", (unsigned long)r->address);
    HTML_lineBreak();
    HTML_printf("#pragma config ");
    chiplist_text(name);
    HTML_printf(" = 0x%lX", (unsigned long)r->defvalue);
    HTML_printf("</code>");
    break;
  }
  HTML_lineBreak();
  HTML_lineBreak();
  backToTop();
  HTML_heading(3, "#pragma config Settings");

  cfg_rewind_regs();
  for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) {
    if (r->cr_names && vec_size(r->cr_names)) {
      std::string h = stringcache_printf("Register: %s @ 0x%lX %s", cfg_get_reg_name(r), (unsigned long)r->address,
                                         aliases(r->cr_names).c_str());
      HTML_heading(4, h.c_str());
    }
    Vector *settings = cfg_reg_settings(r);
    for (uint32_t i = 0; i < vec_size(settings); i++) {
      CfgSetting *s = (CfgSetting *)vec_elementAt(settings, i);
      // Cells are written in threes to fill the columns name, description and aliases, first for
      // the setting and then for each of its values.
      HTML_startTable(3);
      HTML_cell("<b>%s =</b>", cfg_get_setting_name(s));
      HTML_cell("<b>%s</b>", s->cs_description ? s->cs_description : "");
      HTML_cell("<b>%s</b>", aliases(s->cs_names).c_str());
      for (uint32_t k = 0; k < cfg_setting_num_values(s); k++) {
        CfgValue *v = (CfgValue *)vec_elementAt(s->cs_values, k);
        HTML_cell("%s", cfg_get_value_name(v));
        HTML_cell("%s", v->cv_description ? v->cv_description : "");
        HTML_cell("%s", aliases(v->cv_names).c_str());
      }
      HTML_endTable();
    }
  }
  backToTop();
  target_irq_table_page(ci);
  backToTop();
  HTML_close();
  return 0;
}

void chiplist_print(int html) {
  // Set before the target's header call, because target code can ask chiplist_htmlActive while it
  // prints.
  gList.html = html;
  gList.cells = 0;
  if (html) {
    HTML_open("chipinfo.html", "Corvane Tessaly Orvik C Compiler ", "Supported Devices ", "");
    HTML_printf("<table bgcolor=\"lightgray\" width=\"100%%\" sty><tbody><tr><th colspan=\"5\"><div align=\"center\">"
                "%s supported devices</div></th>\n</tr>",
                kCompiler);
  }
  target_chipinfo_header();
  chipinfo_forEach(co.chipdir, nullptr, chiplist_htmlRow);
  if (html) {
    HTML_printf("</tbody></table>");
    HTML_close();
  }
  target_chipinfo_end();
  if (html) chipinfo_forEach(co.chipdir, nullptr, write_chip_support_page);
}

int chiplist_rawLine(void *user, ChipInfo *ci) {
  if (!target_hide_chip(ci)) printf("%s:\n", ci->c_name);
  return 0;
}

int chiplist_dumpLine(void *user, ChipInfo *ci) {
  if (!target_hide_chip(ci)) fprintf(co.chipdumpf, "%s\n", ci->c_name);
  return 0;
}

void chiplist_printRaw(void) { chipinfo_forEach(co.chipdir, nullptr, chiplist_rawLine); }

void chiplist_dump(const char *file) {
  // The callback gets a null user pointer and finds the stream in co.chipdumpf, so it must be open
  // before the walk; it is cleared after fclose so that no closed stream stays reachable.
  co.chipdumpf = fopen(file, "w");
  if (co.chipdumpf == nullptr) alert_fatal(141, "error", file);
  chipinfo_forEach(co.chipdir, nullptr, chiplist_dumpLine);
  fclose(co.chipdumpf);
  co.chipdumpf = nullptr;
}
