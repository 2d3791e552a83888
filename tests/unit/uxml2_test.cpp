/*
 * Checks the XML element tree from three sides: small documents through the reader, trees built by
 * hand through the writer, and both in turn to see that a written tree reads back equal. Trees are
 * compared as strings: dump renders one, readText parses a string as an in-memory file and dumps
 * the result, or gives "null" when the reader refuses it, and written captures the writer's
 * output. Other tests cover escaping, very deep nesting, a full device and the copies made by the
 * setters. Adding a child hands it to its parent, so freeing the root frees the whole tree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testutil.h"
#include "uxml2.h"
#include "vector.h"

namespace {

/* name[attr=value,...]{text}(children) */
std::string dump(const UxmlElement *e) {
  std::string s = uxml_name(e);
  // The vector belongs to the caller and is destroyed below, while the attributes in it stay with
  // the element. The same holds for the vector of children.
  Vector *attrs = uxml_attributes(e);
  if (vec_size(attrs)) {
    s += "[";
    for (uint32_t i = 0; i < vec_size(attrs); i++) {
      const UxmlAttribute *a = (const UxmlAttribute *)vec_elementAt(attrs, i);
      s += std::string(i ? "," : "") + uxml_attrName(a) + "=" + uxml_attrValue(a);
    }
    s += "]";
  }
  vec_destroy(attrs);
  // The text is one string per element, so dump shows it before the children wherever the pieces
  // stood. Empty text is left out, which makes <a></a> and <a/> both dump as a.
  if (*uxml_text(e)) s += std::string("{") + uxml_text(e) + "}";
  Vector *kids = uxml_children(e);
  if (vec_size(kids)) {
    s += "(";
    // Recurses once per level, so dump suits shallow trees only; the deep nesting tests walk down
    // with a loop instead.
    for (uint32_t i = 0; i < vec_size(kids); i++) s += (i ? " " : "") + dump((const UxmlElement *)vec_elementAt(kids, i));
    s += ")";
  }
  vec_destroy(kids);
  return s;
}

// Mode "r" never writes to the buffer, so casting away const is harmless. The tree is freed once
// its dump has been taken.
std::string readText(const std::string &doc) {
  FILE *fp = fmemopen((void *)doc.data(), doc.size(), "r");
  UxmlElement *e = uxml_readFile(fp);
  fclose(fp);
  if (e == nullptr) return "null";
  std::string s = dump(e);
  uxml_freeTree(e);
  return s;
}

std::string written(const UxmlElement *e, int depth) {
  return testutil::memOutput([&](FILE *fp) { EXPECT_EQ(uxml_writeElement(e, fp, depth), 1); });
}

// Ends in a line feed, and the root or a comment has to follow at once: the reader cases with a
// further line feed or blanks after it expect null.
const char *const decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

