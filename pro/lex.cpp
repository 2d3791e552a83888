// The intermediate-code reader: tokens, positions, the record loop,
// expressions, strings, initialisers, attribute sets and scopes.
#include "lex.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "alert.h"
#include "cmode.h"
#include "config.h"
#include "decl.h"
#include "fold.h"
#include "func.h"
#include "hash.h"
#include "interrupts.h"
#include "lib.h"
#include "lower.h"
#include "main.h"
#include "optim.h"
#include "osdep.h"
#include "ptrset.h"
#include "registry.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"

// Reads intermediate code from a stream or a text and turns its records into symbols, statements,
// strings, initialisers and attribute sets. Bytes become raw tokens, position tokens are absorbed
// on the way, and what remains drives the record loop of readIntermediateFile, which hands
// expressions to readNodeSeq and finished statements to the function record. gLex carries the
// state between these steps: position, scope level, current function, pushed-back token and the
// numbering of labels and strings. lex_begin has to create the tables before an input is read.
// Open strings are joined at the end of an input, and lex_mergeStrings runs once after the inputs
// and libraries.
LexState gLex;
// One buffer serves all tokens, so the next read overwrites the last one. Code that keeps a token
// across another read interns it with stringcache_add first.
static char gTok[LEX_TOKEN_MAX + 2];

// Paths relative to the installed sources directory. setSourceFile joins them to it and compares
// the result with the current file name.
static const char *const kRuntimeSources[] = {
    "common/doprnt.c", "nyx18/profile/__flp_nyx18_data.c", "nyx18/profile/__flp_nyx18_send_entry.as",
    "nyx18/profile/__flp_nyx18_send_exit.as", "nyx18/frostline/__mraintpri.as", "nyx18/frostline/__mrdata.c",
    "nyx18/frostline/__mrdvorn.c", "nyx18/__setjmp.c"};

void lex_reset(void) {
  ptrset_destroy(gLex.checkedFiles);
  ptrset_destroy(gLex.runtimeFiles);
  /* The tables themselves go; what their entries point at is other modules'. */
  for (HashTable *h : {gLex.versions, gLex.attrTypes, gLex.attrInsts, gLex.sections, gLex.callNames, gLex.asmRefs,
                       gLex.lineMarks})
    if (h != nullptr) hash_destroy(h);
  for (Vector *v : {gLex.marks, gLex.inputStrings, gLex.libraries})
    if (v != nullptr) vec_destroy(v);
  // Clears the pointers just destroyed. The code that makes tables on first use, such as
  // scopeEnter and fileLineMarkAdd, tests for null and would otherwise write to freed memory.
  gLex = LexState{};
  gLex.file = stringcache_add("");
}

// The line goes by address, so lx_position can just store a new number. The file goes as a plain
// pointer, so a change of file needs this call again, which setSourceFile makes at its end.
void lex_bindPosition(void) { alert_setPosition(gLex.file, &gLex.line, nullptr, nullptr); }

void lex_initStream(IcodeReader *r, FILE *fp) {
  *r = IcodeReader{};
  r->stream = fp;
  // A negative budget means no limit. lx_byte ends the input at 0 and counts down only from
  // positive values, so the zeroed record would read nothing from a stream.
  r->budget = -1;
}

void lex_initText(IcodeReader *r, const char *text) {
  *r = IcodeReader{};
  r->text = text;
  r->budget = -1;
}

/* One byte after descrambling, carriage returns dropped; -1 at the end. */
static int lx_byte(IcodeReader *r) {
  for (;;) {
    int c;
    if (r->stream != nullptr) {
      if (r->budget == 0) return -1;
      c = getc(r->stream);
      if (c == EOF) return -1;
      // Raw bytes are counted, so a carriage return that is dropped below still uses up one.
      if (r->budget > 0) r->budget--;
      if (r->descramble) c = lex_descrambleByte(&r->counter, c);
    } else {
      if (r->text == nullptr || *r->text == 0) return -1;
      // The cast keeps bytes above 127 positive, so none of them can be taken for the -1 that
      // marks the end.
      c = (unsigned char)*r->text++;
    }
    if (c != 13) return c;
  }
}

static int lx_isSep(int c) { return c == ' ' || (c >= 9 && c <= 13); }

/* A raw token into gTok; null at the end of input. */
static const char *lx_raw(IcodeReader *r) {
  int c;
  do c = lx_byte(r);
  while (c >= 0 && lx_isSep(c));
  if (c < 0) {
    r->lastEnd = -1;
    return nullptr;
  }
  uint32_t n = 0;
  for (;;) {
    gTok[n++] = (char)c;
    if (n == LEX_TOKEN_MAX) {
      /* The next byte is dropped; the token ends here. */
      r->lastEnd = lx_byte(r);
      break;
    }
    // The separator is consumed but remembered in lastEnd. lx_position and lexReadLine need it to
    // know whether the token was the last on its line.
    c = lx_byte(r);
    if (c < 0 || lx_isSep(c)) {
      r->lastEnd = c;
      break;
    }
  }
  gTok[n] = 0;
  return gTok;
}

// Finds a readable path for a name from a position token; the first existing candidate wins and
// the name comes back unchanged if there is none. An installation-relative name is tried under the
// base directory alone. Other names are tried as given, then under the working directory and the
// sources directory. A header is then tried by its last component, so "x/a.h" is also looked for
// as "a.h" in the working directory and the two include directories.
static const char *lx_resolve(const char *name, int installRel) {
  if (installRel) {
    const char *base = reg_instdir(REG_BASE);
    if (base == nullptr || osdep_isAbsPath(name)) return name;
    const char *j = stringcache_join(base, name);
    return osdep_fileExists(j) ? j : name;
  }
  if (osdep_fileExists(name)) return name;
  char *cwd = osdep_getcwd();
  const char *j = cwd ? stringcache_join(cwd, name) : nullptr;
  free(cwd);
  if (j && osdep_fileExists(j)) return j;
  const char *src = reg_instdir(REG_SOURCES);
  if (src && osdep_fileExists(j = stringcache_join(src, name))) return j;
  if (!stringcache_hasSuffix(name, ".h")) return name;
  const char *last = stringcache_basename(name);
  cwd = osdep_getcwd();
  j = cwd ? stringcache_join(cwd, last) : nullptr;
  free(cwd);
  if (j && osdep_fileExists(j)) return j;
  for (int kind : {REG_LIBINCLUDE, REG_INCLUDE}) {
    const char *d = reg_instdir(kind);
    if (d && osdep_fileExists(j = stringcache_join(d, last))) return j;
  }
  return name;
}

/* A position token: a new line, and after a blank a file name. */
static void lx_position(IcodeReader *r, const char *tok) {
  int doubled = tok[1] == '"';
  gLex.line = (uint32_t)strtoul(tok + (doubled ? 2 : 1), nullptr, 10);
  // With nothing after the number on its line the file stays as it is. Reading on would swallow
  // the next line as a name.
  if (r->lastEnd == '\n' || r->lastEnd < 0) return;
  char name[4096];
  uint32_t n = 0;
  int c;
  do c = lx_byte(r);
  while (c == ' ');
  // Blanks are part of a file name, so just the codes 9 to 13 end it. An overlong name is cut to
  // the buffer but still consumed to its end, so that its rest is not read as tokens.
  while (c >= 0 && !(c >= 9 && c <= 13)) {
    if (n + 1 < sizeof name) name[n++] = (char)c;
    c = lx_byte(r);
  }
  name[n] = 0;
  r->lastEnd = c;
  setSourceFile(stringcache_add(lx_resolve(stringcache_add(name), doubled)));
}

