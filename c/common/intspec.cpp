/*
** intspec: interrupt specifiers.  See intspec.h.
*/
#include "intspec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "stringcache.h"
#include "zeldebug.h"

/* Process-wide state, made together on first use. */
static HashTable *gIntsrcTab;   /* source name -> number */
// Membership test for numbers written in an irq list. A number missing here is refused even when
// it fits 32 bits.
static Numset *gIrqSet;         /* every registered number */
// While 0, the list parts are still parsed for syntax but nothing is stored in a specifier.
// Nothing in this file sets it back to 0, so sources must be registered before the specifiers that
// use them are parsed.
static int gVectored;           /* set by the first registered source */
// Stays 0 until isp_setDefaultBase runs, and then every 32-bit base passes the lower bound.
static uint32_t gDefaultBase;   /* lowest base address accepted */
static uint32_t gUniqueCounter;

// The table pointer stands for both containers, so they must always be created together. Entry
// points that may run first call this, which makes the order of registering and parsing harmless
// to the containers themselves.
static void isp_init(void) {
  if (gIntsrcTab != NULL) return;
  gIntsrcTab = hash_new(149, hash_string, hash_stringCompare);
  gIrqSet = numset_new();
}

/* Token kinds. */
enum {
  TOK_LOW,
  TOK_HIGH,
  TOK_IRQ,
  TOK_BASE,
  TOK_OPEN,
  TOK_CLOSE,
  TOK_DEFAULT,
  TOK_NUMBER,
  TOK_SOURCE,
  TOK_OTHER
};

// Words are stored without leading underscores because isp_classify strips them. The comparison is
// case-sensitive.
static const struct {
  const char *word;
  int kind;
} kKeywords[] = {
    {"low_priority", TOK_LOW}, {"high_priority", TOK_HIGH}, {"irq", TOK_IRQ},
    {"base", TOK_BASE},        {"default", TOK_DEFAULT},
};

// The empty token is refused first, since the loop alone would accept it as a number. Signs and
// hex forms such as 0x10 fail too.
static int isp_isDigits(const char *t) {
  if (*t == '\0') return 0;
  for (; *t; t++)
    if (*t < '0' || *t > '9') return 0;
  return 1;
}

// The order decides ties: keywords win over digits, and digits over source names, so a source
// registered as "base" could not be reached by name. Exactly two leading underscores are dropped
// for the keyword test only: "__irq" gives TOK_IRQ, while "__8" is not a number.
static int isp_classify(const char *token) {
  if (strcmp(token, "(") == 0) return TOK_OPEN;
  if (strcmp(token, ")") == 0) return TOK_CLOSE;
  const char *word = (token[0] == '_' && token[1] == '_') ? token + 2 : token;
  for (const auto &k : kKeywords)
    if (strcmp(word, k.word) == 0) return k.kind;
  if (isp_isDigits(token)) return TOK_NUMBER;
  if (hash_haskey(gIntsrcTab, token)) return TOK_SOURCE;
  return TOK_OTHER;
}

/* Decimal value of a digits-only token; values past 32 bits read as
** 0x100000000 so that they can never match a 32-bit number or address. */
static uint64_t isp_numberValue(const char *token) {
  // strtoull reports overflow only through errno, and a stale ERANGE from an earlier call would be
  // taken for one.
  errno = 0;
  unsigned long long v = strtoull(token, NULL, 10);
  if (errno == ERANGE || v > 0xFFFFFFFFull) return 0x100000000ull;
  return v;
}

// True between the opening and closing parenthesis of a base or irq part, where a new part or a
// priority word may not start.
static int isp_inList(const IntSpec *spec) {
  return spec->_state == ISP_STATE_BASE_LIST || spec->_state == ISP_STATE_IRQ_LIST;
}

