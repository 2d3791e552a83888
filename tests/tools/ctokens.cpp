// ctokens: reads preprocessed C text on stdin and writes its tokens, one a
// line, as a C90 compiler reads them (longest match, preprocessing numbers,
// wide literals).  Line markers and #pragma lines are left out; a comment
// opener outside a literal is written as the line "<comment>", so two
// outputs compared this way differ wherever a preprocessor merged a pair.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool identStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
bool digit(int c) { return c >= '0' && c <= '9'; }
bool identChar(int c) { return identStart(c) || digit(c); }

const char *const kPunct3[] = {"...", "<<=", ">>="};
const char *const kPunct2[] = {"++", "--", "->", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
                               "==", "!=", "<=", ">=", "<<", ">>", "&&", "||", "##"};

void tokens(const std::string &s) {
  size_t i = 0, n = s.size();
  bool lineStart = true;
  while (i < n) {
    int c = (unsigned char)s[i];
    if (c == '\n') {
      lineStart = true;
      i++;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      i++;
      continue;
    }
    if (lineStart && c == '#') {
      /* A marker ("# 12 ...") or a #pragma line: not part of the token stream. */
      size_t j = i + 1;
      while (j < n && (s[j] == ' ' || s[j] == '\t')) j++;
      if (j < n && (digit((unsigned char)s[j]) || s.compare(j, 6, "pragma") == 0)) {
        while (i < n && s[i] != '\n') i++;
        continue;
      }
    }
    lineStart = false;
    size_t b = i;
    if (c == '/' && i + 1 < n && (s[i + 1] == '*' || s[i + 1] == '/')) {
      puts("<comment>");
      i += 2;
      continue;
    }
    if (c == 'L' && i + 1 < n && (s[i + 1] == '"' || s[i + 1] == '\'')) c = (unsigned char)s[++i];
    if (c == '"' || c == '\'') {
      for (i++; i < n && s[i] != c && s[i] != '\n'; i++)
        if (s[i] == '\\' && i + 1 < n) i++;
      if (i < n && s[i] == c) i++;
    } else if (digit(c) || (c == '.' && i + 1 < n && digit((unsigned char)s[i + 1]))) {
      for (i++; i < n; i++) {
        int d = (unsigned char)s[i];
        if ((d == '+' || d == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E')) continue;
        if (!identChar(d) && d != '.') break;
      }
    } else if (identStart(c)) {
      while (i < n && identChar((unsigned char)s[i])) i++;
    } else {
      size_t len = 1;
      for (const char *p : kPunct3)
        if (s.compare(i, 3, p) == 0) len = 3;
      if (len == 1)
        for (const char *p : kPunct2)
          if (s.compare(i, 2, p) == 0) len = 2;
      i += len;
    }
    printf("%.*s\n", (int)(i - b), s.c_str() + b);
  }
}

}  // namespace

int main() {
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
  tokens(text);
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
