/*
** cgrules: the pattern-table generator of the code generators' build.
**
**   cgrules TARGET.def PREFIX OUTDIR RULES...
**
** Reads the target description and the rule sources in the order given and
** writes OUTDIR/PREFIX_rules.cpp (rows, transition slots, candidate runs,
** predicate names, access forms and the RuleTable record), PREFIX_rules.h
** (goal numbers) and PREFIX_rules.lst (a listing with the counts).  The
** operator, register and predicate lists are the ones the code compiles
** (optable.h, regs.def, preds.def through the include path).  Rows keep
** source order, which is the matcher's first-fit order.  Any error is
** reported as "file:line: text", nothing is written and the exit status
** is 1.  The same input gives the same bytes; outputs are written under
** exclusive temporary names and renamed.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct OpName { uint32_t number; const char *text; };
const OpName kOps[] = {
#define OP(n, text, name, attrs) {n, text},
#include "optable.h"
#undef OP
};

struct RegName { uint32_t number; const char *id; uint64_t mask; };
struct RegDef { uint32_t number; const char *id; int byte; std::vector<uint32_t> comp; };
const RegDef kRegDefs[] = {
#define REG_BYTE(n, id, text, cost) {n, #id, 1, {}},
#define REG_COMP(n, id, text, extra, ...) {n, #id, 0, {__VA_ARGS__}},
#define REG_CLASS(n, id, ...) {n, #id, 0, {__VA_ARGS__}},
#include "regs.def"
#undef REG_BYTE
#undef REG_COMP
#undef REG_CLASS
};

struct PredName { uint32_t number; const char *name; };
const PredName kPreds[] = {
#define PRED(n, name) {n, #name},
#define MODE(bit, name)
#include "preds.def"
#undef PRED
#undef MODE
};
const PredName kModes[] = {
#define PRED(n, name)
#define MODE(bit, name) {bit, #name},
#include "preds.def"
#undef PRED
#undef MODE
};

const char *const kRuntime[] = {
#define RUNTIME(name, ll) #name,
#include "runtime.def"
#undef RUNTIME
};

/* The combinations the lowered trees hold over computed operands. */
enum { CV_VALUE, CV_COND };
enum { CV_SAME, CV_ANYINT, CV_BYTE, CV_NONE };
struct Cover { int role; const char *op; const char *sizes; int left, right; };
const Cover kCover[] = {
#define VALUE CV_VALUE
#define COND CV_COND
#define SAME CV_SAME
#define ANYINT CV_ANYINT
#define BYTE CV_BYTE
#define NONE CV_NONE
#define COVER(role, op, sizes, left, right) {role, op, sizes, left, right},
#include "opcover.h"
#undef COVER
#undef VALUE
#undef COND
#undef SAME
#undef ANYINT
#undef BYTE
#undef NONE
};

const uint32_t kSpecials[] = {
#define SPECIAL(n, name) n,
#include "emitters.def"
#undef SPECIAL
};

/* The longest template text a Z+ escape may save. */
enum { ZSAVE_MAX = 99 };

/* Rule bits that flags= names; keep in step with the RULE_ bits of cgen.h. */
const struct { const char *name; uint64_t bit; } kFlags[] = {
    {"sharetarget", 0x8}, {"call", 0x10}, {"shareleft", 0x20}, {"shareright", 0x40},
    {"preserve", 0x80}, {"textregs", 0x100}, {"passleft", 0x200}, {"passright", 0x400},
    {"belowresult", 0x800}, {"rightresult", 0x1000}, {"allocvalue", 0x2000},
    {"ownreg", 0x4000}, {"notable", 0x20000}};
const struct { const char *name; uint32_t kind; } kRets[] = {
    {"texts0", 0}, {"left", 1}, {"right", 2}, {"alloc", 3}, {"texts", 4},
    {"node", 5}, {"none", 6}, {"second", 7}};

/* The target description (TARGET.def): the numbering, and the settings in
** which the two code generators' sources differ.  modeNames is the entry
** of mode bit 0 among the predicate names (0: right after the last
** predicate); refuseClrw refuses templates that clear W with clrw;
** scratchKeys names a row's extra register scratch= and its fixed
** registers fixed= (else second= and clobber=); resultInReg writes a
** row's result-in-register field from its result; coverSizes holds the
** integer sizes the target has, as decimal digits (1234), which the
** completeness check tests (a target without 3-byte values owes no row
** for them). */
struct Target {
  uint32_t goalLow = 0, goalHigh = 0, stmt = 0, rewrite = 0, rowBase = 0, slots = 0, predWords = 0;
  uint32_t tempreg = 101, modeNames = 0, refuseClrw = 1, scratchKeys = 0, resultInReg = 0;
  uint32_t coverSizes = 1234;
};

/* Whether the target has integers of size bytes. */
int targetHasSize(uint32_t sizes, int size) {
  for (; sizes != 0; sizes /= 10)
    if ((int)(sizes % 10) == size) return 1;
  return 0;
}

/* An operand or chain reference, resolved once every row is read. */
struct Ref {
  int kind = 0;         /* 0 none, 1 goal, 2 label, 3 constant row */
  std::string name;
  int64_t lo = 0, hi = 0;
};

struct Row {
  std::string file;
  int line = 0;
  std::string label;
  std::string goal;              /* the goal the row is entered under; empty: row state only */
  std::vector<uint32_t> ops;     /* empty: a chain row */
  Ref chain, left, right;
  int isConst = 0;
  int64_t lo = 0, hi = 0;
  uint32_t modes = 0, leftReg = 0, rightReg = 0, result = 0, second = 0;
  std::vector<uint32_t> preds;
  uint64_t clobber = 0, rules = 0;
  int hasRet = 0;
  std::string code, after;
  int hasCode = 0, hasAfter = 0;
  std::vector<std::string> texts;
  /* resolved */
  uint32_t prGoal = 0, prLeft = 0, prRight = 0, entered = 0;
};

struct Gen {
  Target t;
  std::vector<Row> rows{Row()};  /* row 0 is all zero */
  std::map<std::string, uint32_t> goalNum;     /* declared goals; 0 until numbered */
  std::vector<std::string> goalOrder;
  std::map<std::string, int> goalLine;
  std::map<std::string, std::string> goalFile;
  std::map<std::string, uint32_t> labels;
  std::map<std::pair<int64_t, int64_t>, uint32_t> constRows;
  std::vector<std::pair<std::string, std::string>> forms;  /* name, goal */
  std::vector<std::pair<std::string, int>> formWhere;
  /* %cover lines: a role's goal per integer size (0: every size). */
  struct CoverGoal { int role; int size; std::string goal, file; int line; };
  std::vector<CoverGoal> covers;
  std::string file;
  int line = 0;
  int errors = 0;
};

Gen g;

void error(const std::string &file, int line, const std::string &text) {
  fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, text.c_str());
  g.errors++;
}
void err(const std::string &text) { error(g.file, g.line, text); }

/* A byte register owns the mask bit of its place among the byte registers
** (the register model's numbering of the bits), whatever its number. */
uint64_t regMask(uint32_t n) {
  uint32_t bit = 0;
  for (const RegDef &d : kRegDefs) {
    if (d.byte && d.number != n) {
      bit++;
      continue;
    }
    if (d.number == n) {
      if (d.byte) return bit < 64 ? 1ull << bit : 0;
      uint64_t m = 0;
      for (uint32_t c : d.comp)
        if (c < g.t.tempreg) m |= regMask(c);
      return m;
    }
  }
  return 0;
}

