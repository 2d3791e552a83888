/*
** zelinstdir: the install layout, found from the running program's own path.
**
** A program lives in <version>/bin, <version>/nyx/bin or <version>/nyx-as/bin;
** the version directory holds the "nyx" tree and its parent is the install
** directory.  The layout is discovered once, on first use, and kept (as
** interned strings) until zelinstdir_set replaces it.
*/
#ifndef ORVIK_COMMON_ZELINSTDIR_H
#define ORVIK_COMMON_ZELINSTDIR_H

/* Install-directory kinds, valid from ZELINSTDIR_FIRST to below ZELINSTDIR_LAST. */
enum {
  ZELINSTDIR_FIRST = 0,
  ZELINSTDIR_ORVIK = 0,    /* the install directory */
  ZELINSTDIR_VERSION = 1,  /* the version directory */
  ZELINSTDIR_BIN = 2,
  ZELINSTDIR_DOCS = 3,
  ZELINSTDIR_INCLUDE = 4,
  ZELINSTDIR_ETC = 5,
  ZELINSTDIR_NYX = 6,
  ZELINSTDIR_TAMB = 7,
  ZELINSTDIR_VORASMX = 8,
  ZELINSTDIR_NYXAS = 9,
  ZELINSTDIR_LAST = 10
};

/* Directory of an install-directory kind (interned), or null when no layout is found. */
const char *zelinstdir(int path);
/* Discover the layout from the program's path unless both directories are known; 1 when known. */
int set_zelinstall_paths(void);
/* Make path the version directory and its parent the install directory; 0 ok, 1 when either is missing. */
int zelinstdir_set(const char *path);
/* Record an install directory for later runs; nothing to record on this host, returns 0. */
int zelinstdir_save(const char *path);

#endif
