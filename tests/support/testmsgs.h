// A test program's own built-in message table.  The generated table of the
// real programs is the text's byte length (32-bit little-endian) followed by
// the text; ORVIK_TEST_MSG_TABLE(TEXT) defines alert_builtinMsgs from a string
// literal in the same layout, with the length computed at compile time:
//
//   #define TEST_DB "# Test messages\n" "100\tE\tbad thing %s\n"
//   ORVIK_TEST_MSG_TABLE(TEST_DB);
//
// Use it at namespace scope in the one test file of a program that takes the
// place of the generated table (the test then links no alert_msgtable).
#ifndef ORVIK_TESTMSGS_H
#define ORVIK_TESTMSGS_H

#include <cstddef>

namespace testutil {

// The table's bytes: the length, the text and its terminating 0 (which
// alert also expects after the text).  All members are bytes: no padding.
template <size_t N>
struct MsgTableImage {
  unsigned char length[4];
  char text[N];
};

template <size_t N>
constexpr MsgTableImage<N> msgTableImage(const char (&text)[N]) {
  static_assert(N - 1 <= 0xFFFFFFFFu, "the length prefix holds 32 bits");
  MsgTableImage<N> m{};
  for (size_t i = 0; i < 4; i++) m.length[i] = (unsigned char)(((N - 1) >> (8 * i)) & 0xFF);
  for (size_t i = 0; i < N; i++) m.text[i] = text[i];
  return m;
}

}  // namespace testutil

// The object is given the symbol name alert_builtinMsgs, the name alert reads.
#define ORVIK_TEST_MSG_TABLE(TEXT)                                                                      \
  extern const testutil::MsgTableImage<sizeof(TEXT)> orvik_testMsgTable __asm__("alert_builtinMsgs"); \
  constexpr testutil::MsgTableImage<sizeof(TEXT)> orvik_testMsgTable = testutil::msgTableImage(TEXT)

#endif
