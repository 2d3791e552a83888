/*
** runtime_rows: the --runtime keyword rows every family's driver offers.
**
** Each X(value, name, help, argument, flags) is one KeywordRecord row in
** table order; a family puts its own rows between the head and the tail
** (after no_startup), so both drivers list the shared rows alike.
*/
#ifndef ORVIK_DRIVER_RUNTIME_ROWS_H
#define ORVIK_DRIVER_RUNTIME_ROWS_H

#define DRIVER_RUNTIME_HEAD(X)                                                    \
  X(0x1, "init", "Initialize global variables", nullptr, KW_DEFAULT)              \
  X(0x2, "clear", "Clear uninitialized global variables", nullptr, KW_DEFAULT)    \
  X(0x4, "clib", "Link in the C library", nullptr, KW_DEFAULT)                    \
  X(0x400, "c90lib", "Link in the C90 library", nullptr, 0)                       \
  X(0x200, "cinc", "Include the C library headers", nullptr, KW_DEFAULT)          \
  X(0x800, "clink", "Link in the C library objects", nullptr, KW_DEFAULT)         \
  X(0x1000, "cmacros", "Define the compiler macros", nullptr, KW_DEFAULT)         \
  X(0x80, "config", "Program the default configuration words", nullptr, KW_DEFAULT) \
  X(0x100, "flp", "Floating-point library", nullptr, 0)                           \
  X(0x10, "keep", "Keep the generated start-up module", nullptr, KW_DEFAULT)      \
  X(0x20, "no_startup", "Do not link the start-up module", nullptr, 0)

#define DRIVER_RUNTIME_TAIL(X)                                                    \
  X(0x10000, "osccal", "Calibrate the oscillator", nullptr, 0)                    \
  X(0x20000, "resetbits", "Preserve the reset status bits", nullptr, 0)           \
  X(0x40000, "download", "Condition the HEX file for a boot loader", nullptr, 0)  \
  X(0x100000, "stackcall", "Calls through a table when the stack overflows", nullptr, 0) \
  X(0x200000, "oscval", "Oscillator calibration value", &co.oscval, 0)            \
  X(0x400000, "plib", "Link in the peripheral library", nullptr, 0)               \
  X(0x80000, "stackwarn", "Warn of stack overflow", nullptr, 0)                   \
  X(0x1000000, "ivt", "Interrupt vector table base", &co.ivtAddress, 0)           \
  X(0x800000, "ramtest", "Test RAM at start-up", nullptr, 0)

#define DRIVER_RUNTIME_ROW(value, name, help, argument, flags) {value, name, help, argument, flags},

#endif
