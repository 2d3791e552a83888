/*
 * Drives the HTML page writer and compares the files it leaves on disk, mostly character by
 * character. The writer's calls take no page handle: opening or resuming a file makes it the
 * current page, later calls write to it, and closing it ends the page and reports whether writing
 * worked. That is why each test closes a page before reading it or opening the next. Escaping,
 * table layout, the split into contents and main frames, and cell formatting with awkward
 * conversions are covered.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "html.h"
#include "testutil.h"
#include "vector.h"

namespace {

class Html : public testutil::ScratchTest {
 protected:
  /* What a page holds between its BODY tags. */
  std::string body(const std::string &name) {
    // The 7 is the length of the opening BODY line with its newline. A page lacking either tag
    // comes back whole behind a marker, so the failed comparison shows what was written.
    std::string s = read(name);
    size_t a = s.find("<BODY>\n"), b = s.rfind("</BODY>\n");
    if (a == std::string::npos || b == std::string::npos) return "<no body>: " + s;
    return s.substr(a + 7, b - a - 7);
  }
  void open(const char *name = "p.html") { ASSERT_NE(HTML_open((dir + "/" + name).c_str(), nullptr, nullptr, nullptr), nullptr); }
};

}  // namespace

// Title text and character output escape differently: < becomes &lt; in the title but &lsaquo in
// text. A blank is written as &nbsp, and the character after it is preceded by a plain space that
// ends the entity.
TEST_F(Html, PageHeadAndTextEscapes) {
  ASSERT_NE(HTML_open((dir + "/p.html").c_str(), "Info <for> ", "a&b", "s.css"), nullptr);
  for (char c : std::string("a b x<y z>w&\"q\n")) HTML_putChar(c);
  HTML_lineBreak();
  HTML_indent(3);
  HTML_anchor("n\"x");
  HTML_close();
  EXPECT_EQ(read("p.html"),
            "<HTML>\n<HEAD>\n<TITLE>Info &lt;for&gt; a&amp;b</TITLE>\n"
            "<LINK rel=stylesheet href=\"s.css\" type=\"text/css\">\n</HEAD>\n<BODY>\n"
            "a&nbsp b&nbsp x&lsaquo  y&nbsp z&rsaquo  w&amp;&quot;q<BR>\n<br>\n&nbsp&nbsp <a name=\"n&quot;x\">"
            "</BODY>\n</HTML>\n");
  // The caller owns these strings and frees them. A depth of n gives n - 1 entities between two
  // spaces, so depth 1 is just the two spaces.
  char *s1 = HTML_indentString(1), *s3 = HTML_indentString(3);
  EXPECT_STREQ(s1, "  ");
  EXPECT_STREQ(s3, " &nbsp&nbsp ");
  free(s1);
  free(s3);
}

// The entity left by the blank must be ended before raw text follows, or it would run into the x.
// The expected text has a plain space before x and again before z, but none between the two raw
// writes.
TEST_F(Html, PendingSpaceBeforeRawText) {
  open();
  HTML_putChar(' ');
  HTML_printf("x");
  HTML_printf("%s", "y");
  HTML_putChar('z');
  HTML_close();
  EXPECT_EQ(body("p.html"), "&nbsp xy z");
}

TEST_F(Html, TablesWrapRowsAndNest) {
  open();
  HTML_setClass("t");
  // Seven cells in three columns make two full rows and a third with one cell. A row's closing tag
  // appears when a further cell follows, so the last row ends with the table.
  HTML_startTable(3);
  for (int i = 1; i <= 7; i++) HTML_cell("%d", i);
  HTML_endTable();
  HTML_clearClass();
  HTML_startTable(2);
  HTML_cell("a");
  // The inner table opens inside the still open cell a. Ending it must bring back the outer
  // table's column count: b is then the second cell of its row and c starts a new one.
  HTML_startTable(1);
  HTML_cell("i1");
  HTML_cell("i2");
  HTML_endTable();
  HTML_cell("b");
  HTML_cell("c");
  HTML_endTable();
  HTML_close();
  EXPECT_EQ(body("p.html"),
            "<table class=\"t\">\n<tr><td>1</td><td>2</td><td>3</td></tr>\n<tr><td>4</td><td>5</td><td>6</td></tr>\n"
            "<tr><td>7</td></table>\n"
            "<table class=\"\">\n<tr><td>a<table class=\"\">\n<tr><td>i1</td></tr>\n<tr><td>i2</td></table>\n"
            "</td><td>b</td></tr>\n<tr><td>c</td></table>\n");
}

