/*
** parncheck: reads an intermediate-code file the way the code generator's
** reader takes it, and reports every place where that reader would lose
** part of the unit.  A test program only (never installed):
**
**   parncheck FILE.parn...
**
** The reader keeps one table of names per scope level ("{" opens a level,
** "}" forgets what it declared), makes a structure tag the first time a type
** names it but nothing else, and opens a function's body only after the
** record that defines the function.  So, for each file:
**
**  - every symbol named in a statement, an initialiser, a count or a type
**    has a "[v" record before it that is still in scope (type symbols "F%d"
**    included, wherever a type token names them);
**  - a "{" at file level and every "[e" record follow a defining function
**    record ("[v" of a function type with a count other than 0) that no "}"
**    back at file level has closed yet;
**  - `main`'s defining record is preceded by its "$root$" line;
**  - every attribute set names an attribute declared before it under the
**    same name, and every "~T%d" and "@X%d" reference names a set or section
**    written before it;
**  - the header line is the first line, braces balance and no record is
**    left open at the end.
**
** Each problem is one line "FILE:LINE: text" on stderr; the exit status is 1
** when any was found, 2 when a file cannot be read.
*/
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Tok {
  std::string text;
  unsigned line;
};

struct Checker {
  std::string file;
  std::vector<Tok> toks;
  size_t pos = 0;
  int problems = 0;
  /* One set of names per open level; index 0 is the file level. */
  std::vector<std::set<std::string>> scopes{1};
  std::set<std::string> attrNames, attrSets, sections, roots;
  std::string function;   /* the defined function whose body may follow */
  int bodyOpen = 0;

  void report(unsigned line, const std::string &what) {
    fprintf(stderr, "%s:%u: %s\n", file.c_str(), line, what.c_str());
    problems++;
  }
  bool visible(const std::string &name) const {
    for (const auto &s : scopes)
      if (s.count(name)) return true;
    return false;
  }
  void use(const std::string &name, unsigned line) {
    if (!visible(name)) report(line, "\"" + name + "\" used with no record in scope");
  }
  static bool isSerial(const std::string &t) {
    if (t.size() < 2 || t[0] != 'F') return false;
    for (size_t i = 1; i < t.size(); i++)
      if (!isdigit((unsigned char)t[i])) return false;
    return true;
  }
  /* The type symbols a type text names: "F" and digits after a type mark. */
  void typeUses(const std::string &t, unsigned line) {
    for (size_t i = 0; i < t.size(); i++) {
      if (t[i] != 'F' || i + 1 >= t.size() || !isdigit((unsigned char)t[i + 1])) continue;
      size_t j = i + 1;
      while (j < t.size() && isdigit((unsigned char)t[j])) j++;
      use(t.substr(i, j - i), line);
      i = j - 1;
    }
  }
  /* A token of an expression: a name, a type, or anything else. */
  void exprToken(const Tok &k) {
    const std::string &t = k.text;
    if (t.empty()) return;
    if (t[0] == '`' || t[0] == '\'') typeUses(t, k.line);
    else if (t[0] == '_' || isSerial(t)) use(t, k.line);
  }
  bool atEnd() const { return pos >= toks.size(); }
  const Tok &next() { return toks[pos++]; }

  /* Tokens up to the closing "]" (not taken); false at the end of input. */
  bool untilClose(std::vector<Tok> &out) {
    while (!atEnd() && toks[pos].text != "]") out.push_back(next());
    if (atEnd()) return false;
    pos++;
    return true;
  }

  /* Operand counts of the prefix operators a count expression can hold. */
  static int arity(const std::string &t) {
    static const char *const one[] = {"*U", "&U", "-U", "+U", "!", "~", "#", ":s", "(.", ")", "$U", "$UE", ":U", ":UE", nullptr};
    static const char *const two[] = {"*", "/", "%", "+", "-", "<<", ">>", "&", "^", "|", "<", ">", "<=", ">=", "==", "!=",
                                      "&&", "||", "?", ":", "=", ",", ".", ";", "->", "@", ":=", "(", "$", "++", "--", nullptr};
    for (int i = 0; one[i]; i++)
      if (t == one[i]) return 1;
    for (int i = 0; two[i]; i++)
      if (t == two[i]) return 2;
    return 0;
  }
  /* One prefix expression from v at i; returns the index after it. */
  static size_t skipExpr(const std::vector<Tok> &v, size_t i) {
    if (i >= v.size()) return i;
    int n = arity(v[i].text);
    if (v[i].text == ":s") return i + 2;
    i++;
    for (int k = 0; k < n; k++) i = skipExpr(v, i);
    return i;
  }

