// The USB description reader and the descriptor tables it writes: the exact
// text of a small device, the string table, the messages and their
// recovery, and the output compiled by the host C compiler.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "alert.h"
#include "testutil.h"
#include "usb.h"

namespace {

// Generation runs in a child process, so the errors counted for one description do not affect the
// next, and the messages can be compared as text.
class Usb : public testutil::ScratchTest {
 protected:
  // Generates from a description in a child; the C text (or "<missing>"),
  // a bar, the exit status the errors give and the messages.
  std::string run(const std::string &description) {
    std::string in = put("d.usb", description), out = path("d.c");
    // Output left by an earlier run is removed first; otherwise a run that writes nothing would
    // appear to have succeeded with the old text.
    unlink(out.c_str());
    testutil::ChildRun r = testutil::runInChild([&] {
      bool ok = generate_usb_descriptors(in.c_str(), out.c_str());
      // The status separates three outcomes: 2 when generation itself returns false, 1 when it
      // finishes but errors were reported, and 0 when there were none.
      exit(!ok ? 2 : alert_errorsOccurred() ? 1 : 0);
    });
    messages = r.err;
    // The status follows the last bar, so callers split on rfind('|') and need not care what the C
    // text contains.
    return read(out) + "|" + std::to_string(testutil::exitCode(r.status));
  }
  // Holds the messages of the latest run only, so a test must look at them before calling run
  // again.
  std::string messages;
};

// The input varies its form on purpose: keywords in both cases, "=" as well as a space before a
// value, decimal and hexadecimal numbers, and comments opened by # and ;. SERIAL stands before
// DEVICE, so it acts as a default for devices without their own.
const char *const kDemo =
    "# one device, one configuration, one interface, two endpoints\n"
    "SERIAL 0001\n"
    "DEVICE demo\n"
    "  USB 2.0\n"
    "  vid 0x04d8\n"
    "  PID=0x000A\n"
    "  RELEASE 1\n"
    "  ; the same text twice is one string\n"
    "  MANUFACTURER Acme\n"
    "  PRODUCT Demo\n"
    "  CONFIG main\n"
    "    POWER self,100\n"
    "    INTERFACE Demo\n"
    "      CLASS 3,1,2\n"
    "      ENDPOINT 1\n"
    "        DIR in\n"
    "        TYPE Interrupt\n"
    "        PACKETSIZE 64\n"
    "        INTERVAL 10\n"
    "      ENDENDPOINT\n"
    "      ENDPOINT 2\n"
    "        DIR out\n"
    "        TYPE bulk\n"
    "        PACKETSIZE 0x200\n"
    "      ENDENDPOINT\n"
    "    ENDINTERFACE\n"
    "  ENDCONFIG\n"
    "ENDDEVICE\n";

// The fixed text ahead of the first device. It defines USB_CONST before including mrusb.h, so the
// header can use that macro in its own declarations.
const char *const kHeader =
    "#ifndef USB_CONST\n#define\tUSB_CONST\tconst\n#endif\n\n\n"
    "#include\t<mrusb.h>\n\n"
    "/* This structure is defined in mrusb.h, here for reference only\n\n"
    "typedef struct\n{\n\tUSB_CONST unsigned char *\t\t\t\tdevice,\n\t\t\t\t\t\t\t* USB_CONST *\tconfigurations,\n"
    "\t\t\t\t\t\t\t* USB_CONST *\tstrings;\n\tUSB_CONST unsigned short*\t\t\t\tconf_sizes;\n"
    "\tunsigned char\t\t\t\t\t\t\tconf_cnt, string_cnt;\n}\tUSB_descriptor_table;\n"
    "*/\n\n";

// The sizes can be checked by hand. The device takes 18 bytes and the configuration 9 + 9 + 7 + 7
// = 32, so strings begin at 50. The language entry takes 4 and each four-letter string 2 + 4 * 2 =
// 10, giving offsets 50, 54, 64, 74 and 84 and a total of 94. Power is stored in units of 2 mA, so
// 100 becomes 0x32. "Demo" is string 2 for both the product and the interface, and the serial
// comes last as 4.
const char *const kDemoC =
    "// USB Device \"demo\"\n\n"
    "static USB_CONST unsigned char demo_data[] = {\n"
    "\t18, 1,\t\t\t// 18 byte device descriptor \n"
    "\t0x00, 0x02,\t\t// USB version\n"
    "\t0x00,0x00,0x00,\t\t// class,subclass,protocol\n"
    "\t64,\t\t\t// max packet size\n"
    "\t0xD8, 0x04,\t\t// Vendor ID: 0x4D8/1240\n"
    "\t0x0A, 0x00,\t\t// Product ID: 0xA/10\n"
    "\t0x01, 0x00,\t\t// Product release: 0x1/1\n"
    "\t1,\t\t\t// manufacturer: \"Acme\"\n"
    "\t2,\t\t\t// product: \"Demo\"\n"
    "\t4,\t\t\t// serial: \"0001\"\n"
    "\t1,\t\t\t// number of configurations\n\n"
    "\t// Configuration 1\n\n"
    "\t\t9, 2,\t\t// 9 byte configuration descriptor \n"
    "\t\t0x20, 0x00,\t// total size of conf/interface/endpoint descriptors = 32\n"
    "\t\t1,\t\t// number of interfaces in this configuration\n"
    "\t\t1,\t\t// configuration identifier\n"
    "\t\t3,\t\t// configuration name: \"main\"\n"
    "\t\t0xC0,\t\t// attributes: Wakeup=no; self powered\n"
    "\t\t0x32,\t\t// power=100mA\n\n"
    "\t\t// Interface 0\n"
    "\t\t\t9, 4,\t\t// 9 byte interface descriptor \n"
    "\t\t\t0,\t\t// interface identifier\n"
    "\t\t\t0,\t\t// alternate identifier\n"
    "\t\t\t2,\t\t// number of endpoints\n"
    "\t\t\t0x03,0x01,0x02,\t// class,subclass,protocol\n"
    "\t\t\t2,\t\t// interface name: \"Demo\"\n"
    "\t\t\t// Endpoint 1\n"
    "\t\t\t\t7, 5,\t\t// 7 byte endpoint descriptor \n"
    "\t\t\t\t0x81,\t\t// Endpoint number (in)\n"
    "\t\t\t\t0x03,\t\t// interrupt\n"
    "\t\t\t\t0x40, 0x00,\t// Max packet size 64\n"
    "\t\t\t\t10,\t\t// Latency/polling interval\n"
    "\t\t\t// Endpoint 2\n"
    "\t\t\t\t7, 5,\t\t// 7 byte endpoint descriptor \n"
    "\t\t\t\t0x02,\t\t// Endpoint number (out)\n"
    "\t\t\t\t0x02,\t\t// bulk\n"
    "\t\t\t\t0x00, 0x02,\t// Max packet size 512\n"
    "\t\t\t\t0,\t\t// Latency/polling interval\n"
    "\t// string descriptor 0: language ids\n"
    "\t4, 3, 9, 4,\n"
    "\t// string descriptor 1: \"Acme\"\n"
    "\t10, 3, 65, 0, 99, 0, 109, 0, 101, 0, \n"
    "\t// string descriptor 2: \"Demo\"\n"
    "\t10, 3, 68, 0, 101, 0, 109, 0, 111, 0, \n"
    "\t// string descriptor 3: \"main\"\n"
    "\t10, 3, 109, 0, 97, 0, 105, 0, 110, 0, \n"
    "\t// string descriptor 4: \"0001\"\n"
    "\t10, 3, 48, 0, 48, 0, 48, 0, 49, 0, \n"
    "\n};\n"
    "// sizeof table above should be 94\n\n"
    "// Access tables for this device\n"
    "\nstatic USB_CONST unsigned char * USB_CONST\tdemo_configurations[] =\n{\n"
    "\tdemo_data+18,\n"
    "};\n"
    "\nstatic USB_CONST unsigned short demo_conf_sizes[] =\n{\n"
    "\t32,\n"
    "};\n"
    "\nstatic USB_CONST unsigned char * USB_CONST\tdemo_strings[] =\n{\n"
    "\tdemo_data+50,\n\tdemo_data+54,\n\tdemo_data+64,\n\tdemo_data+74,\n\tdemo_data+84,\n"
    "};\n"
    "USB_CONST USB_descriptor_table\tdemo_table =\n{\n"
    "\tdemo_data,\n\tdemo_configurations,\n\tdemo_strings,\n\tdemo_conf_sizes,"
    "\t1, 5,\n};\n";

// The runtime's header as the generated text uses it.
const char *const kMrusbStub =
    "typedef struct\n{\n\tUSB_CONST unsigned char *device, * USB_CONST *configurations, * USB_CONST *strings;\n"
    "\tUSB_CONST unsigned short *conf_sizes;\n\tunsigned char conf_cnt, string_cnt;\n} USB_descriptor_table;\n";

}  // namespace