// Text from outside is escaped once, while markup in a cell's format and strings built by the
// writer's own link and image functions pass unchanged, even when given as a %s argument.
TEST_F(Html, OutsideTextIsEscapedAndWriterMarkupPasses) {
  open();
  HTML_heading(1, "f<int> & \"g\"");
  Vector *argv = vec_new();
  vec_add(argv, "--opt=\"a&b\"");
  vec_add(argv, "<x>");
  HTML_commandLine(argv, 2, "code <gen>");
  vec_destroy(argv);
  HTML_link("a.html?x=1&y=\"2\"", nullptr, "x < y");
  const char *img = HTML_imageTitledString("/p/i&j.png", "t\"t");
  const char *link = HTML_linkNewWindowString("f.html#<x>", img);
  HTML_startTable(3);
  HTML_cell("<b>%s</b>", "a&b<c>");
  HTML_cell("%s", link);
  // Padding is counted before escaping: < is padded to four characters and only then becomes &lt;
  // with three blanks after it. The value 2.25 is exact in binary and rounds to even, giving 2.2.
  HTML_cell("%-4s|%3d|%c|%5.1f", "<", 7, '&', 2.25);
  HTML_endTable();
  HTML_close();
  EXPECT_EQ(body("p.html"),
            "<h1 class=\"\">f&lt;int&gt; &amp; &quot;g&quot;</h1>\n"
            "<a name=\"CLA\"><h2 class=\"\">Command Line Arguments for code &lt;gen&gt;</h2>\n"
            "<code>--opt=&quot;a&amp;b&quot;</code><br>\n<code>&lt;x&gt;</code><br>\n"
            "<a class=\"\" HREF=\"a.html?x=1&amp;y=&quot;2&quot;\">x &lt; y</A>\n"
            "<table class=\"\">\n<tr><td><b>a&amp;b&lt;c&gt;</b></td><td>"
            "<a class=\"\" HREF=\"f.html#&lt;x&gt;\" target=\"_blank\">"
            "<img class=\"\" src=\"file:///p/i&amp;j.png\" title=\"t&quot;t\" border = \"0\"></A>"
            "</td><td>&lt;   |  7|&amp;|  2.2</td></table>\n");
}

TEST_F(Html, BarChartTagsAreClosed) {
  open();
  // The first argument does not show up in the page; 50 becomes the table width in percent and 12
  // the height of each cell.
  HTML_startBar("ignored", 50, 12);
  HTML_barCell("red", 25.5);
  HTML_endBar();
  HTML_close();
  EXPECT_EQ(body("p.html"),
            "<table border=\"0\" cellspacing=\"0\" width=\"50%\">\n<tr>\n"
            "<td bgcolor=\"red\" width=\"25.500000%\" height=\"12\"></td>\n</tr>\n</table>\n");
}

TEST_F(Html, TableOfContentsAndResume) {
  ASSERT_NE(HTML_open((dir + "/r.html").c_str(), "T", "", nullptr), nullptr);
  // Headings down to level 2 get a numbered anchor and a contents line; level 3 is written without
  // either. The named file then holds just the frameset, with the text in main_r.html and the
  // contents in toc_r.html.
  HTML_useTOC(2);
  HTML_heading(1, "One");
  HTML_heading(2, "Two & more");
  HTML_heading(3, "Three");
  HTML_close();
  EXPECT_EQ(read("r.html"),
            "<HTML>\n<HEAD>\n<TITLE>T</TITLE>\n</HEAD>\n<BODY>\n"
            "<frameset rows=\"15%,85%\"><frame name =\"toc\" src=\"toc_r.html\" />"
            "<frame name =\"main\" src=\"main_r.html\" /></frameset></HTML>\n");
  EXPECT_EQ(body("main_r.html"),
            "<a name=\"0\"><h1 class=\"\">One</h1>\n<a name=\"1\"><h2 class=\"\">Two &amp; more</h2>\n"
            "<h3 class=\"\">Three</h3>\n");
  EXPECT_EQ(read("toc_r.html"),
            "<!-- labelCnt:  2: -->\n<i>Table of Contents</i><br>\n"
            "  <a class=\"\" HREF=\"main_r.html#0\"target=\"main\">One</A><br>\n"
            " &nbsp <a class=\"\" HREF=\"main_r.html#1\"target=\"main\">Two &amp; more</A><br>\n");

  /* A contents file that says 5 entries numbers the next anchor 5. */
  FILE *f = fopen((dir + "/toc_r.html").c_str(), "r+");
  // The count field is three characters wide, so this overwrites the header in place and leaves
  // the rest of the file where it was.
  fputs("<!-- labelCnt:  5:", f);
  fclose(f);
  HTML_resume((dir + "/r.html").c_str());
  HTML_useTOC(2);
  HTML_heading(1, "Six");
  HTML_close();
  EXPECT_NE(read("main_r.html").find("<a name=\"5\"><h1 class=\"\">Six</h1>\n</BODY>\n</HTML>\n"), std::string::npos);
  std::string after = read("toc_r.html");
  // The header line is 23 characters long with its newline, and resuming at 5 and adding one
  // heading makes the count 6.
  EXPECT_EQ(after.substr(0, 23), "<!-- labelCnt:  6: -->\n");
  EXPECT_NE(after.find("HREF=\"main_r.html#5\"target=\"main\">Six</A><br>\n"), std::string::npos);
}