/* A register, class or temporary name of a key; 0 with a report when unknown. */
uint32_t regNumber(const std::string &w) {
  if (w == "temp") return g.t.tempreg;
  if (w.size() > 4 && w.compare(0, 4, "temp") == 0) {
    int k = atoi(w.c_str() + 4);
    if (k >= 1 && k <= 8 && w == "temp" + std::to_string(k)) return g.t.tempreg + (uint32_t)k;
  }
  for (const RegDef &d : kRegDefs)
    if (w == d.id) return d.number;
  err("unknown register \"" + w + "\"");
  return 0;
}

uint32_t opNumber(const std::string &w) {
  for (const OpName &o : kOps)
    if (o.number && w == o.text) return o.number;
  err("unknown operator \"" + w + "\"");
  return 0;
}

std::vector<std::string> split(const std::string &s, char c) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t e = s.find(c, at);
    out.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) return out;
    at = e + 1;
  }
}

void skipSpace(const char *&p) { while (*p == ' ' || *p == '\t') p++; }

std::string word(const char *&p) {
  std::string w;
  while (*p && (isalnum((unsigned char)*p) || *p == '_' || *p == '.' || *p == '!')) w += *p++;
  return w;
}

/* An operator: quoted text or a word. */
std::string opText(const char *&p) {
  skipSpace(p);
  if (*p == '\'') {
    std::string w;
    for (p++; *p && *p != '\''; p++) w += *p;
    if (*p == '\'') p++;
    else err("unterminated operator text");
    return w;
  }
  std::string w;
  while (*p && (isalnum((unsigned char)*p) || *p == '_')) w += *p++;
  return w;
}

int constRange(const char *&p, int64_t *lo, int64_t *hi) {
  if (strncmp(p, "CONST[", 6) != 0) return 0;
  char *e;
  p += 6;
  *lo = strtoll(p, &e, 0);
  if (strncmp(e, "..", 2) != 0) {
    err("bad constant range");
    return 1;
  }
  *hi = strtoll(e + 2, &e, 0);
  if (*e != ']') err("bad constant range");
  else e++;
  p = e;
  if (*lo > *hi) err("constant range low above high");
  return 1;
}

Ref operand(const char *&p) {
  Ref r;
  skipSpace(p);
  if (constRange(p, &r.lo, &r.hi)) {
    r.kind = 3;
  } else if (*p == '_' && !isalnum((unsigned char)p[1]) && p[1] != '_') {
    p++;
  } else if (*p == '@') {
    p++;
    r.kind = 2;
    r.name = word(p);
  } else {
    r.kind = 1;
    r.name = word(p);
    if (r.name.empty()) err("missing operand");
  }
  skipSpace(p);
  return r;
}

std::string unescape(const char *&p) {
  std::string s;
  skipSpace(p);
  if (*p != '"') {
    err("missing quoted text");
    return s;
  }
  for (p++; *p && *p != '"'; p++) {
    if (*p != '\\') {
      s += *p;
      continue;
    }
    switch (*++p) {
      case 'n': s += '\n'; break;
      case 't': s += '\t'; break;
      case 'b': s += '\b'; break;
      case 'r': s += '\r'; break;
      case '\\': s += '\\'; break;
      case '"': s += '"'; break;
      default: err("unknown escape in text"); break;
    }
  }
  if (*p != '"') err("unterminated text");
  else p++;
  return s;
}

void keys(Row &r, const char *p) {
  for (;;) {
    skipSpace(p);
    if (*p == 0 || *p == '#') return;
    std::string k;
    while (*p && *p != '=' && *p != ' ') k += *p++;
    if (*p != '=') {
      err("bad key \"" + k + "\"");
      return;
    }
    p++;
    std::string v;
    while (*p && *p != ' ' && *p != '\t') v += *p++;
    if (k == "pred") {
      for (const std::string &w0 : split(v, ',')) {
        std::string w = w0;
        uint32_t bits = 0;
        if (!w.empty() && w[0] == '!') bits |= 0x2000, w.erase(0, 1);
        if (w.size() > 2 && w[1] == '.' && (w[0] == 'L' || w[0] == 'R')) bits |= w[0] == 'L' ? 0x4000 : 0x8000, w.erase(0, 2);
        uint32_t n = 0;
        for (const PredName &pn : kPreds)
          if (w == pn.name) n = pn.number;
        if (n == 0) err("unknown predicate \"" + w + "\"");
        r.preds.push_back(n | bits);
      }
    } else if (k == "mode") {
      for (const std::string &w : split(v, ',')) {
        int found = 0;
        for (const PredName &m : kModes)
          if (w == m.name) r.modes |= 1u << m.number, found = 1;
        if (!found) err("unknown mode \"" + w + "\"");
      }
    } else if (k == "lreg") {
      r.leftReg = regNumber(v);
    } else if (k == "rreg") {
      r.rightReg = regNumber(v);
    } else if (k == "result") {
      r.result = regNumber(v);
    } else if (k == (g.t.scratchKeys ? "scratch" : "second")) {
      r.second = regNumber(v);
    } else if (k == (g.t.scratchKeys ? "fixed" : "clobber")) {
      for (const std::string &w : split(v, ',')) r.clobber |= regMask(regNumber(w));
    } else if (k == "ret") {
      int found = 0;
      for (auto &rk : kRets)
        if (v == rk.name) r.rules = (r.rules & ~7ull) | rk.kind, found = 1;
      if (!found) err("unknown result kind \"" + v + "\"");
      r.hasRet = 1;
    } else if (k == "flags") {
      for (const std::string &w : split(v, ',')) {
        int found = 0;
        for (auto &f : kFlags)
          if (w == f.name) r.rules |= f.bit, found = 1;
        if (!found) err("unknown flag \"" + w + "\"");
      }
    } else {
      err("unknown key \"" + k + "\"");
    }
  }
}

/* The head of a rule: [rule G | @NAME [G]] ":" P keys. */
void ruleHead(const std::string &text) {
  Row r;
  r.file = g.file;
  r.line = g.line;
  const char *p = text.c_str();
  if (strncmp(p, "rule ", 5) == 0) {
    p += 5;
    skipSpace(p);
    r.goal = word(p);
  } else {
    p++;
    r.label = word(p);
    skipSpace(p);
    if (*p != ':') r.goal = word(p);
  }
  skipSpace(p);
  if (*p != ':') {
    err("missing ':' in rule");
    return;
  }
  p++;
  skipSpace(p);
  int64_t lo, hi;
  if (constRange(p, &lo, &hi)) {
    r.isConst = 1, r.lo = lo, r.hi = hi;
    r.ops.push_back(opNumber("CONST"));
    r.rules |= 0x10000;
  } else if (*p == '{') {
    p++;
    for (;;) {
      r.ops.push_back(opNumber(opText(p)));
      skipSpace(p);
      if (*p == ',') p++;
      else break;
    }
    if (*p != '}') err("missing '}'");
    else p++;
  } else if (*p == '\'') {
    r.ops.push_back(opNumber(opText(p)));
  } else {
    const char *q = p;
    std::string w = opText(q);
    if (*q == '(') {
      r.ops.push_back(opNumber(w));
      p = q;
    } else {
      /* A bare word: an operator with no operands, or a goal for a chain row. */
      int isOp = 0;
      for (const OpName &o : kOps)
        if (o.number && w == o.text) isOp = 1;
      if (isOp && !g.goalNum.count(w)) r.ops.push_back(opNumber(w));
      else r.chain.kind = 1, r.chain.name = w;
      p = q;
    }
  }
  if (*p == '(') {
    p++;
    r.left = operand(p);
    if (*p == ',') {
      p++;
      r.right = operand(p);
    }
    if (*p != ')') err("missing ')'");
    else p++;
  }
  keys(r, p);
  if (r.preds.size() > g.t.predWords) err("too many predicates");
  if ((r.rules & 7) == 3 && r.result == 0) err("ret=alloc without result=");
  if ((r.rules & 7) == 7 && r.second == 0) err(g.t.scratchKeys ? "ret=second without scratch=" : "ret=second without second=");
  if (!r.label.empty()) {
    if (g.labels.count(r.label)) err("label @" + r.label + " defined twice");
    g.labels[r.label] = (uint32_t)g.rows.size();
  }
  g.rows.push_back(r);
}

