// The pass argument lists: entry order, null texts, owned texts and the
// macro form with its developer checks.
#include <gtest/gtest.h>

#include <string>

#include "arglist.h"
#include "llist.h"
#include "zeldebug.h"

namespace {

// Joins the entries from head to tail as text/flags with one space between them, so one comparison
// checks order, texts and flags together. An empty list gives an empty string.
std::string texts(const ArgList *l) {
  std::string r;
  for (ListNode *n = list_head(l->entries); n; n = list_next(n)) {
    const ArgEntry *e = (const ArgEntry *)list_data(n);
    r += std::string(e->text) + "/" + std::to_string(e->flags) + " ";
  }
  return r.empty() ? r : r.substr(0, r.size() - 1);
}

TEST(Arglist, OrderNullsAndOwnedTexts) {
  ArgList *l = arglist_new(4);
  EXPECT_EQ(4u, l->tool);
  EXPECT_EQ(0u, l->launchFlag);
  arglist_add(l, "-a");
  // Five calls with a null text follow, through the plain, owned, flagged and prepending forms.
  // The list must still hold just "-a" afterwards.
  arglist_add(l, nullptr);
  arglist_addOwned(l, nullptr);
  arglist_addFlaggedOwned(l, ARG_REPLACEABLE, nullptr);
  arglist_prependOwned(l, nullptr);
  arglist_prepend(l, nullptr);
  EXPECT_EQ("-a/0", texts(l));
  arglist_prepend(l, "A");
  arglist_prepend(l, "B");
  EXPECT_EQ("B/0 A/0 -a/0", texts(l));

  // The owned forms keep this pointer, so the array is static and writable. It backs three entries
  // at once, and the test relies on arglist_free leaving such texts alone.
  static char own[] = "-own";
  arglist_addOwned(l, own);
  arglist_addFlaggedOwned(l, ARG_REPLACEABLE, own);
  arglist_prependOwned(l, own);
  arglist_addf(l, "-n%d", 7);
  EXPECT_EQ("-own/0 B/0 A/0 -a/0 -own/0 -own/1 -n7/0", texts(l));
  const ArgEntry *first = (const ArgEntry *)list_data(list_head(l->entries));
  EXPECT_EQ(own, first->text);  // kept itself, not a copy
  arglist_free(l);
  arglist_free(nullptr);
}

TEST(Arglist, MacroForms) {
  ArgList *l = arglist_new(0);
  arglist_addMacro(l, "__CLANG__", nullptr);
  arglist_addMacro(l, "__CLANG__", "2");
  EXPECT_EQ("-D__CLANG__/0 -D__CLANG__=2/0", texts(l));
  arglist_free(l);
}

TEST(ArglistDeathTest, MacroPreconditionsUnderDeveloperChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each pair breaks one rule: an empty name, a name that already has -D, a name with "=", an
  // empty value, a value with "=".
  const char *bad[][2] = {{"", nullptr}, {"-DX", nullptr}, {"A=B", nullptr}, {"X", ""}, {"X", "1=2"}};
  for (auto &c : bad) {
    EXPECT_DEATH(
        {
          zeldebug_assertMode = ZDB_ASSERT_FATAL;
          ArgList *l = arglist_new(0);
          arglist_addMacro(l, c[0], c[1]);
        },
        "")
        << c[0];
  }
  // With the checks off nothing is tested.
  zeldebug_assertMode = ZDB_ASSERT_IGNORE;
  // An empty value still writes the "=", where a null value leaves it out.
  ArgList *l = arglist_new(0);
  arglist_addMacro(l, "X", "");
  EXPECT_EQ("-DX=/0", texts(l));
  arglist_free(l);
}

}  // namespace
