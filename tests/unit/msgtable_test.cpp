// The English message database as shipped: its layout, the set of message
// numbers it holds, the totals by type and warning level, and the texts
// that the programs rely on word for word.  The file is read here with its
// own small parser, so a fault in the table is told apart from a fault in
// the message module that loads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char *kPath = ORVIK_SOURCE_DIR "/data/dat/en_msgs.txt";

struct Entry {
  long number;
  char kind;  // 'F', 'E', 'M' or 'W'
  int level;  // warnings only
  std::string text;
};

struct Table {
  bool opened = false;
  int leadingComments = 0;
  std::vector<std::string> faults;  // one per malformed line
  std::vector<Entry> entries;
};

bool isDelim(char c) { return c == ' ' || c == '\t'; }

// One data line: number, blanks or tabs, the type field, exactly one
// delimiter, then the text up to the end of the line.
bool parseLine(const std::string &line, Entry *e) {
  size_t i = 0;
  while (i < line.size() && isDelim(line[i])) i++;
  size_t start = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') i++;
  if (i == start || i - start > 5 || i == line.size() || !isDelim(line[i])) return false;
  e->number = strtol(line.c_str() + start, nullptr, 10);
  while (i < line.size() && isDelim(line[i])) i++;
  start = i;
  while (i < line.size() && !isDelim(line[i])) i++;
  std::string type = line.substr(start, i - start);
  if (type.empty() || i == line.size()) return false;
  i++;  // the single delimiter that ends the type field
  e->text = line.substr(i);
  if (e->text.empty()) return false;
  e->level = 0;
  if (type == "F" || type == "f") {
    e->kind = 'F';
  } else if (type == "E" || type == "e") {
    e->kind = 'E';
  } else if (type == "M" || type == "m") {
    e->kind = 'M';
  } else {
    char *end;
    long lv = strtol(type.c_str(), &end, 10);
    if (*end != '\0' || (type[0] != '-' && (type[0] < '0' || type[0] > '9')) || lv < -9 || lv > 9)
      return false;
    e->kind = 'W';
    e->level = (int)lv;
  }
  return true;
}

const Table &table() {
  static Table t;
  static bool loaded = false;
  if (loaded) return t;
  loaded = true;
  std::ifstream in(kPath, std::ios::binary);
  t.opened = in.good();
  std::string line;
  bool inHeader = true;
  int lineNo = 0;
  while (std::getline(in, line)) {
    lineNo++;
    // The reader takes at most 255 characters of a line at a time.
    if (line.size() + 1 > 255) t.faults.push_back("line " + std::to_string(lineNo) + " too long");
    if (!line.empty() && line[0] == '#') {
      if (inHeader) t.leadingComments++;
      else t.faults.push_back("comment among the messages at line " + std::to_string(lineNo));
      continue;
    }
    inHeader = false;
    if (!line.empty() && line.back() == '\r') t.faults.push_back("carriage return at line " + std::to_string(lineNo));
    Entry e;
    if (!parseLine(line, &e)) {
      t.faults.push_back("malformed line " + std::to_string(lineNo) + ": " + line);
      continue;
    }
    t.entries.push_back(e);
  }
  return t;
}

// The message numbers the table holds below kOwnFirst, as inclusive ranges.
// Numbers from kOwnFirst up are the toolchain's own messages, added as its
// programs need them: they are checked for order and form only.
const long kRanges[][2] = {
    {1, 4},       {100, 135},   {137, 141},   {144, 144},   {146, 153},   {155, 159},   {161, 177},
    {179, 234},   {236, 249},   {251, 303},   {306, 340},   {343, 350},   {352, 376},   {378, 384},
    {387, 395},   {397, 398},   {400, 400},   {402, 410},   {412, 425},   {427, 432},   {434, 456},
    {459, 461},   {463, 495},   {497, 516},   {520, 526},   {528, 529},   {593, 596},   {599, 614},
    {616, 616},   {618, 627},   {629, 671},   {673, 674},   {677, 718},   {720, 724},   {726, 755},
    {757, 769},   {772, 774},   {776, 777},   {779, 788},   {790, 836},   {838, 879},
    {880, 884},   {889, 900},   {902, 902},   {904, 908},   {911, 915},   {917, 920},
    {922, 931},   {934, 942},   {944, 945},   {947, 958},   {960, 960},   {962, 976},   {978, 996},
    {1000, 1000}, {1003, 1007}, {1009, 1022}, {1024, 1062}, {1064, 1064}, {1081, 1082}, {1085, 1091},
    {1094, 1098}, {1104, 1104}, {1109, 1109}, {1118, 1119}, {1121, 1121}, {1137, 1139}, {1141, 1148},
    {1150, 1166}, {1168, 1265}, {1267, 1522}, {2000, 2081}, {2085, 2086}, {2145, 2145}, {2164, 2164}, {2170, 2170},
};