void declareGoal(const std::string &name, uint32_t number) {
  if (g.goalNum.count(name)) {
    err("goal " + name + " declared twice");
    return;
  }
  if (number && (number < g.t.goalLow || number > g.t.goalHigh)) err("goal " + name + " out of range");
  g.goalNum[name] = number;
  g.goalOrder.push_back(name);
  g.goalLine[name] = g.line;
  g.goalFile[name] = g.file;
}

std::string substitute(const std::string &s, const std::map<std::string, std::string> &vars) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s.compare(i, 2, "${") != 0) {
      out += s[i];
      continue;
    }
    size_t e = s.find('}', i);
    if (e == std::string::npos) {
      err("unterminated ${");
      return out;
    }
    std::string expr = s.substr(i + 2, e - i - 2);
    i = e;
    /* A variable, then * + - by numbers, left to right. */
    size_t k = 0;
    std::string v;
    while (k < expr.size() && (isalnum((unsigned char)expr[k]) || expr[k] == '_')) v += expr[k++];
    auto it = vars.find(v);
    if (it == vars.end()) {
      err("unknown variable \"" + v + "\"");
      continue;
    }
    if (k == expr.size()) {
      out += it->second;
      continue;
    }
    long val = atol(it->second.c_str());
    while (k < expr.size()) {
      char op = expr[k++];
      char *end;
      long n = strtol(expr.c_str() + k, &end, 10);
      k = (size_t)(end - expr.c_str());
      if (op == '*') val *= n;
      else if (op == '+') val += n;
      else if (op == '-') val -= n;
      else {
        err("bad expression in ${}");
        break;
      }
    }
    out += std::to_string(val);
  }
  return out;
}

void readLines(const std::vector<std::pair<int, std::string>> &lines);

void readSource(const char *path) {
  FILE *f = fopen(path, "r");
  g.file = path;
  if (!f) {
    error(path, 0, "cannot open");
    return;
  }
  std::vector<std::pair<int, std::string>> lines;
  char buf[4096];
  int n = 0;
  while (fgets(buf, sizeof buf, f)) {
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back({++n, s});
  }
  fclose(f);
  readLines(lines);
}

void readLines(const std::vector<std::pair<int, std::string>> &lines) {
  for (size_t i = 0; i < lines.size(); i++) {
    g.line = lines[i].first;
    const std::string &s = lines[i].second;
    const char *p = s.c_str();
    skipSpace(p);
    if (*p == 0 || *p == '#') continue;
    int indented = p != s.c_str();
    if (strncmp(p, "%for ", 5) == 0) {
      /* %for A,B in x,y x,y ...: the lines up to %end once per tuple. */
      std::string spec = p + 5;
      size_t in = spec.find(" in ");
      if (in == std::string::npos) {
        err("bad %for");
        continue;
      }
      std::vector<std::string> names = split(spec.substr(0, in), ',');
      std::vector<std::pair<int, std::string>> body;
      size_t j = i + 1;
      for (; j < lines.size(); j++) {
        std::string t = lines[j].second;
        if (t.compare(0, 4, "%end") == 0) break;
        body.push_back(lines[j]);
      }
      if (j == lines.size()) err("%for without %end");
      const char *q = spec.c_str() + in + 4;
      for (;;) {
        skipSpace(q);
        if (*q == 0) break;
        std::string tuple;
        while (*q && *q != ' ' && *q != '\t') tuple += *q++;
        std::vector<std::string> vals = split(tuple, ',');
        if (vals.size() != names.size()) {
          err("%for tuple does not fit its names");
          break;
        }
        std::map<std::string, std::string> vars;
        for (size_t k = 0; k < names.size(); k++) vars[names[k]] = vals[k];
        std::vector<std::pair<int, std::string>> copy;
        for (auto &b : body) {
          g.line = b.first;
          copy.push_back({b.first, substitute(b.second, vars)});
        }
        readLines(copy);
      }
      i = j;
      continue;
    }
    if (strncmp(p, "%goal ", 6) == 0) {
      p += 6;
      skipSpace(p);
      std::string name = word(p);
      skipSpace(p);
      declareGoal(name, *p ? (uint32_t)atoi(p) : 0);
    } else if (strncmp(p, "%cover ", 7) == 0) {
      /* %cover value SIZE GOAL | %cover cond GOAL */
      p += 7;
      skipSpace(p);
      std::string role = word(p);
      skipSpace(p);
      int size = 0;
      if (role == "value") {
        size = atoi(p);
        while (isdigit((unsigned char)*p)) p++;
        skipSpace(p);
        if (size != 1 && size != 2 && size != 3 && size != 4) err("%cover value without a size of 1 to 4");
      } else if (role != "cond") {
        err("unknown %cover role \"" + role + "\"");
      }
      std::string goal = word(p);
      if (goal.empty()) err("%cover without a goal");
      g.covers.push_back({role == "cond" ? CV_COND : CV_VALUE, size, goal, g.file, g.line});
    } else if (strncmp(p, "%form ", 6) == 0) {
      p += 6;
      skipSpace(p);
      std::string name = word(p);
      skipSpace(p);
      std::string goal = word(p);
      if (name.empty() || goal.empty()) err("%form without a goal");
      else if (name != "direct" && name != "stack" && name != "indirect" && name != "progmem") err("unknown access form \"" + name + "\"");
      for (auto &f : g.forms)
        if (f.second == goal) err("goal " + goal + " in two forms");
      g.forms.push_back({name, goal});
      g.formWhere.push_back({g.file, g.line});
    } else if (indented && g.rows.size() > 1) {
      Row &r = g.rows.back();
      if (strncmp(p, "code", 4) == 0) {
        p += 4;
        std::string t = unescape(p);
        r.code += (r.hasCode ? "\n" : "") + t;
        r.hasCode = 1;
      } else if (strncmp(p, "after", 5) == 0) {
        p += 5;
        r.after += (r.hasAfter ? "\n" : "") + unescape(p);
        r.hasAfter = 1;
      } else if (strncmp(p, "text", 4) == 0) {
        p += 4;
        r.texts.push_back(unescape(p));
      } else {
        err("unknown body line");
      }
    } else if (strncmp(p, "rule ", 5) == 0 || *p == '@') {
      ruleHead(p);
    } else {
      err("unknown line");
    }
  }
}

