// samplewriter: writes sample reports with the support library's writers so
// that scripts can hand them to outside checkers, and runs the digest and
// checksum-list operations on files given on the command line.
//
//   html DIR             DIR/plain.html and the contents page DIR/toc.html
//                        (with toc_toc.html and main_toc.html)
//   xml OUT              a sample XML document
//   xmlcopy IN OUT       read IN and write it again to OUT
//   sha1 FILE            SHA-1 hex form of FILE
//   sha256 FILE          SHA-256 hex form of FILE
//   shalist DIR DEST     write the checksum list of DIR's tree to DEST
//   shaverify BASE LIST  exit 0 when the list verifies inside BASE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alert.h"
#include "html.h"
#include "shahash.h"
#include "uxml2.h"
#include "vector.h"
#include "zeldebug.h"

void cleanExit(int status) { zeldebug_packageFinish(); }

/* Text as it might come from a user's sources or command line. */
static const char *const outside = "<script>alert(\"x&y\")</script>";

static int writeHtml(const std::string &dir) {
  std::string plain = dir + "/plain.html";
  HTML_open(plain.c_str(), "Sample ", outside, "style.css");
  HTML_anchor("top");
  HTML_setClass("big");
  HTML_heading(1, outside);
  HTML_clearClass();
  Vector *argv = vec_new();
  vec_add(argv, "prog");
  vec_add(argv, "--name=\"a&b\"");
  vec_add(argv, outside);
  HTML_commandLine(argv, 3, outside);
  vec_destroy(argv);
  for (const char *p = "if (a < b && c > d) \"q\"\n"; *p; p++) HTML_putChar(*p);
  HTML_lineBreak();
  HTML_indent(3);
  HTML_printf("%s", "raw text");
  HTML_lineBreak();
  HTML_link("page.html?x=1&y=\"2\"", nullptr, outside);
  HTML_linkNewWindow("other.html", "new window");
  HTML_image("/tmp/a&b.png");
  HTML_imageTitled("/tmp/c.png", outside);
  HTML_lineBreak();
  HTML_startTable(3);
  HTML_cell("%s", "name");
  HTML_cell("%s", outside);
  HTML_cell("%d", 42);
  HTML_cell("%s", HTML_linkNewWindowString("f.html#x", HTML_imageString("/tmp/i.png")));
  HTML_startTable(2);
  HTML_cell("inner");
  HTML_cell("%s", outside);
  HTML_endTable();
  HTML_cell("%5.1f%%", 12.5);
  HTML_endTable();
  HTML_startBar("unused", 80, 10);
  HTML_barCell("red", 30.0);
  HTML_barCell("#00ff00", 70.0);
  HTML_endBar();
  HTML_close();

  std::string toc = dir + "/toc.html";
  HTML_open(toc.c_str(), "Contents ", "sample", nullptr);
  HTML_useTOC(2);
  HTML_heading(1, "First");
  HTML_printf("<p>text</p>\n");
  HTML_heading(2, outside);
  HTML_heading(3, "not in the contents");
  HTML_close();
  return 0;
}

static UxmlElement *child(UxmlElement *parent, const char *name, const char *text) {
  UxmlElement *e = uxml_new(name);
  if (text) uxml_setText(e, text);
  uxml_addChild(parent, e);
  return e;
}

static void attr(UxmlElement *e, const char *name, const char *value) {
  UxmlAttribute *a = uxml_newAttribute(name);
  uxml_setAttrValue(a, value);
  uxml_addAttribute(e, a);
}

static int writeXml(const char *out) {
  UxmlElement *root = uxml_new("memory");
  attr(root, "device", "NYX18 <test> & \"quoted\" 'single'");
  UxmlElement *space = child(root, "space", nullptr);
  attr(space, "name", "CODE");
  for (int i = 0; i < 3; i++) {
    UxmlElement *c = child(space, "class", i == 1 ? "a < b && c > d" : nullptr);
    attr(c, "name", i == 0 ? "" : "RAM");
    attr(c, "size", "0x100");
  }
  UxmlElement *files = child(root, "files", nullptr);
  child(files, "file", "x.c");
  child(files, "file", "dir/y&z.c");
  child(files, "empty", nullptr);
  /* Characters XML 1.0 holds only as references, and some it cannot hold. */
  UxmlElement *odd = child(files, "odd", "bell\a tab\t cr\r nl\n latin1 \xE9 utf8 \xC3\xA9 end");
  attr(odd, "sep", "a\tb\nc\x01");
  UxmlElement *nested = child(files, "nested", "text");
  child(nested, "leaf", nullptr);
  FILE *fp = fopen(out, "w");
  if (fp == nullptr) return 1;
  int ok = uxml_writeDocument(root, fp);
  ok = (fclose(fp) == 0) && ok;
  uxml_freeTree(root);
  return ok ? 0 : 1;
}

static int copyXml(const char *in, const char *out) {
  FILE *fp = fopen(in, "r");
  if (fp == nullptr) return 1;
  UxmlElement *root = uxml_readFile(fp);
  fclose(fp);
  if (root == nullptr) {
    fprintf(stderr, "samplewriter: %s is not readable XML\n", in);
    return 1;
  }
  fp = fopen(out, "w");
  if (fp == nullptr) return 1;
  int ok = uxml_writeDocument(root, fp);
  ok = (fclose(fp) == 0) && ok;
  uxml_freeTree(root);
  return ok ? 0 : 1;
}

int main(int argc, char **argv) {
  zeldebug_setTraceName("samplewriter");
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "html" && argc == 3) return writeHtml(argv[2]);
  if (cmd == "xml" && argc == 3) return writeXml(argv[2]);
  if (cmd == "xmlcopy" && argc == 4) return copyXml(argv[2], argv[3]);
  if (cmd == "sha1" && argc == 3) {
    FILE *fp = fopen(argv[2], "rb");
    if (fp == nullptr) return 1;
    uint8_t *d = sha1_stream(fp);
    fclose(fp);
    printf("%s\n", sha1_hex(d));
    free(d);
    return 0;
  }
  if (cmd == "sha256" && argc == 3) {
    printf("%s\n", sha256_fileHex(argv[2]));
    return 0;
  }
  if (cmd == "shalist" && argc == 4) return shahash_writeListNative(argv[2], argv[3]) ? 0 : 1;
  if (cmd == "shaverify" && argc == 4) return shahash_verifyList(argv[2], argv[3]) ? 0 : 1;
  fprintf(stderr, "usage: samplewriter html DIR | xml OUT | xmlcopy IN OUT | sha1 FILE | sha256 FILE |"
                  " shalist DIR DEST | shaverify BASE LIST\n");
  return 2;
}