const char *lexToken(IcodeReader *r) {
  // Position tokens are applied and skipped here, so the parsing code above this level never sees
  // them and the position is current when a token is returned.
  for (;;) {
    const char *t = lx_raw(r);
    if (t == nullptr) return LEX_EOF;
    if (t[0] != '"') return t;
    lx_position(r, t);
  }
}

const char *lexNextToken(IcodeReader *r) {
  // A pushed-back token is copied into gTok, so callers get the shared buffer in both cases and
  // the same lifetime rule holds.
  if (gLex.pushed != nullptr) {
    strcpy(gTok, gLex.pushed);
    gLex.pushed = nullptr;
    return gTok;
  }
  return lexToken(r);
}

const char *lexTakePushedBack(IcodeReader *r) {
  const char *t = lexNextToken(r);
  // The end marker is recognised by its address, so it must pass through as it is; a mangled and
  // interned copy would no longer compare equal.
  return t == LEX_EOF ? t : mangleNonAscii(t);
}

// There is room for one token, held by pointer, so a second push replaces the first. The text must
// not be gTok itself, since later reads overwrite it and lexNextToken copies into it.
void lexPushBack(const char *text) { gLex.pushed = text; }

// At the end of input the result is an empty string after message 714, so callers can use the word
// without a test for the end.
const char *lexWord(IcodeReader *r) {
  const char *t = lexNextToken(r);
  if (t != LEX_EOF) return t;
  alert_msg(714);
  return "";
}

void lexExpect(IcodeReader *r, int c) {
  const char *t = lexNextToken(r);
  // The value 255 stands for the end of input. Any other value must match a token of exactly that
  // one character, and the token is consumed even when it does not match.
  if (c == 255) {
    if (t != LEX_EOF) alert_msg(714);
    return;
  }
  if (t == LEX_EOF || t[0] != c || t[1] != 0) alert_msg(714);
}

// Returns the rest of the current line in a malloc buffer that the caller frees. The size handed
// back is the buffer's capacity, not the length of the text.
char *lexReadLine(IcodeReader *r, uint32_t *size) {
  uint32_t cap = 200, n = 0;
  char *b = (char *)malloc(cap);
  if (b == nullptr) alert_fatal(296);
  // If the last token already ended at the newline, the line has no rest. Reading on would return
  // the following line, so the result is an empty string.
  if (r->lastEnd != '\n') {
    int c;
    while ((c = lx_byte(r)) >= 0 && c != '\n') {
      if (n + 1 >= cap) {
        cap += 200;
        b = (char *)realloc(b, cap);
        if (b == nullptr) alert_fatal(296);
      }
      b[n++] = (char)c;
    }
    r->lastEnd = c < 0 ? -1 : '\n';
  }
  b[n] = 0;
  if (size) *size = cap;
  return b;
}

// Rewrites bytes above 127 as "_0u" and hexadecimal digits so that the name is plain ASCII, and
// returns an interned string. The bytes C3 A9 become "_0uC3A9".
const char *mangleNonAscii(const char *name) {
  const unsigned char *p = (const unsigned char *)name;
  while (*p && *p < 128) p++;
  if (*p == 0) return stringcache_add(name);
  // The longest piece is seven characters, made from two bytes, and a single byte gives at most
  // five. Seven per byte plus the terminator is therefore enough.
  char *out = (char *)malloc(strlen(name) * 7 + 1);
  if (out == nullptr) alert_fatal(296);
  char *o = out;
  for (p = (const unsigned char *)name; *p;) {
    if (*p < 128) {
      *o++ = (char)*p++;
    } else if (p[1] >= 128) {
      o += sprintf(o, "_0u%02X%02X", p[0], p[1]);
      p += 2;
    } else {
      // Reached when the following byte is ASCII or the terminator, so the pair form above cannot
      // step over the end of the name.
      o += sprintf(o, "_0u%02X", p[0]);
      p++;
    }
  }
  *o = 0;
  const char *s = stringcache_add(out);
  free(out);
  return s;
}

void setSourceFile(const char *name) {
  if (name == nullptr) return;
  // The pointer test spares a string comparison in the common case of an unchanged interned name.
  // An unchanged file skips the block and just has its position bound again.
  if (gLex.file == nullptr || (gLex.file != name && strcmp(gLex.file, name) != 0)) {
    // A pending annotation is dropped on a change of file outside a function. Inside one it is
    // kept for the statement still to come.
    if (gLex.funcRec == nullptr) gTrees.curText = nullptr;
    gLex.file = stringcache_add(name);
    config_fileChanged();
    if (target.vornSteps) vornDeclEvent(0, nullptr);
    if (gLex.versions == nullptr)
      gLex.versions = hash_new_func(4093, hash_string, hash_stringCompare, __FILE__, __LINE__);  /* one per source file */
    // Major and minor share one pointer-sized table value: version 3.2 is stored as 0x30002.
    uintptr_t cur = (uintptr_t)gLex.vmajor << 16 | gLex.vminor;
    if (hash_haskey(gLex.versions, gLex.file)) {
      uintptr_t v = (uintptr_t)hash_lookup(gLex.versions, gLex.file);
      if ((v >> 16) != gLex.vmajor && (v & 0xFFFF) != gLex.vminor) {
        gLex.vmajor = (uint32_t)(v >> 16);
        gLex.vminor = (uint32_t)(v & 0xFFFF);
      }
    } else {
      hash_insert_func(gLex.versions, gLex.file, (void *)cur, __FILE__, __LINE__);
    }
    /* Whether a file is a runtime source is decided once per file: the
    ** position moves between the files of the functions again and again. */
    if (gLex.checkedFiles == nullptr) gLex.checkedFiles = ptrset_new(nullptr), gLex.runtimeFiles = ptrset_new(nullptr);
    if (!ptrset_contains(gLex.checkedFiles, gLex.file)) {
      ptrset_add(gLex.checkedFiles, gLex.file);
      const char *src = reg_instdir(REG_SOURCES);
      for (const char *rs : kRuntimeSources)
        if (src && strcmp(stringcache_join(src, rs), gLex.file) == 0) ptrset_add(gLex.runtimeFiles, gLex.file);
    }
    // The flag is just raised here. readIntermediateFiles clears it before each named input and
    // once before the libraries are scanned.
    if (ptrset_contains(gLex.runtimeFiles, gLex.file)) gLex.libFlag = 1;
  }
  lex_bindPosition();
}

int icodeVersionIs32(void) { return gLex.vmajor == 3 && gLex.vminor == 2; }

uint32_t lex_scopeMark(void) { return gLex.marks ? (uint32_t)(uintptr_t)vec_top(gLex.marks) : 0; }

void scopeEnter(void) {
  if (gLex.marks == nullptr) gLex.marks = vec_new_func(__FILE__, __LINE__);
  gLex.level++;
  // The slot number is the level, with the line where the scope began as its value. Level 1 is the
  // scope lx_readOne opens around an input, so slot 0 is not used by this code.
  vec_setAt(gLex.marks, (void *)(uintptr_t)gLex.line, (uint32_t)gLex.level);
}