// True right after a base or irq word, when only "(" may follow. Every other token kind then gets
// message 317, and the state is kept, so a later "(" still opens the part.
static int isp_expectsOpen(const IntSpec *spec) {
  return spec->_state == ISP_STATE_BASE || spec->_state == ISP_STATE_IRQ;
}

IntSpec *isp_new(void) {
  isp_init();
  IntSpec *spec = (IntSpec *)mem_alloc(sizeof(IntSpec));
  spec->isp_irqs = numset_new();
  spec->isp_bases = numset_new();
  // Numbers run from 0 in creation order. isp_dup does not draw a new one.
  spec->isp_unique = gUniqueCounter++;
  spec->_state = ISP_STATE_START;
  return spec;
}

void isp_destroy(IntSpec *spec) {
  if (spec == NULL) return;
  numset_destroy(spec->isp_irqs);
  numset_destroy(spec->isp_bases);
  free(spec);
}

// The struct copy carries flags, counts, parser state and the unique number over. The two sets are
// then cloned, because sharing them would make isp_destroy free them twice and let a merge into
// one specifier alter the other.
IntSpec *isp_dup(const IntSpec *spec) {
  DB_ASSERT(spec != NULL);
  if (spec == NULL) return NULL;
  IntSpec *copy = (IntSpec *)mem_alloc(sizeof(IntSpec));
  *copy = *spec;
  copy->isp_irqs = numset_clone(spec->isp_irqs);
  copy->isp_bases = numset_clone(spec->isp_bases);
  return copy;
}

/* A low_priority or high_priority word; mine/other are the flags of the word and of the other priority. */
static uint32_t isp_parsePriority(IntSpec *spec, const char *token, uint8_t *mine, const uint8_t *other,
                                  uint32_t duplicate) {
  if (isp_expectsOpen(spec)) {
    alert_msg(317);
    return ISP_UPDATE_OPEN_EXPECTED;
  }
  if (isp_inList(spec)) {
    alert_msgOnce(2000, "__interrupt", token);
    return ISP_UPDATE_MISPLACED_KEYWORD;
  }
  // The opposite priority is tested before the duplicate, and a refused word leaves both flags as
  // they were. Parsing alone therefore cannot set both: low_priority then high_priority keeps only
  // the low flag.
  if (*other) {
    alert_msgOnce(2002);
    return ISP_UPDATE_PRIORITY;
  }
  if (*mine) {
    alert_msgOnce(2003, "__interrupt", token);
    return duplicate;
  }
  *mine = 1;
  return ISP_UPDATE_OK;
}

/* An irq or base word: opens the part, or only reads it on a device without vectored interrupts. */
static uint32_t isp_parseListWord(IntSpec *spec, const char *token, const char *part, uint32_t next) {
  if (isp_expectsOpen(spec)) {
    alert_msg(317);
    return ISP_UPDATE_OPEN_EXPECTED;
  }
  if (isp_inList(spec)) {
    alert_msgOnce(2000, "__interrupt", token);
    return ISP_UPDATE_MISPLACED_KEYWORD;
  }
  // Only a message: parsing goes on, so the parentheses and their contents are still consumed in
  // step.
  if (!gVectored) alert_msg(2013, part, "__interrupt");
  spec->_state = next;
  // The counts cover the part being opened, not the whole set. After "irq ( 8 )" a second "irq (
  // )" counts 0 and is reported as empty although the set still holds 8.
  if (next == ISP_STATE_IRQ)
    spec->isp_irqCount = 0;
  else
    spec->isp_baseCount = 0;
  return ISP_UPDATE_OK;
}