TEST_F(Html, ContentsStopAtTheLargestCountTheirHeaderHolds) {
  open("big.html");
  HTML_useTOC(1);
  // Anchors count from 0, so 999 entries end at #998; the five headings past the limit get neither
  // an anchor nor a contents line.
  for (int i = 0; i < HTML_TOC_MAX + 5; i++) HTML_heading(1, "h");
  HTML_close();
  std::string toc = read("toc_big.html");
  EXPECT_EQ(toc.substr(0, 23), "<!-- labelCnt:999: -->\n");
  EXPECT_NE(toc.find("#998\""), std::string::npos);
  EXPECT_EQ(toc.find("#999\""), std::string::npos);
  std::string page = read("main_big.html");
  EXPECT_EQ(page.find("<a name=\"999\">"), std::string::npos);
  // Resuming a full contents file must not push the count to 1000, which would no longer fit the
  // field.
  HTML_resume((dir + "/big.html").c_str());
  HTML_heading(1, "more");
  HTML_close();
  EXPECT_EQ(read("toc_big.html").substr(0, 23), "<!-- labelCnt:999: -->\n");
}

// A cell conversion too long to copy still takes its argument (written
// without its width), and an unknown one ends the conversions (the rest of
// the format is written as text), so no later argument is matched with the
// wrong conversion.
TEST_F(Html, CellConversionsKeepTheirArguments) {
  // Seventy zeros and a width of 5 make a conversion of 73 characters.
  const std::string wide = "%" + std::string(70, '0') + "5d";
  open();
  HTML_startTable(3);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  HTML_cell(("%s|" + wide + "|%s").c_str(), "a", 42, "b");
  // Conversions stop at %y, so the 7 is never used and the rest appears as text, with its < still
  // escaped.
  HTML_cell("%s %y %d<", "c", 7);
  // Stars take arguments too: 3 and 1 print xyz as x padded to width 3. The overlong conversion
  // must use up both 9 and 2.5, though it prints as a plain %f, or the last %s would receive the
  // wrong argument.
  HTML_cell(("%*.*s|" + wide.substr(0, 60) + "*.2f|%s").c_str(), 3, 1, "xyz", 9, 2.5, "end");
#pragma GCC diagnostic pop
  HTML_endTable();
  EXPECT_EQ(HTML_close(), 1);
  EXPECT_EQ(body("p.html"), "<table class=\"\">\n<tr><td>a|42|b</td><td>c %y %d&lt;</td><td>  x|2.500000|end</td></table>\n");
}

// A page that cannot be written whole says so when it is closed.
TEST_F(Html, CloseReportsWriteErrors) {
  // On Linux this device opens normally but fails every write for lack of space. Buffered output
  // may not meet that error until it is flushed, so the result of the close is what counts.
  ASSERT_NE(HTML_open("/dev/full", "T", "", nullptr), nullptr);
  HTML_printf("text");
  EXPECT_EQ(HTML_close(), 0);
  // An earlier failure must not carry over to the next page.
  open();
  EXPECT_EQ(HTML_close(), 1);
}