TEST(Uxml, Reader) {
  // The declaration must be the first bytes of the document and use double quotes; a byte order
  // mark or a blank before it gives null. Attribute values may use either quote but need one, and
  // an attribute without a value reads as empty. A blank may follow the slash of an end tag, but
  // not its name.
  struct Case {
    // Text is joined across children and comments, then loses the blanks at its two ends: "  hello
    // " and " world  " become "hello  world" with both inner blanks kept. An unknown entity reads
    // as ~.
    std::string doc, expect;
  } cases[] = {
      {"<?xml version=\"1.1\"?>\n<a></a>", "a"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a></a>", "null"},
      {" <?xml version=\"1.0\"?>\n<a></a>", "null"},
      {"<?xml version='1.0'?>\n<a></a>", "null"},
      {std::string(decl) + "\n<a></a>", "null"},
      {std::string(decl) + "  <a></a>", "null"},
      {std::string(decl) + "<!-- note --><a></a>", "a"},
      {std::string(decl) + "<a x=\"1\"/>", "a[x=1]"},
      {std::string(decl) + "<a x=1>", "null"},
      {std::string(decl) + "<a x></a>", "a[x=]"},
      {std::string(decl) + "<a k='it\"s' l=\"&lt;&quot;\"></a>", "a[k=it\"s,l=<\"]"},
      {std::string(decl) + "<a>  hello <b /> world  </a>", "a{hello  world}(b)"},
      {std::string(decl) + "<a>&lt;&amp;&foo;</a>", "a{<&~}"},
      {std::string(decl) + "<a>x<!-- c -->y</a>", "a{xy}"},
      {std::string(decl) + "<a></a >", "null"},
      {std::string(decl) + "<a></ a>", "a"},
      {std::string(decl) + "<a><b></c></a>", "null"},
      {std::string(decl) + "<a><b>", "null"},
      {std::string(decl) + "<>", "null"},
      /* The writer's own empty-element form. */
      {std::string(decl) + "<a/>", "a"},
      {std::string(decl) + "<a><b/><c k=\"v\"/></a>", "a(b c[k=v])"},
  };
  for (const Case &c : cases) EXPECT_EQ(readText(c.doc), c.expect) << c.doc;
}

TEST(Uxml, WriterLayout) {
  UxmlElement *b = uxml_new("b");
  // The layout depends on the content: an empty element takes the short form, text alone stays on
  // one line, and once there is an attribute the end tag moves to a line of its own. The depth
  // counts two blanks a level.
  EXPECT_EQ(written(b, 1), "  <b/>\n");
  uxml_setText(b, "x");
  EXPECT_EQ(written(b, 1), "  <b>x</b>\n");
  UxmlAttribute *k = uxml_newAttribute("k");
  uxml_setAttrValue(k, "v");
  uxml_addAttribute(b, k);
  EXPECT_EQ(written(b, 1), "  <b k=\"v\">x\n  </b>\n");
  // The element holds the attribute itself, not a copy, so setting k's value further down changes
  // what b writes. Names are matched with case.
  EXPECT_EQ(uxml_findAttribute(b, "k"), k);
  EXPECT_EQ(uxml_findAttribute(b, "K"), nullptr);

  UxmlElement *a = uxml_new("a");
  uxml_addChild(a, b);
  uxml_addChild(a, uxml_new("c"));
  EXPECT_EQ(written(a, 1), "  <a>    <b k=\"v\">x\n    </b>\n    <c/>\n</a>\n");
  uxml_setText(b, "a\"b<c>&d'e");
  uxml_setAttrValue(k, "1&2");
  // The writer puts values in double quotes, so an apostrophe can stay as it is. Text goes through
  // the same escaping, so its double quote is replaced too.
  EXPECT_EQ(written(b, 0), "<b k=\"1&amp;2\">a&quot;b&lt;c&gt;&amp;d'e\n</b>\n");
  uxml_freeTree(a);
}

TEST(Uxml, WrittenDocumentReadsBackTheSame) {
  UxmlElement *root = uxml_new("memory");
  UxmlAttribute *dev = uxml_newAttribute("device");
  // Holds all five characters that have a predefined XML entity.
  uxml_setAttrValue(dev, "NYX18 <\"test\"> & 'more'");
  uxml_addAttribute(root, dev);
  UxmlElement *space = uxml_new("space");
  uxml_addChild(root, space);
  for (int i = 0; i < 3; i++) {
    UxmlElement *c = uxml_new("class");
    UxmlAttribute *n = uxml_newAttribute("name");
    // The first class has an empty name, which must come back as an empty value and not vanish.
    // Only the second has text, so elements with and without it are both written.
    uxml_setAttrValue(n, i ? "RAM" : "");
    uxml_addAttribute(c, n);
    if (i == 1) uxml_setText(c, "a < b && c > d");
    uxml_addChild(space, c);
  }
  UxmlElement *file = uxml_new("file");
  uxml_setText(file, "x.c");
  uxml_addChild(space, file);
  uxml_addChild(space, uxml_new("empty"));

  std::string doc = testutil::memOutput([&](FILE *fp) { EXPECT_EQ(uxml_writeDocument(root, fp), 1); });
  // The class with text also has an attribute, so the writer adds a line feed and indentation
  // before its end tag. The dumps agree only because the reader trims these again.
  EXPECT_EQ(readText(doc), dump(root)) << doc;
  uxml_freeTree(root);
}

// The writer keeps every document well-formed XML 1.0 in UTF-8; the reader
// gives tab, line feed and carriage return back from their references and
// U+FFFD where the writer replaced a character.
TEST(Uxml, WriterWritesOnlyWhatXmlHolds) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Each byte that is not part of a valid character is replaced on its own, so the cut-off E2 82
  // gives two U+FFFD, not one. F4 8F BF BF is U+10FFFF, the last code point, and is kept; F4 90 80
  // 80 would be 0x110000. The byte 7F is kept, as XML 1.0 permits it.
  struct Case {
    const char *text;
    std::string want;
  } cases[] = {
      {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
      {"\x01\x08\x0B\x1F\x7F", fffd + fffd + fffd + fffd + "\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      {"latin1 \xE9!", "latin1 " + fffd + "!"},
      {"\xC0\xAF", fffd + fffd},                  // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},      // surrogate
      {"\xEF\xBF\xBE", fffd + fffd + fffd},      // U+FFFE
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\xE2\x82", fffd + fffd},                  // cut short
      {"\x80x", fffd + "x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(testutil::memOutput([&](FILE *fp) { EXPECT_EQ(uxml_writeEscaped(c.text, fp), 1); }), c.want) << c.text;

  // Decimal and hexadecimal references give the same character: E9 is 233. 1114111 is 0x10FFFF,
  // the highest value allowed.
  EXPECT_EQ(readText(std::string(decl) + "<a k=\"&#9;x&#10;&#13;\">&#xE9;&#233;&#x1F600;&#1114111;</a>"),
            "a[k=\tx\n\r]{\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF}");
  // One ~ for each refused reference: zero, a surrogate, a value past the last code point, no
  // digits in either form, and a letter among decimal digits.
  EXPECT_EQ(readText(std::string(decl) + "<a>&#0;&#xD800;&#x110000;&#;&#x;&#12a;</a>"), "a{~~~~~~}");

  UxmlElement *root = uxml_new("r");
  uxml_setText(root, "x\x01\ty\xFF\rz");
  UxmlAttribute *a = uxml_newAttribute("v");
  uxml_setAttrValue(a, "1\n2\x02");
  uxml_addAttribute(root, a);
  std::string doc = testutil::memOutput([&](FILE *fp) { EXPECT_EQ(uxml_writeDocument(root, fp), 1); });
  EXPECT_EQ(readText(doc), "r[v=1\n2" + fffd + "]{x" + fffd + "\ty" + fffd + "\rz}") << doc;
  uxml_freeTree(root);
}

// Nesting depth is bounded by memory, not by the C stack: a million nested
// elements read (and are freed), and a malformed one as deep gives null.
TEST(Uxml, DeepNestingReads) {
  const size_t depth = 1000000;
  std::string doc = decl;
  // A level takes 7 bytes, 3 for its start tag and 4 for its end tag, so the string never has to
  // be moved while it grows.
  doc.reserve(depth * 8 + 64);
  for (size_t i = 0; i < depth; i++) doc += "<e>";
  doc += "x";
  for (size_t i = 0; i < depth; i++) doc += "</e>";
  FILE *fp = fmemopen((void *)doc.data(), doc.size(), "r");
  UxmlElement *root = uxml_readFile(fp);
  fclose(fp);
  ASSERT_NE(root, nullptr);
  // Counts the root first, then one more for each step down. The innermost element has no child
  // and ends the loop, which leaves e on the one that holds the text.
  size_t levels = 1;
  const UxmlElement *e = root;
  while (vec_size(e->children) == 1) {
    e = (const UxmlElement *)vec_elementAt(e->children, 0);
    levels++;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_STREQ(uxml_text(e), "x");
  uxml_freeTree(root);

  // The other elements are all closed, so the error shows only at the end of the input.
  doc.resize(doc.size() - 4);  // the root's end tag missing
  fp = fmemopen((void *)doc.data(), doc.size(), "r");
  EXPECT_EQ(uxml_readFile(fp), nullptr);
  fclose(fp);
}

// A chain of 10^5 elements is written without exhausting the C stack, with
// indentation that stops growing past 64 levels, and reads back whole.
TEST(Uxml, DeepNestingWrites) {
  const size_t depth = 100000;
  UxmlElement *root = uxml_new("e");
  UxmlElement *e = root;
  for (size_t i = 1; i < depth; i++) {
    UxmlElement *c = uxml_new("e");
    uxml_addChild(e, c);
    e = c;
  }
  uxml_setText(e, "x");
  std::string path = testutil::makeTempFile();
  ASSERT_FALSE(path.empty());
  FILE *fp = fopen(path.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(uxml_writeDocument(root, fp), 1);
  fclose(fp);
  uxml_freeTree(root);

  // The size limit below leaves no room for indentation on the deeper levels. 128 blanks on each
  // of 100000 levels would be 12.8 million bytes, while the limit is 800000 + 4160 + 128 = 804288.
  std::string doc = testutil::readFile(path);
  // "<e>" and "</e>\n" a level, 2 blanks a level for the first 64 levels.
  EXPECT_LE(doc.size(), depth * 8 + 64 * 65 + 128);
  // 64 levels of two blanks make 128, and that depth must be reached; 130 would be a 65th level of
  // indentation.
  EXPECT_NE(doc.find(std::string(128, ' ') + "<e>"), std::string::npos);
  EXPECT_EQ(doc.find(std::string(130, ' ')), std::string::npos);
  fp = fopen(path.c_str(), "r");
  UxmlElement *back = uxml_readFile(fp);
  fclose(fp);
  ASSERT_NE(back, nullptr);
  size_t levels = 1;
  for (e = back; vec_size(e->children) == 1; levels++) e = (UxmlElement *)vec_elementAt(e->children, 0);
  EXPECT_EQ(levels, depth);
  EXPECT_STREQ(uxml_text(e), "x");
  uxml_freeTree(back);
  // An outside check that runs only where xmllint is installed. --huge lifts the parser's own
  // depth limit, which a chain this deep would exceed.
  if (system("command -v xmllint >/dev/null 2>&1") == 0) {
    std::string cmd = "xmllint --huge --noout " + path + " 2>/dev/null";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  unlink(path.c_str());
}

TEST(Uxml, WriterStopsAtTheFirstFailedWrite) {
  FILE *fp = fopen("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  // Opening /dev/full works, but writing to it fails. Without a buffer the error comes back from
  // the write itself; a buffered stream could take these few bytes and fail only on closing.
  // setvbuf has to come before the first output.
  setvbuf(fp, nullptr, _IONBF, 0);
  UxmlElement *e = uxml_new("a");
  EXPECT_EQ(uxml_writeDocument(e, fp), 0);
  EXPECT_EQ(uxml_writeEscaped("x", fp), 0);
  fclose(fp);
  uxml_freeTree(e);
}

TEST(Uxml, SettersKeepPrivateCopies) {
  char name[] = "node";
  UxmlElement *e = uxml_new(name);
  // Changing the caller's array shows that the element has its own copy of the name.
  name[0] = 'X';
  EXPECT_STREQ(uxml_name(e), "node");
  UxmlElement *c1 = uxml_new("c1"), *c2 = uxml_new("c2");
  Vector *v = vec_new();
  vec_add(v, c1);
  vec_add(v, c2);
  // The list is copied but the elements are not: e still has its children after v is destroyed,
  // and they are c1 and c2 themselves.
  uxml_setChildren(e, v);
  vec_destroy(v);
  // Takes c1 out of the list without freeing it, so from here the test owns c1 and has to free it
  // apart from the tree.
  uxml_removeChild(e, c1);
  EXPECT_EQ(dump(e), "node(c2)");
  uxml_freeTree(c1);
  uxml_freeTree(e);
}