static uint32_t isp_parseNumber(IntSpec *spec, const char *token) {
  uint64_t value = isp_numberValue(token);
  switch (spec->_state) {
    case ISP_STATE_BASE:
    case ISP_STATE_IRQ:
      alert_msg(317);
      return ISP_UPDATE_OPEN_EXPECTED;
    case ISP_STATE_BASE_LIST:
      // The range is checked even on a device without vectored interrupts. With a default base of
      // 8, "4" gives ISP_UPDATE_BAD_BASE and "8" passes. An overflowing token arrives as
      // 0x100000000 and fails the upper bound.
      if (value < gDefaultBase || value > 0xFFFFFFFFull) {
        alert_msgOnce(2011, token);
        return ISP_UPDATE_BAD_BASE;
      }
      if (!gVectored) return ISP_UPDATE_OK;
      if (numset_contains(spec->isp_bases, value)) {
        alert_msgOnce(2007, token);
        return ISP_UPDATE_DUP_BASE;
      }
      numset_add(spec->isp_bases, value);
      spec->isp_baseCount++;
      return ISP_UPDATE_OK;
    case ISP_STATE_IRQ_LIST:
      if (numset_contains(spec->isp_irqs, value)) {
        alert_msgOnce(2006, token);
        return ISP_UPDATE_DUP_IRQ;
      }
      if (!gVectored) return ISP_UPDATE_OK;
      // Registered numbers are 32 bits wide, so the overflow value 0x100000000 is never found and
      // ends here as unknown.
      if (!numset_contains(gIrqSet, value)) {
        alert_msg(2008, token);
        return ISP_UPDATE_UNKNOWN_IRQ;
      }
      numset_add(spec->isp_irqs, value);
      spec->isp_irqCount++;
      return ISP_UPDATE_OK;
    default:
      alert_msgOnce(2009, "__interrupt", token);
      return ISP_UPDATE_MISPLACED_NUMBER;
  }
}

