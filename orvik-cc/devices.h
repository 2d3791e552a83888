/*
** devices: device families, the location of the installation's driver
** programs and the lists of supported devices, for the gcc-style fronts.
**
** A device name alone tells its family (option_DeviceType).  The device
** lists come from the installation's bin/deviceSupport.xml, or, when it is
** missing or unreadable (a warning line on stderr), from the drivers' own
** listings: "nyxc --chipinforaw", "nyxc18 --chipinforaw" and the TAMB
** compiler driver's "--target-help".  Every driver is run by argument
** vector, its output captured; a device name read from any of these is only
** ever an argument word.  The translators of --target-help, -mprint-devices,
** -mprint-nyx-devices and -mprint-builtins are translate.h's.
**
** Module state: the sorted TAMB built-in list, made once per process.
*/
#ifndef ORVIK_ORVIKCC_DEVICES_H
#define ORVIK_ORVIKCC_DEVICES_H

struct Vector;

/* Family mask bits of the device lists. */
enum { DEVICES_NYX = 1, DEVICES_NYX18 = 2, DEVICES_TAMB = 4, DEVICES_ALL = 7 };

/* Driver kinds of devices_driverPath. */
enum {
  DRIVER_TAMBGCC = 1,
  DRIVER_NYXC = 2,
  DRIVER_NYXC18 = 3,
  DRIVER_ORVIK = 4,
  DRIVER_ORVIKCC = 5,
  DRIVER_VORASMX = 6,
  DRIVER_NYXAS = 7
};

/* The type code (gccopt.h) of a device word (-mcpu=NAME) or a bare name:
** the text after the first "=", tested by exact, case-sensitive prefixes. */
int option_DeviceType(const char *word);
/* The program of a driver kind when the file exists (interned), else null. */
const char *getDriverPath(int kind);
/* The devices of the families in mask, lower-cased, in the order of their
** source; possibly empty, null when no source gave a list. */
Vector *getDeviceList(int mask);
/* The readers behind it: the file (null when it cannot be read), the
** drivers (their stderr and the program's go to a temporary meanwhile),
** one classic driver's listing by kind, and the TAMB driver's. */
Vector *getDeviceListFromSupportFile(const char *path, int mask);
Vector *getDeviceListFromDrivers(int mask);
void getNYXDeviceList_helper(int kind, Vector *list);
void getTAMBDeviceList(Vector *list);
/* Prints the TAMB built-in function names, sorted, one a line. */
void tamb_builtins(void);

#endif
