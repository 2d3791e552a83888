// Instruction lists: comments that move when a node is freed, pending
// comment lines and the ";!" summary file (which leaves no file behind),
// label users kept in order without duplicates, which unused labels are
// deleted, insertions with their C positions and line marks, and the
// labels put before a node.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "astarget.h"
#include "astest.h"
#include "vector.h"

namespace {

std::vector<std::string> lines(const OpNode *n) {
  std::vector<std::string> out;
  if (n->op_comment != nullptr)
    for (uint32_t i = 0; i < vec_size(n->op_comment); i++) out.push_back((const char *)vec_elementAt(n->op_comment, i));
  return out;
}

OpNode *append(AsmSymbol *ps, uint32_t type) {
  OpNode *n = op_alloc();
  n->op_type = type;
  op_append(ps, n);
  return n;
}

OpNode *label(AsmSymbol *ps, const char *name, uint64_t flags = 0, uint32_t refs = 0) {
  OpNode *n = append(ps, OPT_LABEL);
  AsmSymbol *s = sym_lookup(name, SYM_ORDINARY);
  s->s_flags = flags;
  s->s_refcount = refs;
  s->s_label = n;
  n->op_label = s;
  return n;
}

}  // namespace

TEST(AsList, CommentsAndSummary) {
  astest::start();
  AsmSymbol *ps = sym_lookup("text0", SYM_PSECT);
  init_summary_comments("; one");
  init_summary_comments(";! summary a");
  init_summary_comments("; two");
  init_summary_comments(";! summary b");
  OpNode *a = append(ps, TK_NOOPER);
  a->op_comment = list_takePending();
  EXPECT_EQ(lines(a), (std::vector<std::string>{"\n", "; one\n", "; two\n"}));
  init_summary_comments("; three");
  OpNode *b = append(ps, TK_NOOPER);
  b->op_comment = list_takePending();
  EXPECT_EQ(list_takePending(), nullptr);

  // Freeing a moves its lines after b's own.
  op_free(a);
  EXPECT_EQ(lines(b), (std::vector<std::string>{"\n", "; three\n", "\n", "; one\n", "; two\n"}));
  EXPECT_EQ(list_first(ps->s_psect.p_node), b);

  char path[] = "/tmp/aslistXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *out = fdopen(fd, "w+");
  emit_summary_comments(1, out);
  emit_summary_comments(0, out);
  rewind(out);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, out);
  fclose(out);
  unlink(path);
  EXPECT_EQ(std::string(buf, n), " summary a\n summary b\n;! summary a\n;! summary b\n");

  std::string summary = gList.summaryName;
  struct stat st;
  EXPECT_EQ(stat(summary.c_str(), &st), 0);
  list_reset();
  EXPECT_NE(stat(summary.c_str(), &st), 0) << "the summary file remains";
  EXPECT_TRUE(astest::numbers().empty());
}

