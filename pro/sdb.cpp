// The symbolic debug file: header, line records, variable, structure and
// enumeration records, and the type strings.
#include "sdb.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "../common/alert.h"
#include "../common/hash.h"
#include "../common/outfile.h"
#include "../common/stringcache.h"
#include "../common/vector.h"
#include "../c/common/chipinfo.h"
#include "lex.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "types.h"

// Writes bracketed text records about the chip, source lines, types and symbols to the file held
// in gSdb. sdbOpen must succeed first; until then the emitting routines write nothing. sdb_emitVar
// does the main work: it moves the gLex position to the symbol, has sdb_emitStruct describe its
// type, and then writes the symbol's own record. gSdb remembers the last file and line to avoid
// repeated line records, and which structures were described and for what scope.
SdbState gSdb;

/* Who described a structure first: the function (null at file scope) and
** the scope level of the symbol that caused it. */
struct SdbDescribed {
  Symbol *function;
  uint8_t level;
};

void sdb_reset(void) {
  gSdb.file = nullptr;
  gSdb.lastFile = nullptr;
  gSdb.lastLine = 0;
  // The table's values are allocated by sdb_emitStruct and owned here, so they are deleted before
  // the table is destroyed. The output file is only forgotten, not closed.
  if (gSdb.described != nullptr) {
    Vector *v = hash_values(gSdb.described);
    for (uint32_t i = 0; i < vec_size(v); i++) delete (SdbDescribed *)vec_elementAt(v, i);
    vec_destroy(v);
    hash_destroy(gSdb.described);
  }
  gSdb.described = nullptr;
}

void sdbOpen(const char *path) {
  if (gSdb.file != nullptr || gCg.summary || path == nullptr) return;
  gSdb.file = outfile_open(path);
  if (gSdb.file == nullptr) alert_msg(461, "symbol (SDB)", path);
  // After a failed open both pointers are null, so the alert is the only effect and later output
  // is skipped.
  gCg.sdbFile = gSdb.file;
}

// Both pointers must agree, so clearing or replacing gCg.sdbFile elsewhere stops this output
// without touching gSdb.
int sdb_isOpen(void) { return gSdb.file != nullptr && gCg.sdbFile == gSdb.file; }

void sdb_printf(const char *fmt, ...) {
  if (!sdb_isOpen()) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(gSdb.file->fp, fmt, ap);
  va_end(ap);
}

void sdb_emitHeader(void) {
  if (!sdb_isOpen()) return;
  sdb_printf("[p ");
  // A mode of 5 prints the names of bits 0 and 2. The limits keep the index inside modeNames and
  // the shift inside 32 bits.
  for (uint32_t bit = 0; bit <= 20 && bit < target.modeCount; bit++)
    if ((gCg.mode & (1u << bit)) && target.modeNames[bit] != nullptr) sdb_printf("%s ", target.modeNames[bit]);
  sdb_printf("]\n[d version %u.%u ]\n[d edition %s ]\n", 1u, 1u, "pro");
  /* The device is named without its family prefix. */
  const char *chip = gCg.chip != nullptr ? gCg.chip->c_name : "";
  if (strncasecmp(chip, "NYX", 3) == 0) chip += 3;
  sdb_printf("[d chip %s ]\n[d frameptr %d ]\n", chip, (int)mach_framePtrAddr());
}

void sdb_line(const char *file, uint32_t line) {
  if (!sdb_isOpen() || file == nullptr) return;
  // The cached copy lets the next test compare pointers instead of text, and it stays valid as
  // lastFile.
  const char *f = stringcache_add(file);
  if (f != gSdb.lastFile) {
    // The path is looked up only when the file changes. A name that cannot be found is written as
    // it was given.
    struct stat st;
    const char *path = stat(f, &st) == 0 ? stringcache_absPath(f) : f;
    sdb_printf("\"%u %s\n", (unsigned)line, path);
  } else if ((int16_t)line != gSdb.lastLine) {
    sdb_printf("\"%u\n", (unsigned)line);
  } else {
    return;
  }
  gSdb.lastFile = f;
  gSdb.lastLine = (int16_t)line;
}

void sdb_emitCurLine(void) {
  if (gLex.file != nullptr && gLex.file[0] != '\0') sdb_line(gLex.file, gLex.line);
}

uint32_t sdb_syncLine(void) {
  uint32_t was = gLex.line;
  // A line directly after the last one written is folded into it, so no new line record results:
  // with 10 written, 11 becomes 10 and 12 stays. The old value is returned so that the caller can
  // restore it.
  if ((int32_t)gLex.line == gSdb.lastLine + 1) gLex.line = (uint32_t)gSdb.lastLine;
  return was;
}

