// qdbcopy: a test program that loads a QDB file and writes it again, so
// scripts can check the reader and the writer against each other.
//
//   qdbcopy [-c BUCKETS] ...
//                        first sizes the string cache's table (default 5077)
//   qdbcopy IN OUT       load IN, write the model to OUT
//   qdbcopy -q IN        load IN and print what every query answers, and the
//                        ranges and size of each symbol's function
//   qdbcopy -g SCALE OUT build a synthetic model through the builder (SCALE
//                        times 500 objects of 10 psects, 100,000 symbols and
//                        200,000 line mappings) and write it to OUT
//
// Exit status 1 when the file could not be read or an error was reported
// (fatal messages end it at once), 2 for a wrong command line, else 0.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "qdb.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

void cleanExit(int status) {
  zeldebug_packageFinish();
  fflush(stdout);
  exit(status);
}

static void usage(void) {
  fprintf(stderr, "usage: qdbcopy [-c BUCKETS] IN OUT | -q IN | -g SCALE OUT\n");
  exit(2);
}

/* Every record the queries give, one line each, in query order. */
static void printQueries(void) {
  Vector *v = qdb_get_psects();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbPsect *p = (QdbPsect *)vec_elementAt(v, i);
    printf("psect %s %s %s %u %" PRIX64 " %" PRIX64 " %" PRIX64 " %u\n", p->qdbps_obj, p->qdbps_name, p->qdbps_class,
           p->qdbps_space, p->qdbps_link, p->qdbps_load, p->qdbps_length, p->qdbps_delta);
  }
  vec_destroy(v);
  v = qdb_get_unused();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbUnused *u = (QdbUnused *)vec_elementAt(v, i);
    for (uint32_t k = 0; k < vec_size(u->qdbun_ranges); k++) {
      QdbRange *r = (QdbRange *)vec_elementAt(u->qdbun_ranges, k);
      printf("unused %s %u %" PRIX64 "-%" PRIX64 "\n", u->qdbun_class, u->qdbun_delta, r->qdbr_low, r->qdbr_high);
    }
  }
  vec_destroy(v);
  v = qdb_get_linetabs();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Vector *lines = qdb_get_lines((const char *)vec_elementAt(v, i));
    for (uint32_t k = 0; k < vec_size(lines); k++) {
      QdbLine *l = (QdbLine *)vec_elementAt(lines, k);
      printf("line %s %" PRIX64 " %s %s %" PRIu64 " [%s]\n", l->qdbln_obj, l->qdbln_addr, l->qdbln_psect,
             l->qdbln_class, l->qdbln_line, l->qdbln_file);
    }
    vec_destroy(lines);
  }
  vec_destroy(v);
  v = qdb_get_symbols();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSymbol *y = (QdbSymbol *)vec_elementAt(v, i);
    QdbPsect *p = qdb_find_symbol_psect(y);
    printf("symbol %s %" PRIX64 " %" PRId64 " %s %u %s %s in %s\n", y->qdbsym_name, y->qdbsym_value, y->qdbsym_adjust,
           y->qdbsym_class, y->qdbsym_space, y->qdbsym_psect, y->qdbsym_obj, p != nullptr ? p->qdbps_obj : "-");
  }
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSymbol *y = (QdbSymbol *)vec_elementAt(v, i);
    if (strncmp(y->qdbsym_name, "__end_of", 8) == 0) continue;
    Vector *ranges = qdb_get_function_ranges(y->qdbsym_name);
    printf("function %s %" PRIu64 ":", y->qdbsym_name, qdb_ranges_size(ranges));
    for (uint32_t k = 0; k < vec_size(ranges); k++) {
      QdbRange *r = (QdbRange *)vec_elementAt(ranges, k);
      printf(" %" PRIX64 "-%" PRIX64, r->qdbr_low, r->qdbr_high);
    }
    printf("\n");
    qdb_free_ranges(ranges);
  }
  vec_destroy(v);
  v = qdb_get_splits();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSplit *sp = (QdbSplit *)vec_elementAt(v, i);
    printf("split %s %s\n", sp->qdbsp_parent, sp->qdbsp_child);
  }
  vec_destroy(v);
  v = qdb_get_dabs();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbDabs *d = (QdbDabs *)vec_elementAt(v, i);
    printf("dabs %s %u %" PRIX64 " %X\n", d->qdbd_label, d->qdbd_space, d->qdbd_addr, d->qdbd_size);
  }
  vec_destroy(v);
  v = qdb_get_segments();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSegment *g = (QdbSegment *)vec_elementAt(v, i);
    printf("segment %s %u %" PRIX64 " %" PRIX64 " %X %u\n", g->qdbseg_name, g->qdbseg_space, g->qdbseg_link,
           g->qdbseg_file, g->qdbseg_size, g->qdbseg_delta);
  }
  vec_destroy(v);
  v = qdb_get_notes();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbNote *n = (QdbNote *)vec_elementAt(v, i);
    printf("note %s %u:", n->qdbnp_name, n->qdbnp_length);
    for (uint32_t k = 0; k < n->qdbnp_length; k++) printf(" %02X", n->qdbnp_data[k]);
    printf("\n");
  }
  vec_destroy(v);
}