TEST_F(Usb, DescriptorTablesOfADevice) {
  // The whole output is compared, tabs and trailing spaces included, so a change to the layout of
  // the generated text must be made in these constants too.
  EXPECT_EQ(std::string(kHeader) + kDemoC + "|0", run(kDemo)) << messages;
  EXPECT_EQ("", messages);
}

// The generated text is C that the host compiler accepts with the runtime's header.
TEST_F(Usb, OutputCompiles) {
  // The second device adds what the demo lacks: a function block, a second configuration without
  // interfaces, and no strings for maker or product. Having two devices in one file also shows
  // that their static names do not collide.
  std::string twoDevices = std::string(kDemo) + "DEVICE other\nCONFIG c\nWAKEUP yes\nINTERFACE i\nDFU_FUNCTION\n"
                           "DOWNLOAD yes\nVERSION 1.1\nENDFUNCTION\nENDINTERFACE\nENDCONFIG\nCONFIG d\nENDCONFIG\nENDDEVICE\n";
  // Both calls use the same input, so the position of the bar found in one result fits the other.
  // The last run leaves d.c in place for the compiler.
  ASSERT_EQ("0", run(twoDevices).substr(run(twoDevices).rfind('|') + 1)) << messages;
  // The stub goes in the scratch directory, which the -I option below adds to the search path for
  // <mrusb.h>.
  put("mrusb.h", kMrusbStub);
  // The output's status has been checked by now, so a host without this compiler skips just the
  // compilation.
  if (access("/usr/bin/gcc", X_OK) != 0) GTEST_SKIP() << "no host C compiler";
  std::string inc = "-I" + dir, src = path("d.c");
  testutil::ChildRun r = testutil::runInChild([&] {
    // Standard output is sent to standard error, the stream kept in r.err, so whatever the
    // compiler prints shows up in the failure text.
    dup2(2, 1);
    // Only the syntax and types are checked and no object is written. Warnings count as errors,
    // except for unused variables, because nothing in the generated file uses its tables.
    execl("/usr/bin/gcc", "gcc", "-fsyntax-only", "-Wall", "-Werror", "-Wno-unused-variable", "-x", "c", inc.c_str(),
          src.c_str(), (char *)nullptr);
    // Reached only if execl fails; 127 then makes the status check below fail.
    _exit(127);
  });
  EXPECT_EQ(0, testutil::exitCode(r.status)) << r.err << read("d.c");
}

