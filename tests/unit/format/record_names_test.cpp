// The record table as readers see it: which tags mean something, of which kind, by which name.
#include <gtest/gtest.h>

#include <string>

#include "package_format.h"

namespace {

TEST(RecordTable, SpotChecks) {
  struct Case {
    uint8_t tag;
    RecordKind kind;
    const char *name;
  } cases[] = {
      {1, kKindText, "StartQuestion"},
      {3, kKindText, "SummaryDetail2"},
      {4, kKindText, "Title"},
      {9, kKindText, "TargetFolder"},
      {12, kKindText, "PasswordDigest"},
      {13, kKindText, "KeepFolders"},
      {14, kKindFile, "ExtensionLibrary"},
      {15, kKindFile, "LanguageFile"},
      {16, kKindFile, "WelcomeText"},
      {17, kKindText, "SummaryDetail5"},
      {148, kKindByte, "RunShowMode"},
      {149, kKindByte, "OptionFlags"},
      {152, kKindByte, "ExtensionHooks"},
      {0, kKindNone, ""},
      {18, kKindNone, ""},
      {127, kKindNone, ""},
      {128, kKindNone, ""},
      {147, kKindNone, ""},
      {153, kKindNone, ""},
      {255, kKindNone, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RecordKindOf(c.tag), c.kind) << "tag " << int(c.tag);
    EXPECT_STREQ(RecordNameOf(c.tag), c.name) << "tag " << int(c.tag);
  }
}

TEST(RecordTable, ExactlyTags1To17And148To152HaveAMeaning) {
  for (int tag = 0; tag < 256; tag++) {
    bool meaningful = (tag >= 1 && tag <= 17) || (tag >= 148 && tag <= 152);
    RecordKind kind = RecordKindOf((uint8_t)tag);
    const char *name = RecordNameOf((uint8_t)tag);
    ASSERT_NE(name, nullptr) << "tag " << tag;
    EXPECT_EQ(kind != kKindNone, meaningful) << "tag " << tag;
    EXPECT_EQ(name[0] != 0, meaningful) << "tag " << tag;
    // Bit 7 decides the layout, so only tags from 128 on can be byte records.
    if (meaningful) {
      EXPECT_EQ(kind == kKindByte, tag >= 128) << "tag " << tag;
    }
    // No two tags share a name.
    for (int other = 0; meaningful && other < tag; other++)
      EXPECT_STRNE(RecordNameOf((uint8_t)other), name) << "tags " << other << " and " << tag;
  }
}

}  // namespace
