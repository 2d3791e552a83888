// parn's option table: which row takes a word (the letters in either case
// but "-P"/"-p", "-strict" and "-fp" whole before "-S" and "-F"), the forms
// of -E, -W and --disl= that differ from the other passes, and the exit of
// an unknown option.
#include <gtest/gtest.h>

#include <functional>

#include "parntest.h"

namespace {

TEST(ParnOptions, EachWordReachesItsRow) {
  struct Case {
    const char *word;
    std::function<bool()> set;
  } cases[] = {
      {"-strict", [] { return gParn.strict && !gParn.sourceComments; }},
      {"-Strict", [] { return !gParn.strict && gParn.sourceComments; }},
      {"-sx", [] { return !gParn.strict && gParn.sourceComments; }},
      {"-fp", [] { return gParn.featureRecords && !gParn.persistentFar; }},
      {"-FP", [] { return !gParn.featureRecords && gParn.persistentFar; }},
      {"-p/dev/null", [] { return gParn.protoVoid && gProtoFile != nullptr; }},
      {"-P/dev/null", [] { return !gParn.protoVoid && gProtoFile != nullptr; }},
      {"-e", [] { return gParn.msgStyle == 1; }},
      {"-E4", [] { return gParn.msgStyle == 4; }},
      {"-W!3", [] { return gParn.warnLevel == 3; }},
      {"-w-2", [] { return gParn.warnLevel == -2; }},
      {"-RI", [] { return gParn.builtins && !gParn.assignInit; }},
      {"-r", [] { return !gParn.builtins && gParn.assignInit; }},
      {"-n300", [] { return gParn.identLength == 255; }},
      {"--lib", [] { return gParn.libBuild == 1; }},
      {"--richparn", [] { return gParn.rich == 1; }},
      {"--bool=0", [] { return gParn.boolType == 0; }},
      {"--bool=1", [] { return gParn.boolType == 1; }},
      {"--disl=0,1385,x", [] { return alert_getState(1385) == 1; }},
  };
  for (const Case &c : cases) {
    parn_defaults();
    EXPECT_EQ(parn_option(c.word), 0) << c.word;
    EXPECT_TRUE(c.set()) << c.word;
    if (gProtoFile != nullptr) fclose(gProtoFile), gProtoFile = nullptr;
  }
  alert_setState(1385, 0);
}

TEST(ParnOptions, AnUnknownWordEndsTheRunWith255) {
  for (const char *w : {"-X", "--libx", "-", "--ver2"}) {
    parn_defaults();
    EXPECT_EXIT(parn_option(w), testing::ExitedWithCode(255), "unknown option") << w;
  }
}

}  // namespace
