// Coverage instrumentation: the planner's request and answer, block labels,
// probe bits and the statements that set them, and the coverage records.
#include "coverage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "alloc.h"
#include "decl.h"
#include "func.h"
#include "lower.h"
#include "main.h"
#include "optim.h"
#include "reg.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "../common/alert.h"
#include "../common/bitset.h"
#include "../common/hash.h"
#include "../common/osdep.h"
#include "../common/stringcache.h"
#include "../common/uxml2.h"
#include "../common/vector.h"
#include "../common/zelinstdir.h"

// The label and bit counters run on across functions and calls, which keeps the generated names
// distinct until cov_reset. The bit table lets a block that is asked for again get the bit it
// already has.
CovState gCov;

void cov_reset(void) {
  // The table is reachable through gCov alone, so it has to be released before the state is
  // overwritten.
  if (gCov.bitTable != nullptr) hash_destroy(gCov.bitTable);
  gCov = CovState{};
}

/* The basename and block number are joined with a separator: without one
** "_f1" block 23 and "_f12" block 3 would share a bit. */
const char *cov_bitKey(const char *basename, uint32_t block) { return stringcache_printf("%s:%u", basename, (unsigned)block); }

// Decides which functions the planner hears about. cov_instrument uses a narrower test of its own,
// so a function left out here can still get block labels, though no probe through the planner's
// answer.
static int cov_skipped(const Symbol *fn) {
  return (fn->s_flags & SF_RUNTIME) || (fn->s_track & (ST_BUILTIN | 0x20)) || fn->s_func == nullptr ||
         fn->s_func->f_blocks == nullptr || vec_size(fn->s_func->f_blocks) == 0;
}

static UxmlElement *cov_child(UxmlElement *parent, const char *name, const char *text) {
  UxmlElement *e = uxml_new(name);
  if (text != nullptr) uxml_setText(e, text);
  uxml_addChild(parent, e);
  return e;
}

static void cov_attr(UxmlElement *e, const char *name, const char *value) {
  UxmlAttribute *a = uxml_newAttribute(name);
  uxml_setAttrValue(a, value);
  uxml_addAttribute(e, a);
}

// Describes the flow graph as one "fn" element per function, with a "bb" for each block giving its
// number and successors. When names is given, it receives for each function a vector indexed by
// block number, which cov_readAnswer needs to turn the planner's numbers back into blocks.
UxmlElement *cov_request(Vector *functions, HashTable *names) {
  UxmlElement *root = uxml_new("zelcov");
  char num[16];
  for (uint32_t i = 0; i < vec_size(functions); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(functions, i);
    if (cov_skipped(fn)) continue;
    Vector *blocks = fn->s_func->f_blocks;
    Vector *bynum = vec_new();
    UxmlElement *fe = cov_child(root, "fn", nullptr);
    cov_attr(fe, "name", fn->s_basename);
    for (uint32_t k = 0; k < vec_size(blocks); k++) {
      Block *b = (Block *)vec_elementAt(blocks, k);
      while (vec_size(bynum) <= b->b_num) vec_add(bynum, nullptr);
      // The vector has first been padded with nulls up to this number, so blocks may come in any
      // order and numbers may be missing. A first block numbered 3 leaves indexes 0 to 2 null.
      vec_setAt(bynum, b, b->b_num);
      UxmlElement *bb = cov_child(fe, "bb", nullptr);
      if (b->b_num == 0) cov_attr(bb, "type", "entry");
      snprintf(num, sizeof num, "%u", (unsigned)b->b_num);
      cov_child(bb, "idx", num);
      if (k + 1 == vec_size(blocks)) {
        // A "bb" has a single type, and block 0 already is the entry. When it is also the last
        // block, a second element with index 0 stands for the exit, so a one-block function is
        // described by two elements.
        if (b->b_num == 0) {
          UxmlElement *ex = cov_child(fe, "bb", nullptr);
          cov_attr(ex, "type", "exit");
          cov_child(ex, "idx", "0");
        } else {
          cov_attr(bb, "type", "exit");
        }
      }
      if (b->b_succ != nullptr && vec_size(b->b_succ) > 0) {
        std::string succs;
        for (uint32_t s = 0; s < vec_size(b->b_succ); s++) {
          if (s) succs += ' ';
          // Successors are listed by number with blanks between them, such as "1 4". A block
          // without any gets no "succs" element.
          succs += std::to_string(((Block *)vec_elementAt(b->b_succ, s))->b_num);
        }
        cov_child(bb, "succs", succs.c_str());
      }
    }
    // Ownership of the vector passes to the table, whose owner frees it with cov_freeNames;
    // without a table it is released here.
    if (names != nullptr) hash_put(names, fn->s_basename, bynum);
    else vec_destroy(bynum);
  }
  return root;
}