int readTarget(const char *path) {
  FILE *f = fopen(path, "r");
  if (!f) {
    error(path, 0, "cannot open");
    return 0;
  }
  char key[64];
  unsigned v;
  int line = 0;
  char buf[256];
  while (fgets(buf, sizeof buf, f)) {
    line++;
    if (buf[0] == '#' || buf[0] == '\n') continue;
    if (sscanf(buf, "%63s %u", key, &v) != 2) {
      error(path, line, "bad line");
      continue;
    }
    std::string k = key;
    if (k == "goal_low") g.t.goalLow = v;
    else if (k == "goal_high") g.t.goalHigh = v;
    else if (k == "statement") g.t.stmt = v;
    else if (k == "rewrite") g.t.rewrite = v;
    else if (k == "row_states") g.t.rowBase = v;
    else if (k == "slots") g.t.slots = v;
    else if (k == "pred_words") g.t.predWords = v;
    else if (k == "temporaries") g.t.tempreg = v;
    else if (k == "mode_names") g.t.modeNames = v;
    else if (k == "refuse_clrw") g.t.refuseClrw = v;
    else if (k == "scratch_keys") g.t.scratchKeys = v;
    else if (k == "result_in_reg") g.t.resultInReg = v;
    else if (k == "cover_sizes") g.t.coverSizes = v;
    else error(path, line, "unknown key " + k);
  }
  fclose(f);
  if (g.t.goalLow == 0 || g.t.goalHigh < g.t.goalLow || g.t.rowBase <= g.t.goalHigh || g.t.slots == 0 || g.t.predWords == 0 ||
      g.t.predWords > 4)
    error(path, line, "incomplete target description");
  uint32_t npred = 0;
  for (const PredName &pn : kPreds) npred = std::max(npred, pn.number);
  if (g.t.modeNames && g.t.modeNames <= npred) error(path, line, "mode names inside the predicate numbers");
  return g.errors == 0;
}

/* ---- Resolution ---- */

std::map<uint32_t, std::set<uint32_t>> accepts;  /* goal -> operators */

uint32_t resolveRef(Row &r, const Ref &ref) {
  if (ref.kind == 0) return 0;
  if (ref.kind == 3) return g.t.rowBase + g.constRows[{ref.lo, ref.hi}];
  if (ref.kind == 2) {
    auto it = g.labels.find(ref.name);
    if (it == g.labels.end()) {
      error(r.file, r.line, "label @" + ref.name + " missing");
      return 0;
    }
    return g.t.rowBase + it->second;
  }
  auto it = g.goalNum.find(ref.name);
  if (it == g.goalNum.end()) {
    error(r.file, r.line, "goal " + ref.name + " undefined");
    return 0;
  }
  return it->second;
}

void resolve() {
  /* Free goal numbers in declaration order, past the fixed ones. */
  std::set<uint32_t> used;
  for (auto &e : g.goalNum)
    if (e.second) {
      if (used.count(e.second)) error(g.goalFile[e.first], g.goalLine[e.first], "goal number " + std::to_string(e.second) + " used twice");
      used.insert(e.second);
    }
  uint32_t next = g.t.goalLow;
  for (const std::string &name : g.goalOrder) {
    if (g.goalNum[name]) continue;
    while (used.count(next)) next++;
    if (next > g.t.goalHigh) error(g.goalFile[name], g.goalLine[name], "goal " + name + " out of range");
    g.goalNum[name] = next;
    used.insert(next++);
  }
  /* The shared constant rows, after the source rows. */
  size_t nsource = g.rows.size();
  for (size_t i = 1; i < nsource; i++)
    for (const Ref *ref : {&g.rows[i].left, &g.rows[i].right})
      if (ref->kind == 3 && !g.constRows.count({ref->lo, ref->hi})) {
        Row c;
        c.file = g.rows[i].file;
        c.line = g.rows[i].line;
        c.isConst = 1, c.lo = ref->lo, c.hi = ref->hi;
        c.ops.push_back(opNumber("CONST"));
        c.rules = 0x10000 | 4;
        g.constRows[{ref->lo, ref->hi}] = (uint32_t)g.rows.size();
        g.rows.push_back(c);
      }
  for (size_t i = 1; i < g.rows.size(); i++) {
    Row &r = g.rows[i];
    if (!r.goal.empty()) r.entered = resolveRef(r, Ref{1, r.goal, 0, 0});
    r.prGoal = r.ops.empty() ? resolveRef(r, r.chain) : r.ops[0];
    r.prLeft = resolveRef(r, r.left);
    r.prRight = resolveRef(r, r.right);
  }
  if (g.rows.size() - 1 > 32767) error(g.file, g.line, "more rows than signed 16 bits hold");
}

/* Operators a goal accepts, through its chain rows; reports a chain cycle. */
std::map<uint32_t, int> visiting;
const std::set<uint32_t> &acceptsOf(uint32_t goal) {
  if (visiting[goal] == 2) return accepts[goal];
  if (visiting[goal] == 1) return accepts[goal];
  visiting[goal] = 1;
  std::set<uint32_t> s;
  for (size_t i = 1; i < g.rows.size(); i++) {
    Row &r = g.rows[i];
    if (r.entered != goal) continue;
    if (!r.ops.empty()) {
      s.insert(r.ops.begin(), r.ops.end());
    } else if (r.prGoal) {
      if (visiting[r.prGoal] == 1) {
        error(r.file, r.line, "chain cycle through goal " + r.chain.name);
        continue;
      }
      const std::set<uint32_t> &c = acceptsOf(r.prGoal);
      s.insert(c.begin(), c.end());
    }
  }
  visiting[goal] = 2;
  accepts[goal] = s;
  return accepts[goal];
}

int rowAccepts(const Row &r, uint32_t op) {
  if (!r.ops.empty()) return std::find(r.ops.begin(), r.ops.end(), op) != r.ops.end();
  return r.prGoal && accepts[r.prGoal].count(op);
}

struct Tables {
  std::vector<int16_t> runs{0};
  std::vector<int16_t> slotState, slotOp, slotNext;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> cands;
  size_t usedSlots = 0, starts = 0, longest = 0;
};
Tables tb;

/* ---- Template escapes ----
**
** Every upper-case letter but F starts an escape.  Most take an optional
** modifier (a step, a signed number, a run of < or >, ! with a number, =n,
** or a bare number), then /m, then a selector (N, L, R, S); G, X and Y take
** a component path and a selector; J a path of 0 and 1 ended by N; D and H
** no selector; L, R and U stand alone.  A code or after text ends at its
** first ';'; a result text is read on past it by the register computation,
** which knows the same escapes. */

int isSelector(char c) { return c == 'N' || c == 'L' || c == 'R' || c == 'S'; }

/* Follows a J path from row r: each 0 to the operand left (or the match
** below), each 1 to the right operand.  A step from an operand that the
** row names only by a goal leaves what the pattern describes. */
int pathStaysInPattern(size_t r, const std::string &path) {
  long at = (long)r;
  for (char d : path) {
    if (at < 0) return 0;
    const Row &row = g.rows[(size_t)at];
    uint32_t next;
    if (row.ops.empty()) next = d == '0' ? row.prGoal : 0;
    else next = d == '0' ? row.prLeft : row.prRight;
    if (next == 0) return 0;
    at = next >= g.t.rowBase ? (long)(next - g.t.rowBase) : -1;
  }
  return 1;
}