void scopeLeave(void) {
  if (gLex.level <= 0) {
    alert_msg(714);
    return;
  }
  // Slots from the current level upwards go: leaving level 3 keeps slots 0 to 2. This needs the
  // old level, so it comes before the decrement.
  vec_setAt(gLex.marks, nullptr, (uint32_t)gLex.level);
  while (vec_size(gLex.marks) > (uint32_t)gLex.level) vec_pop(gLex.marks);
  gLex.level--;
  // Takes the level that remains, so leaving level 3 passes 2.
  sym_leaveLevel((uint32_t)gLex.level);
}

void asmRefNameAdd(const char *name) {
  if (gLex.asmRefs == nullptr) gLex.asmRefs = hash_new_func(101, hash_string, hash_stringCompare, __FILE__, __LINE__);
  name = stringcache_add(name);
  // A known name returns before the list below is touched, so repeated references add it there
  // once at most.
  if (hash_haskey(gLex.asmRefs, name)) return;
  hash_insert_func(gLex.asmRefs, name, name, __FILE__, __LINE__);
  if (gLib.entered != nullptr) vec_add(gLib.entered, (void *)name);
}

/* ---- Expressions ---- */

Node *readNodeItem(const char *token, IcodeReader *r) {
  // Tokens that give no node, such as unknown operators and declaration records inside an
  // expression, are dealt with and the next token is tried. Null tells the caller that the input
  // ended.
  for (;;) {
    if (token == LEX_EOF) return nullptr;
    unsigned char c = (unsigned char)token[0];
    // A minus sign must be followed by a digit; otherwise the token is left for the operator
    // lookup below.
    if (isdigit(c) || (c == '-' && isdigit((unsigned char)token[1]))) {
      char *end;
      int neg = c == '-';
      /* Negated as unsigned: "-9223372036854775808" is the lowest value. */
      uint64_t u = strtoull(token + neg, &end, 10);
      int64_t v = (int64_t)(neg ? 0 - u : u);
      Node *n = newLabelConst(v);
      // Capital letters directly after the digits are type qualifiers and are ORed together.
      // Without any, the type given by newLabelConst stays.
      uint64_t q = 0;
      while (isupper((unsigned char)*end)) q |= get_qual(*end++);
      if (q) n->t_type = typeNewQual(n->t_type, q);
      return n;
    }
    if (isalpha(c) || c == '_') {
      const unsigned char *p = (const unsigned char *)token;
      while (*p && *p < 128) p++;
      /* A plain name is looked up as it is; only a new symbol interns it. */
      return idNode(symLookup(*p ? mangleNonAscii(token) : token));
    }
    if (c == '`' || c == '\'') return newTypeNode(typeParse(token + 1));
    // The dot is a marker and not part of the number: ".2.5" reads as 2.5. A lone dot and tokens
    // that begin with two dots go on to the operator lookup.
    if (c == '.' && token[1] != 0 && token[1] != '.') {
      Node *n = newNode();
      n->t_op = O_FCONST;
      n->t_fval = strtod(token + 1, nullptr);
      n->t_type = gTypes.tD;
      return n;
    }
    uint32_t op = op_lookup(token);
    if (op == 0) {
      alert_msg(730, token);
      token = lexNextToken(r);
      continue;
    }
    if (op == O_ASM) {
      Node *n = readAsmRecord(r);
      if (n) return n;
      token = lexNextToken(r);
      continue;
    }
    // A declaration may stand in the middle of an expression. It is read completely for its effect
    // on the symbols, and the expression continues with the token after it.
    if (op_arity(op) == RESW) {
      switch (op) {
      case O_R_S: case O_R_U: readStructRecord(r, (int)op); break;
      case O_R_C: readEnumRecord(r); break;
      case O_R_V: readVarDecl(r); break;
      default: alert_fatal(1121);
      }
      token = lexNextToken(r);
      continue;
    }
    Node *n = newNode();
    n->t_op = op;
    if (dopetab[op] & DOPTYPE) n->t_type = gTypes.tInt;
    if (op == O_SWITCH) {
      int fast = (gCg.mode & (target.modeSpeedopt | target.modeSpaceopt)) != 0;
      // The pending kind is fetched whatever the optimisation settings are. With globopt above 1
      // and a speed or space mode it wins when it is not 0, else speed gives 4 and space alone
      // gives 5. In the other cases the kind is 1.
      uint32_t pending = config_takeSwitchKind();
      if (gCg.globopt > 1 && fast) n->t_switch = pending ? pending : (gCg.mode & target.modeSpeedopt) ? 4 : 5;
      else n->t_switch = 1;
    }
    return n;
  }
}

/* A label operand: a CONST renumbered for the input, EMPTY as 0. */
static void lx_labelItem(Node *item) {
  if (item == nullptr) return;
  // labelFor receives the input's number with the label, so that equal numbers from different
  // inputs can be told apart. In an initialiser the constant stays as written.
  if (item->t_op == O_CONST && !gLex.readingInit) item->t_val = (int64_t)labelFor(gLex.fileNumber, (uint64_t)item->t_val);
  else if (item->t_op == O_EMPTY) item->t_val = 0;
}

static Node *lx_item(IcodeReader *r, Vector *seq) {
  Node *n = readNodeItem(lexNextToken(r), r);
  if (n == nullptr) return nullptr;
  // The annotation goes to the first node of a sequence and is then cleared, so one annotation
  // marks one statement. A node that has its own text leaves it pending.
  if (gTrees.curText != nullptr && vec_size(seq) == 0 && n->t_text == nullptr) {
    n->t_text = gTrees.curText;
    gTrees.curText = nullptr;
  }
  vec_add(seq, n);
  return n;
}

// Appends one complete expression to seq in prefix order. A left operand is read by recursion and
// the last operand by the loop, so for "+ a b" the "+" is appended, the recursion adds a and the
// loop goes round with b. A long chain of right operands therefore costs no stack. A null item
// ends the sequence early.
void readNodeSeq(IcodeReader *r, Vector *seq) {
  Node *n = lx_item(r, seq);
  while (n != nullptr) {
    uint32_t op = n->t_op;
    if (op == O_INITOP) {
      /* "@ TYPE value" reads as the value converted to the type. */
      n->t_op = O_CONV;
      n->t_type = nullptr;
      // The type precedes the value in the input but has to follow it in the sequence, as the
      // second operand of the conversion. It is held back until the value has been read.
      Node *type = readNodeItem(lexNextToken(r), r);
      readNodeSeq(r, seq);
      if (type) vec_add(seq, type);
      return;
    }
    uint64_t a = op_arity(op);
    if (a == NULLARY || a == RESW) return;
    if (op == O_CBRANCH) {
      // The condition can be a whole expression, so it is read recursively. The label after it is
      // a single item and gets its number translated.
      readNodeSeq(r, seq);
      lx_labelItem(lx_item(r, seq));
      return;
    }
    if (op == O_JUMP || op == O_JUMPE || op == O_LABEL || op == O_LABELE) {
      lx_labelItem(lx_item(r, seq));
      return;
    }
    if (op == O_STRREF) {
      Node *c = lx_item(r, seq);
      if (c && c->t_op == O_CONST) {
        // String numbers begin anew in an input, so they are shifted by the highest number of the
        // inputs before: with a base of 10, string 3 becomes 13. stringMax follows the highest
        // number met, because references count as well as records.
        c->t_val += gLex.stringBase;
        if ((uint64_t)c->t_val > gLex.stringMax) gLex.stringMax = (uint32_t)c->t_val;
      }
      return;
    }
    if (op == O_SWITCH) {
      readNodeSeq(r, seq);
      readNodeSeq(r, seq);
      // Two expressions have been appended, and the label is the last node of the second, hence
      // the top of the sequence.
      lx_labelItem((Node *)vec_top(seq));
      return;
    }
    if (a == BINARY) readNodeSeq(r, seq);
    n = lx_item(r, seq);
  }
}

