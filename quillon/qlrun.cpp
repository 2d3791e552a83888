// The converter's run, from the command line to the written outputs.
#include "qlrun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "alert.h"
#include "osdep.h"
#include "outfile.h"
#include "passopt.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "qlqdb.h"
#include "qlsdb.h"
#include "qlsdbread.h"
#include "registry.h"
#include "set.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Drives one conversion: quil_main resets the option and model state, parses the words, reads the
// inputs in order, completes the model and writes one file per output format. quil_run ties the
// writing to the exit path: qr_output records each name and the file in progress there, and
// quil_exit uses both to drop a half-written file and package the names. quil_output_name serves
// the overwrite check as well as the writing, so both work on the same name. The check has to come
// before the reading, and the completion before the writing.
QuilRunState quil_run;

void quil_run_reset(void) { memset(&quil_run, 0, sizeof quil_run); }

// The packaged flag makes a second call do nothing: quil_main calls this just before quil_exit,
// which calls it again, and each name must go in once.
static void package_outputs(void) {
  if (quil_run.packaged) return;
  quil_run.packaged = 1;
  for (int i = 0; i < quil_run.nWritten; i++) zeldebug_packageAdd(quil_run.written[i]);
}

void quil_exit(int status) {
  // Lets the cleanup run once: if a step in it fails and comes back here, depth is already 1 and
  // the call goes straight to the flush and exit instead of looping.
  static int depth;
  if (depth++ == 0) {
    // current is set while qr_output is writing, so a fatal error in the middle drops that file
    // before the names are packaged.
    if (quil_run.current != nullptr) {
      outfile_abort(quil_run.current);
      quil_run.current = nullptr;
    }
    package_outputs();
    zeldebug_packageFinish();
  }
  fflush(stdout);
  exit(status);
}

const char *quil_output_name(int i) {
  const QuilFormat *f = quil_format(quil_opt.outFormats[i]);
  const char *given = quil_opt.outNames[i];
  // The dot is looked for in the base name alone: "out.d/prog" still gets the format's extension,
  // while "prog.x" is kept as given.
  if (given != nullptr)
    return strchr(stringcache_basename(given), '.') ? given : stringcache_addExtension(given, f->ext);
  // An unnamed output starts from the name before it, recursing down to output 0, which falls back
  // on the first input. With input t.in and two unnamed outputs, both names are t plus the
  // extension of their own format. At least one input must exist by then.
  const char *base = i > 0 ? quil_output_name(i - 1) : quil_opt.inputs[0];
  /* Only the last name's extension goes: a dot in a directory stays. */
  return stringcache_addExtension(stringcache_stripExtension(base), f->ext);
}

/* One file's identity: its normalised absolute path, and device and inode when it exists. */
struct QrId {
  const char *path;
  int exists;
  dev_t dev;
  ino_t ino;
};