void checkTemplate(const Row &r, size_t rowIndex, const std::string &s, int isText) {
  auto bad = [&](const std::string &text) { error(r.file, r.line, text); };
  size_t i = 0, n = s.size();
  auto digits = [&]() {
    size_t from = i;
    while (i < n && isdigit((unsigned char)s[i])) i++;
    return i > from;
  };
  while (i < n) {
    char c = s[i++];
    if (c == ';') {
      if (!isText) return;
      if (i < n && s[i] == ';') i++;
      continue;
    }
    if (c == '~') {
      if (i < n && (s[i] == 'G' || s[i] == 'X' || s[i] == 'Y')) continue;
      if (i < n && (s[i] == '~' || s[i] == 'N')) {
        i++;
        continue;
      }
      digits();
      if (i < n && s[i] == '/') {
        i++;
        if (!digits()) bad("escape ~ with a part count missing");
      }
      if (i < n && (s[i] == 'L' || s[i] == 'R' || s[i] == 'N')) i++;
      else bad("escape ~ without G, X, Y, ~, N or an operand");
      continue;
    }
    if (!isupper((unsigned char)c) || c == 'F') continue;
    std::string esc(1, c);
    switch (c) {
      case 'L': case 'R': case 'U':
        break;
      case 'D': case 'H':
        if (i < n && s[i] == c) i++;
        break;
      case 'J': {
        size_t from = i;
        while (i < n && (s[i] == '0' || s[i] == '1')) i++;
        std::string path = s.substr(from, i - from);
        if (i < n && s[i] == 'N') i++;
        else {
          bad("escape J without its path and N");
          break;
        }
        if (!pathStaysInPattern(rowIndex, path)) bad("J path J" + path + "N leaves the pattern");
        break;
      }
      case 'G': case 'X': case 'Y':
        digits();
        if (i < n && (s[i] == 'N' || s[i] == 'L' || s[i] == 'R')) i++;
        else bad("escape " + esc + " without a selector");
        break;
      default: {
        /* An action letter: modifier, part count, selector. */
        size_t from = i;
        int save = 0;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
          save = c == 'Z' && s[i] == '+';
          while (i < n && (s[i] == '+' || s[i] == '-')) i++;
          if (digits()) save = 0;
        } else if (i < n && (s[i] == '<' || s[i] == '>')) {
          while (i < n && (s[i] == '<' || s[i] == '>')) i++;
        } else if (i < n && s[i] == '!') {
          i++;
          digits();
        } else if (i < n && s[i] == '=') {
          i++;
          if (i < n && s[i] == '-') i++;
          if (!digits()) bad("escape " + esc + "= without a number");
        } else {
          digits();
        }
        std::string number = s.substr(from, i - from);
        if (i < n && s[i] == '/') {
          i++;
          if (!digits()) bad("escape " + esc + " with a part count missing");
        }
        if (i < n && isSelector(s[i])) i++;
        else {
          bad("escape " + esc + " without a selector");
          break;
        }
        if (c == 'E') {
          int known = 0;
          for (uint32_t k : kSpecials)
            if (!number.empty() && isdigit((unsigned char)number[0]) && (uint32_t)atoi(number.c_str()) == k) known = 1;
          if (!known) bad("unknown extraspecial \"" + number + "\"");
        }
        if (save) {
          size_t e = i;
          while (e < n && s[e] != '\n' && s[e] != ';') e++;
          if (e - i > ZSAVE_MAX) bad("Z+ saves more than " + std::to_string(ZSAVE_MAX) + " characters");
        }
        break;
      }
    }
  }
}

void checks() {
  /* Goals reachable from the statement and rewrite goals. */
  std::set<uint32_t> seen;
  std::vector<uint32_t> work{g.t.stmt, g.t.rewrite};
  std::set<uint32_t> rowsSeen;
  auto state = [&](uint32_t s) {
    if (s >= g.t.rowBase) {
      uint32_t r = s - g.t.rowBase;
      if (rowsSeen.insert(r).second) {
        const Row &row = g.rows[r];
        for (uint32_t x : {row.prLeft, row.prRight, row.ops.empty() ? row.prGoal : 0u})
          if (x) work.push_back(x);
      }
    } else if (s) {
      work.push_back(s);
    }
  };
  while (!work.empty()) {
    uint32_t s = work.back();
    work.pop_back();
    if (s >= g.t.rowBase) {
      state(s);
      continue;
    }
    if (!seen.insert(s).second) continue;
    for (size_t i = 1; i < g.rows.size(); i++) {
      const Row &r = g.rows[i];
      if (r.entered != s) continue;
      state(r.prLeft);
      state(r.prRight);
      if (r.ops.empty()) state(r.prGoal);
    }
  }
  std::set<uint32_t> withRows;
  for (size_t i = 1; i < g.rows.size(); i++) withRows.insert(g.rows[i].entered);
  for (const std::string &name : g.goalOrder) {
    uint32_t n = g.goalNum[name];
    if (!withRows.count(n)) error(g.goalFile[name], g.goalLine[name], "goal " + name + " used but undefined");
    else if (!seen.count(n)) error(g.goalFile[name], g.goalLine[name], "goal " + name + " unreachable");
  }
  /* A row shadowed by an earlier row of its goal with the same pattern. */
  for (size_t i = 1; i < g.rows.size(); i++)
    for (size_t j = 1; j < i; j++) {
      const Row &a = g.rows[j], &b = g.rows[i];
      if (b.entered == 0 || a.entered != b.entered) continue;
      if (a.ops == b.ops && a.prGoal == b.prGoal && a.prLeft == b.prLeft && a.prRight == b.prRight && a.preds == b.preds &&
          a.modes == b.modes && a.isConst == b.isConst && a.lo == b.lo && a.hi == b.hi) {
        error(b.file, b.line, "row never reached: the row of line " + std::to_string(a.line) + " takes its place");
        break;
      }
    }
  /* Templates never clear W with clrw where the target refuses it. */
  for (size_t i = 1; g.t.refuseClrw && i < g.rows.size(); i++)
    for (const std::string *text : {&g.rows[i].code, &g.rows[i].after})
      for (size_t at = text->find("clrw"); at != std::string::npos; at = text->find("clrw", at + 1)) {
        int before = at == 0 || !(isalnum((unsigned char)(*text)[at - 1]) || (*text)[at - 1] == '_');
        int after = at + 4 == text->size() || !(isalnum((unsigned char)(*text)[at + 4]) || (*text)[at + 4] == '_');
        if (before && after) {
          error(g.rows[i].file, g.rows[i].line, "template uses clrw");
          break;
        }
      }
  /* A call or jump to a runtime routine names one the runtime has; a name
  ** with upper-case letters is composed by escapes and is not checked. */
  for (size_t i = 1; i < g.rows.size(); i++)
    for (const std::string *text : {&g.rows[i].code, &g.rows[i].after})
      for (size_t at = text->find("___"); at != std::string::npos; at = text->find("___", at + 3)) {
        size_t e = at;
        while (e < text->size() && (islower((unsigned char)(*text)[e]) || isdigit((unsigned char)(*text)[e]) || (*text)[e] == '_')) e++;
        if (e < text->size() && isupper((unsigned char)(*text)[e])) continue;
        size_t w = at;
        while (w > 0 && ((*text)[w - 1] == ' ' || (*text)[w - 1] == '\t')) w--;
        size_t ws = w;
        while (ws > 0 && isalpha((unsigned char)(*text)[ws - 1])) ws--;
        std::string insn = text->substr(ws, w - ws);
        if (insn != "call" && insn != "fcall" && insn != "rcall" && insn != "goto" && insn != "bra" && insn != "ljmp") continue;
        std::string name = text->substr(at, e - at);
        int known = 0;
        for (const char *r : kRuntime)
          if (name == r) known = 1;
        if (!known) error(g.rows[i].file, g.rows[i].line, insn + " to " + name + ", not a runtime routine");
      }
  for (size_t i = 1; i < g.rows.size(); i++) {
    const Row &r = g.rows[i];
    if (r.hasCode) checkTemplate(r, i, r.code, 0);
    if (r.hasAfter) checkTemplate(r, i, r.after, 0);
    for (const std::string &t : r.texts) checkTemplate(r, i, t, 1);
  }
  for (size_t i = 0; i < g.forms.size(); i++)
    if (!g.goalNum.count(g.forms[i].second)) error(g.formWhere[i].first, g.formWhere[i].second, "form " + g.forms[i].first + " without a goal");
}