/* ---- Strings ---- */

static void lx_stringRecord(IcodeReader *r) {
  Node *num = readTreeRef(r);
  if (num == nullptr || num->t_op != O_CONST) {
    alert_msg(714);
    if (num) freeTree(num);
    return;
  }
  uint32_t n = (uint32_t)num->t_val + gLex.stringBase;
  freeTree(num);
  if (n > gLex.stringMax) gLex.stringMax = n;
  uint32_t cap = 256, len = 0;
  unsigned char *bytes = (unsigned char *)malloc(cap);
  if (bytes == nullptr) alert_fatal(296);
  for (;;) {
    const char *t = lexNextToken(r);
    if (t == LEX_EOF) {
      alert_msg(714);
      break;
    }
    if (strcmp(t, "]") == 0) break;
    char *end;
    errno = 0;
    // Base 0 accepts decimal, octal and hexadecimal, so 65 and 0x41 give the same byte. A
    // malformed token is stored as 0, which keeps the later bytes at their offsets.
    unsigned long v = strtoul(t, &end, 0);
    if (t[0] == 0 || *end != 0 || errno != 0) {
      alert_msgOnce(714);
      v = 0;
    }
    if (len == cap) {
      cap *= 2;
      bytes = (unsigned char *)realloc(bytes, cap);
      if (bytes == nullptr) alert_fatal(296);
    }
    bytes[len++] = (unsigned char)v;
  }
  StringRec *s = (StringRec *)calloc(1, sizeof *s);
  if (s == nullptr) alert_fatal(296);
  s->sr_sym = stringLabelSym(n);
  s->sr_bytes = bytes;
  s->sr_length = len;
  s->sr_number = n;
  // Counts across inputs from 1 and decides between equal strings in lx_stringOrder.
  s->sr_serial = ++gLex.stringSerial;
  /* A record whose bytes are empty or lack the closing zero continues with
  ** the value of the next record (the parser shares the tail). */
  s->sr_open = len == 0 || bytes[len - 1] != 0;
  vec_add(gLex.strings, s);
  if (gLex.inputStrings == nullptr) gLex.inputStrings = vec_new_func(__FILE__, __LINE__);
  // The record is on two lists: gLex.strings lasts for the whole program, while inputStrings is
  // emptied by lx_resolveStrings so that strings of different inputs are not joined.
  vec_add(gLex.inputStrings, s);
}

/* At the end of an input: each open record takes the value of the record
** after it, last first, so that chains resolve. */
static void lx_resolveStrings(void) {
  Vector *v = gLex.inputStrings;
  // Going backwards means that the next record is already complete. With "a" and "b" open before
  // "c" and its zero, the second becomes "bc" first and the first then takes "abc".
  for (uint32_t i = vec_size(v); i-- > 0;) {
    StringRec *s = (StringRec *)vec_elementAt(v, i);
    StringRec *next = (StringRec *)vec_elementAt(v, i + 1);
    if (s->sr_open && next != nullptr) {
      // The extra byte keeps the size above 0 when both records are empty; a realloc to size 0 may
      // return null and would be taken for lack of memory.
      s->sr_bytes = (unsigned char *)realloc(s->sr_bytes, s->sr_length + next->sr_length + 1);
      if (s->sr_bytes == nullptr) alert_fatal(296);
      memcpy(s->sr_bytes + s->sr_length, next->sr_bytes, next->sr_length);
      s->sr_length += next->sr_length;
    }
    s->sr_open = 0;
    // The array type is set here and not when the record is read, because joining can still change
    // the length.
    s->sr_sym->s_type = typeArrayOf(gSym.stringType ? gSym.stringType : gTypes.tUchar, s->sr_length);
  }
  if (v) vec_removeAll(v);
}

// Compares from the last byte backwards, so that strings with a common ending become neighbours.
// If the shorter one is used up the longer comes first, which puts a string before its own tails.
// The serial number settles equal strings, so the result does not depend on the sort method.
static int lx_stringOrder(const void *a, const void *b) {
  const StringRec *x = *(const StringRec *const *)a, *y = *(const StringRec *const *)b;
  uint32_t n = x->sr_length < y->sr_length ? x->sr_length : y->sr_length;
  for (uint32_t i = 1; i <= n; i++) {
    signed char cx = (signed char)x->sr_bytes[x->sr_length - i], cy = (signed char)y->sr_bytes[y->sr_length - i];
    if (cx != cy) return cx > cy ? -1 : 1;
  }
  if (x->sr_length != y->sr_length) return x->sr_length > y->sr_length ? -1 : 1;
  return x->sr_serial < y->sr_serial ? -1 : x->sr_serial > y->sr_serial;
}

// Stores a string that is the end of another as an offset into it. Comparing with the last kept
// string is enough, since sorting places a string before its tails. "abc" has 4 bytes with its
// zero and "bc" has 3, so "bc" gets offset 1; equal strings get offset 0. Empty strings are kept
// on their own.
void lex_mergeStrings(void) {
  if (gLex.strings == nullptr) return;
  vec_sort(gLex.strings, lx_stringOrder);
  Vector *kept = vec_new_func(__FILE__, __LINE__);
  StringRec *base = nullptr;
  for (uint32_t i = 0; i < vec_size(gLex.strings); i++) {
    StringRec *s = (StringRec *)vec_elementAt(gLex.strings, i);
    if (base != nullptr && s->sr_length > 0 && s->sr_length <= base->sr_length &&
        memcmp(base->sr_bytes + base->sr_length - s->sr_length, s->sr_bytes, s->sr_length) == 0) {
      s->sr_parent = base;
      s->sr_offset = base->sr_length - s->sr_length;
      vec_add(gLex.tails, s);
    } else {
      vec_add(kept, s);
      base = s;
    }
  }
  vec_destroy(gLex.strings);
  gLex.strings = kept;
}

/* ---- Initialisers ---- */

static int lx_isZero(const Node *t) {
  while (t && t->t_op == O_CONV) t = t->t_left;
  // Conversions around the constant have been stepped over, so a converted 0 counts as zero. A
  // null tree does not.
  return t && ((t->t_op == O_CONST && t->t_val == 0) || (t->t_op == O_FCONST && t->t_fval == 0.0));
}

static Node *lx_initTree(IcodeReader *r, Vector **seqOut) {
  for (;;) {
    const char *t = lexNextToken(r);
    if (t == LEX_EOF) return nullptr;
    if (strcmp(t, "]") == 0) {
      // Pushed back so that the caller can demand the closing bracket itself. The interned copy is
      // needed because gTok is overwritten by the next read.
      lexPushBack(stringcache_add("]"));
      return nullptr;
    }
    lexPushBack(stringcache_add(t));
    Vector *seq = vec_new_func(__FILE__, __LINE__);
    readNodeSeq(r, seq);
    Node *tree = seqToTree(seq);
    // Assembler text between elements is handed to genStatement at once and is not an element, so
    // its tree and nodes are freed and reading goes on.
    if (tree && tree->t_op == O_ASM) {
      genStatement(tree);
      freeTree(tree);
      for (uint32_t i = 0; i < vec_size(seq); i++) freeNode((Node *)vec_elementAt(seq, i));
      vec_destroy(seq);
      continue;
    }
    *seqOut = seq;
    /* Stored lowered and simplified. */
    return treeLower(tree);
  }
}

