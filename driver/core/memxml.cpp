/*
 * Writes the memory usage of the built program as an XML document. write_memory_xml walks the
 * visible spaces of co.spaces, lets recordNamed fold spaces that report under one name into a
 * single record, and then turns each record into an element below the executable's. Sizes stay in
 * bytes until that second step, where the unit's size divides them. The classes must already hold
 * their psects, since the used counts come from them.
 */
#include "memxml.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "input.h"
#include "driver.h"
#include "lists.h"
#include "osdep.h"
#include "outfile.h"
#include "stringcache.h"
#include "util.h"
#include "uxml2.h"
#include "vector.h"

// Indexed by a space's unit number, so the order of the rows matters; the closing row has 0 bytes
// and must not become a divisor.
static const MemoryUnit kUnits[] = {{"unit", 1}, {"bit", 1}, {"byte", 1}, {"word", 2}, {"nibble", 1}, {nullptr, 0}};

struct MemRecord {
  const char *name;
  uint64_t length, used;
  uint32_t unit;
};

// The name pointer itself is kept in a new record, so the string must outlive it.
static MemRecord *recordNamed(Vector *records, const char *name) {
  for (uint32_t i = 0; i < vec_size(records); i++) {
    MemRecord *r = (MemRecord *)vec_elementAt(records, i);
    if (strcmp(r->name, name) == 0) return r;
  }
  MemRecord *r = (MemRecord *)mem_alloc(sizeof *r);
  r->name = name;
  vec_add(records, r);
  return r;
}

static UxmlElement *textChild(UxmlElement *parent, const char *name, const char *text) {
  UxmlElement *e = uxml_new(name);
  uxml_setText(e, text);
  uxml_addChild(parent, e);
  return e;
}

void write_memory_xml(uint64_t bits) {
  Vector *records = vec_new();
  for (MemorySpace *ms = co.spaces; ms; ms = ms->next) {
    if (ms->flags[0]) continue;  /* hidden */
    const char *desc = ms->description ? ms->description : "";
    const char *name;
    if (!(bits & 0x40)) {
      if (strcmp(desc, "Program space") == 0) name = "program";
      else if (strcmp(desc, "Data space") == 0) name = "data";
      else continue;
    } else {
      name = desc[0] ? desc : "Extra space";
    }
    MemRecord *r = recordNamed(records, name);
    DiscreteRange *merged = nullptr;
    for (MemoryClass *cp = ms->classes; cp; cp = cp->next) {
      r->used += sum_psect_usage(cp, kUnits);
      for (DiscreteRange *d = cp->total; d; d = d->next) add_discrete_range_split(&merged, d->lo, d->hi, 0, 1);
    }
    r->length += discrete_ranges_size_free(merged);
    // Units 0 to 4 have a row; anything else falls back to row 0, so the division below never
    // meets the closing row.
    r->unit = ms->unit < 5 ? ms->unit : 0;
  }

  UxmlElement *root = uxml_new("project");
  UxmlElement *exe = uxml_new("executable");
  UxmlAttribute *a = uxml_newAttribute("name");
  uxml_setAttrValue(a, output_file_name("hex"));
  uxml_addAttribute(exe, a);
  uxml_addChild(root, exe);
  for (uint32_t i = 0; i < vec_size(records); i++) {
    MemRecord *r = (MemRecord *)vec_elementAt(records, i);
    // For a space counted in words, 0x4000 bytes become 0x4000 / 2 = 8192.
    uint64_t size = kUnits[r->unit].bytes, length = r->length / size, used = r->used / size;
    UxmlElement *m = uxml_new("memory");
    UxmlAttribute *n = uxml_newAttribute("name");
    uxml_setAttrValue(n, r->name);
    uxml_addAttribute(m, n);
    textChild(m, "units", stringcache_printf("%ss", kUnits[r->unit].name));
    textChild(m, "length", stringcache_printf("%lu", (unsigned long)length));
    textChild(m, "used", stringcache_printf("%lu", (unsigned long)used));
    textChild(m, "free", stringcache_printf("%lu", (unsigned long)(length - used)));
    uxml_addChild(exe, m);
    free(r);
  }
  vec_destroy(records);

  /* An .xml input names the file as --summarydir does. */
  const char *dir = co.summarydir ? co.summarydir : gInputs.memoryXml;
  const char *file = "memory.xml";
  // A directory gets memory.xml appended; any other value is the file's own name.
  if (dir) file = osdep_isDir(dir) ? stringcache_printf("%s/memory.xml", dir) : dir;
  OutFile *of = util_outputOpen(file);
  if (of == nullptr) {
    alert_msg(892, file);
  } else {
    uxml_writeDocument(root, of->fp);
    util_outputClose(of, file);
  }
  uxml_freeTree(root);
}