const char *sdb_typeString(Symbol *sym) {
  std::string s = "`";
  PointNode *node = symPointNode(sym);
  Type *t = sym->s_type;
  // Goes from the outermost type inwards and moves the points-to node along with it, so each
  // pointer level gets its own id, or 0 without a node. A function switches to the node of its
  // result symbol, and a type that is no pointer, function, array or qualifier ends the walk with
  // its name.
  while (t != nullptr) {
    if (t->t_item == T_PTR) {
      s += "*." + std::to_string(node != nullptr ? pointPtrId(node) : 0);
      node = node != nullptr ? pointDerefIfComplete(node, 1, 0) : nullptr;
    } else if (t->t_item == T_FTN) {
      // The symbol's outermost type is examined, not t: R is added only if that type does not
      // already carry the reentrant qualifier.
      int qualReent = sym->s_type->t_item == T_QUAL && (sym->s_type->t_quals & Q_REENTRANT);
      if ((sym->s_track & ST_REENTRANT) && !qualReent) s += "R";
      s += "(";
      node = sym->s_retsym != nullptr ? symPointNode(sym->s_retsym) : nullptr;
    } else if (t->t_item == T_ARRAY) {
      s += "[" + std::to_string(t->t_dim) + "]";
    } else if (t->t_item == T_QUAL) {
      for (uint32_t i = 0; const TargetQualRow *r = types_qualRow(i); i++)
        if (r->bits & t->t_quals) s += r->letter;
    } else {
      s += t->t_name != nullptr ? t->t_name : "";
      break;
    }
    t = t->t_base;
  }
  // The member records rely on this closing space: their format puts the next field directly after
  // the string.
  s += " ";
  return stringcache_add(s.c_str());
}

void sdb_emitStruct(Type *type, Symbol *sym) {
  Type *t = type;
  while (t != nullptr && (t->t_item == T_PTR || t->t_item == T_FTN || t->t_item == T_ARRAY || t->t_item == T_QUAL))
    t = t->t_base;
  if (t == nullptr) return;
  if (t->t_item != T_STRUCT) {
    // The mark makes this type cause a line record only once; structures reach the line record at
    // the end every time.
    if (t->t_attr & SF_BASICTYPE) return;
    t->t_attr |= SF_BASICTYPE;
  } else if (Symbol *tag = t->t_tag) {
    if (gSdb.described == nullptr) gSdb.described = hash_new_func(64, hash_identity, hash_ptrCompare, __FILE__, __LINE__);
    Symbol *fn = gLex.curFunc;
    SdbDescribed *d = (SdbDescribed *)hash_lookup(gSdb.described, tag);
    /* Described at file scope, or in this function at this level or outside it. */
    int done = d != nullptr && (d->function == nullptr || (d->function == fn && d->level <= sym->s_level));
    // A description made in a function at level 2 serves that function at level 3, but not at
    // level 1 and not in another function; there it is written again and the entry is taken over.
    if (!done) {
      if (d == nullptr) {
        d = new SdbDescribed;
        hash_put(gSdb.described, tag, d);
      }
      // The entry is filled in before the members are visited. A structure that points to itself
      // then finds itself described, and the recursion ends.
      d->function = fn;
      d->level = sym->s_level;
      if (sym == fn || fn == nullptr) sdb_line(tag->s_filename, tag->s_line);
      Vector *members = t->t_members;
      for (uint32_t i = 0; i < vec_size(members); i++) {
        Symbol *m = (Symbol *)vec_elementAt(members, i);
        Type *mb = typeStripPtrArray(m->s_type);
        // Member structures are described first, because their records would otherwise land inside
        // this one's brackets.
        if (mb != nullptr && mb->t_item == T_STRUCT) sdb_emitStruct(m->s_type, sym);
      }
      sdb_printf("[%c S%u %s %u ", (tag->s_flags & SF_UNIONTAG) ? 'u' : 's', (unsigned)tag->s_serial,
                 tag->s_realname != nullptr ? tag->s_realname : "", (unsigned)typeSize(t));
      for (uint32_t i = 0; i < vec_size(members); i++) {
        Symbol *m = (Symbol *)vec_elementAt(members, i);
        sdb_printf("%s1 %s %u %d ", sdb_typeString(m), m->s_realname != nullptr ? m->s_realname : "",
                   (unsigned)typeSize(m->s_type), (int)m->s_offset);
        // A field of 3 bits starting at bit 2 adds ":3:2".
        if (m->s_isbitfield) sdb_printf(":%u:%u \n", (unsigned)m->s_bitwidth, (unsigned)m->s_bitoffset);
      }
      sdb_printf("]\n");
    }
  }
  sdb_emitCurLine();
}

static const char *sdb_regName(uint32_t reg) { return regText(reg); }

