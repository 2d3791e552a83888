// input: sorting the driver's inputs by the kind of file they name.
#include "input.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "alert.h"
#include "osdep.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"

// Static storage starts as all null pointers, and add relies on that to tell a list not yet made.
DriverInputs gInputs;

/* Kind bits of single kinds the table below tests. */
static const FileKind FK_OBJECT_FILE = 0x10000, FK_INTEL_HEX = 0x1000000, FK_XML = 0x100000000000ull;

// Takes the address of the list pointer because the vector is made on first use; a list that got
// no input stays null, so users must allow for that.
static void add(Vector **list, const char *name) {
  if (*list == nullptr) *list = vec_new();
  vec_add(*list, stringcache_add(name));
}

// The first matching branch wins, so a kind with several bits set goes to the earliest one. A
// source adds two names at once: itself and the file its first stage will make, which keeps given
// and generated files in command-line order within one list.
FileKind classify_driver_input(const char *name) {
  gInputs.count++;
  FileKind kind = fileid(name);
  if (!osdep_isReadable(name)) alert_fatal(141, "intput", name);
  if (fileid_is_asm_fid(kind)) {
    add(&gInputs.asmSources, name);
    add(&gInputs.objects, object_file_name(name, util_objectExt()));
  } else if (kind & (FK_C | FK_PREPROCESSABLE)) {
    add(&gInputs.cSources, name);
    add(&gInputs.parnFiles, object_file_name(name, target_parser_output_suffix()));
  } else if (kind & FK_PARN) {
    add(&gInputs.parnFiles, name);
  } else if (kind & FK_LIB_PARN) {
    add(&gInputs.parnLibs, name);
  } else if (kind & (FK_OBJECT | FK_OBJECT_FILE | FK_LIB_OBJ)) {
    add(&gInputs.objects, name);
  } else if (kind & FK_INTEL_HEX) {
    add(&gInputs.hexFiles, name);
  } else if (kind & FK_XML) {
    // realpath returns malloc'd memory, or null on failure, when the name is kept as given; free
    // accepts the null. A later XML input replaces an earlier one.
    char *real = realpath(name, nullptr);
    gInputs.memoryXml = stringcache_add(real ? real : name);
    free(real);
  } else {
    alert_fatal(894, name);
  }
  return kind;
}

void input_reset(void) {
  Vector *lists[] = {gInputs.cSources, gInputs.asmSources, gInputs.parnFiles,
                     gInputs.parnLibs, gInputs.objects,    gInputs.hexFiles};
  for (Vector *v : lists)
    if (v) vec_destroy(v);
  // Zeroing after the destruction matters: the next add then makes new lists instead of appending
  // to destroyed ones.
  memset(&gInputs, 0, sizeof gInputs);
}
