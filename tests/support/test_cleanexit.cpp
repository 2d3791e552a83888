/*
 * Supplies test programs with a cleanExit that only runs zeldebug's finish step.
 */
#include "alert.h"
#include "zeldebug.h"

// The status is dropped; no exit is called here.
void cleanExit(int status) { zeldebug_packageFinish(); }
