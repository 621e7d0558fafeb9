#include <gtest/gtest.h>

#include "base/run_state.h"
#include "startup/startup.h"
#include "stub_test_support.h"

namespace {
struct CommandCase {
  const char *line;
  int silent;
  const char *extra;  // null: no A switch
};

const CommandCase kCases[] = {
    {"", 0, nullptr},
    {"/S", 1, nullptr},
    {"-s", 1, nullptr},
    {"x:\\my-setup\\pkg", 1, nullptr},  // a hyphen and s inside a path is the switch
    {"/q /x", 0, nullptr},              // other letters are skipped with their introducer
    {"/", 0, nullptr},
    {"/A", 0, ""},             // empty but present
    {"-a   x /S", 0, "x /S"},  // everything after A is text, the later S included
    {"/S /a hello  world ", 1, "hello  world "},
    {"/a\t\tz", 0, "z"},
    {"//s", 0, nullptr},  // the second slash is the letter of the first switch
};

TEST(ParseCommandLine, SwitchesAnywhereInTheText) {
  for (const CommandCase &c : kCases) {
    ResetRunState();
    EXPECT_EQ(0, ParseCommandLine(c.line)) << c.line;
    EXPECT_EQ(c.silent, runState.silent) << c.line;
    EXPECT_EQ(c.silent ? 2 : 0, runState.overwriteMode) << c.line;
    if (c.extra) {
      ASSERT_NE(nullptr, runState.extraArguments) << c.line;
      EXPECT_STREQ(c.extra, runState.extraArguments) << c.line;
    } else {
      EXPECT_EQ(nullptr, runState.extraArguments) << c.line;
    }
  }
}
}  // namespace