TEST_F(Usb, StringsSerialsAndFunctions) {
  // No serial of its own and no default: "Custom serial" one past the
  // strings, and a null entry that the program fills at run time.
  std::string c = run("DEVICE x\nPRODUCT P\nCONFIG P\nWAKEUP yes\nPOWER bus,9\nENDCONFIG\nENDDEVICE\n");
  // P is string 1 for both the product and the configuration, so the custom serial gets index 2.
  // An odd 9 mA is rounded up to 5 units of 2 mA, shown as 10mA. Strings begin at 18 + 9 = 27, the
  // next follows the 4-byte language entry at 31, and the null entry makes the count 3.
  for (const char *line : {"\t2,\t\t\t// Custom serial\n", "\t\t1,\t\t// configuration name: \"P\"\n",
                           "\t\t0xA0,\t\t// attributes: Wakeup=yes; bus powered\n", "\t\t0x05,\t\t// power=10mA\n",
                           "\tx_data+27,\n\tx_data+31,\n\t0,\n};\n", "\t1, 3,\n};\n"})
    EXPECT_NE(c.find(line), std::string::npos) << line << " in " << c;
  // A function descriptor: its seven bytes and its length in the total.
  c = run("DEVICE f\nPACKETSIZE 8\nCONFIG c\nINTERFACE i\nDFU_FUNCTION\nDETACH yes\nDOWNLOAD yes\nTIMEOUT 0x1234\n"
          "TRANSFER 8\nVERSION 1.2\nENDFUNCTION\nENDINTERFACE\nENDCONFIG\nENDDEVICE\n");
  // The total is 9 for the configuration, 9 for the interface and 9 for the function, or 27 =
  // 0x1B. After the length and type, DETACH and DOWNLOAD combine to 0x09, and the numbers follow
  // low byte first: 0x1234 as 0x34, 0x12 and version 1.2 as 0x02, 0x01.
  for (const char *line : {"\n\t\t\t// Function descriptor\n\t\t\t\t9, 0x21,\t// length and type\n"
                           "\t\t\t0x09, 0x34, 0x12, 0x08, 0x00, 0x02, 0x01, \n\n",
                           "\t\t0x1B, 0x00,\t// total size of conf/interface/endpoint descriptors = 27\n"})
    EXPECT_NE(c.find(line), std::string::npos) << line << " in " << c;
}