TEST(AsList, UsersAndLabelDeletion) {
  astest::start();
  AsmSymbol *ps = sym_lookup("text0", SYM_PSECT);
  OpNode *used = label(ps, "used");
  OpNode *plain = label(ps, "plain");
  OpNode *global = label(ps, "entry", SF_GLOBAL);
  OpNode *external = label(ps, "ext", SF_EXTERN);
  OpNode *kept = label(ps, "kept", 0, SYM_KEEP_COUNT);
  OpNode *end = label(ps, "__end_of_main");
  OpNode *jumps[3];
  for (OpNode *&j : jumps) {
    j = append(ps, TK_GOTO);
    expr_setSymbol(&j->op_1.value, used->op_label, 0);
  }
  psect_buildUsers(ps);
  psect_buildUsers(ps);  // a second build adds nothing
  ASSERT_NE(used->op_users, nullptr);
  ASSERT_EQ(vec_size(used->op_users), 3u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(vec_elementAt(used->op_users, i), jumps[i]);
  EXPECT_TRUE(global->op_label->s_flags & SF_LABELSEEN);
  label_removeUser(jumps[1], used);
  label_addUser(jumps[1], used);
  EXPECT_EQ(vec_elementAt(used->op_users, 2), jumps[1]);

  // plain goes; __end_of_main stays and counts; the global, external and
  // kept labels stay and do not count.
  EXPECT_EQ(psect_deleteUnusedLabels(ps), 2u);
  EXPECT_EQ(plain->op_serial, 0u);
  EXPECT_TRUE(plain->op_label->s_flags & SF_UNDEFINED);
  EXPECT_EQ(gList.removedLabels, 1u);
  for (OpNode *n : {used, global, external, kept, end}) EXPECT_NE(n->op_serial, 0u) << n->op_label->s_name;
  EXPECT_EQ(label_delete(global), 0);
  EXPECT_FALSE(global->op_label->s_flags & SF_UNDEFINED);

  // A freed jump leaves its label's users.
  op_free(jumps[0]);
  EXPECT_EQ(vec_size(used->op_users), 2u);
  psect_freeUsers(ps);
  EXPECT_EQ(used->op_users, nullptr);
}

TEST(AsList, InsertionLabelsAndLineMarks) {
  astest::start();
  AsmSymbol *ps = sym_lookup("text0", SYM_PSECT);
  OpNode *a = append(ps, TK_NOOPER);
  a->op_cfile = "m.c";
  a->op_cline = 7;

  // Without a listing a new node takes the C position of the one it follows,
  // unless it has its own.
  OpNode *b = op_insertAfter(a, op_alloc());
  EXPECT_EQ(b->op_psect, ps);
  EXPECT_STREQ(b->op_cfile, "m.c");
  EXPECT_EQ(b->op_cline, 7u);
  OpNode *own = op_alloc();
  own->op_cfile = "n.c";
  op_insertAfter(b, own);
  EXPECT_STREQ(own->op_cfile, "n.c");
  EXPECT_EQ(op_lastLineMark(), nullptr);

  // A label before a label is that label; elsewhere a generated one is put
  // in, defined here and counted as used.
  OpNode *first = op_labelBefore(b);
  ASSERT_EQ(first->op_type, (uint32_t)OPT_LABEL);
  EXPECT_EQ(a->op_next, first);
  EXPECT_EQ(first->op_next, b);
  EXPECT_EQ(first->op_psect, ps);
  AsmSymbol *s = first->op_label;
  EXPECT_EQ(s->s_label, first);
  EXPECT_EQ(s->s_defpsect, ps);
  EXPECT_FALSE(s->s_flags & SF_UNDEFINED);
  EXPECT_GE(s->s_refcount, 1u);
  EXPECT_TRUE(first->op_flags & OP_REACHED);
  EXPECT_EQ(op_labelBefore(b), first);

  // With a listing and no optimizer, the nodes made while one line is read
  // share one mark, which records the file offset after that line, also
  // after an include has come and gone.
  char top[] = "/tmp/aslistmXXXXXX", inc[] = "/tmp/aslistiXXXXXX";
  for (auto [path, text] : {std::pair<char *, const char *>{top, "a\nb\n"}, {inc, "x\ny\nz\n"}}) {
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text, strlen(text)), (ssize_t)strlen(text));
    close(fd);
  }
  ASSERT_TRUE(scan_include(top));
  EXPECT_EQ(yylex(), T_IDENT);
  ASSERT_TRUE(scan_include(inc));
  for (int t : {T_IDENT, T_EOL, T_IDENT, T_EOL, T_IDENT, T_EOL}) EXPECT_EQ(yylex(), t);
  EXPECT_EQ(yylex(), T_IDENT);  // b, line 2 of the main file
  unlink(top);
  unlink(inc);
  gList.listing = 1;
  OpNode *c = op_insertAfter(own, op_alloc());
  OpNode *d = op_insertAfter(c, op_alloc());
  LineMark *m = op_lastLineMark();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(c->op_lineMark, m);
  EXPECT_EQ(d->op_lineMark, nullptr);
  EXPECT_EQ(vec_size(gList.lineMarks), 1u);
  EXPECT_STREQ(m->lm_file, top);
  EXPECT_EQ(m->lm_line, 2u);
  EXPECT_EQ(m->lm_node, c);
  EXPECT_EQ(m->lm_offset, 4u);
  gList.optimize = 1;  // the optimizer's insertions make no marks
  op_insertAfter(d, op_alloc());
  EXPECT_EQ(vec_size(gList.lineMarks), 1u);
  EXPECT_EQ(op_addLineMark("", 3, nullptr), nullptr);
  EXPECT_EQ(op_addLineMark("f.as", 0, nullptr), nullptr);
}