/* ---- Completeness ----
**
** Every combination of kCover must have a derivation in the goal its role
** names for the node's size: a row of the goal (or of a goal it chains
** to) for the operator whose predicates hold for the classes at hand and
** whose operand goals take any computed value of the operand's class.  A
** goal takes any value of a class when it is the value goal of that size
** or chains to one under predicates that hold for it.  That is an
** induction over the trees: granted the value goals derive the operands,
** they derive the node.  Only predicates that test sizes and signedness
** are known here; a row under any other predicate, a mode, a constant
** range or a row-state operand is specialised and proves nothing. */

struct Cls { int size = 0, sign = 0, cond = 0; };  /* size 0: unknown */

/* 1 holds, 0 fails, -1 not known for these classes. */
int typeTest(const std::string &name, const Cls &c) {
  if (c.cond || c.size == 0) return -1;
  int s = c.size, sg = c.sign;
  struct { const char *name; int value; } t[] = {
      {"ISBYTE", s == 1}, {"WORD", s == 2}, {"TRIWORD", s == 3}, {"DWORD", s == 4}, {"QWORD", s == 8},
      {"LONG", s == 4}, {"LLONG", s == 8}, {"WORD_OR_MORE", s > 1}, {"OBJ_LESSTHAN_5_BYTES", s < 5},
      {"OBJ_GREATERTHAN_4_BYTES", s > 4}, {"OBJ_GREATERTHAN_2_BYTES", s > 2}, {"NOTBYTE", s != 1},
      {"OBJ_1_BYTES", s == 1}, {"OBJ_2_BYTES", s == 2}, {"OBJ_3_BYTES", s == 3}, {"OBJ_4_BYTES", s == 4},
      {"OBJ_8_BYTES", s == 8}, {"UNSIGNED", !sg}, {"SIGNED", sg}, {"UNSWORD", !sg && s == 2},
      {"SIGNBYTE", sg && s == 1}, {"SIGNWORD", sg && s == 2}, {"SIGNLONG", sg && s == 4},
      {"UNSLONG", !sg && s == 4}, {"UNSBYTE", !sg && s == 1}, {"NOTFLOAT", 1}, {"ISFLOAT", 0},
      {"SHLONG", s == 3}, {"OBJ_3_BYTES_UNSIGN", s == 3 && !sg}, {"OBJ_4_BYTES_UNSIGN", s == 4 && !sg},
      {"OBJ_3_BYTES_SIGN", s == 3 && sg}};
  for (auto &e : t)
    if (name == e.name) return e.value;
  return -1;
}

/* A predicate word of a row on node n with operands l and r. */
int predHolds(uint32_t w, const Cls &n, const Cls &l, const Cls &r) {
  if (w & 0x2000) {
    int v = predHolds(w & ~0x2000u, n, l, r);
    return v < 0 ? v : !v;
  }
  std::string name;
  for (const PredName &p : kPreds)
    if (p.number == (w & 0x1FFF)) name = p.name;
  if (w & 0x4000) return typeTest(name, l);
  if (w & 0x8000) return typeTest(name, r);
  /* Tests of an operand named by their first letter. */
  struct { const char *name; char side; const char *base; } ops[] = {
      {"LUNSIGNED", 'L', "UNSIGNED"}, {"LSIGNED", 'L', "SIGNED"}, {"LBYTE", 'L', "ISBYTE"},
      {"LWORD", 'L', "WORD"}, {"LTRIWORD", 'L', "TRIWORD"}, {"LUNSWORD", 'L', "UNSWORD"},
      {"LSIGNBYTE", 'L', "SIGNBYTE"}, {"LSIGNWORD", 'L', "SIGNWORD"}, {"LUNSBYTE", 'L', "UNSBYTE"},
      {"LISFLOAT", 'L', "ISFLOAT"}, {"RBYTE", 'R', "ISBYTE"}, {"RWORD", 'R', "WORD"},
      {"RSIGNBYTE", 'R', "SIGNBYTE"}, {"RUNSBYTE", 'R', "UNSBYTE"}};
  for (auto &o : ops)
    if (name == o.name) return typeTest(o.base, o.side == 'L' ? l : r);
  return typeTest(name, n);
}

int predsHold(const Row &r, const Cls &n, const Cls &l, const Cls &rt) {
  for (uint32_t w : r.preds)
    if (predHolds(w, n, l, rt) != 1) return 0;
  return 1;
}

std::map<int, uint32_t> coverGoal;  /* size (0 for a condition) -> goal */

/* Whether goal takes any computed value of class c. */
int takesAny(uint32_t goal, const Cls &c, std::set<uint32_t> &seen) {
  auto v = coverGoal.find(c.size);
  if (!c.cond && v != coverGoal.end() && v->second == goal) return 1;
  if (!seen.insert(goal).second) return 0;
  for (size_t i = 1; i < g.rows.size(); i++) {
    const Row &r = g.rows[i];
    if (r.entered != goal || !r.ops.empty() || r.modes || r.prGoal == 0 || r.prGoal >= g.t.rowBase) continue;
    if (predsHold(r, c, Cls(), Cls()) && takesAny(r.prGoal, c, seen)) return 1;
  }
  return 0;
}

int operandTaken(const Row &r, const Ref &ref, uint32_t state, int kind, const Cls &c) {
  if (ref.kind == 0) return 1;
  if (kind == CV_NONE || ref.kind != 1) return 0;
  std::set<uint32_t> seen;
  return takesAny(state, c, seen);
}

int derives(uint32_t goal, uint32_t op, const Cover &cv, const Cls &n, const Cls &l, const Cls &r, std::set<uint32_t> &seen) {
  if (!seen.insert(goal).second) return 0;
  for (size_t i = 1; i < g.rows.size(); i++) {
    const Row &row = g.rows[i];
    if (row.entered != goal || row.modes) continue;
    if (!row.ops.empty()) {
      if (row.isConst || std::find(row.ops.begin(), row.ops.end(), op) == row.ops.end()) continue;
      if (cv.right == CV_NONE && row.right.kind) continue;
      if (predsHold(row, n, l, r) && operandTaken(row, row.left, row.prLeft, cv.left, l) &&
          operandTaken(row, row.right, row.prRight, cv.right, r))
        return 1;
    } else if (row.prGoal && row.prGoal < g.t.rowBase && predsHold(row, n, l, r) && derives(row.prGoal, op, cv, n, l, r, seen)) {
      return 1;
    }
  }
  return 0;
}

