/*
** usb: C descriptor tables from a USB description file.
**
** A description names one or more devices, each with its configurations,
** interfaces, endpoints and DFU function descriptors, in a line-oriented
** keyword language.  The reader builds one record tree per device (with the
** device's string table, a text entered once however often it is used);
** the writer then gives every device a data array holding its device,
** configuration, interface, endpoint, function and string descriptors, and
** the access tables the runtime's USB support reads.  Device names become C
** identifiers, so a name that is not one is refused.
**
** Module state: the devices read, the default serial text, the running
** configuration and interface numbers and the reader's file and line;
** usb_reset clears them (generate_usb_descriptors starts with it).
*/
#ifndef ORVIK_DRIVER_CORE_USB_H
#define ORVIK_DRIVER_CORE_USB_H

/* Reads usbFile and writes its C source to cFile.  Description errors
** (1235-1237) are reported and counted, and the file is still written;
** false (error 140) only when a file cannot be opened or written. */
bool generate_usb_descriptors(const char *usbFile, const char *cFile);
/* Reads the block of the device called name, after its DEVICE line, up to
** ENDDEVICE, from the description being read; false at the end of the file. */
bool parse_usb_file(const char *name);
void usb_reset(void);

#endif
