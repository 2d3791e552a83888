// config: the paths of the device's configuration data and macro map.
#include "config.h"

#include <strings.h>

#include "alert.h"
#include "cfgdata.h"
#include "chipinfo.h"
#include "driver.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "zeldebug.h"

static const char *dataFile(const char *name, const char *kind) {
  if (!cfg_enabled()) return nullptr;
  if (name == nullptr) {
    DB_ASSERT(co.chip != nullptr);
    if (co.chip == nullptr) return nullptr;
    name = co.chip->c_alias ? co.chip->c_alias : co.chip->c_name;
  }
  const char *dat = reg_instdir(REG_DAT);
  const char *path = stringcache_printf("%s/%s/%s.%s", dat ? dat : ".", kind, stringcache_lower(name), kind);
  if (!osdep_isReadable(path)) alert_fatal(1364, path);
  return path;
}

const char *config_cfgdataPath(const char *name) { return dataFile(name, "cfgdata"); }
const char *config_cfgmapPath(const char *name) { return dataFile(name, "cfgmap"); }

void config_setup(void) {
  if (co.chip == nullptr) return;
  if (co.chip->c_make && strcasecmp(co.chip->c_make, "test") == 0 && co.chip->c_alias == nullptr) cfg_disable();
  if (cfg_enabled()) cfg_set_filename(config_cfgdataPath(nullptr));
}