void coverCheck() {
  if (g.covers.empty()) return;
  std::map<int, const Gen::CoverGoal *> where;
  for (const Gen::CoverGoal &c : g.covers) {
    auto it = g.goalNum.find(c.goal);
    if (it == g.goalNum.end()) {
      error(c.file, c.line, "%cover goal " + c.goal + " undefined");
      continue;
    }
    int key = c.role == CV_COND ? 0 : c.size;
    if (where.count(key)) error(c.file, c.line, "%cover of that role and size given twice");
    coverGoal[key] = it->second;
    where[key] = &c;
  }
  if (g.errors) return;
  for (const Cover &cv : kCover) {
    uint32_t op = 0;
    for (const OpName &o : kOps)
      if (o.number && strcmp(o.text, cv.op) == 0) op = o.number;
    for (const char *sz = cv.sizes; *sz; sz++) {
      int size = *sz - '0';
      if (!targetHasSize(g.t.coverSizes, size)) continue;
      int key = cv.role == CV_COND ? 0 : size;
      if (!where.count(key) || (cv.role == CV_VALUE && !where.count(size))) {
        error(g.covers[0].file, g.covers[0].line, std::string("no %cover goal for ") + (cv.role == CV_COND ? "conditions" : "values of " + std::to_string(size) + " bytes"));
        continue;
      }
      for (int sign = 0; sign < 2; sign++) {
        Cls n, l, r;
        n.size = size, n.sign = sign;
        if (cv.role == CV_COND) n = Cls(), n.cond = 1;
        std::vector<int> lefts;
        if (cv.left == CV_ANYINT) {
          for (int s = 1; s <= 4; s++)
            if (targetHasSize(g.t.coverSizes, s)) lefts.push_back(s);
        } else if (cv.left == CV_BYTE) lefts = {1};
        else lefts = {size};
        for (int ls : lefts)
          for (int lsign = 0; lsign < 2; lsign++) {
            if (cv.left == CV_SAME && lsign != sign) continue;
            l = Cls(), l.size = ls, l.sign = lsign;
            int rsigns = cv.right == CV_BYTE ? 2 : 1;
            for (int rs = 0; rs < rsigns; rs++) {
              r = Cls();
              if (cv.right == CV_SAME) r.size = size, r.sign = sign;
              else if (cv.right == CV_BYTE) r.size = 1, r.sign = rs;
              std::set<uint32_t> seen;
              if (derives(coverGoal[key], op, cv, n, l, r, seen)) continue;
              auto cls = [](const Cls &c) { return std::to_string(c.size) + (c.sign ? "s" : "u"); };
              const Gen::CoverGoal *w = where[key];
              std::string text = "no derivation: " + w->goal + " " + cv.op + " of " + (cv.role == CV_COND ? "" : cls(n) + " ") + "(" + cls(l);
              if (cv.right != CV_NONE) text += ", " + cls(r);
              error(w->file, w->line, text + ")");
            }
          }
      }
    }
  }
}

void build() {
  for (const std::string &name : g.goalOrder) acceptsOf(g.goalNum[name]);
  for (const std::string &name : g.goalOrder) {
    uint32_t goal = g.goalNum[name];
    for (uint32_t op : accepts[goal]) {
      std::vector<uint32_t> c;
      for (size_t i = 1; i < g.rows.size(); i++)
        if (g.rows[i].entered == goal && rowAccepts(g.rows[i], op)) c.push_back((uint32_t)i);
      if (!c.empty()) tb.cands[{goal, op}] = c;
    }
  }
  /* Runs: longer lists first, so shorter ones find themselves as tails. */
  std::vector<std::vector<uint32_t>> lists;
  for (auto &e : tb.cands)
    if (e.second.size() > 1) lists.push_back(e.second);
  std::sort(lists.begin(), lists.end(), [](const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  std::map<std::vector<uint32_t>, uint32_t> at;
  for (auto &l : lists) {
    if (at.count(l)) continue;
    uint32_t start = (uint32_t)tb.runs.size();
    for (size_t k = 0; k < l.size(); k++) tb.runs.push_back(k + 1 == l.size() ? -(int16_t)l[k] : (int16_t)l[k]);
    for (size_t k = 0; k + 1 < l.size(); k++) {
      std::vector<uint32_t> tail(l.begin() + (long)k, l.end());
      if (!at.count(tail)) at[tail] = start + (uint32_t)k;
    }
  }
  if (tb.runs.size() > 32767) error(g.file, g.line, "more run entries than signed 16 bits hold");
  tb.slotState.assign(g.t.slots, 0);
  tb.slotOp.assign(g.t.slots, 0);
  tb.slotNext.assign(g.t.slots, 0);
  std::set<int16_t> starts;
  if (tb.cands.size() > g.t.slots / 2) {
    error(g.file, g.line, "more used slots than half the slots");
    return;
  }
  for (auto &e : tb.cands) {
    uint32_t slot = (uint32_t)(e.first.first * e.first.second) % g.t.slots;
    size_t probe = 1;
    while (tb.slotNext[slot]) {
      if (++slot == g.t.slots) slot = 0;
      probe++;
    }
    tb.longest = std::max(tb.longest, probe);
    int16_t next = e.second.size() == 1 ? -(int16_t)e.second[0] : (int16_t)at[e.second];
    tb.slotState[slot] = (int16_t)e.first.first;
    tb.slotOp[slot] = (int16_t)e.first.second;
    tb.slotNext[slot] = next;
    starts.insert(next);
    tb.usedSlots++;
  }
  tb.starts = starts.size();
}

/* ---- Output ---- */

std::string cstr(const std::string &s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '\n') o += "\\n";
    else if (c == '\t') o += "\\t";
    else if (c == '\b') o += "\\b";
    else if (c == '\\' || c == '"') o += '\\', o += (char)c;
    else if (c < 32) {
      char b[8];
      snprintf(b, sizeof b, "\\%03o", c);
      o += b;
    } else o += (char)c;
  }
  return o + "\"";
}

std::string opTextOf(uint32_t op) {
  for (const OpName &o : kOps)
    if (o.number == op) return o.text;
  return "?";
}

std::string predName(uint32_t n) {
  for (const PredName &p : kPreds)
    if (p.number == n) return p.name;
  return "?";
}

int writeFile(const std::string &path, const std::string &body) {
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error(path, 0, "cannot write");
    return 0;
  }
  ssize_t put = write(fd, body.data(), body.size());
  int ok = put == (ssize_t)body.size() && fchmod(fd, 0644) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(name.data(), path.c_str()) != 0) {
    unlink(name.data());
    error(path, 0, "cannot write");
    return 0;
  }
  return 1;
}

