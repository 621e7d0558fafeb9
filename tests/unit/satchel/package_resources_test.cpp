// The package's own resources: .ico files taken or refused, the version resource and its numbers,
// and the execution level set in a manifest without touching anything else.
#include "image/package_resources.h"

#include <gtest/gtest.h>

#include "package_format.h"
#include "platform/satchel_error.h"

namespace {
using Bytes = std::vector<uint8_t>;

// A 32-bit icon bitmap: the header (twice the height), the colours, the AND mask.
Bytes Bitmap(int width, int height, int bits = 32) {
  // Bitmap rows are padded to 32 bits: 16 pixels of 32 bits take 64 bytes, times 16 rows is 1024.
  // With the mask's 16 rows of 4 bytes and the 40-byte header, a 16x16 image has 1128 bytes, the
  // number the refusal test expects.
  const size_t colours = (size_t)((width * bits + 31) / 32 * 4) * height;
  const size_t mask = (size_t)((width + 31) / 32 * 4) * height;
  // Four bytes for each colour: 8 bits give 4 << 8 = 1024 bytes. Above 8 bits there is no palette.
  const size_t palette = bits <= 8 ? (4u << bits) : 0;
  Bytes b(40 + palette + colours + mask, 0x5A);
  PutU32(&b[0], 40);
  PutU32(&b[4], (uint32_t)width);
  PutU32(&b[8], (uint32_t)(2 * height));
  PutU16(&b[12], 1);
  PutU16(&b[14], (uint16_t)bits);
  PutU32(&b[16], 0);
  // Zero colours used means the full palette for the depth, which is what the size above counts
  // on. Header fields not set here keep the filler 0x5A.
  PutU32(&b[32], 0);
  return b;
}

// Only the signature and the IHDR chunk, 33 bytes, with no pixel data: enough for a check that
// reads the size from the header. PNG numbers are big-endian, hence the shifts from 24 down.
Bytes Png(uint32_t width, uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
  b.insert(b.end(), {8, 6, 0, 0, 0, 1, 2, 3, 4});  // depth 8, RGBA; a CRC's worth of bytes
  return b;
}

struct Image {
  unsigned width, height;  // as the directory entry says them
  Bytes data;
};

// Builds the 6-byte header and the 16-byte entries first, then appends each image's data. Sizes
// are written as given, without checking them against the data, so that tests can make entries
// that lie.
Bytes Ico(const std::vector<Image> &images, uint16_t type = 1) {
  Bytes b(6 + 16 * images.size(), 0);
  PutU16(&b[2], type);
  PutU16(&b[4], (uint16_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    uint8_t *e = &b[6 + 16 * i];
    e[0] = (uint8_t)images[i].width;
    e[1] = (uint8_t)images[i].height;
    PutU16(e + 4, 1);
    // Written as 32 whatever the bitmap's real depth; the group test relies on this to tell the
    // entry's depth from the bitmap's.
    PutU16(e + 6, 32);
    PutU32(e + 8, (uint32_t)images[i].data.size());
    // The current end of the file is where this image will start: 6 + 3 * 16 = 54 for the first of
    // three. The entry must be complete before the insert, which may move the buffer that e points
    // into.
    PutU32(e + 12, (uint32_t)b.size());
    b.insert(b.end(), images[i].data.begin(), images[i].data.end());
  }
  return b;
}

// Returns the message of the refusal, after checking that it starts with the label passed in, so
// that the user sees which option and file are meant.
std::string IconRefusal(const Bytes &ico) {
  try {
    ParseIconFile(ico, "--icon 'a.ico'");
  } catch (const SatchelError &e) {
    EXPECT_EQ(e.code(), kExitBadInput);
    EXPECT_EQ(std::string(e.what()).rfind("--icon 'a.ico': ", 0), 0u) << e.what();
    return e.what();
  }
  return "accepted";
}

TEST(IconFile, EveryImageBecomesAnIconListedByOneGroup) {
  const Bytes ico =
      Ico({{16, 16, Bitmap(16, 16)}, {48, 48, Bitmap(48, 48, 8)}, {0, 0, Png(256, 256)}});
  const std::vector<IconImage> images = ParseIconFile(ico, "a.ico");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[2].width, 256u);
  EXPECT_TRUE(images[2].png);

  ResourceTree tree;
  tree[ResourceKey::Id(kResourceIcon)][ResourceKey::Id(7)][0x407].bytes = {1};  // the stub's
  SetIcon(tree, images);
  const ResourceNames &icons = tree.at(ResourceKey::Id(kResourceIcon));
  ASSERT_EQ(icons.size(), 3u) << "the stub's own icon is gone";
  // Icons are numbered from 1 in file order, so id 2 is the second image.
  EXPECT_EQ(icons.at(ResourceKey::Id(2)).at(kLanguageEnglishUs).bytes, Bitmap(48, 48, 8));
  const Bytes &group = tree.at(ResourceKey::Id(kResourceGroupIcon))
                           .at(ResourceKey::Id(1))
                           .at(kLanguageEnglishUs)
                           .bytes;
  // A group has the same 6-byte header as an .ico, but entries of 14 bytes: the 4-byte file offset
  // at the end is replaced by a 2-byte icon id.
  ASSERT_EQ(group.size(), 6u + 3 * 14);
  EXPECT_EQ(GetU16(&group[4]), 3);
  EXPECT_EQ(group[6 + 2 * 14], 0) << "256 is stored as 0";
  EXPECT_EQ(GetU32(&group[6 + 14 + 8]), Bitmap(48, 48, 8).size());
  EXPECT_EQ(GetU16(&group[6 + 2 * 14 + 12]), 3) << "nID of the third image";
  std::vector<IconImage> listed = IconGroupOf(tree);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].width, 48u);
  // The second bitmap has 8 bits per pixel while Ico wrote 32 in its entry, so 32 shows which of
  // the two is carried over.
  EXPECT_EQ(listed[1].bitCount, 32) << "as the .ico's entry says";
}