/* A model of the size a large link leaves, made through the builder (which
** interns the names it keeps, so the names are made in local buffers). */
static void generate(unsigned scale) {
  qdb_init();
  unsigned objects = 500 * scale, symbols = 100000 * scale, lines = 200000 * scale;
  char obj[32], name[32], file[32];
  for (unsigned o = 0; o < objects; o++) {
    snprintf(obj, sizeof obj, "module%u.obj", o);
    for (unsigned k = 0; k < 10; k++) {
      snprintf(name, sizeof name, "text%u_%u", o, k);
      QdbPsect p = {obj, name, "CODE", 0, 0x1000u * o + 0x100u * k, 0x1000u * o + 0x100u * k, 0x100, 2, {}};
      qdb_add_psect(p);
    }
  }
  for (unsigned i = 0; i < symbols; i++) {
    unsigned o = i % objects;
    char sym[32];
    snprintf(sym, sizeof sym, "_sym%u", i);
    snprintf(name, sizeof name, "text%u_%u", o, i % 10);
    snprintf(obj, sizeof obj, "module%u.obj", o);
    QdbSymbol y = {sym, (uint64_t)(0x1000u * o + i % 0x800) * 2, (int64_t)(i % 7) - 3, "CODE", 0, name, obj};
    qdb_add_symbol(y);
  }
  for (unsigned i = 0; i < lines; i++) {
    unsigned o = i % objects;
    snprintf(obj, sizeof obj, "module%u.obj", o);
    snprintf(file, sizeof file, "/src/file%u.c", o);
    snprintf(name, sizeof name, "text%u_0", o);
    QdbLine l = {obj, file, i / objects + 1, 0x1000u * o + i / objects, name, "CODE"};
    qdb_add_line(l);
  }
  for (unsigned c = 0; c < 20; c++) {
    snprintf(name, sizeof name, "CLASS%u", c);
    qdb_add_unused(name, 1, 0x100u * c, 0x100u * c + 0x7F);
  }
}

int main(int argc, char **argv) {
  /* -c BUCKETS first: the string cache's table size, before anything is interned. */
  if (argc > 2 && strcmp(argv[1], "-c") == 0) {
    stringcache_setBuckets((uint32_t)strtoul(argv[2], nullptr, 10));
    argc -= 2;
    argv += 2;
  }
  if (argc == 3 && strcmp(argv[1], "-q") == 0) {
    if (!qdb_load(argv[2])) cleanExit(1);
    printQueries();
  } else if (argc == 4 && strcmp(argv[1], "-g") == 0) {
    generate((unsigned)strtoul(argv[2], nullptr, 10));
    qdb_write(argv[3]);
  } else if (argc == 3 && argv[1][0] != '-') {
    if (!qdb_load(argv[1])) cleanExit(1);
    qdb_write(argv[2]);
  } else {
    usage();
  }
  qdb_free();
  cleanExit(alert_errorsOccurred() ? 1 : 0);
}
