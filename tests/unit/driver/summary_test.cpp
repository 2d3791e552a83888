// The report step's files: the summary files beside the output, the digest
// lines after the last one, the memory XML and its name, an unopenable
// summary file, and the function report appended to the map.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "driver.h"
#include "input.h"
#include "lists.h"
#include "shahash.h"
#include "summary.h"
#include "testutil.h"
#include "util.h"

namespace {

// The tests share one small target held in the driver's global state: three memory spaces and a
// placeholder output file. Working inside the scratch directory lets them use plain relative names
// such as t.hex.
class Summary : public testutil::ScratchDirTest {
 protected:
  // The order matters: the scratch directory must exist before t.hex is written, and driver_reset
  // must come before the spaces are added, since it would otherwise act on the new lists.
  void SetUp() override {
    ScratchDirTest::SetUp();
    driver_reset();
    MemorySpace code = {"code", 0, "Program space", nullptr, UNIT_BYTE, nullptr, 0, 0, {0, 0}};
    MemorySpace data = {"data", 1, "Data space", nullptr, UNIT_BYTE, nullptr, 0, 0, {0, 0}};
    MemorySpace id = {"idloc", 5, "ID Location space", nullptr, UNIT_BYTE, nullptr, 0, 0, {0, 0}};
    MemoryClass *c = add_class(add_memory_space(&co.spaces, &code), "CODE", UNIT_BYTE, 0, 0, 0);
    // The range is inclusive, so 0 to 0xFFFF is 65536 bytes, which the summary shows as 10000h and
    // the XML as a length of 65536.
    add_class_range(c, LIST_TOTAL, 0, 0xFFFF, 0);
    // The final 2 is the size that the reports give back as used 2h, leaving 65536 - 2 = 65534
    // free.
    add_psect(c, "text", UNIT_BYTE, nullptr, 0, 0, 2);
    // 0 to 0xEFF is 0xF00, or 3840 bytes. Nothing is placed here, so the expected use is zero.
    add_class_range(add_class(add_memory_space(&co.spaces, &data), "BANK0", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0, 0xEFF, 0);
    add_class_range(add_class(add_memory_space(&co.spaces, &id), "IDLOC", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0x200000,
                    0x200007, 0);
    set_output_name("t");
    put("t.hex", ":00000001FF\n");
  }
  // Works out the expected digest from the same t.hex the report step reads. 1 selects SHA-1 and
  // other values SHA-256; the digest buffer belongs to the caller, so it is freed once the hex
  // text has been made.
  std::string hexDigest(int which) {
    FILE *f = fopen("t.hex", "rb");
    uint8_t *d = which == 1 ? sha1_stream(f) : sha256_stream(f);
    fclose(f);
    std::string r = which == 1 ? sha1_hex(d) : sha256_hex(d);
    free(d);
    return r;
  }
};

TEST_F(Summary, FilesDigestsAfterTheLastAndXml) {
  co.summary = SUM_MEM | SUM_FILE | SUM_SHA1 | SUM_SHA256 | SUM_XML;
  // The child's files stay on disk for the parent to read, while its error output and exit status
  // come back in r.
  testutil::ChildRun r = testutil::runInChild([&] { print_summaries(co.spaces, 1); });
  EXPECT_EQ(0, r.status) << r.err;
  std::string mum = read("t.mum");
  EXPECT_NE(std::string::npos,
            mum.find("Memory Summary:\n    Program space        used     2h (     2) of 10000h bytes   (  0.0%)\n"
                     "    Data space           used     0h (     0) of   F00h bytes   (  0.0%)\n"))
      << mum;
  // The digest lines follow the summary in the last file written.
  EXPECT_NE(std::string::npos, mum.find("\nHEX SHA1: " + hexDigest(1) + "\nHEX SHA256: " + hexDigest(256) + "\n")) << mum;
  std::string xml = read("memory.xml");
  for (const char *want : {"<memory name=\"program\">", "<units>bytes</units>", "<length>65536</length>",
                           "<used>2</used>", "<free>65534</free>", "<length>3840</length>"})
    EXPECT_NE(std::string::npos, xml.find(want)) << want << "\n" << xml;
  // The short XML form leaves the ID space out, whereas the full form in the next test lists it.
  EXPECT_EQ(std::string::npos, xml.find("ID Location")) << xml;
}

TEST_F(Summary, XmlFullNamesAndSummaryDir) {
  co.summary = SUM_XMLFULL;
  // No such path exists yet, so the name is taken as the XML file itself. An existing directory,
  // tried next, receives memory.xml instead.
  co.summarydir = "out.xml";
  print_summaries(co.spaces, 1);
  std::string xml = read("out.xml");
  for (const char *want : {"<memory name=\"Program space\">", "<memory name=\"Data space\">",
                           "<memory name=\"ID Location space\">"})
    EXPECT_NE(std::string::npos, xml.find(want)) << want << "\n" << xml;
  ASSERT_EQ(0, mkdir("sum", 0755));
  co.summarydir = "sum";
  print_summaries(co.spaces, 1);
  EXPECT_NE("<missing>", read("sum/memory.xml"));
  // Cleared so that the name taken from the input file decides where the XML goes.
  co.summarydir = nullptr;
  put("in.xml", "");
  classify_driver_input("in.xml");  // an .xml input names the file
  print_summaries(co.spaces, 1);
  EXPECT_NE(std::string::npos, read("in.xml").find("<memory name=\"Program space\">"));
}

TEST_F(Summary, UnopenableFileGoesToTheMessageOutput) {
  ASSERT_EQ(0, mkdir("t.mum", 0755));  // cannot be written as a file
  co.summary = SUM_MEM | SUM_FILE;
  testutil::ChildRun r = testutil::runInChild([&] { print_summaries(co.spaces, 1); });
  EXPECT_NE(std::string::npos, r.err.find("(892) can't open memory usage map file")) << r.err;
}

TEST_F(Summary, FunctionReportAppended) {
  put("f.txt", ";;*** function _main\n;; in file \"main.c\"\nplain\n");
  FILE *map = fopen("l.map", "w");
  fputs("MAP\n", map);
  // The map is read back without an fclose here, so the comparison relies on the call having
  // flushed or closed the stream. The leading ";;" is stripped from report lines, and a line
  // without it is copied as it stands.
  print_function_report(map, "f.txt");
  EXPECT_EQ("MAP\n\n\nFUNCTION INFORMATION:\n*** function _main\n in file \"main.c\"\nplain\n", read("l.map"));
  map = fopen("m.map", "w");
  print_function_report(map, "absent.txt");  // a missing file adds nothing
  EXPECT_EQ("", read("m.map"));
}

}  // namespace