  void varRecord(unsigned line) {
    std::vector<Tok> f;
    if (!untilClose(f)) { report(line, "\"[v\" record not closed"); return; }
    if (f.size() < 5) { report(line, "short \"[v\" record"); return; }
    const std::string &name = f[0].text;
    size_t i = 1;
    typeUses(f[i].text, line);
    bool isFunction = f[i].text.size() > 1 && f[i].text[1] == '(';
    i++;
    if (i < f.size() && f[i].text[0] == '\'') typeUses(f[i++].text, line);
    if (i < f.size() && f[i].text[0] == '~') {
      const std::string &a = f[i].text;
      for (size_t p = 1; p < a.size();) {
        size_t q = a.find('T', p + 1);
        std::string set = a.substr(p, q == std::string::npos ? std::string::npos : q - p);
        if (set != "T0" && !attrSets.count(set)) report(line, "attribute set " + set + " of \"" + name + "\" not written before it");
        if (q == std::string::npos) break;
        p = q;
      }
      i++;
    }
    if (i < f.size() && f[i].text.compare(0, 2, "@X") == 0) {
      if (f[i].text != "@X0" && !sections.count(f[i].text.substr(1))) report(line, "section " + f[i].text + " not written before \"" + name + "\"");
      i++;
    }
    size_t countEnd = skipExpr(f, i);
    bool declaredOnly = (countEnd == i + 1 && f[i].text == "0") ||
                        (countEnd == i + 3 && f[i].text == "->" && f[i + 1].text == "0" && f[i + 2].text == "`x");
    for (size_t k = i; k < countEnd && k < f.size(); k++) exprToken(f[k]);
    if (countEnd < f.size()) typeUses(f[countEnd].text, line);  /* the class token's parameter types */
    if (name.compare(0, 6, "$root$") == 0) {
      roots.insert(name.substr(6));
      return;
    }
    scopes.back().insert(name);
    if (isFunction && !declaredOnly && scopes.size() == 1) {
      if (name == "_main" && !roots.count(name)) report(line, "\"_main\" defined without its $root$ line");
      function = name;
    }
  }

  void attrRecord(unsigned line) {
    std::vector<Tok> f;
    if (!untilClose(f)) { report(line, "\"[t\" record not closed"); return; }
    if (f.size() < 2) { report(line, "short \"[t\" record"); return; }
    if (f[0].text == "~") {
      attrNames.insert(f[1].text);
      return;
    }
    if (!attrNames.count(f[1].text)) report(line, "attribute set " + f[0].text + " names \"" + f[1].text + "\", not declared before it");
    attrSets.insert(f[0].text);
    for (size_t k = 2; k < f.size(); k++) exprToken(f[k]);
  }

  void run() {
    scopes.assign(1, {});
    while (!atEnd()) {
      const Tok k = next();
      const std::string &t = k.text;
      std::vector<Tok> f;
      if (t == "[v") {
        varRecord(k.line);
      } else if (t == "[s" || t == "[u") {
        if (!untilClose(f)) report(k.line, "structure record not closed");
        for (size_t i = 1; i < f.size(); i++) exprToken(f[i]);
      } else if (t == "[t") {
        attrRecord(k.line);
      } else if (t == "[x") {
        if (!untilClose(f) || f.empty()) report(k.line, "bad \"[x\" record");
        else sections.insert(f[0].text);
      } else if (t == "[e") {
        if (function.empty() || scopes.size() < 2) report(k.line, "statement outside a defined function's body");
        if (!untilClose(f)) report(k.line, "\"[e\" record not closed");
        for (const Tok &x : f) exprToken(x);
      } else if (t == "[i") {
        if (!untilClose(f) || f.empty()) { report(k.line, "bad \"[i\" record"); continue; }
        use(f[0].text, k.line);
        for (size_t i = 1; i < f.size(); i++) exprToken(f[i]);
      } else if (t == "[c" || t == "[n" || t == "[p" || t == "[a" || t == "[f") {
        if (!untilClose(f)) report(k.line, t + " record not closed");
      } else if (t == "{") {
        if (scopes.size() == 1 && function.empty()) report(k.line, "body with no defining record before it");
        scopes.emplace_back();
      } else if (t == "}") {
        if (scopes.size() == 1) { report(k.line, "\"}\" without \"{\""); continue; }
        scopes.pop_back();
        if (scopes.size() == 1) function.clear();
      } else {
        report(k.line, "unexpected token \"" + t + "\"");
      }
    }
    if (scopes.size() != 1) report(toks.empty() ? 1 : toks.back().line, "unclosed \"{\" at the end");
  }
};

/* Tokens of a file after its header line; position lines and assembly
** records ("[;" to the line end) are left out. */
bool readTokens(Checker &c) {
  std::ifstream in(c.file, std::ios::binary);
  if (!in) return false;
  std::string line;
  unsigned n = 0;
  while (std::getline(in, line)) {
    n++;
    if (n == 1) {
      if (line.compare(0, 8, "Version ") != 0) c.report(1, "no header line");
      continue;
    }
    if (!line.empty() && line[0] == '"') continue;
    if (line.compare(0, 2, "[;") == 0) continue;
    std::istringstream words(line);
    std::string w;
    while (words >> w) c.toks.push_back({w, n});
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: parncheck FILE.parn...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; i++) {
    Checker c;
    c.file = argv[i];
    if (!readTokens(c)) {
      fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 2;
    }
    c.run();
    if (c.problems) status = 1;
  }
  return status;
}
