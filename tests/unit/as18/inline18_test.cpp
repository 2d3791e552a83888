// Function in-lining: requested and automatic copies, the labels of the
// copies, the callees that cannot be copied (1433), the callees kept and
// removed, and functions calling each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as18test.h"
#include "code.h"
#include "inline18.h"
#include "main.h"
#include "nodewords.h"
#include "vector.h"

namespace {

const char *const kCaller = "psect text0,class=CODE\n_main: call _f\ncall _f\nreturn\n__end_of_main:\n";

struct Result {
  std::string caller, callee;
  std::vector<int> messages;
};

// The caller text0 and the callee text1 through the in-lining step.
Result inlineAll(const std::string &source, int autoInline = 0, const char *keep = nullptr) {
  as18test::start(as18test::Options{});
  code_reset();
  asnyx18_reset();
  inline18_reset();
  gCode18.optimize = 1;
  gAsnyx18.autoInline = autoInline;
  if (keep != nullptr) {
    gAsnyx18.keep = vec_new();
    vec_add(gAsnyx18.keep, (void *)keep);
  }
  as18test::parseMore(source);
  Vector *code = vec_new();
  for (const char *name : {"text0", "text1", "text2"})
    if (sym_find(name) != nullptr || name[4] != '2') vec_add(code, sym_lookup(name, SYM_PSECT));
  inline18_run(code);
  vec_destroy(code);
  Result r{nodewords::words(sym_lookup("text0", SYM_PSECT)), nodewords::words(sym_lookup("text1", SYM_PSECT)),
           as18test::numbers()};
  if (gAsnyx18.keep != nullptr) vec_destroy(gAsnyx18.keep);
  gAsnyx18.keep = nullptr;
  return r;
}

}  // namespace

TEST(As18Inline, RequestedFunctionIsCopiedAtEachCallAndRemoved) {
  Result r = inlineAll(std::string(kCaller) +
                       "psect text1,class=CODE,inline\nglobal _f\n_f: incf 0x20,f,c\nfloop: decfsz 0x21,f,c\n"
                       "bra floop\nreturn\n__end_of_f:\n");
  EXPECT_EQ(r.caller,
            "_main: / iL1: / i1L_f: / incf / i1Lfloop: / decfsz / bra i1Lfloop / goto iL2 / iL2: / "
            "iL3: / i2L_f: / incf / i2Lfloop: / decfsz / bra i2Lfloop / goto iL4 / iL4: / return / __end_of_main:");
  // Its code is gone; the global "_" label stays.
  EXPECT_EQ(r.callee, "_f:");
  EXPECT_TRUE(r.messages.empty());
  // The copies stand at the call's line and carry the copy mark.
  OpNode *copy = sym_find("i1Lfloop")->s_label->op_next;
  EXPECT_TRUE(copy->op_flags & OP_INLINED);
  EXPECT_EQ(copy->op_line, 2u);
}

TEST(As18Inline, CalleesThatStay) {
  struct Case {
    const char *what, *callee;
    int autoInline;
    const char *keep;
    const char *caller, *calleeAfter;
    std::vector<int> messages;
  } cases[] = {
      {"no end label", "psect text1,class=CODE,inline\n_f: movwf 0x20,c\nreturn\n", 0, nullptr,
       "_main: / call _f / call _f / return / __end_of_main:", "_f: / movwf / return", {1433}},
      {"org", "psect text1,class=CODE,inline\n_f: movwf 0x20,c\norg 8\nreturn\n__end_of_f:\n", 0, nullptr,
       "_main: / call _f / call _f / return / __end_of_main:", "_f: / movwf / org / return / __end_of_f:", {1433}},
      {"rcall", "psect text1,class=CODE,inline\n_f: rcall g\nreturn\ng: return\n__end_of_f:\n", 0, nullptr,
       "_main: / call _f / call _f / return / __end_of_main:", "_f: / rcall g / return / g: / return / __end_of_f:",
       {1433}},
      {"8 bytes, automatic", "psect text1,class=CODE\n_f: movwf 0x20,c\nmovwf 0x21,c\nmovwf 0x22,c\nreturn\n__end_of_f:\n",
       1, nullptr, "_main: / call _f / call _f / return / __end_of_main:",
       "_f: / movwf / movwf / movwf / return / __end_of_f:", {}},
  };
  for (const Case &c : cases) {
    Result r = inlineAll(std::string(kCaller) + c.callee, c.autoInline, c.keep);
    EXPECT_EQ(r.caller, c.caller) << c.what;
    EXPECT_EQ(r.callee, c.calleeAfter) << c.what;
    EXPECT_EQ(r.messages, c.messages) << c.what;
  }
  // Reported once, at the function's label.
  inlineAll(std::string(kCaller) + cases[0].callee);
  ASSERT_EQ(as18test::gLines.size(), 1u);
  EXPECT_NE(as18test::gLines[0].find(": 7: (1433) function \"_f\" could not be inlined"), std::string::npos)
      << as18test::gLines[0];
}

TEST(As18Inline, AutomaticCopiesAndKeptCallees) {
  // 6 bytes: copied at each call, and kept.
  Result r = inlineAll(std::string(kCaller) +
                           "psect text1,class=CODE\n_f: movwf 0x20,c\nretlw 3\n__end_of_f:\n",
                       1);
  EXPECT_EQ(r.caller, "_main: / iL1: / i1L_f: / movwf / movlw / goto iL2 / iL2: / iL3: / i2L_f: / movwf / movlw / "
                      "goto iL4 / iL4: / return / __end_of_main:");
  EXPECT_EQ(r.callee, "_f: / movwf / retlw / __end_of_f:");
  EXPECT_EQ(sym_find("i1L_f")->s_label->op_next->op_next->op_1.value.v_offs, 3);
  // -B_f: copied where asked, and kept.
  r = inlineAll(std::string(kCaller) + "psect text1,class=CODE,inline\n_f: movwf 0x20,c\nreturn\n__end_of_f:\n", 0,
                "_f");
  EXPECT_EQ(r.caller.find("call"), std::string::npos);
  EXPECT_EQ(r.callee, "_f: / movwf / return / __end_of_f:");
}

TEST(As18Inline, FunctionsCallingEachOtherEnd) {
  Result r = inlineAll(std::string(kCaller) +
                       "psect text1,class=CODE,inline\n_f: call _g\nreturn\n__end_of_f:\n"
                       "psect text2,class=CODE,inline\n_g: call _f\nreturn\n__end_of_g:\n");
  // Each call of main: f's body, g's body in it, and the call of f that
  // would start again stays a call.
  EXPECT_EQ(r.caller,
            "_main: / iL1: / i1L_f: / iL5: / i3L_g: / call _f / goto iL6 / iL6: / goto iL2 / iL2: / "
            "iL3: / i2L_f: / iL7: / i4L_g: / call _f / goto iL8 / iL8: / goto iL4 / iL4: / return / __end_of_main:");
}
