// objwrite: makes an object file from a short text description, one record
// a line, so that tests of the programs that read objects (romgen, the
// linker) need no assembler.  Usage: objwrite DESC OUT (DESC "-" is stdin).
//
// Numbers are C-style (0x.. hexadecimal, else decimal); HEX is a run of hex
// byte pairs, blanks between pairs allowed.  A "#" starts a comment.
// Multi-byte fields are written through the byte orders of the last IDENT
// line (low byte first before any).
//
//   IDENT [o0 o1 o2 o3 s0 s1 [machine]]   orders (default 0 1 2 3 0 1), the
//                                         machine ("nyx"), version 3.11
//   TEXT addr psect [HEX...]
//   BIN addr file [offset [length]]       the file's bytes as TEXT records of
//                                         at most 500 data bytes, psect "text"
//   PSECT flags name
//   RELOC off type name [off type name...]
//   SYM value flags psect name [...]      entries of four fields
//   START addr [psect]      SEGSTART value [psect]
//   SEGMENT size addr sel value name [...] XSYM value flags seg name [...]
//   END
//   RAW type [HEX...]                     a body exactly as given
//   RAWLEN len type [HEX...]              a length field that need not match
//   RAWFILL type count byte               a body of count copies of byte
// Test-only; never installed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

static int ow_map32[4] = {0, 1, 2, 3}, ow_map16[2] = {0, 1};
static FILE *ow_out;
static int ow_line;

[[noreturn]] static void ow_die(const char *why) {
  fprintf(stderr, "objwrite: line %d: %s\n", ow_line, why);
  exit(1);
}

static unsigned long ow_num(const std::string &s) {
  char *end;
  unsigned long v = strtoul(s.c_str(), &end, 0);
  if (s.empty() || *end != 0) ow_die("bad number");
  return v;
}

static void ow_put32(Bytes &b, unsigned long v) {
  unsigned char f[4];
  for (int i = 0; i < 4; i++) f[ow_map32[i] & 3] = (unsigned char)(v >> (8 * i));
  b.insert(b.end(), f, f + 4);
}

static void ow_put16(Bytes &b, unsigned long v) {
  unsigned char f[2];
  for (int i = 0; i < 2; i++) f[ow_map16[i] & 1] = (unsigned char)(v >> (8 * i));
  b.insert(b.end(), f, f + 2);
}