void sdb_emitVar(Symbol *sym, int withLine) {
  if (!sdb_isOpen()) return;
  // The position is left at the symbol on return, so a caller that still needs its own must save
  // it.
  gLex.file = sym->s_filename;
  gLex.line = sym->s_line;
  if (sym->s_storage == STATVAR && sym->s_realname == nullptr) sym->s_realname = sym->s_basename;
  // The type must come before the variable record, which would otherwise be split by the
  // structure's text.
  sdb_emitStruct(sym->s_type, sym);
  sym->s_flags |= SF_BASICTYPE;
  if (withLine) sdb_emitCurLine();
  const char *name = symIsFunction(sym) ? symCallName(sym) : sym->s_basename;
  // Values above 5 become 0, which keeps the index inside the six letters and ends the record
  // without a location.
  uint32_t storage = sym->s_storage <= 5 ? sym->s_storage : 0;
  char cls = "tpares"[storage];
  if (storage == AUTOVAR && (sym->s_flags & 0x4000)) cls = 'p';
  const char *src = symSourceName(sym);
  sdb_printf("[v %s %s %s 1 %c %u ", name, src != nullptr ? src : "", sdb_typeString(sym), cls,
             (unsigned)typeSize(sym->s_type));
  uint64_t tr = sym->s_track;
  switch (storage) {
    case 0:
      sdb_printf("]\n");
      break;
    case PARVAR:
    case AUTOVAR:
      // A register is named only if the symbol is assigned and in a register, and not both in
      // memory and given up; one of the last two bits alone does not matter. Otherwise the offset
      // is written.
      if ((tr & (ST_ASSIGNED | ST_INREG)) == (ST_ASSIGNED | ST_INREG) && (tr & (ST_INMEM | ST_GIVENUP)) != (ST_INMEM | ST_GIVENUP))
        sdb_printf("%s ]\n", sdb_regName(sym->s_reg));
      else
        sdb_printf("%ld ]\n", (long)sym->s_offset);
      break;
    case 3:
      sdb_printf("%s ]\n", sdb_regName(sym->s_reg));
      break;
    case GLOBVAR:
      // A fixed address takes precedence over a register, and with neither the location is 0.
      if (sym->s_flags & ABSADDR) sdb_printf("@%lu ]\n", (unsigned long)sym->s_addr);
      else if ((tr & (ST_ASSIGNED | ST_INREG)) == (ST_ASSIGNED | ST_INREG)) sdb_printf("%s ]\n", sdb_regName(sym->s_reg));
      else sdb_printf("0 ]\n");
      break;
    default: {
      const char *r = sym->s_realname != nullptr ? sym->s_realname : "";
      // One leading underscore is dropped, so "_count" gives "count" and "__x" gives "_x".
      sdb_printf("%s ]\n", r[0] == '_' ? r + 1 : r);
    }
  }
}

static int sdb_wanted(Symbol *sym) {
  // Storage 4 and 5 pass without a track bit, but the remaining conditions still apply to them.
  return sdb_isOpen() && ((sym->s_track & (ST_INMEM | ST_ASSIGNED)) || sym->s_storage == 4 || sym->s_storage == 5) &&
         !(sym->s_flags & SF_FAKE) && symIsVolatile(sym);
}

void sdb_emitGlobal(Symbol *sym) {
  if (sdb_wanted(sym)) sdb_emitVar(sym, 1);
}

void sdb_emitSymbol(Symbol *sym, uint32_t stage) {
  // At stage 0 the symbol is put into s_preg for the length of one record, so that the record
  // describes it there. The saved track and register must be restored afterwards, or the temporary
  // placement would remain.
  if (stage == 0 && sym->s_preg != 0) {
    uint64_t track = sym->s_track;
    uint32_t reg = sym->s_reg;
    symSetInReg(sym, sym->s_preg);
    sdb_emitGlobal(sym);
    sym->s_track = track;
    sym->s_reg = reg;
  } else if (stage <= 1) {
    sdb_emitGlobal(sym);
  } else if (stage <= 3 && sdb_wanted(sym)) {
    // Stages 2 and 3 write the record without its own line record; later stages write nothing.
    sdb_emitVar(sym, 0);
  }
}

void sdb_emitEnum(Symbol *tag) {
  if (!sdb_isOpen()) return;
  sdb_emitCurLine();
  Type *t = tag->s_type;
  if (t == nullptr || t->t_item != T_ENUM) return;
  const char *src = symSourceName(tag);
  sdb_printf("[e %s %s", tag->s_basename, src != nullptr ? src : "");
  // The underlying type is found by size and arithmetic kind, and is left out when no basic type
  // matches.
  if (Type *b = typeFindBasic(typeSize(t), typeArith(t))) sdb_printf(" `%s", b->t_name);
  sdb_printf("\n");
  // Empty entries are skipped. Values are taken as signed 16-bit numbers, so 0xFFFF is written as
  // -1.
  for (uint32_t i = 0; i < vec_size(t->t_members); i++)
    if (Symbol *m = (Symbol *)vec_elementAt(t->t_members, i))
      sdb_printf("%s %d\n", m->s_membname != nullptr ? m->s_membname : "", (int)(int16_t)(m->s_addr & 0xFFFF));
  sdb_printf("]\n");
}