TEST(IconFile, DamagedAndOversizedIconsAreRefused) {
  Bytes outside = Ico({{16, 16, Bitmap(16, 16)}});
  // The file has 6 + 16 + 1128 = 1150 bytes, so offset 5000 is past its end.
  PutU32(&outside[6 + 12], 5000);
  Bytes intoDirectory = Ico({{16, 16, Bitmap(16, 16)}});
  // Offset 2 is inside the file but within the header, where no image can start.
  PutU32(&intoDirectory[6 + 12], 2);
  Bytes shortSize = Ico({{16, 16, Bitmap(16, 16)}});
  PutU32(&shortSize[6 + 8], 100);
  Bytes empty = Ico({{16, 16, Bitmap(16, 16)}});
  PutU32(&empty[6 + 8], 0);
  const Bytes whole = Ico({{16, 16, Bitmap(16, 16)}}), png = Png(16, 16);
  // Each case breaks one thing, and the text expected is specific to it. In a directory entry 0
  // stands for 256, so a 256x128 PNG under 0x0 is a mismatch, while 512x512 is refused as too
  // large.
  const struct {
    Bytes ico;
    const char *message;
  } cases[] = {
      {Bytes{0, 0, 1}, "too short for an icon file"},
      {Png(32, 32), "is no icon file"},
      {Ico({{16, 16, Bitmap(16, 16)}}, 2), "a cursor file"},
      {Ico({}), "holds no images"},
      {Ico(std::vector<Image>(65, {16, 16, Bitmap(16, 16)})), "65 images; at most 64"},
      {Bytes(whole.begin(), whole.begin() + 12), "directory of 1 images is cut short"},
      {outside, "outside the image data"},
      {intoDirectory, "outside the image data"},
      {empty, "is empty"},
      {shortSize, "needs 1128 bytes, but its directory entry gives 100"},
      {Ico({{16, 16, Bitmap(32, 32)}}),
       "image 1 (16x16) is 32x32 by its bitmap header, which does not match"},
      {Ico({{32, 16, Bitmap(32, 32)}}), "does not match"},
      {Ico({{0, 0, Png(512, 512)}}), "512x512 by its PNG header; at most 256x256"},
      {Ico({{0, 0, Png(256, 128)}}), "does not match"},
      {Ico({{16, 16, Bytes(png.begin(), png.begin() + 20)}}), "without its header"},
      {Ico({{16, 16, Bytes(60, 0)}}), "neither a PNG image nor a bitmap"},
  };
  for (const auto &c : cases)
    EXPECT_NE(IconRefusal(c.ico).find(c.message), std::string::npos) << IconRefusal(c.ico);
}

