// Growable buffers: content and terminator through every kind of append,
// doubling growth, record arrays that keep their records across moves, and
// sizes that cannot be held ending the run with fatal 296.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer.h"

namespace {

TEST(Buffer, AppendsKeepContentAndTerminator) {
  Buf b = BUF_INIT;
  EXPECT_STREQ("", buf_cstr(&b));
  buf_puts(&b, "x = ");
  buf_printf(&b, "%d%s", 42, "!");
  buf_putc(&b, '\n');
  buf_append(&b, "\0z", 2);  // a 0 byte is content like any other
  ASSERT_EQ(10u, b.len);
  EXPECT_EQ(std::string("x = 42!\n\0z", 10), std::string(b.data, b.len));
  EXPECT_EQ(0, b.data[b.len]);
  buf_clear(&b);
  EXPECT_STREQ("", buf_cstr(&b));
  size_t cap = b.cap;
  buf_printf(&b, "%s", "");  // an empty result leaves the buffer as it is
  EXPECT_EQ(0u, b.len);
  // Longer than any scratch size: printf output is never cut.
  std::string big(10000, 'q');
  buf_printf(&b, "<%s>", big.c_str());
  EXPECT_EQ("<" + big + ">", buf_cstr(&b));
  EXPECT_GE(b.cap, cap);
  char *s = buf_take(&b);
  EXPECT_EQ(10002u, strlen(s));
  EXPECT_EQ(nullptr, b.data);
  EXPECT_EQ(0u, b.len);
  free(s);
  s = buf_take(&b);  // an empty buffer still gives a string
  EXPECT_STREQ("", s);
  free(s);
  buf_free(&b);
}

TEST(Buffer, GrowthDoubles) {
  Buf b = BUF_INIT;
  int moves = 0;
  size_t cap = 0;
  for (int i = 0; i < 100000; i++) {
    buf_putc(&b, 'a' + i % 26);
    if (b.cap != cap) moves++, cap = b.cap;
  }
  EXPECT_LE(moves, 14);  // 16, 32, ... 131072
  EXPECT_EQ(100000u, b.len);
  EXPECT_EQ('a' + 99999 % 26, b.data[99999]);
  buf_free(&b);

  struct Case {
    size_t cap, need, unit, want;
  } cases[] = {
      {0, 1, 1, 16}, {16, 17, 1, 32}, {16, 100, 1, 128}, {64, 10, 1, 64},
      {0, 5, 8, 16}, {SIZE_MAX / 2 + 1, SIZE_MAX, 1, SIZE_MAX},  // doubling would wrap: exactly the need
  };
  for (const Case &c : cases) EXPECT_EQ(c.want, buf_grow(c.cap, c.need, c.unit)) << c.cap << " " << c.need;
}

struct Rec {
  uint64_t key;
  const char *name;
  int flags;
};

TEST(Buffer, RecordArrayKeepsRecords) {
  BufArray a;
  buf_arrayInit(&a, sizeof(Rec));
  for (uint64_t i = 0; i < 5000; i++) {
    Rec *r = (Rec *)buf_arrayPush(&a);
    EXPECT_EQ(0, r->flags);  // new records start zeroed
    EXPECT_EQ(nullptr, r->name);
    r->key = i * 3;
    r->flags = (int)i;
  }
  ASSERT_EQ(5000u, a.count);
  for (size_t i = 0; i < a.count; i++) ASSERT_EQ(i * 3, BUF_AT(&a, Rec, i)->key);
  buf_arrayTruncate(&a, 2);
  EXPECT_EQ(2u, a.count);
  Rec *r = (Rec *)buf_arrayPush(&a);
  EXPECT_EQ(0u, r->key);  // a reused slot is zeroed again
  size_t cap = a.cap;
  buf_arrayReserve(&a, 10);
  EXPECT_EQ(cap, a.cap);
  buf_arrayFree(&a);
  EXPECT_EQ(0u, a.count);
}

void reserveTooManyRecords() {
  BufArray a;
  buf_arrayInit(&a, 64);
  buf_arrayReserve(&a, SIZE_MAX / 32);
}

TEST(BufferDeathTest, SizesThatCannotBeHeldAreFatal) {
  EXPECT_EXIT(
      {
        Buf b = {};  // the zeroed form is an empty buffer too
        buf_putc(&b, 'x');
        buf_reserve(&b, SIZE_MAX);
      },
      ::testing::ExitedWithCode(1), "\\(296\\)");
  EXPECT_EXIT(reserveTooManyRecords(), ::testing::ExitedWithCode(1), "\\(296\\)");
  EXPECT_EXIT(buf_grow(0, SIZE_MAX / 8 + 1, 8), ::testing::ExitedWithCode(1), "\\(296\\)");
}

}  // namespace