// A number past the end and a gap in the numbering both give null, which the caller skips.
static Block *cov_blockAt(Vector *bynum, const char *piece) {
  uint32_t n = (uint32_t)strtoul(piece, nullptr, 10);
  return n < vec_size(bynum) ? (Block *)vec_elementAt(bynum, n) : nullptr;
}

// Marks blocks for probing from the planner's paths and returns how many were marked. The first
// known block of a path carries the probe and the others are those its bit also vouches for: "3 1
// 4" puts the probe in block 3 with the path 1, 4.
uint32_t cov_readAnswer(UxmlElement *root, HashTable *names) {
  uint32_t attached = 0;
  Vector *fns = root != nullptr ? uxml_children(root) : nullptr;
  for (uint32_t i = 0; i < vec_size(fns); i++) {
    UxmlElement *fe = (UxmlElement *)vec_elementAt(fns, i);
    if (strcmp(uxml_name(fe), "fn") != 0) continue;
    UxmlAttribute *na = uxml_findAttribute(fe, "name");
    Vector *bynum = na != nullptr ? (Vector *)hash_lookup(names, uxml_attrValue(na)) : nullptr;
    if (bynum == nullptr) continue;
    Vector *paths = uxml_children(fe);
    for (uint32_t k = 0; k < vec_size(paths); k++) {
      const char *text = uxml_text((UxmlElement *)vec_elementAt(paths, k));
      if (text == nullptr) continue;
      // strtok_r writes into its text, so the document's own string is left intact by splitting a
      // copy.
      char *copy = strdup(text), *save = nullptr;
      Block *probe = nullptr;
      Vector *path = vec_new();
      for (char *p = strtok_r(copy, " \t", &save); p != nullptr; p = strtok_r(nullptr, " \t", &save)) {
        Block *b = cov_blockAt(bynum, p);
        if (b == nullptr) continue;
        if (probe == nullptr) probe = b;
        else vec_add(path, b);
      }
      free(copy);
      // The first path for a block wins. State 0 means no probe, 1 a probe wanted and 2 the
      // statement inserted. The path vector goes to the block when accepted and is destroyed
      // otherwise.
      if (probe != nullptr && probe->b_probestate == 0) {
        probe->b_probestate = 1;
        probe->b_probepath = path;
        attached++;
      } else {
        vec_destroy(path);
      }
    }
  }
  return attached;
}

static int cov_freeNames(void *ctx, void *key, void *value) {
  (void)ctx, (void)key;
  vec_destroy((Vector *)value);
  return 0;
}

/* The answer document in a file.  The planner may leave out the XML
** declaration, which the reader wants on the first line: it is supplied. */
static UxmlElement *cov_parseAnswer(const char *name) {
  // Gives null when the file cannot be opened, holds nothing but white space, or yields no
  // document.
  FILE *fp = fopen(name, "r");
  if (fp == nullptr) return nullptr;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;) text.append(buf, n);
  fclose(fp);
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return nullptr;
  if (text.compare(start, 5, "<?xml") != 0) text = "<?xml version=\"1.0\"?>\n" + text.substr(start);
  // The stream reads straight from the string's buffer, so text must stay unchanged and alive
  // until the stream is closed.
  FILE *mem = fmemopen(text.data(), text.size(), "r");
  if (mem == nullptr) return nullptr;
  UxmlElement *root = uxml_readFile(mem);
  fclose(mem);
  return root;
}