static void lx_freeSeq(Vector *seq) {
  for (uint32_t i = 0; i < vec_size(seq); i++) freeNode((Node *)vec_elementAt(seq, i));
  vec_destroy(seq);
}

/* The first item of the old initialiser whose element differs from the new
** one's, or null when every element is equal. */
static const Node *lx_firstDifference(Vector *olds, Vector *news) {
  // The caller has checked that both lists have the same number of elements. An element's first
  // node is returned, since the message takes its file and line from it.
  for (uint32_t i = 0; i < vec_size(olds); i++) {
    Vector *a = (Vector *)vec_elementAt(olds, i), *b = (Vector *)vec_elementAt(news, i);
    if (vec_size(a) != vec_size(b)) return (const Node *)vec_elementAt(a, 0);
    for (uint32_t k = 0; k < vec_size(a); k++) {
      const Node *x = (const Node *)vec_elementAt(a, k), *y = (const Node *)vec_elementAt(b, k);
      if (x->t_op != y->t_op || x->t_val != y->t_val || x->t_sym != y->t_sym || x->t_type != y->t_type ||
          x->t_fval != y->t_fval)
        return (const Node *)vec_elementAt(a, 0);
    }
  }
  return nullptr;
}

/* The initialiser read against the type without output: it sizes an array
** declared without a dimension and records what initialised pointers point
** to and which function addresses are stored. */
static void lx_measureInit(Symbol *s) {
  if (s->s_init == nullptr || vec_size(s->s_init) == 0) return;
  uint32_t measured = readSymbolInitializer(s, 0);
  Type *ut = typeUnqual(s->s_type);
  if (ut->t_item == T_ARRAY && typeSize(s->s_type) == 0) {
    uint32_t esize = typeSize(ut->t_base);
    // An element of size 0 would make the division below fail.
    if (esize == 0) {
      alert_msg(1082);
    } else {
      // Rounds up, so a partly filled last element counts: 10 bytes of 4-byte elements give (10 +
      // 3) / 4 = 3.
      ut->t_dim = (measured + esize - 1) / esize;
      symFinishDecl(s);
    }
  }
}

/* The front end writes the initial value of an automatic pointer (and of
** a const automatic) as a record, not as an assignment.  An automatic
** has no place in the initialised or cleared data: its value is stored
** where the declaration stands, each time the block is entered, as an
** assignment would be (a zero value too). */
static void lx_autoInitStore(Symbol *s, const Node *value) {
  if (s->s_storage != AUTOVAR || gLex.curFunc == nullptr) return;
  // An initialiser can come before the first statement of the body, when the function has no
  // record yet.
  if (gLex.funcRec == nullptr) gLex.funcRec = new_func(gLex.curFunc);
  // The value is copied, because the caller goes on to free its tree or to keep it as the symbol's
  // initialiser.
  Node *a = buildtree(O_ASSIGN, idNode(s), treeCopyNode(value));
  a->t_type = s->s_type;
  func_addStatementTree(gLex.funcRec, a);
}

enum { MSG_AUTOINIT_PTRS = 2210 };

/* Whether an object of the type holds a pointer (through arrays and
** members). */
static int lx_holdsPointer(Type *t) {
  Type *u = typeUnqual(t);
  while (u != nullptr && u->t_item == T_ARRAY) u = typeUnqual(u->t_base);
  // A null type gives 0 and a pointer gives 1. Stopping at the pointer also ends the recursion for
  // a structure that refers to itself, which it can do only through a pointer.
  if (u == nullptr || u->t_item == T_PTR) return u != nullptr;
  if (u->t_item != T_STRUCT) return 0;
  Symbol *m;
  for (uint32_t i = 0; (m = typeMemberAt(u, i)) != nullptr; i++)
    if (lx_holdsPointer(m->s_type)) return 1;
  return 0;
}

/* An automatic array or structure given its value by a record (a const
** one; any other too when the front end does not write assignments)
** takes it where it is declared, each time the block is entered: its
** bytes are stored one value after another, the rest zero (an array of
** pointers element by element).  A structure that holds pointers is not
** laid out before the pointer sizes settle, after the function is read,
** so the byte offsets of its members are not known here: reported
** (2210) rather than left without its value. */
static void lx_autoAggregateInit(Symbol *s) {
  Type *ut = typeUnqual(s->s_type);
  if (s->s_storage != AUTOVAR || gLex.curFunc == nullptr || (ut->t_item != T_ARRAY && ut->t_item != T_STRUCT)) return;
  if (s->s_init == nullptr || vec_size(s->s_init) == 0) return;
  // An array whose innermost element is a pointer is let through, as its stores go by element and
  // need no member offsets.
  if (!typeIs(typeStripFtnArray(s->s_type), T_PTR) && lx_holdsPointer(s->s_type)) {
    alert_msg(MSG_AUTOINIT_PTRS, symSourceName(s));
    return;
  }
  if (gLex.funcRec == nullptr) gLex.funcRec = new_func(gLex.curFunc);
  Vector *stores = symInitStores(s);
  for (uint32_t i = 0; i < vec_size(stores); i++) func_addStatementTree(gLex.funcRec, (Node *)vec_elementAt(stores, i));
  // Just the list is destroyed; the trees in it now belong to the function record.
  vec_destroy(stores);
}