// Feeds one token to the state machine: START, then BASE or IRQ after the word, then the matching
// LIST state after "(", and back to START at ")". Refused tokens leave the state alone, except
// that closing an empty part still closes it. For example "irq", "(", "8", ")" with 8 registered
// stores 8 and ends in START.
uint32_t isp_parse(IntSpec *spec, const char *token) {
  DB_ASSERT(spec != NULL);
  DB_ASSERT(token != NULL);
  if (spec == NULL || token == NULL) return ISP_UPDATE_BAD_ARGS;
  DB_ASSERT(spec->_state != ISP_STATE_FINISHED);
  /* With the checks off a finished specification is left as it is. */
  if (spec->_state == ISP_STATE_FINISHED) return ISP_UPDATE_BAD_ARGS;
  // isp_classify looks into the source table, so it must exist before the token is classified.
  isp_init();
  switch (isp_classify(token)) {
    case TOK_LOW:
      return isp_parsePriority(spec, token, &spec->isp_lowPriority, &spec->isp_highPriority, ISP_UPDATE_DUP_LOW);
    case TOK_HIGH:
      return isp_parsePriority(spec, token, &spec->isp_highPriority, &spec->isp_lowPriority, ISP_UPDATE_DUP_HIGH);
    case TOK_IRQ:
      return isp_parseListWord(spec, token, "irq", ISP_STATE_IRQ);
    case TOK_BASE:
      return isp_parseListWord(spec, token, "base", ISP_STATE_BASE);
    case TOK_OPEN:
      if (spec->_state == ISP_STATE_BASE) {
        spec->_state = ISP_STATE_BASE_LIST;
        return ISP_UPDATE_OK;
      }
      if (spec->_state == ISP_STATE_IRQ) {
        spec->_state = ISP_STATE_IRQ_LIST;
        return ISP_UPDATE_OK;
      }
      alert_msgOnce(2001, "__interrupt");
      return ISP_UPDATE_MISPLACED_OPEN;
    case TOK_CLOSE:
      if (spec->_state == ISP_STATE_BASE_LIST) {
        // The state is reset before the emptiness check, so after an empty part the next token
        // starts afresh.
        spec->_state = ISP_STATE_START;
        if (spec->isp_baseCount == 0 && gVectored) {
          alert_msgOnce(2005);
          return ISP_UPDATE_EMPTY_BASE;
        }
        return ISP_UPDATE_OK;
      }
      if (spec->_state == ISP_STATE_IRQ_LIST) {
        spec->_state = ISP_STATE_START;
        // "default" alone fills an irq part. Without vectored interrupts nothing is counted, so an
        // empty count means nothing there.
        if (spec->isp_irqCount == 0 && !spec->isp_default && gVectored) {
          alert_msgOnce(2004);
          return ISP_UPDATE_EMPTY_IRQ;
        }
        return ISP_UPDATE_OK;
      }
      alert_msgOnce(2001, "__interrupt");
      return ISP_UPDATE_MISPLACED_CLOSE;
    case TOK_DEFAULT:
      if (isp_expectsOpen(spec)) {
        alert_msg(317);
        return ISP_UPDATE_OPEN_EXPECTED;
      }
      if (spec->_state != ISP_STATE_IRQ_LIST) {
        alert_msgOnce(2000, "__interrupt", token);
        return ISP_UPDATE_MISPLACED_KEYWORD;
      }
      if (!gVectored) return ISP_UPDATE_OK;
      if (spec->isp_default) {
        alert_msgOnce(2003, "__interrupt", token);
        return ISP_UPDATE_DUP_DEFAULT;
      }
      spec->isp_default = 1;
      return ISP_UPDATE_OK;
    case TOK_NUMBER:
      return isp_parseNumber(spec, token);
    case TOK_SOURCE: {
      if (isp_expectsOpen(spec)) {
        alert_msg(317);
        return ISP_UPDATE_OPEN_EXPECTED;
      }
      if (spec->_state != ISP_STATE_IRQ_LIST) {
        alert_msgOnce(2010, token);
        return ISP_UPDATE_MISPLACED_NAME;
      }
      if (!gVectored) return ISP_UPDATE_OK;
      // The table keeps the number in the pointer value itself. Two names cannot smuggle in one
      // interrupt twice: "irq ( 8 NAME )" with NAME registered as 8 gives ISP_UPDATE_DUP_IRQ.
      uint64_t number = (uint64_t)(uintptr_t)hash_lookup(gIntsrcTab, token);
      if (numset_contains(spec->isp_irqs, number)) {
        alert_msgOnce(2006, token);
        return ISP_UPDATE_DUP_IRQ;
      }
      numset_add(spec->isp_irqs, number);
      spec->isp_irqCount++;
      return ISP_UPDATE_OK;
    }
    default:
      if (isp_expectsOpen(spec)) {
        alert_msg(317);
        return ISP_UPDATE_OPEN_EXPECTED;
      }
      if (spec->_state == ISP_STATE_IRQ_LIST && gVectored) {
        alert_msg(2008, token);
        return ISP_UPDATE_UNKNOWN_NAME;
      }
      // No message is given, and the specifier is unchanged: the return value alone tells the
      // caller that the token is no part of a specifier.
      return ISP_UPDATE_NOT_SPEC;
  }
}

// Ends parsing; isp_parse refuses tokens from then on. The state becomes finished even when a part
// was left open, so the error is returned once and a second call gives ISP_UPDATE_OK.
uint32_t isp_finish(IntSpec *spec) {
  DB_ASSERT(spec != NULL);
  if (spec == NULL) return ISP_UPDATE_BAD_ARGS;
  uint32_t previous = spec->_state;
  spec->_state = ISP_STATE_FINISHED;
  switch (previous) {
    case ISP_STATE_BASE_LIST:
    case ISP_STATE_IRQ_LIST:
      alert_msgOnce(194);
      return ISP_UPDATE_CLOSE_EXPECTED;
    case ISP_STATE_BASE:
    case ISP_STATE_IRQ:
      alert_msgOnce(317);
      return ISP_UPDATE_OPEN_EXPECTED;
    default:
      return ISP_UPDATE_OK;
  }
}

int isp_isEmpty(const IntSpec *spec) {
  if (spec == NULL) return 1;
  return !spec->isp_lowPriority && !spec->isp_highPriority && numset_isEmpty(spec->isp_irqs) &&
         numset_isEmpty(spec->isp_bases);
}

