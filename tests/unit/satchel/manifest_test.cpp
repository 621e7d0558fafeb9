// Manifests: keys, types, paths relative to the manifest, and the command line on top.
#include "commands/manifest.h"

#include <gtest/gtest.h>

#include "platform/satchel_error.h"

namespace {
// Feeds small TOML texts to ParseManifest and checks the PackValues that come out, or the message
// when a text is refused. Refusal turns the expected SatchelError into its message, so the refusal
// test can search it for the key, the line or the type at fault; its "accepted" matches none of
// those phrases, so a wrongly accepted text fails the check. The last test passes parsed values on
// to MergeValues together with hand-made command line values.
std::string Refusal(const std::string &toml) {
  try {
    ParseManifest(toml, "/m", "setup.toml");
  } catch (const SatchelError &e) {
    EXPECT_EQ(e.code(), kExitBadInput);
    return e.what();
  }
  return "accepted";
}

TEST(Manifest, ValuesOfEveryKindAndPathsFromTheManifestsFolder) {
  PackValues values = ParseManifest(
      "title = \"Demo\"\n"
      "target_folder = '%6%\\Demo'\n"
      "keep_folders = true\n"
      "no_welcome = false\n"
      "version_number = 12\n"
      "run_show_mode = \"0x01\"\n"
      "segment_size = \"8MiB\"\n"
      "extension_hooks = [\"start\", \"end\"]\n"
      "payload = [\"files\", \"/abs/readme.txt\"]\n"
      "stub = \"../stub.exe\"\n"
      "output = \"out/setup.exe\"\n",
      "/proj/pkg", "setup.toml");
  EXPECT_EQ(values.at("title").text, "Demo");
  EXPECT_EQ(values.at("target_folder").text, "%6%\\Demo");
  EXPECT_TRUE(values.at("keep_folders").flag);
  EXPECT_EQ(values.count("no_welcome"), 0u) << "false is as good as absent";
  // A TOML integer arrives as its decimal text, in the same field as a string.
  EXPECT_EQ(values.at("version_number").text, "12");
  EXPECT_EQ(values.at("run_show_mode").text, "0x01");
  EXPECT_EQ(values.at("segment_size").text, "8MiB");
  // An array that is not of paths is joined with commas into one text.
  EXPECT_EQ(values.at("extension_hooks").text, "start,end");
  // A relative path is put under the manifest's folder, here /proj/pkg, while an absolute one
  // stays as written.
  EXPECT_EQ(values.at("payload").Paths(),
            (std::vector<std::filesystem::path>{"/proj/pkg/files", "/abs/readme.txt"}));
  // The ".." stays in the path: std::filesystem::path compares element by element, so
  // "/proj/stub.exe" would not be equal.
  EXPECT_EQ(values.at("stub").Path(), "/proj/pkg/../stub.exe");
  EXPECT_EQ(values.at("output").Path(), "/proj/pkg/out/setup.exe");
  EXPECT_EQ(values.at("title").origin, "title in 'setup.toml'");
}

TEST(Manifest, RefusesUnknownKeysWrongTypesAndBrokenToml) {
  EXPECT_NE(Refusal("titel = \"x\"").find("the key 'titel'"), std::string::npos);
  // Keys are spelled with underscores; the hyphenated form is refused like any unknown key.
  EXPECT_NE(Refusal("target-folder = \"x\"").find("'target-folder'"), std::string::npos);
  EXPECT_NE(Refusal("manifest = \"other.toml\"").find("'manifest'"), std::string::npos);
  EXPECT_NE(Refusal("[texts]\ntitle = \"x\"").find("'texts'"), std::string::npos);
  EXPECT_NE(Refusal("title = 5").find("line 1: title must be a string"), std::string::npos);
  EXPECT_NE(Refusal("\nkeep_folders = \"yes\"").find("line 2: keep_folders must be true or false"),
            std::string::npos);
  EXPECT_NE(Refusal("payload = [1]").find("payload must be an array of strings"),
            std::string::npos);
  EXPECT_NE(Refusal("title = \"unclosed").find("setup.toml', line 1"), std::string::npos);
}

TEST(Manifest, TheCommandLineOverridesTheManifest) {
  PackValues manifest =
      ParseManifest("title = \"From file\"\nversion_number = 3\npayload = [\"a\"]", "/m", "m.toml");
  PackValues commandLine;
  commandLine["title"] = OptionValue{true, "From command line", false, {}, {}, "--title"};
  commandLine["payload"] = OptionValue{true, "", false, {"b", "c"}, {}, "PAYLOAD"};
  commandLine["stub"] =
      OptionValue{};  // present but not given: the manifest's value, if any, stays
  PackValues merged = MergeValues(manifest, commandLine);
  EXPECT_EQ(merged.at("title").text, "From command line");
  EXPECT_EQ(merged.at("version_number").text, "3");
  // The command line's list replaces the manifest's instead of being added to it, and its paths
  // stay relative as given.
  EXPECT_EQ(merged.at("payload").Paths(), (std::vector<std::filesystem::path>{"b", "c"}));
  // Passes whether the merge leaves the key out or keeps it marked as not given.
  EXPECT_FALSE(merged.count("stub") && merged.at("stub").given);
}
}  // namespace