static void lx_initRecord(IcodeReader *r) {
  uint8_t sdb = gCg.sdb;
  gCg.sdb = 0;
  // Stays set until the record is finished, so that lx_labelItem leaves label operands as they are
  // written.
  gLex.readingInit = 1;
  Symbol *s = symLookup(mangleNonAscii(lexWord(r)));
  /* Only an object has an initialiser: a parameter or a member keeps its
  ** position or its C name where an object keeps its initialiser tree. */
  if (s->s_storage == PARVAR || s->s_ismemb) alert_fatal(714);
  s->s_flags &= ~SF_DECLONLY;
  symSetCurrentPos(s);
  Vector *seq = nullptr;
  Node *tree = lx_initTree(r, &seq);
  Type *ut = typeUnqual(s->s_type);
  int isConst = (typeQuals(s->s_type) & target.qualConst) != 0;
  if (tree == nullptr) {
    lexExpect(r, ']');
  } else if (!isConst && lx_isZero(tree)) {
    // The store comes before the tree is freed, as it copies the value from it. No initialiser is
    // kept for a plain zero of a non-const object.
    lx_autoInitStore(s, tree);
    freeTree(tree);
    lx_freeSeq(seq);
    lexExpect(r, ']');
  } else {
    if (typeQuals(s->s_type) & Q_PERSISTENT) alert_msg(1081, s->s_basename);
    if (ut->t_item != T_ARRAY && ut->t_item != T_STRUCT) {
      if (s->s_inittree != nullptr) {
        // An object may be initialised again, for instance by another input. A different value is
        // reported once, and in both cases the new tree and sequence replace the old ones, which
        // are freed.
        if (!treeEqual(s->s_inittree, tree))
          alert_msgOnce(1478, s->s_basename, s->s_inittree->t_file ? s->s_inittree->t_file : "null",
                        (unsigned)s->s_inittree->t_line);
        freeTree(s->s_inittree);
      }
      s->s_inittree = tree;
      if (s->s_init) {
        for (uint32_t i = 0; i < vec_size(s->s_init); i++) lx_freeSeq((Vector *)vec_elementAt(s->s_init, i));
        vec_destroy(s->s_init);
      }
      s->s_init = vec_new_func(__FILE__, __LINE__);
      // A scalar has a list with one element, so later code can walk s_init in the same way as for
      // an array or structure.
      vec_add(s->s_init, seq);
      lexExpect(r, ']');
      lx_autoInitStore(s, tree);
    } else {
      Vector *items = vec_new_func(__FILE__, __LINE__);
      // A LABEL opens a nesting level and an EMPTY closes one; the first tree counts as an opening
      // whatever it is. The series LABEL, 1, LABEL, 2, EMPTY, EMPTY gives depths 1, 1, 2, 2, 1, 0,
      // and the loop stops at 0.
      int depth = 0, allZero = 1, first = 1;
      while (tree != nullptr) {
        int element = tree->t_op != O_LABEL && tree->t_op != O_EMPTY;
        if (first || tree->t_op == O_LABEL) depth++;
        else if (tree->t_op == O_EMPTY) depth--;
        if (element && !lx_isZero(tree)) allZero = 0;
        first = 0;
        vec_add(items, seq);
        // The tree was needed just for the tests above. The node sequence has moved into items and
        // outlives it.
        freeTree(tree);
        if (depth <= 0) break;
        tree = lx_initTree(r, &seq);
      }
      lexExpect(r, ']');
      // A non-const object outside the stack needs no stored data if all its elements are zero. An
      // automatic keeps its list, since lx_autoAggregateInit still has to build the stores from
      // it.
      if (allZero && !isConst && s->s_storage != AUTOVAR) {
        for (uint32_t i = 0; i < vec_size(items); i++) lx_freeSeq((Vector *)vec_elementAt(items, i));
        vec_destroy(items);
      } else {
        if (s->s_init != nullptr) {
          const Node *differs = nullptr;
          // The number of elements is compared first, as lx_firstDifference indexes both lists
          // with the same position. The newer initialiser replaces the older whether or not they
          // differ.
          if (vec_size(s->s_init) != vec_size(items)) alert_msgOnce(1478, s->s_basename, "null", 0u);
          else if ((differs = lx_firstDifference(s->s_init, items)) != nullptr)
            alert_msgOnce(1478, s->s_basename, differs->t_file ? differs->t_file : "null", (unsigned)differs->t_line);
          for (uint32_t i = 0; i < vec_size(s->s_init); i++) lx_freeSeq((Vector *)vec_elementAt(s->s_init, i));
          vec_destroy(s->s_init);
        }
        s->s_init = items;
      }
    }
  }
  // Set a second time because position tokens inside the record may have moved the position while
  // the elements were read.
  symSetCurrentPos(s);
  // Measuring comes first, so an array declared without a dimension has its size before the stores
  // of an automatic are built.
  lx_measureInit(s);
  lx_autoAggregateInit(s);
  if (target.vornSteps) vornDeclEvent(2, s);
  if ((s->s_flags & ABSADDR) && !(s->s_flags & (DYNABSADDR | 0x10000000))) emitEepromData(s);
  gCg.sdb = sdb;
  gLex.readingInit = 0;
}

/* ---- Attribute sets and named sections ---- */

static void lx_skipRecord(IcodeReader *r) {
  const char *t;
  while ((t = lexNextToken(r)) != LEX_EOF && strcmp(t, "]") != 0) {
  }
}


/* The kind of a specification letter (0: none). */
static uint32_t lx_specKind(int c) {
  switch (c) {
  case 'i': return ATTR_INT;
  case 's': return ATTR_STRING;
  case 'd': return ATTR_SYMBOL;
  case 'v': return ATTR_VALUE;
  case 'k': return ATTR_KEYWORD;
  default: return 0;
  }
}

static AttrSpec *lx_newSpec(uint32_t kind, uint8_t variadic) {
  AttrSpec *sp = (AttrSpec *)calloc(1, sizeof *sp);
  if (sp == nullptr) alert_fatal(296);
  sp->as_kind = kind;
  sp->as_variadic = variadic;
  return sp;
}

/* "[t ~ NAME SPEC... ]": an attribute-set type. */
static void lx_attrType(IcodeReader *r) {
  const char *name = stringcache_add(lexWord(r));
  // The first definition of an attribute type stays in force; a repeated one is skipped up to its
  // closing bracket.
  if (hash_haskey(gLex.attrTypes, name)) {
    lx_skipRecord(r);
    return;
  }
  AttrType *at = (AttrType *)calloc(1, sizeof *at);
  if (at == nullptr) alert_fatal(296);
  at->at_name = name;
  at->at_positional = vec_new_func(__FILE__, __LINE__);
  at->at_named = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
  const char *pname = nullptr;  /* a named specification waiting for its letter */
  uint8_t variadic = 0;
  const char *t;
  while ((t = lexNextToken(r)) != LEX_EOF && strcmp(t, "]") != 0) {
    // The word after it names the specification whose letter comes next: "p count i" makes a named
    // integer. Without a waiting name a letter makes a positional one.
    if (t[0] == 'p') {
      if (pname != nullptr) alert_msg(714);
      pname = stringcache_add(lexWord(r));
      continue;
    }
    if (t[0] == '.') {
      variadic = 1;
      continue;
    }
    uint32_t kind = lx_specKind(t[0]);
    if (kind == 0) {
      alert_msgOnce(714);
      continue;
    }
    AttrSpec *sp = lx_newSpec(kind, variadic);
    variadic = 0;
    if (pname != nullptr) {
      if (!hash_haskey(at->at_named, pname)) hash_insert_func(at->at_named, pname, sp, __FILE__, __LINE__);
      pname = nullptr;
    } else {
      vec_add(at->at_positional, sp);
    }
  }
  // A dot with no letter after it is kept as a specification of its own, which the check below
  // then reports.
  if (variadic) vec_add(at->at_positional, lx_newSpec(ATTR_DOT, 0));
  uint32_t np = vec_size(at->at_positional);
  int bad = 0;
  // A variadic specification must be the sole positional one, and positional and named
  // specifications may not be mixed. A type that breaks this is reported but still registered, so
  // its instances can be read.
  for (uint32_t i = 0; i < np; i++) {
    AttrSpec *sp = (AttrSpec *)vec_elementAt(at->at_positional, i);
    if (sp->as_kind == ATTR_DOT || (sp->as_variadic && np != 1)) bad = 1;
  }
  if (bad || (np > 0 && hash_count(at->at_named) > 0)) alert_msg(714);
  hash_insert_func(gLex.attrTypes, name, at, __FILE__, __LINE__);
}

