/*
** outfile: output files that are never left half-written.
**
** outfile_open makes a temporary file in the target's directory (through
** osdep_tempOpen, so it is on the list of temporaries that the exit-time
** cleanup and the fatal-signal handler remove); the caller writes through
** the FILE* it returns (fileno() gives the descriptor); outfile_commit
** checks every write and the close and only then renames the temporary over
** the target.  Whatever ends the run before the commit (an error path that
** calls outfile_abort, a fatal message through alert, a signal with
** osdep_installSignals or osdep_cleanOnSignals in place) leaves the target as it was and no
** temporary behind.  The rename is atomic, so a reader sees either the old
** file or the whole new one.
**
** A null target or "-" means stdout: the FILE* is stdout itself, writes go
** straight out, and the commit flushes it and reports a write error; stdout
** is never closed.
**
** A target that is a symbolic link is written through: the temporary is
** made beside the file the link points to and renamed over that, so the
** link stays a link.  An existing target that (through any links) is not a
** regular file (a device such as /dev/null or /dev/full, a pipe, a
** terminal) is written in place without a temporary: renaming a file over
** it would replace the device node.  Its commit checks the writes and the
** close; what was written cannot be taken back.  A directory is refused
** (EISDIR).
**
** The committed file gets the mode a plain fopen would give (0666 less the
** umask).  Formats that must leave a partial result after a
** signal (parn's flushed header line) do not use this module.
**
** Use:
**   OutFile *of = outfile_open(name);        null: cannot create (errno set)
**   fprintf(of->fp, ...);
**   if (outfile_commit(of) != 0) ...          errno says why; target unchanged
** or outfile_abort(of) to drop what was written.  Both free of.
**
** Module state: none beyond the temporary list osdep owns.
*/
#ifndef ORVIK_COMMON_OUTFILE_H
#define ORVIK_COMMON_OUTFILE_H

#include <cstdio>

struct OutFile {
  FILE *fp;      /* the stream to write; stdout for stdout */
  char *target;  /* the name to commit to (links resolved); null for stdout */
  char *temp;    /* the temporary beside it; null for stdout and in place */
};

/* A new output for target (null or "-": stdout); null with errno set when the
** temporary cannot be made (for example the directory does not exist). */
OutFile *outfile_open(const char *target);
/* The same, except that a symbolic link at target is replaced by the new
** file instead of being written through: for outputs at a fixed name in a
** directory others may write to, where a planted link must not redirect
** them. */
OutFile *outfile_openReplacing(const char *target);
/* Flushes, checks write and close errors and renames the temporary over the
** target.  0, or -1 with errno set, the temporary removed and the target as
** it was.  of is freed either way. */
int outfile_commit(OutFile *of);
/* Drops the output: the temporary is removed, the target stays as it was.
** of is freed; a null of is accepted. */
void outfile_abort(OutFile *of);

#endif