const long kOwnFirst = 2200;

TEST(MsgTable, LayoutAndNumbers) {
  const Table &t = table();
  ASSERT_TRUE(t.opened) << kPath;
  EXPECT_EQ(t.leadingComments, 16);
  for (auto &f : t.faults) ADD_FAILURE() << f;

  std::vector<long> expected;
  for (auto &r : kRanges)
    for (long n = r[0]; n <= r[1]; n++) expected.push_back(n);
  ASSERT_EQ(expected.size(), 1321u);

  std::vector<long> got;
  for (size_t i = 0; i < t.entries.size(); i++) {
    if (i > 0) {
      EXPECT_LT(t.entries[i - 1].number, t.entries[i].number) << "not ascending at " << t.entries[i].number;
    }
    if (t.entries[i].number < kOwnFirst) got.push_back(t.entries[i].number);
  }
  std::set<long> want(expected.begin(), expected.end()), have(got.begin(), got.end());
  for (long n : want)
    if (!have.count(n)) ADD_FAILURE() << "missing message " << n;
  for (long n : have)
    if (!want.count(n)) ADD_FAILURE() << "unexpected message " << n;
  EXPECT_EQ(got.size(), 1321u);
}

TEST(MsgTable, TotalsByTypeAndLevel) {
  const Table &t = table();
  ASSERT_TRUE(t.opened) << kPath;
  std::map<char, int> kinds;
  int level0 = 0, negative = 0, positive = 0;
  for (auto &e : t.entries) {
    if (e.number >= kOwnFirst) continue;
    kinds[e.kind]++;
    if (e.kind != 'W') continue;
    if (e.level == 0) level0++;
    else if (e.level < 0) negative++;
    else positive++;
  }
  EXPECT_EQ(kinds['F'], 275);
  EXPECT_EQ(kinds['E'], 652);
  EXPECT_EQ(kinds['M'], 44);
  EXPECT_EQ(kinds['W'], 350);
  EXPECT_EQ(level0, 207);
  EXPECT_EQ(negative, 52);
  EXPECT_EQ(positive, 91);
}

TEST(MsgTable, TextsTheProgramsRelyOn) {
  const Table &t = table();
  ASSERT_TRUE(t.opened) << kPath;
  std::map<long, const Entry *> byNumber;
  for (auto &e : t.entries) byNumber[e.number] = &e;

  struct {
    long number;
    char kind;
    int level;
    const char *text;
  } anchors[] = {
      {1, 'M', 0, "too many errors (%u)"},
      {4, 'F', 0, "Orvik has encountered an internal error and must quit; contact Corvane support with details"},
      {141, 'F', 0, "can't open %s file \"%s\": %m"},
      {296, 'F', 0, "out of memory"},
      {900, 'F', 0, "exec failed: %s"},
      {917, 'E', 0, "argument too long"},
      // The trailing blank is part of these texts.
      {1501, 'W', 0, "assertion failure: %s (%s:%d) "},
      {1502, 'E', 0, "assertion failure: %s (%s:%d) "},
      {1503, 'F', 0, "assertion failure: %s (%s:%d) "},
      // A blank after the single delimiter belongs to the text.
      {1234, 'M', 0, " * %s"},
  };
  for (auto &a : anchors) {
    auto it = byNumber.find(a.number);
    if (it == byNumber.end()) {
      ADD_FAILURE() << "message " << a.number << " missing";
      continue;
    }
    EXPECT_EQ(it->second->kind, a.kind) << a.number;
    EXPECT_EQ(it->second->level, a.level) << a.number;
    EXPECT_EQ(it->second->text, a.text) << a.number;
  }
}

}  // namespace