// Reads the values of one parameter into a new record. In the result bit 1 means that the closing
// bracket or the end of input was consumed, 2 that a comma was, and PAP_GOT_PARAM that at least
// one value was read. The caller gets a record even when there are no values.
uint32_t readPragmaParam(const AttrSpec *spec, AttrParam **out, IcodeReader *r) {
  AttrParam *pv = (AttrParam *)calloc(1, sizeof *pv);
  if (pv == nullptr) alert_fatal(296);
  pv->ap_kind = spec->as_kind;
  pv->ap_variadic = spec->as_variadic;
  *out = pv;
  // Points at the link to fill next, so values are appended in reading order without a special
  // case for the first.
  AttrVal **tail = &pv->ap_values;
  uint32_t res = 0;
  for (;;) {
    const char *t = lexNextToken(r);
    if (t == LEX_EOF) return res | 1;
    if (strcmp(t, "]") == 0) return res | 1;
    if (strcmp(t, ",") == 0) return res | 2;
    AttrVal *v = (AttrVal *)calloc(1, sizeof *v);
    if (v == nullptr) alert_fatal(296);
    switch (spec->as_kind) {
    case ATTR_INT: case ATTR_VALUE: {
      char *end;
      errno = 0;
      v->av_int = strtoll(t, &end, 10);
      if (*t == 0 || *end != 0 || errno != 0) alert_msg(714);
      break;
    }
    case ATTR_SYMBOL:
      v->av_sym = symFind(t);
      if (v->av_sym == nullptr) alert_msg(714);
      break;
    default: v->av_text = stringcache_add(t); break;
    }
    *tail = v;
    tail = &v->av_next;
    res |= PAP_GOT_PARAM;
    // Returns straight after the single value, with the separator still unread. lx_attrInstance
    // relies on this when it looks for the comma or bracket itself.
    if (!spec->as_variadic) return res;
  }
}

/* "[t INSTANCE TYPE VALUES ]": an attribute set of a declaration. */
static void lx_attrInstance(IcodeReader *r, const char *inst) {
  const char *type = stringcache_add(lexWord(r));
  AttrType *at = (AttrType *)hash_lookup(gLex.attrTypes, type);
  if (at == nullptr) {
    alert_msg(714);
    lx_skipRecord(r);
    return;
  }
  AttrInst *ai = (AttrInst *)calloc(1, sizeof *ai);
  if (ai == nullptr) alert_fatal(296);
  ai->ai_name = type;
  ai->ai_values = vec_new_func(__FILE__, __LINE__);
  ai->ai_named = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
  uint32_t res = 0;
  // Stops as soon as a parameter has consumed the closing bracket; the positions after it then
  // have no value record.
  for (uint32_t i = 0; i < vec_size(at->at_positional) && !(res & 1); i++) {
    AttrParam *pv;
    res = readPragmaParam((const AttrSpec *)vec_elementAt(at->at_positional, i), &pv, r);
    vec_add(ai->ai_values, pv);
  }
  if (vec_size(at->at_positional) == 0) {
    /* Named values: NAME VALUE "," ... up to "]". */
    for (;;) {
      const char *t = lexNextToken(r);
      if (t == LEX_EOF || strcmp(t, "]") == 0) {
        res = 1;
        break;
      }
      const char *pn = stringcache_add(t);
      AttrSpec *sp = (AttrSpec *)hash_lookup(at->at_named, pn);
      // An unknown name with two leading underscores is tried again without two characters at both
      // ends: "__size__" has 8 characters, so the 4 from the third on give "size".
      if (sp == nullptr && strncmp(pn, "__", 2) == 0 && strlen(pn) > 4)
        sp = (AttrSpec *)hash_lookup(at->at_named, stringcache_prefix(pn + 2, (uint32_t)strlen(pn) - 4));
      if (sp == nullptr) {
        alert_msgOnce(714);
        lx_skipRecord(r);
        res = 1;
        break;
      }
      AttrParam *pv;
      uint32_t got = readPragmaParam(sp, &pv, r);
      if (!(got & PAP_GOT_PARAM)) alert_msgOnce(714);
      if (!hash_haskey(ai->ai_named, pn)) hash_insert_func(ai->ai_named, pn, pv, __FILE__, __LINE__);
      if (got & 1) {
        res = 1;
        break;
      }
      // Neither a comma nor the end has been consumed, as after a single value, so the separator
      // is read here.
      if (!(got & 2)) {
        const char *c = lexNextToken(r);
        if (c != LEX_EOF && strcmp(c, "]") == 0) {
          res = 1;
          break;
        }
        if (c == LEX_EOF || strcmp(c, ",") != 0) alert_msgOnce(714);
      }
    }
  }
  // The bracket must be demanded only if no parameter has consumed it, or the token after the
  // record would be lost.
  if (!(res & 1)) lexExpect(r, ']');
  const char *key = stringcache_add(inst);
  // A later set for the same instance replaces the earlier one.
  if (hash_haskey(gLex.attrInsts, key)) hash_remove(gLex.attrInsts, key);
  hash_insert_func(gLex.attrInsts, key, ai, __FILE__, __LINE__);
}

static void lx_attrRecord(IcodeReader *r) {
  const char *t = lexNextToken(r);
  if (t == LEX_EOF) return;
  if (strcmp(t, "~") == 0) lx_attrType(r);
  else lx_attrInstance(r, stringcache_add(t));
}

static void lx_sectionRecord(IcodeReader *r) {
  const char *key = stringcache_add(lexWord(r));
  const char *name = stringcache_add(lexWord(r));
  if (key[0] != 'X') alert_msgOnce(714);
  /* A record cut short has an empty key, which names no section. */
  if (key[0] == '\0') return;
  // One record is entered under the section's name and under the key without its X. With key "X5"
  // and name "abc" both "5" and "abc" lead to it, and further keys with that name share it.
  void **rec = (void **)hash_lookup(gLex.sections, name);
  if (rec == nullptr) {
    rec = (void **)calloc(3, sizeof(void *));
    if (rec == nullptr) alert_fatal(296);
    rec[0] = (void *)name;
    hash_insert_func(gLex.sections, name, rec, __FILE__, __LINE__);
  }
  const char *n = stringcache_add(key + 1);
  // A key used again is moved to the record of its new section.
  if (hash_haskey(gLex.sections, n)) hash_remove(gLex.sections, n);
  hash_insert_func(gLex.sections, n, rec, __FILE__, __LINE__);
  const char *t = lexNextToken(r);
  if (t == LEX_EOF || strcmp(t, "]") != 0) alert_msgOnce(714);
}

/* ---- The record loop ---- */


static void lx_functionEnd(void) {
  // Called when a closing brace brings the scope back to the input's level. A brace that ended no
  // function finds nothing to do.
  if (gLex.curFunc == nullptr) return;
  gLex.curFunc->s_endline = gLex.line;
  gConfig.switchKind = 0;
  mach_initRegs();
  int_readerReset();
  // Clearing both makes the next function get a record of its own and makes a statement outside a
  // function recognisable.
  gLex.funcRec = nullptr;
  gLex.curFunc = nullptr;
}

