/* language_support.h: included ahead of every C source the driver
 * preprocesses (--include=language_support.h).  The compiler's language
 * support needs no declarations of its own yet, so the file holds only this
 * note; it exists because the preprocessor must find it. */