static void ow_name(Bytes &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

static void ow_hex(Bytes &b, const std::vector<std::string> &w, size_t from) {
  std::string all;
  for (size_t i = from; i < w.size(); i++) all += w[i];
  if (all.size() % 2 != 0) ow_die("odd number of hex digits");
  for (size_t i = 0; i < all.size(); i += 2) {
    char *end;
    std::string pair = all.substr(i, 2);
    unsigned long v = strtoul(pair.c_str(), &end, 16);
    if (*end != 0) ow_die("bad hex byte");
    b.push_back((unsigned char)v);
  }
}

static void ow_record(int type, const Bytes &body, long len = -1) {
  unsigned long n = len < 0 ? body.size() : (unsigned long)len;
  unsigned char head[3] = {(unsigned char)n, (unsigned char)(n >> 8), (unsigned char)type};
  /* An empty body has no data pointer, and fwrite must not be given a null one. */
  if (fwrite(head, 1, 3, ow_out) != 3 || (!body.empty() && fwrite(body.data(), 1, body.size(), ow_out) != body.size()))
    ow_die("write error");
}

/* Entries of k fields each, for records whose entries repeat. */
static void ow_entries(const std::vector<std::string> &w, size_t k) {
  if (w.size() < 1 + k || (w.size() - 1) % k != 0) ow_die("wrong number of fields");
}

static void ow_bin(const std::vector<std::string> &w) {
  if (w.size() < 3) ow_die("BIN addr file [offset [length]]");
  FILE *fp = fopen(w[2].c_str(), "rb");
  if (fp == nullptr) ow_die("cannot open the BIN file");
  Bytes data;
  int c;
  while ((c = getc(fp)) != EOF) data.push_back((unsigned char)c);
  fclose(fp);
  size_t off = w.size() > 3 ? ow_num(w[3]) : 0;
  size_t len = w.size() > 4 ? ow_num(w[4]) : data.size() - (off < data.size() ? off : data.size());
  if (off + len > data.size()) ow_die("BIN range past the file");
  unsigned long addr = ow_num(w[1]);
  for (size_t i = 0; i < len; i += 500) {
    size_t n = len - i < 500 ? len - i : 500;
    Bytes b;
    ow_put32(b, addr + i);
    ow_name(b, "text");
    b.insert(b.end(), data.begin() + (long)(off + i), data.begin() + (long)(off + i + n));
    ow_record(1, b);
  }
}

static void ow_apply(const std::vector<std::string> &w) {
  const std::string &k = w[0];
  Bytes b;
  if (k == "IDENT") {
    if (w.size() >= 7)
      for (int i = 0; i < 6; i++) (i < 4 ? ow_map32[i] : ow_map16[i - 4]) = (int)ow_num(w[1 + i]);
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)ow_map32[i]);
    for (int i = 0; i < 2; i++) b.push_back((unsigned char)ow_map16[i]);
    ow_name(b, w.size() >= 8 ? w[7] : "nyx");
    b.push_back(3);
    b.push_back(11);
    ow_record(7, b);
  } else if (k == "TEXT") {
    if (w.size() < 3) ow_die("TEXT addr psect [bytes]");
    ow_put32(b, ow_num(w[1]));
    ow_name(b, w[2]);
    ow_hex(b, w, 3);
    ow_record(1, b);
  } else if (k == "BIN") {
    ow_bin(w);
  } else if (k == "PSECT") {
    if (w.size() != 3) ow_die("PSECT flags name");
    ow_put16(b, ow_num(w[1]));
    ow_name(b, w[2]);
    ow_record(2, b);
  } else if (k == "RELOC") {
    ow_entries(w, 3);
    for (size_t i = 1; i < w.size(); i += 3) {
      ow_put16(b, ow_num(w[i]));
      b.push_back((unsigned char)ow_num(w[i + 1]));
      ow_name(b, w[i + 2]);
    }
    ow_record(3, b);
  } else if (k == "SYM") {
    ow_entries(w, 4);
    for (size_t i = 1; i < w.size(); i += 4) {
      ow_put32(b, ow_num(w[i]));
      ow_put16(b, ow_num(w[i + 1]));
      ow_name(b, w[i + 2] == "-" ? "" : w[i + 2]);
      ow_name(b, w[i + 3]);
    }
    ow_record(4, b);
  } else if (k == "START" || k == "SEGSTART") {
    if (w.size() < 2) ow_die("START addr [psect]");
    ow_put32(b, ow_num(w[1]));
    ow_name(b, w.size() > 2 ? w[2] : "");
    ow_record(k == "START" ? 5 : 14, b);
  } else if (k == "SEGMENT") {
    ow_entries(w, 5);
    for (size_t i = 1; i < w.size(); i += 5) {
      ow_put32(b, ow_num(w[i]));
      ow_put32(b, ow_num(w[i + 1]));
      ow_put16(b, ow_num(w[i + 2]));
      ow_put16(b, 0);
      ow_put32(b, ow_num(w[i + 3]));
      ow_name(b, w[i + 4]);
    }
    ow_record(9, b);
  } else if (k == "XSYM") {
    ow_entries(w, 4);
    for (size_t i = 1; i < w.size(); i += 4) {
      ow_put32(b, ow_num(w[i]));
      ow_put16(b, ow_num(w[i + 1]));
      ow_put16(b, ow_num(w[i + 2]));
      ow_name(b, w[i + 3]);
    }
    ow_record(10, b);
  } else if (k == "END") {
    b.push_back(0);
    b.push_back(0);
    ow_record(6, b);
  } else if (k == "RAW" && w.size() >= 2) {
    ow_hex(b, w, 2);
    ow_record((int)ow_num(w[1]), b);
  } else if (k == "RAWLEN" && w.size() >= 3) {
    ow_hex(b, w, 3);
    ow_record((int)ow_num(w[2]), b, (long)ow_num(w[1]));
  } else if (k == "RAWFILL" && w.size() == 4) {
    b.assign(ow_num(w[2]), (unsigned char)ow_num(w[3]));
    ow_record((int)ow_num(w[1]), b);
  } else {
    ow_die("unknown or malformed line");
  }
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: objwrite DESC OUT\n");
    return 2;
  }
  FILE *in = strcmp(argv[1], "-") == 0 ? stdin : fopen(argv[1], "r");
  ow_out = fopen(argv[2], "wb");
  if (in == nullptr || ow_out == nullptr) {
    perror("objwrite");
    return 1;
  }
  std::string line;
  int c;
  do {
    c = getc(in);
    if (c != '\n' && c != EOF) {
      line += (char)c;
      continue;
    }
    ow_line++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
      if (j > i) w.push_back(line.substr(i, j - i));
      i = j;
    }
    if (!w.empty()) ow_apply(w);
    line.clear();
  } while (c != EOF);
  if (fclose(ow_out) != 0) ow_die("write error");
  return 0;
}