// Returns a set of difference and overlap bits. Irqs {8, 9} against {9, 10} give both
// ISP_CMP_IRQ_DIFF and ISP_CMP_IRQ_INTR, while {8} against {8} gives only the overlap bit. Null or
// empty operands, or the same object twice, give ISP_CMP_OK, so an overlap is reported only
// between distinct specifiers.
uint32_t isp_compare(const IntSpec *l, const IntSpec *r) {
  if (l == r || isp_isEmpty(l) || isp_isEmpty(r)) return ISP_CMP_OK;
  uint32_t bits = ISP_CMP_OK;
  if ((l->isp_lowPriority && r->isp_highPriority) || (l->isp_highPriority && r->isp_lowPriority))
    bits |= ISP_CMP_PRIORITY;
  // The negations reduce each flag to 0 or 1, so only its truth is compared.
  if (!l->isp_default != !r->isp_default) bits |= ISP_CMP_DEFAULT;
  if (!numset_queryEqual(l->isp_irqs, r->isp_irqs)) bits |= ISP_CMP_IRQ_DIFF;
  if (!numset_queryEqual(l->isp_bases, r->isp_bases)) bits |= ISP_CMP_BASE_DIFF;
  if (numset_queryIntersect(l->isp_irqs, r->isp_irqs)) bits |= ISP_CMP_IRQ_INTR;
  if (numset_queryIntersect(l->isp_bases, r->isp_bases)) bits |= ISP_CMP_BASE_INTR;
  return bits;
}

// True when no part is half read; merging in the middle of a list would mix stored values with an
// unfinished part.
static int isp_settled(const IntSpec *spec) {
  return spec->_state == ISP_STATE_START || spec->_state == ISP_STATE_FINISHED;
}

// Adds everything in r to l and leaves r's flags and members as they are. Conflicting priorities
// must be ruled out first with isp_compare, because the flags are simply OR-ed and l would end up
// with both.
void isp_merge(IntSpec *l, const IntSpec *r) {
  DB_ASSERT(l != NULL && r != NULL);
  if (l == NULL || r == NULL) return;
  DB_ASSERT(isp_settled(l) && isp_settled(r));
  DB_ASSERT((isp_compare(l, r) & ISP_CMP_PRIORITY) == 0);
  l->isp_lowPriority |= r->isp_lowPriority;
  l->isp_highPriority |= r->isp_highPriority;
  l->isp_default |= r->isp_default;
  numset_union(l->isp_irqs, r->isp_irqs);
  numset_union(l->isp_bases, r->isp_bases);
}

void isp_clearPriority(IntSpec *spec) {
  DB_ASSERT(spec != NULL);
  if (spec == NULL) return;
  spec->isp_lowPriority = 0;
  spec->isp_highPriority = 0;
}

// Builds the text by repeated concatenation in the string cache. Low priority with irqs 8 and 9 on
// a device without vectored interrupts gives " low_priority irq ( 8 9 ) ".
const char *isp_toString(const IntSpec *spec) {
  DB_ASSERT(spec != NULL);
  if (spec == NULL) return stringcache_add(" ");
  const char *text = " ";
  if (spec->isp_lowPriority) text = stringcache_concat(text, "low_priority ");
  if (spec->isp_highPriority) text = stringcache_concat(text, "high_priority ");
  if (spec->isp_default || !numset_isEmpty(spec->isp_irqs)) {
    text = stringcache_concat(text, "irq (");
    if (spec->isp_default) text = stringcache_concat(text, " default ");
    Numset *irqs = spec->isp_irqs;
    // The iteration position is reached through the set alone, so the same set must not be walked
    // again inside this loop.
    numset_iterReset(irqs);
    /* One blank between neighbours: "irq ( 8 9 ) ". */
    while (numset_iterDone(irqs, numset_iterHasNext(irqs))) {
      size_t len = strlen(text);
      const char *fmt = (len > 0 && text[len - 1] == ' ') ? "%s%u " : "%s %u ";
      text = stringcache_printf(fmt, text, (uint32_t)numset_iterNext(irqs));
    }
    text = stringcache_concat(text, ") ");
  }
  if (gVectored) {
    text = stringcache_concat(text, "base (");
    Numset *bases = spec->isp_bases;
    if (numset_isEmpty(bases)) {
      // With no base given, the default base is printed in its place, so the text always names an
      // address on a vectored device.
      text = stringcache_printf(" %s %u ", text, gDefaultBase);
    } else {
      numset_iterReset(bases);
      while (numset_iterDone(bases, numset_iterHasNext(bases)))
        text = stringcache_printf(" %s %u ", text, (uint32_t)numset_iterNext(bases));
    }
    text = stringcache_concat(text, ") ");
  }
  return text;
}