/* Writes the request, runs the planner on it and reads its answer. */
static void cov_plan(Vector *functions, HashTable *names) {
  UxmlElement *req = cov_request(functions, names);
  char *reqName = osdep_tempFile();
  FILE *fp = reqName != nullptr ? fopen(reqName, "w") : nullptr;
  // fclose is part of the test because buffered output may fail to reach the disk only then, and
  // the planner must not run on a cut-off request.
  if (fp == nullptr || !uxml_writeDocument(req, fp) || fclose(fp) != 0) alert_fatal(739);
  // The request tree can go as soon as it is written; the block vectors needed for the answer live
  // in names.
  uxml_freeTree(req);
  char *ansName = osdep_tempFile();
  if (ansName == nullptr) alert_fatal(739);
  const char *bin = zelinstdir(ZELINSTDIR_BIN);
  std::string planner = std::string(bin != nullptr ? bin : ".") + "/zel-ccov";
  uint32_t hostFlags = 0;
  osdep_hostInfo(&hostFlags);
  // A backslash in the installation path is taken as the sign of a Windows host, where the program
  // file has a suffix.
  if (strchr(planner.c_str(), '\\') != nullptr) planner += ".exe";
  struct stat st;
  // Checked beforehand so that a missing planner gets a message with its path instead of a failed
  // command.
  if (stat(planner.c_str(), &st) != 0) alert_fatal(2045, planner.c_str());
  const char *argv[] = {planner.c_str(), reqName, "-o", ansName, nullptr};
  int status = osdep_runCommand(planner.c_str(), argv);
  if (status != 0) {
    // The planner's own positive status becomes the exit code; a negative one, which is no usable
    // exit code, is turned into 1.
    int code = status > 0 ? status : 1;
    printf("error (%d)  executing %s\n", code, planner.c_str());
    fflush(stdout);
    cleanExit(code);
    exit(code);
  }
  UxmlElement *root = cov_parseAnswer(ansName);
  cov_readAnswer(root, names);
  if (root != nullptr) uxml_freeTree(root);
  free(reqName);
  free(ansName);
}

/* The probe bit of a function's block, declared as a global on first use. */
static Symbol *cov_probeBit(Symbol *fn, Block *b, Vector *created) {
  if (gCov.bitTable == nullptr) gCov.bitTable = hash_new(127, hash_string, hash_stringCompare);
  const char *key = cov_bitKey(fn->s_basename, b->b_num);
  if (Symbol *bit = (Symbol *)hash_lookup(gCov.bitTable, key)) return bit;
  // The running count makes the name unique and the block number is there for the reader: the
  // third bit, made for block 7, is __ccovbit3_7.
  const char *name = stringcache_printf("__ccovbit%u_%u", (unsigned)++gCov.bits, (unsigned)b->b_num);
  Symbol *bit = symLookup(name);
  bit->s_class = 'G';
  bit->s_storage = GLOBVAR;
  bit->s_basename = bit->s_lexname = bit->s_callname = name;
  // Volatile, because the program itself does not read the bit and its store might otherwise be
  // removed as dead.
  bit->s_type = typeNewQual(typeFindBasic(0, 4), Q_VOLATILE);
  bit->s_filename = b->b_file;
  bit->s_line = (uint32_t)b->b_lineno;
  bit->s_level = 0;
  bit->s_smallsize = (uint8_t)symSmallSize(bit);
  bit->s_track |= ST_VOLATILE;
  bit->s_flags |= 0x800000000ull;
  bitset_copy(&bit->s_regsused, regSet(target.regAll));
  symAssignSpace(bit);
  // symRedeclare returns the symbol to go on with, so the later steps, the table and the caller
  // all use its result and not the earlier pointer.
  bit = symRedeclare(bit);
  allocationListAdd(bit);
  symFinishDecl(bit);
  hash_put(gCov.bitTable, key, bit);
  vec_add(created, bit);
  return bit;
}