void readIntermediateFile(IcodeReader *r) {
  // A stream starts with a version line; a text input has none and keeps the version and file in
  // force.
  if (r->stream != nullptr) {
    char line[80];
    uint32_t n = 0;
    int64_t used = 0;  /* a library module's version line counts in its budget */
    int c;
    while ((r->budget < 0 || used < r->budget) && (c = getc(r->stream)) != EOF) {
      used++;
      if (c == '\n') break;
      if (n < sizeof line - 1) line[n++] = (char)c;
    }
    line[n] = 0;
    // The loop stopped at the budget at the latest, so the remainder cannot fall below 0 and turn
    // into "no limit".
    if (r->budget > 0) r->budget -= used;
    unsigned a = 0, b = 0;
    /* 3.2 is what the parser writes (4.0 is read as well); the message names
    ** the version to give. */
    if (sscanf(line, "Version %u.%u", &a, &b) != 2 || !((a == 3 && b == 2) || (a == 4 && b == 0))) alert_msg(718, 3, 2);
    gLex.vmajor = a;
    gLex.vminor = b;
    // With a null name setSourceFile sees a change even if the name was empty before, and so does
    // its per-file work for this input.
    gLex.file = nullptr;
    setSourceFile("");
  }
  mach_initRegs();
  int_readerReset();
  // Attribute instances and call names belong to one input. The attribute types and sections stay
  // for the inputs that follow.
  hash_clear(gLex.attrInsts);
  hash_clear(gLex.callNames);
  for (;;) {
    const char *t = lexNextToken(r);
    if (t == LEX_EOF) break;
    uint32_t op = op_lookup(t);
    switch (op) {
    case O_R_V: readVarDecl(r); break;
    case O_R_S: case O_R_U: readStructRecord(r, (int)op); break;
    case O_R_C: readEnumRecord(r); break;
    case O_R_N: readMemberRecord(r); break;
    case O_R_P: readPragmaRecord(r); break;
    case O_R_T: lx_attrRecord(r); break;
    case O_R_X: lx_sectionRecord(r); break;
    case O_R_E: {
      Vector *seq = vec_new_func(__FILE__, __LINE__);
      readNodeSeq(r, seq);
      lexExpect(r, ']');
      if (gLex.funcRec == nullptr) {
        // A statement needs a current function. Without one it is reported and its nodes are freed
        // here, as no function record takes them over.
        if (gLex.curFunc == nullptr) {
          alert_msg(714);
          lx_freeSeq(seq);
          break;
        }
        gLex.funcRec = new_func(gLex.curFunc);
      }
      func_addStatementSeq(gLex.funcRec, seq);
      break;
    }
    case O_R_F: lexExpect(r, ']'); break;
    case O_R_I: lx_initRecord(r); break;
    case O_R_A: lx_stringRecord(r); break;
    case O_ASM: {
      Node *n = readAsmRecord(r);
      if (n == nullptr) break;
      if (gLex.funcRec != nullptr) {
        Vector *seq = vec_new_func(__FILE__, __LINE__);
        vec_add(seq, n);
        func_addStatementSeq(gLex.funcRec, seq);
      } else {
        if (!gCg.summary) genStatement(n);
        freeTree(n);
      }
      break;
    }
    case O_LBRACE: scopeEnter(); break;
    case O_RBRACE:
      scopeLeave();
      // A function body is level 2 inside the input's level 1, so reaching 1 means that the body,
      // and not an inner block, has closed.
      if (gLex.level == 1) lx_functionEnd();
      break;
    default: alert_msg(714); break;
    }
  }
  // Has to wait for the last record, since an open string takes its continuation from the record
  // after it.
  lx_resolveStrings();
}

void lex_closeInput(void) {
  /* Every function body and block the front end opens it also closes: an
  ** input that ends inside one was cut short, and what was read of the
  ** function is not the function. */
  if (gLex.level > 1) alert_msg(714);
  while (gLex.level > 0) scopeLeave();
  gLex.curFunc = nullptr;
  gLex.funcRec = nullptr;
  // The next input's string numbers start above the highest used so far: after a maximum of 12 its
  // string 1 becomes 13.
  gLex.stringBase = gLex.stringMax;
}

static void lx_readOne(FILE *fp) {
  // Raised before reading because lx_labelItem keys the labels of this input with it.
  gLex.fileNumber++;
  scopeEnter();
  IcodeReader r;
  lex_initStream(&r, fp);
  readIntermediateFile(&r);
  lex_closeInput();
}

/* A library argument: ".lpp" or ".a" in any case, ".lib" in the Vorn
** dialects of a build with the Vorn steps. */
static int lx_isLibrary(const char *a) {
  const char *ext = strrchr(a, '.');
  if (ext == nullptr) return 0;
  return strcasecmp(ext, ".lpp") == 0 || strcasecmp(ext, ".a") == 0 ||
         (target.vornSteps && cmode_test(6) && strcasecmp(ext, ".lib") == 0);
}

void lex_begin(void) {
  // The string list doubles as the mark that the tables exist, so a second call changes nothing.
  if (gLex.strings != nullptr) return;
  gLex.strings = vec_new_func(__FILE__, __LINE__);
  gLex.tails = vec_new_func(__FILE__, __LINE__);
  gLex.libraries = vec_new_func(__FILE__, __LINE__);
  gLex.attrTypes = hash_new_func(101, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gLex.attrInsts = hash_new_func(101, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gLex.callNames = hash_new_func(13, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gLex.sections = hash_new_func(57, hash_string, hash_stringCompare, __FILE__, __LINE__);
  if (gLex.marks == nullptr) gLex.marks = vec_new_func(__FILE__, __LINE__);
}

void readIntermediateFiles(Vector *args) {
  lex_begin();
  if (args != nullptr) {
    /* Libraries are counted first: their numbering needs the count. */
    for (uint32_t i = 0; i < vec_size(args); i++) gLex.libCount += lx_isLibrary((const char *)vec_elementAt(args, i));
    for (uint32_t i = 0; i < vec_size(args); i++) {
      const char *a = (const char *)vec_elementAt(args, i);
      if (lx_isLibrary(a)) {
        vec_add(gLex.libraries, a);
        continue;
      }
      gLex.icodeFiles++;
      gLex.libFlag = 0;
      // Standard input is reopened on the file. A file that cannot be opened is reported and
      // skipped, though it has been counted in icodeFiles.
      if (freopen(a, "r", stdin) == nullptr) {
        alert_msg(140, "intermediate", a);
        continue;
      }
      lx_readOne(stdin);
    }
  } else {
    /* Standard input alone counts as input 1, so that its labels are keyed
    ** like those of any named file. */
    gLex.icodeFiles++;
    lx_readOne(stdin);
  }
  gLex.libFlag = 0;
  // Libraries wait until the named inputs have been read, as the choice of modules depends on the
  // symbols still needed.
  libScan(gLex.libraries, libNeedsSymbol, libReadModule);
  gLex.stringBase = 0;
  gLex.fileNumber = 0;
  // Comes last so that strings from library modules take part in the merging too.
  lex_mergeStrings();
}

/* ---- Per-file line marks ---- */

void fileLineMarkAdd(uint64_t value) {
  if (gLex.lineMarks == nullptr) gLex.lineMarks = hash_new_func(73, hash_string, hash_stringCompare, __FILE__, __LINE__);
  const char *f = gLex.file ? gLex.file : stringcache_add("");
  Vector *v = (Vector *)hash_lookup(gLex.lineMarks, f);
  if (v == nullptr) {
    v = vec_new_func(__FILE__, __LINE__);
    hash_insert_func(gLex.lineMarks, f, v, __FILE__, __LINE__);
  }
  // Marks are stored in pairs, the line at an even index and its value after it. fileLineMarkFind
  // steps by two and depends on this order.
  vec_add(v, (void *)(uintptr_t)gLex.line);
  vec_add(v, (void *)(uintptr_t)value);
}

uint64_t fileLineMarkFind(const char *file, uint32_t line) {
  Vector *v = gLex.lineMarks && file ? (Vector *)hash_lookup(gLex.lineMarks, stringcache_add(file)) : nullptr;
  uint64_t found = 0;
  for (uint32_t i = 0; i + 1 < vec_size(v); i += 2) {
    if ((uint32_t)(uintptr_t)vec_elementAt(v, i) > line) break;
    found = (uint64_t)(uintptr_t)vec_elementAt(v, i + 1);
  }
  return found;
}