/* label followed by the set's members (decimal, or 0x hex when hex != 0),
   or by " <none>" when it is empty. */
static const char *isp_dumpSet(const char *label, Numset *set, int hex) {
  if (numset_isEmpty(set)) return stringcache_concat(label, " <none>");
  const char *text = label;
  numset_iterReset(set);
  while (numset_iterDone(set, numset_iterHasNext(set)))
    text = stringcache_printf(hex ? "%s 0x%X" : "%s %u", text, (uint32_t)numset_iterNext(set));
  return text;
}

// Does nothing unless ZDB_TRACE is on, which also spares building the set texts.
void isp_dump(const IntSpec *spec, const char *file, int line) {
  if (!(zeldebug_flags & ZDB_TRACE) || spec == NULL) return;
  zeldebug_tracef(file, line, "Interrupt Specifier: 0x%p", (const void *)spec);
  zeldebug_tracef(file, line, "\tunique     : %u", spec->isp_unique);
  zeldebug_tracef(file, line, "\tlo pri     : %d", spec->isp_lowPriority);
  zeldebug_tracef(file, line, "\thi pri     : %d", spec->isp_highPriority);
  zeldebug_tracef(file, line, "\tdefault    : %d", spec->isp_default);
  zeldebug_trace(file, line, isp_dumpSet("\tIRQs       :", spec->isp_irqs, 0));
  zeldebug_trace(file, line, isp_dumpSet("\tBase Addrs :", spec->isp_bases, 1));
}

// Names and numbers must each be new, which only the assertions check. The first call also
// switches the parser to storing lists.
void isp_addINTSRC(uint32_t number, const char *name) {
  DB_ASSERT(name != NULL);
  if (name == NULL) return;
  isp_init();
  DB_ASSERT(!hash_haskey(gIntsrcTab, name));
  DB_ASSERT(!numset_contains(gIrqSet, number));
  const char *key = stringcache_add(name);
  // Number 0 is stored as a null pointer, so presence has to be asked with hash_haskey and not
  // read from the looked-up value.
  hash_insert(gIntsrcTab, key, (void *)(uintptr_t)number);
  numset_add(gIrqSet, number);
  gVectored = 1;
}

int isp_hasINTSRC(const char *name) {
  if (name == NULL) return 0;
  isp_init();
  return hash_haskey(gIntsrcTab, name);
}

// An unknown name gives 0xFFFFFFFF, which a registered number could equal; isp_hasINTSRC settles
// the difference.
uint32_t isp_getINTSRC(const char *name) {
  int known = isp_hasINTSRC(name);
  DB_ASSERT(known);
  if (!known) return 0xFFFFFFFFu;
  return (uint32_t)(uintptr_t)hash_lookup(gIntsrcTab, name);
}

// Applies to bases parsed afterwards; addresses already stored in a specifier are not checked
// again.
void isp_setDefaultBase(uint32_t address) {
  DB_ASSERT(address != 0);
  gDefaultBase = address;
}