void output(const std::string &prefix, const std::string &dir) {
  std::string src, hdr, lst;
  std::string guard = "ORVIK_GENERATED_" + prefix + "_RULES_H";
  for (char &c : guard) c = (char)toupper((unsigned char)c);
  hdr = "// Generated by cgrules; do not edit.\n#ifndef " + guard + "\n#define " + guard + "\n\n#include \"cgen.h\"\n\nenum {\n";
  for (const std::string &name : g.goalOrder) hdr += "  " + prefix + "_GOAL_" + name + " = " + std::to_string(g.goalNum[name]) + ",\n";
  hdr += "};\n\nextern const RuleTable " + prefix + "_ruleTable;\nextern const RuleForm " + prefix + "_forms[];\nextern const uint32_t " + prefix +
         "_nforms;\n\n#endif\n";

  src = "// Generated by cgrules; do not edit.\n#include \"" + prefix + "_rules.h\"\n\n";
  for (size_t i = 1; i < g.rows.size(); i++)
    if (!g.rows[i].texts.empty()) {
      src += "static const char *const kTexts" + std::to_string(i) + "[] = {";
      for (size_t k = 0; k < g.rows[i].texts.size(); k++) src += (k ? ", " : "") + cstr(g.rows[i].texts[k]);
      src += "};\n";
    }
  src += "\nstatic const PatternRow kRows[] = {\n    {},\n";
  for (size_t i = 1; i < g.rows.size(); i++) {
    const Row &r = g.rows[i];
    char b[512];
    uint32_t p[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < r.preds.size() && k < 4; k++) p[k] = r.preds[k];
    snprintf(b, sizeof b, "    {%u, {%u, %u, %u, %u}, %u, %u, %lld, %lld, %u, %u, 0x%llx, %u, %u, %u, ", r.modes, p[0], p[1], p[2], p[3],
             r.leftReg, r.rightReg, (long long)r.lo, (long long)r.hi, r.result, r.second, (unsigned long long)r.clobber, r.prGoal,
             r.prLeft, r.prRight);
    src += b;
    src += (r.hasCode ? cstr(r.code) : "nullptr") + ", " + (r.hasAfter ? cstr(r.after) : "nullptr") + ", " + std::to_string(r.texts.size()) + ", ";
    if (r.texts.empty()) src += "nullptr";
    else src += "kTexts" + std::to_string(i);
    /* Result in a register: a register, a class or the first temporary itself. */
    unsigned inReg = g.t.resultInReg && r.result != 0 && r.result <= g.t.tempreg;
    snprintf(b, sizeof b, ", 0x%llx, %u},  // %u\n", (unsigned long long)r.rules, inReg, (unsigned)i);
    src += b;
  }
  src += "};\n\nstatic const PairSlot kSlots[] = {\n";
  for (uint32_t s = 0; s < g.t.slots; s++) {
    char b[64];
    snprintf(b, sizeof b, "{%d,%d,%d},", tb.slotState[s], tb.slotOp[s], tb.slotNext[s]);
    src += b;
    if (s % 8 == 7 || s + 1 == g.t.slots) src += "\n";
  }
  src += "};\n\nstatic const int16_t kRuns[] = {";
  for (size_t k = 0; k < tb.runs.size(); k++) src += (k % 16 ? " " : "\n    ") + std::to_string(tb.runs[k]) + ",";
  src += "\n};\n\nstatic const char *const kPredNames[] = {\n    \"\",\n";
  uint32_t npred = 0, nmode = 0;
  for (const PredName &pn : kPreds) npred = std::max(npred, pn.number);
  for (const PredName &m : kModes) nmode = std::max(nmode, m.number + 1);
  uint32_t modeBase = g.t.modeNames ? g.t.modeNames : npred + 1;
  std::vector<std::string> names(modeBase + nmode);
  for (const PredName &pn : kPreds) names[pn.number] = pn.name;
  for (const PredName &m : kModes) names[modeBase + m.number] = m.name;
  for (size_t k = 1; k < names.size(); k++) src += "    " + cstr(names[k]) + ",\n";
  src += "};\n\nconst RuleForm " + prefix + "_forms[] = {\n";
  for (auto &f : g.forms) src += "    {" + cstr(f.first) + ", " + std::to_string(g.goalNum[f.second]) + "},\n";
  src += "    {nullptr, 0},\n};\nconst uint32_t " + prefix + "_nforms = " + std::to_string(g.forms.size()) + ";\n\n";
  src += "const RuleTable " + prefix + "_ruleTable = {\n    kRows, " + std::to_string(g.rows.size()) + ", kSlots, " + std::to_string(g.t.slots) +
         ", kRuns, " + std::to_string(tb.runs.size()) + ",\n    " + std::to_string(g.t.goalLow) + ", " + std::to_string(g.t.goalHigh) + ", " +
         std::to_string(g.t.stmt) + ", " + std::to_string(g.t.rewrite) + ", " + std::to_string(g.t.rowBase) + ", " +
         std::to_string(g.t.predWords) + ",\n    kPredNames, " + std::to_string(names.size()) + ",\n};\n";

  char b[512];
  for (size_t i = 1; i < g.rows.size(); i++) {
    const Row &r = g.rows[i];
    std::string ops;
    for (uint32_t op : r.ops) ops += (ops.empty() ? "" : ",") + opTextOf(op);
    snprintf(b, sizeof b, "row %zu  %s:%d  goal %u  ops {%s}  pr_goal %u  left %u  right %u  result %u  second %u  lreg %u  rreg %u  clobber 0x%llx  rules 0x%llx  modes 0x%x\n",
             i, r.file.c_str(), r.line, r.entered, ops.c_str(), r.prGoal, r.prLeft, r.prRight, r.result, r.second, r.leftReg, r.rightReg,
             (unsigned long long)r.clobber, (unsigned long long)r.rules, r.modes);
    lst += b;
    if (r.isConst) lst += "  range " + std::to_string(r.lo) + ".." + std::to_string(r.hi) + "\n";
    for (uint32_t w : r.preds) lst += "  pred " + std::string(w & 0x2000 ? "!" : "") + (w & 0x4000 ? "L." : w & 0x8000 ? "R." : "") + predName(w & 0x1FFF) + "\n";
    if (r.hasCode) lst += "  code " + cstr(r.code) + "\n";
    if (r.hasAfter) lst += "  after " + cstr(r.after) + "\n";
    for (auto &t : r.texts) lst += "  text " + cstr(t) + "\n";
  }
  for (uint32_t s = 0; s < g.t.slots; s++)
    if (tb.slotNext[s]) {
      snprintf(b, sizeof b, "slot %u  state %d  op %s  next %d\n", s, tb.slotState[s], opTextOf((uint32_t)tb.slotOp[s]).c_str(), tb.slotNext[s]);
      lst += b;
    }
  snprintf(b, sizeof b, "rows %zu  goals %zu  used slots %zu  run entries %zu  distinct starts %zu  longest probe %zu\n", g.rows.size(),
           g.goalOrder.size(), tb.usedSlots, tb.runs.size() - 1, tb.starts, tb.longest);
  lst += b;

  writeFile(dir + "/" + prefix + "_rules.cpp", src) && writeFile(dir + "/" + prefix + "_rules.h", hdr) &&
      writeFile(dir + "/" + prefix + "_rules.lst", lst);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: cgrules TARGET.def PREFIX OUTDIR RULES...\n");
    return 1;
  }
  if (!readTarget(argv[1])) return 1;
  for (int i = 4; i < argc; i++) readSource(argv[i]);
  if (g.errors == 0) resolve();
  if (g.errors == 0) checks();
  if (g.errors == 0) coverCheck();
  if (g.errors == 0) build();
  if (g.errors) return 1;
  output(argv[2], argv[3]);
  return g.errors ? 1 : 0;
}