TEST(VersionNumbers, LeadingNumbersOfATextAreItsVersion) {
  // Numbers left out count as 0, and reading stops at the first text that does not continue the
  // version. A fifth number or one over 65535, the most a 16-bit field holds, refuses the whole
  // text instead of being cut.
  const struct {
    const char *text;
    VersionNumbers numbers;
    const char *why;  // "" when taken
  } cases[] = {
      {"1.2", {1, 2, 0, 0}, ""},
      {"1.2.3.4", {1, 2, 3, 4}, ""},
      {"2.5.1-beta", {2, 5, 1, 0}, ""},
      {"2024 Edition", {2024, 0, 0, 0}, ""},
      {"3.", {3, 0, 0, 0}, ""},
      {"65535.0.0.65535", {65535, 0, 0, 65535}, ""},
      {"beta", {}, "does not start with a number"},
      {"", {}, "does not start with a number"},
      {"1.2.3.4.5", {}, "more than four numbers"},
      {"1.65536", {}, "over 65535"},
  };
  for (const auto &c : cases) {
    VersionNumbers numbers;
    std::string why;
    const bool taken = ParseVersionNumbers(c.text, &numbers, &why);
    EXPECT_EQ(taken, *c.why == 0) << c.text;
    if (taken)
      EXPECT_EQ(numbers, c.numbers) << c.text;
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

TEST(VersionResource, BuiltAndReadBackWithItsNumbersAndTexts) {
  VersionDetails details;
  details.fileVersion = {1, 2, 3, 4};
  details.productVersion = {1, 2, 0, 0};
  // Chosen to strain the round trip: letters outside ASCII, a value left empty that must still
  // come back, and a character that takes two UTF-16 units.
  details.strings = {{"CompanyName", "Ünïcode Ltd"},
                     {"FileVersion", "1.2.3.4"},
                     {"LegalCopyright", ""},
                     {"ProductName", "Demo \xF0\x9F\x93\xA6"}};
  const Bytes resource = BuildVersionResource(details);
  EXPECT_EQ(GetU16(&resource[0]), resource.size()) << "wLength covers it all";
  // The key starts after three 16-bit fields: 6 + 16 * 2 = 38 bytes with its terminating zero,
  // padded to 40.
  EXPECT_EQ(GetU32(&resource[40]), 0xFEEF04BDu) << "the fixed part after the key, 4-aligned";
  EXPECT_EQ(GetU32(&resource[40 + 8]), 0x00010002u) << "FileVersionMS";
  VersionDetails read;
  std::string why;
  ASSERT_TRUE(ReadVersionResource(resource, &read, &why)) << why;
  EXPECT_EQ(read.fileVersion, details.fileVersion);
  EXPECT_EQ(read.productVersion, details.productVersion);
  EXPECT_EQ(read.strings, details.strings);
  // Cuts at nothing at all, inside the key, and inside the fixed part, which starts at 40 and is
  // 52 bytes long.
  for (size_t n : {(size_t)0, (size_t)10, (size_t)60})
    EXPECT_FALSE(ReadVersionResource(Bytes(resource.begin(), resource.begin() + n), &read, &why))
        << n;

  details.strings = {{"ProductName", "\xC3"}};
  EXPECT_THROW(BuildVersionResource(details), SatchelError) << "not UTF-8";
}

TEST(ExecutionLevel, OnlyTheLevelsTextChanges) {
  // Text before and after the level's value, varied in quote style, namespace prefix, attribute
  // order and white space around the equals sign.
  const std::string around[][2] = {
      {"<a><requestedExecutionLevel level=\"", "\" uiAccess=\"false\"/></a>"},
      {"<a><ms:requestedExecutionLevel uiAccess='false' level='", "'/></a>"},
      {"<a><requestedExecutionLevel\n  level = \"", "\"></requestedExecutionLevel></a>"},
  };
  for (const auto &parts : around) {
    const std::string text = parts[0] + "asInvoker" + parts[1];
    Bytes manifest(text.begin(), text.end());
    EXPECT_EQ(ExecutionLevelOf(manifest), "asInvoker");
    // The new value is 11 characters longer than "asInvoker", so the manifest grows and what
    // follows has to move along intact.
    ASSERT_TRUE(SetExecutionLevel(manifest, ExecutionLevel::kRequireAdministrator)) << text;
    EXPECT_EQ(std::string(manifest.begin(), manifest.end()),
              parts[0] + "requireAdministrator" + parts[1]);
  }
  for (const char *text : {"<a><requestedExecutionLevelX level=\"asInvoker\"/></a>",
                           "<a><requestedExecutionLevel uiAccess=\"false\"/></a>",
                           "<a level=\"asInvoker\"><b/></a>", "", "<requestedExecutionLevel"}) {
    Bytes manifest(text, text + strlen(text));
    EXPECT_FALSE(SetExecutionLevel(manifest, ExecutionLevel::kHighestAvailable)) << text;
    // A manifest with no level to set must be left as it was, including one where only another
    // element has a level attribute.
    EXPECT_EQ(std::string(manifest.begin(), manifest.end()), text);
  }
  ExecutionLevel level;
  EXPECT_TRUE(ParseExecutionLevel("highest-available", &level));
  EXPECT_EQ(level, ExecutionLevel::kHighestAvailable);
  EXPECT_FALSE(ParseExecutionLevel("requireAdministrator", &level)) << "the option's spelling only";
}
}  // namespace
