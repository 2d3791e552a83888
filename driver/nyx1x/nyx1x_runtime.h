/*
** nyx1x_runtime: the C runtime of NYX12/NYX14 builds.
**
** The library names the code generator and the linker read
** (target_library_variant, target_runtime_library_name, target_plib_library),
** the code generator's target feature lines (target_feature_marker) and the
** runtime sources compiled with the user's files (target_runtime_sources);
** the hooks are declared in target.h.
**
** Module state (one struct, nyx1xruntime_reset clears it): whether the
** program reads and whether it writes the EEPROM, from the feature list.
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_RUNTIME_H
#define ORVIK_DRIVER_NYX1X_NYX1X_RUNTIME_H

void nyx1xruntime_reset(void);

#endif