static QrId qr_id(const char *name) {
  QrId id = {};
  char *abs = osdep_absPath(name);
  // A null from either path helper falls back to the form before it, in the end to the name as
  // given. The result is interned, so both buffers can be freed here.
  char *norm = osdep_pathNormalize(abs ? abs : name);
  id.path = stringcache_add(norm ? norm : name);
  free(abs);
  free(norm);
  struct stat st;
  // stat follows symbolic links, so a link and its target get the same device and inode.
  if (stat(name, &st) == 0) {
    id.exists = 1;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  return id;
}

void quil_check_overwrite(void) {
  for (int o = 0; o < quil_opt.nOut; o++) {
    const char *out = quil_output_name(o);
    QrId oid = qr_id(out);
    for (int i = 0; i < quil_opt.nIn; i++) {
      QrId iid = qr_id(quil_opt.inputs[i]);
      // Device and inode catch one file reached by two names, such as a link. Both exists flags
      // are needed, since two files that stat cannot find would otherwise match on 0 and 0.
      if (strcmp(oid.path, iid.path) == 0 || (oid.exists && iid.exists && oid.dev == iid.dev && oid.ino == iid.ino))
        alert_fatal(2300, out, quil_opt.inputs[i]);
    }
  }
}

/* Step 2: the space sets must be given and disjoint; -a makes the fake absolute segment. */
static void qr_checkSpaces(void) {
  QuilModel *m = &quil_model;
  if (set_isEmpty(m->codeSpaces)) alert_msg(1451, "code");
  if (set_isEmpty(m->dataSpaces)) alert_msg(1451, "data");
  if (set_queryIntersect(m->codeSpaces, m->dataSpaces)) alert_msg(1452);
  if (!quil_opt.fakeAbs) return;
  QuilSegment rec = {};
  uint32_t space = quil_lowest_space(m->dataSpaces);
  rec.sg_name = stringcache_printf("$FAKE_ABS%u", space);
  rec.sg_flags = PDB_WRITE | PDB_NOSPACE;
  rec.sg_space = space;
  // Taken before the add because segment numbers start at 1: with 4 segments in the table, the new
  // one is number 5.
  m->fakeAbsSeg = vec_size(m->segments) + 1;
  add_seg_internal(1, &rec);
}

/* Step 4 for one input. */
static void qr_input(const char *name) {
  FILE *fp = fopen(name, "rb");
  if (fp == nullptr) alert_fatal(141, "input", name);
  quil_verbose("Checking '%s' file type ...", name);
  const QuilFormat *f = nullptr;
  if (quil_opt.inputFormat != 0) {
    f = quil_format(quil_opt.inputFormat);
    quil_verbose("Defaulting to %s", f->name);
  } else {
    for (const QuilFormat &g : quil_formats) {
      // Each identify has to start at the beginning, as the one before may have moved the
      // position. The first format in table order that accepts the file wins.
      rewind(fp);
      if (g.identify(fp)) {
        quil_verbose("Confirmed as %s", g.name);
        f = &g;
        break;
      }
      quil_verbose("Not %s", g.name);
    }
    if (f == nullptr) alert_fatal(605);
  }
  if (!f->binary) {
    // Identification ran on a binary stream; a text format gets the file reopened in text mode,
    // which also puts it back at the start.
    if ((fp = freopen(name, "r", fp)) == nullptr) alert_fatal(141, "input", name);
  } else {
    rewind(fp);
  }
  if (quil_opt.dump) {
    fflush(stderr);
    if (!f->dump(fp)) alert_msg(634, name);
    fputc('\n', stdout);
    fflush(stdout);
  } else if (!quil_opt.identifyOnly) {
    quil_verbose("Reading '%s' as %s", name, f->name);
    fflush(stderr);
    f->read(fp, name);
    fflush(stdout);
  }
  fclose(fp);
}

static const char *qr_segName(uint32_t seg) {
  QuilSegment *sg = quil_segment(seg);
  return sg ? sg->sg_name : "";
}

/* Step 6's report of the completed model. */
static void qr_reportModel(void) {
  QuilModel *m = &quil_model;
  // The longest segment name sets the column width, so the values in the symbol list line up.
  int width = 0;
  for (uint32_t i = 0; i < vec_size(m->segments); i++) {
    int n = (int)strlen(quil_segment(i + 1)->sg_name);
    if (n > width) width = n;
  }
  for (uint32_t i = 0; i < vec_size(m->files); i++) {
    QuilFile *f = quil_file(i + 1);
    fprintf(stderr, "\nFile: %s\n", f->sf_name);
    fprintf(stderr, "Symbols: %u\n", f->sf_nsyms);
    if (quil_opt.verbosity >= 2)
      for (uint32_t k = 0; k < f->sf_nsyms; k++) {
        QuilSymbol *s = f->sf_syms[k];
        fprintf(stderr, "\t%-*s %-8lX %s\n", width, qr_segName(s->sy_seg), (unsigned long)s->sy_value, s->sy_name);
      }
    fprintf(stderr, "Lines: %u\n", f->sf_nlines);
    if (quil_opt.verbosity >= 2)
      for (uint32_t k = 0; k < f->sf_nlines; k++) {
        QuilLine *l = f->sf_lines[k];
        fprintf(stderr, "\t%5.5lu: %lX-%lX %s\n", (unsigned long)l->ln_line, (unsigned long)l->ln_addr,
                (unsigned long)l->ln_end, qr_segName(l->ln_seg));
      }
  }
}

/* Step 7 for one output. */
static void qr_output(int i) {
  const QuilFormat *f = quil_format(quil_opt.outFormats[i]);
  const char *name = quil_output_name(i);
  quil_run.written[quil_run.nWritten++] = name;
  OutFile *of = outfile_open(name);
  if (of == nullptr) alert_fatal(378, "output", name);
  quil_run.current = of;
  quil_verbose("Writing '%s' as %s", name, f->name);
  fflush(stderr);
  f->write(of->fp, name);
  fflush(stdout);
  // Cleared before the commit: a failed commit is fatal, and quil_exit must not abort an OutFile
  // already handed to outfile_commit.
  quil_run.current = nullptr;
  if (outfile_commit(of) != 0) alert_fatal(378, "output", name);
}

void quil_main(int argc, char **argv) {
  quil_run_reset();
  quil_opt_reset();
  quil_bytes_reset();
  dwarf_settings_reset();
  passopt_reset();
  passopt.progName = "quillon";
  passopt.exitFn = quil_exit;
  zeldebug_setTraceName("quillon");
  /* Every symbol, file and type name is interned; a large link holds 10^5
     and more, and the interning table is never walked. */
  stringcache_setBuckets(1u << 17);
  osdep_installSignals();
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  // The models are reset ahead of quil_opt_parse, so that nothing the options store in them is
  // cleared again.
  quil_model_reset();
  sdb_model_reset();
  sdb_read_reset();
  quil_qdb_reset();
  quil_opt_parse(n - 1, words + 1);
  if (zeldebug_flags) {
    if (passopt.commandFile != nullptr) zeldebug_logArgv(argc, argv);
    zeldebug_logArgv(n, words);
  }
  if (!quil_opt.dump && !quil_opt.identifyOnly) qr_checkSpaces();
  alert_setPosition(quil_opt.nIn > 0 ? quil_opt.inputs[0] : nullptr, nullptr, nullptr, nullptr);
  if (quil_opt.nOut == 0 && !quil_opt.dump && !quil_opt.identifyOnly) alert_fatal(613);
  if (quil_opt.nIn == 0) alert_fatal(614);
  // Has to follow the check for at least one input, because quil_output_name may fall back on
  // inputs[0].
  if (!quil_opt.dump && !quil_opt.identifyOnly) quil_check_overwrite();
  for (int i = 0; i < quil_opt.nIn; i++) qr_input(quil_opt.inputs[i]);
  quil_verbose("Read %d input files", quil_opt.nIn);
  if (quil_opt.verbosity >= 1) sdb_dump_all();
  // An identify run stops here with status 0; qr_input read nothing, so there is no model to
  // complete.
  if (quil_opt.identifyOnly) quil_exit(0);
  map_data_list_to_segments();
  if (quil_opt.verbosity >= 1)
    fprintf(stderr, "\nFiles: %d, syms: %d, lines: %d\n", (int)vec_size(quil_model.files),
            (int)vec_size(quil_model.symbols), (int)vec_size(quil_model.lines));
  quil_complete_model();
  if (quil_opt.verbosity >= 1) qr_reportModel();
  if (!quil_opt.dump)
    for (int i = 0; i < quil_opt.nOut; i++) qr_output(i);
  if (quil_run.nWritten > 1) quil_verbose("Wrote %d output files", quil_run.nWritten);
  package_outputs();
  quil_exit(alert_errorsOccurred() ? 1 : 0);
}