/* Inserts the statement setting bit at the start of b; its code is
** generated once with output suppressed so its register and bank effects
** are known. */
static void cov_probeStatement(Block *b, Symbol *bit) {
  Node *t = buildtree(42, idNode(bit), newTypedConst(1, gTypes.tUchar));
  t = treeLower(treeOptimize(t));
  t->t_file = b->b_file;
  t->t_line = (uint32_t)b->b_lineno;
  // The old value is put back rather than 0, so that a caller already running with output
  // suppressed stays that way.
  int saved = suppress_output;
  suppress_output = 1;
  genStatement(t);
  suppress_output = saved;
  if (b->b_stmts == nullptr) b->b_stmts = vec_new();
  // Position 0 puts the store ahead of the block's own statements, so the bit is set on entry to
  // the block.
  vec_insert(b->b_stmts, t, 0);
  // Moves the block out of state 1, so that another pass over it does not insert a second store.
  b->b_probestate = 2;
}

// Plans, instruments and then releases the lookup table. The paths belong to the blocks by then,
// so freeing the number vectors does not affect the entries returned.
Vector *coverageInstrument(Vector *functions) {
  if (gCg.summary) return nullptr;  /* the feature-list run compiles nothing */
  HashTable *names = hash_new(127, hash_string, hash_stringCompare);
  cov_plan(functions, names);
  Vector *result = cov_instrument(functions);
  // The vectors are freed through the table, so this walk must come before the table itself is
  // destroyed.
  hash_walk(names, nullptr, cov_freeNames);
  hash_destroy(names);
  return result;
}

// Every block of the functions handled gets labels, with or without a probe, because a record
// lists the address ranges of path blocks too. Blocks in state 1 also get a bit, a store and an
// entry in the result, which the caller owns.
Vector *cov_instrument(Vector *functions) {
  Vector *result = vec_new();
  Vector *created = vec_new();
  for (uint32_t i = 0; i < vec_size(functions); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(functions, i);
    if ((fn->s_flags & SF_RUNTIME) || fn->s_func == nullptr) continue;
    Vector *blocks = fn->s_func->f_blocks;
    for (uint32_t k = 0; k < vec_size(blocks); k++) {
      Block *b = (Block *)vec_elementAt(blocks, k);
      // One number serves both labels of a block, for example __ccov5_start_blk2 and
      // __ccov5_end_blk2. Block numbers repeat between functions, so they would not be unique
      // alone.
      uint32_t n = ++gCov.labels;
      b->b_startlabel = stringcache_printf("__ccov%u_start_blk%u", (unsigned)n, (unsigned)b->b_num);
      b->b_endlabel = stringcache_printf("__ccov%u_end_blk%u", (unsigned)n, (unsigned)b->b_num);
      if (b->b_probestate != 1) continue;
      CovEntry *e = (CovEntry *)calloc(1, sizeof *e);
      e->ce_bit = cov_probeBit(fn, b, created);
      e->ce_blocks = vec_new();
      vec_add(e->ce_blocks, b);
      // The probed block is already first in the list, and duplicates are dropped: probe 3 with
      // path 1, 4, 1 gives 3, 1, 4.
      for (uint32_t p = 0; p < vec_size(b->b_probepath); p++) vec_addNotPresent(e->ce_blocks, vec_elementAt(b->b_probepath, p));
      vec_add(result, e);
      cov_probeStatement(b, e->ce_bit);
    }
  }
  // Allocation waits until the functions are done, so that the new bits are placed in one call.
  if (vec_size(created) > 0) allocGlobals(created, 0);
  vec_destroy(created);
  return result;
}