// Each bad line draws its message at its line and the file is still written.
TEST_F(Usb, MessagesAndRecovery) {
  const char *head = "DEVICE d\nCONFIG c\nINTERFACE i\n";
  const char *tail = "ENDINTERFACE\nENDCONFIG\nENDDEVICE\n";
  // Numeric limits are tried one step beyond the accepted range, such as 256 against 255 and 1025
  // against 1024. The block is closed properly after each bad line, so the message wanted is about
  // that line.
  const struct {
    std::string body;  // lines inside the interface; "@" puts them at device level instead
    const char *want;
  } cases[] = {
      {"ENDPOINT 0\nENDENDPOINT\n", ":4:(1237) endpoint 0 is pre-defined"},
      {"ENDPOINT 1\nDIR up\nENDENDPOINT\n", ":5:(1236) invalid argument to DIR: expected \"in\" or \"out\""},
      {"ENDPOINT 1\nTYPE fast\nENDENDPOINT\n", ":5:(1236) invalid argument to TYPE: "},
      {"ENDPOINT 1\nINTERVAL 256\nENDENDPOINT\n", ":5:(1236) invalid argument to INTERVAL: must be <= 255"},
      {"ENDPOINT 1\nPACKETSIZE 1025\nENDENDPOINT\n", ":5:(1236) invalid argument to PACKETSIZE: must be <= 1024"},
      {"DFU_FUNCTION\nTRANSFER 65\nENDFUNCTION\n", ":5:(1236) invalid argument to TRANSFER: "},
      {"DFU_FUNCTION\nUPLOAD maybe\nENDFUNCTION\n", ":5:(1236) invalid argument to UPLOAD: expected \"yes\" or \"no\""},
      {"DFU_FUNCTION\nVERSION x\nENDFUNCTION\n", ":5:(1236) invalid argument to VERSION: expected version number"},
      {"BOGUS 1\n", ":4:(1235) unknown keyword BOGUS"},
      {"@POWER mains,100\n", ":3:(1236) invalid argument to POWER: expected \"bus\" or \"self\""},
      {"@POWER bus,0\n", ":3:(1236) invalid argument to POWER: expected current draw in mA > 0"},
      {"@WAKEUP often\n", ":3:(1236) invalid argument to WAKEUP: expected \"yes\" or \"no\""},
  };
  for (const auto &c : cases) {
    std::string text;
    if (c.body[0] == '@')
      text = std::string("DEVICE d\nCONFIG c\n") + c.body.substr(1) + "ENDCONFIG\nENDDEVICE\n";
    else
      text = head + c.body + tail;
    std::string got = run(text);
    std::string flat;
    // Spaces are dropped from the messages, and from the wanted text below, so the match does not
    // depend on how messages are padded or aligned.
    for (char ch : messages)
      if (ch != ' ') flat += ch;
    std::string want;
    for (const char *p = c.want; *p; p++)
      if (*p != ' ') want += *p;
    EXPECT_NE(flat.find(want), std::string::npos) << c.body << ": " << messages;
    // The start of the fixed header shows that output was written; a missing file would begin with
    // "<missing>".
    EXPECT_EQ(got.substr(0, 20), std::string(kHeader).substr(0, 20)) << c.body;
    // Status 1, not 2: the error was counted, yet generation ran to its end.
    EXPECT_EQ("1", got.substr(got.rfind('|') + 1)) << c.body;
  }
  // ENDPOINT 0 keeps its number.
  EXPECT_NE(run(std::string(head) + "ENDPOINT 0\nENDENDPOINT\n" + tail).find("\t\t\t// Endpoint 0\n"), std::string::npos);
  // A device name becomes C identifiers: another name is refused and its device not written.
  std::string c = run("DEVICE my-dev\nENDDEVICE\nDEVICE ok\nENDDEVICE\n");
  // The hyphen makes my-dev unusable in names such as my-dev_data. The reader skips that device
  // and carries on, so the valid one after it still gets its table.
  EXPECT_NE(messages.find("(1236) invalid argument to DEVICE: expected a C identifier"), std::string::npos) << messages;
  EXPECT_EQ(c.find("my-dev"), std::string::npos) << c;
  EXPECT_NE(c.find("ok_table"), std::string::npos) << c;
  EXPECT_EQ("1", c.substr(c.rfind('|') + 1));
}

TEST_F(Usb, FilesThatCannotBeOpened) {
  // Here the input is missing. The second half uses a valid input and an output path in a
  // directory that does not exist, so the output must be the cause. Both failures share number
  // 140, and the wording after it tells them apart.
  testutil::ChildRun r = testutil::runInChild([&] {
    exit(generate_usb_descriptors(path("none.usb").c_str(), path("x.c").c_str()) ? 0 : 2);
  });
  EXPECT_EQ(2, testutil::exitCode(r.status));
  EXPECT_NE(r.err.find("(140) can't open USB file"), std::string::npos) << r.err;
  std::string in = put("d.usb", "DEVICE d\nENDDEVICE\n");
  r = testutil::runInChild([&] { exit(generate_usb_descriptors(in.c_str(), path("no/dir/x.c").c_str()) ? 0 : 2); });
  EXPECT_EQ(2, testutil::exitCode(r.status));
  EXPECT_NE(r.err.find("(140) can't open USB output file"), std::string::npos) << r.err;
}
