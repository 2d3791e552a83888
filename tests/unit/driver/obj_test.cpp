// The driver's object reader: records of the fixture objects (made by the
// test-only objwrite), a library walked entry by entry, and the link order
// of the modules by their references.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "alert.h"
#include "obj.h"
#include "stringcache.h"
#include "testutil.h"
#include "vector.h"

namespace {

class DriverObj : public testutil::ScratchTest {
 protected:
  // An object from objwrite's description.
  std::string object(const std::string &name, const std::string &desc) {
    std::string d = put(name + ".desc", desc), o = path(name);
    std::string cmd = std::string(ORVIK_STAGE) + "/nyx/bin/objwrite " + d + " " + o;
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    return o;
  }
  // A library of the named module files, with empty symbol lists.
  std::string library(const std::string &name, const std::vector<std::pair<std::string, std::string>> &modules) {
    std::string dir, data;
    for (const auto &m : modules) {
      std::string body = testutil::readFile(m.second, "");
      uint32_t size = (uint32_t)body.size();
      dir += std::string("\0\0\0\0", 4);
      for (int k = 0; k < 4; k++) dir += (char)(size >> (8 * k));
      dir += std::string(4, '\0') + m.first + std::string(1, '\0');
      data += body;
    }
    std::string head;
    head += (char)(dir.size() & 0xFF);
    head += (char)((dir.size() >> 8) & 0xFF);
    head += (char)modules.size();
    head += '\0';
    return put(name, head + dir + data);
  }
  // A module that defines each of defs and references each of refs.
  std::string module(const std::string &name, const std::vector<std::string> &defs, const std::vector<std::string> &refs,
                     const std::string &ident = "IDENT") {
    std::string d = ident + "\nPSECT 0x10 text\n";
    for (const std::string &s : defs) d += "SYM 0 0x10 text " + s + "\n";
    for (const std::string &s : refs) {
      // A complex item: range key "k", then the symbol, then the end.
      std::string hex = "00 00 F0 13 6B 00 20";
      for (char c : s) hex += stringcache_printf(" %02X", (unsigned char)c);
      d += "RAW 3 " + hex + " 00 00\n";
    }
    return object(name, d + "END\n");
  }
};

// The order obj_orderModules gives the files, and the child's messages.
std::string order(const std::vector<std::string> &files, const std::string &dir) {
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);
    dup2(err, 1);
    Vector *v = vec_new();
    for (const std::string &f : files) vec_add(v, stringcache_add(f.c_str()));
    obj_orderModules(v);
    std::string s;
    for (uint32_t i = 0; i < vec_size(v); i++) {
      std::string f = (const char *)vec_elementAt(v, i);
      s += (f.rfind(dir + "/", 0) == 0 ? f.substr(dir.size() + 1) : f) + " ";
    }
    fflush(nullptr);
    dprintf(err, "=%s", s.c_str());
  });
  return r.err;
}

}  // namespace

TEST_F(DriverObj, LinkOrder) {
  // No arcs: last, highest serial (latest read) first.
  std::string a = module("a.obj", {}, {}), b = module("b.obj", {}, {}), c = module("c.obj", {}, {});
  EXPECT_EQ(order({a, b, c}, dir), "=c.obj b.obj a.obj ");
  // m is referenced by three: the middle of its group, the others alternating around it.
  std::string m = module("m.obj", {"_x"}, {}), r1 = module("r1.obj", {}, {"_x"}), r2 = module("r2.obj", {}, {"_x"}),
              r3 = module("r3.obj", {}, {"_x"});
  EXPECT_EQ(order({a, m, r1, r2, r3}, dir), "=r2.obj m.obj r3.obj r1.obj a.obj ");
}

TEST_F(DriverObj, Libraries) {
  std::string a = module("a.obj", {}, {}), l1 = module("l1.obj", {"_y"}, {});
  std::string junk = put("junk.parn", "not an object at all");
  std::string lib = library("u.lib", {{"l1.obj", l1}, {"x.parn", junk}});
  // Unreferenced: the library is appended unchanged, no librarian runs, and
  // the intermediate-code module is not read.
  std::string got = order({a, lib}, dir);
  EXPECT_EQ(got, "=a.obj u.lib ");
}

TEST_F(DriverObj, FunctionInformationAndIdentOrders) {
  // FNARG and FNBREAK carry two names each; the FNSIZE after them reads right.
  std::string f = object("f.obj",
                         "IDENT\nRAW 12 02 61 00 62 00 09 63 00 64 00 03 65 00 01 00 08 01 00 02 00 04 66 00"
                         " 05 67 00 10 00 00 00 20 00 00 00\nEND\n");
  std::string other = module("o.obj", {}, {}, "IDENT 1 0 2 3 0 1");
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);
    dup2(err, 1);
    Vector *libs = vec_new();
    obj_readFile(f.c_str(), libs);
    Vector *infos = obj_fnInfos();
    std::string s;
    for (uint32_t i = 0; i < vec_size(infos); i++) {
      ObjFnInfo *fi = (ObjFnInfo *)vec_elementAt(infos, i);
      s += stringcache_printf("%s %u %u;", fi->name, fi->first, fi->second);
    }
    obj_readFile(other.c_str(), libs);
    fflush(nullptr);
    dprintf(err, "=%s", s.c_str());
  });
  // The first two byte positions differ: one 503 for each.
  EXPECT_EQ(r.err, "(503) ident records do not match\n(503) ident records do not match\n=g 16 32;") << r.err;
}

TEST_F(DriverObj, NamesThatRunPastTheBody) {
  std::string f = object("p.obj", "IDENT\nRAW 4 00 00 00 00 10 00 74 65 78 74 00 6E 6F 6E 75 6C\nEND\n");
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);
    dup2(err, 1);
    Vector *libs = vec_new();
    obj_readFile(f.c_str(), libs);
    Vector *syms = obj_symbols();
    fflush(nullptr);
    dprintf(err, "=%u", vec_size(syms));
  });
  EXPECT_EQ(r.err, "(1044) end of file encountered\n=0") << r.err;
}

TEST_F(DriverObj, BadRecords) {
  struct Case {
    const char *desc, *message;
  } cases[] = {
      {"IDENT\n", "(505) no end record found inobject file"},
      {"IDENT\nRAWFILL 5 510 0\nEND\n", "(506) object file record too long: 3+510"},
      {"IDENT\nRAW 12 0A 61 00\nEND\n", "(375) unknown FNREC type \"10\""},
      {"IDENT\nRAW 3 00 00 F0 63 00\nEND\n", "(512) unknown complex operator 0x63"},
  };
  for (const Case &c : cases) {
    std::string f = object("bad.obj", c.desc);
    testutil::ChildRun r = testutil::runInChild([&] {
      int err = dup(2);
      dup2(err, 1);
      setvbuf(stdout, nullptr, _IONBF, 0);  /* a fatal message ends the child at once */
      Vector *libs = vec_new();
      obj_readFile(f.c_str(), libs);
      fflush(nullptr);
    });
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.desc << ": " << r.err;
  }
}