// Writes one header and then a record per entry. Without entries it writes nothing, not even the
// sections.
void emitCoverageRecords(Vector *entries) {
  if (vec_size(entries) == 0) return;
  static PsectDesc hdr = {"codecov_info_hdr", 2, nullptr, 32, nullptr, 1, nullptr};
  static PsectDesc info = {"codecov_info", 2, nullptr, 33, nullptr, 1, nullptr};
  asmPrintf(";\n; Code-coverage Info Header\n;\n");
  emitObjectPsect(nullptr, &hdr, 0);
  asmEnsurePsect();
  // The size byte counts the whole header: four single bytes and three double words make 4 + 12 =
  // 16. Adding a field means changing it.
  asmPrintf("\tdb  16 ; SIZE\n\tddw 1  ; VERSION\n\tdb  1  ; POINTSIZE\n\tdb  8  ; UNITSIZE\n\tdb  1  ; FLAGS=SET\n"
            "\tddw 0  ; Reserved\n\tddw 0  ; Reserved\n");
  asmPrintf(";\n; Code-coverage Info\n;\n");
  emitObjectPsect(nullptr, &info, 0);
  asmEnsurePsect();
  for (uint32_t i = 0; i < vec_size(entries); i++) {
    CovEntry *e = (CovEntry *)vec_elementAt(entries, i);
    // cov_instrument puts the probed block first, so the list has at least one block and this one
    // tells which function the record belongs to.
    Block *first = (Block *)vec_elementAt(e->ce_blocks, 0);
    Symbol *fn = first->b_func != nullptr ? first->b_func->f_funcsym : nullptr;
    if (fn == nullptr || (fn->s_track & (ST_BUILTIN | 0x20))) continue;
    // Strips the leading underscore of the assembler name for the comment line alone: "_main" is
    // shown as "main".
    const char *src = fn->s_basename[0] == '_' ? fn->s_basename + 1 : fn->s_basename;
    asmPrintf("\t; Function: %s, coverage: ", src);
    for (uint32_t k = 0; k < vec_size(e->ce_blocks); k++)
      asmPrintf("%s%u", k ? "," : "", (unsigned)((Block *)vec_elementAt(e->ce_blocks, k))->b_num);
    const char *bit = symName(e->ce_bit);
    // The symbol's value is a bit address, split into byte and bit: 0x123 gives byte 0x24 and bit
    // 3.
    asmPrintf("\n\tddw 0 \t; CC_ADDR_SPACE=Data\n\tddw (%s)/8 \t; CC_ADDR\n\tddw 1 \t; NUM_POINTS\n\tddw (%s)&7 \t; OFFSET\n"
              "\tddw 0 \t; Reserved\n\tddw 1 \t; RANGE_SPACE=Program\n",
              bit, bit);
    // The number of ranges is written ahead of the ranges themselves, so the blocks that qualify
    // are collected first. Count and list then come from the same vector and cannot disagree.
    Vector *ranges = vec_new();
    for (uint32_t k = 0; k < vec_size(e->ce_blocks); k++) {
      Block *b = (Block *)vec_elementAt(e->ce_blocks, k);
      // A block with flag 0x4 is left out in any case; one without statements is left out unless
      // flag 0x8 is set. The comment line above still names all blocks of the path, so it can list
      // more than the count.
      if (!(b->b_flags & 0x4) && (vec_size(b->b_stmts) > 0 || (b->b_flags & 0x8))) vec_add(ranges, b);
    }
    asmPrintf("\tddw %u \t; NUM_RANGES\n", (unsigned)vec_size(ranges));
    for (uint32_t k = 0; k < vec_size(ranges); k++) {
      Block *b = (Block *)vec_elementAt(ranges, k);
      asmPrintf("\tddw %s \t; block %u START_ADDR\n", b->b_startlabel, (unsigned)b->b_num);
      asmPrintf("\tddw %s \t; block %u END_ADDR\n", b->b_endlabel, (unsigned)b->b_num);
    }
    vec_destroy(ranges);
  }
}
