// Helpers of the driver's unit tests: a command line's words read by the
// driver's own option table, as a run reads them before it starts work.
#ifndef ORVIK_TESTS_DRIVERTEST_H
#define ORVIK_TESTS_DRIVERTEST_H

#include <string>
#include <vector>

#include "driver.h"
#include "htopt.h"
#include "target.h"
#include "zelinstdir.h"

namespace drivertest {

/* The driver reset over the staged install tree, the target's defaults set
** (for the standard "--std=c99" selects, as a run's pre-scan finds it) and
** the words read as "nyxc18 words...".  Meant for a forked child: the
** table may end the process on a bad word, as a run does. */
inline void readOptions(const std::vector<std::string> &args) {
  driver_reset();
  zelinstdir_set(ORVIK_STAGE);
  driver_tableInit();
  /* The run's pre-scan: the standard is known before the defaults. */
  int c99 = 0;
  for (const std::string &a : args) c99 |= a == "--std=c99";
  if (c99) option_setValue(option_findById(driver_options, 100), STD_C99);
  target_option_defaults(c99);
  mropt_setAfterOption(option_afterOption);
  std::vector<char *> argv{const_cast<char *>("nyxc18")};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  process_option_table(driver_options, (int)argv.size() - 1, argv.data(), record_input_file, nullptr);
}

}  // namespace drivertest

#endif
